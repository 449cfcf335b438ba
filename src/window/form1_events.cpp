/*
 * Routes what the user does in the main window to the handlers of Form1. connectEvents ties the
 * signals of buttons, toggles, sliders, the timer and the image views to member functions, and
 * registers the form as event filter on seven line edits. From then on eventFilter sees the events
 * of those edits before they do and picks out the few keys and focus changes that matter. The
 * widgets and the timer must exist before connectEvents runs, and a second run would make each
 * handler fire twice per signal.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "window/form1.h"
#include "window/user_scroll.h"

using velkor::connectUserScroll;

void Form1::connectEvents() {
    // A click on a checkable menu item toggles it before triggered is emitted; the switch itself
    // sets the check states after logging, so the automatic toggle is undone first.
    connect(englishToolStripMenuItem, &QAction::triggered, this, [this](bool checked) {
        // If the item was unchecked, the click arrives here with checked true, and
        // setChecked(false) brings back the state from before the click. setChecked emits toggled
        // but not triggered, so this lambda is not entered again.
        englishToolStripMenuItem->setChecked(!checked);
        englishToolStripMenuItem_Click();
    });
    connect(JapaneseToolStripMenuItem, &QAction::triggered, this, [this](bool checked) {
        JapaneseToolStripMenuItem->setChecked(!checked);
        JapaneseToolStripMenuItem_Click();
    });

    // The table holds pointers to members of one signature, so a handler fits only if it takes no
    // arguments and returns nothing. The bool that clicked carries is dropped by connect, which
    // accepts a slot with fewer parameters than its signal.
    const std::pair<QAbstractButton*, void (Form1::*)()> clicks[] = {
        {b_loadvideofile, &Form1::b_loadvideofile_Click},
        {b_loadimagefolder, &Form1::b_loadimagefolder_Click},
        {b_skip_back, &Form1::b_skip_back_Click},
        {b_backward, &Form1::b_backward_Click},
        {b_play, &Form1::b_play_Click},
        {b_forward, &Form1::b_forward_Click},
        {b_skip_ahead, &Form1::b_skip_ahead_Click},
        {b_1stimage, &Form1::b_1stimage_Click},
        {b_2ndimage, &Form1::b_2ndimage_Click},
        {b_3rdimage, &Form1::b_3rdimage_Click},
        {b_createbackground, &Form1::b_createbackground_Click},
        {b_showbackground, &Form1::b_showbackground_Click},
        {b_savebcgdimage, &Form1::b_savebcgdimage_Click},
        {b_loadbackground, &Form1::b_loadbackground_Click},
        {b_set_boxarea, &Form1::b_set_boxarea_Click},
        {b_startsize, &Form1::b_startsize_Click},
        {b_check, &Form1::b_check_Click},
        {b_setsize, &Form1::b_setsize_Click},
        {b_track_exec, &Form1::b_track_exec_Click},
        {b_addROI, &Form1::b_addROI_Click},
        {b_clearroi, &Form1::b_clearroi_Click},
        {b_execanal, &Form1::b_execanal_Click},
        {b_save_roianal, &Form1::b_save_roianal_Click},
        {b_anal_result_to_clip, &Form1::b_anal_result_to_clip_Click},
        {b_saveresultdata, &Form1::b_saveresultdata_Click},
        {b_result_to_clip, &Form1::b_result_to_clip_Click},
        {b_savepose_csv, &Form1::b_savepose_csv_Click},
        {b_savepose_h5, &Form1::b_savepose_h5_Click},
        {b_saveparamfile, &Form1::b_saveparamfile_Click},
        {b_savemarksonoriginal, &Form1::b_savemarksonoriginal_Click},
        {b_cancel_writevideo, &Form1::b_cancel_writevideo_Click},
        {button1, &Form1::button1_Click},
        {b_autobackground, &Form1::b_autobackground_Click},
        {b_autosize, &Form1::b_autosize_Click},
    };
    for (const auto& [button, handler] : clicks) connect(button, &QAbstractButton::clicked, this, handler);

    // These handlers hang on toggled, which fires on each change of state, also when code calls
    // setChecked. Clearing cb_roinum_area from cb_box_area_CheckedChanged therefore runs that
    // box's own handler too. In an exclusive group one click runs two handlers, for the radio
    // button going off and for the one coming on, so a radio handler has to look at the state.
    const std::pair<QAbstractButton*, void (Form1::*)()> checkedChanges[] = {
        {radio_pspeed_slow, &Form1::radio_pspeed_slow_CheckedChanged},
        {radio_pspeed_norm, &Form1::radio_pspeed_norm_CheckedChanged},
        {radio_pspeed_fast, &Form1::radio_pspeed_fast_CheckedChanged},
        {checkBox_showoriginal, &Form1::checkBox_showorigin_CheckedChanged},
        {cb_showboxarea, &Form1::cb_showboxarea_CheckedChanged},
        {checkBox_showmarkers, &Form1::checkBox_showmarkers_CheckedChanged},
        {cb_showroi, &Form1::cb_showroi_CheckedChanged},
        {cb_zoomin, &Form1::cb_zoomin_CheckedChanged},
        {cb_usebinval, &Form1::cb_usebinval_CheckedChanged},
        {rb_roitop, &Form1::rb_roitop_CheckedChanged},
        {rb_roibottom, &Form1::rb_roibottom_CheckedChanged},
        {rb_roiright, &Form1::rb_roiright_CheckedChanged},
        {rb_roileft, &Form1::rb_roileft_CheckedChanged},
        {cb_box_area, &Form1::cb_box_area_CheckedChanged},
        {cb_roinum_area, &Form1::cb_roinum_area_CheckedChanged},
        {cb_date_exp, &Form1::cb_date_exp_CheckedChanged},
        {cb_brightfish, &Form1::searchChoicesChanged},
        {cb_tailtip, &Form1::searchChoicesChanged},
    };
    for (const auto& [button, handler] : checkedChanges)
        connect(button, &QAbstractButton::toggled, this, handler);

    // textChanged also fires when code calls setText, unlike textEdited, so the handler runs for
    // angles set by the program as well.
    connect(tb_roiangle, &QLineEdit::textChanged, this, &Form1::tb_roiangle_TextChanged);
    // currentIndexChanged is emitted for changes made in code too, with index -1 when the list is
    // emptied, so filling or clearing a box can run its handler.
    connect(comboBox_ROI, &QComboBox::currentIndexChanged, this, &Form1::comboBox_ROI_SelectedValueChanged);
    connect(comboBox_roianal, &QComboBox::currentIndexChanged, this,
            &Form1::comboBox_roianal_SelectedIndexChanged);

    // valueChanged follows setValue calls as well as drags, so a call of trackBar_ValueChanged is
    // no proof that the user moved the slider.
    connect(trackBar, &QAbstractSlider::valueChanged, this, &Form1::trackBar_ValueChanged);
    connectUserScroll(trackBar, this, [this] { trackBar_Scroll(); });
    connectUserScroll(trackBar_sizebinary, this, [this] { trackBar_sizebinary_Scroll(); });

    connect(timer, &QTimer::timeout, this, &Form1::timer_Tick);

    connect(pictureBox, &velkor::ImageView::mousePressed, this, &Form1::pictureBox_MouseDown);
    connect(pictureBox, &velkor::ImageView::mouseMoved, this, &Form1::pictureBox_MouseMove);
    connect(pictureBox, &velkor::ImageView::mouseReleased, this, &Form1::pictureBox_MouseUp);
    connect(pictureBoxDone, &velkor::ImageView::mousePressed, this, &Form1::pictureBoxDone_MouseDown);
    connect(pictureBoxDone, &velkor::ImageView::mouseMoved, this, &Form1::pictureBoxDone_MouseMove);
    connect(pictureBoxDone, &velkor::ImageView::mouseReleased, this, &Form1::pictureBoxDone_MouseUp);
    connect(pictureBoxDone, &velkor::ImageView::mouseClicked, this, &Form1::pictureBoxDone_MouseClick);
    connect(pictureBoxDone, &velkor::ImageView::mouseLeft, this, &Form1::pictureBoxDone_MouseLeave);

    // The filter only lets the form look first; an edit still handles its event unless eventFilter
    // returns true. eventFilter tells these same boxes apart by pointer, so a box added here also
    // needs a branch or a table row there.
    for (QLineEdit* edit : {textBox_boxarea_width, textBox_boxarea_height, textBox_roi_ltx, textBox_roi_lty,
                            textBox_roi_width, textBox_roi_height, tb_exp_date})
        edit->installEventFilter(this);

    connectErrorControls();
    connectArenaControls();
}

// Key previews of the typed-value boxes (Enter or Tab commits) and focus of the date box.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The date box is dealt with completely in this branch and returns from it, so its key presses
    // never reach the key table below.
    if (watched == tb_exp_date) {
        // Switching to another application or opening a popup moves no focus inside the window;
        // treating it as entering the box would clear a typed date.
        const bool focus = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
        // The cast is valid only for focus events. For other events the reason is a filler, and
        // the test of focus below keeps it from having any effect.
        const Qt::FocusReason reason =
            focus ? static_cast<QFocusEvent*>(event)->reason() : Qt::OtherFocusReason;
        // Entering by Tab or by mouse click passes this test and clears the box. Coming back from
        // another application carries ActiveWindowFocusReason, so neither handler runs and the
        // text stays.
        if (focus && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (event->type() == QEvent::FocusIn)
                tb_exp_date_Enter();
            else
                tb_exp_date_Leave();
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // This test has to come before the cast below, which needs a key event.
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main Return key and the keypad's Enter as two different keys, so both are
    // listed.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab)
        return QMainWindow::eventFilter(watched, event);

    const std::pair<QLineEdit*, void (Form1::*)(int)> previews[] = {
        {textBox_boxarea_width, &Form1::textBox_boxarea_width_PreviewKeyDown},
        {textBox_boxarea_height, &Form1::textBox_boxarea_height_PreviewKeyDown},
        {textBox_roi_ltx, &Form1::textBox_roi_ltx_PreviewKeyDown},
        {textBox_roi_lty, &Form1::textBox_roi_lty_PreviewKeyDown},
        {textBox_roi_width, &Form1::textBox_roi_width_PreviewKeyDown},
        {textBox_roi_height, &Form1::textBox_roi_height_PreviewKeyDown},
    };
    for (const auto& [edit, handler] : previews) {
        // Each box appears in one row, so at most one handler runs for a key press, and it gets
        // the key that triggered it.
        if (watched == edit) (this->*handler)(key);
    }
    // The default filter returns false, so the edit still receives the key after the handler has
    // run, and Tab still moves the focus on.
    return QMainWindow::eventFilter(watched, event);
}
