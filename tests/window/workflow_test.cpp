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

namespace {

using velkor::testing::readFile;

// Moves the player to frame i as a user does: one key step on the slider from its neighbour.
void showFrame(Form1& f, int i) {
    f.trackBar->setValue(i == 0 ? 1 : i - 1);
    QTest::keyClick(f.trackBar, i == 0 ? Qt::Key_Left : Qt::Key_Right);
    QCOMPARE(f.session.video.iframe_now, i);
}

}  // namespace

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

        // Background from three frames far apart, so the moving fish is voted away.
        const std::pair<int, QPushButton*> captures[] = {
            {0, f.b_1stimage}, {20, f.b_2ndimage}, {39, f.b_3rdimage}};
        for (const auto& [frame, button] : captures) {
            showFrame(f, frame);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTest::mouseClick(f.b_createbackground, Qt::LeftButton);
        QVERIFY(f.session.background.background_set);

        // The tank as the aquarium, dragged in the view (shown at twice the video's size).
        const cv::Rect tank = video.tank;
        QTest::mouseClick(f.b_set_boxarea, Qt::LeftButton);
        f.pictureBox_MouseDown(2 * tank.x, 2 * tank.y, Qt::LeftButton);
        f.pictureBox_MouseMove(2 * tank.br().x, 2 * tank.br().y, Qt::LeftButton);
        f.pictureBox_MouseUp(2 * tank.br().x, 2 * tank.br().y, Qt::LeftButton);
        QCOMPARE(f.session.arena().aquarium.aquabox, tank);
        f.textBox_boxarea_width->setText("300");
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Return);
        QCOMPARE(f.session.arena().aquarium.boxarea_realsize.x, 300);

        // Size calibration on frame 0 with the slider moved by the user.
        showFrame(f, 0);
        QTest::mouseClick(f.b_startsize, Qt::LeftButton);
        f.trackBar_sizebinary->setValue(29);
        QTest::keyClick(f.trackBar_sizebinary, Qt::Key_Right);
        QCOMPARE(f.session.arena().calibration.bin_threshold, 30);
        QTest::mouseClick(f.b_setsize, Qt::LeftButton);
        QVERIFY(f.gb_tracking->isEnabled());
        QVERIFY(f.session.arena().calibration.size_fish > 0);

        QTest::mouseClick(f.b_track_exec, Qt::LeftButton);
        QVERIFY(w.waitUntil([&] { return !f.view_state.tracking_now; }));
        QVERIFY(w.log().endsWith("    トラッキングが完了しました"));
        QCOMPARE(f.progressBar->value(), 100);
        QVERIFY(f.gb_saveresult->isEnabled());
        {
            QCOMPARE(int(f.session.arena().results.head_marked.size()), 40);
            QVERIFY(f.session.arena().results.suspecious_frame.empty());
            for (int i = 0; i < 40; ++i) {
                const cv::Point2d d = cv::Point2d(f.session.arena().results.headAt(i)) - video.truth[i].head;
                QVERIFY2(std::hypot(d.x, d.y) < 6.0, qPrintable(QString("frame %1").arg(i)));
            }
        }

        const std::string window_file = w.dir.file("window_result.txt");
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
        QVERIFY(expected.rfind("Aquarium(xywh):\t", 0) == 0);
        QCOMPARE(readFile(cli_file), expected);
    }
};

QTEST_MAIN(WorkflowTest)
#include "workflow_test.moc"
