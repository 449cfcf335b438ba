/*
 * Holds one raw pointer per control of the main window, grouped by the part or tab page it sits
 * on. The pointers start out null and get their values when the window builds its widgets, so code
 * that touches a control has to run after that step. They don't own anything and don't reset
 * themselves: once Qt deletes a parent widget, the pointers to its children dangle. The widget
 * classes are only declared here, which keeps the Qt widget headers out of the files that include
 * this one.
 */
#pragma once

namespace velkor {
class ImageView;
}

// A declaration is enough to hold a pointer. Calling a method, or passing the pointer where a
// QWidget* is expected, needs the real header, which is why form1_errors.cpp includes QSpinBox
// before it reads smoothing_param_seq_length.
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

// Every control of the main window, named as the rest of the tool (and its tests) know it; the
// window creates them (form1_controls.cpp) and owns them through Qt's parent chain.
struct Form1Controls {
    // Menu
    QMenuBar* menuStrip1 = nullptr;
    QMenu* LangToolStripMenuItem = nullptr;
    // A QAction is a QObject but not a QWidget, so code that walks the child widgets, to enable or
    // restyle them for instance, doesn't reach the menu entries.
    QAction* englishToolStripMenuItem = nullptr;
    QAction* JapaneseToolStripMenuItem = nullptr;

    // Left column and the views
    QPlainTextEdit* log_viewer = nullptr;
    QProgressBar* progressBar = nullptr;
    QTabWidget* tab = nullptr;
    velkor::ImageView* pictureBox = nullptr;
    velkor::ImageView* pictureBoxDone = nullptr;
    velkor::ImageView* pictureBox_trackbar = nullptr;

    // Player and display switches
    QSlider* trackBar = nullptr;
    QLabel* label_time = nullptr;
    QLabel* label_numframes = nullptr;
    // QLabel derives from QFrame, so a search for QFrame children returns labels as well as panels
    // like this one.
    QFrame* panel_playercontrol = nullptr;
    // setErrorList enables this button only while the error list has entries. Page Up presses it
    // through a shortcut that checks the enabled state first.
    QPushButton* b_skip_back = nullptr;
    QPushButton* b_backward = nullptr;
    QPushButton* b_play = nullptr;
    QPushButton* b_forward = nullptr;
    // Counterpart of b_skip_back for Page Down. Both are switched together, so an empty error list
    // disables the two of them.
    QPushButton* b_skip_ahead = nullptr;
    QGroupBox* gb_speedcontrol = nullptr;
    // By default Qt makes radio buttons with the same parent exclusive, so the parent given to
    // these three decides which buttons clear each other.
    QRadioButton* radio_pspeed_slow = nullptr;
    QRadioButton* radio_pspeed_norm = nullptr;
    QRadioButton* radio_pspeed_fast = nullptr;
    QCheckBox* checkBox_showoriginal = nullptr;
    QCheckBox* cb_showboxarea = nullptr;
    QCheckBox* checkBox_showmarkers = nullptr;
    QCheckBox* cb_showroi = nullptr;
    QCheckBox* cb_zoomin = nullptr;
    QCheckBox* cb_showrefpoint = nullptr;
    QCheckBox* cb_forclick = nullptr;
    QPushButton* b_debug = nullptr;

    // Page tab_load
    QWidget* tab_load = nullptr;
    QGroupBox* gb_setparam = nullptr;
    QLabel* label_readfromsettingfile = nullptr;
    // The number in a label name says nothing about order or position: label4, label3 and label2
    // come after this one on the same page.
    QLabel* label41 = nullptr;
    QPushButton* b_loadparameter = nullptr;
    QGroupBox* gb_setbackground = nullptr;
    QLabel* label_bcgdimagename = nullptr;
    QGroupBox* gb_createbackground = nullptr;
    QPushButton* b_savebcgdimage = nullptr;
    QPushButton* b_1stimage = nullptr;
    QLabel* label4 = nullptr;
    QPushButton* b_2ndimage = nullptr;
    QPushButton* b_showbackground = nullptr;
    QLabel* label3 = nullptr;
    QPushButton* b_3rdimage = nullptr;
    QLabel* label2 = nullptr;
    QPushButton* b_createbackground = nullptr;
    QPushButton* b_loadbackground = nullptr;
    QGroupBox* groupBox1 = nullptr;
    QLabel* label_videofilename = nullptr;
    QPushButton* b_loadvideofile = nullptr;
    QPushButton* b_loadimagefolder = nullptr;

    // Page tab_tracking
    QWidget* tab_tracking = nullptr;
    QGroupBox* gb_referencepoint = nullptr;
    QLabel* label37 = nullptr;
    QPushButton* button1 = nullptr;
    QPushButton* button2 = nullptr;
    QGroupBox* gb_detecterror = nullptr;
    QLabel* label36 = nullptr;
    // Scans every well that holds a fish, replaces the error list and repaints the timeline bar.
    // It has no effect until a video is set and tracking is done.
    QPushButton* b_detecterror = nullptr;
    QGroupBox* gb_arenas = nullptr;
    // A spin box keeps its value between its minimum and maximum, so the row and column counts are
    // limited by the ranges set on the two widgets.
    QSpinBox* numericUpDown_arena_rows = nullptr;
    QLabel* label_arena_by = nullptr;
    QSpinBox* numericUpDown_arena_cols = nullptr;
    QCheckBox* cb_arena_circle = nullptr;
    QPushButton* b_set_arenas = nullptr;
    QPushButton* b_add_arena = nullptr;
    QPushButton* b_clear_arenas = nullptr;
    QLabel* label_arena_move = nullptr;
    QPushButton* b_detect_wells = nullptr;
    QPushButton* b_remove_arena = nullptr;
    QGroupBox* gb_determinesize = nullptr;
    QPushButton* b_check = nullptr;
    QSlider* trackBar_sizebinary = nullptr;
    QPushButton* b_setsize = nullptr;
    QPushButton* b_startsize = nullptr;
    QGroupBox* gb_boxarea = nullptr;
    QLabel* label39 = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label19 = nullptr;
    QLabel* label20 = nullptr;
    // Box sizes are typed as text. The reader gets a QString and has to convert it, so empty or
    // non-numeric input must be handled there, unlike with the spin boxes of the arena grid.
    QLineEdit* textBox_boxarea_height = nullptr;
    QLineEdit* textBox_boxarea_width = nullptr;
    QLabel* label21 = nullptr;
    QLabel* label22 = nullptr;
    QPushButton* b_set_boxarea = nullptr;
    QGroupBox* gb_bonecalc = nullptr;
    QLabel* label6 = nullptr;
    QLabel* label5 = nullptr;
    QPushButton* b_getbone_all = nullptr;
    QPushButton* b_getbone_frame = nullptr;
    QGroupBox* gb_tracking = nullptr;
    QCheckBox* cb_usebinval = nullptr;
    QLabel* label7 = nullptr;
    QLabel* label8 = nullptr;
    QSpinBox* track_num_joint_points = nullptr;
    QPushButton* b_track_exec = nullptr;
    QPushButton* b_autobackground = nullptr;
    QPushButton* b_autosize = nullptr;
    QCheckBox* cb_search_inaquarium = nullptr;
    // Read when the background is made automatically and when tracking starts.
    QCheckBox* cb_brightfish = nullptr;
    QCheckBox* cb_tailtip = nullptr;  // store the traced tail tip, not the body's end
    // errorsAfterRun enables this group after a tracking run. Disabling a group box in Qt disables
    // the controls inside it too.
    QGroupBox* gb_smoothing = nullptr;
    QDoubleSpinBox* smoothing_param_beta = nullptr;
    QLabel* label9 = nullptr;
    QLabel* label10 = nullptr;
    QDoubleSpinBox* smoothing_param_alpha = nullptr;
    // An integer, while alpha and beta are doubles. The three are read together when b_smooth_exec
    // is clicked, so changing them has no effect on tails already smoothed.
    QSpinBox* smoothing_param_seq_length = nullptr;
    QPushButton* b_smooth_exec = nullptr;

    // Page tabPage1
    QWidget* tabPage1 = nullptr;
    QGroupBox* gb_saveparam = nullptr;
    QCheckBox* cb_save_refpoint = nullptr;
    QCheckBox* cb_boxarea_real = nullptr;
    // Plain text, not a date widget, so by itself it accepts any string and imposes no date
    // format.
    QLineEdit* tb_exp_date = nullptr;
    QCheckBox* cb_numjoints = nullptr;
    QCheckBox* cb_fish_size = nullptr;
    QCheckBox* cb_roinum_area = nullptr;
    QCheckBox* cb_box_area = nullptr;
    QCheckBox* cb_videofile_name = nullptr;
    QCheckBox* cb_date_exp = nullptr;
    QPushButton* b_saveparamfile = nullptr;
    QGroupBox* gb_writingvideo = nullptr;
    QGroupBox* gb_writeoption = nullptr;
    QCheckBox* cb_writebinary = nullptr;
    QCheckBox* cb_writeroi = nullptr;
    QCheckBox* cb_writeoriginal = nullptr;
    QCheckBox* cb_writebox = nullptr;
    QCheckBox* cb_writehead = nullptr;
    QCheckBox* cb_writejoint = nullptr;
    QCheckBox* cb_writetail = nullptr;
    QPushButton* b_savemarksonoriginal = nullptr;
    QPushButton* b_cancel_writevideo = nullptr;
    QLabel* label_writevideo_progress = nullptr;
    QGroupBox* gb_saveresult = nullptr;
    QPushButton* b_result_to_clip = nullptr;
    QGroupBox* gb_saving_as = nullptr;
    QRadioButton* radioButton_csv = nullptr;
    QRadioButton* radioButton_txt = nullptr;
    QPushButton* b_saveresultdata = nullptr;
    QPushButton* b_savepose_csv = nullptr;
    QPushButton* b_savepose_h5 = nullptr;

    // Page tabPage2
    QWidget* tabPage2 = nullptr;
    QGroupBox* gb_ROI = nullptr;
    QPushButton* b_clearroi = nullptr;
    // An empty combo box reports a current index of -1, so check the index before using it to look
    // up a region.
    QComboBox* comboBox_ROI = nullptr;
    QLabel* label17 = nullptr;
    QLabel* label16 = nullptr;
    QLabel* label15 = nullptr;
    QLabel* label14 = nullptr;
    // The four region fields hold text as well and need the same conversion and checks as the box
    // sizes.
    QLineEdit* textBox_roi_height = nullptr;
    QLineEdit* textBox_roi_width = nullptr;
    QLineEdit* textBox_roi_lty = nullptr;
    QLineEdit* textBox_roi_ltx = nullptr;
    QLabel* label11 = nullptr;
    QLabel* label12 = nullptr;
    QLabel* label13 = nullptr;
    QLabel* label18 = nullptr;
    QPushButton* b_addROI = nullptr;
    QGroupBox* groupBox3 = nullptr;
    QPushButton* b_execanal = nullptr;
    QLabel* label25 = nullptr;
    QLabel* label24 = nullptr;
    QLineEdit* tb_roiangle = nullptr;
    QGroupBox* groupBox2 = nullptr;
    QRadioButton* rb_roibottom = nullptr;
    QRadioButton* rb_roileft = nullptr;
    QRadioButton* rb_roiright = nullptr;
    QRadioButton* rb_roitop = nullptr;
    QLabel* label_barright = nullptr;
    QLabel* label_barleft = nullptr;
    QLabel* label_barbottom = nullptr;
    QLabel* label_bartop = nullptr;
    QFrame* panel4 = nullptr;
    QPushButton* b_save_roianal = nullptr;
    QPushButton* b_anal_result_to_clip = nullptr;
    QFrame* panel3 = nullptr;
    QComboBox* comboBox_roianal = nullptr;
    // On a plate: each ROI counts in every well, relative to the well it was drawn in.
    QCheckBox* cb_roi_every_well = nullptr;
    QLabel* label23 = nullptr;
    QFrame* panel2 = nullptr;
    QLineEdit* tb_head_angle = nullptr;
    QLineEdit* tb_anal_head_only = nullptr;
    QLabel* label35 = nullptr;
    QLabel* label34 = nullptr;
    QLineEdit* tb_anal_numframes = nullptr;
    QLabel* label33 = nullptr;
    QLabel* label32 = nullptr;
    QFrame* panel1 = nullptr;
    QLabel* label30 = nullptr;
    QLabel* label31 = nullptr;
    QLabel* label26 = nullptr;
    QLabel* label27 = nullptr;
    QLabel* label29 = nullptr;
    QLabel* label28 = nullptr;
    QLabel* label38 = nullptr;
    QLabel* label_heightarea = nullptr;
    QLabel* label_widtharea = nullptr;
};
