/*
 * Builds a synthetic fish video with known head positions, takes it through the window up to a
 * saved result, then runs the command-line tracker as a separate process on the same video. The
 * process gets the tank box and the fish size the window ended up with, so it can start only after
 * the window's run. The test passes when both result files have the same contents.
 */
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "synth/fish_video.h"
#include "window/window_fixture.h"

using velkor::testing::readFile;

// A researcher's whole road through the window, by its buttons: load, background from three
// frames, aquarium box and real size, size calibration, tracking, result file. The file must be
// the one the headless tracker writes for the same choices.
class WorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void windowAndHeadlessTrackerWriteTheSameFile() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::FishVideoOptions options;
        options.width = 320;
        options.height = 240;
        options.frames = 40;
        velkor::FishVideo video;
        const std::string path = w.dir.file("fish01.avi");
        QVERIFY(velkor::writeFishVideo(path, options, &video));
        w.load(QString::fromStdString(path));
        QCOMPARE(f.session.video.num_frames, 40);

        // Background from frames 0, 20 and 39.
        const cv::Rect tank = video.tank;
        w.setUpAndTrackByButtons(tank);
        // A failed QVERIFY or QCOMPARE inside the helper returns from the helper only, so without
        // this check the test would go on with a half-prepared window.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(f.progressBar->value(), 100);
        QVERIFY(f.gb_saveresult->isEnabled());
        {
            QCOMPARE(int(f.session.arena().results.head_marked.size()), 40);
            QVERIFY(f.session.arena().results.suspecious_frame.empty());
            for (int i = 0; i < 40; ++i) {
                const cv::Point2d d = cv::Point2d(f.session.arena().results.headAt(i)) - video.truth[i].head;
                // The distance is in video pixels: a head 3 across and 4 down from the truth is 5
                // away and passes, 5 and 4 is about 6.4 and fails.
                QVERIFY2(std::hypot(d.x, d.y) < 6.0, qPrintable(QString("frame %1").arg(i)));
            }
        }

        const std::string window_file = w.dir.file("window_result.txt");
        // Queued before the click, because the save dialog takes its answer from this list.
        w.dialogs->saveAnswers << QString::fromStdString(window_file);
        QTest::mouseClick(f.b_saveresultdata, Qt::LeftButton);
        QCOMPARE(w.dialogs->lastSaveDefaultName, QString("fish01.avi_tracking.txt"));
        QVERIFY(w.log().endsWith("・トラッキング結果を保存しました"));

        const std::string cli_file = w.dir.file("cli_result.txt");
        QProcess cli;
        cli.start(VELKOR_TRACK_EXE,
                  {QString::fromStdString(path), "--background-frames", "0,20,39", "--fish-size",
                   QString::number(f.session.arena().calibration.size_fish), "--aquarium",
                   QString("%1,%2,%3,%4").arg(tank.x).arg(tank.y).arg(tank.width).arg(tank.height), "--out",
                   QString::fromStdString(cli_file), "--quiet"});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        const std::string expected = readFile(window_file);
        // rfind from position 0 tests for a prefix. It keeps two empty files from passing as equal
        // below.
        QVERIFY(expected.rfind("Aquarium(xywh):\t", 0) == 0);
        QCOMPARE(readFile(cli_file), expected);
    }
};

QTEST_MAIN(WorkflowTest)
#include "workflow_test.moc"
