/*
 * Presses the buttons of a whole main window over generated videos and checks what a tracking run
 * leaves behind: log lines, button text, progress, enabled groups and the stored heads and tails.
 * One handler both starts a run and cancels it, and a worker then does the tracking. A test
 * therefore presses, checks what must hold at once, and lets waitUntil turn until the flags in
 * view_state or a log line show that the run has ended. Results are read after that wait, because
 * the worker fills the same session the window shows.
 */
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "display/bars.h"
#include "synth/fish_video.h"
#include "synth/larva_video.h"
#include "window_fixture.h"
#include "workset/video_source.h"

namespace {

// A window with a synthetic fish video loaded and ready to track. The background and the fish
// size are set on the working set directly: building them belongs to other handlers, and the
// run only reads the fields.
struct FishWindow : WindowFixture {
    velkor::FishVideoOptions options;
    velkor::FishVideo video;

    // The options have to be complete before the loader reads them, and they stay in the struct
    // beside the planned video. Tests that expect 40 results, or take frame 39 as the last, depend
    // on the default of frames.
    explicit FishWindow(int frames = 40, std::vector<int> without_fish = {}, int width = 320,
                        int height = 240) {
        options.width = width;
        options.height = height;
        options.frames = frames;
        options.frames_without_fish = std::move(without_fish);
        video = loadFishVideoReadyToTrack(options);
    }

    // Calls the handler directly, without a click. The same call made while a run is active
    // cancels it, so tests write start() twice for start and cancel, and three times for start,
    // cancel and start again.
    void start() { form->b_track_exec_Click(); }
    // Both halves are needed: a cancel press clears tracking_now as well, and the done line tells
    // completion from cancellation. The log keeps its older lines, so once a window has completed
    // one run, a later cancelled run satisfies this too; a test with two runs should count the
    // lines instead.
    bool finished() const { return !form->view_state.tracking_now && log().count(doneLine()) > 0; }
    // The text follows the language set at the moment of the call, so a test has to switch the
    // language before the run writes its line, or the two will not match.
    QString doneLine() const {
        return form->lang(QStringLiteral("    トラッキングが完了しました"),
                          QStringLiteral("\tTracking completed"));
    }
    QString cancelLine() const {
        return form->lang(QStringLiteral("    キャンセルされました"),
                          QStringLiteral("\tTracking has been canceled."));
    }
    // Counts occurrences of the text anywhere in the log, not whole lines. The cast gives QCOMPARE
    // an int on both sides, since it does not compare different types.
    int countInLog(const QString& line) const { return static_cast<int>(log().count(line)); }
    // The slider already stands at f when the scroll handler runs; the reverse order would run the
    // handler at the old position. A later start() then tracks from this frame.
    void goToFrame(int f) {
        form->trackBar->setValue(f);
        form->trackBar_Scroll();
    }
};

// One expectation: the Qt object name of a widget, by which findChild looks it up, and whether it
// should be enabled.
struct EnableRow {
    const char* name;
    bool enabled;
};

// isEnabled() is the effective state, so a widget inside a disabled parent counts as disabled even
// if nobody disabled it itself. A failed check marks the test as failed but returns from this
// helper alone; the calling test goes on to its next line.
void checkEnabling(Form1& form, const char* state, const std::vector<EnableRow>& rows) {
    for (const EnableRow& row : rows) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(row.name));
        // A renamed or removed widget stops here with its name, before the pointer is used.
        QVERIFY2(w, row.name);
        QVERIFY2(w->isEnabled() == row.enabled,
                 qPrintable(QStringLiteral("%1 after %2").arg(row.name, state)));
    }
}

}  // namespace

// Each test slot builds its own window, so no session, log or scripted answer passes from one test
// to the next and their order does not matter. A slot ending in _data fills the table for its
// namesake, which runs once per row; the names in QFETCH must match the column names there.
class TrackingTest : public QObject {
    Q_OBJECT

private slots:
    void pressWithoutVideoOnlyShowsTheMessage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("message");
        QTest::newRow("japanese") << false << QStringLiteral("-> \"動画を読込んで下さい\"");
        QTest::newRow("english") << true << QStringLiteral("-> \"A video file must be loaded first");
    }
    void pressWithoutVideoOnlyShowsTheMessage() {
        QFETCH(bool, english);
        QFETCH(QString, message);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        // Taken after the language switch, so that whatever the switch itself may write does not
        // count as a change made by the press.
        const QString log_before = w.log();
        w.form->b_track_exec_Click();
        QCOMPARE(w.scripted.messages, QStringList{message});
        QCOMPARE(w.log(), log_before);
        QVERIFY(!w.form->view_state.tracking_now);
        QVERIFY(!w.form->view_state.tracking_done);
    }

    void runReachesTheEndInEitherLanguage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("startLine");
        QTest::addColumn<QString>("cancelText");
        QTest::addColumn<QString>("idleText");
        QTest::newRow("japanese") << false << QStringLiteral("・トラッキングを実行しています．．．")
                                  << QStringLiteral("キャンセル") << QStringLiteral("トラッキング実行");
        QTest::newRow("english") << true << QStringLiteral("・Now tracking") << QStringLiteral("Cancel")
                                 << QStringLiteral("Execute tracking");
    }
    void runReachesTheEndInEitherLanguage() {
        QFETCH(bool, english);
        QFETCH(QString, startLine);
        QFETCH(QString, cancelText);
        QFETCH(QString, idleText);
        FishWindow w;
        if (english) w.form->englishToolStripMenuItem_Click();
        w.start();
        // These checks come before the first wait: the press itself has to write the start line,
        // turn the button into the cancel button and set the flag, without help from the event
        // loop.
        QVERIFY(w.log().endsWith(QStringLiteral("\n") + startLine));
        QCOMPARE(w.form->b_track_exec->text(), cancelText);
        QVERIFY(w.form->view_state.tracking_now);
        QVERIFY(w.waitUntil([&] { return w.finished(); }));

        QCOMPARE(w.form->progressBar->value(), 100);
        // Start line, newline and done line must adjoin, so a run without trouble writes nothing
        // in between.
        QVERIFY(w.log().endsWith(startLine + QStringLiteral("\n") + w.doneLine()));
        QCOMPARE(w.form->b_track_exec->text(), idleText);
        QVERIFY(w.form->view_state.tracking_done);
        QVERIFY(w.scripted.messages.isEmpty());
        // head_marked and tail_marked hold frame numbers, so a size equal to the length of the
        // video means that each frame got a head and a tail.
        QCOMPARE(int(w.form->session.arena().results.head_marked.size()), 40);
        QCOMPARE(int(w.form->session.arena().results.tail_marked.size()), 40);
        QVERIFY(w.form->session.arena().results.suspecious_frame.empty());
        // The view still shows the frame the run started from.
        QCOMPARE(w.form->session.video.iframe_now, 0);
    }

    void runThatCannotStartIsNotReportedAsCompleted_data() {
        QTest::addColumn<bool>("sizeMismatch");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no background")
            << false << QStringLiteral("背景画像がないためトラッキングできませんでした");
        QTest::newRow("background of another size")
            << true << QStringLiteral("背景画像と動画のサイズが異なるためトラッキングできませんでした");
    }
    void runThatCannotStartIsNotReportedAsCompleted() {
        QFETCH(bool, sizeMismatch);
        QFETCH(QString, reason);
        FishWindow w;
        // Each row breaks one condition and leaves the other intact. cv::Mat takes rows first, so
        // this background is 160 wide and 120 high against a video of 320 by 240.
        if (sizeMismatch)
            w.form->session.background.bcgdImg = cv::Mat(120, 160, CV_8UC1, cv::Scalar(200));
        else
            w.form->session.background.background_set = false;
        w.start();
        // finished() would never become true here because it needs the done line, so the wait
        // looks at the flag alone.
        QVERIFY(w.waitUntil([&] { return !w.form->view_state.tracking_now; }));
        QVERIFY(w.log().endsWith(QStringLiteral("\n    ") + reason));
        QCOMPARE(w.countInLog(w.doneLine()), 0);
        // The same reason must reach both the log and a message box, and exactly one message is
        // allowed.
        QCOMPARE(w.scripted.messages, QStringList{reason});
        QVERIFY(w.form->session.arena().results.head_marked.empty());
    }

    void cancelStopsTheWorkerBeforeItsNextFrame() {
        FishWindow w;
        w.start();
        // The second press follows without a turn of the event loop, so the run is cancelled
        // before the window has handled its end. The checks below separate what the press does at
        // once from what follows when the worker stops.
        w.start();
        // The button is idle at once; the line waits for the worker to stop.
        QCOMPARE(w.form->b_track_exec->text(), QStringLiteral("トラッキング実行"));
        QVERIFY(!w.form->view_state.tracking_now);
        // tracking_done does not promise a complete result: the cancel press sets it too, although
        // frames are still missing.
        QVERIFY(w.form->view_state.tracking_done);
        QCOMPARE(w.countInLog(w.cancelLine()), 0);

        QVERIFY(w.waitUntil([&] { return w.countInLog(w.cancelLine()) == 1; }));
        QCOMPARE(w.form->progressBar->value(), 0);
        // The cancel flag has to be down again once the stopped worker has been dealt with, or it
        // would still be set when the next run begins.
        QVERIFY(!w.form->view_state.tracking_cancelled);
        QCOMPARE(w.countInLog(w.doneLine()), 0);
        QVERIFY(int(w.form->session.arena().results.head_marked.size()) < 40);
        QVERIFY(!w.form->session.arena().results.head_marked.count(39));
        // headAt answers (0, 0) for a frame the run never reached, so a missing head looks like a
        // point in the corner; head_marked is what tells them apart.
        QCOMPARE(w.form->session.arena().results.headAt(39), cv::Point(0, 0));
    }

    void enablingFollowsStartCancelAndCompletion() {
        const std::vector<EnableRow> running = {
            {"gb_boxarea", false},          {"gb_ROI", false},        {"gb_determinesize", false},
            {"panel_playercontrol", false}, {"trackBar", false},      {"gb_tracking", true},
            {"gb_detecterror", false},      {"gb_saveresult", false}, {"cb_forclick", false},
        };
        // Differs from the completed table in gb_detecterror alone. That group stays off at the
        // cancel press and comes back when the worker's end has been handled, which the third
        // check on this window confirms.
        const std::vector<EnableRow> cancelled = {
            {"gb_boxarea", true},          {"gb_ROI", true},          {"gb_determinesize", true},
            {"panel_playercontrol", true}, {"trackBar", true},        {"gb_writingvideo", true},
            {"gb_saveresult", true},       {"gb_saveparam", true},    {"checkBox_showmarkers", true},
            {"cb_forclick", true},         {"gb_detecterror", false},
        };
        const std::vector<EnableRow> completed = {
            {"gb_boxarea", true},          {"gb_ROI", true},         {"gb_determinesize", true},
            {"panel_playercontrol", true}, {"trackBar", true},       {"gb_writingvideo", true},
            {"gb_saveresult", true},       {"gb_saveparam", true},   {"checkBox_showmarkers", true},
            {"cb_forclick", true},         {"gb_detecterror", true},
        };

        FishWindow w;
        w.start();
        checkEnabling(*w.form, "start", running);
        w.start();
        checkEnabling(*w.form, "cancel", cancelled);
        QVERIFY(w.form->checkBox_showmarkers->isChecked());
        QVERIFY(w.waitUntil([&] { return w.countInLog(w.cancelLine()) == 1; }));
        checkEnabling(*w.form, "the cancelled run's completion", completed);

        // A fresh window reaches completion without a cancel before it; the first one had its
        // groups enabled again by the cancel press, which would hide a completion that forgets
        // them.
        FishWindow fresh;
        fresh.start();
        QVERIFY(fresh.waitUntil([&] { return fresh.finished(); }));
        checkEnabling(*fresh.form, "completion", completed);
        QVERIFY(fresh.form->checkBox_showmarkers->isChecked());
    }

    void secondRunStartsAtTheFrameShown() {
        FishWindow w;
        w.start();
        QVERIFY(w.waitUntil([&] { return w.finished(); }));
        // The point (1, 1) is a marker planted in the finished results. With the run starting at
        // frame 20, frame 10 must keep it and frame 30 must be overwritten.
        w.form->session.arena().results.heads[10] = cv::Point(1, 1);
        w.form->session.arena().results.heads[30] = cv::Point(1, 1);
        w.goToFrame(20);

        // The spy has to exist before the press to catch the first change. It is made after the
        // first run, so it records the second one alone.
        QSignalSpy progress(w.form->progressBar, &QProgressBar::valueChanged);
        w.start();
        // The done line of the first run is still in the log, so the end of the second is
        // recognised by a count of two.
        QVERIFY(
            w.waitUntil([&] { return w.countInLog(w.doneLine()) == 2 && !w.form->view_state.tracking_now; }));
        // Progress is counted over the whole video, not over the part being tracked: frame 20 of 0
        // to 39 gives 20 * 100 / 39 = 51.28, so the first value seen is 51 and not 0.
        QCOMPARE(progress.first().first().toInt(), cvRound(20 * 100.0 / 39));
        QCOMPARE(w.form->progressBar->value(), 100);
        QCOMPARE(w.form->session.arena().results.headAt(10), cv::Point(1, 1));
        QVERIFY(w.form->session.arena().results.headAt(30) != cv::Point(1, 1));
        QCOMPARE(w.form->session.video.iframe_now, 20);
    }

    void suspiciousFramesArePaintedRedOnTheTimeline() {
        // A run starts searching the whole frame and a lost frame keeps it there, so frames
        // without the fish at the start are lost; later the window search follows noise.
        const std::vector<int> without = {0, 1, 2};
        FishWindow w(40, without);
        w.start();
        QVERIFY(w.waitUntil([&] { return w.finished(); }));
        const std::vector<int> flagged = w.form->session.arena().results.suspecious_frame;
        QCOMPARE(flagged, without);

        const cv::Mat& bar = w.form->view_state.trackbarImg;
        const cv::Mat shown = w.form->pictureBox_trackbar->shown();
        // Frames 0 to 2 are the lost ones, 3 is the first beyond them, and 20 and 39 stand for the
        // middle and the end of the bar.
        for (int f : {0, 1, 2, 3, 20, 39}) {
            // The bar is divided among 40 frames, and the sample is taken in the middle of the
            // cell, away from its borders with the neighbours. The same x is used on the image
            // kept in view_state and on the one the picture box shows, so both must have the same
            // width. Colours are in BGR order, so (0, 0, 255) is red.
            const velkor::BarCell cell = velkor::barCell(f, bar.cols, 40);
            const int x = (cell.x0 + cell.x1) / 2;
            const bool red = f <= 2;
            const cv::Vec3b want = red ? cv::Vec3b(0, 0, 255) : cv::Vec3b(255, 255, 255);
            QVERIFY2(bar.at<cv::Vec3b>(bar.rows / 2, x) == want, qPrintable(QString::number(f)));
            QVERIFY2(shown.at<cv::Vec3b>(shown.rows / 2, x) == want, qPrintable(QString::number(f)));
        }
    }

    void loadIsRefusedWhileARunIsActive() {
        FishWindow w;
        const std::string other = w.dir.file("other.avi");
        velkor::testing::writeNumberedVideo(other, 10, 160, 120);
        const std::string before = w.form->session.video.strfilename;
        w.start();
        // The answer is queued although the first attempt must not ask for it. The refusal comes
        // before the dialog, openAsked stays the same, and the answer is still waiting for the
        // second attempt after the cancel.
        w.scripted.openAnswers << QString::fromStdString(other);
        const int asked = w.scripted.openAsked;
        w.form->b_loadvideofile_Click();
        QCOMPARE(w.scripted.messages,
                 QStringList{QStringLiteral("トラッキング実行中です。キャンセルするか終了を待って下さい")});
        QCOMPARE(w.scripted.openAsked, asked);
        QCOMPARE(w.form->session.video.strfilename, before);
        QVERIFY(w.form->view_state.tracking_now);

        // After a cancel the load waits for the worker, which completes first.
        w.start();
        // There is no waitUntil between the cancel and this load: the handler itself has to see
        // the worker through to its end, or the old run could still write while the new video is
        // put in place.
        w.form->b_loadvideofile_Click();
        QCOMPARE(w.form->session.video.strfilename, other);
        const QString log = w.log();
        QVERIFY(log.indexOf(w.cancelLine()) >= 0);
        // The load message may already be in the log from the fixture's own video, so the last
        // occurrence is the one that belongs to this load.
        QVERIFY(log.indexOf(w.cancelLine()) <
                log.lastIndexOf(QStringLiteral("・動画ファイルを読み込みました")));
        // The cancel press had set this flag; the new video has to clear it, as nothing has been
        // tracked in it.
        QVERIFY(!w.form->view_state.tracking_done);
    }

    void startWhileTheCancelledWorkerWindsDown() {
        FishWindow w;
        w.start();
        w.start();
        // The third press meets a worker that was told to stop but has not been dealt with. Its
        // cancel line has to be written before the new start line, so the log reads start, cancel,
        // start by the time this call returns.
        w.start();
        QVERIFY(w.form->view_state.tracking_now);
        const QString log = w.log();
        const QString start = QStringLiteral("・トラッキングを実行しています．．．");
        QCOMPARE(log.count(start), 2);
        QVERIFY(log.indexOf(w.cancelLine()) > log.indexOf(start));
        QVERIFY(log.indexOf(w.cancelLine()) < log.lastIndexOf(start));
        QVERIFY(w.waitUntil([&] { return w.finished(); }));
        QCOMPARE(w.countInLog(w.cancelLine()), 1);
        QCOMPARE(w.form->progressBar->value(), 100);
        // All 40 frames are marked, so the cancelled run neither cut the new one short nor left
        // gaps in its results.
        QCOMPARE(int(w.form->session.arena().results.head_marked.size()), 40);
    }

    void closingDuringARunStopsTheWorker() {
        {
            FishWindow w;
            w.start();
            // close() must accept and must not return before the run is over: the cancel line is
            // checked right after it, with no wait in between.
            QVERIFY(w.form->close());
            QVERIFY(!w.form->view_state.tracking_now);
            QCOMPARE(w.countInLog(w.cancelLine()), 1);
        }
        // Destroyed unclosed during a run: the worker is stopped before the session goes.
        FishWindow w;
        w.start();
        // Destroying the form has to stop the worker, which uses the session the form owns. The
        // events processed afterwards include those the run may have queued; the test passes if
        // they do no harm with the window gone.
        w.form.reset();
        QCoreApplication::processEvents();
    }

    void windowStaysBusyDuringARunWithoutRaces() {
        FishWindow w;
        w.form->checkBox_showmarkers->setEnabled(true);
        w.start();
        int i = 0;
        // waitUntil calls this lambda again and again, and each call repaints and reads the
        // session while the worker fills it. The values drawn are not compared; what matters is
        // that both sides overlap until the run ends.
        QVERIFY(w.waitUntil([&] {
            ++i;
            w.form->checkBox_showmarkers->setChecked(i % 2 == 0);
            // The step of 37 shares no factor with 623, so x jumps over the whole range 0 to 622
            // before it repeats: 37, 74, and at i = 17 it is 629 - 623 = 6.
            w.form->pictureBoxDone_MouseMove((i * 37) % 623, 7, Qt::NoButton);
            w.form->pictureBoxDone_MouseLeave();
            w.form->showDisp();
            w.form->showTrackInfo();
            w.form->drawMarked(false, 0, 0, cv::Scalar(0, 0, 0));
            w.form->grab();
            return w.finished();
        }));
        QCOMPARE(w.form->progressBar->value(), 100);
    }

    // A bright fish on a dark floor: with the check box the run finds it where the drawn fish is,
    // without it the search looks for a dark fish that is not there.
    void brightFishIsFollowedWithItsCheckBox_data() {
        QTest::addColumn<bool>("bright");
        QTest::newRow("checked") << true;
        QTest::newRow("unchecked") << false;
    }
    void brightFishIsFollowedWithItsCheckBox() {
        QFETCH(bool, bright);
        WindowFixture w;
        velkor::FishVideoOptions options;
        options.width = 320;
        options.height = 240;
        options.frames = 30;
        const velkor::FishVideo video = velkor::planFishVideo(options);
        const std::string path = w.dir.file("bright.avi");
        {
            // The writer lives in its own block because its destructor finishes the file; loaded
            // earlier, the video could be incomplete. The operator ~ turns each channel value v
            // into 255 - v, so 200 becomes 55 and the dark fish becomes a bright one.
            cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0,
                                   cv::Size(options.width, options.height));
            QVERIFY(writer.isOpened());
            for (int f = 0; f < options.frames; ++f) writer.write(~velkor::renderFishFrame(options, f));
        }
        w.load(QString::fromStdString(path));
        // The background is inverted like the frames. Left as it was, the whole floor would differ
        // from it, not just the fish.
        w.form->session.background.bcgdImg = ~velkor::emptyTankGrey(options);
        w.form->session.background.background_set = true;
        w.form->session.arena().calibration.size_fish = video.truth[0].area;
        w.form->gb_tracking->setEnabled(true);
        w.form->cb_brightfish->setChecked(bright);
        w.form->b_track_exec_Click();
        QVERIFY(w.waitUntil(
            [&] { return !w.form->view_state.tracking_now && w.form->view_state.tracking_done; }));
        int near = 0;
        for (int f = 0; f < options.frames; ++f) {
            const cv::Point head = w.form->session.arena().results.headAt(f);
            if (cv::norm(cv::Point2d(head) - video.truth[static_cast<std::size_t>(f)].head) <= 4.0) ++near;
        }
        if (bright) {
            QCOMPARE(near, options.frames);
            QVERIFY(w.form->session.arena().results.suspecious_frame.empty());
        } else {
            // The wrong setting may still come near the fish by chance, so fewer than 15 hits in
            // 30 frames are accepted instead of none.
            QVERIFY2(near < options.frames / 2, qPrintable(QString::number(near)));
        }
    }

    // A larva with a faint tail: unchecked at start-up, the tail tip check box makes the run store
    // the traced tip, and the joints of the frame shown then run from the head to it.
    void tailTipIsFollowedWithItsCheckBox_data() {
        QTest::addColumn<bool>("tip");
        QTest::newRow("checked") << true;
        QTest::newRow("unchecked") << false;
    }
    void tailTipIsFollowedWithItsCheckBox() {
        QFETCH(bool, tip);
        WindowFixture w;
        QVERIFY(!w.form->cb_tailtip->isChecked());
        velkor::LarvaVideoOptions options;
        options.frames = 20;
        options.bouts.clear();
        const velkor::LarvaVideo video = velkor::planLarvaVideo(options);
        const std::string path = w.dir.file("larva.avi");
        QVERIFY(velkor::writeLarvaVideo(path, options));
        w.load(QString::fromStdString(path));
        w.form->session.background.bcgdImg = velkor::larvaFloorGrey(options);
        w.form->session.background.background_set = true;
        w.form->session.arena().calibration.size_fish = video.area;
        w.form->gb_tracking->setEnabled(true);
        w.form->cb_tailtip->setChecked(tip);
        w.form->b_track_exec_Click();
        QVERIFY(w.waitUntil(
            [&] { return !w.form->view_state.tracking_now && w.form->view_state.tracking_done; }));
        int near = 0;
        const velkor::TrackResults& results = w.form->session.arena().results;
        for (int f = 0; f < options.frames; ++f) {
            const cv::Point tail = results.tailAt(f);
            // A tip counts as found within a quarter of the larva's length. A tail point that
            // stops well before the faint tip falls outside this, which is what separates the two
            // rows.
            if (cv::norm(cv::Point2d(tail) - video.truth[static_cast<std::size_t>(f)].tip) <=
                options.length / 4)
                ++near;
        }
        // In integers 20 * 95 / 100 is 19, so one frame may miss. The multiplication has to come
        // first, since 95 / 100 alone would be 0.
        if (tip)
            QVERIFY2(near >= options.frames * 95 / 100, qPrintable(QString::number(near)));
        else
            QVERIFY2(near < options.frames / 2, qPrintable(QString::number(near)));
        w.form->b_getbone_frame_Click();
        const std::vector<cv::Point2d> joints = w.form->shownJoints();
        QCOMPARE(int(joints.size()), w.form->bonecalc_num_joints->value());
        // Exact equality, in both rows: the chain starts at the stored head and ends at the stored
        // tail, whichever way that tail was found. Frame 0 is compared because it is the frame
        // shown.
        QCOMPARE(joints.back(), cv::Point2d(results.tailAt(0)));
        QCOMPARE(joints.front(), cv::Point2d(results.headAt(0)));
    }

    void progressMovesWhileALargeVideoIsTracked() {
        FishWindow w(24, {}, 1280, 720);
        std::set<int> seen;
        w.start();
        QVERIFY(w.waitUntil(
            [&] {
                // Sampled while the run is active, so a value left on the bar after its end is not
                // mistaken for progress. 0 and 100 are removed below because they can be mere
                // start and end states; three values between them prove that the bar moved during
                // the run.
                if (w.form->view_state.tracking_now) seen.insert(w.form->progressBar->value());
                return w.finished();
            },
            120000));
        seen.erase(0);
        seen.erase(100);
        QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that include its Q_OBJECT members would be undefined at link time.
QTEST_MAIN(TrackingTest)
#include "tracking_test.moc"
