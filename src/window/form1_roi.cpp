/*
 * Lets the user set rectangular regions by dragging or by typing millimetres, and analyse one of
 * them and save or copy the outcome. Adding starts a pending ROI, which roiPress and roiRelease or
 * typedRoiValue then complete. The lists in session.rois run in parallel, so one index gives an
 * ROI's pixels, millimetres, wall, angle and analysis. Edits go to the ROI selected in
 * comboBox_ROI, while wall, angle and analysis go to the one named in comboBox_roianal. Saving and
 * copying work from what session.rois holds and do not analyse again.
 */
#include <cstddef>
#include <mutex>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "display/view_mapping.h"
#include "results/atomic_file.h"
#include "results/result_export.h"
#include "results/roi_analysis.h"
#include "setup/roi_editor.h"
#include "workset/arena_layout.h"
#include "window/form1.h"

namespace {

QString decimal(int value) { return QString::number(value); }

// The millimetre boxes take the tooltip colour while they wait for a pending ROI's values.
void setWaitingColour(QLineEdit* box, bool waiting) {
    // Both colours come from the application's palette, since the box's own palette is overwritten
    // here and could not give the normal colour back.
    const QPalette app = QApplication::palette();
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, app.color(waiting ? QPalette::ToolTipBase : QPalette::Base));
    box->setPalette(palette);
}

void setBarColour(QLabel* bar, bool target) {
    QPalette palette = bar->palette();
    palette.setColor(QPalette::WindowText, target ? QColor(Qt::blue) : QColor(Qt::gray));
    bar->setPalette(palette);
}

velkor::ViewLayout viewLayout(const Form1& form) { return form.mainViewLayout(); }

// The test is made against the pixel list, but callers then index the parallel lists with the same
// number, so those must have the same length.
bool isRoi(const Form1& form, int n) { return n >= 0 && n < static_cast<int>(form.session.rois.ROIs.size()); }

// The ROI named by comboBox_roianal's text, or -1 when the text names no existing ROI.
int analysedRoi(const Form1& form) {
    // Goes by the text, so in an editable box a typed number counts as well as a selected item;
    // isRoi then turns away numbers without an ROI.
    const int n = velkor::roiIndexFromText(form.comboBox_roianal->currentText().toStdString());
    return isRoi(form, n) ? n : -1;
}

// The ROI of comboBox_ROI's selected item, or -1 without a selected item.
int editedRoi(const Form1& form) {
    // Goes by the selected item and not by the text shown, so typing in the selector does not
    // redirect an edit to another ROI.
    const int item = form.comboBox_ROI->currentIndex();
    if (item < 0) return -1;
    const int n = velkor::roiIndexFromText(form.comboBox_ROI->itemText(item).toStdString());
    return isRoi(form, n) ? n : -1;
}

}  // namespace

// Shows an ROI's stored millimetres in the four boxes, replacing whatever they held. An index
// outside the list is ignored and the boxes keep their text.
void Form1::showROIsize(int number) {
    if (number < 0 || number >= static_cast<int>(session.rois.ROI_realsize.size())) return;
    const cv::Rect& r = session.rois.ROI_realsize[static_cast<std::size_t>(number)];
    textBox_roi_ltx->setText(decimal(r.x));
    textBox_roi_lty->setText(decimal(r.y));
    textBox_roi_width->setText(decimal(r.width));
    textBox_roi_height->setText(decimal(r.height));
}

// Starts a pending ROI and points both selectors at it. Nothing is complete yet: the position and
// size come from a drag or from the four boxes, whichever the user chooses.
void Form1::b_addROI_Click() {
    if (refuseWhileTracking()) return;
    const velkor::RoiAdded added = velkor::addRoi(session.video, session.rois);
    if (added.status == velkor::SetupStatus::RoiNoVideo) {
        dialogs()->showMessage(lang("動画の読込が必要です", "A video file must be loaded first"));
        return;
    }
    textToLog(lang("・ROIの設定", "・Setting a new ROI"));
    textToLog(lang("  →画面上で領域を指定，もしくは下のボックスに実寸を入力",
                   "  →Select the region on the screen, or type in measures in the boxes below."));
    for (QLineEdit* box : {textBox_roi_ltx, textBox_roi_lty, textBox_roi_width, textBox_roi_height})
        setWaitingColour(box, true);

    // Both selectors get the same number and move to it, so the values typed next, as well as the
    // wall and angle chosen next, go to the new ROI.
    const QString item = decimal(added.count);
    comboBox_ROI->addItem(item);
    comboBox_ROI->setCurrentIndex(comboBox_ROI->count() - 1);
    comboBox_roianal->addItem(item);
    comboBox_roianal->setCurrentIndex(comboBox_roianal->count() - 1);

    // Stays off until the pending ROI is completed by a drag or by typing, or all ROIs are
    // cleared, so the button cannot start a second one meanwhile.
    b_addROI->setEnabled(false);
    b_execanal->setEnabled(true);
    b_save_roianal->setEnabled(true);
    b_anal_result_to_clip->setEnabled(true);
}

void Form1::roiPress(int x, int y) {
    // Stored before pressRoi is called, because that call gets no coordinates of its own, only
    // view_state.
    view_state.mousedown = cv::Point(x, y);
    if (velkor::pressRoi(session.video, session.arena().aquarium, session.rois, view_state,
                         viewLayout(*this)) != velkor::SetupStatus::Ok)
        return;
    // The ROI being drawn is the last in the list. Only its corner is shown here; the width and
    // height follow at the release.
    const cv::Rect& r = session.rois.ROI_realsize.back();
    textBox_roi_ltx->setText(decimal(r.x));
    textBox_roi_lty->setText(decimal(r.y));
    showDisp();
}

// The drag ends at view_state.mousenow, where the view's last pointer move left it.
void Form1::roiRelease() {
    const velkor::RoiRelease released =
        velkor::releaseRoi(session.video, session.arena().aquarium, session.rois, view_state,
                           view_state.mousenow, viewLayout(*this));
    if (released.status == velkor::SetupStatus::RoiNone) return;
    // An ROI without width or height is not accepted. The add button stays off and the boxes keep
    // their waiting colour, so the user can drag again without pressing the button.
    if (released.status == velkor::SetupStatus::RoiEmpty) {
        dialogs()->showMessage(lang("ROIの幅と高さは0にできません。もう一度指定して下さい",
                                    "An ROI needs a width and a height. Please select it again."));
        showDisp();
        return;
    }
    groupBox3->setEnabled(true);
    for (QLineEdit* box : {textBox_roi_ltx, textBox_roi_lty, textBox_roi_width, textBox_roi_height})
        setWaitingColour(box, false);
    // Replaces the corner shown at the press with all four final values of the ROI that releaseRoi
    // names.
    showROIsize(released.index);
    cb_showroi->setEnabled(true);
    cb_showroi->setChecked(true);
    b_addROI->setEnabled(true);
    textToLog(lang("・ROIが追加されました", "・A new ROI has been added"));
    showDisp();
}

namespace {

// Commits one of the four boxes, for all their key handlers. Return, Enter and Tab commit; other
// keys are left alone. An existing ROI is changed at once, while a pending one collects its values
// over several commits until typeRoiValue reports it finished.
void typedRoiValue(Form1& form, int key, velkor::RoiField field, QLineEdit* box) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab) return;
    if (form.refuseWhileTracking()) return;
    const velkor::RoiTyped typed = velkor::typeRoiValue(form.session.arena().aquarium, form.session.rois,
                                                        field, box->text().toStdString(), editedRoi(form));
    if (typed.status == velkor::SetupStatus::RoiNone) return;
    if (typed.status == velkor::SetupStatus::RoiValueNotWholeNumber) {
        form.dialogs()->showMessage(form.lang("整数を入力して下さい", "Please type a whole number."));
        // Puts the stored value of this field back, so the box does not go on showing text that
        // was not taken. Typing abc as the width of an ROI 40 mm wide brings back 40.
        const cv::Rect& r = form.session.rois.ROI_realsize[static_cast<std::size_t>(typed.index)];
        const int kept = field == velkor::RoiField::X       ? r.x
                         : field == velkor::RoiField::Y     ? r.y
                         : field == velkor::RoiField::Width ? r.width
                                                            : r.height;
        box->setText(decimal(kept));
        return;
    }
    // This rewrites all four boxes, so text typed into another box but not yet committed is lost.
    // Code that fills the boxes must commit each value before it sets the next.
    form.showROIsize(typed.index);
    // A change to an existing ROI needs only a redraw, as its controls were opened when it was
    // completed.
    if (!typed.pending) {
        form.showDisp();
        return;
    }
    // Only the committed box loses the waiting colour: after the x and y values of a pending ROI,
    // the width and height boxes are still coloured.
    setWaitingColour(box, false);
    if (!typed.finished) return;
    form.groupBox3->setEnabled(true);
    form.b_addROI->setEnabled(true);
    form.cb_showroi->setEnabled(true);
    form.cb_showroi->setChecked(true);
    form.textToLog(form.lang("・ROIが追加されました", "A new ROI has been added."));
    form.showDisp();
}

}  // namespace

void Form1::textBox_roi_ltx_PreviewKeyDown(int key) {
    typedRoiValue(*this, key, velkor::RoiField::X, textBox_roi_ltx);
}

void Form1::textBox_roi_lty_PreviewKeyDown(int key) {
    typedRoiValue(*this, key, velkor::RoiField::Y, textBox_roi_lty);
}

void Form1::textBox_roi_width_PreviewKeyDown(int key) {
    typedRoiValue(*this, key, velkor::RoiField::Width, textBox_roi_width);
}

void Form1::textBox_roi_height_PreviewKeyDown(int key) {
    typedRoiValue(*this, key, velkor::RoiField::Height, textBox_roi_height);
}

void Form1::comboBox_ROI_SelectedValueChanged() {
    const int n = editedRoi(*this);
    if (n >= 0) showROIsize(n);
}

void Form1::b_clearroi_Click() {
    if (refuseWhileTracking()) return;
    // The lists are emptied before the selectors, so a selection handler that runs during the
    // clearing finds no ROI and does nothing.
    velkor::clearAllRois(session.rois);
    comboBox_ROI->clear();
    comboBox_roianal->clear();
    groupBox3->setEnabled(false);
    cb_showroi->setEnabled(false);
    comboBox_ROI->setEditText(QString());
    comboBox_roianal->setEditText(QString());
    for (QLineEdit* box : {textBox_roi_ltx, textBox_roi_lty, textBox_roi_width, textBox_roi_height}) {
        box->setText(QString());
        setWaitingColour(box, false);
    }
    // Nothing is pending after a clear, so adding must be possible again; this also frees the
    // button when a video load ended ROI mode while it was disabled.
    b_addROI->setEnabled(true);
    showDisp();
    textToLog(lang("・ROIを全て削除しました", "・All the ROIs have been removed."));
}

namespace {

void targetWallChosen(Form1& form, QRadioButton* button, int wall) {
    // Choosing another radio button changes two of them, the one going off and the one coming on.
    // Only the latter may act, or the wall just left could be stored again.
    if (!button->isChecked()) return;
    setBarColour(form.label_bartop, wall == velkor::kWallTop);
    setBarColour(form.label_barbottom, wall == velkor::kWallBottom);
    setBarColour(form.label_barright, wall == velkor::kWallRight);
    setBarColour(form.label_barleft, wall == velkor::kWallLeft);
    // The bars are coloured even without a valid ROI; the wall is stored only if the selector
    // names one.
    const int n = analysedRoi(form);
    if (n >= 0) form.session.rois.ROI_targetline[static_cast<std::size_t>(n)] = wall;
}

}  // namespace

void Form1::rb_roitop_CheckedChanged() { targetWallChosen(*this, rb_roitop, velkor::kWallTop); }
void Form1::rb_roibottom_CheckedChanged() { targetWallChosen(*this, rb_roibottom, velkor::kWallBottom); }
void Form1::rb_roiright_CheckedChanged() { targetWallChosen(*this, rb_roiright, velkor::kWallRight); }
void Form1::rb_roileft_CheckedChanged() { targetWallChosen(*this, rb_roileft, velkor::kWallLeft); }

// Stores the angle at each change of the text, with no key needed to confirm it. Without a valid
// ROI in the selector the text is not stored.
void Form1::tb_roiangle_TextChanged() {
    const int n = analysedRoi(*this);
    if (n < 0) return;
    session.rois.ROI_targetangle[static_cast<std::size_t>(n)] =
        velkor::roiAngleFromText(tb_roiangle->text().toStdString());
}

// Brings the wall buttons and the angle box in line with the chosen ROI. If setting a button runs
// its handler, that writes the same wall back to the same ROI, since the selector already names
// it.
void Form1::comboBox_roianal_SelectedIndexChanged() {
    const int n = analysedRoi(*this);
    if (n < 0) return;
    const std::size_t i = static_cast<std::size_t>(n);
    switch (session.rois.ROI_targetline[i]) {
    case velkor::kWallBottom: rb_roibottom->setChecked(true); break;
    case velkor::kWallRight: rb_roiright->setChecked(true); break;
    case velkor::kWallLeft: rb_roileft->setChecked(true); break;
    // The top wall and any value that is none of the other three are both shown as top.
    default: rb_roitop->setChecked(true); break;
    }
    tb_roiangle->setText(QString::fromStdString(velkor::roiAngleText(session.rois.ROI_targetangle[i])));
}

namespace {

// The three analysis operations need an existing ROI; an empty or unknown selector text is
// refused rather than read as ROI 1 or beyond the lists.
int analysedRoiOrRefuse(Form1& form) {
    const int n = analysedRoi(form);
    if (n < 0)
        form.dialogs()->showMessage(
            form.lang("対象ROIの番号が正しくありません", "The selected ROI number does not exist."));
    return n;
}

// The frames the analysis file or clipboard covers. Incomplete tracking is logged with the
// operation's own line; without a target range the user is asked for one and nothing follows.
bool analysisRangeOrRefuse(Form1& form, const QString& incomplete_ja, const QString& incomplete_en,
                           velkor::FrameRange& range) {
    // The range is taken from the results of the arena in focus and is filled in on every path.
    // Complete tracking passes without a log line, incomplete tracking with a usable range is
    // logged and goes on, and only a set stop flag ends the operation.
    range = velkor::exportFrameRange(form.session.video,
                                     form.session.arenas[std::size_t(form.focusedArena())].results,
                                     form.view_state.targetFrames());
    if (range.complete) return true;
    form.textToLog(form.lang(incomplete_ja, incomplete_en));
    if (!range.stop) return true;
    form.dialogs()->showMessage(form.lang("対象フレームを指定して下さい", "Select target frames"));
    return false;
}

}  // namespace

void Form1::b_execanal_Click() {
    if (refuseWhileTracking()) return;
    const int n = analysedRoiOrRefuse(*this);
    if (n < 0) return;
    // On a plate, the well in focus with the ROIs as they fall in it.
    const int well = focusedArena();
    velkor::RoiAnalysis analysis =
        velkor::analyseRoi(session.video, placedRois(well), session.arenas[std::size_t(well)].results,
                           view_state.targetFrames(), n);
    // Leaves before anything is logged or stored, so the ROI's earlier analysis and the numbers on
    // display stay.
    if (analysis.status != velkor::RoiAnalysisStatus::Analysed) return;
    textToLog(lang("解析を開始しました", "Analysing data"));
    if (!analysis.complete)
        textToLog(lang("・トラッキングが完了していないので，途中までの結果を解析します",
                       "・Tracking is incomplete. The partial result is to be used."));
    // Each ROI has one place for its analysis, whichever well was in focus, so analysing another
    // well replaces the earlier outcome.
    session.rois.ROI_whenhot[static_cast<std::size_t>(n)] = analysis.whenhot;

    // Blackened first, so that lines of an earlier analysis do not remain between the new ones.
    // Each analysed frame then gets a line in the colour of its class.
    view_state.trackbarImg.setTo(cv::Scalar(0, 0, 0));
    for (const auto& [frame, cls] : analysis.whenhot)
        drawTrackbarLine(view_state.trackbarImg, pictureBox_trackbar, frame, velkor::roiClassColor(cls));

    tb_anal_numframes->setText(decimal(analysis.num_frames));
    // The first box adds both counts and the second shows the heading count alone: 30 inside and
    // 12 heading give 42 and 12.
    tb_anal_head_only->setText(decimal(analysis.inside_count + analysis.heading_count));
    tb_head_angle->setText(decimal(analysis.heading_count));
    textToLog(lang("解析を終了しました", "Analysis has been completed") + inWell(well));
}

void Form1::b_save_roianal_Click() {
    if (refuseWhileTracking()) return;
    const int n = analysedRoiOrRefuse(*this);
    if (n < 0) return;
    velkor::FrameRange range;
    if (!analysisRangeOrRefuse(*this, "・トラッキングが完了していないので，途中までの結果を保存します",
                               "・Tracking is incomplete. The partial result is to be saved.", range))
        return;
    const cv::Rect& mm = session.rois.ROI_realsize[static_cast<std::size_t>(n)];
    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(velkor::defaultRoiAnalysisName(session.video.strfilename, mm)),
        lang("テキストファイル(*.txt)|*.txt", "Text file(*.txt)|*.txt"));
    // An empty path means the user cancelled, and no file is written.
    if (path.isEmpty()) return;
    textToLog(lang("・ROI: ", "・Svaing the analysis result of ROI: ") + decimal(n) +
              lang("の解析結果を保存", ""));
    const std::string text = velkor::roiAnalysisFileText(session.rois, n, range);
    // The outcome of the write is checked before success is logged; a failure goes to the log and,
    // with the path, to a dialog.
    if (!velkor::writeFileChecked(path.toStdString(), text).ok()) {
        textToLog(lang("　保存できませんでした", "  The file could not be saved"));
        dialogs()->showMessage(lang("ファイルを保存できませんでした\n", "The file could not be saved:\n") +
                               path);
        return;
    }
    textToLog(lang("　保存しました", "  The file has been saved"));
}

void Form1::b_anal_result_to_clip_Click() {
    if (refuseWhileTracking()) return;
    const int n = analysedRoiOrRefuse(*this);
    if (n < 0) return;
    velkor::FrameRange range;
    if (!analysisRangeOrRefuse(*this, "・トラッキングが完了していないので，途中までの結果をコピーします",
                               "・Tracking is incomplete. The partial result is to be copied to clipboard.",
                               range))
        return;
    textToLog(lang("・ROI: ", "・Svaing the analysis result of ROI: ") + decimal(n) +
              lang("の解析結果を保存", ""));
    const std::string text = velkor::roiAnalysisClipboardText(session.rois, n, range);
    // The clipboard refuses empty text: keep what it holds and tell the user.
    if (text.empty()) {
        textToLog(lang("　コピーする結果がありません", "  There is no result to copy"));
        dialogs()->showMessage(
            lang("対象フレームに結果がありません", "There is no result in the target frames."));
        return;
    }
    dialogs()->setClipboardText(QString::fromStdString(text));
    textToLog(lang("　クリップボードへコピーしました", "  Copied to clipboard"));
}

// Gives a copy, so placing the ROIs in a well does not change those the user set. With a single
// arena, or with the check box off, they come back unchanged; otherwise only the pixel rectangles
// are replaced, while millimetres, walls and angles stay as set.
velkor::RoiSet Form1::placedRois(int arena) const {
    velkor::RoiSet placed = session.rois;
    if (session.arenas.size() > 1 && cb_roi_every_well->isChecked())
        placed.ROIs = velkor::roisInArena(session.rois.ROIs, session.arenas, arena);
    return placed;
}
