/*
 * Drives the main window through its file dialog with small generated videos and checks what a
 * load does to the session, the view state and the widgets. Each test builds its own
 * WindowFixture, so the tests share only the constant tables of expected texts and enable states.
 * A first video is made to look tracked and analysed before a second one is loaded, so that the
 * resets have something to clear. The refusal and cancel tests check the reverse: the video
 * already loaded stays as it was.
 */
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
    {"trackBar", true},
    {"gb_setbackground", true},
    {"panel_playercontrol", true},
    {"gb_speedcontrol", true},
    {"checkBox_showmarkers", false},
    {"cb_showboxarea", false},
    {"cb_showroi", false},
    {"b_execanal", false},
    {"b_save_roianal", false},
    {"b_anal_result_to_clip", false},
    {"gb_tracking", false},
    {"gb_detecterror", false},
    {"gb_smoothing", false},
    {"gb_bonecalc", false},
    {"b_skip_back", false},
    {"b_skip_ahead", false},
    {"cb_zoomin", false},
};

// Controls a load leaves as they were.
const char* const kUntouchedByLoad[] = {"gb_boxarea",    "gb_determinesize", "gb_ROI",
                                        "groupBox3",     "b_savebcgdimage",  "gb_writingvideo",
                                        "gb_saveresult", "gb_saveparam"};

// findChild returns null when no widget has that object name, and the callers use the result at
// once, so the names in the tables must match exactly.
QWidget* control(Form1& form, const char* name) {
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

int countOf(const QString& text, const QString& part) { return static_cast<int>(text.count(part)); }

// Puts the window into the state of a tracked, analysed first video.
void dirtyAfterTracking(Form1& f) {
    auto& s = f.session;
    {
        // Marks frames 0 to 9 with positions that differ from the (0, 0) a load fills in: frame 3
        // gets head (8, 6) and tail (7, 11), and the second-load test reads exactly that frame
        // back.
        for (int i = 0; i < 10; ++i) {
            s.arena().results.heads[i] = cv::Point(5 + i, 6);
            s.arena().results.tails[i] = cv::Point(7, 8 + i);
            s.arena().results.head_marked.insert(i);
            s.arena().results.tail_marked.insert(i);
        }
        s.arena().results.suspecious_frame = {3, 4, 3};
    }
    f.view_state.tracking_done = true;
    // The session's frame number and the slider are separate values, and each is checked for 0
    // later. The first video has 20 frames, so the slider runs to 19 and 7 is not clamped.
    s.video.iframe_now = 7;
    f.trackBar->setValue(7);
    s.arena().aquarium.aquabox = cv::Rect(10, 12, 50, 40);
    s.arena().aquarium.box_area_set = true;
    s.rois.setting_roi = true;
    s.rois.roi_x_set = true;
    s.rois.ROIs = {cv::Rect(1, 2, 3, 4)};
    s.rois.ROI_realsize = {cv::Rect(1, 1, 1, 1)};
    s.rois.ROI_targetline = {2};
    s.rois.ROI_targetangle = {45.0};
    s.rois.ROI_whenhot = {{{0, 1}}};
    // Red in BGR order, so a bar that is not repainted fails the check for 255 in every channel.
    f.view_state.trackbarImg.setTo(cv::Scalar(0, 0, 255));
    f.view_state.target_frame_set = true;
    f.view_state.sttime = 2;
    f.view_state.lsttime = 8;
    f.view_state.sttime_temp = 1;
    f.view_state.lsttime_temp = 9;
    f.view_state.on_done_frames = true;
    s.arena().calibration.size_fish = 512;
    s.arena().calibration.bin_threshold = 40;
    s.arena().calibration.setting_size = true;
    s.arena().results.jump_frame = {1, 2};
    f.view_state.jump_i = 1;

    // From here to ave_fish the values are ones a load must keep. cv::Mat takes rows before
    // columns, so this is the 160 × 120 size of the first video; the second is 200 × 100, and the
    // background has to survive even that change of size.
    s.background.bcgdImg = cv::Mat(120, 160, CV_8UC1, cv::Scalar(77));
    s.background.bcgd1st = s.background.bcgdImg.clone();
    s.background.bcgd1st_set = true;
    s.background.background_set = true;
    s.arena().aquarium.boxarea_realsize = cv::Point(300, 120);
    s.arena().aquarium.refpoint = cv::Point(20, 30);
    s.arena().aquarium.reference_point_set = true;
    s.arena().calibration.min_fish = 11;
    s.arena().calibration.max_fish = 99;
    s.arena().calibration.ave_fish = 42.5;

    // These are enabled first so that the later checks mean something: a load has to switch off
    // those listed as false in kAfterLoad, while the eight in kUntouchedByLoad must still be
    // enabled afterwards.
    for (const char* name :
         {"checkBox_showmarkers", "cb_showboxarea", "cb_showroi", "b_execanal", "b_save_roianal",
          "b_anal_result_to_clip", "gb_tracking", "gb_smoothing", "gb_bonecalc", "cb_zoomin", "gb_boxarea",
          "gb_determinesize", "gb_ROI", "groupBox3", "b_savebcgdimage", "gb_writingvideo", "gb_saveresult",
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

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class LoadTest : public QObject {
    Q_OBJECT

private slots:
    void loadsThroughTheDialogAndPrefillsEveryFrame() {
        WindowFixture w;
        const QString path = w.loadNumberedVideo(300, 160, 120, "fish01.avi");
        Form1& f = *w.form;
        auto& s = f.session;

        QVERIFY(
            w.dialogs->lastOpenFilter.startsWith(QStringLiteral("動画ファイル(*.avi,*.mp4)|*.avi;*.mp4|")));
        // Frames are counted from 0, so 300 frames give a slider and a label that end at 299,
        // while num_frames holds 300.
        QCOMPARE(f.trackBar->maximum(), 299);
        QCOMPARE(f.trackBar->value(), 0);
        QCOMPARE(f.label_numframes->text(), QStringLiteral("299"));
        QCOMPARE(f.label_time->text(), QStringLiteral("0"));
        QCOMPARE(f.label_videofilename->text(), QStringLiteral("ファイル名: ") + path);
        QCOMPARE(s.video.strfilename, path.toStdString());
        QCOMPARE(s.video.filename_nopath, std::string("fish01.avi"));
        QVERIFY(s.video.video_set);
        QCOMPARE(s.video.num_frames, 300);
        QCOMPARE(s.arena().aquarium.boxarea, cv::Rect(0, 0, 160, 120));
        QCOMPARE(s.arena().aquarium.aquabox, cv::Rect(0, 0, 160, 120));
        QCOMPARE(static_cast<int>(s.arena().results.heads.size()), 300);
        QCOMPARE(static_cast<int>(s.arena().results.tails.size()), 300);
        // The map keeps unique keys in order, so 300 entries running from 0 to 299 leave no frame
        // out.
        QCOMPARE(s.arena().results.heads.begin()->first, 0);
        QCOMPARE(s.arena().results.heads.rbegin()->first, 299);
        for (const auto& [frame, p] : s.arena().results.heads) QCOMPARE(p, cv::Point(0, 0));
        for (const auto& [frame, p] : s.arena().results.tails) QCOMPARE(p, cv::Point(0, 0));
        // The positions are filled in but no frame is marked, so a stored (0, 0) alone does not
        // mean that a head or tail was found.
        QVERIFY(s.arena().results.head_marked.empty());
        QVERIFY(s.arena().results.tail_marked.empty());
        QVERIFY(w.log().endsWith(kLoadedJa));
        QVERIFY(w.dialogs->messages.isEmpty());

        // The main view shows frame 0 of the video, the bars are white.
        const cv::Mat view = f.pictureBox->shown();
        QCOMPARE(view.size(), cv::Size(640, 480));
        // countNonZero accepts a single channel only, so reshape(1) first lays the colour channels
        // out side by side.
        QVERIFY(cv::countNonZero(view.reshape(1)) > 0);
        for (velkor::ImageView* bar : {f.pictureBox_trackbar, f.pictureBoxDone}) {
            const cv::Mat shown = bar->shown();
            QCOMPARE(shown.size(), cv::Size(623, 15));
            // The comparison yields a mask that is non-zero where a value differs from 255, so a
            // count of 0 means pure white.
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
        // The name holds two extensions: only the folder may be cut off, so filename_nopath keeps
        // run1.mp4.avi whole.
        const QString path = w.loadNumberedVideo(12, 160, 120, "run1.mp4.avi");
        QCOMPARE(w.form->label_videofilename->text(), labelHead + path);
        QVERIFY(w.log().endsWith(logLine));
        QCOMPARE(w.form->session.video.filename_nopath, std::string("run1.mp4.avi"));
    }

    // The second video differs from the first in length and in size, so a value left over from the
    // first one shows. The first part checks what is reset, the last part what survives.
    void secondLoadResetsTheRunAndKeepsTheBackground() {
        WindowFixture w;
        w.loadNumberedVideo(20, 160, 120, "first.avi");
        Form1& f = *w.form;
        dirtyAfterTracking(f);
        // Copying a cv::Mat shares its pixels and keeps them alive, so the address compared at the
        // end cannot have been handed to a new image in the meantime.
        const cv::Mat background = f.session.background.bcgdImg;

        const QString second = w.loadNumberedVideo(30, 200, 100, "second.avi");
        auto& s = f.session;

        QCOMPARE(s.video.strfilename, second.toStdString());
        QCOMPARE(s.video.num_frames, 30);
        QCOMPARE(s.video.width0, 200);
        QCOMPARE(s.video.height0, 100);
        QCOMPARE(s.video.iframe_now, 0);
        QCOMPARE(f.trackBar->value(), 0);
        QCOMPARE(f.trackBar->maximum(), 29);
        QCOMPARE(f.label_time->text(), QStringLiteral("0"));
        QCOMPARE(f.label_numframes->text(), QStringLiteral("29"));
        QCOMPARE(s.arena().aquarium.boxarea, cv::Rect(0, 0, 200, 100));
        QCOMPARE(s.arena().aquarium.aquabox, cv::Rect(0, 0, 200, 100));
        QVERIFY(!s.arena().aquarium.box_area_set);
        QCOMPARE(static_cast<int>(s.arena().results.heads.size()), 30);
        QCOMPARE(s.arena().results.headAt(3), cv::Point(0, 0));
        QCOMPARE(s.arena().results.tailAt(3), cv::Point(0, 0));
        QVERIFY(s.arena().results.head_marked.empty() && s.arena().results.tail_marked.empty() &&
                s.arena().results.suspecious_frame.empty());
        QVERIFY(!f.view_state.tracking_done);
        QVERIFY(!s.rois.setting_roi && !s.rois.roi_x_set);
        QVERIFY(s.rois.ROIs.empty() && s.rois.ROI_realsize.empty() && s.rois.ROI_targetline.empty() &&
                s.rois.ROI_targetangle.empty() && s.rois.ROI_whenhot.empty());
        // The colour list is not emptied with the other ROI lists: it holds five entries after the
        // load.
        QCOMPARE(static_cast<int>(s.rois.ROI_color.size()), 5);
        QCOMPARE(cv::countNonZero(f.view_state.trackbarImg.reshape(1) != 255), 0);
        QVERIFY(!f.view_state.target_frame_set && !f.view_state.on_done_frames && !f.view_state.sttime_mdown);
        QCOMPARE(
            f.view_state.sttime + f.view_state.lsttime + f.view_state.sttime_temp + f.view_state.lsttime_temp,
            0);
        // The size and threshold go back to 300 and 1, whereas min_fish, max_fish and ave_fish
        // from the same struct are kept, as checked below.
        QCOMPARE(s.arena().calibration.size_fish, 300);
        QCOMPARE(s.arena().calibration.bin_threshold, 1);
        QVERIFY(!s.arena().calibration.setting_size);
        QVERIFY(s.arena().results.jump_frame.empty());
        QCOMPARE(f.view_state.jump_i, 0);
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
        QVERIFY(s.background.background_set && s.background.bcgd1st_set);
        // Equal addresses mean the load kept the very same buffer rather than an equal copy.
        QCOMPARE(s.background.bcgdImg.data, background.data);
        QCOMPARE(s.arena().aquarium.boxarea_realsize, cv::Point(300, 120));
        QCOMPARE(s.arena().aquarium.refpoint, cv::Point(20, 30));
        QVERIFY(s.arena().aquarium.reference_point_set);
        QCOMPARE(s.arena().calibration.min_fish, 11);
        QCOMPARE(s.arena().calibration.max_fish, 99);
        QCOMPARE(s.arena().calibration.ave_fish, 42.5);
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

    // Loads a good video, puts recognisable values into the session, then offers a file that
    // cannot be opened. The refusal has to come before anything of the old video is dropped, so
    // the positions, frame number, capture and picture are compared with their earlier state.
    void unreadableFileIsRefusedAndTheLoadedVideoStays() {
        QFETCH(QString, kind);
        QFETCH(bool, english);
        WindowFixture w;
        if (english) w.form->englishToolStripMenuItem_Click();
        const QString good = w.loadNumberedVideo(25, 160, 120, "good.avi");
        Form1& f = *w.form;
        {
            f.session.arena().results.head_marked = {1, 2};
            f.session.arena().results.tail_marked = {1, 2};
            f.session.arena().results.heads[1] = cv::Point(9, 9);
        }
        f.session.video.iframe_now = 4;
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
            // Only the first 300 bytes remain, so the file begins like a real video but its frames
            // are cut off.
            std::filesystem::resize_file(bad, 300);
        }
        w.load(QString::fromStdString(bad));

        const auto& s = f.session;
        // One refusal gives one message, and the log ends with the same words; the success line
        // still stands there once, from the good file.
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.dialogs->messages.first().contains(english
                                                         ? QStringLiteral("could not be opened as a video")
                                                         : QStringLiteral("動画ファイルを開けませんでした")));
        QVERIFY(w.log().endsWith(w.dialogs->messages.first()));
        QCOMPARE(countOf(w.log(), english ? kLoadedEn : kLoadedJa), 1);
        QCOMPARE(s.video.strfilename, good.toStdString());
        QCOMPARE(s.video.num_frames, 25);
        QCOMPARE(s.video.iframe_now, 4);
        QCOMPARE(f.trackBar->maximum(), 24);
        QCOMPARE(f.label_videofilename->text(), labelBefore);
        QCOMPARE(s.arena().results.headAt(1), cv::Point(9, 9));
        QCOMPARE(static_cast<int>(s.arena().results.head_marked.size()), 2);
        QVERIFY(s.video.cap && s.video.cap->frameCount() == 25);
        QCOMPARE(cv::norm(f.pictureBox->shown(), viewBefore, cv::NORM_INF), 0.0);
    }

    // The same refusal with nothing to fall back on: the session must not look half loaded, so
    // there is no capture, no prefilled position and no enabled player control.
    void unreadableFileBeforeAnyVideoLeavesTheWindowUnloaded() {
        WindowFixture w;
        const std::string bad = w.dir.file("notes.mp4");
        velkor::testing::writeTextFile(bad, "hello");
        w.load(QString::fromStdString(bad));
        Form1& f = *w.form;
        QVERIFY(!f.session.video.video_set);
        QVERIFY(!f.session.video.cap);
        QVERIFY(f.session.arena().results.heads.empty());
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
        // One request comes from loading the first video, the other from the cancelled click.
        QCOMPARE(w.dialogs->openAsked, 2);
        QCOMPARE(w.log(), logBefore);
        QVERIFY(w.dialogs->messages.isEmpty());
        QCOMPARE(w.form->session.video.strfilename, path.toStdString());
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

// The class with Q_OBJECT is declared in a source file rather than in a header, so its generated
// moc code has to be included after it.
QTEST_MAIN(LoadTest)
#include "load_test.moc"
