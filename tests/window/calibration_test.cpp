#include <climits>
#include <cmath>
#include <functional>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "synth/fish_video.h"
#include "window/window_fixture.h"
#include "workset/video_source.h"

namespace {

struct FishWindow {
    WindowFixture w;
    velkor::FishVideoOptions options;
    velkor::FishVideo video;

    // A 320 × 240 fish video (shown at twice its size) with the empty tank loaded as background.
    explicit FishWindow(bool english = false) {
        options.width = 320;
        options.height = 240;
        options.frames = 8;
        const std::string path = w.dir.file("fish.avi");
        velkor::writeFishVideo(path, options, &video);
        w.load(QString::fromStdString(path));
        cv::Mat grey;
        velkor::toGrey(velkor::renderEmptyTank(options), grey);
        cv::imwrite(w.dir.file("tank.png"), grey);
        if (english) w.form->englishToolStripMenuItem_Click();
        w.dialogs->openAnswers << QString::fromStdString(w.dir.file("tank.png"));
        w.form->b_loadbackground_Click();
    }

    // Drags the box over r (video pixels) in the unzoomed view.
    void setBox(const cv::Rect& r) {
        Form1& f = *w.form;
        f.b_set_boxarea_Click();
        f.pictureBox_MouseDown(2 * r.x, 2 * r.y, Qt::LeftButton);
        f.pictureBox_MouseMove(2 * r.br().x, 2 * r.br().y, Qt::LeftButton);
        f.pictureBox_MouseUp(2 * r.br().x, 2 * r.br().y, Qt::LeftButton);
    }

    // The slider moved by the user to value: one key step from just below it.
    void slideTo(int value) {
        w.form->trackBar_sizebinary->setValue(value - 1);
        QTest::keyClick(w.form->trackBar_sizebinary, Qt::Key_Right);
    }

    cv::Point head() const { return cv::Point(video.truth[0].head); }

    // A 30 × 30 box in the tank corner farthest from the fish.
    cv::Rect boxAwayFromFish() const {
        const cv::Rect tank = video.tank;
        const int x = head().x < tank.x + tank.width / 2 ? tank.br().x - 30 : tank.x;
        const int y = head().y < tank.y + tank.height / 2 ? tank.br().y - 30 : tank.y;
        return {x, y, 30, 30};
    }
};

struct Enabling {
    const char* name;
    bool during, after;
};

// Which controls a calibration enables while it runs and after its confirmation.
const Enabling kEnabling[] = {
    {"trackBar_sizebinary", true, false}, {"b_check", true, false},    {"b_setsize", true, false},
    {"b_startsize", false, true},         {"gb_boxarea", false, true}, {"gb_ROI", false, true},
    {"gb_tracking", false, true},
};

void checkEnabling(Form1& f, bool during) {
    for (const Enabling& e : kEnabling) {
        QWidget* control = f.findChild<QWidget*>(QString::fromUtf8(e.name));
        QVERIFY2(control, e.name);
        QVERIFY2(control->isEnabled() == (during ? e.during : e.after), e.name);
    }
}

}  // namespace

class CalibrationTest : public QObject {
    Q_OBJECT

private slots:
    // Start, slider, check and confirm in each language: the fish's pixels inside the box are
    // counted with their difference statistics and tracking becomes possible.
    void wholeCalibration() {
        struct Language {
            bool english;
            QString start, confirmed;
        };
        const Language languages[] = {
            {false,
             QStringLiteral("・バーを左右に動かして魚の大まかなサイズを決定して下さい \n    "
                            "→[確認]により比較\n    →[完了]にて決定"),
             QStringLiteral("・サイズ決定（サイズはおおよそ%1）")},
            {true,
             QStringLiteral("・Slide the bar below to set an approximate fish size\n\t\t[checking] for "
                            "checking\n\t→[confirm] for finish setting"),
             QStringLiteral("・The size has been set (Approximately %1）")},
        };
        for (const Language& l : languages) {
            FishWindow fw(l.english);
            Form1& f = *fw.w.form;
            velkor::TrackingSession& s = f.session;
            fw.setBox(fw.video.tank);
            QVERIFY(!f.gb_tracking->isEnabled());

            f.b_startsize_Click();
            QVERIFY(fw.w.log().endsWith(l.start));
            QVERIFY(s.arena().calibration.setting_size);
            checkEnabling(f, true);
            // The preview is on screen: the fish is white, the empty tank black.
            const cv::Mat preview = f.pictureBox->shown();
            QCOMPARE(preview.at<cv::Vec3b>(2 * fw.head().y, 2 * fw.head().x), cv::Vec3b(255, 255, 255));
            QCOMPARE(preview.at<cv::Vec3b>(2 * fw.video.tank.y + 6, 2 * fw.video.tank.x + 6),
                     cv::Vec3b(0, 0, 0));

            f.trackBar_sizebinary->setValue(30);
            QCOMPARE(s.arena().calibration.bin_threshold, 1);
            fw.slideTo(40);
            QCOMPARE(s.arena().calibration.bin_threshold, 40);
            QVERIFY(s.arena().calibration.setting_size);

            f.b_check_Click();
            QVERIFY(!s.arena().calibration.setting_size);
            f.b_check_Click();
            QVERIFY(s.arena().calibration.setting_size);

            f.b_setsize_Click();
            const int area = fw.video.truth[0].area;
            QVERIFY2(
                std::abs(s.arena().calibration.size_fish - area) < area / 3,
                qPrintable(
                    QStringLiteral("%1 counted, %2 drawn").arg(s.arena().calibration.size_fish).arg(area)));
            QVERIFY(s.arena().calibration.min_fish > 40 &&
                    s.arena().calibration.min_fish <= s.arena().calibration.max_fish &&
                    s.arena().calibration.max_fish <= 255);
            QVERIFY(s.arena().calibration.ave_fish >= s.arena().calibration.min_fish &&
                    s.arena().calibration.ave_fish <= s.arena().calibration.max_fish);
            QVERIFY(fw.w.log().endsWith(l.confirmed.arg(s.arena().calibration.size_fish)));
            QVERIFY(!s.arena().calibration.setting_size);
            checkEnabling(f, false);
        }
    }

    // When nothing inside the box passes the threshold, the empty statistics are stored and the
    // user is warned that tracking cannot work with that size.
    void nothingCountedIsWarned() {
        struct Case {
            const char* name;
            bool box_away_from_fish;
            int threshold;
        };
        const Case cases[] = {{"box beside the fish", true, 40}, {"threshold 254", false, 254}};
        for (const Case& c : cases) {
            FishWindow fw;
            Form1& f = *fw.w.form;
            fw.setBox(c.box_away_from_fish ? fw.boxAwayFromFish() : fw.video.tank);

            f.b_startsize_Click();
            fw.slideTo(c.threshold);
            f.b_setsize_Click();
            const velkor::TrackingSession& s = f.session;
            QVERIFY2(s.arena().calibration.size_fish == 0, c.name);
            QVERIFY2(s.arena().calibration.max_fish == INT_MIN && s.arena().calibration.min_fish == INT_MAX,
                     c.name);
            QVERIFY2(std::isnan(s.arena().calibration.ave_fish), c.name);
            QVERIFY2(fw.w.log().endsWith(QStringLiteral(
                         "\n・サイズ決定（サイズはおおよそ0）\n・警告: 閾値を超えた画素がありません．"
                         "このサイズではトラッキングできません．")),
                     c.name);
            QVERIFY2(f.gb_tracking->isEnabled(), c.name);
        }
    }

    // Each preview masks and zooms with its own rectangles. With the box away from the fish, the
    // fish is the only difference outside the box: it shows where the mask is the whole frame
    // and the zoom does not cut it away.
    void previewsMaskAndZoomWithTheirOwnRectangles() {
        struct Case {
            const char* name;
            bool zoom;
            std::function<void(FishWindow&)> act;
            bool fish_shown;
        };
        // A threshold of 40 leaves the codec's noise out of every preview.
        const auto slide = [](FishWindow& fw) {
            fw.w.form->b_startsize_Click();
            fw.slideTo(40);
        };
        const auto start = [slide](FishWindow& fw) {
            slide(fw);
            fw.w.form->b_setsize_Click();
            fw.w.form->b_startsize_Click();
        };
        const auto check = [slide](FishWindow& fw) {
            slide(fw);
            fw.w.form->b_check_Click();
            fw.w.form->b_check_Click();
        };
        const Case cases[] = {
            {"start", false, start, true},  {"start zoomed", true, start, true},
            {"slider", false, slide, true}, {"slider zoomed", true, slide, false},
            {"check", false, check, false},
        };
        for (const Case& c : cases) {
            FishWindow fw;
            Form1& f = *fw.w.form;
            fw.setBox(fw.boxAwayFromFish());
            f.cb_zoomin->setChecked(c.zoom);

            c.act(fw);
            QVERIFY2(f.session.arena().calibration.setting_size, c.name);
            cv::Mat white;
            cv::inRange(f.pictureBox->shown(), cv::Scalar::all(255), cv::Scalar::all(255), white);
            QVERIFY2((cv::countNonZero(white) > 0) == c.fish_shown, c.name);
        }
    }

    // Without a usable background a calibration does not start: nothing changes.
    void refusedWithoutAFittingBackground() {
        struct Case {
            const char* name;
            bool load_background;
            QString message;
        };
        const Case cases[] = {
            {"background of another size", true,
             QStringLiteral("背景画像の大きさが動画と一致しません．背景画像を作成（読込）し直して下さい．")},
            {"no background", false, QStringLiteral("背景画像の作成（読込）を行なって下さい．")},
        };
        for (const Case& c : cases) {
            WindowFixture w;
            if (c.load_background) {
                w.loadNumberedVideo(6);
                cv::imwrite(w.dir.file("bg.png"), cv::Mat(240, 320, CV_8UC1, cv::Scalar(128)));
                w.dialogs->openAnswers << QString::fromStdString(w.dir.file("bg.png"));
                w.form->b_loadbackground_Click();
                QVERIFY2(w.form->session.background.background_set, c.name);
            }
            w.loadNumberedVideo(6, 160, 120, "small.avi");
            Form1& f = *w.form;
            f.gb_determinesize->setEnabled(true);
            const QString log = w.log();

            f.b_startsize_Click();
            QVERIFY2(w.dialogs->messages.size() == 1 && w.dialogs->messages.last() == c.message, c.name);
            QVERIFY2(!f.session.arena().calibration.setting_size, c.name);
            QVERIFY2(w.log() == log, c.name);
            QVERIFY2(f.b_startsize->isEnabled() && !f.b_setsize->isEnabled(), c.name);
            QVERIFY2(f.session.arena().calibration.size_fish == 300, c.name);
        }
    }
};

QTEST_MAIN(CalibrationTest)
#include "calibration_test.moc"
