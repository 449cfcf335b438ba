#include <QCheckBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include "calibration/auto_threshold.h"
#include "synth/fish_video.h"
#include "synth/resting_fish_video.h"
#include "window_fixture.h"
#include "workset/video_source.h"

namespace {

// The window with the automatic buttons at hand.
struct AutoWindow : WindowFixture {
    // The background as the automatic button builds it.
    bool buildBackground() {
        form->b_autobackground_Click();
        return waitUntil([&] { return !form->buildingBackground(); });
    }

    void useLanguage(bool english) {
        if (english)
            form->englishToolStripMenuItem_Click();
        else
            form->JapaneseToolStripMenuItem_Click();
    }
};

// A generated video loaded in the window; the fish rests for its first half.
struct RestingFishWindow : AutoWindow {
    velkor::FishVideoOptions options;
    velkor::FishVideo video;

    explicit RestingFishWindow(bool dark_surround = false) {
        options.width = 240;
        options.height = 180;
        options.frames = 40;
        options.rest_fraction = 0.5;
        options.round_dish = dark_surround;
        options.dark_surround = dark_surround;
        const std::string path = dir.file("fish.avi");
        velkor::writeFishVideo(path, options, &video);
        load(QString::fromStdString(path));
    }
};

}  // namespace

class AutoControlsTest : public QObject {
    Q_OBJECT

private slots:
    void languages_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("japanese") << false;
        QTest::newRow("english") << true;
    }

    // The background forgets the resting fish, is shown and logged, and unlocks what a made
    // background unlocks.
    void autoBackgroundRemovesTheRestingFish_data() { languages_data(); }
    void autoBackgroundRemovesTheRestingFish() {
        QFETCH(bool, english);
        RestingFishWindow w;
        w.useLanguage(english);
        QVERIFY(!w.form->b_savebcgdimage->isEnabled());
        QVERIFY(w.buildBackground());
        const velkor::BackgroundState& b = w.form->session.background;
        QVERIFY(b.background_set);
        QCOMPARE(b.bcgdImg.cols, 240);
        QCOMPARE(b.bcgdImg.rows, 180);
        QVERIFY(w.form->b_savebcgdimage->isEnabled());
        QVERIFY(w.form->gb_boxarea->isEnabled());
        QVERIFY(w.form->b_autobackground->isEnabled());
        QCOMPARE(w.form->progressBar->value(), 100);
        QVERIFY2(w.log().contains(QStringLiteral("frames")), qPrintable(w.log()));
        QVERIFY(w.log().contains(english ? QStringLiteral("A background image has been made")
                                         : QStringLiteral("背景画像を自動作成しました")));

        // Where the fish rested, the background shows the floor, as the empty tank does.
        const cv::Mat floor = WindowFixture::emptyTank(w.options);
        const cv::Point head(w.video.truth[0].head);
        QVERIFY2(std::abs(int(b.bcgdImg.at<uchar>(head)) - int(floor.at<uchar>(head))) < 20,
                 qPrintable(QString::number(b.bcgdImg.at<uchar>(head))));
    }

    // A fish that never leaves its place stays in the background; the log says where and when.
    void aFishThatNeverMovesIsNamedInTheLog_data() { languages_data(); }
    void aFishThatNeverMovesIsNamedInTheLog() {
        QFETCH(bool, english);
        AutoWindow w;
        velkor::RestingFishOptions options;
        options.rest_fraction = 1.0;
        options.frames = 60;
        const std::string path = w.dir.file("still.avi");
        QVERIFY(velkor::writeRestingFishVideo(path, options));
        w.load(QString::fromStdString(path));
        w.useLanguage(english);
        QVERIFY(w.buildBackground());
        QVERIFY(w.form->session.background.background_set);
        const QString said = english ? QStringLiteral("・A fish never leaves x ")
                                     : QStringLiteral("・魚がフレーム 0-59 の間ずっと x ");
        QVERIFY2(w.log().contains(said), qPrintable(w.log()));
        if (english)
            QVERIFY2(w.log().contains(QStringLiteral(" in frames 0-59: the background holds it there")),
                     qPrintable(w.log()));
    }

    // Only open while a calibration is; sets the slider to the automatic threshold, previews
    // it, and the confirmed size then counts the fish.
    void autoSizeSetsTheSliderFromTheCurrentFrame_data() { languages_data(); }
    void autoSizeSetsTheSliderFromTheCurrentFrame() {
        QFETCH(bool, english);
        RestingFishWindow w;
        w.useLanguage(english);
        QVERIFY(w.buildBackground());
        w.form->gb_determinesize->setEnabled(true);
        QVERIFY(!w.form->b_autosize->isEnabled());
        w.form->b_autosize_Click();
        QCOMPARE(w.form->trackBar_sizebinary->value(), 0);

        w.form->b_startsize_Click();
        QVERIFY(w.form->b_autosize->isEnabled());
        w.form->b_autosize_Click();
        cv::Mat frame, grey;
        QVERIFY(w.form->session.video.cap->fetchFrame(0, frame).ok());
        velkor::toGrey(frame, grey);
        const int expected = velkor::autoThreshold(grey, w.form->session.background.bcgdImg,
                                                   w.form->session.arena().aquarium.aquabox)
                                 .threshold;
        QCOMPARE(w.form->trackBar_sizebinary->value(), expected);
        QCOMPARE(w.form->session.arena().calibration.bin_threshold, expected);
        QVERIFY(w.log().contains(english ? QStringLiteral("Threshold set automatically: ")
                                         : QStringLiteral("閾値を自動設定しました: ")));

        w.form->b_setsize_Click();
        QVERIFY(!w.form->b_autosize->isEnabled());
        const int area = w.video.truth[0].area;
        const int size = w.form->session.arena().calibration.size_fish;
        QVERIFY2(size > area / 2 && size < area * 2, qPrintable(QString("%1 vs %2").arg(size).arg(area)));
    }

    // Checked, a run keeps to the aquarium drawn round the dish; unchecked it searches the whole
    // frame as before, where the flickering dark surround lies.
    void searchInsideTheAquariumFollowsTheCheckBox_data() {
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside") << true;
        QTest::newRow("whole frame") << false;
    }
    void searchInsideTheAquariumFollowsTheCheckBox() {
        QFETCH(bool, inside);
        RestingFishWindow w(true);
        QVERIFY(w.form->cb_search_inaquarium->isChecked());
        QVERIFY(w.buildBackground());
        velkor::TrackingSession& s = w.form->session;
        s.arena().aquarium.aquabox = w.video.tank;
        s.arena().calibration.size_fish = w.video.truth[0].area;
        s.arena().calibration.bin_threshold = 30;
        w.form->gb_tracking->setEnabled(true);
        w.form->cb_search_inaquarium->setChecked(inside);
        w.form->b_track_exec_Click();
        QVERIFY(w.waitUntil([&] { return !w.form->view_state.tracking_now; }, 60000));
        QCOMPARE(int(s.arena().results.head_marked.size()), w.options.frames);
        int outside = 0;
        for (int f = 0; f < w.options.frames; ++f)
            outside += !w.video.tank.contains(s.arena().results.headAt(f));
        if (inside) QCOMPARE(outside, 0);
        // The run's own copy of the job decides; the session's box area is untouched.
        QCOMPARE(s.arena().aquarium.boxarea, cv::Rect(0, 0, 240, 180));
    }
};

QTEST_MAIN(AutoControlsTest)
#include "auto_controls_test.moc"
