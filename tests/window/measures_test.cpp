/*
 * Checks the window's measures, joints, bouts and exports. Tests that need a tracked fish start
 * from a TrackedWindow, which generates a video, lets the headless tracker process it and reads
 * the result back through the open dialog, so window and tracker hold the same positions. A test
 * then calls the window's handlers in a working order: joints first, as the tail angle and the
 * bouts are derived from them, then the measures, then a save whose file name was queued as the
 * dialog's answer. Expected files come from the tracker's output or from calling the analysis
 * functions directly.
 */
#include <cmath>
#include <string>

#include <QAreaSeries>
#include <QChartView>
#include <QLineSeries>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "analysis/arena_analysis.h"
#include "cli/run_velkor_track.h"
#include "support/pose_reader.h"
#include "window_fixture.h"

namespace {

// A fish that stays in view in every frame, so the headless run flags no frame and both sides
// measure the same frames.
velkor::FishVideoOptions steadyFish() {
    velkor::FishVideoOptions o;
    o.width = 320;
    o.height = 240;
    o.frames = 36;
    return o;
}

// The window with the steady fish's video loaded and the headless tracker's results read back.
struct TrackedWindow : WindowFixture {
    velkor::FishVideo video;
    std::string background_png, result_file, cli_folder;

    // The order matters: the background comes from the loaded video and has to be on disk before
    // the tracker is started with it, and the output folder is created before the tracker writes
    // there. The result file is read back last, through the window's own load handler.
    explicit TrackedWindow(const velkor::FishVideoOptions& options = steadyFish()) {
        video = loadFishVideoReadyToTrack(options);
        background_png = dir.file("floor.png");
        cv::imwrite(background_png, form->session.background.bcgdImg);
        cli_folder = dir.file("cli");
        std::filesystem::create_directories(cli_folder);
        result_file = dir.file("cli/result.txt");
        const velkor::testing::ToolOutput run = velkor::testing::runVelkorTrack(
            dir, dir.file("fish.avi") + " --quiet --background " + background_png + " --out " + result_file +
                     " --suspicious " + dir.file("cli/lost.txt") + " --measures " + cli_folder +
                     " --pictures " + cli_folder);
        // qFatal ends the whole run. QVERIFY would only return from the constructor, and the test
        // would go on with a half-prepared window.
        if (run.status != 0) qFatal("velkor-track failed: %s", run.err.c_str());
        // The window reads the same background the tracker was given.
        form->session.background.bcgdImg = cv::imread(background_png, cv::IMREAD_GRAYSCALE);
        dialogs->openAnswers << QString::fromStdString(result_file);
        form->b_loadresultdata_Click();
    }

    // Queues the path, calls the given click handler and returns the path whether or not a file
    // was written, so callers check the file itself. The raw pointer from get() is needed because
    // smart pointers offer no ->* operator.
    std::string saveThrough(void (Form1::*handler)(), const std::string& name) {
        const std::string path = dir.file(name);
        dialogs->saveAnswers << QString::fromStdString(path);
        (form.get()->*handler)();
        return path;
    }
};

}  // namespace

class MeasuresTest : public QObject {
    Q_OBJECT

private slots:
    void revivedGroupsAndTheNewTabAtStartUp() {
        WindowFixture w;
        Form1& f = *w.form;
        // isHidden tells only whether a widget itself was hidden; isVisible would also be false
        // while the window is not on screen. The casts give the mixed widget types one common type
        // for the list.
        for (QWidget* shown :
             {static_cast<QWidget*>(f.gb_bonecalc), static_cast<QWidget*>(f.gb_referencepoint),
              static_cast<QWidget*>(f.b_getbone_frame), static_cast<QWidget*>(f.label6),
              static_cast<QWidget*>(f.cb_showrefpoint)})
            QVERIFY2(!shown->isHidden(), qPrintable(shown->objectName()));
        QVERIFY(!f.gb_bonecalc->isEnabled());
        QVERIFY(!f.gb_referencepoint->isEnabled());
        QCOMPARE(f.bonecalc_num_joints->minimum(), 2);
        QCOMPARE(f.bonecalc_num_joints->maximum(), 20);
        QCOMPARE(f.bonecalc_num_joints->value(), 7);
        QCOMPARE(f.tab->indexOf(f.tab_measures), 4);
        for (QPushButton* b : {f.b_save_measures, f.b_measures_to_clip, f.b_save_trajectory, f.b_save_heatmap,
                               f.b_save_speedplot, f.b_save_joints, f.b_save_bouts})
            QCOMPARE(b->parentWidget(), f.tab_measures);
        QVERIFY(f.chart_speed->parentWidget() == f.tab_measures);
        QVERIFY(f.chart_tail->parentWidget() == f.tab_measures);
        QVERIFY(f.chart_tail->isHidden());

        // Both languages, including the page title and the revived groups.
        const std::pair<QObject*, std::pair<const char*, const char*>> texts[] = {
            {f.tab_measures, {"解析", "Measures"}},
            {f.b_save_measures, {"解析結果保存", "Save measures"}},
            {f.b_save_joints, {"関節点", "Joints"}},
            {f.b_save_bouts, {"遊泳バウト", "Bouts"}},
            {f.gb_referencepoint, {"基準点の設定", "Reference point"}},
            {f.gb_bonecalc, {"骨格点の再計算", "Recalculating joints"}},
            {f.label6, {"表示フレームについて再計算", "Shown frame"}},
        };
        // The window starts in Japanese, so English goes first and the second pass shows that
        // switching back works too.
        f.englishToolStripMenuItem->trigger();
        for (const auto& [control, words] : texts)
            QCOMPARE(shownText(f, control), QString::fromUtf8(words.second));
        f.JapaneseToolStripMenuItem->trigger();
        for (const auto& [control, words] : texts)
            QCOMPARE(shownText(f, control), QString::fromUtf8(words.first));
    }

    // Enables the neighbouring groups directly, without a video: the reference point group follows
    // gb_boxarea, and the joint group follows gb_detecterror in both directions.
    void revivedGroupsFollowTheirNeighbours() {
        WindowFixture w;
        Form1& f = *w.form;
        f.gb_boxarea->setEnabled(true);
        QVERIFY(f.gb_referencepoint->isEnabled());
        f.gb_detecterror->setEnabled(true);
        QVERIFY(f.gb_bonecalc->isEnabled());
        f.gb_detecterror->setEnabled(false);
        QVERIFY(!f.gb_bonecalc->isEnabled());
    }

    void referencePointIsSetByAClickAndMeasured() {
        TrackedWindow w;
        Form1& f = *w.form;
        QVERIFY(f.gb_referencepoint->isEnabled() == f.gb_boxarea->isEnabled());
        f.button1_Click();
        // While a click on the picture is awaited the tab control is locked; finishing the click
        // unlocks it.
        QVERIFY(!f.tab->isEnabled());
        f.pictureBox_MouseDown(320, 240, Qt::LeftButton);
        f.pictureBox_MouseUp(320, 240, Qt::LeftButton);
        QVERIFY(f.tab->isEnabled());
        QVERIFY(f.session.arena().aquarium.reference_point_set);
        // The view shows the 320 × 240 video at 640 × 480, so (320, 240) in the view is (160, 120)
        // in the video.
        QCOMPARE(f.session.arena().aquarium.refpoint, cv::Point(160, 120));
        QVERIFY(f.cb_showrefpoint->isChecked());

        // The measures are computed by this call, so it has to come after the point is set.
        f.b_exec_measures_Click();
        const velkor::Measures& m = f.shownMeasures();
        QCOMPARE(int(m.frames.size()), 36);
        // The aquarium is the whole 320 × 240 frame at 150 × 150 mm: the point sits at (75, 75) mm.
        const velkor::FrameMeasure& first = m.frames.front();
        QVERIFY(first.usable);
        // 160 of 320 pixels at 150 mm give 75 mm, and 120 of 240 likewise. The distance is taken
        // after scaling because the axes have different scales, 150/320 and 150/240 mm per pixel.
        const double expected = std::hypot(first.head_mm.x - 75.0, first.head_mm.y - 75.0);
        QVERIFY(std::abs(first.reference_mm - expected) < 1e-6);
        QVERIFY(!f.label_measures_summary->text().isEmpty());
    }

    // A fish that lies still for over two seconds freezes once: the summary says so and the speed
    // plot shades the episode; the steady swimmer has no such band.
    void freezingIsSummedUpAndShadedOnTheSpeedPlot() {
        velkor::FishVideoOptions resting = steadyFish();
        resting.frames = 100;
        resting.rest_fraction = 0.8;
        for (const auto& [options, episodes] : {std::pair{steadyFish(), 0}, std::pair{resting, 1}}) {
            TrackedWindow w(options);
            Form1& f = *w.form;
            // The summary is compared with an English phrase below, so the language is set before
            // it is written.
            f.englishToolStripMenuItem_Click();
            f.b_exec_measures_Click();
            QCOMPARE(f.shownMeasures().summary.freezing_episodes, episodes);
            QVERIFY2(f.label_measures_summary->text().contains(QStringLiteral("freezing %1 ×").arg(episodes)),
                     qPrintable(f.label_measures_summary->text()));
            int bands = 0;
            // The chart's list may hold series of other kinds, such as lines; the cast gives null
            // for those, so only shaded areas are counted.
            for (QAbstractSeries* series : f.chart_speed->chart()->series())
                if (auto* band = qobject_cast<QAreaSeries*>(series)) {
                    ++bands;
                    QCOMPARE(band->objectName(), QStringLiteral("freezing"));
                    // Over the fish's 80 frames of rest, give or take the few frames an end may be off by.
                    const QList<QPointF> upper = band->upperSeries()->points();
                    QVERIFY2(upper.front().x() <= 0.2, qPrintable(QString::number(upper.front().x())));
                    // The x values are seconds. At 30 frames a second the 80 frames would last
                    // 2.67 s, and the limits of 2.5 and 2.85 s leave about five frames either way.
                    QVERIFY2(upper.back().x() >= 2.5 && upper.back().x() <= 2.85,
                             qPrintable(QString::number(upper.back().x())));
                }
            QCOMPARE(bands, episodes);
        }
    }

    void jointsOfAllFramesAndOfTheShownFrame() {
        TrackedWindow w;
        Form1& f = *w.form;
        QVERIFY(f.gb_bonecalc->isEnabled());
        // The joints are computed in the background: the call returns while the work goes on, and
        // the group stays disabled until it ends.
        f.b_getbone_all_Click();
        QVERIFY(f.computingJoints());
        QVERIFY(!f.gb_bonecalc->isEnabled());
        QVERIFY(w.waitUntil([&] { return !f.computingJoints(); }));
        QVERIFY(f.gb_bonecalc->isEnabled());
        const auto joints = f.validJoints();
        // Frames without valid joints are left out of the map, so up to six of the 36 may be
        // absent.
        QVERIFY(joints.size() >= 30);
        for (const auto& [frame, points] : joints) {
            QCOMPARE(int(points.size()), 7);
            const cv::Point head = f.session.arena().results.headAt(frame);
            QVERIFY(std::hypot(points.front().x - head.x, points.front().y - head.y) < 1.0);
        }

        // The shown frame again with another count; a corrected frame's joints are stale.
        f.bonecalc_num_joints->setValue(4);
        f.b_getbone_frame_Click();
        QCOMPARE(int(f.shownJoints().size()), 4);
        const int shown = f.session.video.iframe_now;
        // Joints belong to the head and tail they were computed from. Moving the head by 3 pixels
        // makes them stale, so neither accessor returns them any more.
        f.session.arena().results.heads[shown] += cv::Point(3, 0);
        QVERIFY(f.shownJoints().empty());
        QVERIFY(!f.validJoints().count(shown));

        const std::string path = w.saveThrough(&Form1::b_save_joints_Click, "joints.txt");
        const std::string text = velkor::testing::readFile(path);
        QCOMPARE(int(std::count(text.begin(), text.end(), '\n')), int(f.validJoints().size()));
        QCOMPARE(int(std::count(text.begin(), text.end(), '\r')), int(f.validJoints().size()));
        // The shown frame with its four joints is stale and not in the file, so whichever frame
        // comes first has seven points.
        const std::string line = text.substr(0, text.find("\r\n"));
        QCOMPARE(int(std::count(line.begin(), line.end(), '\t')), 14);  // frame, then 7 × (x, y)
    }

    // The tail angle is plotted once there are joints, and the bouts are saved from them.
    void boutsOfTheJoints() {
        TrackedWindow w;
        Form1& f = *w.form;
        // There are no joints yet: the handler gives a message and returns before asking for a
        // file name.
        f.b_save_bouts_Click();
        QCOMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(w.dialogs->saveAsked, 0);

        f.bonecalc_num_joints->setValue(11);
        f.b_getbone_all_Click();
        QVERIFY(w.waitUntil([&] { return !f.computingJoints(); }));
        // Runs after the joints are ready, since the tail angle of a frame is taken from them.
        f.b_exec_measures_Click();
        QVERIFY(!f.chart_tail->isHidden());
        QVERIFY(f.chart_speed->width() + f.chart_tail->width() <= 464);
        QVERIFY(!f.chart_tail->chart()->series().isEmpty());
        const velkor::Measures& m = f.shownMeasures();
        QVERIFY(std::any_of(m.frames.begin(), m.frames.end(), [](const velkor::FrameMeasure& frame) {
            return !std::isnan(frame.tail_angle_deg);
        }));

        const std::string path = w.saveThrough(&Form1::b_save_bouts_Click, "bouts.csv");
        QCOMPARE(w.dialogs->lastSaveDefaultName, QStringLiteral("fish.avi_bouts.csv"));
        // Still the one message from the first attempt, so this save raised none.
        QCOMPARE(w.dialogs->messages.size(), 1);
        const std::string text = velkor::testing::readFile(path);
        QVERIFY(text.starts_with(
            "bout,start_frame,end_frame,duration_s,max_tail_angle_deg,beats,distance_mm\r\n"));
        QVERIFY(text == velkor::boutsCsv(m.bouts));

        // A folder that is not there: the failure is told.
        w.dialogs->saveAnswers << QString::fromStdString(w.dir.file("missing/bouts.csv"));
        f.b_save_bouts_Click();
        QCOMPARE(w.dialogs->messages.size(), 2);

        // Several arenas: the bouts of the well in focus, where its joints were computed, go under
        // the name chosen.
        f.session.arenas.push_back(f.session.arenas.front());
        // The copied arena makes this a plate of two, yet the file appears under the chosen name
        // with unchanged contents, and arena 0 gets no file of its own as it does when the
        // measures are saved.
        const std::string named = w.saveThrough(&Form1::b_save_bouts_Click, "plate_bouts.csv");
        QVERIFY(velkor::testing::readFile(named) == text);
        QVERIFY(!std::filesystem::exists(velkor::arenaMeasuresPathFor(named, 0)));
    }

    // Eleven points along the body, as the larval bout analyses read them: the pose file holds
    // head, nine joints and tail, the joints as computed.
    void poseFileCarriesTheJoints() {
        TrackedWindow w;
        Form1& f = *w.form;
        f.bonecalc_num_joints->setValue(11);
        f.b_getbone_all_Click();
        QVERIFY(w.waitUntil([&] { return !f.computingJoints(); }));
        const auto joints = f.validJoints();
        QVERIFY(!joints.empty());

        const std::string path = w.saveThrough(&Form1::b_savepose_h5_Click, "pose.h5");
        const velkor::testing::PoseRead read = velkor::testing::readPose("h5", path);
        QVERIFY2(read.status == 0, read.output.c_str());
        QCOMPARE(QString::fromStdString(read.headers.at("node_names")),
                 QStringLiteral("head joint1 joint2 joint3 joint4 joint5 joint6 joint7 joint8 joint9 tail"));
        for (int frame = 0; frame < f.session.video.num_frames; ++frame) {
            const auto found = joints.find(frame);
            for (int j = 1; j <= 9; ++j) {
                const velkor::testing::PoseRead::Point p =
                    read.points.at({"fish/joint" + std::to_string(j), frame});
                // A frame without valid joints is still in the file, with NaN as its position and
                // 0 as its score, so the file covers every frame of the video.
                if (found == joints.end()) {
                    QVERIFY(std::isnan(p.x) && p.score == 0.0);
                    continue;
                }
                // Index 0 of the computed points is the head and index 10 the tail, so joint j is
                // simply element j.
                QCOMPARE(p.x, found->second[j].x);
                QCOMPARE(p.y, found->second[j].y);
                QCOMPARE(p.score, 1.0);
            }
        }
    }

    // The same results give the same files in the window and in the headless tracker.
    void windowAndTrackerWriteTheSameFiles() {
        TrackedWindow w;
        // An empty list shows that the tracker flagged no frame, which the comparison relies on:
        // with flagged frames the two sides might not measure the same ones.
        QVERIFY(velkor::testing::readFile(w.dir.file("cli/lost.txt")).empty());
        // Each handler is paired with the name the dialog should suggest, which is also the name
        // the tracker gives its own file.
        const std::pair<void (Form1::*)(), std::string> saves[] = {
            {&Form1::b_save_trajectory_Click, "fish.avi_trajectory.png"},
            {&Form1::b_save_heatmap_Click, "fish.avi_heatmap.png"},
            {&Form1::b_save_measures_Click, "fish.avi_measures.csv"},
        };
        for (const auto& [handler, name] : saves) {
            const std::string mine = w.saveThrough(handler, name);
            QCOMPARE(QString::fromStdString(w.dialogs->lastSaveDefaultName.toStdString()),
                     QString::fromStdString(name));
            const std::string theirs = velkor::testing::readFile(w.cli_folder + "/" + name);
            QVERIFY2(!theirs.empty(), name.c_str());
            QVERIFY2(velkor::testing::readFile(mine) == theirs, name.c_str());
        }
        // No dialog asked for this one: saving the measures writes the summary beside the chosen
        // file.
        QVERIFY(velkor::testing::readFile(w.dir.file("fish.avi_summary.csv")) ==
                velkor::testing::readFile(w.cli_folder + "/fish.avi_summary.csv"));

        w.form->b_measures_to_clip_Click();
        QVERIFY(w.dialogs->clipboard.startsWith(QStringLiteral("video,frames,")));
        QVERIFY(!w.dialogs->clipboard.contains(QLatin1Char('\r')));
        const std::string plot = w.saveThrough(&Form1::b_save_speedplot_Click, "speed.png");
        QVERIFY(!cv::imread(plot).empty());
    }

    // Two arenas: a square tank whose fish swims right and a round well whose fish stays put.
    void severalArenasWriteTheirFilesAndShowThePlate() {
        WindowFixture w;
        w.loadNumberedVideo(60);
        Form1& f = *w.form;
        f.session.arenas.resize(2);
        for (int n = 0; n < 2; ++n) {
            velkor::Arena& a = f.session.arenas[std::size_t(n)];
            // Arena 0 covers x from 0 to 159 and arena 1 from 160 to 319. 160 × 240 pixels stand
            // for a real size of 80 × 120, so a pixel is half a unit in both directions.
            a.aquarium.aquabox = cv::Rect(160 * n, 0, 160, 240);
            a.aquarium.boxarea_realsize = {80, 120};
            a.results = velkor::TrackResults::empty(60);
            for (int frame = 0; frame < 60; ++frame) {
                // The first fish moves one pixel a frame from x = 20 to 79, the second stays at
                // (240, 120), the centre of its well. The tail is 8 pixels to the left of the
                // head, so both face right.
                const cv::Point head(n == 0 ? 20 + frame : 240, 120);
                a.results.heads[frame] = head;
                a.results.tails[frame] = head - cv::Point(8, 0);
                a.results.head_marked.insert(frame);
                a.results.tail_marked.insert(frame);
            }
        }
        f.session.arenas[1].shape = velkor::ArenaShape::Circle;
        f.session.arenas[0].results.suspecious_frame = {40, 41};
        // The bin of one second has to agree with the 1.0 passed to the CSV functions below.
        f.numericUpDown_bin->setValue(1);

        f.b_exec_measures_Click();
        // With more than one arena the plate picture takes the place of the heat map.
        QVERIFY(!f.pictureBox_plate->isHidden());
        QVERIFY(f.pictureBox_heatmap->isHidden());
        QVERIFY(cv::countNonZero(f.pictureBox_plate->shown().reshape(1)) > 0);

        const std::string measures = w.dir.file("clip.avi_measures.csv");
        w.dialogs->saveAnswers << QString::fromStdString(measures);
        f.b_save_measures_Click();
        QCOMPARE(w.dialogs->lastSaveDefaultName, QStringLiteral("clip.avi_measures.csv"));
        QVERIFY(w.dialogs->messages.isEmpty());
        // The expected values are computed straight from the session by the analysis functions, so
        // the checks below cover the window's file names and writing, not the formulas.
        const std::vector<velkor::Measures> m =
            velkor::measureArenas(f.session.video, f.session.arenas, f.session.rois, {});
        const double fps = velkor::analysisFps(f.session.video);
        for (int n = 0; n < 2; ++n)
            QVERIFY(velkor::testing::readFile(w.dir.file(velkor::arenaMeasuresName("clip.avi", n))) ==
                    velkor::frameMeasuresCsv("clip.avi", m[std::size_t(n)]));
        QVERIFY(velkor::testing::readFile(w.dir.file("clip.avi_summary.csv")) ==
                velkor::arenaSummaryCsv("clip.avi", m, fps, 1.0));
        QVERIFY(velkor::testing::readFile(w.dir.file("clip.avi_activity.csv")) ==
                velkor::activityCsv(m, fps, 1.0));
        const cv::Mat plate = cv::imread(w.dir.file("clip.avi_plate.png"));
        const cv::Mat expected =
            velkor::platePicture(f.session.video, f.session.background, f.session.arenas, m);
        // Sizes are compared first because cv::norm throws on images of different size. PNG is
        // lossless, so the difference must be exactly 0.
        QVERIFY(!plate.empty() && plate.size() == expected.size());
        QCOMPARE(cv::norm(plate, expected, cv::NORM_INF), 0.0);
        QVERIFY(!std::filesystem::exists(measures));  // its arenas' files stand in its place

        f.b_measures_to_clip_Click();
        QVERIFY(w.dialogs->clipboard.startsWith(QStringLiteral("video,arena,frames,")));
        // One header line and one line for each of the two arenas.
        QCOMPARE(w.dialogs->clipboard.count(QLatin1Char('\n')), 3);

        // A folder that is not there: the failure is told and nothing is logged as saved.
        const QString log_before = w.log();
        w.dialogs->saveAnswers << QString::fromStdString(w.dir.file("missing/clip.avi_measures.csv"));
        f.b_save_measures_Click();
        QCOMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(w.log(), log_before);

        f.englishToolStripMenuItem->trigger();
        QCOMPARE(shownText(f, f.label_bin), QStringLiteral("Bin (s)"));
        f.JapaneseToolStripMenuItem->trigger();
        QCOMPARE(shownText(f, f.label_bin), QStringLiteral("区間(秒)"));
    }

    // Loading fills in positions but marks none, so there is nothing to export or to compute
    // joints from. Each call gives one message; no save dialog opens and no computation starts.
    void exportsWithoutResultsSayWhy() {
        WindowFixture w;
        w.loadNumberedVideo(5);
        w.form->b_save_trajectory_Click();
        w.form->b_getbone_all_Click();
        QCOMPARE(w.dialogs->messages.size(), 2);
        QCOMPARE(w.dialogs->saveAsked, 0);
        QVERIFY(!w.form->computingJoints());
    }
};

QTEST_MAIN(MeasuresTest)
#include "measures_test.moc"
