/*
 * Builds the measures tab and serves its buttons: it measures the tracked frames, shows them as a
 * summary, pictures and charts, and saves the results. With several arenas the results become a
 * set of files beside the chosen name; otherwise they are a frame table and a summary. The
 * calculate button fills measures_ and redraws the tab from it, while the save and clipboard
 * handlers take their data afresh from the session, so they work without that button having been
 * pressed. createMeasuresControls has to run first, because the handlers use the controls it
 * makes.
 */
#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QValueAxis>

#include <opencv2/imgproc.hpp>

#include "analysis/arena_analysis.h"
#include "analysis/pictures.h"
#include "results/atomic_file.h"
#include "window/form1.h"

namespace {

// The picture scaled to fit the preview, centred on black, at the preview's exact size.
cv::Mat fitPreview(const cv::Mat& image, cv::Size view) {
    // The canvas starts black, so an empty picture gives a plain black preview and the margins of
    // a fitted one need no painting.
    cv::Mat out(view, CV_8UC3, cv::Scalar::all(0));
    if (image.empty()) return out;
    // The smaller ratio wins, so that both sides fit. A 912 × 400 picture in a 228 × 171 view
    // gives 0.25 and 0.4275: it is scaled by 0.25 to 228 × 100 and starts 35 rows down, (171 -
    // 100) / 2 rounded down. Pictures smaller than the view are enlarged the same way.
    const double scale = std::min(double(view.width) / image.cols, double(view.height) / image.rows);
    // A very flat picture would be cut to zero rows, which cv::resize refuses: 2280 × 5 at a scale
    // of 0.1 gives half a row, kept here as one.
    const cv::Size size(std::max(1, int(image.cols * scale)), std::max(1, int(image.rows * scale)));
    cv::Mat small;
    cv::resize(image, small, size, 0, 0, cv::INTER_AREA);
    // out(...) is a window onto the canvas's own pixels, so the copy lands in out. The picture
    // needs three channels, as the canvas has.
    small.copyTo(out(
        cv::Rect((view.width - size.width) / 2, (view.height - size.height) / 2, size.width, size.height)));
    return out;
}

// A measure without a value arrives as NaN and is shown as a dash. Other values get fixed
// decimals: number(2.345, 1) gives 2.3.
QString number(double v, int decimals) {
    return std::isnan(v) ? QStringLiteral("-") : QString::number(v, 'f', decimals);
}

// Chooses between the single and the plate form of the summary, the files and the clipboard text.
// An empty arena list counts as not several.
bool severalArenas(const Form1& f) { return f.session.arenas.size() > 1; }

// Read from the checkbox at the moment of the call, so a change there takes effect with the next
// calculation or save.
velkor::RoiPlacement roiPlacement(const Form1& f) {
    return f.cb_roi_every_well->isChecked() ? velkor::RoiPlacement::InEveryArena
                                            : velkor::RoiPlacement::AsDrawn;
}

// Takes the same frames, ROIs, joints and ROI placement as arenaOutputsOf, so that the table on
// screen and the saved files rest on the same inputs. Change the two argument lists together.
std::vector<velkor::Measures> arenaMeasuresOf(const Form1& f) {
    return velkor::measureArenas(f.session.video, f.session.arenas, f.session.rois,
                                 f.view_state.targetFrames(), f.jointsPerArena(), roiPlacement(f));
}

// Adds to the inputs of arenaMeasuresOf the background and the bin length in seconds from the spin
// box.
velkor::ArenaOutputs arenaOutputsOf(const Form1& f) {
    return velkor::arenaOutputs(f.session.video, f.session.background, f.session.arenas, f.session.rois,
                                f.view_state.targetFrames(), f.numericUpDown_bin->value(), f.jointsPerArena(),
                                roiPlacement(f));
}

// Every file of several arenas beside the measures file the user named, each whole or not at all;
// the first failure stops the rest and is returned.
velkor::WriteResult writeArenaFiles(const velkor::ArenaOutputs& out, const std::string& measures_path) {
    // The arena files come first, named from the index n. Those written before a failure stay on
    // disk, since nothing here removes them.
    for (std::size_t n = 0; n < out.measures.size(); ++n)
        if (velkor::WriteResult w = velkor::writeFileChecked(
                velkor::arenaMeasuresPathFor(measures_path, static_cast<int>(n)), out.measures[n]);
            !w.ok())
            return w;
    // The pairs hold pointers to the two texts, because an initializer list would otherwise copy
    // them; out lives longer than the loop.
    for (const auto& [path, text] : {std::pair{velkor::summaryPathFor(measures_path), &out.summary},
                                     std::pair{velkor::activityPathFor(measures_path), &out.activity}})
        if (velkor::WriteResult w = velkor::writeFileChecked(path, *text); !w.ok()) return w;
    // The plate picture comes last and its result becomes the function's, so success here means
    // that the files before it were written too.
    return velkor::writeImageChecked(velkor::platePathFor(measures_path), out.plate);
}

// A chart's time axis from the first frame measured to last_t and a value axis of three ticks
// (the charts are low), attached to every series.
void setChartAxes(QChart* chart, const velkor::Measures& m, double fps, double last_t, double bottom,
                  double top, const QString& unit) {
    auto* x = new QValueAxis();
    // Without frames the axis runs from 0 to 0.001 s and so keeps a width. If the first frame is
    // 300 at 30 fps, the axis starts at 10 s.
    x->setRange(m.frames.empty() ? 0.0 : m.frames.front().frame / fps, std::max(last_t, 0.001));
    x->setTitleText(QStringLiteral("s"));
    auto* y = new QValueAxis();
    y->setRange(bottom, top);
    y->setTitleText(unit);
    // The three ticks fall on the bottom, the middle and the top: a range of -42 to 42 is labelled
    // -42, 0 and 42.
    y->setTickCount(3);
    y->setLabelFormat(QStringLiteral("%.0f"));
    // The charts are low: small labels keep them from being elided.
    QFont small = x->labelsFont();
    small.setPointSizeF(7);
    for (QValueAxis* axis : {x, y}) {
        axis->setLabelsFont(small);
        axis->setTitleFont(small);
    }
    // The chart takes ownership of the axes here. A series can be attached only to an axis its
    // chart already holds, so this comes before the loop. The loop reaches just the series present
    // now, so callers add their bands and curves first.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// Whether the joints exist; if not, the user hears why nothing is saved.
bool jointsComputed(Form1& f, const std::map<int, std::vector<cv::Point2d>>& joints) {
    // Callers ask this before they open the file dialog, so the user does not pick a name for a
    // file that will not be written.
    if (!joints.empty()) return true;
    f.dialogs()->showMessage(
        f.lang(QStringLiteral("骨格点が計算されていません"), QStringLiteral("No joints computed")));
    return false;
}

// The charts are reused from one calculation to the next: without this the old curves, bands and
// axes would stay among the new ones. Axes are not series and have to be taken off separately.
void clearChart(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis);
}

// A shaded band from frame first to frame last over the value range bottom ... top, behind the
// series added after it.
void addBand(QChart* chart, int first, int last, double fps, double bottom, double top, const QColor& colour,
             const QString& name = {}) {
    // The band owns its edges: an area series does not delete the line series it spans.
    auto* band = new QAreaSeries();
    auto* upper = new QLineSeries(band);
    auto* lower = new QLineSeries(band);
    // Both edges run over the same two times, so the area between them is a rectangle. fps is a
    // double, so the divisions keep their fractions.
    upper->append({QPointF(first / fps, top), QPointF(last / fps, top)});
    lower->append({QPointF(first / fps, bottom), QPointF(last / fps, bottom)});
    band->setUpperSeries(upper);
    band->setLowerSeries(lower);
    // This is the QObject name, by which code can tell the band from the other series; it is not
    // drawn.
    band->setObjectName(name);
    band->setColor(colour);
    band->setBorderColor(Qt::transparent);
    // From here the chart owns the band, and through it the two edge lines.
    chart->addSeries(band);
}

// The tail angle of the frames with joints, a gap where there are none, over bands of the bouts.
void plotTailAngles(QChart* chart, const velkor::Measures& m, double fps) {
    clearChart(chart);
    // The axis reaches at least 10° either way, so that tiny angles are not stretched to the full
    // height. If the largest angle is 40° in size, top becomes 40, then 42 with the 5 % margin,
    // and the axis runs from -42 to 42.
    double top = 10.0, last_t = 0.0;
    for (const velkor::FrameMeasure& f : m.frames)
        if (!std::isnan(f.tail_angle_deg)) top = std::max(top, std::abs(f.tail_angle_deg));
    top *= 1.05;
    // The band opens one frame before start_frame: a bout of frames 31 to 60 at 30 fps is shaded
    // from 1 s to 2 s.
    for (const velkor::Bout& b : m.bouts)
        addBand(chart, b.start_frame - 1, b.end_frame, fps, -top, top, QColor(255, 160, 0, 90));
    // piece is the series being extended, null between stretches. With angles in frames 1 to 10
    // and 13 to 20 but none in 11 and 12, two series are made and no line bridges the gap.
    QLineSeries* piece = nullptr;
    for (const velkor::FrameMeasure& f : m.frames) {
        if (std::isnan(f.tail_angle_deg)) {
            piece = nullptr;
            continue;
        }
        if (!piece) {
            piece = new QLineSeries();
            chart->addSeries(piece);
        }
        last_t = f.frame / fps;
        piece->append(last_t, f.tail_angle_deg);
    }
    // last_t is the time of the last frame with an angle, so the axis ends there even when later
    // frames were measured without one.
    setChartAxes(chart, m, fps, last_t, -top, top, QStringLiteral("°"));
}

}  // namespace

// Lays the tab out in fixed pixels and connects its buttons. The page itself is made first, since
// the helpers below use it as the parent of their controls.
void Form1::createMeasuresControls() {
    tab_measures = new QWidget(tab);
    tab_measures->setObjectName(QStringLiteral("tab_measures"));
    tab->addTab(tab_measures, QString());
    setControlText(QStringLiteral("tab_measures"), QStringLiteral("解析"));

    // slot is a reference to the member pointer, so the call sets the member itself. Until its
    // call has run, a button's pointer must not be used.
    const auto button = [this](QPushButton*& slot, const char* name, const char* text, QRect geometry) {
        slot = new QPushButton(tab_measures);
        slot->setObjectName(QString::fromLatin1(name));
        slot->setGeometry(geometry);
        setControlText(QString::fromLatin1(name), QString::fromUtf8(text));
    };
    button(b_exec_measures, "b_exec_measures", "計算", QRect(6, 6, 100, 30));
    // The summary grows with the ROIs, stillness and bouts: it scrolls rather than run under the
    // pictures.
    auto* summary_scroll = new QScrollArea(tab_measures);
    summary_scroll->setObjectName(QStringLiteral("scroll_measures_summary"));
    summary_scroll->setGeometry(112, 2, 360, 74);
    summary_scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the width of the scroll area, so its text wraps and grows in height alone;
    // that is why no horizontal bar is needed.
    summary_scroll->setWidgetResizable(true);
    summary_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    label_measures_summary = new QLabel();
    label_measures_summary->setObjectName(QStringLiteral("label_measures_summary"));
    label_measures_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_measures_summary->setWordWrap(true);
    // The label is made without a parent because setWidget takes ownership of it.
    summary_scroll->setWidget(label_measures_summary);

    pictureBox_trajectory = new velkor::ImageView(228, 171, tab_measures);
    pictureBox_trajectory->setObjectName(QStringLiteral("pictureBox_trajectory"));
    pictureBox_trajectory->move(6, 78);
    pictureBox_heatmap = new velkor::ImageView(228, 171, tab_measures);
    pictureBox_heatmap->setObjectName(QStringLiteral("pictureBox_heatmap"));
    pictureBox_heatmap->move(242, 78);
    // Lies in the same place as the heat map, so just one of the two may be visible. The heat map
    // is shown until b_exec_measures_Click decides otherwise.
    pictureBox_plate = new velkor::ImageView(228, 171, tab_measures);
    pictureBox_plate->setObjectName(QStringLiteral("pictureBox_plate"));
    pictureBox_plate->move(242, 78);
    pictureBox_plate->hide();
    for (velkor::ImageView* view : {pictureBox_trajectory, pictureBox_heatmap, pictureBox_plate})
        view->setBackgroundColor(Qt::black);

    label_bin = new QLabel(tab_measures);
    label_bin->setObjectName(QStringLiteral("label_bin"));
    label_bin->setGeometry(6, 40, 100, 16);
    setControlText(QStringLiteral("label_bin"), QStringLiteral("区間(秒)"));
    numericUpDown_bin = new QSpinBox(tab_measures);
    numericUpDown_bin->setObjectName(QStringLiteral("numericUpDown_bin"));
    numericUpDown_bin->setGeometry(6, 56, 100, 20);
    // A bin lasts from one second to one day, so its length cannot be zero.
    numericUpDown_bin->setRange(1, 86400);
    numericUpDown_bin->setValue(static_cast<int>(velkor::kDefaultActivityBinS));

    // The view takes ownership of the chart, which is reached later through slot->chart(). A
    // legend would list the pieces of a split curve and the bands as separate entries, so it is
    // hidden.
    const auto chartView = [this](QChartView*& slot, const char* name, QRect geometry) {
        auto* chart = new QChart();
        chart->legend()->hide();
        chart->setMargins(QMargins(2, 2, 2, 2));
        slot = new QChartView(chart, tab_measures);
        slot->setObjectName(QString::fromLatin1(name));
        slot->setGeometry(geometry);
        slot->setRenderHint(QPainter::Antialiasing);
    };
    chartView(chart_speed, "chart_speed", QRect(6, 254, 464, 128));
    // Spans 240 to 470 across, over the right half of the speed chart, and so stays hidden until
    // that chart is narrowed.
    chartView(chart_tail, "chart_tail", QRect(240, 254, 230, 128));
    chart_tail->hide();

    button(b_save_measures, "b_save_measures", "解析結果保存", QRect(6, 386, 150, 28));
    button(b_measures_to_clip, "b_measures_to_clip", "クリップボードへ", QRect(162, 386, 150, 28));
    button(b_save_joints, "b_save_joints", "関節点", QRect(318, 386, 74, 28));
    button(b_save_bouts, "b_save_bouts", "遊泳バウト", QRect(396, 386, 74, 28));
    button(b_save_trajectory, "b_save_trajectory", "軌跡の保存", QRect(6, 418, 150, 28));
    button(b_save_heatmap, "b_save_heatmap", "ヒートマップの保存", QRect(162, 418, 150, 28));
    button(b_save_speedplot, "b_save_speedplot", "速度グラフの保存", QRect(318, 418, 152, 28));

    // The table copies the pointers, so it has to come after the buttons are made. A new button
    // needs an entry here to react to a click.
    const std::pair<QAbstractButton*, void (Form1::*)()> clicks[] = {
        {b_exec_measures, &Form1::b_exec_measures_Click},
        {b_save_measures, &Form1::b_save_measures_Click},
        {b_measures_to_clip, &Form1::b_measures_to_clip_Click},
        {b_save_trajectory, &Form1::b_save_trajectory_Click},
        {b_save_heatmap, &Form1::b_save_heatmap_Click},
        {b_save_speedplot, &Form1::b_save_speedplot_Click},
        {b_save_joints, &Form1::b_save_joints_Click},
        {b_save_bouts, &Form1::b_save_bouts_Click},
    };
    for (const auto& [control, handler] : clicks) connect(control, &QAbstractButton::clicked, this, handler);
}

// The focused index is not checked here, so it must be valid for session.arenas. Both pictures are
// made at each call, whichever of them the caller uses.
velkor::RunPictures Form1::currentPictures() const {
    const velkor::Arena& arena = session.arenas[std::size_t(focusedArena())];
    return velkor::runPictures(session.video, session.background, arena.aquarium, session.rois, arena.results,
                               view_state.targetFrames());
}

// Measures the focused arena alone, with the ROIs placed for it. The result is returned without
// touching measures_, so a save does not change what the tab is based on.
velkor::Measures Form1::currentMeasures() const {
    const int arena = focusedArena();
    // The joints are of the well they were computed in.
    return velkor::measureRun(session.video, session.arenas[std::size_t(arena)], placedRois(arena),
                              view_state.targetFrames(),
                              arena == jointsArena() ? validJoints() : velkor::MidlinesByFrame());
}

// Refreshes measures_ and redraws the tab from it: summary text, pictures, plate, speed chart,
// then tail chart. The later steps read measures_, so it has to be set first.
void Form1::b_exec_measures_Click() {
    if (!hasTrackedFrames()) return;
    measures_ = currentMeasures();
    const velkor::MeasureSummary& m = measures_.summary;
    // On a plate the summary is of the well in focus; the table and the plate picture hold them all.
    QString text =
        severalArenas(*this)
            ? lang(QStringLiteral("区画 %1\n"), QStringLiteral("Well %1\n")).arg(focusedArena() + 1)
            : QString();
    // QString::arg fills the lowest-numbered marker still left, so the values must follow the
    // order %1 to %9. A translation may move the markers about but not change which value a number
    // stands for.
    text += lang(QStringLiteral(
                     "使用フレーム %1 / %2（除外 %3）\n移動距離 %4 mm，平均速度 %5 mm/s，最高速度 %6 mm/s\n"
                     "不動時間 %7 s，壁際の時間 %8 s，平均屈曲 %9°"),
                 QStringLiteral("Frames used %1 of %2 (%3 left out)\nDistance %4 mm, mean speed %5 mm/s, "
                                "maximum %6 mm/s\nImmobile %7 s, near the walls %8 s, mean bend %9°"))
                .arg(m.frames_used)
                .arg(m.frames)
                .arg(m.frames_lost)
                .arg(number(m.distance_mm, 1), number(m.mean_speed_mm_s, 1), number(m.max_speed_mm_s, 1),
                     number(m.immobile_s, 2), number(m.wall_zone_s, 2), number(m.mean_curvature_deg, 1));
    text += lang(QStringLiteral("\n静止 %1 s，すくみ %2 回（計 %3 s，最長 %4 s）"),
                 QStringLiteral("\nStill %1 s, freezing %2 × (%3 s in all, longest %4 s)"))
                .arg(number(m.still_s, 2))
                .arg(m.freezing_episodes)
                .arg(number(m.freezing_total_s, 2), number(m.freezing_longest_s, 2));
    // Asks whether there is a bout count, not how large it is: a count of 0 still gets its line.
    if (m.bouts)
        text += lang(QStringLiteral("\n遊泳バウト %1 回（毎分 %2 回，平均 %3 s）"),
                     QStringLiteral("\nBouts %1 (%2 per minute, %3 s on average)"))
                    .arg(*m.bouts)
                    .arg(number(m.bout_rate_per_min, 1), number(m.mean_bout_duration_s, 2));
    // ROIs are numbered from 1 on screen, one line each with the time, the entries and the
    // latency. A time without a value shows as a dash.
    for (std::size_t i = 0; i < m.rois.size(); ++i)
        text += QStringLiteral("\nROI %1: %2 s, %3 × , %4 s")
                    .arg(i + 1)
                    .arg(number(m.rois[i].time_s, 2))
                    .arg(m.rois[i].entries)
                    .arg(number(m.rois[i].latency_s, 2));
    label_measures_summary->setText(text);

    const velkor::RunPictures pictures = currentPictures();
    // 228 × 171 is the size the views were created with, so these sizes have to be changed
    // together.
    pictureBox_trajectory->showMat(fitPreview(pictures.trajectory, cv::Size(228, 171)));
    pictureBox_heatmap->showMat(fitPreview(pictures.heatmap, cv::Size(228, 171)));
    // One arena's heat map says little about a plate: its picture of every arena stands there.
    const bool plate = severalArenas(*this);
    pictureBox_heatmap->setVisible(!plate);
    pictureBox_plate->setVisible(plate);
    if (plate) {
        // The arenas are measured once and serve both the table and the plate picture.
        // well_measures_ is emptied first and refilled in arena order, so its index is the
        // arena's.
        const std::vector<velkor::Measures> arenas = arenaMeasuresOf(*this);
        well_measures_.clear();
        for (const velkor::Measures& well : arenas) well_measures_.push_back(well.summary);
        refreshWellsTable();
        pictureBox_plate->showMat(
            fitPreview(velkor::platePicture(session.video, session.background, session.arenas, arenas),
                       cv::Size(228, 171)));
    }

    const double fps = velkor::analysisFps(session.video);
    QChart* chart = chart_speed->chart();
    clearChart(chart);
    // A lost stretch ends one series and a new one starts after it, so the curve shows the gap.
    double top = 1.0, last_t = 0.0;
    // The NaN test keeps lost frames out of the maximum. A top speed of 40 mm/s gives an axis up
    // to 42; a run without movement still gets 1.05 rather than a flat axis.
    for (const velkor::FrameMeasure& f : measures_.frames)
        if (!std::isnan(f.speed_mm_s)) top = std::max(top, f.speed_mm_s);
    top *= 1.05;
    // Freezing episodes are shaded behind the curve, from the first still frame to the last.
    for (const auto& [first, last] :
         velkor::freezingEpisodes(measures_.frames, fps, velkor::MeasureSettings{}))
        addBand(chart, first, last, fps, 0.0, top, QColor(120, 160, 230, 90), QStringLiteral("freezing"));
    // The curve is split as in plotTailAngles, here wherever the speed is missing.
    QLineSeries* piece = nullptr;
    for (const velkor::FrameMeasure& f : measures_.frames) {
        if (std::isnan(f.speed_mm_s)) {
            piece = nullptr;
            continue;
        }
        if (!piece) chart->addSeries(piece = new QLineSeries());
        last_t = f.frame / fps;
        piece->append(last_t, f.speed_mm_s);
    }
    setChartAxes(chart, measures_, fps, last_t, 0.0, top, QStringLiteral("mm/s"));
    // One frame with an angle is enough to bring up the tail chart.
    const bool tail =
        std::any_of(measures_.frames.begin(), measures_.frames.end(),
                    [](const velkor::FrameMeasure& frame) { return !std::isnan(frame.tail_angle_deg); });
    // With joints the tail angle takes the right half of the speed's place: both keep the height
    // their labels need.
    chart_speed->resize(tail ? 230 : 464, 128);
    chart_tail->setVisible(tail);
    if (tail) plotTailAngles(chart_tail->chart(), measures_, fps);
    textToLog(lang(QStringLiteral("・解析を計算しました"), QStringLiteral("・Measures computed")));
}

// Measures the session as it stands now, so settings changed since the last calculation go into
// the files although the tab does not show them yet.
void Form1::b_save_measures_Click() {
    if (!hasTrackedFrames()) return;
    const std::string name = session.video.filename_nopath;
    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(velkor::analysisFileName(name, "measures.csv")),
        lang(QStringLiteral("CSVファイル(*.csv) (*.csv)"), QStringLiteral("CSV file(*.csv) (*.csv)")));
    // An empty path means that the dialog was cancelled; the handler leaves without a message.
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    velkor::WriteResult w;
    if (severalArenas(*this)) {
        // The names of the whole set are derived from the one path the user chose.
        w = writeArenaFiles(arenaOutputsOf(*this), file);
    } else {
        const velkor::Measures m = currentMeasures();
        w = velkor::writeFileChecked(file, velkor::frameMeasuresCsv(name, m));
        // The summary is written only after the frame table succeeded, and w then carries the
        // summary's result, so a failure of either reaches the message below. The header is given
        // the number of ROIs in the session.
        if (w.ok())
            w = velkor::writeFileChecked(velkor::summaryPathFor(file),
                                         velkor::summaryCsvHeader(int(session.rois.ROIs.size())) +
                                             velkor::summaryCsvRow(name, m.summary));
    }
    if (!w.ok()) {
        dialogs()->showMessage(QString::fromStdString(w.message()));
        return;
    }
    textToLog(lang(QStringLiteral("・解析結果を保存しました: "), QStringLiteral("・Measures saved: ")) +
              path);
}

// Copies the summary without the frame table. On a plate the text covers the arenas together and
// takes the bin length from the spin box, as the saved files do.
void Form1::b_measures_to_clip_Click() {
    if (!hasTrackedFrames()) return;
    std::string text;
    if (severalArenas(*this)) {
        text = velkor::arenaSummaryCsv(session.video.filename_nopath, arenaMeasuresOf(*this),
                                       velkor::analysisFps(session.video), numericUpDown_bin->value());
    } else {
        const velkor::Measures m = currentMeasures();
        text = velkor::summaryCsvHeader(int(session.rois.ROIs.size())) +
               velkor::summaryCsvRow(session.video.filename_nopath, m.summary);
    }
    // The clipboard takes line feeds only, like the other clipboard texts of the window.
    std::erase(text, '\r');
    dialogs()->setClipboardText(QString::fromStdString(text));
    textToLog(
        lang(QStringLiteral("　クリップボードへコピーしました"), QStringLiteral("  Copied to clipboard")));
}

// The common end of the three picture savers. suffix completes the suggested file name; success
// goes to the log, a failure to a message with the path. The image is written as the caller made
// it, not as the preview fitted to the tab.
void Form1::savePicture(const cv::Mat& image, const std::string& suffix) {
    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(velkor::analysisFileName(session.video.filename_nopath, suffix)),
        lang(QStringLiteral("PNGファイル(*.png) (*.png)"), QStringLiteral("PNG file(*.png) (*.png)")));
    if (path.isEmpty()) return;
    if (velkor::savePng(path.toStdString(), image) != velkor::PngStatus::Saved) {
        dialogs()->showMessage(
            lang(QStringLiteral("保存できませんでした: "), QStringLiteral("Could not save: ")) + path);
        return;
    }
    textToLog(lang(QStringLiteral("・画像を保存しました: "), QStringLiteral("・Picture saved: ")) + path);
}

// The picture is an argument, so it is made before the dialog opens, even if the user then
// cancels.
void Form1::b_save_trajectory_Click() {
    if (!hasTrackedFrames()) return;
    savePicture(currentPictures().trajectory, "trajectory.png");
}

void Form1::b_save_heatmap_Click() {
    if (!hasTrackedFrames()) return;
    savePicture(currentPictures().heatmap, "heatmap.png");
}

// The plot is drawn from fresh measures and not grabbed from the tab, so the present width of
// chart_speed has no effect on it.
void Form1::b_save_speedplot_Click() {
    if (!hasTrackedFrames()) return;
    const double fps = velkor::analysisFps(session.video);
    savePicture(velkor::speedPlotImage(currentMeasures(), fps), "speedplot.png");
}

void Form1::b_save_joints_Click() {
    if (!hasTrackedFrames()) return;
    // One copy serves both the test and the file, so the joints written are the ones just found to
    // be present.
    const std::map<int, std::vector<cv::Point2d>> joints = validJoints();
    if (!jointsComputed(*this, joints)) return;
    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(velkor::analysisFileName(session.video.filename_nopath, "joints.txt")),
        lang(QStringLiteral("テキストファイル(*.txt) (*.txt)"), QStringLiteral("Text file(*.txt) (*.txt)")));
    if (path.isEmpty()) return;
    if (const velkor::WriteResult w =
            velkor::writeFileChecked(path.toStdString(), velkor::jointsFileText(joints, '\t'));
        !w.ok()) {
        dialogs()->showMessage(QString::fromStdString(w.message()));
        return;
    }
    textToLog(lang(QStringLiteral("・関節点を保存しました: "), QStringLiteral("・Joints saved: ")) + path);
}

// The joints are checked before the dialog, but the measuring waits until a path is chosen, so
// cancelling does not cost a measurement.
void Form1::b_save_bouts_Click() {
    if (!hasTrackedFrames()) return;
    if (!jointsComputed(*this, validJoints())) return;
    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(velkor::analysisFileName(session.video.filename_nopath, "bouts.csv")),
        lang(QStringLiteral("CSVファイル(*.csv) (*.csv)"), QStringLiteral("CSV file(*.csv) (*.csv)")));
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    if (const velkor::WriteResult w =
            velkor::writeFileChecked(file, velkor::boutsCsv(currentMeasures().bouts));
        !w.ok()) {
        dialogs()->showMessage(QString::fromStdString(w.message()));
        return;
    }
    textToLog(lang(QStringLiteral("・遊泳バウトを保存しました: "), QStringLiteral("・Bouts saved: ")) +
              QString::fromStdString(file));
}
