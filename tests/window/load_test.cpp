#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include "window_fixture.h"

namespace {

const QString kLoadedJa = QStringLiteral("・動画ファイルを読み込みました.\n　→背景画像の作成（または読込）");
const QString kLoadedEn =
    QStringLiteral("・A video file has been loaded.\n\t→Make a background image (or load one)");

struct EnableRow {
    const char* name;
    bool enabled;
};

// Controls whose state a load sets, each with the state it leaves.
const EnableRow kAfterLoad[] = {
    {"trackBar", true},          {"gb_setbackground", true},       {"panel_playercontrol", true},
    {"gb_speedcontrol", true},   {"checkBox_showmarkers", false},  {"cb_showboxarea", false},
    {"cb_showroi", false},       {"b_execanal", false},            {"b_save_roianal", false},
    {"b_anal_result_to_clip", false}, {"gb_tracking", false},      {"gb_detecterror", false},
    {"gb_smoothing", false},     {"gb_bonecalc", false},           {"b_skip_back", false},
    {"b_skip_ahead", false},     {"cb_zoomin", false},
};

// Controls a load leaves as they were.
const char* const kUntouchedByLoad[] = {"gb_boxarea", "gb_determinesize", "gb_ROI", "groupBox3",
                                        "b_savebcgdimage", "gb_writingvideo", "gb_saveresult",
                                        "gb_saveparam"};

QWidget* control(Form1& form, const char* name) {
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

int countOf(const QString& text, const QString& part) { return text.count(part); }

// Puts the window into the state of a tracked, analysed first video.
void dirtyAfterTracking(Form1& f) {
    auto& s = f.session;
    {
        std::lock_guard<std::mutex> lock(s.results_mutex);
        for (int i = 0; i < 10; ++i) {
            s.heads[i] = cv::Point(5 + i, 6);
            s.tails[i] = cv::Point(7, 8 + i);
            s.head_marked.insert(i);
            s.tail_marked.insert(i);
        }
        s.suspecious_frame = {3, 4, 3};
    }
    s.tracking_done = true;
    s.iframe_now = 7;
    f.trackBar->setValue(7);
    s.aquabox = cv::Rect(10, 12, 50, 40);
    s.box_area_set = true;
    s.setting_roi = true;
    s.roi_x_set = true;
    s.ROIs = {cv::Rect(1, 2, 3, 4)};
    s.ROI_realsize = {cv::Rect(1, 1, 1, 1)};
    s.ROI_targetline = {2};
    s.ROI_targetangle = {45.0};
    s.ROI_whenhot = {{{0, 1}}};
    s.trackbarImg.setTo(cv::Scalar(0, 0, 255));
    s.target_frame_set = true;
    s.sttime = 2;
    s.lsttime = 8;
    s.sttime_temp = 1;
    s.lsttime_temp = 9;
    s.on_done_frames = true;
    s.size_fish = 512;
    s.bin_threshold = 40;
    s.setting_size = true;
    s.jump_frame = {1, 2};
    s.jump_i = 1;

    s.bcgdImg = cv::Mat(120, 160, CV_8UC1, cv::Scalar(77));
    s.bcgd1st = s.bcgdImg.clone();
    s.bcgd1st_set = true;
    s.background_set = true;
    s.boxarea_realsize = cv::Point(300, 120);
    s.refpoint = cv::Point(20, 30);
    s.reference_point_set = true;
    s.min_fish = 11;
    s.max_fish = 99;
    s.ave_fish = 42.5;

    for (const char* name : {"checkBox_showmarkers", "cb_showboxarea", "cb_showroi", "b_execanal",
                             "b_save_roianal", "b_anal_result_to_clip", "gb_tracking", "gb_smoothing",
                             "gb_bonecalc", "cb_zoomin", "gb_boxarea", "gb_determinesize", "gb_ROI",
                             "groupBox3", "b_savebcgdimage", "gb_writingvideo", "gb_saveresult",
                             "gb_saveparam"})
        control(f, name)->setEnabled(true);
    f.cb_zoomin->setChecked(true);
    f.comboBox_ROI->addItems({"1", "2"});
    f.comboBox_roianal->addItems({"1"});
    f.textBox_roi_ltx->setText("10");
    f.textBox_roi_height->setText("20");
    f.textBox_boxarea_width->setText("300");
}

}  // namespace

class LoadTest : public QObject {
    Q_OBJECT

private slots:
    void loadsThroughTheDialogAndPrefillsEveryFrame() {
        WindowFixture w;
        const QString path = w.loadNumberedVideo(300, 160, 120, "fish01.avi");
        Form1& f = *w.form;
        auto& s = f.session;

        QCOMPARE(w.dialogs->lastOpenFilter, QStringLiteral("動画ファイル(*.avi,*.mp4)|*.avi;*.mp4"));
        QCOMPARE(f.trackBar->maximum(), 299);
        QCOMPARE(f.trackBar->value(), 0);
        QCOMPARE(f.label_numframes->text(), QStringLiteral("299"));
        QCOMPARE(f.label_time->text(), QStringLiteral("0"));
        QCOMPARE(f.label_videofilename->text(), QStringLiteral("ファイル名: ") + path);
        QCOMPARE(s.strfilename, path.toStdString());
        QCOMPARE(s.filename_nopath, std::string("fish01.avi"));
        QVERIFY(s.video_set);
        QCOMPARE(s.num_frames, 300);
        QCOMPARE(s.boxarea, cv::Rect(0, 0, 160, 120));
        QCOMPARE(s.aquabox, cv::Rect(0, 0, 160, 120));
        QCOMPARE(static_cast<int>(s.heads.size()), 300);
        QCOMPARE(static_cast<int>(s.tails.size()), 300);
        QCOMPARE(s.heads.begin()->first, 0);
        QCOMPARE(s.heads.rbegin()->first, 299);
        for (const auto& [frame, p] : s.heads) QCOMPARE(p, cv::Point(0, 0));
        for (const auto& [frame, p] : s.tails) QCOMPARE(p, cv::Point(0, 0));
        QVERIFY(s.head_marked.empty());
        QVERIFY(s.tail_marked.empty());
        QVERIFY(w.log().endsWith(kLoadedJa));
        QVERIFY(w.dialogs->messages.isEmpty());

        // The main view shows frame 0 of the video, the bars are white.
        const cv::Mat view = f.pictureBox->shown();
        QCOMPARE(view.size(), cv::Size(640, 480));
        QVERIFY(cv::countNonZero(view.reshape(1)) > 0);
        for (velkor::ImageView* bar : {f.pictureBox_trackbar, f.pictureBoxDone}) {
            const cv::Mat shown = bar->shown();
            QCOMPARE(shown.size(), cv::Size(623, 15));
            QCOMPARE(cv::countNonZero(shown.reshape(1) != 255), 0);
        }
        for (const EnableRow& row : kAfterLoad) {
            QVERIFY2(control(f, row.name)->isEnabled() == row.enabled, row.name);
        }
    }

    void labelAndLogFollowTheLanguage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("labelHead");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("japanese") << false << QStringLiteral("ファイル名: ") << kLoadedJa;
        QTest::newRow("english") << true << QStringLiteral("Filename: ") << kLoadedEn;
    }

    void labelAndLogFollowTheLanguage() {
        QFETCH(bool, english);
        QFETCH(QString, labelHead);
        QFETCH(QString, logLine);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        const QString path = w.loadNumberedVideo(12, 160, 120, "run1.mp4.avi");
        QCOMPARE(w.form->label_videofilename->text(), labelHead + path);
        QVERIFY(w.log().endsWith(logLine));
        QCOMPARE(w.form->session.filename_nopath, std::string("run1.mp4.avi"));
    }

    void secondLoadResetsTheRunAndKeepsTheBackground() {
        WindowFixture w;
        w.loadNumberedVideo(20, 160, 120, "first.avi");
        Form1& f = *w.form;
        dirtyAfterTracking(f);
        const cv::Mat background = f.session.bcgdImg;

        const QString second = w.loadNumberedVideo(30, 200, 100, "second.avi");
        auto& s = f.session;

        QCOMPARE(s.strfilename, second.toStdString());
        QCOMPARE(s.num_frames, 30);
        QCOMPARE(s.width0, 200);
        QCOMPARE(s.height0, 100);
        QCOMPARE(s.iframe_now, 0);
        QCOMPARE(f.trackBar->value(), 0);
        QCOMPARE(f.trackBar->maximum(), 29);
        QCOMPARE(f.label_time->text(), QStringLiteral("0"));
        QCOMPARE(f.label_numframes->text(), QStringLiteral("29"));
        QCOMPARE(s.boxarea, cv::Rect(0, 0, 200, 100));
        QCOMPARE(s.aquabox, cv::Rect(0, 0, 200, 100));
        QVERIFY(!s.box_area_set);
        QCOMPARE(static_cast<int>(s.heads.size()), 30);
        QCOMPARE(s.headAt(3), cv::Point(0, 0));
        QCOMPARE(s.tailAt(3), cv::Point(0, 0));
        QVERIFY(s.head_marked.empty() && s.tail_marked.empty() && s.suspecious_frame.empty());
        QVERIFY(!s.tracking_done);
        QVERIFY(!s.setting_roi && !s.roi_x_set);
        QVERIFY(s.ROIs.empty() && s.ROI_realsize.empty() && s.ROI_targetline.empty() &&
                s.ROI_targetangle.empty() && s.ROI_whenhot.empty());
        QCOMPARE(static_cast<int>(s.ROI_color.size()), 5);
        QCOMPARE(cv::countNonZero(s.trackbarImg.reshape(1) != 255), 0);
        QVERIFY(!s.target_frame_set && !s.on_done_frames && !s.sttime_mdown);
        QCOMPARE(s.sttime + s.lsttime + s.sttime_temp + s.lsttime_temp, 0);
        QCOMPARE(s.size_fish, 300);
        QCOMPARE(s.bin_threshold, 1);
        QVERIFY(!s.setting_size);
        QVERIFY(s.jump_frame.empty());
        QCOMPARE(s.jump_i, 0);
        QVERIFY(!f.cb_zoomin->isChecked());
        QCOMPARE(f.comboBox_ROI->count(), 0);
        QCOMPARE(f.comboBox_roianal->count(), 0);
        QVERIFY(f.comboBox_ROI->currentText().isEmpty());
        QVERIFY(f.textBox_roi_ltx->text().isEmpty());
        QVERIFY(f.textBox_roi_height->text().isEmpty());
        for (const EnableRow& row : kAfterLoad) {
            QVERIFY2(control(f, row.name)->isEnabled() == row.enabled, row.name);
        }

        // What a load keeps.
        QVERIFY(s.background_set && s.bcgd1st_set);
        QCOMPARE(s.bcgdImg.data, background.data);
        QCOMPARE(s.boxarea_realsize, cv::Point(300, 120));
        QCOMPARE(s.refpoint, cv::Point(20, 30));
        QVERIFY(s.reference_point_set);
        QCOMPARE(s.min_fish, 11);
        QCOMPARE(s.max_fish, 99);
        QCOMPARE(s.ave_fish, 42.5);
        QCOMPARE(f.textBox_boxarea_width->text(), QStringLiteral("300"));
        for (const char* name : kUntouchedByLoad) QVERIFY2(control(f, name)->isEnabled(), name);
        QCOMPARE(countOf(w.log(), kLoadedJa), 2);
    }

    void unreadableFileIsRefusedAndTheLoadedVideoStays_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("english");
        QTest::newRow("text file") << "text" << false;
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("truncated video") << "truncated" << false;
    }

    void unreadableFileIsRefusedAndTheLoadedVideoStays() {
        QFETCH(QString, kind);
        QFETCH(bool, english);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        const QString good = w.loadNumberedVideo(25, 160, 120, "good.avi");
        Form1& f = *w.form;
        {
            std::lock_guard<std::mutex> lock(f.session.results_mutex);
            f.session.head_marked = {1, 2};
            f.session.tail_marked = {1, 2};
            f.session.heads[1] = cv::Point(9, 9);
        }
        f.session.iframe_now = 4;
        f.trackBar->setValue(4);
        const QString labelBefore = f.label_videofilename->text();
        const cv::Mat viewBefore = f.pictureBox->shown();

        const std::string bad = w.dir.file("bad.avi");
        if (kind == "text") {
            velkor::testing::writeTextFile(bad, "this is not a video\n");
        } else if (kind == "empty") {
            velkor::testing::writeTextFile(bad, "");
        } else {
            velkor::testing::writeNumberedVideo(bad, 25, 160, 120);
            std::filesystem::resize_file(bad, 300);
        }
        w.load(QString::fromStdString(bad));

        const auto& s = f.session;
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.dialogs->messages.first().contains(
            english ? QStringLiteral("could not be opened as a video")
                    : QStringLiteral("動画ファイルを開けませんでした")));
        QVERIFY(w.log().endsWith(w.dialogs->messages.first()));
        QCOMPARE(countOf(w.log(), english ? kLoadedEn : kLoadedJa), 1);
        QCOMPARE(s.strfilename, good.toStdString());
        QCOMPARE(s.num_frames, 25);
        QCOMPARE(s.iframe_now, 4);
        QCOMPARE(f.trackBar->maximum(), 24);
        QCOMPARE(f.label_videofilename->text(), labelBefore);
        QCOMPARE(s.headAt(1), cv::Point(9, 9));
        QCOMPARE(static_cast<int>(s.head_marked.size()), 2);
        QVERIFY(s.cap && s.cap->isOpened());
        QCOMPARE(cv::norm(f.pictureBox->shown(), viewBefore, cv::NORM_INF), 0.0);
    }

    void unreadableFileBeforeAnyVideoLeavesTheWindowUnloaded() {
        WindowFixture w;
        const std::string bad = w.dir.file("notes.mp4");
        velkor::testing::writeTextFile(bad, "hello");
        w.load(QString::fromStdString(bad));
        Form1& f = *w.form;
        QVERIFY(!f.session.video_set);
        QVERIFY(!f.session.cap);
        QVERIFY(f.session.heads.empty());
        QVERIFY(!f.trackBar->isEnabled());
        QVERIFY(!f.panel_playercontrol->isEnabled());
        QVERIFY(!f.gb_setbackground->isEnabled());
        QCOMPARE(f.label_numframes->text(), QStringLiteral("100"));
        QCOMPARE(w.dialogs->messages.size(), 1);
    }

    void cancelledDialogChangesNothing() {
        WindowFixture w;
        const QString path = w.loadNumberedVideo(10, 160, 120);
        const QString logBefore = w.log();
        w.form->b_loadvideofile_Click();  // no answer prepared: the dialog is cancelled
        QCOMPARE(w.dialogs->openAsked, 2);
        QCOMPARE(w.log(), logBefore);
        QVERIFY(w.dialogs->messages.isEmpty());
        QCOMPARE(w.form->session.strfilename, path.toStdString());
    }

    void uncheckedOriginalShowsBlackFrame() {
        WindowFixture w;
        w.form->checkBox_showoriginal->setChecked(false);
        w.loadNumberedVideo(10, 320, 240);
        const cv::Mat view = w.form->pictureBox->shown();
        QCOMPARE(view.size(), cv::Size(640, 480));
        QCOMPARE(cv::countNonZero(view.reshape(1)), 0);
    }
};

QTEST_MAIN(LoadTest)
#include "load_test.moc"
