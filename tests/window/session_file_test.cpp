/*
 * Checks that a tracking run and its corrections survive a new window, a killed process and a
 * damaged file, through a session file kept beside the video. One window tracks a generated video
 * and saves; another loads the same video and restores, declines or refuses what it finds. Answers
 * to dialogs are queued before the step that asks, since an empty queue means No or cancelled. The
 * kill test starts this same program again as a child, and main picks the role by an environment
 * variable.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include "results/session_file.h"
#include "window_fixture.h"

namespace {

// Its presence alone turns the process into the child; main does not look at the value.
constexpr const char* kChildVariable = "VELKOR_SESSION_CRASH_CHILD";

// A generated fish video set up and tracked to its end.
struct TrackedFish : WindowFixture {
    // The tests pass {320, 240} and 30 to readSessionFile, so those calls must change together
    // with the size and frame count here. Real size and threshold are set after the load, so
    // nothing the load resets can undo them.
    TrackedFish() {
        velkor::FishVideoOptions options;
        options.width = 320;
        options.height = 240;
        options.frames = 30;
        options.frames_without_fish = {12, 13};
        loadFishVideoReadyToTrack(options);
        form->session.arena().aquarium.boxarea_realsize = cv::Point(90, 60);
        form->session.arena().calibration.bin_threshold = 23;
    }

    // Both flags are needed: tracking_now is false before the run starts too, so on its own it
    // could end the wait before any frame was tracked.
    bool track() {
        form->b_track_exec_Click();
        return waitUntil([&] { return !form->view_state.tracking_now && form->view_state.tracking_done; });
    }

    // The swap takes no frame number and works on the frame the window is at, so the slider is
    // moved and its handler called first.
    void swapAt(int f) {
        form->trackBar->setValue(f);
        form->trackBar_Scroll();
        form->b_swapheadtail_Click();
    }

    std::string video() const { return form->session.video.strfilename; }
};

// Binary mode keeps the line endings as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The crashing side of the kill test: tracks, swaps head and tail on frame 5, reports the video
// and the corrected points, and waits to be killed.
int runCrashChild() {
    TrackedFish w;
    if (!w.track()) return 2;
    w.swapAt(5);
    const cv::Point head = w.form->session.arena().results.headAt(5),
                    tail = w.form->session.arena().results.tailAt(5);
    std::printf("%s\t%d\t%d\t%d\t%d\n", w.video().c_str(), head.x, head.y, tail.x, tail.y);
    // Output to a pipe is buffered in blocks. Without the flush the line would stay in this
    // process and the parent would wait in vain.
    std::fflush(stdout);
    // Never returning keeps w alive, so no destructor can save the session and the parent has to
    // find what the swap itself wrote.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

class SessionFileTest : public QObject {
    Q_OBJECT

private slots:
    void aRunAndItsCorrectionsComeBackOnTheNextLoad() {
        TrackedFish w;
        QVERIFY(w.track());
        const std::string file = velkor::sessionPathBeside(w.video());
        QCOMPARE(w.form->sessionFilePath(), QString::fromStdString(file));
        QVERIFY2(std::filesystem::exists(file), "saved at the run's end");
        w.swapAt(5);
        // The ROIs go straight into the session, past the editor, so saveSession is called for
        // them. The four lists run in parallel, with one entry per ROI.
        w.form->session.rois.ROIs = {cv::Rect(10, 10, 50, 40)};
        w.form->session.rois.ROI_realsize = {cv::Rect(3, 3, 14, 10)};
        w.form->session.rois.ROI_targetline = {2};
        w.form->session.rois.ROI_targetangle = {45.5};
        w.form->saveSession();
        const velkor::TrackingSession saved = w.form->session;

        // Declining leaves a fresh start.
        TrackedFish declined;
        // No answer is queued, so the question is answered No. The session file has to survive
        // that, because the next window restores from it.
        declined.load(QString::fromStdString(w.video()));
        QCOMPARE(declined.scripted.questions.size(), 1);
        QVERIFY(!declined.form->view_state.tracking_done);

        TrackedFish again;
        again.scripted.yesNoAnswers << true;
        again.load(QString::fromStdString(w.video()));
        QCOMPARE(again.scripted.questions.size(), 1);
        const QString time =
            QString::fromStdString(velkor::readSessionFile(file, {320, 240}, 30).snapshot.saved_at);
        QVERIFY(again.scripted.questions.front().contains(time));
        const velkor::TrackingSession& restored = again.form->session;
        QVERIFY(restored.arena().results == saved.arena().results);
        QVERIFY(again.form->view_state.tracking_done);
        QCOMPARE(restored.arena().aquarium.boxarea_realsize, cv::Point(90, 60));
        QCOMPARE(restored.arena().calibration.size_fish, saved.arena().calibration.size_fish);
        QCOMPARE(restored.arena().calibration.bin_threshold, 23);
        QCOMPARE(restored.rois.ROIs, saved.rois.ROIs);
        QCOMPARE(restored.rois.ROI_targetangle, saved.rois.ROI_targetangle);
        QCOMPARE(again.form->comboBox_ROI->count(), 1);
        QVERIFY(restored.background.background_set);
        QCOMPARE(cv::norm(restored.background.bcgdImg, saved.background.bcgdImg, cv::NORM_INF), 0.0);
        QVERIFY(again.form->gb_detecterror->isEnabled() && again.form->gb_saveresult->isEnabled());

        // Undo after the restore works on what comes next, and is saved like any correction.
        again.swapAt(7);
        // restored refers to the live session and so includes the swap on frame 7. The file must
        // match it without a call to saveSession.
        QVERIFY(velkor::readSessionFile(file, {320, 240}, 30).snapshot.results == restored.arena().results);
    }

    void resultsSavedLoadedIntoAFreshWindowAndSavedAgainAreTheSameBytes() {
        TrackedFish w;
        QVERIFY(w.track());
        w.swapAt(4);
        const std::string first = w.dir.file("first.txt"), second = w.dir.file("second.txt");
        w.scripted.saveAnswers << QString::fromStdString(first);
        w.form->b_saveresultdata_Click();
        QVERIFY(std::filesystem::exists(first));

        TrackedFish fresh;
        // The session is declined here, so the results can come from the text file alone.
        fresh.load(QString::fromStdString(w.video()));
        QVERIFY(!fresh.form->view_state.tracking_done);
        fresh.scripted.openAnswers << QString::fromStdString(first);
        fresh.form->b_loadresultdata_Click();
        fresh.scripted.saveAnswers << QString::fromStdString(second);
        fresh.form->b_saveresultdata_Click();
        QCOMPARE(readAll(second), readAll(first));
    }

    void aDamagedOrForeignSessionFileIsRefusedAndKept() {
        TrackedFish w;
        QVERIFY(w.track());
        const std::string file = velkor::sessionPathBeside(w.video());
        const std::string good = readAll(file);
        // A well-formed file for 31 frames where the video has 30, so it is refused for the
        // mismatch and not for a parse error.
        const std::string foreign = [&] {
            velkor::SessionRead read = velkor::parseSessionText(good);
            read.snapshot.num_frames = 31;
            return velkor::sessionText(read.snapshot);
        }();
        const struct {
            const char* what;
            std::string text;
            QString says;
        } cases[] = {
            {"cut short", good.substr(0, good.size() / 2), QStringLiteral("cut short")},
            {"another video", foreign, QStringLiteral("another video")},
        };
        for (const auto& c : cases) {
            QVERIFY(velkor::writeFileChecked(file, c.text).ok());
            TrackedFish other;
            other.form->englishToolStripMenuItem_Click();
            other.load(QString::fromStdString(w.video()));
            QVERIFY2(other.scripted.questions.isEmpty(), c.what);
            QCOMPARE(other.scripted.messages.size(), 1);
            QVERIFY2(other.scripted.messages.front().contains(c.says),
                     qPrintable(other.scripted.messages.front()));
            QVERIFY2(!other.form->view_state.tracking_done, c.what);
            // The refused file is kept under another name, and the new work gets its own file.
            QCOMPARE(readAll(file + ".refused"), c.text);
            QVERIFY(!std::filesystem::exists(file));
            QVERIFY(other.track());
            QVERIFY(velkor::readSessionFile(file, {320, 240}, 30).ok());
        }
    }

    void aCorrectionSurvivesTheProcessBeingKilled() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(60000), "the child reports its correction");
        while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(10000));
        const QStringList report =
            QString::fromLocal8Bit(child.readLine()).trimmed().split(QLatin1Char('\t'));
        child.kill();  // SIGKILL: nothing runs after the correction returned
        QVERIFY(child.waitForFinished());
        // The fields are indexed below, so their number is checked first: path, head x and y, tail
        // x and y.
        QCOMPARE(report.size(), 5);
        const std::string video = report[0].toStdString();

        TrackedFish w;
        w.scripted.yesNoAnswers << true;
        w.load(report[0]);
        QCOMPARE(w.form->session.arena().results.headAt(5), cv::Point(report[1].toInt(), report[2].toInt()));
        QCOMPARE(w.form->session.arena().results.tailAt(5), cv::Point(report[3].toInt(), report[4].toInt()));
        QVERIFY(w.form->session.arena().results.head_marked.count(5));
        // The killed child could not remove its own folder, so it is deleted here. With the error
        // code a failed removal does not throw.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(video).parent_path(), error);
    }
};

// Written out instead of QTEST_MAIN because of the child branch. The application comes first,
// since the child builds a window too, and test mode is set before the branch so that both
// processes use the same folders.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Sessions of videos in unwritable folders go to a test folder, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    if (std::getenv(kChildVariable)) return runCrashChild();
    SessionFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "session_file_test.moc"
