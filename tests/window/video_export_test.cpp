/*
 * Exports result videos through the Save button and reads the files back to compare frames,
 * colours, log and messages. No tracking run is needed: the window gets a generated video and
 * ready-made marks straight in its session. A press asks the scripted dialog for a path, disables
 * three result groups and leaves the writing to a worker, which brings the groups back when it
 * ends. Those groups are therefore the signal the tests wait for before they open the file.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "window/window_fixture.h"
#include "workset/video_source.h"

namespace {

// The generated video is written at this rate and the export must come back with it, so a rate
// that is not taken from the source would show.
constexpr double kFps = 12.0;
// Each piece begins with its own newline, as the log grows by appending. A test builds the whole
// expected log as the old log plus these pieces in order, so an extra or swapped line fails too.
const QString kBeingSaved = QStringLiteral("\n・結果動画を保存しています");
const QString kSaved = QStringLiteral("\n    保存しました");
const QString kIncomplete = QStringLiteral("\n    トラッキングが完了していないので，途中までを保存");

// A window with a generated numbered video (320 x 240 at 12 frames a second) opened straight
// into the working set; the first `tracked` frames carry the marks that `place` puts there.
struct VideoWindow : WindowFixture {
    // The session is reset for the video first and the marks go in afterwards, into that video's
    // results. place sets the coordinates through references, while the two marked sets record
    // which frames count as tracked; with fewer entries than frames the export reports incomplete
    // tracking.
    explicit VideoWindow(int frames, int tracked,
                         const std::function<void(int, cv::Point&, cv::Point&)>& place) {
        const std::string path = dir.file("clip01.avi");
        velkor::testing::writeNumberedVideo(path, frames, 320, 240, "MJPG", kFps);
        auto video = std::make_shared<velkor::VideoSource>();
        // Nothing below has a meaning without the video, so this ends the program instead of
        // failing one check.
        if (!video->openVideo(path).ok()) qFatal("the generated video does not open");
        velkor::TrackingSession& s = form->session;
        s.resetForVideo(video, path);
        for (int f = 0; f < tracked; ++f) {
            place(f, s.arena().results.heads[f], s.arena().results.tails[f]);
            s.arena().results.head_marked.insert(f);
            s.arena().results.tail_marked.insert(f);
        }
        // No handler has enabled the groups in this window, so it is done by hand. They must be on
        // before a press, since their return is how exportTo knows the export has ended.
        form->gb_saveresult->setEnabled(true);
        form->gb_saveparam->setEnabled(true);
        form->gb_writingvideo->setEnabled(true);
    }

    // Sets all four boxes, so a test that calls it does not depend on how the form starts up.
    void choose(bool original, bool binary, bool head, bool tail) {
        form->cb_writeoriginal->setChecked(original);
        form->cb_writebinary->setChecked(binary);
        form->cb_writehead->setChecked(head);
        form->cb_writetail->setChecked(tail);
    }

    // Both ends belong to the range: 2 and 4 give the three frames 2, 3 and 4. The numbers go
    // together with the flag that says a range was chosen.
    void setTarget(int st, int lst) {
        form->view_state.target_frame_set = true;
        form->view_state.sttime = st;
        form->view_state.lsttime = lst;
    }

    bool groupsEnabled() const {
        return form->gb_writingvideo->isEnabled() && form->gb_saveresult->isEnabled() &&
               form->gb_saveparam->isEnabled();
    }

    // Not the opposite of groupsEnabled(): with one group on and two off, both answer false. This
    // way a half-finished switch cannot pass for either state.
    bool groupsDisabled() const {
        return !form->gb_writingvideo->isEnabled() && !form->gb_saveresult->isEnabled() &&
               !form->gb_saveparam->isEnabled();
    }

    // Presses Save with path as the dialog's answer and waits until the groups come back.
    void exportTo(const std::string& path) {
        // The answer must be queued before the click, because the dialog is asked during it. If
        // the press is refused without starting a worker, the groups were never off and the wait
        // ends at once.
        scripted.saveAnswers << QString::fromStdString(path);
        form->b_savemarksonoriginal->click();
        QVERIFY(waitUntil([this] { return groupsEnabled(); }));
    }
};

// Neighbouring frames are 40 pixels apart, far more than the 9 pixel window of tint(), so a mark
// of one frame cannot be taken for another's. In a picture 320 wide this works up to frame 6, at x
// = 280.
void lineOfMarks(int f, cv::Point& head, cv::Point& tail) {
    head = cv::Point(40 + 40 * f, 60);
    tail = cv::Point(40 + 40 * f, 180);
}

// frameCount and fps are what the container states, while size and frames come from the decoded
// pictures. A file that cannot be opened leaves the zeros and an empty list, which then fail the
// comparison in the test.
struct ReadBack {
    int frameCount = 0;
    double fps = 0;
    cv::Size size;
    std::vector<cv::Mat> frames;
};

ReadBack readBack(const std::string& path) {
    ReadBack r;
    cv::VideoCapture cap(path, cv::CAP_FFMPEG);
    if (!cap.isOpened()) return r;
    r.frameCount = static_cast<int>(cap.get(cv::CAP_PROP_FRAME_COUNT));
    r.fps = cap.get(cv::CAP_PROP_FPS);
    // One Mat serves all reads, so each picture is cloned before it is stored; plain copies would
    // share its pixels and could all end up showing the last frame.
    cv::Mat frame;
    while (cap.read(frame)) r.frames.push_back(frame.clone());
    if (!r.frames.empty()) r.size = r.frames.front().size();
    return r;
}

// How strongly one channel stands out of the other two near p (red: channel 2, blue: 0).
int tint(const cv::Mat& frame, cv::Point p, int channel) {
    // Starts at the lowest possible difference, 0 - 255, which is also the answer when the window
    // lies wholly outside the frame and the loops do not run.
    int best = -255;
    const cv::Rect near = cv::Rect(p.x - 4, p.y - 4, 9, 9) & cv::Rect(0, 0, frame.cols, frame.rows);
    for (int y = near.y; y < near.br().y; ++y) {
        for (int x = near.x; x < near.br().x; ++x) {
            const cv::Vec3b c = frame.at<cv::Vec3b>(y, x);
            int others = 0;
            for (int k = 0; k < 3; ++k) {
                if (k != channel) others = std::max(others, int(c[k]));
            }
            // The strongest of the other channels is subtracted, so grey and white score 0 however
            // bright they are. A BGR pixel of (30, 40, 200) gives 200 - 40 = 160 for red. The best
            // pixel counts because a circle covers just part of the window.
            best = std::max(best, int(c[channel]) - others);
        }
    }
    return best;
}

// Mean grey level from 0 to 255. The area must lie inside the frame, otherwise taking the
// sub-image throws.
double brightness(const cv::Mat& frame, cv::Rect area) {
    cv::Mat grey;
    cv::cvtColor(frame(area), grey, cv::COLOR_BGR2GRAY);
    return cv::mean(grey)[0];
}

}  // namespace

class VideoExportTest : public QObject {
    Q_OBJECT

private slots:
    // Only "Original": a copy of the target range at the source size and rate, with progress per
    // frame and the three result groups disabled until the worker completes.
    void writesTheRangeWithProgress() {
        VideoWindow w(6, 6, lineOfMarks);
        w.choose(true, false, false, false);
        w.setTarget(2, 4);
        QSignalSpy progress(w.form->progressBar, &QProgressBar::valueChanged);
        const std::string path = w.dir.file("out.avi");
        w.scripted.saveAnswers << QString::fromStdString(path);
        const QString logBefore = w.log();

        w.form->b_savemarksonoriginal->click();
        // Checked before the event loop turns again, so the worker's end cannot have enabled the
        // groups in the meantime.
        QVERIFY(w.groupsDisabled());
        QCOMPARE(w.log(), logBefore + kBeingSaved);
        QVERIFY(w.waitUntil([&] { return w.groupsEnabled(); }));

        QCOMPARE(w.scripted.lastSaveDefaultName, QString());
        QCOMPARE(w.scripted.lastSaveFilter, QStringLiteral("動画ファイル(*.avi)|*.avi"));
        QList<int> values;
        for (const QList<QVariant>& args : progress) values << args.at(0).toInt();
        // One value per written frame, rounded: 1 of 3 is 33, 2 of 3 is 67 and 3 of 3 is 100.
        // Progress counts the chosen range and not the six frames of the video.
        QCOMPARE(values, QList<int>({33, 67, 100}));
        QCOMPARE(w.log(), logBefore + kBeingSaved + kSaved);
        QVERIFY(w.scripted.messages.isEmpty());

        const ReadBack r = readBack(path);
        QCOMPARE(r.frames.size(), std::size_t(3));
        QCOMPARE(r.frameCount, 3);
        QCOMPARE(r.size, cv::Size(320, 240));
        QCOMPARE(r.fps, kFps);
        // The number is read out of the picture itself, so this shows that output frame k is
        // source frame 2 + k; a start off by one would keep the count right and still fail here.
        for (int k = 0; k < 3; ++k) QCOMPARE(velkor::testing::readFrameNumber(r.frames[k]), 2 + k);
    }

    void marksFollowTheirFrames_data() {
        QTest::addColumn<bool>("head");
        QTest::addColumn<bool>("tail");
        QTest::newRow("head only") << true << false;
        QTest::newRow("tail only") << false << true;
        QTest::newRow("both") << true << true;
        QTest::newRow("neither: black frames") << false << false;
    }

    // Without the recorded picture the frames are black; the red head circle and the blue tail
    // circle of frame k sit where that frame's results are, not where another frame's are.
    void marksFollowTheirFrames() {
        QFETCH(bool, head);
        QFETCH(bool, tail);
        constexpr int kCount = 5;
        // All frames are tracked and no range is set, and in that case the whole video is
        // exported.
        VideoWindow w(kCount, kCount, lineOfMarks);
        w.choose(false, false, head, tail);
        const std::string path = w.dir.file("marks.avi");
        w.exportTo(path);

        const ReadBack r = readBack(path);
        QCOMPARE(r.frames.size(), std::size_t(kCount));
        for (int k = 0; k < kCount; ++k) {
            const cv::Mat& frame = r.frames[k];
            for (int other = 0; other < kCount; ++other) {
                cv::Point h, t;
                lineOfMarks(other, h, t);
                // Each frame is examined at the places of all five frames. In frame 2 the head may
                // be red at x = 120 and must be absent at 40, 80, 160 and 200, so marks shifted by
                // one frame are caught.
                QCOMPARE(tint(frame, h, 2) > 80, head && other == k);
                QCOMPARE(tint(frame, t, 0) > 80, tail && other == k);
            }
            QVERIFY(brightness(frame, cv::Rect(0, 90, 320, 60)) < 2.0);  // between the marks
        }
    }

    // The binary layer replaces the recorded picture; marks on it are grey levels: the head
    // black (visible inside a white region), the tail white.
    void binaryForegroundWinsOverTheRecordedPicture() {
        VideoWindow w(3, 3, [](int f, cv::Point& head, cv::Point& tail) {
            head = cv::Point(14 + 16 * f, 14);  // inside bit cell f, white in the binary layer
            tail = cv::Point(60 + 40 * f, 180);
        });
        // The grey of the generated video's backdrop: only the bit cells differ from it.
        w.form->session.background.bcgdImg = cv::Mat(240, 320, CV_8UC1, cv::Scalar(167));
        // The background equals the backdrop, so the difference there stays below 30 and the
        // backdrop turns black, while the bit cells exceed it and turn white.
        w.form->session.arena().calibration.bin_threshold = 30;
        // The original is ticked as well, to prove that the binary layer takes its place when both
        // are chosen.
        w.choose(true, true, true, true);
        const std::string path = w.dir.file("binary.avi");
        w.exportTo(path);

        const ReadBack r = readBack(path);
        QCOMPARE(r.frames.size(), std::size_t(3));
        for (int k = 0; k < 3; ++k) {
            const cv::Mat& frame = r.frames[k];
            std::vector<cv::Mat> planes;
            cv::split(frame, planes);
            cv::Mat blueRed;
            // In a grey picture blue and red are equal, so a coloured mark would show as a large
            // difference. The limit of 25 leaves room for small deviations in the decoded colours.
            cv::absdiff(planes[0], planes[2], blueRed);
            double maxDiff = 0;
            cv::minMaxLoc(blueRed, nullptr, &maxDiff);
            QVERIFY(maxDiff < 25);                                        // grey picture
            QVERIFY(brightness(frame, cv::Rect(220, 40, 90, 100)) < 10);  // backdrop: black
            // Cell 11 begins at x = 184, far from the heads in cells 0 to 2, so it shows the plain
            // white of the layer.
            const int cellX = 8 + 16 * 11;                                // a cell without marks
            QVERIFY(brightness(frame, cv::Rect(cellX + 2, 10, 8, 8)) > 200);
            // at() takes the row first. Three pixels to the right of the centre lies on the ring:
            // for frame 0 that is x = 17, y = 14.
            QVERIFY(frame.at<cv::Vec3b>(14, 14 + 16 * k + 3)[1] < 120);   // head ring: black
            QVERIFY(frame.at<cv::Vec3b>(180, 60 + 40 * k + 3)[1] > 120);  // tail ring: white
        }
    }

    void incompleteTracking_data() {
        QTest::addColumn<int>("st");  // -1: no target range
        QTest::addColumn<int>("lst");
        QTest::newRow("with a target range") << 0 << 3;
        QTest::newRow("without a target range") << -1 << -1;
    }

    // The file name is asked for first; a missing target range then stops with the message.
    void incompleteTracking() {
        QFETCH(int, st);
        QFETCH(int, lst);
        VideoWindow w(6, 2, lineOfMarks);
        if (st >= 0) w.setTarget(st, lst);
        const std::string path = w.dir.file("partial.avi");
        const QString logBefore = w.log();
        w.exportTo(path);

        QCOMPARE(w.scripted.saveAsked, 1);
        if (st < 0) {
            QCOMPARE(w.scripted.messages, QStringList{QStringLiteral("対象フレームを指定して下さい")});
            // The note on incomplete tracking is written even though the export then stops, while
            // the line that announces saving is not.
            QCOMPARE(w.log(), logBefore + kIncomplete);
            QVERIFY(!std::filesystem::exists(path));
            return;
        }
        QVERIFY(w.scripted.messages.isEmpty());
        QCOMPARE(w.log(), logBefore + kIncomplete + kBeingSaved + kSaved);
        // The range decides the length, not the tracked part: 0 to 3 gives four frames although
        // marks exist for frames 0 and 1 alone.
        QCOMPARE(readBack(path).frames.size(), std::size_t(lst - st + 1));
    }

    void cancelledDialogDoesNothing() {
        VideoWindow w(3, 3, lineOfMarks);
        const QString logBefore = w.log();
        // No answer was queued, which the scripted dialog treats as a cancel. The groups are
        // checked without a wait, so the press must not have disabled them at all.
        w.form->b_savemarksonoriginal->click();
        QCOMPARE(w.scripted.saveAsked, 1);
        QVERIFY(w.groupsEnabled());
        QCOMPARE(w.log(), logBefore);
        QVERIFY(w.scripted.messages.isEmpty());
    }

    void failuresAreReported_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("message");  // %1: the chosen path
        QTest::newRow("folder does not exist")
            << QStringLiteral("missing/out.avi") << false
            << QStringLiteral("ファイルを保存できませんでした:\n%1\n(No such file or directory)");
        QTest::newRow("binary without a background of the video's size")
            << QStringLiteral("out.avi") << true
            << QStringLiteral("背景画像が動画と同じ大きさでないため，二値化動画を書き出せません");
    }

    void failuresAreReported() {
        QFETCH(QString, target);
        QFETCH(bool, binary);
        QFETCH(QString, message);
        VideoWindow w(3, 3, lineOfMarks);
        w.choose(true, binary, true, true);
        const std::string path = w.dir.file(target.toStdString());
        const QString logBefore = w.log();
        // Also relies on the groups coming back after a failure; if they stayed off, the wait in
        // exportTo would fail.
        w.exportTo(path);

        QCOMPARE(w.log(), logBefore + kBeingSaved + QStringLiteral("\n    保存できませんでした"));
        // One row's message holds the place marker for the path, the other has none, and arg()
        // expects a marker to fill.
        QCOMPARE(w.scripted.messages,
                 QStringList{message.contains("%1") ? message.arg(QString::fromStdString(path)) : message});
        QVERIFY(!std::filesystem::exists(path));
    }

    // Closing the window while the worker writes waits for it: the video is complete.
    void closingWaitsForTheWorker() {
        constexpr int kCount = 24;
        // These marks are 10 pixels apart so that all 24 frames stay inside the picture, the last
        // at x = 240; lineOfMarks would reach x = 960.
        VideoWindow w(kCount, kCount, [](int f, cv::Point& head, cv::Point& tail) {
            head = cv::Point(10 + 10 * f, 60);
            tail = cv::Point(10 + 10 * f, 180);
        });
        const std::string path = w.dir.file("closing.avi");
        // Pressed by hand instead of through exportTo, which would wait for the end; here the
        // window has to go while the worker is still writing.
        w.scripted.saveAnswers << QString::fromStdString(path);
        w.form->b_savemarksonoriginal->click();
        QVERIFY(w.groupsDisabled());
        // The destructor must not return before the file is finished, as the video is read back
        // right after it with no further wait.
        w.form.reset();
        QCoreApplication::processEvents();
        QCOMPARE(readBack(path).frames.size(), std::size_t(kCount));
    }
};

QTEST_MAIN(VideoExportTest)
#include "video_export_test.moc"
