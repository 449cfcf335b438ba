/*
 * Builds the window's menu and controls in code and gives access to their captions by object name.
 * createControls walks a table of rows, makes each control under its parent and applies position,
 * text and starting state; arrangeControls needs those controls to exist and adds ranges, colours,
 * cursors and fixed widths. The object name in a row links the parts: child rows name their parent
 * by it, and controlText and setControlText find the control by it later. createMenu makes the
 * menu entries, which the same two functions also reach.
 */
#include <functional>
#include <type_traits>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "window/caption_gap.h"
#include "window/form1.h"

using velkor::ImageView;

namespace {

// Starting states for a row, one bit each, so that a row can combine them, as in Disabled |
// Hidden. Normal is 0 and means that no bit is set; createControls tests the others with &.
enum State : unsigned {
    Normal = 0,
    Disabled = 1u << 0,
    Hidden = 1u << 1,
    Checked = 1u << 2,  // check box checked, option button selected
    // Takes effect on line edits only; createControls skips it for other controls.
    RightAligned = 1u << 3,
};

// One control of the window: where it sits, what it says and how it starts. A zero width means
// the control sizes itself to its text (and again whenever the text changes).
struct ControlRow {
    // Makes the control and stores its pointer in the Form1 member that the row was built for. The
    // geometry is passed because an ImageView needs its size at construction.
    std::function<QWidget*(QWidget* parent, const QRect& geometry)> create;
    // Serves as the Qt object name and as the key by which child rows find their parent, so it has
    // to be unique in the table.
    const char* name;
    const char* parent;  // "" for the window's client area
    QRect geometry;
    // An empty string still counts as text and is set; only nullptr leaves the control's text
    // alone.
    const char* text;  // nullptr: no text
    unsigned state;
};

// Returns a factory that creates a T and writes it into slot. The lambda keeps a reference to the
// Form1 member itself, so calling it later fills that member, which must still exist then. Because
// T is deduced from the pointer type, a row cannot create a control of the wrong class for its
// member.
template <class T>
std::function<QWidget*(QWidget*, const QRect&)> into(T*& slot) {
    return [&slot](QWidget* parent, const QRect& geometry) -> QWidget* {
        // An ImageView is built from a width, a height and a parent, the other types from the
        // parent alone. if constexpr compiles just the branch that fits T.
        if constexpr (std::is_same_v<T, ImageView>)
            slot = new ImageView(geometry.width(), geometry.height(), parent);
        else
            slot = new T(parent);
        return slot;
    };
}

// Leaving out w and h gives a zero width, the mark for a control that takes its size from its
// text. label_time at (508, 560) is only moved there, while b_play at (138, 3, 64, 48) gets
// exactly that rectangle.
QRect at(int x, int y, int w = 0, int h = 0) { return QRect(x, y, w, h); }

// Captions hold Japanese, so their bytes are read as UTF-8; the object names are plain ASCII and
// go through fromLatin1.
QString utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Both language entries can be ticked but are put in no action group here, so ticking one does not
// by itself untick the other. Japanese starts ticked, in line with the Japanese captions in the
// table of createControls.
void Form1::createMenu() {
    menuStrip1 = new QMenuBar(this);
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    // A fixed height keeps the client area, in whose coordinates the table is written, at a
    // constant distance below the top.
    menuStrip1->setFixedHeight(26);
    setMenuBar(menuStrip1);

    LangToolStripMenuItem = menuStrip1->addMenu(QStringLiteral("Language"));
    LangToolStripMenuItem->setObjectName(QStringLiteral("LangToolStripMenuItem"));
    englishToolStripMenuItem = LangToolStripMenuItem->addAction(QStringLiteral("English"));
    // The names of the two language actions let findChild reach them in controlText and
    // setControlText. The menu itself is matched by name there and used through its member.
    englishToolStripMenuItem->setObjectName(QStringLiteral("englishToolStripMenuItem"));
    englishToolStripMenuItem->setCheckable(true);
    JapaneseToolStripMenuItem = LangToolStripMenuItem->addAction(utf8("日本語"));
    JapaneseToolStripMenuItem->setObjectName(QStringLiteral("JapaneseToolStripMenuItem"));
    JapaneseToolStripMenuItem->setCheckable(true);
    JapaneseToolStripMenuItem->setChecked(true);
}

// Works through the table in order. For each row it looks up the parent, creates the control,
// registers it for later children, places it, and then sets its text and state. The control
// pointers of Form1 are filled here, so code that uses them, such as arrangeControls, has to wait
// until this is done. Later siblings also lie above earlier ones where they overlap, so moving a
// row can change what covers what.
void Form1::createControls() {
    // Parents come before their children. Positions are in the client area below the menu bar.
    // clang-format off
    const std::vector<ControlRow> rows = {
        // Left column
        {into(log_viewer), "log_viewer", "", at(12, 7, 476, 125), nullptr, Normal},
        {into(progressBar), "progressBar", "", at(12, 138, 476, 35), nullptr, Normal},
        {into(tab), "tab", "", at(8, 179, 484, 478), nullptr, Normal},

        // Right column: views, slider and player
        {into(pictureBox), "pictureBox", "", at(500, 7, 640, 480), nullptr, Normal},
        {into(pictureBoxDone), "pictureBoxDone", "", at(508, 491, 623, 15), nullptr, Normal},
        {into(pictureBox_trackbar), "pictureBox_trackbar", "", at(508, 508, 623, 15), nullptr, Normal},
        {into(trackBar), "trackBar", "", at(500, 526, 640, 34), nullptr, Disabled},
        {into(label_time), "label_time", "", at(508, 560), "0", Normal},
        {into(label_numframes), "label_numframes", "", at(1108, 560), "100", Normal},
        {into(panel_playercontrol), "panel_playercontrol", "", at(500, 578, 340, 54), nullptr, Disabled},
        {into(b_skip_back), "b_skip_back", "panel_playercontrol", at(2, 3, 75, 48), "Previous\r\n  Error", Disabled},
        {into(b_backward), "b_backward", "panel_playercontrol", at(80, 3, 55, 48), "<", Normal},
        {into(b_play), "b_play", "panel_playercontrol", at(138, 3, 64, 48), "Play", Normal},
        {into(b_forward), "b_forward", "panel_playercontrol", at(205, 3, 55, 48), ">", Normal},
        {into(b_skip_ahead), "b_skip_ahead", "panel_playercontrol", at(263, 3, 75, 48), "Next\r\n Error", Disabled},
        {into(gb_speedcontrol), "gb_speedcontrol", "", at(850, 576, 240, 56), "再生速度", Disabled},
        {into(radio_pspeed_slow), "radio_pspeed_slow", "gb_speedcontrol", at(12, 26), "Slow", Normal},
        {into(radio_pspeed_norm), "radio_pspeed_norm", "gb_speedcontrol", at(84, 26), "Normal", Checked},
        {into(radio_pspeed_fast), "radio_pspeed_fast", "gb_speedcontrol", at(170, 26), "Fast", Normal},
        {into(checkBox_showoriginal), "checkBox_showoriginal", "", at(504, 642), "動画表示", Checked},
        {into(cb_showboxarea), "cb_showboxarea", "", at(612, 642), "水槽領域表示", Disabled},
        {into(checkBox_showmarkers), "checkBox_showmarkers", "", at(741, 642), "マーカー表示", Disabled},
        {into(cb_showroi), "cb_showroi", "", at(862, 642), "ROI表示", Disabled},
        {into(cb_zoomin), "cb_zoomin", "", at(961, 642), "Zoom-in", Disabled},
        {into(cb_showrefpoint), "cb_showrefpoint", "", at(1046, 642), "基準点表示", Disabled},
        {into(cb_forclick), "cb_forclick", "", at(1000, 560), "Forward with a click", Disabled | Hidden},
        {into(b_debug), "b_debug", "", at(1095, 580, 50, 24), "debug", Disabled | Hidden},

        // Tab pages, in page order
        {into(tab_load), "tab_load", "tab", QRect(), "読込", Normal},
        {into(tab_tracking), "tab_tracking", "tab", QRect(), "トラッキング", Normal},
        {into(tabPage1), "tabPage1", "tab", QRect(), "結果保存", Normal},
        {into(tabPage2), "tabPage2", "tab", QRect(), "ROI解析", Normal},

        // Page tab_load
        {into(groupBox1), "groupBox1", "tab_load", at(6, 6, 462, 62), "ビデオ読込(MP4)", Normal},
        {into(label_videofilename), "label_videofilename", "groupBox1", at(10, 30), "ファイル名:", Normal},
        {into(b_loadvideofile), "b_loadvideofile", "groupBox1", at(352, 22, 100, 30), "読込(MP4)", Normal},
        {into(b_loadimagefolder), "b_loadimagefolder", "groupBox1", at(246, 22, 100, 30), "フォルダ読込", Normal},
        {into(gb_setbackground), "gb_setbackground", "tab_load", at(6, 76, 462, 160), "背景画像の作成/読込", Disabled},
        {into(label_bcgdimagename), "label_bcgdimagename", "gb_setbackground", at(10, 30), "ファイル名:", Normal},
        {into(b_loadbackground), "b_loadbackground", "gb_setbackground", at(352, 22, 100, 30), "読込", Normal},
        {into(gb_createbackground), "gb_createbackground", "gb_setbackground", at(8, 60, 446, 92), "背景画像作成", Normal},
        {into(b_1stimage), "b_1stimage", "gb_createbackground", at(10, 28, 54, 30), "1st", Normal},
        {into(label4), "label4", "gb_createbackground", at(70, 36), "->", Normal},
        {into(b_2ndimage), "b_2ndimage", "gb_createbackground", at(92, 28, 54, 30), "2nd", Normal},
        {into(label3), "label3", "gb_createbackground", at(152, 36), "->", Normal},
        {into(b_3rdimage), "b_3rdimage", "gb_createbackground", at(174, 28, 54, 30), "3rd", Normal},
        {into(label2), "label2", "gb_createbackground", at(234, 36), "->", Normal},
        {into(b_createbackground), "b_createbackground", "gb_createbackground", at(256, 28, 80, 30), "作成！", Normal},
        {into(b_showbackground), "b_showbackground", "gb_createbackground", at(344, 28, 92, 26), "表示", Normal},
        {into(b_savebcgdimage), "b_savebcgdimage", "gb_createbackground", at(344, 58, 92, 26), "保存", Disabled},
        {into(gb_setparam), "gb_setparam", "tab_load", at(6, 244, 462, 120), "設定ファイルの読込", Disabled},
        {into(label41), "label41", "gb_setparam", at(10, 20), "ファイルより以下の設定項目の読込完了（トラッキングタブにて変更可能）：\r\n", Normal},
        {into(label_readfromsettingfile), "label_readfromsettingfile", "gb_setparam", at(10, 88), "なし", Normal},
        {into(b_loadparameter), "b_loadparameter", "gb_setparam", at(352, 80, 100, 30), "読込", Normal},

        // Page tab_tracking
        {into(gb_boxarea), "gb_boxarea", "tab_tracking", at(6, 2, 462, 72), "水槽の設定", Disabled},
        {into(b_set_boxarea), "b_set_boxarea", "gb_boxarea", at(10, 20, 108, 30), "水槽領域の選択", Normal},
        {into(label1), "label1", "gb_boxarea", at(124, 28), "実寸：", Normal},
        {into(label22), "label22", "gb_boxarea", at(190, 28), "Width:", Normal},
        {into(textBox_boxarea_width), "textBox_boxarea_width", "gb_boxarea", at(236, 24, 50, 22), "150", RightAligned},
        {into(label20), "label20", "gb_boxarea", at(290, 28), "mm", Normal},
        {into(label21), "label21", "gb_boxarea", at(320, 28), "Height:", Normal},
        {into(textBox_boxarea_height), "textBox_boxarea_height", "gb_boxarea", at(370, 24, 50, 22), "150", RightAligned},
        {into(label19), "label19", "gb_boxarea", at(424, 28), "mm", Normal},
        {into(label39), "label39", "gb_boxarea", at(236, 54), "Press Enter for Change", Normal},
        // Several arenas (tanks side by side, the wells of a plate) in place of the one aquarium.
        {into(gb_arenas), "gb_arenas", "tab_tracking", at(6, 76, 462, 80), "区画", Disabled},
        {into(numericUpDown_arena_rows), "numericUpDown_arena_rows", "gb_arenas", at(10, 20, 46, 24), nullptr, Normal},
        {into(label_arena_by), "label_arena_by", "gb_arenas", at(60, 24), "×", Normal},
        {into(numericUpDown_arena_cols), "numericUpDown_arena_cols", "gb_arenas", at(74, 20, 46, 24), nullptr, Normal},
        {into(cb_arena_circle), "cb_arena_circle", "gb_arenas", at(128, 24), "円形", Normal},
        {into(b_set_arenas), "b_set_arenas", "gb_arenas", at(226, 18, 78, 28), "区画設定", Normal},
        {into(b_add_arena), "b_add_arena", "gb_arenas", at(308, 18, 76, 28), "区画追加", Normal},
        {into(b_clear_arenas), "b_clear_arenas", "gb_arenas", at(388, 18, 66, 28), "区画解除", Normal},
        {into(label_arena_move), "label_arena_move", "gb_arenas", at(10, 54), "右ドラッグで区画を移動", Normal},
        {into(b_detect_wells), "b_detect_wells", "gb_arenas", at(226, 48, 112, 26), "区画検出", Normal},
        {into(b_remove_arena), "b_remove_arena", "gb_arenas", at(342, 48, 112, 26), "区画削除", Normal},
        {into(gb_determinesize), "gb_determinesize", "tab_tracking", at(6, 158, 462, 54), "魚のサイズ設定", Disabled},
        {into(b_startsize), "b_startsize", "gb_determinesize", at(10, 20, 90, 30), "設定開始", Normal},
        {into(trackBar_sizebinary), "trackBar_sizebinary", "gb_determinesize", at(110, 24, 136, 22), nullptr, Disabled},
        {into(b_check), "b_check", "gb_determinesize", at(310, 20, 66, 30), "確認", Disabled},
        {into(b_setsize), "b_setsize", "gb_determinesize", at(384, 20, 68, 30), "完了", Disabled},
        {into(gb_tracking), "gb_tracking", "tab_tracking", at(6, 214, 462, 56), "トラッキング", Disabled},
        {into(b_track_exec), "b_track_exec", "gb_tracking", at(10, 18, 150, 34), "トラッキング実行", Normal},
        {into(cb_usebinval), "cb_usebinval", "gb_tracking", at(176, 26), "指定した閾値で2値化", Disabled | Hidden},
        {into(label8), "label8", "gb_tracking", at(176, 26), "骨格点の数", Hidden},
        {into(track_num_joint_points), "track_num_joint_points", "gb_tracking", at(260, 22, 50, 22), nullptr, Hidden},
        {into(label7), "label7", "gb_tracking", at(316, 26), "(2-10)", Hidden},
        {into(b_autobackground), "b_autobackground", "gb_createbackground", at(256, 60, 80, 26), "自動作成", Normal},
        {into(b_autosize), "b_autosize", "gb_determinesize", at(250, 20, 54, 30), "自動", Disabled},
        {into(cb_search_inaquarium), "cb_search_inaquarium", "gb_tracking", at(176, 14), "水槽内のみ探索", Checked},
        {into(cb_brightfish), "cb_brightfish", "gb_createbackground", at(10, 66), "明るい魚", Normal},
        {into(cb_tailtip), "cb_tailtip", "gb_tracking", at(176, 34), "尾端追跡", Normal},
        {into(gb_detecterror), "gb_detecterror", "tab_tracking", at(6, 272, 462, 52), "誤検出修正用", Disabled},
        {into(label36), "label36", "gb_detecterror", at(10, 26), "異常値検出:", Normal},
        {into(b_detecterror), "b_detecterror", "gb_detecterror", at(130, 18, 90, 30), "実行", Normal},
        {into(b_swapheadtail), "b_swapheadtail", "gb_detecterror", at(232, 18, 100, 30), "頭尾入替", Normal},
        {into(b_swapheadtail_range), "b_swapheadtail_range", "gb_detecterror", at(338, 18, 116, 30), "頭尾入替(区間)", Normal},
        {into(gb_referencepoint), "gb_referencepoint", "tab_tracking", at(6, 384, 140, 62), "基準点の設定", Disabled},
        {into(button1), "button1", "gb_referencepoint", at(10, 22, 120, 30), "基準点の選択", Normal},
        {into(label37), "label37", "gb_referencepoint", at(10, 58), "表示フレームについて再計算", Hidden},
        {into(button2), "button2", "gb_referencepoint", at(130, 24, 80, 30), "実行", Hidden},
        {into(gb_bonecalc), "gb_bonecalc", "tab_tracking", at(152, 384, 316, 62), "骨格点の再計算", Disabled},
        {into(label5), "label5", "gb_bonecalc", at(8, 20), "全フレームについて再計算", Normal},
        {into(b_getbone_all), "b_getbone_all", "gb_bonecalc", at(166, 16, 56, 22), "実行", Normal},
        {into(label6), "label6", "gb_bonecalc", at(8, 41), "表示フレームについて再計算", Normal},
        {into(b_getbone_frame), "b_getbone_frame", "gb_bonecalc", at(166, 38, 56, 22), "実行", Normal},
        {into(gb_smoothing), "gb_smoothing", "tab_tracking", at(6, 326, 462, 54), "尾部のスムージング", Disabled},
        {into(label10), "label10", "gb_smoothing", at(8, 27), "パラメータ1:", Normal},
        {into(smoothing_param_alpha), "smoothing_param_alpha", "gb_smoothing", at(88, 23, 46, 22), nullptr, Normal},
        {into(label9), "label9", "gb_smoothing", at(140, 27), "パラメータ2:", Normal},
        {into(smoothing_param_beta), "smoothing_param_beta", "gb_smoothing", at(220, 23, 46, 22), nullptr, Normal},
        {into(smoothing_param_seq_length), "smoothing_param_seq_length", "gb_smoothing", at(272, 23, 46, 22), nullptr, Normal},
        {into(b_smooth_exec), "b_smooth_exec", "gb_smoothing", at(324, 19, 130, 30), "スムージング実行", Normal},

        // Page tabPage1
        {into(gb_saveresult), "gb_saveresult", "tabPage1", at(6, 6, 462, 106), "結果ファイル保存", Disabled},
        {into(gb_saving_as), "gb_saving_as", "gb_saveresult", at(10, 24, 150, 58), "ファイル保存形式", Normal},
        {into(radioButton_txt), "radioButton_txt", "gb_saving_as", at(12, 28), "txt", Checked},
        {into(radioButton_csv), "radioButton_csv", "gb_saving_as", at(80, 28), "csv", Normal},
        {into(b_saveresultdata), "b_saveresultdata", "gb_saveresult", at(172, 22, 130, 36), "保存", Normal},
        {into(b_result_to_clip), "b_result_to_clip", "gb_saveresult", at(312, 22, 140, 36), "クリップボードへ", Normal},
        {into(b_savepose_csv), "b_savepose_csv", "gb_saveresult", at(172, 62, 130, 36), "ポーズCSV", Normal},
        {into(b_savepose_h5), "b_savepose_h5", "gb_saveresult", at(312, 62, 140, 36), "ポーズHDF5", Normal},
        {into(gb_saveparam), "gb_saveparam", "tabPage1", at(6, 118, 462, 136), "解析情報の保存", Disabled},
        {into(cb_videofile_name), "cb_videofile_name", "gb_saveparam", at(12, 24), "動画ファイル名", Checked},
        {into(cb_boxarea_real), "cb_boxarea_real", "gb_saveparam", at(160, 24), "水槽領域 (実寸）", Checked},
        {into(cb_box_area), "cb_box_area", "gb_saveparam", at(310, 24), "水槽領域 (座標）", Checked},
        {into(cb_fish_size), "cb_fish_size", "gb_saveparam", at(12, 52), "魚領域サイズ", Checked},
        {into(cb_roinum_area), "cb_roinum_area", "gb_saveparam", at(160, 52), "ROIの数・実寸", Checked},
        {into(cb_numjoints), "cb_numjoints", "gb_saveparam", at(310, 52), "骨格点数", Disabled | Hidden},
        {into(cb_save_refpoint), "cb_save_refpoint", "gb_saveparam", at(310, 80), "基準点 (座標）", Disabled | Hidden},
        {into(cb_date_exp), "cb_date_exp", "gb_saveparam", at(12, 82), "実験日", Checked},
        {into(tb_exp_date), "tb_exp_date", "gb_saveparam", at(160, 80, 100, 22), "yyyy/mm/dd", Normal},
        {into(b_saveparamfile), "b_saveparamfile", "gb_saveparam", at(330, 92, 122, 34), "保存", Normal},
        {into(gb_writingvideo), "gb_writingvideo", "tabPage1", at(6, 260, 462, 150), "動画保存", Disabled},
        {into(b_loadresultdata), "b_loadresultdata", "tabPage1", at(6, 416, 150, 28), "結果読込", Normal},
        {into(gb_writeoption), "gb_writeoption", "gb_writingvideo", at(10, 22, 304, 118), "書出し対象をチェック", Normal},
        {into(cb_writeoriginal), "cb_writeoriginal", "gb_writeoption", at(12, 26), "撮影動画（オリジナル）", Checked},
        {into(cb_writebinary), "cb_writebinary", "gb_writeoption", at(170, 26), "Binary Video", Normal},
        {into(cb_writehead), "cb_writehead", "gb_writeoption", at(12, 56), "頭部", Checked},
        {into(cb_writetail), "cb_writetail", "gb_writeoption", at(90, 56), "尾部", Checked},
        {into(cb_writejoint), "cb_writejoint", "gb_writeoption", at(170, 56), "骨格", Disabled | Hidden},
        {into(cb_writebox), "cb_writebox", "gb_writeoption", at(12, 86), "水槽領域矩形", Normal},
        {into(cb_writeroi), "cb_writeroi", "gb_writeoption", at(170, 86), "ROI", Normal},
        {into(b_savemarksonoriginal), "b_savemarksonoriginal", "gb_writingvideo", at(324, 70, 128, 40), "動画の書出し", Normal},
        // Outside the group, which is disabled while the export runs.
        {into(label_writevideo_progress), "label_writevideo_progress", "tabPage1", at(164, 420, 170, 20), "", Normal},
        {into(b_cancel_writevideo), "b_cancel_writevideo", "tabPage1", at(340, 416, 128, 28), "中止", Disabled},

        // Page tabPage2
        {into(gb_ROI), "gb_ROI", "tabPage2", at(6, 6, 462, 92), "Region of Interestの設定", Disabled},
        {into(label18), "label18", "gb_ROI", at(10, 30), "Left Top x:", Normal},
        {into(textBox_roi_ltx), "textBox_roi_ltx", "gb_ROI", at(82, 26, 50, 22), "0", RightAligned},
        {into(label14), "label14", "gb_ROI", at(136, 30), "mm", Normal},
        {into(label13), "label13", "gb_ROI", at(196, 30), "y:", Normal},
        {into(textBox_roi_lty), "textBox_roi_lty", "gb_ROI", at(214, 26, 50, 22), "0", RightAligned},
        {into(label15), "label15", "gb_ROI", at(268, 30), "mm", Normal},
        {into(label12), "label12", "gb_ROI", at(10, 62), "Width:", Normal},
        {into(textBox_roi_width), "textBox_roi_width", "gb_ROI", at(82, 58, 50, 22), "0", RightAligned},
        {into(label16), "label16", "gb_ROI", at(136, 62), "mm", Normal},
        {into(label11), "label11", "gb_ROI", at(166, 62), "Height:", Normal},
        {into(textBox_roi_height), "textBox_roi_height", "gb_ROI", at(214, 58, 50, 22), "0", RightAligned},
        {into(label17), "label17", "gb_ROI", at(268, 62), "mm", Normal},
        {into(comboBox_ROI), "comboBox_ROI", "gb_ROI", at(298, 26, 56, 24), nullptr, Normal},
        {into(b_addROI), "b_addROI", "gb_ROI", at(362, 22, 90, 30), "ROI追加", Normal},
        {into(b_clearroi), "b_clearroi", "gb_ROI", at(362, 56, 90, 30), "全消去", Normal},
        {into(label38), "label38", "tabPage2", at(12, 104), "水槽領域実寸", Normal},
        {into(label_widtharea), "label_widtharea", "tabPage2", at(120, 104), "Width: 150 mm", Normal},
        {into(label_heightarea), "label_heightarea", "tabPage2", at(240, 104), "Height: 150 mm", Normal},
        {into(groupBox3), "groupBox3", "tabPage2", at(6, 124, 462, 322), "ROIの解析", Disabled},
        {into(panel3), "panel3", "groupBox3", at(10, 22, 180, 32), nullptr, Normal},
        {into(label23), "label23", "panel3", at(6, 9), "対象ROI:", Normal},
        {into(comboBox_roianal), "comboBox_roianal", "panel3", at(92, 4, 80, 24), nullptr, Normal},
        {into(cb_roi_every_well), "cb_roi_every_well", "groupBox3", at(200, 30), "全区画に適用", Checked | Hidden},
        {into(groupBox2), "groupBox2", "groupBox3", at(10, 58, 200, 150), "対象辺の指定", Normal},
        {into(label_bartop), "label_bartop", "groupBox2", at(12, 16), "________________________________", Normal},
        {into(label_barleft), "label_barleft", "groupBox2", at(10, 40), "｜\n｜\n｜\n｜\n｜", Normal},
        {into(label_barright), "label_barright", "groupBox2", at(176, 40), "｜\n｜\n｜\n｜\n｜", Normal},
        {into(label_barbottom), "label_barbottom", "groupBox2", at(12, 112), "________________________________", Normal},
        {into(rb_roitop), "rb_roitop", "groupBox2", at(80, 40), "上", Checked},
        {into(rb_roileft), "rb_roileft", "groupBox2", at(30, 72), "左", Normal},
        {into(rb_roiright), "rb_roiright", "groupBox2", at(110, 72), "右", Normal},
        {into(rb_roibottom), "rb_roibottom", "groupBox2", at(80, 104), "下", Normal},
        {into(label24), "label24", "groupBox3", at(222, 66), "角度範囲: ±", Normal},
        {into(tb_roiangle), "tb_roiangle", "groupBox3", at(310, 62, 50, 22), "30.0", Normal},
        {into(label25), "label25", "groupBox3", at(364, 66), "°", Normal},
        {into(b_execanal), "b_execanal", "groupBox3", at(222, 98, 120, 34), "解析実行", Disabled},
        {into(panel4), "panel4", "groupBox3", at(218, 140, 238, 42), nullptr, Normal},
        {into(b_save_roianal), "b_save_roianal", "panel4", at(4, 4, 112, 34), "解析結果保存", Disabled},
        {into(b_anal_result_to_clip), "b_anal_result_to_clip", "panel4", at(122, 4, 112, 34), "クリップボードへ", Disabled},
        {into(panel2), "panel2", "groupBox3", at(10, 214, 446, 100), nullptr, Normal},
        {into(label32), "label32", "panel2", at(6, 6), "解析結果：", Normal},
        {into(label33), "label33", "panel2", at(6, 30), "解析対象　　　　　　　  　　フレーム中：", Normal},
        {into(tb_anal_numframes), "tb_anal_numframes", "panel2", at(64, 26, 60, 22), nullptr, RightAligned},
        {into(label34), "label34", "panel2", at(6, 54), "頭部がROI内：　　 　　　　　　フレーム", Normal},
        {into(tb_anal_head_only), "tb_anal_head_only", "panel2", at(124, 50, 60, 22), nullptr, RightAligned},
        {into(label35), "label35", "panel2", at(6, 78), "頭部・角度が範囲内： 　　　　　　　　フレーム", Normal},
        {into(tb_head_angle), "tb_head_angle", "panel2", at(136, 74, 60, 22), nullptr, RightAligned},
        {into(panel1), "panel1", "panel2", at(276, 24, 166, 72), nullptr, Normal},
        {into(label26), "label26", "panel1", at(4, 6), "  ", Normal},
        {into(label27), "label27", "panel1", at(22, 6), "ROI外", Normal},
        {into(label28), "label28", "panel1", at(4, 28), "  ", Normal},
        {into(label29), "label29", "panel1", at(22, 28), "頭部ROI内", Normal},
        {into(label30), "label30", "panel1", at(4, 50), "  ", Normal},
        {into(label31), "label31", "panel1", at(22, 50), "頭部ROI内・角度範囲内", Normal},
    };
    // clang-format on

    auto* client = new QWidget(this);
    // No layout is installed on this widget here, so the positions and sizes set from the table
    // hold.
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    QHash<QString, QWidget*> containers;
    // A parent of "" reads as an empty string, which Qt treats as equal to the null QString used
    // as the key here, so such rows land in client.
    containers.insert(QString(), client);
    for (const ControlRow& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        // value() gives a null pointer for a name not registered yet. A child listed before its
        // parent, or a misspelt parent name, therefore stops at the assertion in debug builds.
        QWidget* parent = containers.value(QString::fromLatin1(row.parent));
        Q_ASSERT(parent);
        QWidget* control = row.create(parent, row.geometry);
        // Set before the text, because setControlText finds the control through this name.
        control->setObjectName(name);
        // Each control is registered, not just the groups and panels, so any earlier row can be
        // named as a parent.
        containers.insert(name, control);

        // Pages are handed to the tab widget, which sizes and places them itself; their rows carry
        // an empty QRect. The title starts empty and comes from setControlText below, which
        // recognises a page only once it is in the tab widget.
        if (parent == tab)
            tab->addTab(control, QString());
        else if (row.geometry.width() > 0)
            control->setGeometry(row.geometry);
        else
            control->move(row.geometry.topLeft());

        // Comes after the placing: for a label, check box or option button setControlText also
        // fits the size to the text, and the top left corner set above stays.
        if (row.text) setControlText(name, utf8(row.text));
        // A control disabled by its own row stays disabled when its group is enabled later;
        // b_check inside gb_determinesize is one and waits for setCalibrating. Controls without
        // the flag follow their group.
        if (row.state & Disabled) control->setEnabled(false);
        // Hidden explicitly, so it stays hidden when its parent is shown.
        if (row.state & Hidden) control->setVisible(false);
        if (row.state & Checked) {
            // The cast covers check boxes and option buttons, since both derive from
            // QAbstractButton. On controls that are not buttons the flag has no effect.
            if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setChecked(true);
        }
        if (row.state & RightAligned) {
            if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setAlignment(Qt::AlignRight);
        }
    }
}

// Settings of controls beyond text and state: ranges, values, colours, cursors.
void Form1::arrangeControls() {
    // The log can be read and copied but not typed into; long lines wrap at the widget's edge.
    log_viewer->setReadOnly(true);
    log_viewer->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Progress runs from 0 to 100, and no number is drawn over the bar.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    tab->setCurrentIndex(0);

    pictureBox->setBackgroundColor(Qt::black);
    pictureBoxDone->setBackgroundColor(Qt::white);
    pictureBox_trackbar->setBackgroundColor(Qt::white);
    pictureBoxDone->setCursor(Qt::ArrowCursor);

    trackBar->setOrientation(Qt::Horizontal);
    trackBar->setMinimum(0);
    trackBar_sizebinary->setOrientation(Qt::Horizontal);
    // The slider's value is copied unchanged into the arena's bin_threshold, so this is also the
    // range from which a user can choose a threshold.
    trackBar_sizebinary->setRange(0, 254);
    trackBar_sizebinary->setSingleStep(1);
    trackBar_sizebinary->setValue(0);

    // No border is drawn, so the panels only group their children; two of them get a background
    // colour below.
    for (QFrame* panel : {panel_playercontrol, panel1, panel2, panel3, panel4})
        panel->setFrameShape(QFrame::NoFrame);
    // Paints a widget's background. Setting the palette is not enough, because a label or plain
    // frame fills itself with its Window colour only when autoFillBackground is on.
    const auto fill = [](QWidget* widget, const QColor& color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    };
    fill(panel3, QColor(250, 250, 210));  // light goldenrod yellow
    fill(panel2, QColor(245, 245, 245));  // white smoke
    // These three labels hold only blanks, so the colour makes each a swatch for the caption
    // beside it: black for outside the ROI, red for the head inside, yellow for the head inside
    // with the angle in range.
    fill(label26, Qt::black);
    fill(label28, Qt::red);
    fill(label30, Qt::yellow);
    // Changes the text colour. The wall labels draw their lines with characters, so this colours
    // the lines.
    const auto ink = [](QWidget* widget, const QColor& color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, color);
        widget->setPalette(palette);
    };
    // The walls stand for the four sides of an ROI. Blue marks the top side, whose option button
    // starts checked; the other three are grey.
    for (QLabel* wall : {label_barright, label_barleft, label_barbottom}) ink(wall, Qt::gray);
    ink(label_bartop, Qt::blue);
    // Raised above the siblings created after them, which would otherwise cover them where they
    // overlap.
    label_bartop->raise();
    label_barbottom->raise();

    // Labels whose text the handlers replace at run time get room for it up front: a frame
    // number of several digits, a file's whole path, a real size in millimetres.
    label_time->setFixedWidth(120);
    label_numframes->setFixedWidth(120);
    // The left edge moves to 1010, so the right edge sits at 1130 and the right-aligned number
    // keeps its end there however many digits it has.
    label_numframes->move(1130 - 120, label_numframes->y());
    label_numframes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The video's name shares its row with the two load buttons.
    label_videofilename->setFixedWidth(232);
    // Starting at x 10 this ends at 350, just left of the load button at 352. adjustSize in
    // setControlText does not undo it, because a fixed width also binds later resizes.
    label_bcgdimagename->setFixedWidth(340);
    // From x 120 and x 240, 115 pixels end at 235 and 355, so the width caption does not run into
    // the height caption.
    for (QLabel* size : {label_widtharea, label_heightarea}) size->setFixedWidth(115);
    // The settings caption, and the items a load lists after it, wrap inside their group; the
    // file's name sits below them, beside the load button.
    label41->setWordWrap(true);
    label41->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the group 462 wide this is 442 by 58. Starting at y 20 it ends at 78, above the load
    // button at 80 and the file name at 88.
    label41->setFixedSize(gb_setparam->width() - 20, 58);
    // The button is at x 352, so the label is 332 wide and, starting at 10, ends 10 pixels before
    // it.
    label_readfromsettingfile->setFixedWidth(b_loadparameter->x() - 20);

    // The typed text selects an ROI by number; Enter must not add it to the list as a new item.
    for (QComboBox* selector : {comboBox_ROI, comboBox_roianal}) {
        selector->setEditable(true);
        selector->setInsertPolicy(QComboBox::NoInsert);
    }

    // The upper limit matches the "(2-10)" caption of label7.
    track_num_joint_points->setMaximum(10);
    track_num_joint_points->setValue(2);
    for (QDoubleSpinBox* box : {smoothing_param_alpha, smoothing_param_beta}) {
        // Both smoothing parameters are held to one decimal, and an arrow click moves them by a
        // tenth, up to 1.0.
        box->setDecimals(1);
        box->setSingleStep(0.1);
        box->setMaximum(1.0);
    }
    smoothing_param_alpha->setValue(0.2);
    smoothing_param_beta->setValue(0.4);
    smoothing_param_seq_length->setValue(11);

    // The result boxes lie on top of their captions, in gaps left in the text, so they have to be
    // in front of the labels.
    for (QLineEdit* result : {tb_anal_numframes, tb_anal_head_only, tb_head_angle}) result->raise();
    placeResultBoxes();
}

// Moves each result box into the blank that its caption leaves for it. The place of the blank
// depends on the text and the font, so this has to run again after either changes.
void Form1::placeResultBoxes() {
    const std::pair<QLabel*, QLineEdit*> captioned[] = {
        {label33, tb_anal_numframes}, {label34, tb_anal_head_only}, {label35, tb_head_angle}};
    for (const auto& [label, box] : captioned) {
        // The two ends of the gap are used below as pixel offsets from the label's left edge,
        // measured in the label's own font.
        const CaptionGap gap = widestCaptionGap(label->text(), QFontMetrics(label->font()));
        // Centres the box in the gap and keeps its vertical position. With the label at x 6, a gap
        // from 60 to 140 and a box 60 wide, x becomes 6 + (200 - 60) / 2 = 76. A caption without a
        // gap leaves the box where it was.
        if (gap.to > gap.from) box->move(label->x() + (gap.from + gap.to - box->width()) / 2, box->y());
    }
}

// Reads the caption of the control called name, whatever its kind. An unknown name, or a kind not
// listed, gives a null QString, because qobject_cast passes a null pointer through.
QString Form1::controlText(const QString& name) const {
    // The language menu is a QMenu, which fits none of the casts below, so it is answered by name.
    if (name == QLatin1String("LangToolStripMenuItem")) return LangToolStripMenuItem->title();
    QObject* control = findChild<QObject*>(name);
    // Tab pages come first, as their title belongs to the tab widget and not to the page. indexOf
    // gives -1 for a widget that is not itself a page, so controls inside a page go on to the
    // casts below.
    if (auto* page = qobject_cast<QWidget*>(control); page && page->parentWidget() && tab->indexOf(page) >= 0)
        return tab->tabText(tab->indexOf(page));
    // Push buttons, check boxes and option buttons are all covered by this one test.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    if (auto* action = qobject_cast<QAction*>(control)) return action->text();
    return QString();
}

// Counterpart of controlText with the same order of tests, so a text read under a name can be
// written back under it. An unknown name changes nothing.
void Form1::setControlText(const QString& name, const QString& text) {
    if (name == QLatin1String("LangToolStripMenuItem")) {
        LangToolStripMenuItem->setTitle(text);
        return;
    }
    QObject* control = findChild<QObject*>(name);
    if (auto* page = qobject_cast<QWidget*>(control); page && tab->indexOf(page) >= 0) {
        tab->setTabText(tab->indexOf(page), text);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // setEditText changes the typed text and not the selected item, and works only on an
        // editable combo box; arrangeControls makes both combo boxes editable.
        combo->setEditText(text);
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(text);
    }
    // Labels, check boxes and option buttons size themselves to their text.
    auto* widget = qobject_cast<QWidget*>(control);
    // Push buttons, groups and line edits keep the rectangle from the table. A label given a fixed
    // width in arrangeControls keeps that width here too.
    if (widget && (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget) ||
                   qobject_cast<QRadioButton*>(widget)))
        widget->adjustSize();
}
