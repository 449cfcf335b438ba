#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <set>
#include <sstream>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <opencv2/core.hpp>

#include "display/fitted_view.h"
#include "results/result_export.h"
#include "workset/arena_layout.h"
#include "synth/plate_video.h"
#include "synth/real_plate_video.h"
#include "window/window_fixture.h"

namespace {

// The main view point showing video point p (not zoomed).
cv::Point viewPoint(const Form1& f, cv::Point2d p) {
    const velkor::FittedView fit = velkor::fitPicture({0, 0, f.session.video.width0, f.session.video.height0},
                                                      {f.pictureBox->width(), f.pictureBox->height()});
    const cv::Point2d v = fit.toView(p);
    return {cvRound(v.x), cvRound(v.y)};
}

// A drag on the main view from video point a to video point b.
void drag(Form1& f, cv::Point2d a, cv::Point2d b) {
    const cv::Point from = viewPoint(f, a), to = viewPoint(f, b);
    f.pictureBox_MouseDown(from.x, from.y, Qt::LeftButton);
    f.pictureBox_MouseMove(to.x, to.y, Qt::LeftButton);
    f.pictureBox_MouseUp(to.x, to.y, Qt::LeftButton);
}

// Writes and loads the plate, with its empty plate as the background and the fish size of its
// first fish, as the run reads them.
velkor::PlateVideo loadPlate(WindowFixture& w, const velkor::PlateVideoOptions& options) {
    velkor::PlateVideo plate;
    const std::string path = w.dir.file("plate.avi");
    if (!velkor::writePlateVideo(path, options, &plate)) return plate;
    w.load(QString::fromStdString(path));
    Form1& f = *w.form;
    f.session.background.bcgdImg = velkor::emptyPlateGrey(options);
    f.session.background.background_set = true;
    bool sized = false;
    for (const velkor::FishVideo& well : plate.truth)
        for (const velkor::FishPose& p : well.truth)
            if (p.present && !sized) {
                f.session.arena().calibration.size_fish = p.area;
                sized = true;
            }
    f.gb_boxarea->setEnabled(true);
    f.gb_tracking->setEnabled(true);
    return plate;
}

void grid(Form1& f, int rows, int cols, const cv::Rect& outer) {
    f.numericUpDown_arena_rows->setValue(rows);
    f.numericUpDown_arena_cols->setValue(cols);
    QTest::mouseClick(f.b_set_arenas, Qt::LeftButton);
    drag(f, outer.tl(), outer.br());
}

bool track(WindowFixture& w) {
    QTest::mouseClick(w.form->b_track_exec, Qt::LeftButton);
    return w.waitUntil([&] { return !w.form->view_state.tracking_now; });
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<cv::Rect> boxes(const Form1& f) {
    std::vector<cv::Rect> out;
    for (const velkor::Arena& a : f.session.arenas) out.push_back(a.aquarium.aquabox);
    return out;
}

cv::Point2d centreOf(const cv::Rect& r) { return {r.x + r.width / 2.0, r.y + r.height / 2.0}; }

// The largest distance between the centres of the boxes and the points, pairwise; infinite when
// their numbers differ.
double worstCentreOffset(const std::vector<cv::Rect>& found, const std::vector<cv::Point2d>& truth) {
    if (found.size() != truth.size()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t n = 0; n < found.size(); ++n)
        worst = std::max(worst, cv::norm(centreOf(found[n]) - truth[n]));
    return worst;
}

// Each generated tank sits inside its cell, so the arenas found on the plate lie in the cells,
// centred on them.
void verifyArenasInCells(const Form1& f, const std::vector<cv::Rect>& cells) {
    std::vector<cv::Point2d> centres;
    for (const cv::Rect& c : cells) centres.push_back(centreOf(c));
    QVERIFY(worstCentreOffset(boxes(f), centres) <= 3.0);
    for (std::size_t n = 0; n < cells.size(); ++n) QCOMPARE(boxes(f)[n] & cells[n], boxes(f)[n]);
}

// Every well's head stays inside its well and lies within 4 pixels of the drawn one in nine
// frames of ten where a fish is drawn.
void verifyHeadsFollowTruth(const Form1& f, const velkor::PlateVideo& plate) {
    for (std::size_t n = 0; n < plate.truth.size(); ++n) {
        const velkor::Arena& arena = f.session.arenas[n];
        int near = 0, present = 0;
        for (std::size_t i = 0; i < plate.truth[n].truth.size(); ++i) {
            const velkor::FishPose& truth = plate.truth[n].truth[i];
            if (!truth.present) continue;
            ++present;
            const cv::Point head = arena.results.headAt(int(i));
            QVERIFY2(velkor::insideArena(arena, head),
                     qPrintable(QString("arena %1 frame %2").arg(n).arg(i)));
            if (cv::norm(cv::Point2d(head) - truth.head) <= 4.0) ++near;
        }
        QVERIFY2(near >= present * 9 / 10,
                 qPrintable(QString("arena %1: %2 of %3").arg(n).arg(near).arg(present)));
    }
}

// The grid boxes and the round-wells box show the arenas as they are.
void verifyGridShown(const Form1& f, int rows, int cols, bool round) {
    QCOMPARE(f.numericUpDown_arena_rows->value(), rows);
    QCOMPARE(f.numericUpDown_arena_cols->value(), cols);
    QCOMPARE(f.cb_arena_circle->isChecked(), round);
}

// Every frame the timeline marks red is one where the fish of an occupied well was lost.
void verifyRedOnlyWhereAFishWasLost(const Form1& f, const std::vector<int>& empty_wells) {
    for (int frame : f.lostFrames()) {
        bool lost = false;
        for (std::size_t n = 0; n < f.session.arenas.size(); ++n) {
            const std::vector<int>& flagged = f.session.arenas[n].results.suspecious_frame;
            if (std::find(empty_wells.begin(), empty_wells.end(), int(n)) == empty_wells.end() &&
                std::find(flagged.begin(), flagged.end(), frame) != flagged.end())
                lost = true;
        }
        QVERIFY2(lost, qPrintable(QString("frame %1 is red").arg(frame)));
    }
}

// A small real-like plate (2 × 3 round wells, a little turned) written and loaded, with its empty
// plate as the background.
velkor::RealPlate loadRealPlate(WindowFixture& w, velkor::RealPlateOptions& options) {
    options = velkor::smallRealPlate();
    options.frames = 20;
    options.empty_wells = {};
    velkor::RealPlate plate;
    const std::string path = w.dir.file("real_plate.avi");
    if (!velkor::writeRealPlateVideo(path, options, &plate)) return plate;
    w.load(QString::fromStdString(path));
    Form1& f = *w.form;
    f.session.background.bcgdImg = velkor::emptyRealPlateGrey(options, plate);
    f.session.background.background_set = true;
    f.gb_boxarea->setEnabled(true);
    return plate;
}

std::vector<cv::Point2d> wellCentres(const velkor::RealPlate& plate) {
    std::vector<cv::Point2d> out;
    for (const velkor::RealPlateWell& well : plate.wells) out.push_back(well.centre);
    return out;
}

// A lit floor without any well, as a background of an open tank would be.
cv::Mat noWellsBackground(cv::Size size) {
    cv::Mat grey(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            grey.at<uchar>(y, x) = cv::saturate_cast<uchar>(150 + x / 8 - y / 10);
    return grey;
}

}  // namespace

class ArenasTest : public QObject {
    Q_OBJECT

private slots:
    // A 2 × 3 plate set by one drag, tracked and saved: every fish is found in its own well, near
    // where it swims, and each arena gets its file beside the table of all of them.
    void plateGridIsTrackedAndSavedPerArena() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        options.rows = 2;
        options.cols = 3;
        options.cell = 100;
        options.frames = 30;
        const velkor::PlateVideo plate = loadPlate(w, options);
        QCOMPARE(int(plate.wells.size()), 6);

        grid(f, 2, 3, {0, 0, 300, 200});
        verifyArenasInCells(f, plate.wells);
        const std::vector<cv::Rect> set = boxes(f);
        f.textBox_boxarea_width->setText("12");
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Return);
        for (const velkor::Arena& a : f.session.arenas) QCOMPARE(a.aquarium.boxarea_realsize.x, 12);

        QVERIFY(track(w));
        QVERIFY(w.log().contains(QStringLiteral("トラッキングが完了しました")));
        QVERIFY(!w.log().contains(QStringLiteral("魚が見つかりません")));
        verifyHeadsFollowTruth(f, plate);

        // Saved through the usual dialog: the files go beside the name chosen, which itself is not written.
        const std::string chosen = w.dir.file("chosen.txt");
        w.dialogs->saveAnswers << QString::fromStdString(chosen);
        QTest::mouseClick(f.b_saveresultdata, Qt::LeftButton);
        QVERIFY(!QFile::exists(QString::fromStdString(chosen)));
        for (int n = 0; n < 6; ++n) {
            const std::string text = readFile(
                w.dir.file(velkor::arenaTrackingResultName(f.session.video.filename_nopath, n, false)));
            const cv::Rect& r = set[std::size_t(n)];
            const std::string aquarium = "Aquarium(xywh):\t" + std::to_string(r.x) + "\t" +
                                         std::to_string(r.y) + "\t" + std::to_string(r.width) + "\t" +
                                         std::to_string(r.height) + "\r\n";
            QVERIFY2(text.rfind(aquarium, 0) == 0, text.substr(0, 60).c_str());
            const cv::Point head = f.session.arenas[std::size_t(n)].results.headAt(7);
            QVERIFY(text.find("\r\n7\t" + std::to_string(head.x) + "\t" + std::to_string(head.y) + "\t") !=
                    std::string::npos);
        }
        // The table: a row per arena and frame, each holding that arena's head and tail.
        std::istringstream table(
            readFile(w.dir.file(velkor::arenasCsvName(f.session.video.filename_nopath))));
        std::string line;
        std::getline(table, line);
        QCOMPARE(line, std::string("arena,frame,head_x,head_y,tail_x,tail_y,lost"));
        std::set<std::pair<int, int>> seen;
        while (std::getline(table, line)) {
            int arena = 0, frame = 0, hx = 0, hy = 0, tx = 0, ty = 0, lost = 0;
            QCOMPARE(
                std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d,%d", &arena, &frame, &hx, &hy, &tx, &ty, &lost),
                7);
            const velkor::TrackResults& r = f.session.arenas[std::size_t(arena - 1)].results;
            QCOMPARE(cv::Point(hx, hy), r.headAt(frame));
            QCOMPARE(cv::Point(tx, ty), r.tailAt(frame));
            QVERIFY(seen.insert({arena, frame}).second);
        }
        QCOMPARE(int(seen.size()), 6 * options.frames);
        QVERIFY(w.log().endsWith(QStringLiteral("・トラッキング結果を保存しました: 6 区画 (") +
                                 QString::fromStdString(w.dir.path()) + QStringLiteral(")")));
        // The clipboard takes the same table, with line feeds only.
        f.b_result_to_clip->click();
        QString table_text = QString::fromStdString(
            readFile(w.dir.file(velkor::arenasCsvName(f.session.video.filename_nopath))));
        QCOMPARE(w.dialogs->clipboard, table_text.remove(QLatin1Char('\r')));

        // Arenas are redrawn over results only when the user agrees to lose them.
        QTest::mouseClick(f.b_set_arenas, Qt::LeftButton);
        QCOMPARE(w.dialogs->questions.size(), 1);
        QCOMPARE(boxes(f), set);
        QVERIFY(f.view_state.tracking_done);
        w.dialogs->yesNoAnswers << true;
        QTest::mouseClick(f.b_set_arenas, Qt::LeftButton);
        drag(f, {0, 0}, {200, 100});
        QCOMPARE(int(f.session.arenas.size()), 6);
        QVERIFY(boxes(f) != set);
        QVERIFY(!f.view_state.tracking_done);
        QVERIFY(!f.gb_saveresult->isEnabled());
        for (const velkor::Arena& a : f.session.arenas) QVERIFY(a.results.head_marked.empty());
    }

    // A click corrects the fish of the well under the pointer, also in the view zoomed to the well
    // the pointer was over, and an undo takes it back from that well.
    void clickCorrectsTheArenaUnderThePointer() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        options.rows = 1;
        options.cols = 3;
        options.frames = 8;
        const velkor::PlateVideo plate = loadPlate(w, options);
        grid(f, 1, 3, {0, 0, 300, 100});
        QVERIFY(track(w));
        w.showFrame(3);
        const std::vector<velkor::Arena> tracked = f.session.arenas;

        const cv::Point in_third = viewPoint(f, {250, 40});
        f.pictureBox_MouseDown(in_third.x, in_third.y, Qt::LeftButton);
        QVERIFY(std::abs(f.session.arenas[2].results.headAt(3).x - 250) <= 1);
        QCOMPARE(f.session.arenas[0].results, tracked[0].results);
        QCOMPARE(f.session.arenas[1].results, tracked[1].results);

        // Over the middle well, then zoomed: the view shows it, and a click in it lands there.
        const cv::Point over_middle = viewPoint(f, {150, 50});
        f.pictureBox_MouseMove(over_middle.x, over_middle.y, Qt::NoButton);
        f.cb_zoomin->setEnabled(true);
        f.cb_zoomin->setChecked(true);
        QCOMPARE(f.zoomBox(), f.session.arenas[1].aquarium.aquabox);
        QCOMPARE(f.zoomBox() & plate.wells[1], f.zoomBox());
        const cv::Point centre(f.pictureBox->width() / 2, f.pictureBox->height() / 2);
        w.showFrame(4);
        f.pictureBox_MouseDown(centre.x, centre.y, Qt::RightButton);
        QVERIFY(cv::norm(f.session.arenas[1].results.tailAt(4) - cv::Point(150, 50)) <= 1.5);

        f.undoCorrection();
        QCOMPARE(f.session.arenas[1].results, tracked[1].results);
        QVERIFY(!(f.session.arenas[2].results == tracked[2].results));
        f.undoCorrection();
        QCOMPARE(f.session.arenas[2].results, tracked[2].results);
    }

    // Arenas added one at a time, cleared back to the aquarium, added again; an empty well is
    // logged as such and stays out of the error list.
    void addClearAndEmptyWell() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        options.rows = 1;
        options.cols = 2;
        options.frames = 12;
        options.empty_wells = {1};
        const velkor::PlateVideo plate = loadPlate(w, options);

        QTest::mouseClick(f.b_set_boxarea, Qt::LeftButton);
        drag(f, {10, 10}, {190, 90});
        const cv::Rect aquarium = f.session.arena().aquarium.aquabox;
        QCOMPARE(aquarium, cv::Rect(10, 10, 180, 80));

        const auto addWells = [&] {
            for (const cv::Rect& well : plate.wells) {
                QTest::mouseClick(f.b_add_arena, Qt::LeftButton);
                drag(f, well.tl(), well.br());
            }
        };
        addWells();
        QCOMPARE(boxes(f), plate.wells);
        // The single aquarium's tool waits until the arenas are cleared.
        const qsizetype messages = w.dialogs->messages.size();
        QTest::mouseClick(f.b_set_boxarea, Qt::LeftButton);
        QCOMPARE(w.dialogs->messages.size(), messages + 1);
        QVERIFY(!f.session.arena().aquarium.setting_box_area);

        QTest::mouseClick(f.b_clear_arenas, Qt::LeftButton);
        QCOMPARE(boxes(f), std::vector<cv::Rect>{aquarium});

        f.cb_arena_circle->setChecked(true);
        addWells();
        for (const velkor::Arena& a : f.session.arenas) QCOMPARE(a.shape, velkor::ArenaShape::Circle);
        QVERIFY(track(w));
        QVERIFY(w.log().contains(QStringLiteral("・区画 2: 魚が見つかりません")));
        QVERIFY(!w.log().contains(QStringLiteral("・区画 1: 魚が見つかりません")));
        const std::vector<int> first_lost(f.session.arenas[0].results.suspecious_frame.begin(),
                                          f.session.arenas[0].results.suspecious_frame.end());
        std::vector<int> sorted = first_lost;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        QCOMPARE(f.session.arena().results.jump_frame, sorted);
    }

    // A plate whose first well is empty calibrates each well on its own (Auto, then Set size):
    // the empty well takes the others' size and every fish is tracked; a second run cancelled
    // early paints no frame red for the empty well.
    void emptyFirstWellCalibratesAndTracksEveryWell() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        options.frames = 30;
        options.empty_wells = {0};
        const velkor::PlateVideo plate = loadPlate(w, options);
        grid(f, 2, 3, {0, 0, 300, 200});
        f.b_startsize_Click();
        f.b_autosize_Click();
        f.b_setsize_Click();
        QVERIFY(f.gb_tracking->isEnabled());
        for (std::size_t n = 1; n < 6; ++n) {
            const int area = plate.truth[n].truth[0].area;
            const int size = f.session.arenas[n].calibration.size_fish;
            QVERIFY2(size > area / 2 && size < area * 2,
                     qPrintable(QString("well %1: %2 for %3").arg(n + 1).arg(size).arg(area)));
        }
        QVERIFY(w.log().contains(QStringLiteral("・区画 1 は魚1匹を測れないため中央値を使います")));

        QVERIFY(track(w));
        QVERIFY(w.log().contains(QStringLiteral("・区画 1: 魚が見つかりません")));
        for (int n = 2; n <= 6; ++n)
            QVERIFY(!w.log().contains(QStringLiteral("・区画 %1: 魚が見つかりません").arg(n)));
        velkor::PlateVideo occupied = plate;
        occupied.truth[0].truth.clear();
        verifyHeadsFollowTruth(f, occupied);
        verifyRedOnlyWhereAFishWasLost(f, {0});

        // Cancelled as soon as the first frames came back: only those were searched, all of the
        // empty well's lost, and yet no frame is red for it.
        for (velkor::Arena& arena : f.session.arenas)
            arena.results = velkor::TrackResults::empty(options.frames);
        const qsizetype before = w.log().size();
        QTest::mouseClick(f.b_track_exec, Qt::LeftButton);
        QVERIFY(w.waitUntil([&] { return !f.session.arenas[0].results.head_marked.empty(); }));
        if (f.view_state.tracking_now) QTest::mouseClick(f.b_track_exec, Qt::LeftButton);
        QVERIFY(w.waitUntil([&] {
            const QString run = w.log().mid(before);
            return run.contains(QStringLiteral("キャンセルされました")) ||
                   run.contains(QStringLiteral("トラッキングが完了しました"));
        }));
        QVERIFY(!f.session.arenas[0].results.suspecious_frame.empty());
        verifyRedOnlyWhereAFishWasLost(f, {0});
    }

    // The well the pointer was last over is the one a swap, a stretch swap and the smoothing
    // change; Find errors scans every well, and stepping to an error brings its well into focus.
    void correctionsAndErrorsFollowTheWellInFocus() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        const velkor::PlateVideo plate = loadPlate(w, options);
        grid(f, 2, 3, {0, 0, 300, 200});
        QVERIFY(track(w));
        const auto results = [&] {
            std::vector<velkor::TrackResults> out;
            for (const velkor::Arena& a : f.session.arenas) out.push_back(a.results);
            return out;
        };
        // The other wells as they were before, and well changed when it must.
        const auto othersUnchanged = [&](const std::vector<velkor::TrackResults>& before, std::size_t well,
                                         bool changed) {
            const std::vector<velkor::TrackResults> after = results();
            for (std::size_t n = 0; n < after.size(); ++n)
                if (n != well || changed)
                    QVERIFY2((after[n] == before[n]) == (n != well),
                             qPrintable(QString("well %1").arg(n + 1)));
        };

        const cv::Point over4 = viewPoint(f, centreOf(plate.wells[3]));
        f.pictureBox_MouseMove(over4.x, over4.y, Qt::NoButton);
        QCOMPARE(f.focusedArena(), 3);
        f.session.video.iframe_now = 5;
        std::vector<velkor::TrackResults> before = results();
        QTest::mouseClick(f.b_swapheadtail, Qt::LeftButton);
        othersUnchanged(before, 3, true);
        QCOMPARE(f.session.arenas[3].results.headAt(5), before[3].tailAt(5));
        f.undoCorrection();
        QCOMPARE(results(), before);
        // Joints are computed in the well in focus, and its measures take them.
        f.b_getbone_frame_Click();
        QCOMPARE(f.jointsArena(), 3);
        QCOMPARE(int(f.validJoints().size()), 1);
        QCOMPARE(f.validJoints().begin()->second.front(), cv::Point2d(f.session.arenas[3].results.headAt(5)));

        // A jump in well 5 at frame 12, left to Find errors.
        f.session.arenas[4].results.heads[12] = f.session.arenas[4].aquarium.aquabox.tl() + cv::Point(2, 2);
        before = results();
        f.smoothing_param_seq_length->setValue(5);
        QTest::mouseClick(f.b_smooth_exec, Qt::LeftButton);
        QVERIFY(w.log().endsWith(QStringLiteral("（区画 4）")));
        othersUnchanged(before, 3, false);

        QTest::mouseClick(f.b_detecterror, Qt::LeftButton);
        const std::vector<int>& errors = f.session.arena().results.jump_frame;
        QVERIFY(std::find(errors.begin(), errors.end(), 12) != errors.end());
        while (f.session.video.iframe_now != 12 && f.b_skip_ahead->isEnabled()) {
            const int was = f.session.video.iframe_now;
            QTest::mouseClick(f.b_skip_ahead, Qt::LeftButton);
            if (f.session.video.iframe_now <= was) break;
        }
        QCOMPARE(f.session.video.iframe_now, 12);
        QCOMPARE(f.focusedArena(), 4);
        QVERIFY(w.log().contains(QStringLiteral("・フレーム 12: 区画 5")));
    }

    // The wells tab lists every well; a well marked empty there before the run is never searched,
    // and neither it nor the well without a fish paints the timeline red; a click on a row brings
    // its well into focus.
    void wellsTableMarksEmptyWellsAndFocuses() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        options.empty_wells = {4};
        const velkor::PlateVideo plate = loadPlate(w, options);
        grid(f, 2, 3, {0, 0, 300, 200});
        QCOMPARE(f.table_wells->rowCount(), 6);
        f.table_wells->item(1, 1)->setCheckState(Qt::Checked);
        QVERIFY(f.session.arenas[1].marked_empty);
        QVERIFY(track(w));
        const velkor::TrackResults& marked = f.session.arenas[1].results;
        for (int i = 0; i < options.frames; ++i) QCOMPARE(marked.headAt(i), marked.headAt(0));
        QVERIFY(!w.log().contains(QStringLiteral("・区画 2: 魚が見つかりません")));
        QVERIFY(w.log().contains(QStringLiteral("・区画 5: 魚が見つかりません")));
        QCOMPARE(f.table_wells->item(1, 1)->text(), QStringLiteral("空（指定）"));
        QCOMPARE(f.table_wells->item(4, 1)->text(), QStringLiteral("魚なし"));
        QCOMPARE(f.table_wells->item(0, 1)->text(), QStringLiteral("魚あり"));
        QCOMPARE(f.table_wells->item(4, 4)->text(), QString::number(options.frames));
        verifyRedOnlyWhereAFishWasLost(f, {1, 4});
        verifyHeadsFollowTruth(f, [&] {
            velkor::PlateVideo occupied = plate;
            occupied.truth[1].truth.clear();
            return occupied;
        }());

        f.table_wells_CellClicked(3, 0);
        QCOMPARE(f.focusedArena(), 3);
        QVERIFY(f.table_wells->item(3, 0)->isSelected());
    }

    // An ROI drawn in the first well counts in every well at the same place relative to it (or
    // only where it was drawn when the box is cleared): each well's time in it, as the plate's
    // measures table gives it, is the time its head spent there.
    void roiCountsInEveryWellRelativeToItsWell() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::PlateVideoOptions options;
        loadPlate(w, options);
        grid(f, 2, 3, {0, 0, 300, 200});
        QVERIFY(track(w));
        const cv::Rect first = f.session.arenas[0].aquarium.aquabox;
        f.session.rois.ROIs = {cv::Rect(first.x, first.y, first.width / 2, first.height)};
        QVERIFY(!f.cb_roi_every_well->isHidden() && f.cb_roi_every_well->isChecked());
        const double fps = f.session.video.cap->fps();
        for (const bool every : {true, false}) {
            f.cb_roi_every_well->setChecked(every);
            f.b_measures_to_clip->click();
            const QStringList lines = w.dialogs->clipboard.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            const int column =
                int(lines.front().split(QLatin1Char(',')).indexOf(QStringLiteral("roi1_time_s")));
            QVERIFY(column > 0);
            QCOMPARE(int(lines.size()), 7);
            int elsewhere = 0;  // frames inside in the wells it was not drawn in
            for (int n = 0; n < 6; ++n) {
                const velkor::Arena& arena = f.session.arenas[std::size_t(n)];
                const cv::Rect box = arena.aquarium.aquabox;
                const cv::Rect roi = every ? cv::Rect(box.x, box.y, first.width / 2, first.height)
                                           : f.session.rois.ROIs.front();
                int inside = 0;
                for (int i = 0; i < options.frames; ++i) {
                    const cv::Point h = arena.results.headAt(i);
                    const std::vector<int>& lost = arena.results.suspecious_frame;
                    if (std::find(lost.begin(), lost.end(), i) == lost.end() && h.x >= roi.x &&
                        h.x <= roi.br().x && h.y >= roi.y && h.y <= roi.br().y)
                        ++inside;
                }
                const double time = lines[n + 1].split(QLatin1Char(','))[column].toDouble();
                QVERIFY2(std::abs(time - inside / fps) < 0.01,
                         qPrintable(QString("well %1: %2 s for %3 frames").arg(n + 1).arg(time).arg(inside)));
                if (!every && n > 0) QCOMPARE(time, 0.0);
                if (n > 0) elsewhere += inside;
            }
            QCOMPARE(elsewhere > 0, every);
        }
    }

    // Clear over arenas set without an aquarium leaves nothing to calibrate or track in.
    void clearWithoutAquariumLeavesNothingToTrack() {
        WindowFixture w;
        Form1& f = *w.form;
        loadPlate(w, velkor::PlateVideoOptions{});
        grid(f, 2, 3, {0, 0, 300, 200});
        QVERIFY(f.gb_determinesize->isEnabled());
        QTest::mouseClick(f.b_clear_arenas, Qt::LeftButton);
        QVERIFY(!f.gb_determinesize->isEnabled());
        QVERIFY(!f.gb_tracking->isEnabled());
    }

    // The captions fit where they stand in both languages: the new group inside its page and clear
    // of its neighbours, the display switches inside the smallest window, the settings caption
    // inside its group.
    // The arenas, with their shape, come back from the settings file into a fresh window, and
    // from the session file with each arena's results; the grid boxes show them.
    void settingsAndSessionFilesKeepTheArenas() {
        velkor::PlateVideoOptions options;
        options.rows = 2;
        options.cols = 3;
        options.frames = 20;
        std::vector<velkor::Arena> tracked;
        std::string video, settings;
        {
            WindowFixture w;
            Form1& f = *w.form;
            loadPlate(w, options);
            f.cb_arena_circle->setChecked(true);
            grid(f, 2, 3, {0, 0, 300, 200});
            QVERIFY(track(w));
            f.cb_tailtip->setChecked(true);
            f.cb_brightfish->setChecked(true);
            f.table_wells->item(5, 1)->setCheckState(Qt::Checked);
            tracked = f.session.arenas;
            video = f.session.video.strfilename;
            settings = w.dir.file("plate_setting.txt");
            w.scripted.saveAnswers << QString::fromStdString(settings);
            f.b_saveparamfile_Click();
            f.saveSession();
            QVERIFY(readFile(settings).find("NumberOfArena:6") != std::string::npos);
            // The folder outlives this window: the next ones read its files.
            std::filesystem::copy(w.dir.path(), w.dir.path() + "-kept",
                                  std::filesystem::copy_options::recursive);
            video = w.dir.path() + "-kept/plate.avi";
            settings = w.dir.path() + "-kept/plate_setting.txt";
        }
        {
            WindowFixture w;
            w.load(QString::fromStdString(video));  // declines the session
            w.form->gb_setparam->setEnabled(true);
            w.scripted.openAnswers << QString::fromStdString(settings);
            w.form->b_loadparameter_Click();
            std::vector<cv::Rect> expected;
            for (const velkor::Arena& a : tracked) expected.push_back(a.aquarium.aquabox);
            QCOMPARE(boxes(*w.form), expected);
            for (const velkor::Arena& a : w.form->session.arenas)
                QVERIFY(a.shape == velkor::ArenaShape::Circle);
            verifyGridShown(*w.form, 2, 3, true);
        }
        WindowFixture w;
        w.scripted.yesNoAnswers << true;
        w.load(QString::fromStdString(video));
        QCOMPARE(int(w.form->session.arenas.size()), 6);
        verifyGridShown(*w.form, 2, 3, true);
        QVERIFY(w.form->cb_tailtip->isChecked() && w.form->cb_brightfish->isChecked());
        QVERIFY(w.form->session.arenas[5].marked_empty);
        // Round wells' real size is their diameter.
        QCOMPARE(w.form->label1->text(), QStringLiteral("直径："));
        w.form->englishToolStripMenuItem_Click();
        QCOMPARE(w.form->label1->text(), QStringLiteral("Diameter:"));
        QCOMPARE(w.form->table_wells->item(5, 1)->checkState(), Qt::Checked);
        for (std::size_t n = 0; n < tracked.size(); ++n) {
            QCOMPARE(w.form->session.arenas[n].aquarium.aquabox, tracked[n].aquarium.aquabox);
            QVERIFY(w.form->session.arenas[n].results == tracked[n].results);
        }
        std::filesystem::remove_all(video.substr(0, video.rfind('/')));
    }

    // The wells found on the background become the arenas, round as the plate's are, with or
    // without the grid typed as a hint, and only inside the aquarium when one is drawn; the log
    // says so in the language shown.
    void detectedWellsBecomeTheArenas() {
        struct Case {
            int rows, cols;
            cv::Rect aquarium;  // empty: none drawn
            bool english;
            int found_rows;
            QString logged;
        };
        // The top row's wells end near y 170 and the bottom row's begin near y 190.
        const Case cases[] = {
            {1, 1, {}, false, 2, QStringLiteral("・区画を検出しました: 6 区画 (2 × 3)")},
            {2, 3, {}, true, 2, QStringLiteral("・Wells detected: 6 (2 × 3)")},
            {1, 1, {24, 24, 432, 156}, false, 1, QStringLiteral("・区画を検出しました: 3 区画 (1 × 3)")},
        };
        for (const Case& c : cases) {
            WindowFixture w;
            Form1& f = *w.form;
            velkor::RealPlateOptions options;
            const velkor::RealPlate plate = loadRealPlate(w, options);
            if (c.english) f.englishToolStripMenuItem_Click();
            if (!c.aquarium.empty()) {
                QTest::mouseClick(f.b_set_boxarea, Qt::LeftButton);
                drag(f, c.aquarium.tl(), c.aquarium.br());
            }
            f.numericUpDown_arena_rows->setValue(c.rows);
            f.numericUpDown_arena_cols->setValue(c.cols);
            QVERIFY(!f.cb_arena_circle->isChecked());
            QTest::mouseClick(f.b_detect_wells, Qt::LeftButton);

            QVERIFY2(w.dialogs->messages.isEmpty(), qPrintable(w.dialogs->messages.join('|')));
            std::vector<cv::Point2d> truth = wellCentres(plate);
            truth.resize(std::size_t(3 * c.found_rows));
            QVERIFY(worstCentreOffset(boxes(f), truth) <= 3.0);
            for (const velkor::Arena& a : f.session.arenas) QCOMPARE(a.shape, velkor::ArenaShape::Circle);
            QVERIFY(f.cb_arena_circle->isChecked());
            QCOMPARE(f.numericUpDown_arena_rows->value(), c.found_rows);
            QCOMPARE(f.numericUpDown_arena_cols->value(), 3);
            QVERIFY2(w.log().endsWith(c.logged), qPrintable(w.log().right(80)));
        }
    }

    // Without a background, or on one that shows no wells, detection says why in the language
    // shown and leaves the arenas, their shape and the log as they were.
    void detectionRefusedChangesNothing() {
        struct Case {
            bool background, english;
            QString said;
        };
        const Case cases[] = {
            {false, false, QStringLiteral("先に背景画像を作成または読込んで下さい")},
            {false, true, QStringLiteral("Make or load the background first")},
            {true, false, QStringLiteral("背景画像に区画が見つかりませんでした")},
            {true, true, QStringLiteral("No clean set of wells was found")},
        };
        for (const Case& c : cases) {
            WindowFixture w;
            Form1& f = *w.form;
            w.loadNumberedVideo(5, 320, 240);
            f.gb_boxarea->setEnabled(true);
            if (c.background) {
                f.session.background.bcgdImg = noWellsBackground({320, 240});
                f.session.background.background_set = true;
            }
            if (c.english) f.englishToolStripMenuItem_Click();
            for (const cv::Rect& r : {cv::Rect(10, 10, 100, 100), cv::Rect(150, 20, 90, 90)}) {
                QTest::mouseClick(f.b_add_arena, Qt::LeftButton);
                drag(f, r.tl(), r.br());
            }
            const std::vector<cv::Rect> before = boxes(f);
            const QString log = w.log();
            QCOMPARE(before.size(), std::size_t(2));

            QTest::mouseClick(f.b_detect_wells, Qt::LeftButton);
            QCOMPARE(w.dialogs->messages.size(), 1);
            QVERIFY2(w.dialogs->messages.front().contains(c.said), qPrintable(w.dialogs->messages.front()));
            QCOMPARE(boxes(f), before);
            QVERIFY(!f.cb_arena_circle->isChecked());
            QCOMPARE(w.log(), log);
        }
    }

    // A grid dragged from the plate's outer edge on one side to just past the last wells on the
    // other lands on the wells' pitch, where an even division drifts off them; on a background
    // without wells the box is divided evenly, and the log says why.
    void draggedGridFollowsTheWells() {
        for (const bool wells : {true, false}) {
            WindowFixture w;
            Form1& f = *w.form;
            velkor::RealPlateOptions options;
            const velkor::RealPlate plate = loadRealPlate(w, options);
            if (!wells) f.session.background.bcgdImg = noWellsBackground(options.frame);
            double left = 1e9, top = 1e9, right = 0, bottom = 0;
            for (const velkor::RealPlateWell& well : plate.wells) {
                left = std::min(left, well.centre.x);
                top = std::min(top, well.centre.y);
                right = std::max(right, well.centre.x);
                bottom = std::max(bottom, well.centre.y);
            }
            const cv::Rect box(cv::Point(cvRound(left - options.pitch / 2), cvRound(top - options.pitch / 2)),
                               cv::Point(cvRound(right + options.well_radius + 6),
                                         cvRound(bottom + options.well_radius + 6)));
            const std::vector<cv::Rect> even = velkor::gridCells(box, 2, 3);
            QVERIFY(cv::norm(centreOf(even[2]) - plate.wells[2].centre) >= 5.0);

            grid(f, 2, 3, box);
            QVERIFY2(w.dialogs->messages.isEmpty(), qPrintable(w.dialogs->messages.join('|')));
            const QString fell_back =
                QStringLiteral("・区画が見つからないため，選択した領域を均等に分割しました");
            if (wells) {
                QVERIFY(worstCentreOffset(boxes(f), wellCentres(plate)) <= 3.0);
                QVERIFY(!w.log().contains(fell_back));
            } else {
                QCOMPARE(boxes(f), even);
                QVERIFY(w.log().contains(fell_back));
            }
        }
    }

    // A well in focus (the last one the pointer was over) is removed; a right-button drag moves
    // one, held inside the frame; both are refused once there are results, and removal when a
    // single arena is left.
    void wellsAreRemovedAndMovedByHand() {
        WindowFixture w;
        Form1& f = *w.form;
        velkor::RealPlateOptions options;
        const velkor::RealPlate plate = loadRealPlate(w, options);
        QTest::mouseClick(f.b_detect_wells, Qt::LeftButton);
        std::vector<cv::Rect> wells = boxes(f);
        QCOMPARE(int(wells.size()), 6);

        const cv::Point over_fifth = viewPoint(f, plate.wells[4].centre);
        f.pictureBox_MouseMove(over_fifth.x, over_fifth.y, Qt::NoButton);
        QTest::mouseClick(f.b_remove_arena, Qt::LeftButton);
        wells.erase(wells.begin() + 4);
        QCOMPARE(boxes(f), wells);
        QVERIFY(w.log().endsWith(QStringLiteral("・区画 5 を削除しました (残り 5 区画)")));

        // Video points on multiples of 3 map to whole view pixels at this scale (640 / 480), so
        // the drag moves the box by exactly its own length.
        const auto rightDrag = [&](cv::Point2d a, cv::Point2d b) {
            const cv::Point from = viewPoint(f, a), to = viewPoint(f, b);
            f.pictureBox_MouseDown(from.x, from.y, Qt::RightButton);
            f.pictureBox_MouseMove(to.x, to.y, Qt::RightButton);
            f.pictureBox_MouseUp(to.x, to.y, Qt::RightButton);
        };
        const cv::Point2d in_second(3 * cvRound(plate.wells[1].centre.x / 3),
                                    3 * cvRound(plate.wells[1].centre.y / 3));
        rightDrag(in_second, in_second + cv::Point2d(12, -6));
        wells[1] += cv::Point(12, -6);
        QCOMPARE(boxes(f), wells);
        QVERIFY(w.log().endsWith(QStringLiteral("・区画 2 を移動しました")));
        // Dragged far up, the box stops at the frame's top edge and keeps its column.
        rightDrag(in_second + cv::Point2d(12, -6), {in_second.x + 12, 3});
        wells[1].y = 0;
        QCOMPARE(boxes(f), wells);

        // Results hold arenas fixed: a right-button press corrects the tail, and removal waits for
        // the user to agree to lose them.
        f.view_state.tracking_done = true;
        QTest::mouseClick(f.b_remove_arena, Qt::LeftButton);
        QCOMPARE(w.dialogs->questions.size(), 1);
        QCOMPARE(boxes(f), wells);
        f.view_state.tracking_done = false;

        while (f.session.arenas.size() > 1) QTest::mouseClick(f.b_remove_arena, Qt::LeftButton);
        const std::vector<cv::Rect> last = boxes(f);
        f.englishToolStripMenuItem_Click();
        QTest::mouseClick(f.b_remove_arena, Qt::LeftButton);
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.dialogs->messages.back().startsWith(QStringLiteral("There is no well to remove")));
        QCOMPARE(boxes(f), last);
    }

    void captionsFitInBothLanguages() {
        WindowFixture w;
        Form1& f = *w.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        for (const bool english : {false, true}) {
            if (english) f.englishToolStripMenuItem_Click();
            const QRect client = f.centralWidget()->rect();
            for (QWidget* c : std::initializer_list<QWidget*>{f.checkBox_showoriginal, f.cb_showboxarea,
                                                              f.checkBox_showmarkers, f.cb_showroi,
                                                              f.cb_zoomin, f.cb_showrefpoint}) {
                QVERIFY2(client.contains(c->geometry()), qPrintable(c->objectName()));
                QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(c->objectName()));
            }
            QVERIFY(f.cb_zoomin->geometry().right() < f.cb_showrefpoint->x());

            for (QLabel* label : {f.label41, f.label_readfromsettingfile})
                QVERIFY2(f.gb_setparam->rect().contains(label->geometry()), qPrintable(label->objectName()));
            QVERIFY(f.label41->heightForWidth(f.label41->width()) <= f.label41->height());
            QVERIFY(f.label41->geometry().bottom() < f.label_readfromsettingfile->y());

            const QList<QWidget*> in_group =
                f.gb_arenas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* c : in_group) {
                QVERIFY2(f.gb_arenas->rect().contains(c->geometry()), qPrintable(c->objectName()));
                QVERIFY2(c->width() >= c->sizeHint().width() || qobject_cast<QPushButton*>(c) ||
                             qobject_cast<QSpinBox*>(c),
                         qPrintable(c->objectName()));
                for (QWidget* other : in_group)
                    if (other != c)
                        QVERIFY2(!other->geometry().intersects(c->geometry()), qPrintable(c->objectName()));
            }
            f.tab->setCurrentWidget(f.tab_tracking);
            const QList<QGroupBox*> groups =
                f.tab_tracking->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
            for (QGroupBox* g : groups) {
                if (g->isHidden()) continue;
                QVERIFY2(f.tab_tracking->rect().contains(g->geometry()), qPrintable(g->objectName()));
                for (QGroupBox* other : groups)
                    if (other != g && !other->isHidden())
                        QVERIFY2(!other->geometry().intersects(g->geometry()), qPrintable(g->objectName()));
            }
        }
    }
};

QTEST_MAIN(ArenasTest)
#include "arenas_test.moc"
