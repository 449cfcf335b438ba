/*
 * Qt Test cases that drive Form1 through WindowFixture and check playback, frame stepping and the
 * bar on which runs of done frames are picked. Input arrives as simulated mouse and key events or
 * as direct calls to the form's handlers; results are read back from widgets, from session and
 * view_state, and from pixels of the displayed images. Small helpers translate between frame
 * numbers, strip positions and sampled colours, so expectations can be written per frame. Tests
 * that choose a run fill the results first, then send a pointer move that finds the run, and only
 * then click.
 */
#include <set>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "display/bars.h"
#include "window_fixture.h"

namespace {

using Colour = cv::Vec3b;
// Channels are in OpenCV's blue, green, red order, so (255, 255, 0) is cyan and (0, 0, 255) is
// red. Sampled pixels are compared for exact equality, so a changed shade in the drawing code has
// to be repeated here.
const Colour kWhite(255, 255, 255);
const Colour kCyan(255, 255, 0);
const Colour kAzure(255, 170, 50);
const Colour kBlue(255, 30, 0);
const Colour kRed(0, 0, 255);

// The colour in the middle of frame f's cell on a bar image.
Colour cellColour(const cv::Mat& bar, int f, int num_frames) {
    // Asking barCell for the cell ties the sample to the bar's actual width, and the midpoint
    // column keeps it away from the neighbouring cells. Mat::at takes the row first, then the
    // column.
    const velkor::BarCell c = velkor::barCell(f, bar.cols, num_frames);
    return bar.at<Colour>(bar.rows / 2, (c.x0 + c.x1) / 2);
}

// Strip x whose frame under the pointer is f on a 623-column strip of num_frames frames.
int stripX(int f, int num_frames) { return cvRound(f * 623.0 / num_frames); }

// The frame number the main view shows, read at the video's own size.
int shownFrame(Form1& f) {
    // The view can have another size than the video, so it is scaled to width0 x height0 before
    // the number is read. INTER_AREA averages the source pixels when shrinking, which keeps the
    // drawn number readable.
    cv::Mat view = f.pictureBox->shown(), frame;
    cv::resize(view, frame, cv::Size(f.session.video.width0, f.session.video.height0), 0, 0, cv::INTER_AREA);
    return velkor::testing::readFrameNumber(frame);
}

// Puts the window on a frame. The scroll handler takes no frame argument, so the slider must hold
// the new value before the handler runs.
void goTo(Form1& f, int frame) {
    f.trackBar->setValue(frame);
    f.trackBar_Scroll();
}

// Replaces both marker sets of the arena. A frame counts as done only where the two sets overlap.
// Nothing is redrawn here, so callers send a pointer event before they read the bar.
void setDone(Form1& f, const std::set<int>& head, const std::set<int>& tail) {
    f.session.arena().results.head_marked = velkor::FrameSet(head.begin(), head.end());
    f.session.arena().results.tail_marked = velkor::FrameSet(tail.begin(), tail.end());
}

// Condenses the bar to one letter per frame, in ascending order because std::set is sorted: frames
// 3, 4, 5, 9, 10 with the first run chosen read "bbbcc". A colour outside the four known ones
// becomes '?', so the failure text shows which frame is off.
QString doneBarLook(const cv::Mat& bar, int num_frames, const std::set<int>& frames) {
    QString look;
    for (int fr : frames) {
        const Colour c = cellColour(bar, fr, num_frames);
        look += c == kCyan ? 'c' : c == kAzure ? 'a' : c == kBlue ? 'b' : c == kWhite ? 'w' : '?';
    }
    return look;
}

}  // namespace

// Every test builds its own WindowFixture, so no slider position, log text or chosen range carries
// over from one row or test to the next.
class PlayerTest : public QObject {
    Q_OBJECT

private slots:
    void stepsMoveFrameSliderLabelAndMarker_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected");
        QTest::newRow("forward from 0") << 0 << true << 1;
        QTest::newRow("forward in the middle") << 12 << true << 13;
        // With 30 frames the last index is 29. This row and the one for stepping back from 0 pin
        // the two ends, where a step must leave the frame unchanged rather than wrap.
        QTest::newRow("forward from the last frame stays") << 29 << true << 29;
        QTest::newRow("back from 10") << 10 << false << 9;
        QTest::newRow("back from 0 stays") << 0 << false << 0;
    }

    void stepsMoveFrameSliderLabelAndMarker() {
        QFETCH(int, start);
        QFETCH(bool, forward);
        QFETCH(int, expected);
        WindowFixture w;
        w.loadNumberedVideo(30);
        Form1& f = *w.form;
        goTo(f, start);
        // Confirms the starting picture first; otherwise a view that never changed could pass the
        // rows where the step stays in place.
        QCOMPARE(shownFrame(f), start);

        QTest::mouseClick(forward ? f.b_forward : f.b_backward, Qt::LeftButton);

        QCOMPARE(f.session.video.iframe_now, expected);
        QCOMPARE(f.trackBar->value(), expected);
        QCOMPARE(f.label_time->text(), QString::number(expected));
        QCOMPARE(shownFrame(f), expected);
        const cv::Mat timeline = f.pictureBox_trackbar->shown();
        QCOMPARE(cellColour(timeline, expected, 30), kCyan);
        // The old cell must lose its marker. At either end the step stays put, so start and
        // expected are the same cell, which is cyan, and the check has to be skipped.
        if (start != expected) QCOMPARE(cellColour(timeline, start, 30), kWhite);
        // The stored timeline must remain pure white, as the marker belongs on the displayed image
        // only. reshape(1) views the three channels as one, since countNonZero accepts
        // single-channel input only.
        QCOMPARE(cv::countNonZero(f.view_state.trackbarImg.reshape(1) != 255), 0);
        QCOMPARE(f.b_play->text(), QStringLiteral("Play"));
    }

    void playStopsOnTheLastFrame() {
        WindowFixture w;
        w.loadNumberedVideo(30);
        Form1& f = *w.form;
        QTest::mouseClick(f.radio_pspeed_fast, Qt::LeftButton);
        // Starting at 26 leaves three steps to the last frame, 29, which keeps the wait short
        // while still letting the timer do the stepping.
        goTo(f, 26);
        QTest::mouseClick(f.b_play, Qt::LeftButton);
        QVERIFY(f.timer->isActive());
        QCOMPARE(f.b_play->text(), QStringLiteral("Pause"));

        // Playback has to end by itself, as no button is clicked here. The limit turns a timer
        // that never stops into a failure instead of a hang.
        QVERIFY(WindowFixture::waitUntil([&] { return !f.timer->isActive(); }, 10000));
        QCOMPARE(f.session.video.iframe_now, 29);
        QCOMPARE(f.trackBar->value(), 29);
        QCOMPARE(f.label_time->text(), QStringLiteral("29"));
        QCOMPARE(f.b_play->text(), QStringLiteral("Play"));
        QCOMPARE(shownFrame(f), 29);
    }

    void stepButtonsStopPlaybackAndStillStep_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected");
        // Both rows are one frame away from the starting frame 5. A result of 5 would mean that
        // the click only paused playback and lost its step.
        QTest::newRow(">") << true << 6;
        QTest::newRow("<") << false << 4;
    }

    void stepButtonsStopPlaybackAndStillStep() {
        QFETCH(bool, forward);
        QFETCH(int, expected);
        WindowFixture w;
        w.loadNumberedVideo(30);
        Form1& f = *w.form;
        goTo(f, 5);
        QTest::mouseClick(f.b_play, Qt::LeftButton);
        QTest::mouseClick(forward ? f.b_forward : f.b_backward, Qt::LeftButton);
        QVERIFY(!f.timer->isActive());
        QCOMPARE(f.b_play->text(), QStringLiteral("Play"));
        QCOMPARE(f.session.video.iframe_now, expected);

        // After a step has ended playback, one click must start it and the next must stop it. A
        // play state left over from before the step would swap the two and leave the timer
        // running.
        QTest::mouseClick(f.b_play, Qt::LeftButton);
        QTest::mouseClick(f.b_play, Qt::LeftButton);
        QVERIFY(!f.timer->isActive());
        QCOMPARE(f.b_play->text(), QStringLiteral("Play"));
    }

    void speedOptionsSetTheIntervalAndKeepPlaying() {
        WindowFixture w;
        w.loadNumberedVideo(30);
        Form1& f = *w.form;
        // The interval before any choice is 50, which none of the three options sets, so each
        // comparison in the loop proves that the click took effect.
        QCOMPARE(f.timer->interval(), 50);
        QTest::mouseClick(f.b_play, Qt::LeftButton);

        const std::pair<QRadioButton*, int> choices[] = {
            {f.radio_pspeed_fast, 5}, {f.radio_pspeed_slow, 250}, {f.radio_pspeed_norm, 80}};
        // Playback is started once and never restarted in the loop, so isActive() also shows that
        // changing the interval does not stop a running timer.
        for (const auto& [option, interval] : choices) {
            QTest::mouseClick(option, Qt::LeftButton);
            QCOMPARE(f.timer->interval(), interval);
            QVERIFY(f.timer->isActive());
        }
        QTest::mouseClick(f.b_play, Qt::LeftButton);
    }

    void userSliderMoveShowsThatFrame_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("right arrow") << int(Qt::Key_Right) << 1;
        QTest::newRow("end") << int(Qt::Key_End) << 29;
    }

    // Keys go to the slider itself instead of through goTo, so this also covers the connection
    // from a user's slider move to the frame display, which a direct handler call would bypass.
    void userSliderMoveShowsThatFrame() {
        QFETCH(int, key);
        QFETCH(int, expected);
        WindowFixture w;
        w.loadNumberedVideo(30);
        Form1& f = *w.form;
        QTest::keyClick(f.trackBar, Qt::Key(key));
        QCOMPARE(f.trackBar->value(), expected);
        QCOMPARE(f.session.video.iframe_now, expected);
        QCOMPARE(f.label_time->text(), QString::number(expected));
        QCOMPARE(shownFrame(f), expected);
        QCOMPARE(cellColour(f.pictureBox_trackbar->shown(), expected, 30), kCyan);
    }

    void markerIsPaintedOnACopyOfTheTimeline() {
        WindowFixture w;
        w.loadNumberedVideo(30);
        Form1& f = *w.form;
        { f.session.arena().results.suspecious_frame = {2, 7, 2}; }
        // The results were written straight into the arena, so the timeline has to be rebuilt
        // before the red cells appear. Frame 2 is listed twice and must still give one ordinary
        // red cell.
        f.showTrackInfo();
        QCOMPARE(cellColour(f.pictureBox_trackbar->shown(), 7, 30), kRed);

        goTo(f, 4);
        // Moves the marker from 4 to 5. The displayed bar must then be cyan at 5 and white again
        // at 4, while the stored bar stays white at 5. Painting on the stored bar would leave a
        // cyan trail and could wipe out red cells.
        QTest::mouseClick(f.b_forward, Qt::LeftButton);
        const cv::Mat shown = f.pictureBox_trackbar->shown();
        QCOMPARE(cellColour(shown, 5, 30), kCyan);
        QCOMPARE(cellColour(shown, 4, 30), kWhite);
        QCOMPARE(cellColour(shown, 2, 30), kRed);
        QCOMPARE(cellColour(f.view_state.trackbarImg, 5, 30), kWhite);
        QCOMPARE(cellColour(f.view_state.trackbarImg, 7, 30), kRed);
    }

    void aNewVideoIsShownNotTheOldFrame() {
        WindowFixture w;
        w.loadNumberedVideo(10);
        const std::string path = w.dir.file("green.avi");
        {
            // The inner block ends the writer's lifetime before the file is loaded; its destructor
            // finishes and closes the AVI.
            cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0,
                                   cv::Size(320, 240));
            QVERIFY(writer.isOpened());
            for (int i = 0; i < 10; ++i) writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 200, 0)));
        }
        w.load(QString::fromStdString(path));
        // Mat::at takes row 240 and column 320 in that order. MJPG is lossy, so green is tested
        // with margins around the written (0, 200, 0) rather than for equality. Both videos have
        // 10 frames, so the frame count cannot tell them apart.
        const Colour centre = w.form->pictureBox->shown().at<Colour>(240, 320);
        QVERIFY(centre[1] > 150 && centre[0] < 60 && centre[2] < 60);
    }

    void emptyImageLogsTheDamagedMessage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("message");
        QTest::newRow("japanese") << false
                                  << QStringLiteral("\n・動画データが破損している可能性があります。\n");
        QTest::newRow("english") << true << QStringLiteral("\n・Error has been detected !!!.\n");
    }

    void emptyImageLogsTheDamagedMessage() {
        QFETCH(bool, english);
        QFETCH(QString, message);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        w.form->checkBox_showoriginal->setChecked(false);  // no video yet: nothing to compose
        QVERIFY(w.log().endsWith(message));

        const QString before = w.log();
        // Drawing an empty image directly must stay silent. The message is expected only when the
        // window tries to compose a view, as the checkbox change above makes it do.
        w.form->DrawMatResizedC1(cv::Mat(), w.form->pictureBox);
        QCOMPARE(w.log(), before);
    }

    // ---- Done bar ----

    void hoverFindsTheRunOfDoneFrames_data() {
        QTest::addColumn<QList<int>>("done");
        QTest::addColumn<int>("hover");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("inside a run") << QList<int>{3, 4, 5, 9, 10} << 4 << true << 3 << 5;
        QTest::newRow("between runs") << QList<int>{3, 4, 5, 9, 10} << 7 << false << 0 << 0;
        // Frame 6 belongs to 5 to 7, the last run in the set, so the search upwards has to stop
        // where the done frames end. The next row does the same downwards at frame 0.
        QTest::newRow("end of a run") << QList<int>{0, 5, 6, 7} << 6 << true << 5 << 7;
        QTest::newRow("single frame at 0") << QList<int>{0, 5, 6, 7} << 0 << true << 0 << 0;
    }

    void hoverFindsTheRunOfDoneFrames() {
        QFETCH(QList<int>, done);
        QFETCH(int, hover);
        QFETCH(bool, found);
        QFETCH(int, first);
        QFETCH(int, last);
        WindowFixture w;
        w.loadNumberedVideo(100, 160, 120);
        Form1& f = *w.form;
        const std::set<int> frames(done.begin(), done.end());
        setDone(f, frames, frames);

        // For frame 4 stripX gives 4 * 623 / 100 = 24.92, rounded to column 25. The handler is
        // called with no button held, which makes this a hover and not a drag.
        f.pictureBoxDone_MouseMove(stripX(hover, 100), 7, Qt::NoButton);

        QCOMPARE(f.view_state.on_done_frames, found);
        QCOMPARE(f.pictureBoxDone->cursor().shape(), found ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QString expected;
        // Only the run under the pointer turns azure: done frames 3, 4, 5, 9, 10 with the pointer
        // on 4 give "aaacc". Without a hit all letters are 'c', and first and last are
        // placeholders that go unchecked.
        for (int fr : frames) expected += found && first <= fr && fr <= last ? 'a' : 'c';
        QCOMPARE(doneBarLook(f.pictureBoxDone->shown(), 100, frames), expected);
        if (found) {
            QCOMPARE(f.view_state.sttime_temp, first);
            QCOMPARE(f.view_state.lsttime_temp, last);
        }
    }

    void frameMarkedOnlyForTheHeadIsNotDone() {
        WindowFixture w;
        w.loadNumberedVideo(100, 160, 120);
        Form1& f = *w.form;
        // The sets share only frame 5, so 4 must stay white and must not react to the pointer,
        // even though its head is marked.
        setDone(f, {4, 5}, {5});
        f.pictureBoxDone_MouseMove(stripX(4, 100), 7, Qt::NoButton);
        QVERIFY(!f.view_state.on_done_frames);
        QCOMPARE(doneBarLook(f.pictureBoxDone->shown(), 100, {4, 5}), QStringLiteral("wc"));
    }

    void leftClickChoosesTheRun_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("line");
        QTest::newRow("japanese") << false << QStringLiteral("・解析の対象領域: 3～5");
        QTest::newRow("english") << true << QStringLiteral("・Target frames are: 3～5");
    }

    void leftClickChoosesTheRun() {
        QFETCH(bool, english);
        QFETCH(QString, line);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        w.loadNumberedVideo(100, 160, 120);
        Form1& f = *w.form;
        const std::set<int> frames{3, 4, 5, 9, 10};
        setDone(f, frames, frames);

        // The move has to come first: it stores the run under the pointer as the temporary range,
        // and the click then turns that range into the chosen one, 3 to 5.
        f.pictureBoxDone_MouseMove(stripX(4, 100), 7, Qt::NoButton);
        QTest::mouseClick(f.pictureBoxDone, Qt::LeftButton, {}, QPoint(stripX(4, 100), 7));

        QVERIFY(w.log().endsWith(line));
        QVERIFY(f.view_state.target_frame_set);
        QCOMPARE(f.view_state.sttime, 3);
        QCOMPARE(f.view_state.lsttime, 5);
        QCOMPARE(doneBarLook(f.pictureBoxDone->shown(), 100, frames), QStringLiteral("bbbcc"));

        // Off the runs the plain bar shows; leaving brings the chosen range back.
        f.pictureBoxDone_MouseMove(stripX(7, 100), 7, Qt::NoButton);
        QCOMPARE(doneBarLook(f.pictureBoxDone->shown(), 100, frames), QStringLiteral("ccccc"));
        f.pictureBoxDone_MouseLeave();
        QCOMPARE(doneBarLook(f.pictureBoxDone->shown(), 100, frames), QStringLiteral("bbbcc"));
        QVERIFY(!f.view_state.on_done_frames);
        // Both temporary ends must be back at 0 after leaving; frame numbers are not negative, so
        // a zero sum covers the two at once. The chosen range is held separately and survives.
        QCOMPARE(f.view_state.sttime_temp + f.view_state.lsttime_temp, 0);
        // Hovering elsewhere and leaving redraw the bar but must not report the choice a second
        // time.
        QCOMPARE(w.log().count(line), 1);
    }

    void clickOffTheRunsChoosesNothing() {
        WindowFixture w;
        w.loadNumberedVideo(100, 160, 120);
        Form1& f = *w.form;
        setDone(f, {3, 4}, {3, 4});
        // Frame 20 is far from the run 3 to 4, so this move leaves no run for the click to choose.
        f.pictureBoxDone_MouseMove(stripX(20, 100), 7, Qt::NoButton);
        const QString before = w.log();
        QTest::mouseClick(f.pictureBoxDone, Qt::LeftButton, {}, QPoint(stripX(20, 100), 7));
        QVERIFY(!f.view_state.target_frame_set);
        QCOMPARE(w.log(), before);
        f.pictureBoxDone_MouseLeave();
        QCOMPARE(doneBarLook(f.pictureBoxDone->shown(), 100, {3, 4}), QStringLiteral("cc"));
    }

    void rightDragChoosesAnySpan_data() {
        QTest::addColumn<int>("pressX");
        QTest::addColumn<int>("releaseX");
        QTest::addColumn<int>("sttime");
        QTest::addColumn<int>("lsttime");
        QTest::newRow("forward span") << stripX(10, 100) << stripX(30, 100) << 10 << 30;
        // The ends are kept in the order of press and release, not sorted. A start of 20 with an
        // end of 10 is therefore an empty span.
        QTest::newRow("released left of the press") << stripX(20, 100) << stripX(10, 100) << 20 << 10;
        QTest::newRow("press and release in place") << stripX(4, 100) << stripX(4, 100) << 4 << 4;
        QTest::newRow("released past the right end") << stripX(50, 100) << 700 << 50 << 99;
        // Column 622 corresponds to 622 * 100 / 623 = 99.84, which rounds to 100. The row expects
        // the press to keep 100 while the release is held to the last frame, 99, so this span is
        // empty too.
        QTest::newRow("pressed in the last column") << 622 << 622 << 100 << 99;
    }

    void rightDragChoosesAnySpan() {
        QFETCH(int, pressX);
        QFETCH(int, releaseX);
        QFETCH(int, sttime);
        QFETCH(int, lsttime);
        WindowFixture w;
        w.loadNumberedVideo(100, 160, 120);
        Form1& f = *w.form;
        std::set<int> frames;
        // Marking just the even frames makes done and plain cells alternate, so the drag must
        // cross gaps instead of following a single run.
        for (int i = 0; i < 100; i += 2) frames.insert(i);
        setDone(f, frames, frames);
        const QString before = w.log();

        QTest::mousePress(f.pictureBoxDone, Qt::RightButton, {}, QPoint(pressX, 7));
        QVERIFY(f.view_state.sttime_mdown);
        QCOMPARE(f.pictureBoxDone->cursor().shape(), Qt::IBeamCursor);
        // The preview is taken while the button is still down, so that the bar after the release
        // can be compared with it.
        f.pictureBoxDone_MouseMove(releaseX, 7, Qt::RightButton);
        const cv::Mat preview = f.pictureBoxDone->shown();
        QTest::mouseRelease(f.pictureBoxDone, Qt::RightButton, {}, QPoint(releaseX, 7));

        QVERIFY(!f.view_state.sttime_mdown);
        QVERIFY(f.view_state.target_frame_set);
        QCOMPARE(f.view_state.sttime, sttime);
        QCOMPARE(f.view_state.lsttime, lsttime);
        QCOMPARE(f.pictureBoxDone->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(w.log(), before);
        // The dragged span stays lit until the next pointer event.
        QCOMPARE(cv::norm(f.pictureBoxDone->shown(), preview, cv::NORM_INF), 0.0);
        // Only done frames turn azure, so the probe is the first even frame from the start on. For
        // 10 to 30 that is 10, with frame 8 still cyan before it. For 20 to 10 the probe lies past
        // the end and is skipped, while 18 must be cyan, so a reversed drag lights nothing there.
        const int probe = sttime % 2 == 0 ? sttime : sttime + 1;
        if (probe <= lsttime) QCOMPARE(cellColour(preview, probe, 100), kAzure);
        if (sttime >= 2) QCOMPARE(cellColour(preview, (sttime - 2) / 2 * 2, 100), kCyan);
    }
};

// Provides main() and runs the private slots; a slot ending in _data supplies the rows for the
// slot of the same name. The moc include that follows is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(PlayerTest)
#include "player_test.moc"
