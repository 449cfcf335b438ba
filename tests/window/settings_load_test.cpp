/*
 * Saves a window's set-up to a settings file, loads it into another window, and checks that the
 * set-up and the file written from it come out the same. Snapshots taken before and after show
 * that a refused or cancelled load changes nothing. One test also hands the settings and
 * background to the separate tracking program and compares the result files. A set-up is built in
 * the order aquarium, real size, ROIs, because the ROIs' pixels follow from the first two.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "results/roi_analysis.h"
#include "setup/aquarium_box.h"
#include "window_fixture.h"

namespace {

using velkor::testing::readFile;

// setText only fills the box; the key press is what makes the window take the value.
void typeInto(QLineEdit* box, const QString& text, Qt::Key key = Qt::Key_Return) {
    box->setText(text);
    QTest::keyClick(box, key);
}

// The values are left, top, width and height in millimetres, and the ROI is finished once the
// fourth is committed.
void addTypedRoi(Form1& form, int x, int y, int w, int h) {
    form.b_addROI->click();
    typeInto(form.textBox_roi_ltx, QString::number(x));
    typeInto(form.textBox_roi_lty, QString::number(y));
    typeInto(form.textBox_roi_width, QString::number(w));
    typeInto(form.textBox_roi_height, QString::number(h), Qt::Key_Tab);
}

// A 640 x 480 video set up as a user would: aquarium, real size typed, a confirmed calibration,
// two typed ROIs with their own wall and angle, and a date.
void setUpFully(WindowFixture& f) {
    f.loadNumberedVideo(6, 640, 480, "first.avi");
    Form1& form = *f.form;
    velkor::setAquariumBox(form.session.arena().aquarium, form.session.rois, cv::Rect(35, 20, 570, 440));
    form.aquariumBoxSet();
    // 570 pixels over 200 mm is 2.85 per millimetre across, while 440 over 150 is about 2.93 down.
    // The scales differ, so a load that mixes up the axes gives other ROI pixels.
    typeInto(form.textBox_boxarea_width, "200");
    typeInto(form.textBox_boxarea_height, "150");
    // The five values differ, so two swapped fields would show in the reloaded session or in the
    // second file.
    velkor::CalibrationState& cal = form.session.arena().calibration;
    cal.size_fish = 312;
    cal.max_fish = 87;
    cal.min_fish = 6;
    cal.ave_fish = 41.25641;
    cal.bin_threshold = 25;
    // Has to come before addTypedRoi: click does nothing on a button that is disabled, be it by
    // itself or through its group.
    form.gb_ROI->setEnabled(true);
    addTypedRoi(form, 10, 20, 30, 40);
    addTypedRoi(form, 50, 60, 30, 40);
    // The selector decides which ROI takes the wall and angle, so it moves before they are set:
    // bottom and 12.5 go to the first ROI, left and 45 to the second.
    form.comboBox_roianal->setCurrentIndex(0);
    form.rb_roibottom->setChecked(true);
    form.tb_roiangle->setText("12.5");
    form.comboBox_roianal->setCurrentIndex(1);
    form.rb_roileft->setChecked(true);
    form.tb_roiangle->setText("45");
    form.tb_exp_date->setText("2014/05/21");
}

// The answer is queued before the click, because the window asks for the name during it. The
// content is returned with its \r\n line ends, which the callers compare.
std::string saveSettings(WindowFixture& f, const std::string& name) {
    const std::string path = f.dir.file(name);
    f.dialogs->saveAnswers << QString::fromStdString(path);
    f.form->b_saveparamfile_Click();
    return readFile(path);
}

// Everything a load could change, to compare before and after a refusal.
struct SetUp {
    cv::Rect aquabox;
    cv::Point realsize;
    int size_fish, max_fish, min_fish, bin_threshold;
    std::vector<cv::Rect> rois, mm;
    std::vector<int> walls;
    std::vector<double> angles;
    QString width, height, date, label41, file_label;
    int roi_items;

    // The values fill the fields by position. rois and mm, or two of the ints, could trade places
    // without a compile error, so a new field needs the same place in both lists.
    static SetUp of(Form1& form) {
        const velkor::TrackingSession& s = form.session;
        return {s.arena().aquarium.aquabox,
                s.arena().aquarium.boxarea_realsize,
                s.arena().calibration.size_fish,
                s.arena().calibration.max_fish,
                s.arena().calibration.min_fish,
                s.arena().calibration.bin_threshold,
                s.rois.ROIs,
                s.rois.ROI_realsize,
                s.rois.ROI_targetline,
                s.rois.ROI_targetangle,
                form.textBox_boxarea_width->text(),
                form.textBox_boxarea_height->text(),
                form.tb_exp_date->text(),
                form.label41->text(),
                form.label_readfromsettingfile->text(),
                form.comboBox_roianal->count()};
    }
    // Compares field by field. A field added at the end of the struct but not in of() would be
    // empty in both snapshots and so compare equal.
    bool operator==(const SetUp&) const = default;
};

}  // namespace

class SettingsLoadTest : public QObject {
    Q_OBJECT

private slots:
    void groupIsShownAndOpensWithAVideo() {
        WindowFixture f;
        QVERIFY(!f.form->gb_setparam->isHidden());
        QVERIFY(!f.form->gb_setparam->isEnabled());
        f.loadNumberedVideo(4, 320, 240);
        QVERIFY(f.form->gb_setparam->isEnabled());
        f.loadNumberedVideo(4, 320, 240, "second.avi");
        QVERIFY(f.form->gb_setparam->isEnabled());
    }

    void loadedIntoAnotherVideoGivesTheSameSetUpAndFile() {
        WindowFixture made;
        setUpFully(made);
        const std::string saved = saveSettings(made, "first.avi_setting.txt");
        QVERIFY(saved.find("NumberOfROI:2\r\n") != std::string::npos);

        WindowFixture fresh;
        // The frame size must be that of the first video, since a file for another size is
        // refused.
        fresh.loadNumberedVideo(6, 640, 480, "second.avi");
        fresh.dialogs->openAnswers << QString::fromStdString(made.dir.file("first.avi_setting.txt"));
        fresh.form->b_loadparameter->click();

        QVERIFY2(fresh.dialogs->messages.isEmpty(), qPrintable(fresh.dialogs->messages.join("\n")));
        const velkor::TrackingSession& a = made.form->session;
        const velkor::TrackingSession& b = fresh.form->session;
        QCOMPARE(b.arena().aquarium.aquabox, a.arena().aquarium.aquabox);
        QVERIFY(b.arena().aquarium.box_area_set);
        QCOMPARE(b.arena().aquarium.boxarea_realsize, cv::Point(200, 150));
        QCOMPARE(b.arena().calibration.size_fish, 312);
        QCOMPARE(b.arena().calibration.bin_threshold, 25);
        QCOMPARE(fresh.form->trackBar_sizebinary->value(), 25);
        QCOMPARE(b.rois.ROIs, a.rois.ROIs);
        QCOMPARE(b.rois.ROI_realsize, a.rois.ROI_realsize);
        // 2 is bottom and 4 is left, the walls setUpFully chose for the two ROIs.
        QCOMPARE(b.rois.ROI_targetline, std::vector<int>({2, 4}));
        QCOMPARE(b.rois.ROI_targetangle, std::vector<double>({12.5, 45.0}));
        QCOMPARE(fresh.form->comboBox_roianal->count(), 2);
        QVERIFY(fresh.form->groupBox3->isEnabled());
        QVERIFY(fresh.form->b_execanal->isEnabled());
        QVERIFY(fresh.form->cb_showboxarea->isChecked());
        QVERIFY(fresh.form->gb_determinesize->isEnabled());
        QCOMPARE(fresh.form->label_readfromsettingfile->text(), QStringLiteral("first.avi_setting.txt"));
        for (const char* item :
             {"水槽領域 (座標）", "水槽領域 (実寸）", "魚領域サイズ", "ROI（2個）", "実験日"})
            QVERIFY2(fresh.form->label41->text().contains(QString::fromUtf8(item)), item);
        // The labels keep the loaded file through a language switch, in the new language.
        fresh.form->englishToolStripMenuItem_Click();
        QCOMPARE(fresh.form->label_readfromsettingfile->text(), QStringLiteral("first.avi_setting.txt"));
        QVERIFY(fresh.form->label41->text().endsWith(
            QStringLiteral("Box (Coordinates), Box (Measures), Fish size, ROIs (2), Experiment date")));
        fresh.form->JapaneseToolStripMenuItem_Click();

        // Only the video's name differs between the two files.
        std::string expected = saved;
        // first.avi is 9 characters long. If the name were absent, find would return npos and
        // replace would throw.
        expected.replace(expected.find("first.avi"), 9, "second.avi");
        QCOMPARE(saveSettings(fresh, "second.avi_setting.txt"), expected);
    }

    void refusedFilesChangeNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        const QString good = QString::fromStdString(
            "VideoFileName:x.avi\r\nCoord&SizeOfMovie:0,0,640,480\r\nData:2020/01/01\r\n"
            "Coord&SizeOfAquarium:0,0,600,400\r\nPlainScaleOfAquarium:100,100\r\n"
            "Size&BrightnessOfFish:10,5,1,2.5,9\r\nNumberOfROI:1\r\n"
            "Coord&SizeOfROI TagetLine&Angle:\r\n1,2,3,4,1,30");
        QTest::newRow("not a settings file") << QStringLiteral("frame\thead_x\r\n0\t1") << "line 1";
        QTest::newRow("bad fish line") << QString(good).replace("2.5,9", "2.5") << "line 6";
        QTest::newRow("bad ROI line") << QString(good).replace("1,2,3,4,1,30", "1,2,3,4,9,30") << "line 9";
        QTest::newRow("missing ROI line")
            << QString(good).replace("NumberOfROI:1", "NumberOfROI:2") << "line 10";
        QTest::newRow("other frame size") << QString(good).replace("640,480", "320,240") << "line 2";
        QTest::newRow("good") << good << "";
    }

    void refusedFilesChangeNothing() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        WindowFixture f;
        setUpFully(f);
        f.form->englishToolStripMenuItem->setChecked(true);
        const SetUp before = SetUp::of(*f.form);
        const std::string path = f.dir.file("settings.txt");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the load reads it. Binary mode keeps the \r\n.
        std::ofstream(path, std::ios::binary) << text.toStdString();
        f.dialogs->openAnswers << QString::fromStdString(path);

        f.form->b_loadparameter_Click();

        if (named.isEmpty()) {
            QVERIFY(f.dialogs->messages.isEmpty());
            // Also shows that the snapshot notices a load; otherwise its equality after a refusal
            // would prove little.
            QVERIFY(!(SetUp::of(*f.form) == before));
            QCOMPARE(f.form->session.arena().aquarium.aquabox, cv::Rect(0, 0, 600, 400));
            return;
        }
        QCOMPARE(f.dialogs->messages.size(), 1);
        QVERIFY2(f.dialogs->messages[0].contains(named, Qt::CaseInsensitive),
                 qPrintable(f.dialogs->messages[0]));
        QVERIFY(f.dialogs->messages[0].contains("Nothing was changed"));
        QVERIFY(SetUp::of(*f.form) == before);
    }

    // The headless tracker given the window's settings file and background writes the result and
    // ROI analysis files the window saves after tracking and analysing the same video.
    void velkorTrackWithTheWindowsSettingsWritesTheWindowsFiles() {
        WindowFixture f;
        velkor::FishVideoOptions options;
        options.frames = 24;
        f.loadFishVideoReadyToTrack(options);
        Form1& form = *f.form;
        // 140 × 104 pixels over 70 × 52 mm is 2 pixels per millimetre both ways. The first ROI
        // below covers the left half, pixels (10, 8, 70, 104), and the second, (70, 28, 80, 60),
        // overlaps it by 5 mm.
        velkor::setAquariumBox(form.session.arena().aquarium, form.session.rois, cv::Rect(10, 8, 140, 104));
        form.aquariumBoxSet();
        typeInto(form.textBox_boxarea_width, "70");
        typeInto(form.textBox_boxarea_height, "52");
        form.session.arena().calibration.bin_threshold = 30;
        form.gb_ROI->setEnabled(true);
        addTypedRoi(form, 0, 0, 35, 52);
        addTypedRoi(form, 30, 10, 40, 30);
        form.rb_roiright->setChecked(true);
        form.tb_roiangle->setText("45.5");

        form.b_track_exec_Click();
        // Waiting for tracking_now alone could end before the run begins, so the number of marked
        // frames must reach the whole video as well.
        QVERIFY(f.waitUntil([&] {
            return !form.view_state.tracking_now &&
                   static_cast<int>(form.session.arena().results.head_marked.size()) ==
                       form.session.video.num_frames;
        }));
        const std::string settings = f.dir.file("fish.avi_setting.txt");
        saveSettings(f, "fish.avi_setting.txt");
        f.dialogs->saveAnswers << QString::fromStdString(f.dir.file("window_result.txt"));
        form.b_saveresultdata_Click();
        for (int n = 0; n < 2; ++n) {
            // Analysis and saving take no ROI number and work on the selected one, so the
            // selection comes first.
            form.comboBox_roianal->setCurrentIndex(n);
            form.b_execanal_Click();
            f.dialogs->saveAnswers << QString::fromStdString(
                f.dir.file("window_roi" + std::to_string(n) + ".txt"));
            form.b_save_roianal_Click();
        }
        const std::string background = f.dir.file("background.png");
        // PNG is lossless, so the program gets exactly the window's background. A lossy format
        // would shift pixel values and could change the results.
        QVERIFY(cv::imwrite(background, form.session.background.bcgdImg));
        const std::string out = f.dir.file("out");
        QVERIFY(std::filesystem::create_directory(out));

        const std::string command = std::string(VELKOR_TRACK_EXE) + " " + f.dir.file("fish.avi") +
                                    " --settings " + settings + " --background " + background +
                                    " --quiet --out " + out + " --roi-analysis " + out;
        QCOMPARE(std::system(command.c_str()), 0);
        QCOMPARE(readFile(out + "/fish.avi_tracking.txt"), readFile(f.dir.file("window_result.txt")));
        for (int n = 0; n < 2; ++n) {
            const std::size_t i = static_cast<std::size_t>(n);
            // The program names an analysis file after the ROI's millimetre rectangle. The two
            // rectangles differ, which keeps the two files apart.
            const std::string name =
                velkor::defaultRoiAnalysisName("fish.avi", form.session.rois.ROI_realsize[i]);
            const std::string window = readFile(f.dir.file("window_roi" + std::to_string(n) + ".txt"));
            // Two files with 0 at the end of every row would match as well, so at least one row
            // has to end in 1 or 2.
            QVERIFY(window.find("\t2\r\n") != std::string::npos ||
                    window.find("\t1\r\n") != std::string::npos);
            QCOMPARE(readFile(out + "/" + name), window);
        }
    }

    // No open answer is queued, so the dialog returns an empty name, which stands for cancel.
    // openAsked counts from the window's start and so includes the dialog raised during
    // setUpFully.
    void cancelledDialogChangesNothing() {
        WindowFixture f;
        setUpFully(f);
        const SetUp before = SetUp::of(*f.form);
        const QString log = f.log();
        f.form->b_loadparameter_Click();
        QCOMPARE(f.dialogs->openAsked, 2);
        QVERIFY(SetUp::of(*f.form) == before);
        QCOMPARE(f.log(), log);
    }
};

QTEST_MAIN(SettingsLoadTest)
#include "settings_load_test.moc"
