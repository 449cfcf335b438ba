/*
 * Checks the correction of tracking results by hand: on the frame shown, a left press marks the
 * head, a right press marks the tail and a middle press steps forward. Presses go straight to the
 * form's handler in view pixels, and the marks are stored in video pixels. They are ignored before
 * any run and refused with a message while a run is active, so slots that expect an effect call
 * track() first. Outcomes are read from the arena's results, the current frame, the done bar and
 * the collected messages.
 */
#include <set>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "display/bars.h"
#include "window_fixture.h"
#include "workset/video_source.h"

namespace {

// Counted in the log to learn how many runs have ended by a cancel.
const QString kCancelLine = QStringLiteral("    キャンセルされました");
const QString kRefusal = QStringLiteral("トラッキング実行中です。キャンセルするか終了を待って下さい");

// A numbered video loaded; track() gives it a background and a run that is cancelled at once,
// which leaves tracking done with the later frames never reached.
struct CorrectionWindow : WindowFixture {
    explicit CorrectionWindow(int frames = 20, int width = 320, int height = 240) {
        loadNumberedVideo(frames, width, height);
    }

    bool track() {
        // Frame 0 in grey serves as the background, so no image file has to be written and loaded.
        cv::Mat frame;
        if (!form->session.video.cap->fetchFrame(0, frame).ok()) return false;
        velkor::toGrey(frame, form->session.background.bcgdImg);
        form->session.background.background_set = true;
        form->gb_tracking->setEnabled(true);
        // The first click starts the run and the second cancels it. The wait asks for exactly one
        // cancel line, so this method suits only the first run of a window.
        form->b_track_exec_Click();
        form->b_track_exec_Click();
        return waitUntil([&] { return log().count(kCancelLine) == 1; });
    }

    // The handler takes no frame number, so the slider has to be set before it is called.
    void goToFrame(int f) {
        form->trackBar->setValue(f);
        form->trackBar_Scroll();
    }

    void press(int x, int y, Qt::MouseButton button) { form->pictureBox_MouseDown(x, y, button); }

    // headAt and tailAt give (0, 0) for an unmarked frame, which is also a possible point, so the
    // set is what tells whether a mark exists.
    bool marked(const velkor::FrameSet& set, int f) const { return set.count(f) != 0; }

    // Samples the middle of the frame's cell in both directions, away from the borders with
    // neighbouring cells.
    cv::Vec3b doneCell(int f) const {
        const cv::Mat bar = form->pictureBoxDone->shown();
        const velkor::BarCell cell = velkor::barCell(f, bar.cols, form->session.video.num_frames);
        return bar.at<cv::Vec3b>(bar.rows / 2, (cell.x0 + cell.x1) / 2);
    }
};

struct Click {
    int x, y;
    Qt::MouseButton button;
};

}  // namespace

// Lets QVariant, and so a test data column, hold the click list. The macro has to stand at global
// scope and before the first use of the type with QTest, hence its place after the namespace.
Q_DECLARE_METATYPE(std::vector<Click>)

class CorrectionTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot of the same name without _data once per row; the column names and
    // types here must match its QFETCH lines.
    void clicksSetTheMarksOfTheFrameShown_data() {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("target");
        QTest::addColumn<std::vector<Click>>("clicks");
        QTest::addColumn<QPoint>("head");  // (-1, -1): not marked
        QTest::addColumn<QPoint>("tail");
        const QPoint none(-1, -1);
        // A video of 1280 × 720 is shown at half size with bars of 60 above and below, so (320,
        // 240) becomes x = 320 × 2 = 640 and y = (240 - 60) × 2 = 360.
        QTest::newRow("left at the view centre")
            << QSize(1280, 720) << false << false << std::vector<Click>{{320, 240, Qt::LeftButton}}
            << QPoint(640, 360) << none;
        QTest::newRow("right sets the tail")
            << QSize(640, 480) << false << false << std::vector<Click>{{100, 50, Qt::RightButton}} << none
            << QPoint(100, 50);
        QTest::newRow("a second left click replaces the head")
            << QSize(640, 480) << false << false
            << std::vector<Click>{{10, 10, Qt::LeftButton}, {20, 30, Qt::LeftButton}} << QPoint(20, 30)
            << none;
        // The box (100, 50, 400, 400) is shown at a scale of 1.2 with bars of 80 left and right: x
        // = 100 + (320 - 80) / 1.2 = 300 and y = 50 + 240 / 1.2 = 250.
        QTest::newRow("zoomed on the aquarium")
            << QSize(640, 480) << true << false << std::vector<Click>{{320, 240, Qt::LeftButton}}
            << QPoint(300, 250) << none;
        QTest::newRow("both on a frame the run never reached")
            << QSize(320, 240) << false << false
            << std::vector<Click>{{64, 48, Qt::LeftButton}, {128, 96, Qt::RightButton}} << QPoint(32, 24)
            << QPoint(64, 48);
        QTest::newRow("both with a target range set")
            << QSize(320, 240) << false << true
            << std::vector<Click>{{64, 48, Qt::LeftButton}, {128, 96, Qt::RightButton}} << QPoint(32, 24)
            << QPoint(64, 48);
        QTest::newRow("other buttons do nothing")
            << QSize(320, 240) << false << false << std::vector<Click>{{64, 48, Qt::BackButton}} << none
            << none;
    }
    void clicksSetTheMarksOfTheFrameShown() {
        QFETCH(QSize, video);
        QFETCH(bool, zoomed);
        QFETCH(bool, target);
        QFETCH(std::vector<Click>, clicks);
        QFETCH(QPoint, head);
        QFETCH(QPoint, tail);

        CorrectionWindow w(20, video.width(), video.height());
        QVERIFY(w.track());
        // A late frame out of 20, which the cancelled run should not have reached; the check below
        // makes sure that marks found later come from the clicks.
        const int f = 17;
        QVERIFY(!w.marked(w.form->session.arena().results.head_marked, f));
        w.goToFrame(f);
        if (zoomed) {
            w.form->session.arena().aquarium.aquabox = cv::Rect(100, 50, 400, 400);
            w.form->cb_zoomin->setEnabled(true);
            w.form->cb_zoomin->setChecked(true);
        }
        if (target) {
            // Frame 17 lies inside the range 15 to 19, which changes the colour of its done cell
            // but not how the clicks are stored.
            w.form->view_state.target_frame_set = true;
            w.form->view_state.sttime = 15;
            w.form->view_state.lsttime = 19;
        }
        for (const Click& c : clicks) w.press(c.x, c.y, c.button);

        const velkor::TrackingSession& s = w.form->session;
        QCOMPARE(s.video.iframe_now, f);
        QCOMPARE(w.marked(s.arena().results.head_marked, f), head != QPoint(-1, -1));
        QCOMPARE(w.marked(s.arena().results.tail_marked, f), tail != QPoint(-1, -1));
        const cv::Point want_head = head == QPoint(-1, -1) ? cv::Point(0, 0) : cv::Point(head.x(), head.y());
        const cv::Point want_tail = tail == QPoint(-1, -1) ? cv::Point(0, 0) : cv::Point(tail.x(), tail.y());
        QVERIFY(s.arena().results.headAt(f) == want_head);
        QVERIFY(s.arena().results.tailAt(f) == want_tail);
        const bool done = head != QPoint(-1, -1) && tail != QPoint(-1, -1);
        // The cell stays white until head and tail are both marked. The values are in blue, green,
        // red order: blue with a target range, cyan without.
        const cv::Vec3b look = !done    ? cv::Vec3b(255, 255, 255)
                               : target ? cv::Vec3b(255, 30, 0)
                                        : cv::Vec3b(255, 255, 0);
        QVERIFY(w.doneCell(f) == look);
        QVERIFY(w.scripted.messages.isEmpty());
    }

    void forwardWithAClickStepsAfterTheMark() {
        CorrectionWindow w;
        QVERIFY(w.track());
        w.goToFrame(10);
        w.form->cb_forclick->setChecked(true);
        w.press(64, 48, Qt::LeftButton);
        // The mark must be stored before the step; the other way round it would land on frame 11.
        QCOMPARE(w.form->session.video.iframe_now, 11);
        QVERIFY(w.form->session.arena().results.headAt(10) == cv::Point(32, 24));
        QVERIFY(!w.marked(w.form->session.arena().results.head_marked, 11));
    }

    void middleClickStepsWithoutMarking_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("to");
        QTest::newRow("inside the video") << 5 << false << 6;
        QTest::newRow("on the last frame while playing") << 19 << true << 19;
    }
    void middleClickStepsWithoutMarking() {
        QFETCH(int, from);
        QFETCH(bool, playing);
        QFETCH(int, to);
        CorrectionWindow w;
        QVERIFY(w.track());
        w.goToFrame(from);
        if (playing) {
            w.form->b_play_Click();
            QVERIFY(w.form->timer->isActive());
        }
        velkor::FrameSet heads_before, tails_before;
        {
            // The whole sets are compared afterwards, so a mark added to any frame would be
            // noticed, not just one on the frame shown.
            heads_before = w.form->session.arena().results.head_marked;
            tails_before = w.form->session.arena().results.tail_marked;
        }
        w.press(300, 200, Qt::MiddleButton);
        // Frames run from 0 to 19, so the step from 19 has nowhere to go, yet the press still has
        // to stop the playback.
        QCOMPARE(w.form->session.video.iframe_now, to);
        QCOMPARE(w.form->trackBar->value(), to);
        QVERIFY(!w.form->timer->isActive());
        QCOMPARE(w.form->b_play->text(), QStringLiteral("Play"));
        QVERIFY(w.form->session.arena().results.head_marked == heads_before);
        QVERIFY(w.form->session.arena().results.tail_marked == tails_before);
    }

    void pressesBeforeAnyRunDoNothing() {
        CorrectionWindow w;
        w.goToFrame(3);
        // There is no track() before this, and the presses are dropped silently: no step, no mark
        // and no message.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) w.press(320, 240, b);
        QCOMPARE(w.form->session.video.iframe_now, 3);
        QVERIFY(w.form->session.arena().results.head_marked.empty());
        QVERIFY(w.form->session.arena().results.tail_marked.empty());
        QVERIFY(w.form->session.arena().results.headAt(3) == cv::Point(0, 0));
        QVERIFY(w.scripted.messages.isEmpty());
    }

    void correctionsAreRefusedWhileASecondRunIsActive() {
        CorrectionWindow w;
        QVERIFY(w.track());
        w.goToFrame(12);
        w.form->b_track_exec_Click();
        QVERIFY(w.form->view_state.tracking_now);
        // Either press would leave a trace if it got through: a head mark from the left button,
        // frame 13 from the middle one.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton}) w.press(64, 48, b);
        QCOMPARE(w.scripted.messages, (QStringList{kRefusal, kRefusal}));
        QCOMPARE(w.form->session.video.iframe_now, 12);

        // Once cancelled, the click waits for the worker and then applies.
        w.form->b_track_exec_Click();
        w.press(64, 48, Qt::LeftButton);
        // One line comes from the cancel inside track(), the other from the run cancelled just
        // above.
        QCOMPARE(w.log().count(kCancelLine), 2);
        QVERIFY(w.form->session.arena().results.headAt(12) == cv::Point(32, 24));
        QCOMPARE(w.scripted.messages.size(), 2);
    }
};

// Runs the private slots, taking those ending in _data as row sources and not as tests; the moc
// include below supplies the meta-object they are found through.
QTEST_MAIN(CorrectionTest)
#include "correction_test.moc"
