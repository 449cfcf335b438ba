/*
 * Runs the window through failures (a cancelled export, a close in mid-export, a full disk, a file
 * that is no video, damaged frames) and checks what the user is told and what stays on disk. Each
 * test builds its own window and folder, so nothing carries over. Export tests prepare a marked
 * video, queue the save path, click the button, then wait for the end or close the window before
 * looking at files. Messages are read back from the scripted dialogs, progress and endings from
 * the window's labels and log.
 */
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/damaged_video.h"
#include "synth/fish_video.h"
#include "window/window_fixture.h"
#include "workset/video_source.h"

namespace {

using velkor::testing::readFile;

namespace fs = std::filesystem;

// Names of temporary files left in folder.
int leftoverTemporaries(const std::string& folder) {
    // The match is on ".tmp" anywhere in the name, so a temporary with something after that part
    // counts too. Subfolders are not entered.
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) ++n;
    return n;
}

// Files larger than limit bytes cannot be written while it lives, as on a full disk.
struct FileSizeLimit {
    rlimit saved{};
    // The default action of SIGXFSZ ends the process, so it is ignored first; an oversized write
    // then fails with EFBIG, an error the export can report.
    explicit FileSizeLimit(rlim_t limit) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit capped = saved;
        // Lowering the soft limit alone keeps the hard one where it was, so an ordinary process
        // may raise the soft limit again in the destructor.
        capped.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
};

// A window with a numbered video open and every frame marked, ready to export.
struct ExportWindow : WindowFixture {
    // Without an open video no later check means anything, so a failure to open ends the whole run
    // through qFatal instead of failing one test.
    explicit ExportWindow(int frames, int width = 320, int height = 240) {
        const std::string path = dir.file("clip.avi");
        velkor::testing::writeNumberedVideo(path, frames, width, height);
        auto video = std::make_shared<velkor::VideoSource>();
        if (!video->openVideo(path).ok()) qFatal("the generated video does not open");
        velkor::TrackingSession& s = form->session;
        s.resetForVideo(video, path);
        for (int f = 0; f < frames; ++f) {
            s.arena().results.heads[f] = cv::Point(20, 20);
            s.arena().results.tails[f] = cv::Point(40, 40);
            s.arena().results.head_marked.insert(f);
            s.arena().results.tail_marked.insert(f);
        }
        // A button inside a disabled group ignores click(), so the groups are enabled by hand here
        // in place of the steps a user would take first.
        form->gb_saveresult->setEnabled(true);
        form->gb_saveparam->setEnabled(true);
        form->gb_writingvideo->setEnabled(true);
    }
    // The path has to be queued before the click, because the save dialog is answered while the
    // click is being handled. The export itself goes on after this returns; wait for idle() to see
    // its end.
    void start(const std::string& path) {
        scripted.saveAnswers << QString::fromStdString(path);
        form->b_savemarksonoriginal->click();
    }
    // The export group is disabled while an export runs. This is also true before start(), so it
    // means "ended" only once an export has been started.
    bool idle() const { return form->gb_writingvideo->isEnabled(); }
};

}  // namespace

class FaultReportsTest : public QObject {
    Q_OBJECT

private slots:
    // While the export runs its cancel button and readout are live; cancelling leaves the earlier
    // file as it was and no temporary behind, and the log says so.
    void cancelKeepsTheEarlierFile() {
        // 400 frames of 640 by 480 keep the export busy long enough for the cancel to reach it
        // while it runs.
        ExportWindow w(400, 640, 480);
        const std::string path = w.dir.file("out.avi");
        { std::ofstream(path) << "earlier export"; }
        w.start(path);
        // The test runs no events between start() and these checks, so the cancel button and the
        // readout must already be set when the click returns.
        QVERIFY(w.form->b_cancel_writevideo->isEnabled());
        QVERIFY(w.form->label_writevideo_progress->text().startsWith(QStringLiteral("書出し中")));
        w.form->b_cancel_writevideo->click();
        QVERIFY(w.waitUntil([&] { return w.idle(); }));
        // The leading newline ties the text to the start of a line, and endsWith makes it the last
        // thing logged.
        QVERIFY(w.log().endsWith(QStringLiteral("\n    中止しました．ファイルは書き出していません")));
        QCOMPARE(readFile(path), std::string("earlier export"));
        QCOMPARE(leftoverTemporaries(w.dir.path()), 0);
        QVERIFY(!w.form->b_cancel_writevideo->isEnabled());
        QCOMPARE(w.form->label_writevideo_progress->text(), QString());
    }

    // Closing the window stops the export at its next frame; nothing of it stays.
    void closingCancelsTheExport() {
        ExportWindow w(400, 640, 480);
        const std::string path = w.dir.file("closing.avi");
        w.start(path);
        w.form->close();
        // Destroying the window waits for a worker still running, which would finish the file.
        w.form.reset();
        // Events still posted when the window went are handled before the folder is inspected.
        QCoreApplication::processEvents();
        // No earlier file was written here, so unlike after a cancel the path must not exist at
        // all.
        QVERIFY(!fs::exists(path));
        QCOMPARE(leftoverTemporaries(w.dir.path()), 0);
    }

    // A write that fails on the way (here: the file size limit a full disk imposes) is reported
    // with the path and the system's reason; the earlier file stays.
    void aFullDiskIsReportedWithTheReason() {
        ExportWindow w(30);
        const std::string path = w.dir.file("full.avi");
        { std::ofstream(path) << "earlier export"; }
        {
            // The limit covers the export alone: clip.avi is written before it, and the closing
            // brace lifts it before the results are examined. The 20000 bytes must stay below the
            // size of the 30 exported frames, or nothing would fail.
            FileSizeLimit limit(20000);
            w.start(path);
            QVERIFY(w.waitUntil([&] { return w.idle(); }));
        }
        QCOMPARE(w.scripted.messages.size(), 1);
        QVERIFY2(w.scripted.messages.first().contains(QString::fromStdString(path)),
                 qPrintable(w.scripted.messages.first()));
        // This is the system's English text for EFBIG, the error a write over the limit gives.
        QVERIFY2(w.scripted.messages.first().contains(QStringLiteral("File too large")),
                 qPrintable(w.scripted.messages.first()));
        QCOMPARE(readFile(path), std::string("earlier export"));
        QCOMPARE(leftoverTemporaries(w.dir.path()), 0);
    }

    // The kind decides what is put at the path before loading; each kind comes once per language
    // with the reason expected in it.
    void loadNamesTheReason_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing, ja") << "missing" << false << QStringLiteral("ファイルがありません");
        QTest::newRow("missing, en") << "missing" << true << QStringLiteral("the file does not exist");
        QTest::newRow("folder, ja") << "folder" << false << QStringLiteral("フォルダです");
        QTest::newRow("folder, en") << "folder" << true << QStringLiteral("it is a folder");
        QTest::newRow("text, ja") << "text" << false << QStringLiteral("動画ではありません");
        QTest::newRow("text, en") << "text" << true << QStringLiteral("it is not a video");
    }

    void loadNamesTheReason() {
        QFETCH(QString, kind);
        QFETCH(bool, english);
        QFETCH(QString, reason);
        WindowFixture w;
        // The switch comes before the load, since a message takes the language in force when it is
        // shown.
        if (english) w.form->englishToolStripMenuItem_Click();
        const std::string path = w.dir.file("bad.avi");
        // For "missing" neither condition holds, so nothing is created and the path names no file.
        if (kind == "folder") fs::create_directory(path);
        if (kind == "text") velkor::testing::writeTextFile(path, "not a video");
        w.load(QString::fromStdString(path));
        QCOMPARE(w.scripted.messages.size(), 1);
        QVERIFY2(w.scripted.messages.first().contains(reason), qPrintable(w.scripted.messages.first()));
        QVERIFY(w.scripted.messages.first().contains(QString::fromStdString(path)));
        QVERIFY(!w.form->session.video.video_set);
    }

    // A run over damaged frames goes to the end and its end line counts them, in both languages.
    void damagedFramesAreCountedAtTheEnd_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("line");
        QTest::newRow("ja") << false
                            << QStringLiteral(
                                   "    トラッキングが終了しました．読み込めなかったフレーム 2 "
                                   "個（見失ったフレームとして記録）");
        QTest::newRow("en") << true
                            << QStringLiteral(
                                   "\tTracking ended: 2 frames could not be read (flagged as lost frames)");
    }

    void damagedFramesAreCountedAtTheEnd() {
        QFETCH(bool, english);
        QFETCH(QString, line);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        velkor::FishVideoOptions o;
        o.frames = 20;
        const std::string path = w.dir.file("fish.avi");
        QVERIFY(velkor::writeFishVideo(path, o));
        // Two of the 20 frames, numbers 5 and 12 counted from 0, are made unreadable; the 2 in the
        // expected line and the list at the end both come from here.
        QVERIFY(velkor::testing::damageAviFrames(path, {5, 12}));
        w.load(QString::fromStdString(path));
        // Background, fish size and the tracking group are set directly, which spares the test the
        // buttons that would otherwise prepare a run.
        w.form->session.background.bcgdImg = WindowFixture::emptyTank(o);
        w.form->session.background.background_set = true;
        w.form->session.arena().calibration.size_fish = 120;
        w.form->gb_tracking->setEnabled(true);
        w.form->b_track_exec_Click();
        QVERIFY(w.waitUntil([&] { return !w.form->view_state.tracking_now; }));
        QVERIFY2(w.log().endsWith(QStringLiteral("\n") + line), qPrintable(w.log()));
        // Lost frames get a head mark as well, so the count is 20 and not 18; being flagged is
        // what tells them apart.
        QCOMPARE(static_cast<int>(w.form->session.arena().results.head_marked.size()), 20);
        QCOMPARE(w.form->session.arena().results.suspecious_frame, (std::vector<int>{5, 12}));
    }
};

QTEST_MAIN(FaultReportsTest)
#include "fault_reports_test.moc"
