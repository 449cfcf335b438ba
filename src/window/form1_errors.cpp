/*
 * Finds tracking errors, lets the user step through them and corrects them with undo. A finished
 * run and the detect button both build a map from frame to wells at fault and pass it to
 * setErrorList, which fills the list behind the skip buttons. Head/tail swaps and smoothing edit
 * one well through applyCorrection, which records the state before and after in history_ and saves
 * the session. The button handlers and undo first ask correctionsOpen, which also drops history
 * that belongs to another video.
 */
#include <algorithm>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>

#include "analysis/anomalies.h"
#include "analysis/smoothing.h"
#include "display/bars.h"
#include "window/form1.h"

namespace {

// Anomalies on the timeline bar: magenta, apart from the red of lost frames.
const cv::Scalar kAnomalyColor(255, 0, 255);

// The last frame is included, so 300 frames give the range 0 to 299.
velkor::AnalysisRange wholeVideo(const velkor::VideoState& video) { return {0, video.num_frames - 1}; }

// Looks at the whole video even when a target range is set. The arena index is not checked, so
// callers must pass a valid one.
velkor::AnomalyReport scan(const velkor::TrackingSession& s, int arena) {
    const velkor::TrackResults& r = s.arenas[std::size_t(arena)].results;
    return velkor::findAnomalies(r.heads, r.tails, r.suspecious_frame, wholeVideo(s.video));
}

// Without an error list the page keys go back to the focused control (the slider pages with them).
void enablePageKeys(QWidget& window, bool on) {
    // Shortcuts are matched by key, so this only reaches those that already exist. A disabled
    // shortcut doesn't take the key press.
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::Key_PageUp) ||
            shortcut->key() == QKeySequence(Qt::Key_PageDown))
            shortcut->setEnabled(on);
}

}  // namespace

// Call once, after the buttons exist. A second call would connect each click twice and create
// duplicate shortcuts, which Qt treats as ambiguous and doesn't activate.
void Form1::connectErrorControls() {
    connect(b_detecterror, &QAbstractButton::clicked, this, &Form1::b_detecterror_Click);
    connect(b_swapheadtail, &QAbstractButton::clicked, this, &Form1::b_swapheadtail_Click);
    connect(b_swapheadtail_range, &QAbstractButton::clicked, this, &Form1::b_swapheadtail_range_Click);
    connect(b_smooth_exec, &QAbstractButton::clicked, this, &Form1::b_smooth_exec_Click);
    connect(b_loadresultdata, &QAbstractButton::clicked, this, &Form1::b_loadresultdata_Click);

    // The keys act only where the matching button could be pressed.
    const auto whenEnabled = [this](QKeySequence keys, QPushButton* button) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [button] {
            if (button->isEnabled()) button->click();
        });
    };
    whenEnabled(QKeySequence(Qt::Key_PageUp), b_skip_back);
    whenEnabled(QKeySequence(Qt::Key_PageDown), b_skip_ahead);
    // Has to follow the creation of the two page shortcuts, or they would stay active with no
    // error list.
    enablePageKeys(*this, false);
    whenEnabled(QKeySequence(Qt::Key_S), b_swapheadtail);
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, &Form1::undoCorrection);
}

// Map keys are unique and sorted, so wells {12: [0, 2], 40: [1]} give the list 12, 40. The list
// may span several wells but is stored with the results of session.arena().
void Form1::setErrorList(const std::map<int, std::vector<int>>& wells_at_fault) {
    error_wells_ = wells_at_fault;
    std::vector<int> frames;
    for (const auto& entry : wells_at_fault) frames.push_back(entry.first);
    session.arena().results.jump_frame = std::move(frames);
    // The first step forward lands on the first entry, the first step back on the last.
    view_state.jump_i = -1;
    const bool any = !session.arena().results.jump_frame.empty();
    b_skip_back->setEnabled(any);
    b_skip_ahead->setEnabled(any);
    enablePageKeys(*this, any);
    refreshWellsTable();
}

std::map<int, std::vector<int>> Form1::lostFramesByWell() const {
    std::map<int, std::vector<int>> lost;
    const std::vector<int> empty = velkor::arenasWithoutFish(session.arenas);
    for (std::size_t n = 0; n < session.arenas.size(); ++n) {
        if (std::find(empty.begin(), empty.end(), int(n)) != empty.end()) continue;
        for (int f : session.arenas[n].results.suspecious_frame) {
            std::vector<int>& wells = lost[f];
            // Wells are visited in rising order, so checking the last entry is enough to drop
            // repeats: frame 7 listed twice in well 0 and once in well 2 gives [0, 2].
            if (wells.empty() || wells.back() != int(n)) wells.push_back(int(n));
        }
    }
    return lost;
}

void Form1::errorsAfterRun() {
    setErrorList(lostFramesByWell());
    gb_smoothing->setEnabled(true);
    // A run rewrites the marks of the frames it tracked, which no undo may bring back.
    history_.clear();
    corrected_frames_.clear();
    arena_corrected_.clear();
    corrections_video_ = session.video.cap;
}

// Compares the capture object, not a file name. If the old capture is gone, lock() returns null,
// which differs from a newly opened one, so the old corrections are cleared.
void Form1::forgetCorrectionsOfOtherVideo() {
    if (corrections_video_.lock() == session.video.cap) return;
    history_.clear();
    corrected_frames_.clear();
    arena_corrected_.clear();
    corrections_video_ = session.video.cap;
}

// Must come first in a handler: it may clear the history and corrected sets that the handler is
// about to use.
bool Form1::correctionsOpen() {
    if (!session.video.video_set || !view_state.tracking_done) return false;
    if (refuseWhileTracking()) return false;
    forgetCorrectionsOfOtherVideo();
    return true;
}

// The edit works directly on the live results, so both copies have to be taken before it runs.
// Saving comes last so the session includes the edit.
void Form1::applyCorrection(int arena,
                            const std::function<void(velkor::TrackResults&, std::set<int>&)>& edit) {
    velkor::TrackResults& results = session.arenas[std::size_t(arena)].results;
    std::set<int>& corrected = correctedFramesOf(arena);
    const velkor::TrackResults before = results;
    const std::set<int> corrected_before = corrected;
    edit(results, corrected);
    history_.record(before, corrected_before, results, corrected, arena);
    saveSession();
}

// Well 0 has its own set; for other wells the lookup creates an empty set on first use.
std::set<int>& Form1::correctedFramesOf(int arena) {
    return arena == 0 ? corrected_frames_ : arena_corrected_[arena];
}

// For an edit already made by the caller, who must have copied the results and corrected set
// beforehand.
void Form1::recordClickCorrection(const velkor::TrackResults& before, const std::set<int>& corrected_before,
                                  int frame, int arena) {
    forgetCorrectionsOfOtherVideo();
    std::set<int>& corrected = correctedFramesOf(arena);
    corrected.insert(frame);
    history_.record(before, corrected_before, session.arenas[arena].results, corrected, arena);
    saveSession();
}

void Form1::b_detecterror_Click() {
    if (!correctionsOpen()) return;
    // Every well that holds a fish is scanned; an empty one would be all errors.
    using velkor::AnomalyKind;
    const std::vector<int> empty = velkor::arenasWithoutFish(session.arenas);
    std::map<int, std::vector<int>> at_fault;
    std::set<int> anomalies_only;
    int jumps = 0, lengths = 0, swaps = 0, lost = 0;
    for (int n = 0; n < int(session.arenas.size()); ++n) {
        if (std::find(empty.begin(), empty.end(), n) != empty.end()) continue;
        const velkor::AnomalyReport report = scan(session, n);
        for (int f : report.all) {
            at_fault[f].push_back(n);
            // The binary search relies on report.lost being sorted. A frame lost in one well but
            // only jumping in another still lands here, so it is checked again against the red
            // frames before drawing.
            if (!std::binary_search(report.lost.begin(), report.lost.end(), f)) anomalies_only.insert(f);
        }
        // Totals add up per well, so a frame with a jump in two wells counts as two and the sum
        // can exceed the length of the error list.
        jumps += report.count(AnomalyKind::Jump);
        lengths += report.count(AnomalyKind::Length);
        swaps += report.count(AnomalyKind::Swap);
        lost += report.count(AnomalyKind::Lost);
    }
    setErrorList(at_fault);

    const std::vector<int> red = lostFrames();
    velkor::paintTrackInfo(view_state.trackbarImg, red, session.video.num_frames);
    for (int f : anomalies_only)
        if (!std::binary_search(red.begin(), red.end(), f))
            velkor::drawTrackbarLine(view_state.trackbarImg, f, session.video.num_frames, kAnomalyColor);
    // The bar has just been repainted, so the marker goes on last.
    showCurrentFrameMarker();

    QString line =
        lang(QStringLiteral("・異常値検出: 移動距離 %1, 体長 %2, 頭尾の入替 %3, 消失 %4 フレーム"),
             QStringLiteral("・Anomalies found: jumps %1, lengths %2, head/tail swaps %3, lost %4 frames"))
            .arg(jumps)
            .arg(lengths)
            .arg(swaps)
            .arg(lost);
    if (session.arenas.size() > 1)
        line += lang(QStringLiteral("（%1 区画中）"), QStringLiteral(" (in %1 wells)"))
                    .arg(session.arenas.size() - empty.size());
    textToLog(line);
}

void Form1::b_swapheadtail_Click() {
    if (!correctionsOpen()) return;
    const int f = session.video.iframe_now;
    const int arena = focusedArena();
    const velkor::TrackResults& results = session.arenas[std::size_t(arena)].results;
    if (!results.heads.count(f) || !results.tails.count(f)) return;
    applyCorrection(arena, [f](velkor::TrackResults& r, std::set<int>& corrected) {
        velkor::HeadTail swapped = velkor::swapHeadTail(r.heads, r.tails, f, f + 1);
        r.heads = std::move(swapped.heads);
        r.tails = std::move(swapped.tails);
        r.head_marked.insert(f);
        r.tail_marked.insert(f);
        corrected.insert(f);
    });
    showDisp();
    refreshDoneBar();
}

void Form1::b_swapheadtail_range_Click() {
    if (!correctionsOpen()) return;
    const int from = session.video.iframe_now;
    const int arena = focusedArena();
    const velkor::TrackResults& results = session.arenas[std::size_t(arena)].results;
    if (!results.heads.count(from) || !results.tails.count(from)) return;
    // The end is exclusive: from 100 with end 120 swaps frames 100 to 119, and the log reports end
    // - 1.
    const int end = velkor::swapStretchEnd(scan(session, arena), results.suspecious_frame, from,
                                           session.video.num_frames);
    applyCorrection(arena, [from, end](velkor::TrackResults& r, std::set<int>& corrected) {
        velkor::HeadTail swapped = velkor::swapHeadTail(r.heads, r.tails, from, end);
        r.heads = std::move(swapped.heads);
        r.tails = std::move(swapped.tails);
        for (int f = from; f < end; ++f) {
            // Frames without both points are not marked as corrected.
            if (!r.heads.count(f) || !r.tails.count(f)) continue;
            r.head_marked.insert(f);
            r.tail_marked.insert(f);
            corrected.insert(f);
        }
    });
    textToLog(lang(QStringLiteral("・頭と尾を入れ替えました: %1～%2"),
                   QStringLiteral("・Head and tail swapped: frames %1 to %2"))
                  .arg(from)
                  .arg(end - 1) +
              inWell(arena));
    showDisp();
    refreshDoneBar();
}

void Form1::b_smooth_exec_Click() {
    if (!correctionsOpen()) return;
    velkor::SmoothingParams params;
    params.alpha = smoothing_param_alpha->value();
    params.beta = smoothing_param_beta->value();
    params.seq_length = smoothing_param_seq_length->value();
    const velkor::AnalysisRange range = view_state.target_frame_set
                                            ? velkor::AnalysisRange{view_state.sttime, view_state.lsttime}
                                            : wholeVideo(session.video);
    int changed = 0;
    const int arena = focusedArena();
    applyCorrection(arena, [&](velkor::TrackResults& r, std::set<int>& corrected) {
        // The returned map replaces all tails, not just those in the range. The corrected frames
        // are passed in, but smoothing adds none to that set.
        velkor::FramePoints smoothed =
            velkor::smoothTails(r.tails, corrected, r.suspecious_frame, range, params);
        for (const auto& [f, p] : smoothed)
            if (const auto old = r.tails.find(f); old == r.tails.end() || old->second != p) ++changed;
        r.tails = std::move(smoothed);
    });
    textToLog(lang(QStringLiteral("・尾部をスムージングしました: %1 フレームを変更"),
                   QStringLiteral("・Tails smoothed: %1 frames changed"))
                  .arg(changed) +
              inWell(arena));
    showDisp();
}

void Form1::undoCorrection() {
    if (!correctionsOpen()) return;
    const int arena = history_.lastArena();
    // The index is checked before use, since there may be no correction to undo or the well may no
    // longer exist.
    if (arena < 0 || arena >= static_cast<int>(session.arenas.size())) return;
    if (!history_.undo({session.arenas[arena].results, correctedFramesOf(arena)})) return;
    saveSession();
    textToLog(lang(QStringLiteral("・修正を一つ元に戻しました"), QStringLiteral("・Last correction undone")));
    showDisp();
    refreshDoneBar();
}

// Wells are numbered from 1 for the user, so arena 0 reads as well 1. With a single arena the text
// is empty.
QString Form1::inWell(int arena) const {
    if (session.arenas.size() < 2) return {};
    return lang(QStringLiteral("（区画 %1）"), QStringLiteral(" (well %1)")).arg(arena + 1);
}
