/*
 * Fills and serves a table with one row per arena. refreshWellsTable rebuilds every cell from the
 * session, the error map and the computed measures, so the table holds no state of its own and can
 * be refreshed after any change. Clicks come back through table_wells_CellClicked, and changes of
 * the check box through markWellEmpty. The flag filling_wells_table_ separates the user's changes
 * from those made while filling.
 */
#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QHeaderView>
#include <QSlider>
#include <QTableWidget>
#include <QTabWidget>

#include "display/player.h"
#include "tracking/tracking.h"
#include "window/form1.h"

// The wells tab: one row per arena with its state, calibration, lost and anomalous frames and,
// once the measures are computed, its distance and active time. A click focuses the well and
// steps to its next error; the State box marks a well empty, so that it is never searched.

namespace {

// Columns comes last and so equals the number of columns. The header labels and the texts array in
// refreshWellsTable follow this order, so a new column has to be added in all three places.
enum Column { Well, State, Size, Threshold, Lost, Errors, Distance, Active, Columns };

// One decimal, so 12.34 becomes 12.3; NaN, a value that could not be computed, becomes a dash.
QString number(double value) {
    return std::isnan(value) ? QStringLiteral("—") : QString::number(value, 'f', 1);
}

}  // namespace

void Form1::createWellsControls() {
    tab_wells = new QWidget(tab);
    tab_wells->setObjectName(QStringLiteral("tab_wells"));
    tab->addTab(tab_wells, QString());
    setControlText(QStringLiteral("tab_wells"), QStringLiteral("区画一覧"));
    table_wells = new QTableWidget(0, Columns, tab_wells);
    table_wells->setObjectName(QStringLiteral("table_wells"));
    table_wells->setGeometry(4, 4, 468, 444);
    table_wells->verticalHeader()->hide();
    table_wells->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_wells->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops the texts from being edited. The State box can still be toggled, as that depends on
    // the item's checkable flag.
    table_wells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_wells->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(table_wells, &QTableWidget::cellClicked, this, &Form1::table_wells_CellClicked);
    // itemChanged also fires when the code sets a text or a check state. Without the flag, each
    // refresh would call markWellEmpty, which refreshes again.
    connect(table_wells, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_wells_table_ && item->column() == State)
            markWellEmpty(item->row(), item->checkState() == Qt::Checked);
    });
    refreshWellsTable();
}

void Form1::refreshWellsTable() {
    // Allows a refresh before the tab has been created.
    if (!table_wells) return;
    // The ROIs' placement matters only where there are wells.
    cb_roi_every_well->setVisible(session.arenas.size() > 1);
    filling_wells_table_ = true;
    table_wells->setHorizontalHeaderLabels(
        {lang(QStringLiteral("区画"), QStringLiteral("Well")),
         lang(QStringLiteral("状態 (☑ 空)"), QStringLiteral("State (☑ empty)")),
         lang(QStringLiteral("サイズ"), QStringLiteral("Size")),
         lang(QStringLiteral("閾値"), QStringLiteral("Thresh.")),
         lang(QStringLiteral("消失"), QStringLiteral("Lost")),
         lang(QStringLiteral("異常"), QStringLiteral("Errors")),
         lang(QStringLiteral("距離 mm"), QStringLiteral("Dist. mm")),
         lang(QStringLiteral("活動 s"), QStringLiteral("Active s"))});
    const int rows = static_cast<int>(session.arenas.size());
    table_wells->setRowCount(rows);
    const std::vector<int> without = velkor::arenasWithoutFish(session.arenas);
    // A frame counts once for each well it lists: with frame 120 listing wells 0 and 2 and frame
    // 300 listing well 2, the counts are 1, 0 and 2. Entries beyond the present number of arenas
    // are skipped, since they would index past the end.
    std::vector<int> errors(session.arenas.size(), 0);
    for (const auto& [frame, wells] : error_wells_)
        for (int n : wells)
            if (n < rows) ++errors[std::size_t(n)];
    for (int n = 0; n < rows; ++n) {
        const velkor::Arena& arena = session.arenas[std::size_t(n)];
        const velkor::TrackResults& r = arena.results;
        const bool empty = std::find(without.begin(), without.end(), n) != without.end();
        // The first case that fits wins: the user's mark goes before the search result, and "not
        // tracked" remains when there are no head marks either.
        QString state = lang(QStringLiteral("未追跡"), QStringLiteral("not tracked"));
        if (arena.marked_empty)
            state = lang(QStringLiteral("空（指定）"), QStringLiteral("marked empty"));
        else if (empty)
            state = lang(QStringLiteral("魚なし"), QStringLiteral("no fish found"));
        else if (!r.head_marked.empty())
            state = lang(QStringLiteral("魚あり"), QStringLiteral("fish"));
        // The measures may be absent or cover fewer wells than there are arenas; such rows show
        // dashes. Active time is the duration less the immobile time, so 600 s with 450 s immobile
        // gives 150.0.
        const bool measured = std::size_t(n) < well_measures_.size();
        const QString texts[Columns] = {
            QString::number(n + 1),
            state,
            QString::number(arena.calibration.size_fish),
            QString::number(arena.calibration.bin_threshold),
            QString::number(velkor::lostFramesTracked(r)),
            QString::number(errors[std::size_t(n)]),
            measured ? number(well_measures_[std::size_t(n)].distance_mm) : QStringLiteral("—"),
            measured ? number(well_measures_[std::size_t(n)].duration_s -
                              well_measures_[std::size_t(n)].immobile_s)
                     : QStringLiteral("—")};
        // Items are updated in place: the one whose box was just checked is still in use.
        for (int c = 0; c < Columns; ++c) {
            QTableWidgetItem* item = table_wells->item(n, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                               (c == State ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
                table_wells->setItem(n, c, item);
            }
            item->setText(texts[c]);
            if (c == State) item->setCheckState(arena.marked_empty ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Selecting a row from code does not emit cellClicked, so a refresh never makes the player
    // jump.
    if (rows > 0) table_wells->selectRow(focusedArena());
    filling_wells_table_ = false;
}

void Form1::table_wells_CellClicked(int row, int column) {
    // Clicks in the State column are left to itemChanged; toggling the box should not move the
    // player as well.
    if (row < 0 || row >= static_cast<int>(session.arenas.size()) || column == State) return;
    focused_arena_ = row;
    table_wells->selectRow(row);
    // The well's next error after the frame shown, else its first.
    const std::vector<int>& frames = session.arena().results.jump_frame;
    int chosen = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto wells = error_wells_.find(frames[i]);
        if (wells == error_wells_.end() ||
            std::find(wells->second.begin(), wells->second.end(), row) == wells->second.end())
            continue;
        // The first error of this well is taken as a fallback, then replaced by the first one past
        // the current frame. With errors at 50, 120 and 300, frame 100 leads to 120, and frame 400
        // goes back to 50. Stopping at the first later frame gives the nearest one only if
        // jump_frame is in ascending order.
        if (chosen < 0 ||
            (frames[i] > session.video.iframe_now && frames[std::size_t(chosen)] <= session.video.iframe_now))
            chosen = static_cast<int>(i);
        if (frames[i] > session.video.iframe_now) break;
    }
    // A well without errors is still focused and redrawn, but the frame stays.
    if (chosen < 0) {
        showDisp();
        return;
    }
    velkor::JumpStep step;
    step.moved = true;
    // An index into jump_frame, not a frame number.
    step.jump_i = chosen;
    step.frame = frames[std::size_t(chosen)];
    jumpToErrorFrame(step);
}

void Form1::markWellEmpty(int row, bool empty) {
    if (row < 0 || row >= static_cast<int>(session.arenas.size())) return;
    if (refuseWhileTracking()) {
        // The box has already changed on screen by now; the refresh sets it back to the stored
        // marked_empty.
        refreshWellsTable();
        return;
    }
    session.arenas[std::size_t(row)].marked_empty = empty;
    textToLog((empty ? lang(QStringLiteral("・区画 %1 を空に指定しました（探索しません）"),
                            QStringLiteral("・Well %1 marked empty (not searched)"))
                     : lang(QStringLiteral("・区画 %1 の空指定を外しました"),
                            QStringLiteral("・Well %1 no longer marked empty")))
                  .arg(row + 1));
    // Once there are results, the error list is rebuilt too, because it is drawn from the lost
    // frames of each well.
    if (view_state.tracking_done)
        setErrorList(lostFramesByWell());  // refreshes the table too
    else
        refreshWellsTable();
    showTrackInfo();
    saveSession();
}
