/*
 * Turns mouse gestures on the main picture into an aquarium box, a reference point, ROIs, mark
 * corrections or arena moves, and takes the aquarium's real size typed in millimetres. A press, a
 * move and a release each go through a velkor routing function working on the session's state;
 * press and release then run the step of the target it names. The press position kept in
 * view_state.mousedown ties a release to its press. An arena move in progress, shown by
 * moving_arena_ being 0 or more, bypasses the routing of moves and releases.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>

#include "display/view_fit.h"
#include "display/view_mapping.h"
#include "setup/aquarium_box.h"
#include "setup/view_mouse.h"
#include "window/form1.h"

namespace {

velkor::ViewLayout viewLayout(const Form1& f) { return f.mainViewLayout(); }

// The layout and the zoom box are read afresh at each call, so the test follows the picture as it
// is laid out now, bars excluded.
bool onShownPicture(const Form1& f, cv::Point p) {
    return velkor::viewPointOnPicture(p, f.mainViewLayout(), f.session.video.width0, f.session.video.height0,
                                      f.zoomBox());
}

}  // namespace

// Switched off while the aquarium box is being selected, so that the user cannot change page,
// frame or playback midway. Both release functions below switch it on again.
void Form1::setNavigationEnabled(bool enabled) {
    tab->setEnabled(enabled);
    trackBar->setEnabled(enabled);
    panel_playercontrol->setEnabled(enabled);
    gb_speedcontrol->setEnabled(enabled);
    checkBox_showoriginal->setEnabled(enabled);
}

namespace {

// After the ROI millimetres followed a new scale, the boxes of the selected ROI show them.
void showSelectedRoiSize(Form1& f) {
    if (f.comboBox_ROI->currentIndex() >= 0) f.comboBox_ROI_SelectedValueChanged();
}

void releaseBoxArea(Form1& f) {
    const velkor::BoxRelease released = velkor::releaseBox(f.session.video, f.session.arena().aquarium,
                                                           f.session.rois, f.view_state, viewLayout(f));
    // Comes before the status test so that a refused box does not leave the tabs and the player
    // locked.
    f.setNavigationEnabled(true);
    if (released.status != velkor::SetupStatus::Ok) {
        f.dialogs()->showMessage(
            f.lang(QStringLiteral("選択した水槽領域に幅または高さがありません．もう一度選択して下さい．"),
                   QStringLiteral("The selected box has no width or height. Select it again.")));
        f.showDisp();
        return;
    }
    f.aquariumBoxSet();
    f.textToLog(f.lang(
        QStringLiteral("・水槽領域が設定されました\n    →魚領域サイズ指定\n        ([設定開始]クリック）"),
        QStringLiteral("・The aquarium has been set\n\t→Set the fish size\n\t\t(click on [Start setting])")));
    f.showDisp();
}

void releaseReferencePoint(Form1& f) {
    velkor::releaseReferencePoint(f.session.video, f.session.arena().aquarium, f.view_state, viewLayout(f));
    f.setNavigationEnabled(true);
    f.cb_showrefpoint->setEnabled(true);
    f.cb_showrefpoint->setChecked(true);
    f.textToLog(f.lang(
        QStringLiteral("・基準点が設定されました\n    →魚領域サイズ指定\n        ([設定開始]クリック）\n "),
        QStringLiteral("・The reference point has been set\n\t→Set the fish size\n\t\t(click on [Start "
                       "setting])\n ")));
    f.showDisp();
}

bool commitsEntry(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab; }

// Enter or Tab in a size box ends here. With 150 in use, typing 0 is refused: the box goes back to
// 150 and the function returns before the other arenas, the labels or the log change. Typing 200
// stores 200, copies it to each arena and updates the caption on the ROI page.
void commitRealSize(Form1& f, velkor::BoxAxis axis) {
    if (f.refuseWhileTracking()) return;
    const bool width = axis == velkor::BoxAxis::Width;
    QLineEdit* edit = width ? f.textBox_boxarea_width : f.textBox_boxarea_height;
    const velkor::RealSizeCommit commit = velkor::commitBoxRealSize(
        f.session.arena().aquarium, f.session.rois, axis, edit->text().toStdString());
    if (commit.status != velkor::SetupStatus::Ok) {
        // The box shows the size still in use, so the settings file cannot write a refused text.
        const int kept = width ? f.session.arena().aquarium.boxarea_realsize.x
                               : f.session.arena().aquarium.boxarea_realsize.y;
        edit->setText(QString::number(kept));
        f.dialogs()->showMessage(f.lang(QStringLiteral("実寸には1以上の整数（mm）を入力して下さい．"),
                                        QStringLiteral("Enter the real size as a whole number of "
                                                       "millimetres, 1 or more.")));
        return;
    }
    // Each arena is a cell, or a tank, of the size typed.
    for (velkor::Arena& arena : f.session.arenas)
        arena.aquarium.boxarea_realsize = f.session.arena().aquarium.boxarea_realsize;
    const QString value = QString::number(commit.value);
    if (width) {
        f.textToLog(f.lang(QStringLiteral("・矩形領域の幅: "), QStringLiteral("・The box's width: ")) +
                    value + QStringLiteral(" mm"));
        f.label_widtharea->setText(QStringLiteral("Width: ") + value + QStringLiteral(" mm"));
    } else {
        f.textToLog(f.lang(QStringLiteral("・矩形領域の高さ: "), QStringLiteral("・The box's height: ")) +
                    value + QStringLiteral(" mm"));
        f.label_heightarea->setText(QStringLiteral("Height: ") + value + QStringLiteral(" mm"));
    }
    // commitBoxRealSize was also given the ROIs, so their boxes are refreshed once the new scale
    // is in.
    showSelectedRoiSize(f);
    f.showDisp();
}

}  // namespace

// Opens the step that follows the box selection, the fish size, and ticks the box display. It does
// not redraw; releaseBoxArea does that after calling it.
void Form1::aquariumBoxSet() {
    gb_determinesize->setEnabled(true);
    cb_zoomin->setEnabled(true);
    showSelectedRoiSize(*this);
    cb_showboxarea->setEnabled(true);
    cb_showboxarea->setChecked(true);
}

// Only starts the selection: it marks the box as being set and locks navigation. The drag itself
// runs through the mouse handlers, and releaseBoxArea ends it.
void Form1::b_set_boxarea_Click() {
    if (refuseWhileTracking()) return;
    if (arenasInUse()) {
        dialogs()->showMessage(
            lang(QStringLiteral("区画が設定されています．[区画解除]の後に水槽領域を選択して下さい．"),
                 QStringLiteral("Arenas are set. Clear them before selecting the aquarium.")));
        return;
    }
    textToLog(lang(QStringLiteral("・画面上で水槽部分を選択して下さい"),
                   QStringLiteral("・Select the aquarium by clicking on the screen")));
    session.arena().aquarium.setting_box_area = true;
    setNavigationEnabled(false);
    showDisp();
}

void Form1::pictureBox_MouseDown(int x, int y, Qt::MouseButton button) {
    // A press on a bar around the picture does nothing; the release that follows it neither.
    if (!onShownPicture(*this, {x, y})) {
        // Stored even though the press is ignored: pictureBox_MouseUp tests this point, and an
        // older press on the picture would otherwise let the release through.
        view_state.mousedown = cv::Point(x, y);
        return;
    }
    switch (velkor::routeViewPress(session.video, draggedAquarium(), session.rois, session.arena().results,
                                   view_state, {x, y})) {
    case velkor::ViewMouseTarget::ReferencePoint:
    case velkor::ViewMouseTarget::Box: showDisp(); break;
    case velkor::ViewMouseTarget::Roi: roiPress(x, y); break;
    case velkor::ViewMouseTarget::MarkCorrection: markCorrectionPress(x, y, button); break;
    case velkor::ViewMouseTarget::None:
        // An arena move starts only when no other target claimed the press, and only with the
        // right button.
        if (button == Qt::RightButton) startArenaMove({x, y});
        break;
    }
}

void Form1::pictureBox_MouseMove(int x, int y, Qt::MouseButtons) {
    if (moving_arena_ >= 0) {
        moveArenaTo({x, y});
        return;
    }
    // Recomposes from the frame showDisp last fetched, so the rubber band follows the pointer.
    followPointerArena({x, y});
    if (velkor::routeViewMove(draggedAquarium(), session.rois, view_state, {x, y})) showDisp();
}

void Form1::pictureBox_MouseUp(int x, int y, Qt::MouseButton) {
    // Comes before the picture test, so a move also ends when the button is released over a bar.
    if (moving_arena_ >= 0) {
        finishArenaMove();
        return;
    }
    if (!onShownPicture(*this, view_state.mousedown)) return;
    // The box ends at the last position the move handler saw; an ROI ends at the release point.
    switch (velkor::routeViewRelease(draggedAquarium(), session.rois)) {
    case velkor::ViewMouseTarget::ReferencePoint: releaseReferencePoint(*this); break;
    case velkor::ViewMouseTarget::Box:
        // arena_drag_ tells a box drawn for the arenas from one drawn for the single aquarium;
        // both arrive as the Box target.
        if (arena_drag_ != ArenaDrag::None)
            releaseArenaBox();
        else
            releaseBoxArea(*this);
        break;
    case velkor::ViewMouseTarget::Roi:
        // roiRelease takes no position, so the release point has to be in view_state before the
        // call.
        view_state.mousenow = cv::Point(x, y);
        roiRelease();
        break;
    case velkor::ViewMouseTarget::MarkCorrection:
    case velkor::ViewMouseTarget::None: break;
    }
}

void Form1::cb_zoomin_CheckedChanged() { showDisp(); }

void Form1::textBox_boxarea_width_PreviewKeyDown(int key) {
    if (commitsEntry(key)) commitRealSize(*this, velkor::BoxAxis::Width);
}

void Form1::textBox_boxarea_height_PreviewKeyDown(int key) {
    if (commitsEntry(key)) commitRealSize(*this, velkor::BoxAxis::Height);
}
