#include <cmath>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "display/view_fetch.h"
#include "display/view_mapping.h"
#include "window/window_fixture.h"

namespace {

// A short video of a white disc (radius a quarter of the height) centred on a dark frame.
bool writeDiscVideo(const std::string& path, int width, int height, int frames = 6) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(width, height));
    if (!writer.isOpened()) return false;
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame(height, width, CV_8UC3, cv::Scalar(30, 30, 30));
        cv::circle(frame, {width / 2, height / 2}, height / 4, cv::Scalar::all(255), -1, cv::LINE_AA);
        writer.write(frame);
    }
    return true;
}

cv::Rect brightBounds(const cv::Mat& image) {
    cv::Mat grey, mask;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, mask, 127, 255, cv::THRESH_BINARY);
    return cv::boundingRect(mask);
}

velkor::FittedView shownFit(Form1& f) {
    const auto& s = f.session;
    return velkor::fittedMainView(f.mainViewLayout(), s.video.width0, s.video.height0,
                                  s.arena().aquarium.aquabox);
}

QPoint viewPoint(const velkor::FittedView& fit, cv::Point video) {
    const cv::Point2d p = fit.toView(cv::Point2d(video));
    return {cvRound(p.x), cvRound(p.y)};
}

void drag(Form1& f, QPoint from, QPoint to) {
    f.pictureBox_MouseDown(from.x(), from.y(), Qt::LeftButton);
    f.pictureBox_MouseMove(to.x(), to.y(), Qt::LeftButton);
    f.pictureBox_MouseUp(to.x(), to.y(), Qt::LeftButton);
}

}  // namespace

class ViewShapeTest : public QObject {
    Q_OBJECT

private slots:
    void wideAndPortraitVideosShowARoundDiscAsARound() {
        struct Case {
            int width, height;
        };
        for (const Case c : {Case{1280, 720}, Case{480, 848}}) {
            WindowFixture w;
            Form1& f = *w.form;
            const std::string path = w.dir.file("disc.avi");
            QVERIFY(writeDiscVideo(path, c.width, c.height));
            w.load(QString::fromStdString(path));
            QCOMPARE(f.session.video.width0, c.width);

            const cv::Mat shown = f.pictureBox->shown();
            QCOMPARE(shown.cols, f.pictureBox->width());
            QCOMPARE(shown.rows, f.pictureBox->height());
            const cv::Rect disc = brightBounds(shown);
            // Squeezed into 640 × 480 the disc of a 16:9 video was a third wider than high, the
            // portrait one less than half as wide.
            QVERIFY2(std::abs(disc.width - disc.height) <= 2,
                     qPrintable(QStringLiteral("%1 x %2").arg(disc.width).arg(disc.height)));
            QVERIFY(std::abs(disc.x + disc.width / 2 - shown.cols / 2) <= 2);
            QVERIFY(std::abs(disc.y + disc.height / 2 - shown.rows / 2) <= 2);
            // The bars stay black: above the wide picture, beside the portrait one.
            const cv::Vec3b corner = shown.at<cv::Vec3b>(0, 0);
            QCOMPARE(corner, cv::Vec3b(0, 0, 0));
        }
    }

    void boxDraggedOnAPortraitVideoIsTheBoxGivenByNumbers() {
        WindowFixture w;
        Form1& f = *w.form;
        const std::string path = w.dir.file("portrait.avi");
        QVERIFY(writeDiscVideo(path, 480, 848));
        w.load(QString::fromStdString(path));
        f.gb_boxarea->setEnabled(true);

        const cv::Rect wanted(60, 212, 360, 424);
        f.b_set_boxarea_Click();
        // A press on the bar beside the picture does nothing, and neither does its release.
        drag(f, QPoint(3, 200), QPoint(300, 300));
        QVERIFY(f.session.arena().aquarium.setting_box_area);
        QVERIFY(!f.session.arena().aquarium.box_area_set);

        const velkor::FittedView fit = shownFit(f);
        drag(f, viewPoint(fit, wanted.tl()), viewPoint(fit, wanted.br()));
        QVERIFY(f.session.arena().aquarium.box_area_set);
        const cv::Rect box = f.session.arena().aquarium.aquabox;
        // One view pixel is 848 / 480 video pixels here, so each corner lands within one.
        QVERIFY2(
            std::abs(box.x - wanted.x) <= 1 && std::abs(box.y - wanted.y) <= 1 &&
                std::abs(box.br().x - wanted.br().x) <= 1 && std::abs(box.br().y - wanted.br().y) <= 1,
            qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.x).arg(box.y).arg(box.width).arg(box.height)));

        // The stored box is drawn over the same video pixels it was dragged over.
        const cv::Mat shown = f.pictureBox->shown();
        const QPoint left_edge = viewPoint(fit, {box.x, box.y + box.height / 2});
        bool blue = false;
        for (int dx = -1; dx <= 1; ++dx) {
            const cv::Vec3b px = shown.at<cv::Vec3b>(left_edge.y(), left_edge.x() + dx);
            blue = blue || (px[0] > 150 && px[2] < 100);
        }
        QVERIFY(blue);

        // Zoomed to the box, a click on the box's centre marks its centre.
        f.cb_zoomin->setChecked(true);
        const velkor::FittedView zoomed = shownFit(f);
        const QPoint centre = viewPoint(zoomed, {box.x + box.width / 2, box.y + box.height / 2});
        QVERIFY(std::abs(centre.x() - f.pictureBox->width() / 2) <= 1);
        QCOMPARE(velkor::mapViewToVideo(cv::Point(centre.x(), centre.y()), f.mainViewLayout(), 480, 848, box),
                 cv::Point(box.x + box.width / 2, box.y + box.height / 2));
    }

    void binaryPreviewOfAWideVideoKeepsItsShape() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::FishVideoOptions options;
        options.width = 320;
        options.height = 180;
        options.frames = 4;
        velkor::FishVideo video;
        const std::string path = w.dir.file("wide_fish.avi");
        QVERIFY(velkor::writeFishVideo(path, options, &video));
        w.load(QString::fromStdString(path));
        cv::Mat grey;
        velkor::toGrey(velkor::renderEmptyTank(options), grey);
        cv::imwrite(w.dir.file("tank.png"), grey);
        w.dialogs->openAnswers << QString::fromStdString(w.dir.file("tank.png"));
        f.b_loadbackground_Click();

        f.b_startsize_Click();
        QVERIFY(f.session.arena().calibration.setting_size);
        // 320 × 180 at scale 2 is 640 × 360 between bars of 60 rows; the fish is white where the
        // frame shows it.
        const cv::Mat preview = f.pictureBox->shown();
        QCOMPARE(preview.size(), cv::Size(640, 480));
        QCOMPARE(cv::countNonZero(preview.rowRange(0, 60).reshape(1)), 0);
        QCOMPARE(cv::countNonZero(preview.rowRange(420, 480).reshape(1)), 0);
        const cv::Point head(video.truth[0].head);
        QCOMPARE(preview.at<cv::Vec3b>(60 + 2 * head.y, 2 * head.x), cv::Vec3b(255, 255, 255));

        // Grown with the window, the preview is composed again at the new size.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.resize(1150 + 640, 695 + 480);
        QVERIFY(w.waitUntil([&] { return f.pictureBox->width() == 1280; }));
        const cv::Mat grown = f.pictureBox->shown();
        QCOMPARE(grown.size(), cv::Size(1280, 960));
        QCOMPARE(cv::countNonZero(grown.rowRange(0, 120).reshape(1)), 0);
        QCOMPARE(grown.at<cv::Vec3b>(120 + 4 * head.y + 1, 4 * head.x + 1), cv::Vec3b(255, 255, 255));
    }

    void grownWindowKeepsEveryControlReachableAndThePictureSharp() {
        WindowFixture w;
        Form1& f = *w.form;
        const std::string path = w.dir.file("wide.avi");
        QVERIFY(writeDiscVideo(path, 1280, 720));
        w.load(QString::fromStdString(path));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.minimumSize(), QSize(1150, 695));
        const QSize small_view = f.pictureBox->size();
        QCOMPARE(small_view, QSize(640, 480));

        f.resize(1600, 1000);
        QVERIFY(w.waitUntil([&] { return f.pictureBox->width() > 640; }));
        QCOMPARE(f.pictureBox->size(), QSize(640 + 450, 480 + 305));
        QCOMPARE(f.pictureBoxDone->width(), 623 + 450);
        QCOMPARE(f.pictureBox_trackbar->width(), 623 + 450);
        QCOMPARE(f.trackBar->width(), 640 + 450);
        QCOMPARE(f.tab->width(), 484);

        // Composed at the size shown: the disc is as large as the bigger view makes it.
        const cv::Mat shown = f.pictureBox->shown();
        QCOMPARE(shown.cols, f.pictureBox->width());
        const cv::Rect disc = brightBounds(shown);
        QVERIFY(std::abs(disc.height - cvRound(720 / 2 * (1090.0 / 1280))) <= 2);
        QVERIFY(std::abs(disc.width - disc.height) <= 2);

        // Every visible control lies inside the window and clear of the picture and the bars.
        const QRect client = f.centralWidget()->rect();
        const QList<QWidget*> views = {f.pictureBox, f.pictureBoxDone, f.pictureBox_trackbar};
        for (QWidget* child :
             f.centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible()) continue;
            const QRect r = child->geometry();
            QVERIFY2(client.contains(r), qPrintable(child->objectName()));
            for (QWidget* view : views)
                if (view != child) QVERIFY2(!view->geometry().intersects(r), qPrintable(child->objectName()));
        }
        // Controls under the view keep their order from left to right.
        QVERIFY(f.panel_playercontrol->geometry().right() < f.gb_speedcontrol->x());
        QVERIFY(f.checkBox_showoriginal->geometry().right() < f.cb_showboxarea->x());
        QVERIFY(f.cb_showroi->geometry().right() < f.cb_zoomin->x());
        QVERIFY(f.label_time->geometry().right() < f.label_numframes->x());

        // The buttons still answer where they now are.
        const int before = f.session.video.iframe_now;
        QTest::mouseClick(f.b_forward, Qt::LeftButton);
        QCOMPARE(f.session.video.iframe_now, before + 1);

        // The wider done bar still spans the whole video: its middle is frame 3 of 0 … 5.
        const int bar = f.pictureBoxDone->width();
        f.pictureBoxDone_MouseDown(bar / 2, 5, Qt::RightButton);
        f.pictureBoxDone_MouseUp(bar - 1, 5, Qt::RightButton);
        QCOMPARE(f.view_state.sttime, 3);
        QCOMPARE(f.view_state.lsttime, 5);

        // Back to the smallest size, everything returns to its place.
        f.resize(1150, 695);
        QVERIFY(w.waitUntil([&] { return f.pictureBox->width() == 640; }));
        QCOMPARE(f.pictureBox->size(), small_view);
        QCOMPARE(f.trackBar->width(), 640);
    }

    void keysMoveTheCurrentFrame() {
        WindowFixture w;
        Form1& f = *w.form;
        w.loadNumberedVideo(30);
        auto frame = [&] { return f.session.video.iframe_now; };

        QTest::keyClick(f.b_play, Qt::Key_Right);
        QCOMPARE(frame(), 1);
        QTest::keyClick(f.trackBar, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(frame(), 11);
        QCOMPARE(f.trackBar->value(), 11);
        QCOMPARE(f.label_time->text(), QStringLiteral("11"));
        QTest::keyClick(f.b_play, Qt::Key_Left);
        QCOMPARE(frame(), 10);
        QTest::keyClick(f.b_play, Qt::Key_End);
        QCOMPARE(frame(), 29);
        QTest::keyClick(f.b_play, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(frame(), 29);
        QTest::keyClick(f.b_play, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(frame(), 19);
        QTest::keyClick(f.b_play, Qt::Key_Home);
        QCOMPARE(frame(), 0);
        QCOMPARE(f.label_time->text(), QStringLiteral("0"));
        QTest::keyClick(f.b_play, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(frame(), 0);

        // Space plays and pauses, once each, even with a button focused.
        QTest::keyClick(f.b_forward, Qt::Key_Space);
        QVERIFY(f.timer->isActive());
        QCOMPARE(f.b_play->text(), QStringLiteral("Pause"));
        QTest::keyClick(f.b_forward, Qt::Key_Space);
        QVERIFY(!f.timer->isActive());
        QCOMPARE(f.b_play->text(), QStringLiteral("Play"));
        // A step stops playback as ">" does.
        f.b_play_Click();
        const int playing_from = frame();
        QTest::keyClick(f.b_play, Qt::Key_Right);
        QVERIFY(!f.timer->isActive());
        QCOMPARE(frame(), playing_from + 1);

        // Typing in a text box keeps its keys.
        const int typed_at = frame();
        f.gb_boxarea->setEnabled(true);
        f.textBox_boxarea_width->setText(QStringLiteral("150"));
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Home);
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Right);
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Space);
        QCOMPARE(frame(), typed_at);
        QVERIFY(!f.timer->isActive());
        QCOMPARE(f.textBox_boxarea_width->text(), QStringLiteral("1 50"));

        // Another slider keeps its arrows.
        f.gb_determinesize->setEnabled(true);
        f.trackBar_sizebinary->setEnabled(true);
        f.trackBar_sizebinary->setValue(5);
        QTest::keyClick(f.trackBar_sizebinary, Qt::Key_Right);
        QCOMPARE(f.trackBar_sizebinary->value(), 6);
        QCOMPARE(frame(), typed_at);

        // A disabled player takes no key (box mode disables it).
        f.b_set_boxarea_Click();
        QTest::keyClick(f.pictureBox, Qt::Key_End);
        QCOMPARE(frame(), typed_at);
    }

    void keysBeforeAnyVideoDoNothing() {
        WindowFixture w;
        Form1& f = *w.form;
        QTest::keyClick(f.b_loadvideofile, Qt::Key_Right);
        QCOMPARE(f.session.video.iframe_now, 0);
        QVERIFY(!f.timer->isActive());
    }

    void aDroppedMkvLoadsAsTheLoadButtonWould() {
        WindowFixture w;
        Form1& f = *w.form;
        const std::string mkv = w.dir.file("dropped.mkv");
        QVERIFY(velkor::testing::writeNumberedVideo(mkv, 20, 320, 240, "MJPG"));
        const QString path = QString::fromStdString(mkv);

        QVERIFY(dropFiles(f, {path}));
        QVERIFY(f.session.video.video_set);
        QCOMPARE(f.session.video.num_frames, 20);
        QCOMPARE(f.session.video.strfilename, mkv);
        QCOMPARE(f.session.video.filename_nopath, std::string("dropped.mkv"));
        QCOMPARE(f.trackBar->maximum(), 19);
        QVERIFY(f.panel_playercontrol->isEnabled());
        QCOMPARE(w.dialogs->openAsked, 0);
        QVERIFY(w.log().contains(QStringLiteral("・動画ファイルを読み込みました.")));
        cv::Mat first;
        QVERIFY(velkor::fetchFrameForView(*f.session.video.cap, 0, first));
        QCOMPARE(velkor::testing::readFrameNumber(first), 0);

        // A file that is no video meets the refusal of the load button; the loaded one stays.
        const std::string text = w.dir.file("notes.mkv");
        velkor::testing::writeTextFile(text, "not a video");
        QVERIFY(dropFiles(f, {QString::fromStdString(text)}));
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.dialogs->messages.constFirst().contains(QStringLiteral("動画ではありません")));
        QCOMPARE(f.session.video.strfilename, mkv);

        // Two files at once, and drops while the load button cannot be pressed, are not taken.
        QVERIFY(!dropFiles(f, {path, path}));
        f.gb_boxarea->setEnabled(true);
        f.b_set_boxarea_Click();
        QVERIFY(!dropFiles(f, {path}));
    }
};

QTEST_MAIN(ViewShapeTest)
#include "view_shape_test.moc"
