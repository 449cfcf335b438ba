#pragma once

#include <QFontMetrics>
#include <QString>

// The widest run of blanks (full-width or plain spaces) in a caption, as pixel offsets from its
// left edge in the given font; {0, 0} when it has none. Captions leave such a gap for a box.
struct CaptionGap {
    int from = 0, to = 0;
};

inline CaptionGap widestCaptionGap(const QString& text, const QFontMetrics& metrics) {
    const auto blank = [&](int k) { return text[k] == QChar(0x3000) || text[k] == QLatin1Char(' '); };
    CaptionGap best;
    for (int i = 0; i < text.size();) {
        if (!blank(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && blank(j)) ++j;
        const CaptionGap gap{metrics.horizontalAdvance(text.left(i)),
                             metrics.horizontalAdvance(text.left(j))};
        if (gap.to - gap.from > best.to - best.from) best = gap;
        i = j;
    }
    return best;
}
