/*
 * Turns a dragged box, a grid of cells or detected wells into the session's list of arenas, and
 * lets the user move, remove or clear them. A drag runs from startArenaDrag through the temporary
 * arena_box_ to releaseArenaBox, and both this path and well detection hand their new list to
 * takeArenas. The handlers that start a change call refuseArenaChange first, because a change
 * after tracking costs the results. single_aquarium_ keeps the aquarium from before the arenas, so
 * that clearing can bring it back. Indices such as focused_arena_ and moving_arena_ point into
 * session.arenas and must be reset or clamped when the list shrinks.
 */
#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

#include "display/bars.h"
#include "setup/aquarium_box.h"
#include "setup/arena_move.h"
#include "setup/well_detection.h"
#include "workset/arena_layout.h"
#include "setup/view_mouse.h"
#include "tracking/tracking.h"
#include "window/form1.h"

namespace {

// The arena group opens and closes with the aquarium group: arenas replace the aquarium.
class FollowEnabled : public QObject {
public:
    // The follower is the QObject parent and deletes this filter with itself, which is why
    // connectArenaControls can create it with a bare new and keep no pointer.
    FollowEnabled(QWidget* leader, QWidget* follower)
        : QObject(follower), leader_(leader), follower_(follower) {
        leader->installEventFilter(this);
        // Copies the present state once, since the event filter hears only of later changes.
        follower->setEnabled(leader->isEnabled());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value here. The event also arrives when the leader is switched through one of its
        // parents.
        if (watched == leader_ && event->type() == QEvent::EnabledChange)
            follower_->setEnabled(leader_->isEnabled());
        // False passes the event on, so the leader still handles its own change.
        return false;
    }

private:
    QWidget* leader_;
    QWidget* follower_;
};

}  // namespace

void Form1::connectArenaControls() {
    // A minimum of 1 keeps the cell count above zero, and the largest grid is 16 × 24 = 384 cells.
    // The starting 1 × 1 also has a meaning of its own: b_detect_wells_Click takes it as no hint
    // about the layout.
    numericUpDown_arena_rows->setRange(1, 16);
    numericUpDown_arena_cols->setRange(1, 24);
    numericUpDown_arena_rows->setValue(1);
    numericUpDown_arena_cols->setValue(1);
    new FollowEnabled(gb_boxarea, gb_arenas);
    connect(b_set_arenas, &QAbstractButton::clicked, this, &Form1::b_set_arenas_Click);
    connect(b_add_arena, &QAbstractButton::clicked, this, &Form1::b_add_arena_Click);
    connect(b_clear_arenas, &QAbstractButton::clicked, this, &Form1::b_clear_arenas_Click);
    connect(b_detect_wells, &QAbstractButton::clicked, this, &Form1::b_detect_wells_Click);
    connect(b_remove_arena, &QAbstractButton::clicked, this, &Form1::b_remove_arena_Click);
}

// Drops any drag or move in progress and takes the session's current aquarium as the one to
// restore later, so the session must already hold the right aquarium when this is called.
void Form1::forgetArenas() {
    arena_drag_ = ArenaDrag::None;
    moving_arena_ = -1;
    arenas_chosen_ = false;
    focused_arena_ = 0;
    single_aquarium_ = session.arena().aquarium;
    well_measures_.clear();
    error_wells_.clear();
    refreshWellsTable();
}

// Guards against an index left over from a longer list: with focused_arena_ at 5 and three arenas
// the answer is 0. An empty list gives 0 too, so the result alone does not prove that an arena
// exists.
int Form1::focusedArena() const {
    return focused_arena_ >= 0 && focused_arena_ < static_cast<int>(session.arenas.size()) ? focused_arena_
                                                                                           : 0;
}

// A single arena answers with its stored list. With two or more, the frames are worked out from
// all arenas at each call, and the arenas without fish are passed along for that.
std::vector<int> Form1::lostFrames() const {
    if (session.arenas.size() < 2) return session.arena().results.suspecious_frame;
    return velkor::lostInAnyArena(session.arenas, velkor::arenasWithoutFish(session.arenas));
}

// Callers take a negative result as no arena under the pointer.
int Form1::arenaUnderPointer(cv::Point p) const {
    return velkor::arenaUnderViewPoint(session.arenas, focusedArena(), session.video, mainViewLayout(), p);
}

// The focus stays on the last arena when the pointer leaves them all. b_remove_arena_Click depends
// on this, because the pointer has to travel to the button before the click. While the zoom box is
// checked the focus does not follow the pointer.
void Form1::followPointerArena(cv::Point p) {
    if (session.arenas.size() < 2 || cb_zoomin->isChecked()) return;
    if (const int arena = arenaUnderPointer(p); arena >= 0) focused_arena_ = arena;
}

// Lets the same box-drawing code serve both the aquarium and an arena drag. The reference changes
// its target when arena_drag_ changes, so fetch it again after a drag starts or ends.
velkor::AquariumState& Form1::draggedAquarium() {
    return arena_drag_ != ArenaDrag::None ? arena_box_ : session.arena().aquarium;
}

// True means the caller must stop. False may come with a side effect: if the user agreed, the
// results are already gone on return, even if the caller then changes no arena.
bool Form1::refuseArenaChange() {
    if (refuseWhileTracking()) return true;
    if (!view_state.tracking_done) return false;
    // New arenas start with empty results: the user decides whether the results and corrections go.
    if (!dialogs()->askYesNo(
            lang(QStringLiteral("区画を変更するとトラッキング結果と修正はすべて失われます．変更しますか？"),
                 QStringLiteral(
                     "Changing the arenas discards every tracking result and correction. Change them?"))))
        return true;
    discardResults();
    return false;
}

// Empties the results of every arena but leaves the boxes as they are. The undo history,
// corrections and well measures describe those results, so they are cleared with them, and the
// controls that need results are switched off.
void Form1::discardResults() {
    for (velkor::Arena& arena : session.arenas)
        arena.results = velkor::TrackResults::empty(session.video.num_frames);
    view_state.tracking_done = false;
    history_.clear();
    corrected_frames_.clear();
    arena_corrected_.clear();
    well_measures_.clear();
    setErrorList({});
    for (QWidget* w : std::initializer_list<QWidget*>{gb_detecterror, gb_smoothing, gb_writingvideo,
                                                      gb_saveresult, cb_forclick})
        w->setEnabled(false);
    textToLog(lang(QStringLiteral("・トラッキング結果を破棄しました"),
                   QStringLiteral("・Tracking results discarded")));
    showTrackInfo();
    refreshDoneBar();
    saveSession();
}

// Starts a drag for a whole grid or for one more arena. The box is drawn in arena_box_, so
// session.arenas stays as it is until releaseArenaBox has valid cells.
void Form1::startArenaDrag(bool grid) {
    if (refuseArenaChange()) return;
    arena_drag_ = grid ? ArenaDrag::Grid : ArenaDrag::Add;
    arena_box_ = velkor::AquariumState{};
    // The view stays mapped as it is shown while the box is dragged.
    arena_box_.aquabox = zoomBox();
    arena_box_.setting_box_area = true;
    // releaseArenaBox switches navigation back on, also when the box turns out to be unusable.
    setNavigationEnabled(false);
    textToLog(grid ? lang(QStringLiteral("・画面上で全区画を囲む領域を選択して下さい"),
                          QStringLiteral("・Select the box around all arenas by dragging on the screen"))
                   : lang(QStringLiteral("・画面上で追加する区画を選択して下さい"),
                          QStringLiteral("・Select the arena to add by dragging on the screen")));
    showDisp();
}

void Form1::b_set_arenas_Click() { startArenaDrag(true); }

void Form1::b_add_arena_Click() { startArenaDrag(false); }

void Form1::releaseArenaBox() {
    // Ends the drag before anything else, so draggedAquarium() points at the session again on
    // every way out, while the local copy still tells which kind of drag it was.
    const ArenaDrag mode = std::exchange(arena_drag_, ArenaDrag::None);
    // Only the aquarium's own box rescales the ROIs' millimetres.
    velkor::RoiSet untouched = session.rois;
    const velkor::BoxRelease released =
        velkor::releaseBox(session.video, arena_box_, untouched, view_state, mainViewLayout());
    setNavigationEnabled(true);
    // Stays empty if the release fails or the box cannot be divided. Both cases lead to the same
    // message below and leave the session's arenas unchanged.
    std::vector<cv::Rect> cells;
    if (released.status == velkor::SetupStatus::Ok)
        cells = mode == ArenaDrag::Grid ? gridArenaCells(released.box, numericUpDown_arena_rows->value(),
                                                         numericUpDown_arena_cols->value())
                                        : std::vector<cv::Rect>{released.box};
    if (cells.empty()) {
        dialogs()->showMessage(
            lang(QStringLiteral("選択した領域が小さすぎて区画に分けられません．もう一度選択して下さい．"),
                 QStringLiteral("The selected box is too small for the arenas. Select it again.")));
        showDisp();
        return;
    }
    std::vector<velkor::Arena> arenas = velkor::arenasFor(
        cells, cb_arena_circle->isChecked() ? velkor::ArenaShape::Circle : velkor::ArenaShape::Rectangle,
        session.arena(), session.video.num_frames);
    // Adding keeps the existing arenas in front: three arenas and one new box make four, with the
    // old first arena still first. When no arenas are in use, the session's only entry is the
    // plain aquarium, which the new arena replaces instead of joining.
    if (mode == ArenaDrag::Add && arenasInUse())
        arenas.insert(arenas.begin(), session.arenas.begin(), session.arenas.end());
    takeArenas(std::move(arenas));
}

// Prefers wells found on the background inside the box, and falls back on even cells when there is
// no background or the search does not fit the request.
std::vector<cv::Rect> Form1::gridArenaCells(const cv::Rect& box, int rows, int cols) {
    if (session.background.background_set && !session.background.bcgdImg.empty()) {
        // A plate's outer wall is wider than the gaps between its wells, so an even division of the
        // box drifts off the wells towards its far edge.
        const velkor::FoundWells found = velkor::detectWells(session.background.bcgdImg, {rows, cols, box});
        // The found layout must match the request exactly. If 4 × 6 is asked for and 4 × 5 is
        // found, the wells are dropped and the box is cut into 24 even cells, so the user gets the
        // number of arenas entered.
        if (found.status == velkor::WellDetection::Found && found.rows == rows && found.cols == cols)
            return found.wells;
        textToLog(lang(QStringLiteral("・区画が見つからないため，選択した領域を均等に分割しました"),
                       QStringLiteral("・No wells were found in the box, so it was divided evenly")));
    }
    return velkor::gridCells(box, rows, cols);
}

// Installs a new list in place of the old one. The list must not be empty, because its first entry
// receives the reference point.
void Form1::takeArenas(std::vector<velkor::Arena> arenas) {
    // Saved only on the step from aquarium to arenas. With arenas already in use, session.arena()
    // holds a well, and saving it would lose the aquarium that b_clear_arenas_Click restores. This
    // has to come before the list is replaced and arenas_chosen_ is set.
    if (!arenasInUse()) single_aquarium_ = session.arena().aquarium;
    // The reference point stays with the first arena, where the measures read it.
    arenas.front().aquarium.refpoint = session.arena().aquarium.refpoint;
    arenas.front().aquarium.reference_point_set = session.arena().aquarium.reference_point_set;
    // The old aquarium and its reference point are gone after this line, so everything read from
    // them must be read above.
    session.arenas = std::move(arenas);
    arenas_chosen_ = true;
    arenas_calibrated_ = false;
    focused_arena_ = 0;
    showArenaLayout();
    well_measures_.clear();
    refreshWellsTable();
    aquariumBoxSet();
    textToLog(lang(QStringLiteral("・区画が設定されました: %1 区画"), QStringLiteral("・Arenas set: %1"))
                  .arg(session.arenas.size()));
    showDisp();
    saveSession();
}

// Sets the controls from the arenas. If the boxes form no grid, the row and column numbers keep
// their last values, and one rectangle among circles is enough to clear the circle box.
void Form1::showArenaLayout() {
    std::vector<cv::Rect> cells;
    for (const velkor::Arena& arena : session.arenas) cells.push_back(arena.aquarium.aquabox);
    if (const cv::Size grid = velkor::gridOfCells(cells); grid.area() > 0) {
        numericUpDown_arena_rows->setValue(grid.height);
        numericUpDown_arena_cols->setValue(grid.width);
    }
    showRealSizeCaption();
    cb_arena_circle->setChecked(
        std::all_of(session.arenas.begin(), session.arenas.end(),
                    [](const velkor::Arena& a) { return a.shape == velkor::ArenaShape::Circle; }));
}

// Goes by the first arena alone, so a mixed set that starts with a circle is captioned as a
// diameter. A single arena gets the ordinary caption, whatever its shape.
void Form1::showRealSizeCaption() {
    // Round wells' real size is their diameter, and the caption says so.
    const bool round =
        session.arenas.size() > 1 && session.arenas.front().shape == velkor::ArenaShape::Circle;
    label1->setText(round ? lang(QStringLiteral("直径："), QStringLiteral("Diameter:"))
                          : tableText("label1"));
    label1->adjustSize();
}

void Form1::b_clear_arenas_Click() {
    if (!arenasInUse()) return;
    if (refuseArenaChange()) return;
    velkor::Arena single;
    single.aquarium = single_aquarium_;
    // The calibration is carried over from the current arena, while the box comes from the saved
    // aquarium.
    single.calibration = session.arena().calibration;
    single.results = velkor::TrackResults::empty(session.video.num_frames);
    // One entry always replaces the arenas, never an empty list, since session.arena() is read all
    // over this class.
    session.arenas = {single};
    arenas_chosen_ = false;
    focused_arena_ = 0;
    // Without an aquarium drawn before the arenas there is nothing to calibrate or track in.
    if (!single_aquarium_.box_area_set) {
        endCalibrationMode();
        gb_determinesize->setEnabled(false);
        gb_tracking->setEnabled(false);
    }
    well_measures_.clear();
    refreshWellsTable();
    showRealSizeCaption();
    textToLog(lang(QStringLiteral("・区画を解除しました"), QStringLiteral("・Arenas cleared")));
    showDisp();
    saveSession();
}

void Form1::b_detect_wells_Click() {
    if (refuseArenaChange()) return;
    if (!session.background.background_set || session.background.bcgdImg.empty()) {
        dialogs()->showMessage(
            lang(QStringLiteral("区画は背景画像の上で検出します．先に背景画像を作成または読込んで下さい．"),
                 QStringLiteral("The wells are found on the background image. Make or load the background "
                                "first.")));
        return;
    }
    velkor::WellHint hint;
    const int rows = numericUpDown_arena_rows->value(), cols = numericUpDown_arena_cols->value();
    // The hint is given as soon as one number differs from 1, and then carries both: 1 × 6 asks
    // for a single row of six. At 1 × 1 the detector gets no layout.
    if (rows > 1 || cols > 1) {
        hint.rows = rows;
        hint.cols = cols;
    }
    // The aquarium the user drew keeps the plate's surroundings out of the search.
    const velkor::AquariumState& aquarium = arenasInUse() ? single_aquarium_ : session.arena().aquarium;
    if (aquarium.box_area_set) hint.within = aquarium.aquabox;
    const velkor::FoundWells found = velkor::detectWells(session.background.bcgdImg, hint);
    if (found.status != velkor::WellDetection::Found) {
        dialogs()->showMessage(
            lang(QStringLiteral("背景画像に区画が見つかりませんでした．区画は変更していません．\n(%1)"),
                 QStringLiteral("No clean set of wells was found on the background. The arenas are "
                                "unchanged.\n(%1)"))
                .arg(QString::fromStdString(found.detail)));
        return;
    }
    // The shape comes from the detection and not from the circle box, which takeArenas then sets
    // to match.
    takeArenas(velkor::arenasFor(found.wells, found.shape, session.arena(), session.video.num_frames));
    textToLog(lang(QStringLiteral("・区画を検出しました: %1 区画 (%2 × %3)"),
                   QStringLiteral("・Wells detected: %1 (%2 × %3)"))
                  .arg(found.wells.size())
                  .arg(found.rows)
                  .arg(found.cols));
}

void Form1::b_remove_arena_Click() {
    if (refuseArenaChange()) return;
    if (session.arenas.size() < 2) {
        dialogs()->showMessage(
            lang(QStringLiteral("削除できる区画がありません．区画をすべて外すには[区画解除]を使って下さい．"),
                 QStringLiteral("There is no well to remove. Use [Clear] to drop the arenas altogether.")));
        return;
    }
    // Read before the erase, since the index belongs to the old list. At least two arenas exist
    // here, so one is left to carry the reference point.
    const int removed = focusedArena();
    // The reference point stays with the first arena, where the measures read it.
    const velkor::AquariumState first = session.arenas.front().aquarium;
    // The first aquarium was copied above because this erase destroys it when the removed index is
    // 0.
    session.arenas.erase(session.arenas.begin() + removed);
    session.arenas.front().aquarium.refpoint = first.refpoint;
    session.arenas.front().aquarium.reference_point_set = first.reference_point_set;
    // The focus moves to the arena that slid into the gap, or to the new last one: removing index
    // 5 of six gives min(5, 4) = 4.
    focused_arena_ = std::min(removed, static_cast<int>(session.arenas.size()) - 1);
    well_measures_.clear();
    refreshWellsTable();
    textToLog(lang(QStringLiteral("・区画 %1 を削除しました (残り %2 区画)"),
                   QStringLiteral("・Well %1 removed (%2 left)"))
                  .arg(removed + 1)
                  .arg(session.arenas.size()));
    showDisp();
    saveSession();
}

// After tracking a press moves nothing and asks nothing, so a stray drag cannot cost the results.
void Form1::startArenaMove(cv::Point view_point) {
    if (!arenasInUse() || view_state.tracking_done) return;
    const int arena = arenaUnderPointer(view_point);
    if (arena < 0 || refuseArenaChange()) return;
    // The box and the view mapping are frozen here, and moveArenaTo measures every step against
    // them, even if the view changes during the move.
    moving_arena_ = arena;
    moving_from_ = session.arenas[std::size_t(arena)].aquarium.aquabox;
    moving_view_box_ = zoomBox();
    moving_layout_ = mainViewLayout();
}

// Works from the press point and the starting box each time, so rounding does not add up over many
// mouse events. A pointer that went from video point (100, 100) to (130, 90) asks for a shift of
// (30, -10) from moving_from_. Needs a move begun by startArenaMove, as moving_arena_ is used as
// an index unchecked.
void Form1::moveArenaTo(cv::Point view_point) {
    const cv::Point from = velkor::mapViewToVideo(view_state.mousedown, moving_layout_, session.video.width0,
                                                  session.video.height0, moving_view_box_);
    const cv::Point to = velkor::mapViewToVideo(view_point, moving_layout_, session.video.width0,
                                                session.video.height0, moving_view_box_);
    session.arenas[std::size_t(moving_arena_)].aquarium.aquabox =
        velkor::movedInsideFrame(moving_from_, to - from, {session.video.width0, session.video.height0});
    showDisp();
}

void Form1::finishArenaMove() {
    const int moved = std::exchange(moving_arena_, -1);
    // A click that left the box where it was is neither logged nor saved.
    if (session.arenas[std::size_t(moved)].aquarium.aquabox == moving_from_) return;
    textToLog(
        lang(QStringLiteral("・区画 %1 を移動しました"), QStringLiteral("・Well %1 moved")).arg(moved + 1));
    saveSession();
}

// Arenas the user sees are numbered from 1, so index 0 is logged as arena 1. Those with
// marked_empty set are still passed to flagEmptyArenas but cause no log line.
void Form1::reportEmptyArenas(int first, int last) {
    if (session.arenas.size() < 2) return;
    for (int n : velkor::flagEmptyArenas(session.arenas, first, last))
        if (!session.arenas[std::size_t(n)].marked_empty)
            textToLog(lang(QStringLiteral("・区画 %1: 魚が見つかりません"),
                           QStringLiteral("・Arena %1: no fish found"))
                          .arg(n + 1));
}
