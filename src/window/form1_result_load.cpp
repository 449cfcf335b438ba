/*
 * Takes positions from a result file the user picks and puts them into the open video's results.
 * The file is read whole, parsed and checked against the video's frame count before anything
 * changes, so a refused file leaves the results as they were. Accepted positions go in through a
 * single applyCorrection call, and only then are the controls opened, the session saved and the
 * view redrawn.
 */
#include <fstream>
#include <initializer_list>
#include <iterator>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>

#include "results/result_reader.h"
#include "window/form1.h"

namespace {

// An empty string means the file was read; b_loadresultdata_Click takes that as its go-ahead.
QString readRefusal(const Form1& form, const velkor::ResultFileContent& content) {
    switch (content.outcome) {
    case velkor::ResultReadOutcome::NoAquariumLine:
        return form.lang(QStringLiteral("結果ファイルではありません（Aquarium 行がありません）"),
                         QStringLiteral("Not a result file: the Aquarium line is missing"));
    case velkor::ResultReadOutcome::BadLine:
        return form
            .lang(QStringLiteral("結果ファイルの %1 行目が読めません"),
                  QStringLiteral("Line %1 of the result file cannot be read"))
            .arg(content.bad_line);
    case velkor::ResultReadOutcome::Read: break;
    }
    return {};
}

}  // namespace

void Form1::openResultControls() {
    // Results read from a file open the same controls as a finished run does.
    view_state.tracking_done = true;
    for (QWidget* w :
         std::initializer_list<QWidget*>{gb_detecterror, gb_smoothing, gb_writingvideo, gb_saveresult,
                                         gb_saveparam, gb_ROI, cb_forclick, checkBox_showmarkers})
        w->setEnabled(true);
    checkBox_showmarkers->setChecked(true);
}

void Form1::b_loadresultdata_Click() {
    if (!session.video.video_set) {
        dialogs()->showMessage(lang(QStringLiteral("-> \"動画を読込んで下さい\""),
                                    QStringLiteral("-> \"A video file must be loaded first")));
        return;
    }
    if (refuseWhileTracking()) return;
    const QString path = dialogs()->getOpenFileName(
        lang(QStringLiteral("結果ファイル"), QStringLiteral("Result file")) + QStringLiteral("|*.txt;*.csv"));
    if (path.isEmpty()) return;

    std::ifstream in(path.toStdString(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    velkor::ResultFileContent content;
    // The iterators bypass the stream's state flags, so this mainly catches a file that could not
    // be opened; it is reported with the text for a missing Aquarium line.
    if (!in.good() && !in.eof())
        content.outcome = velkor::ResultReadOutcome::NoAquariumLine;
    else
        content = velkor::readTrackingResultText(text);
    QString refusal = readRefusal(*this, content);
    for (const velkor::ResultFrame& f : content.frames) {
        if (!refusal.isEmpty()) break;
        // Frames count from 0: in a 100-frame video 99 passes and 100 is refused. The correction
        // below uses the number as an index without another test.
        if (f.frame < 0 || f.frame >= session.video.num_frames)
            refusal = lang(QStringLiteral("結果ファイルのフレーム %1 はこの動画にありません"),
                           QStringLiteral("Frame %1 of the result file is not in this video"))
                          .arg(f.frame);
    }
    if (!refusal.isEmpty()) {
        textToLog(QStringLiteral("・") + refusal);
        dialogs()->showMessage(refusal);
        return;
    }

    forgetCorrectionsOfOtherVideo();
    applyCorrection(0, [&content](velkor::TrackResults& r, std::set<int>&) {
        // Only the frames in the file are written; other frames are not touched here. Head and
        // tail are both marked for each one.
        for (const velkor::ResultFrame& f : content.frames) {
            r.heads[f.frame] = f.head;
            r.tails[f.frame] = f.tail;
            r.head_marked.insert(f.frame);
            r.tail_marked.insert(f.frame);
        }
    });
    openResultControls();
    textToLog(lang(QStringLiteral("・結果ファイルを読み込みました: %1 フレーム"),
                   QStringLiteral("・Result file loaded: %1 frames"))
                  .arg(content.frames.size()));
    saveSession();
    refreshDoneBar();
    showDisp();
}
