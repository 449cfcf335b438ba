/*
 * Compares a freshly shown main window with tables of expected control texts, states and handler
 * names, and checks helpers for images, mouse clicks, sliders and dialog filters. Qt Test finds
 * the private slots through the meta-object and runs init before, and cleanup after, each test
 * function and each data row, so every table row gets a window of its own and no test sees changes
 * made by another. The control table drives one data-driven test, while the handler table is
 * walked in a single loop. The remaining tests read the window's public members directly or, for
 * the slider and filter helpers, need no window at all.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <opencv2/core.hpp>

#include "window/scripted_dialogs.h"
#include "window/form1.h"
#include "window/window_fixture.h"
#include "window/user_scroll.h"

namespace {

// Each name is one bit, so states combine with |. For example D | H is 3: testing 3 & D and 3 & H
// gives true, while 3 & C gives false, so the row also demands an unchecked button. N adds no bit
// and only states that nothing is set.
enum : unsigned { N = 0, D = 1, H = 2, C = 4, R = 8 };  // disabled, hidden, checked, right-aligned

// One expected control. A row must name a single widget in the window, because the test fails when
// the name is absent or found twice.
struct StartRow {
    // The widget's objectName, used both as the search key and as the data row's tag, so a failing
    // row reports the control by name. Keep it ASCII, since the tag is read back as Latin-1.
    const char* name;
    const char* text;  // nullptr: the control has no text to check
    // Bits from the enum above. C is compared only for buttons and R only for line edits, so
    // setting them on other kinds of control checks nothing. D and H are not compared for the
    // pages of the tab widget.
    unsigned state;
};

// Every control of the window with its start-up text and own state (not inherited from its
// container).
const StartRow kStartup[] = {
    {"log_viewer", nullptr, N},
    {"progressBar", nullptr, N},
    {"pictureBox", nullptr, N},
    {"pictureBoxDone", nullptr, N},
    {"pictureBox_trackbar", nullptr, N},
    {"trackBar", nullptr, D},
    {"label_time", "0", N},
    {"label_numframes", "100", N},
    {"panel_playercontrol", nullptr, D},
    {"b_skip_back", "Previous\r\n  Error", D},
    {"b_backward", "<", N},
    {"b_play", "Play", N},
    {"b_forward", ">", N},
    {"b_skip_ahead", "Next\r\n Error", D},
    {"gb_speedcontrol", "再生速度", D},
    {"radio_pspeed_slow", "Slow", N},
    {"radio_pspeed_norm", "Normal", C},
    {"radio_pspeed_fast", "Fast", N},
    {"checkBox_showoriginal", "動画表示", C},
    {"cb_showboxarea", "水槽領域表示", D},
    {"checkBox_showmarkers", "マーカー表示", D},
    {"cb_showroi", "ROI表示", D},
    {"cb_zoomin", "Zoom-in", D},
    {"cb_showrefpoint", "基準点表示", D},
    {"cb_forclick", "Forward with a click", D | H},
    {"b_debug", "debug", D | H},
    {"tab", nullptr, N},
    {"tab_load", "読込", N},
    {"tab_tracking", "トラッキング", N},
    {"tabPage1", "結果保存", N},
    {"tabPage2", "ROI解析", N},
    // tab_load
    {"gb_setparam", "設定ファイルの読込", D},
    {"label_readfromsettingfile", "なし", N},
    {"label41", "ファイルより以下の設定項目の読込完了（トラッキングタブにて変更可能）：\r\n", N},
    {"b_loadparameter", "読込", N},
    {"gb_setbackground", "背景画像の作成/読込", D},
    {"label_bcgdimagename", "ファイル名:", N},
    {"gb_createbackground", "背景画像作成", N},
    {"b_savebcgdimage", "保存", D},
    {"b_1stimage", "1st", N},
    {"label4", "->", N},
    {"b_2ndimage", "2nd", N},
    {"b_showbackground", "表示", N},
    {"label3", "->", N},
    {"b_3rdimage", "3rd", N},
    {"label2", "->", N},
    {"b_createbackground", "作成！", N},
    {"b_loadbackground", "読込", N},
    {"groupBox1", "ビデオ読込(MP4)", N},
    {"label_videofilename", "ファイル名:", N},
    {"b_loadvideofile", "読込(MP4)", N},
    {"b_loadimagefolder", "フォルダ読込", N},
    // tab_tracking
    {"gb_referencepoint", "基準点の設定", D},
    {"label37", "表示フレームについて再計算", H},
    {"button1", "基準点の選択", N},
    {"button2", "実行", H},
    {"gb_detecterror", "誤検出修正用", D},
    {"label36", "異常値検出:", N},
    {"b_detecterror", "実行", N},
    {"gb_determinesize", "魚のサイズ設定", D},
    {"b_check", "確認", D},
    {"trackBar_sizebinary", nullptr, D},
    {"b_setsize", "完了", D},
    {"b_startsize", "設定開始", N},
    {"gb_boxarea", "水槽の設定", D},
    {"label39", "Press Enter for Change", N},
    {"label1", "実寸：", N},
    {"label19", "mm", N},
    {"label20", "mm", N},
    {"textBox_boxarea_height", "150", R},
    {"textBox_boxarea_width", "150", R},
    {"label21", "Height:", N},
    {"label22", "Width:", N},
    {"b_set_boxarea", "水槽領域の選択", N},
    {"gb_bonecalc", "骨格点の再計算", D},
    {"label6", "表示フレームについて再計算", N},
    {"label5", "全フレームについて再計算", N},
    {"b_getbone_all", "実行", N},
    {"b_getbone_frame", "実行", N},
    {"gb_tracking", "トラッキング", D},
    {"cb_usebinval", "指定した閾値で2値化", D | H},
    {"label7", "(2-10)", H},
    {"label8", "骨格点の数", H},
    {"track_num_joint_points", nullptr, H},
    {"b_track_exec", "トラッキング実行", N},
    {"gb_smoothing", "尾部のスムージング", D},
    {"smoothing_param_beta", nullptr, N},
    {"label9", "パラメータ2:", N},
    {"label10", "パラメータ1:", N},
    {"smoothing_param_alpha", nullptr, N},
    {"smoothing_param_seq_length", nullptr, N},
    {"b_smooth_exec", "スムージング実行", N},
    {"b_swapheadtail", "頭尾入替", N},
    {"b_swapheadtail_range", "頭尾入替(区間)", N},
    {"b_loadresultdata", "結果読込", N},
    // tabPage1
    {"gb_saveparam", "解析情報の保存", D},
    {"cb_save_refpoint", "基準点 (座標）", D | H},
    {"cb_boxarea_real", "水槽領域 (実寸）", C},
    {"cb_numjoints", "骨格点数", D | H},
    {"cb_fish_size", "魚領域サイズ", C},
    {"cb_roinum_area", "ROIの数・実寸", C},
    {"cb_box_area", "水槽領域 (座標）", C},
    {"cb_videofile_name", "動画ファイル名", C},
    {"cb_date_exp", "実験日", C},
    {"b_saveparamfile", "保存", N},
    {"gb_writingvideo", "動画保存", D},
    {"gb_writeoption", "書出し対象をチェック", N},
    {"cb_writebinary", "Binary Video", N},
    {"cb_writeroi", "ROI", N},
    {"cb_writeoriginal", "撮影動画（オリジナル）", C},
    {"cb_writebox", "水槽領域矩形", N},
    {"cb_writehead", "頭部", C},
    {"cb_writejoint", "骨格", D | H},
    {"cb_writetail", "尾部", C},
    {"b_savemarksonoriginal", "動画の書出し", N},
    {"label_writevideo_progress", "", N},
    {"b_cancel_writevideo", "中止", D},
    {"gb_saveresult", "結果ファイル保存", D},
    {"b_result_to_clip", "クリップボードへ", N},
    {"gb_saving_as", "ファイル保存形式", N},
    {"radioButton_csv", "csv", N},
    {"radioButton_txt", "txt", C},
    {"b_saveresultdata", "保存", N},
    // tabPage2
    {"gb_ROI", "Region of Interestの設定", D},
    {"b_clearroi", "全消去", N},
    {"comboBox_ROI", "", N},
    {"label17", "mm", N},
    {"label16", "mm", N},
    {"label15", "mm", N},
    {"label14", "mm", N},
    {"textBox_roi_height", "0", R},
    {"textBox_roi_width", "0", R},
    {"textBox_roi_lty", "0", R},
    {"textBox_roi_ltx", "0", R},
    {"label11", "Height:", N},
    {"label12", "Width:", N},
    {"label13", "y:", N},
    {"label18", "Left Top x:", N},
    {"b_addROI", "ROI追加", N},
    {"groupBox3", "ROIの解析", D},
    {"b_execanal", "解析実行", D},
    {"label25", "°", N},
    {"label24", "角度範囲: ±", N},
    {"tb_roiangle", "30.0", N},
    {"groupBox2", "対象辺の指定", N},
    {"rb_roibottom", "下", N},
    {"rb_roileft", "左", N},
    {"rb_roiright", "右", N},
    {"rb_roitop", "上", C},
    {"label_barright", "｜\n｜\n｜\n｜\n｜", N},
    {"label_barleft", "｜\n｜\n｜\n｜\n｜", N},
    {"label_barbottom", "________________________________", N},
    {"label_bartop", "________________________________", N},
    {"panel4", nullptr, N},
    {"b_save_roianal", "解析結果保存", D},
    {"b_anal_result_to_clip", "クリップボードへ", D},
    {"panel3", nullptr, N},
    {"comboBox_roianal", "", N},
    {"label23", "対象ROI:", N},
    {"panel2", nullptr, N},
    {"tb_head_angle", "", R},
    {"tb_anal_head_only", "", R},
    {"label35", "頭部・角度が範囲内： \u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000フレーム", N},
    {"label34", "頭部がROI内：\u3000\u3000 \u3000\u3000\u3000\u3000\u3000\u3000フレーム", N},
    {"tb_anal_numframes", "", R},
    {"label33", "解析対象\u3000\u3000\u3000\u3000\u3000\u3000\u3000  \u3000\u3000フレーム中：", N},
    {"label32", "解析結果：", N},
    {"panel1", nullptr, N},
    {"label30", "  ", N},
    {"label31", "頭部ROI内・角度範囲内", N},
    {"label26", "  ", N},
    {"label27", "ROI外", N},
    {"label29", "頭部ROI内", N},
    {"label28", "  ", N},
    {"label38", "水槽領域実寸", N},
    {"label_heightarea", "Height: 150 mm", N},
    {"label_widtharea", "Width: 150 mm", N},
    {"b_autobackground", "自動作成", N},
    {"b_autosize", "自動", D},
    {"cb_search_inaquarium", "水槽内のみ探索", C},
};

// The control that raises each handler (the window itself for its own events).
const std::pair<const char*, const char*> kHandlers[] = {
    {"Form1_Load", ""},
    {"JapaneseToolStripMenuItem_Click", "JapaneseToolStripMenuItem"},
    {"englishToolStripMenuItem_Click", "englishToolStripMenuItem"},
    {"b_1stimage_Click", "b_1stimage"},
    {"b_2ndimage_Click", "b_2ndimage"},
    {"b_3rdimage_Click", "b_3rdimage"},
    {"b_addROI_Click", "b_addROI"},
    {"b_anal_result_to_clip_Click", "b_anal_result_to_clip"},
    {"b_backward_Click", "b_backward"},
    {"b_check_Click", "b_check"},
    {"b_clearroi_Click", "b_clearroi"},
    {"b_createbackground_Click", "b_createbackground"},
    {"b_execanal_Click", "b_execanal"},
    {"b_forward_Click", "b_forward"},
    {"b_loadbackground_Click", "b_loadbackground"},
    {"b_loadvideofile_Click", "b_loadvideofile"},
    {"b_loadimagefolder_Click", "b_loadimagefolder"},
    {"b_play_Click", "b_play"},
    {"b_result_to_clip_Click", "b_result_to_clip"},
    {"b_save_roianal_Click", "b_save_roianal"},
    {"b_savebcgdimage_Click", "b_savebcgdimage"},
    {"b_savemarksonoriginal_Click", "b_savemarksonoriginal"},
    {"b_cancel_writevideo_Click", "b_cancel_writevideo"},
    {"b_saveparamfile_Click", "b_saveparamfile"},
    {"b_saveresultdata_Click", "b_saveresultdata"},
    {"b_set_boxarea_Click", "b_set_boxarea"},
    {"b_setsize_Click", "b_setsize"},
    {"b_showbackground_Click", "b_showbackground"},
    {"b_skip_ahead_Click", "b_skip_ahead"},
    {"b_skip_back_Click", "b_skip_back"},
    {"b_startsize_Click", "b_startsize"},
    {"b_track_exec_Click", "b_track_exec"},
    {"bgworker_tracking_ProgressChanged", ""},
    {"bgworker_tracking_RunWorkerCompleted", ""},
    {"bgworker_writevideo_ProgressChanged", ""},
    {"bgworker_writevideo_RunWorkerCompleted", ""},
    {"button1_Click", "button1"},
    {"cb_box_area_CheckedChanged", "cb_box_area"},
    {"cb_date_exp_CheckedChanged", "cb_date_exp"},
    {"cb_roinum_area_CheckedChanged", "cb_roinum_area"},
    {"cb_showboxarea_CheckedChanged", "cb_showboxarea"},
    {"cb_showroi_CheckedChanged", "cb_showroi"},
    {"cb_usebinval_CheckedChanged", "cb_usebinval"},
    {"cb_zoomin_CheckedChanged", "cb_zoomin"},
    {"checkBox_showmarkers_CheckedChanged", "checkBox_showmarkers"},
    {"checkBox_showorigin_CheckedChanged", "checkBox_showoriginal"},
    {"comboBox_ROI_SelectedValueChanged", "comboBox_ROI"},
    {"comboBox_roianal_SelectedIndexChanged", "comboBox_roianal"},
    {"pictureBoxDone_MouseClick", "pictureBoxDone"},
    {"pictureBoxDone_MouseDown", "pictureBoxDone"},
    {"pictureBoxDone_MouseLeave", "pictureBoxDone"},
    {"pictureBoxDone_MouseMove", "pictureBoxDone"},
    {"pictureBoxDone_MouseUp", "pictureBoxDone"},
    {"pictureBox_MouseDown", "pictureBox"},
    {"pictureBox_MouseMove", "pictureBox"},
    {"pictureBox_MouseUp", "pictureBox"},
    {"radio_pspeed_fast_CheckedChanged", "radio_pspeed_fast"},
    {"radio_pspeed_norm_CheckedChanged", "radio_pspeed_norm"},
    {"radio_pspeed_slow_CheckedChanged", "radio_pspeed_slow"},
    {"rb_roibottom_CheckedChanged", "rb_roibottom"},
    {"rb_roileft_CheckedChanged", "rb_roileft"},
    {"rb_roiright_CheckedChanged", "rb_roiright"},
    {"rb_roitop_CheckedChanged", "rb_roitop"},
    {"tb_exp_date_Enter", "tb_exp_date"},
    {"tb_exp_date_Leave", "tb_exp_date"},
    {"tb_roiangle_TextChanged", "tb_roiangle"},
    {"b_detecterror_Click", "b_detecterror"},
    {"b_swapheadtail_Click", "b_swapheadtail"},
    {"b_swapheadtail_range_Click", "b_swapheadtail_range"},
    {"b_smooth_exec_Click", "b_smooth_exec"},
    {"undoCorrection", ""},
    {"b_loadresultdata_Click", "b_loadresultdata"},
    {"textBox_boxarea_height_PreviewKeyDown", "textBox_boxarea_height"},
    {"textBox_boxarea_width_PreviewKeyDown", "textBox_boxarea_width"},
    {"textBox_roi_height_PreviewKeyDown", "textBox_roi_height"},
    {"textBox_roi_ltx_PreviewKeyDown", "textBox_roi_ltx"},
    {"textBox_roi_lty_PreviewKeyDown", "textBox_roi_lty"},
    {"textBox_roi_width_PreviewKeyDown", "textBox_roi_width"},
    {"timer_Tick", "timer"},
    {"trackBar_Scroll", "trackBar"},
    {"trackBar_ValueChanged", "trackBar"},
    {"trackBar_sizebinary_Scroll", "trackBar_sizebinary"},
    {"b_autobackground_Click", "b_autobackground"},
    {"b_autosize_Click", "b_autosize"},
};

}  // namespace

// The slot names matter: init, cleanup and the _data suffix have special meaning to Qt Test, and
// any other private slot becomes a test of its own.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // The window receives the scripted dialogs through its constructor, so they have to be created
    // first. If the window is not exposed in time, QVERIFY fails and the test body for this round
    // is not run. Waiting matters because sizes and positions are read from the window as shown.
    void init() {
        dialogs = new velkor::ScriptedDialogs;
        form = new Form1(dialogs);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    // The order mirrors init: the window was given the dialogs pointer, so it goes first, while
    // that object still exists. Both pointers are assigned anew in the next init.
    void cleanup() {
        delete form;
        delete dialogs;
    }

    // Feeds the rows to controlAtStartup, which Qt Test pairs with this function by the _data
    // suffix. The column order here must match the order of the << values below, and the names and
    // types must match the QFETCH calls.
    void controlAtStartup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<unsigned>("state");
        // A null text is turned into an empty string for the column, so hasText has to carry the
        // difference. With "" as text, as for label_writevideo_progress, the control must show
        // nothing; with nullptr, as for trackBar, the text is not compared.
        for (const StartRow& row : kStartup)
            QTest::newRow(row.name) << QString::fromUtf8(row.text ? row.text : "") << (row.text != nullptr)
                                    << row.state;
    }
    // Runs once per table row and compares only what applies to the kind of widget found: text if
    // the row gives one, enabled and hidden state except for tab pages, then the checked state or
    // the alignment.
    void controlAtStartup() {
        QFETCH(QString, text);
        QFETCH(bool, hasText);
        QFETCH(unsigned, state);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // The search covers all descendants, however deeply nested, and filters by objectName.
        // Asking for a list rather than the first match lets the next check catch duplicate names
        // too.
        const QList<QWidget*> found = form->findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QWidget* control = found.front();
        if (hasText) QCOMPARE(shownText(*form, control), text);
        // The tab widget itself hides the pages that are not current, so their hidden flag depends
        // on the selected tab and not on the control's own settings. indexOf gives -1 for anything
        // that is not a page.
        const bool pageOfTab = form->tab->indexOf(control) >= 0;
        if (!pageOfTab) {
            // isEnabledTo stops below the parent, so a control inside a disabled group still
            // counts as enabled unless it was disabled itself. A plain isEnabled would report the
            // group's state for all the controls in it.
            QCOMPARE(!control->isEnabledTo(control->parentWidget()), bool(state & D));
            // isHidden tells whether the widget itself was hidden. Using !isVisible instead would
            // fail for controls on tabs that are not open, which are not visible although nobody
            // hid them.
            QCOMPARE(control->isHidden(), bool(state & H));
        }
        // The cast covers push buttons, check boxes and radio buttons alike. A button that is not
        // checkable reports false, so plain push buttons pass as long as their row lacks C.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->isChecked(), bool(state & C));
        // The alignment also holds vertical flags, so it is masked before the comparison rather
        // than compared whole. Rows without R are checked as well: tb_roiangle, for instance, must
        // not be right-aligned.
        if (auto* edit = qobject_cast<QLineEdit*>(control); edit && name != "tb_exp_date")
            QCOMPARE(bool(edit->alignment() & Qt::AlignRight), bool(state & R));
    }

    // Sizes are compared exactly, in pixels, so any change to the layout, the menu height or the
    // window size has to be matched here. Only the tab pages get a lower bound instead.
    void windowAndViewGeometry() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Velkor v3.7, Ostery, Japan"));
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->size(), QSize(1150, 695));
        QCOMPARE(form->menuStrip1->height(), 26);
        const std::pair<QWidget*, QSize> sizes[] = {
            {form->log_viewer, {476, 125}},    {form->progressBar, {476, 35}},
            {form->tab, {484, 478}},           {form->pictureBox, {640, 480}},
            {form->pictureBoxDone, {623, 15}}, {form->pictureBox_trackbar, {623, 15}},
        };
        for (const auto& [widget, size] : sizes) QCOMPARE(widget->size(), size);
        QCOMPARE(form->trackBar->width(), 640);
        // Each page is made current before it is measured, because a stacked page is given its
        // size when it is the one on display. Measuring without switching could read a size left
        // from before the layout.
        for (QWidget* page : {form->tab_load, form->tab_tracking, form->tabPage1, form->tabPage2}) {
            form->tab->setCurrentWidget(page);
            QVERIFY(page->width() >= 470 && page->height() >= 440);
        }
    }

    // The arrangement of the two columns: top to bottom and left to right as laid out.
    void arrangement() {
        // Positions are mapped into window coordinates, since widget positions are relative to the
        // parent and these controls can sit in different containers.
        const auto box = [this](QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); };
        // QRect::bottom is top + height - 1, so widgets that just touch still pass: one at y 0
        // with height 15 has bottom 14, and a neighbour starting at 15 satisfies 14 < 15. An
        // overlap of one pixel fails. The left and right comparisons below work the same way.
        const auto above = [&](QWidget* a, QWidget* b) { return box(a).bottom() < box(b).top(); };
        QVERIFY(above(form->log_viewer, form->progressBar));
        QVERIFY(above(form->progressBar, form->tab));
        QVERIFY(box(form->tab).right() < box(form->pictureBox).left());
        QVERIFY(above(form->pictureBox, form->pictureBoxDone));
        QVERIFY(above(form->pictureBoxDone, form->pictureBox_trackbar));
        QVERIFY(above(form->pictureBox_trackbar, form->trackBar));
        // Only the centres are compared, so the two labels may share horizontal space with the
        // slider as long as one lies left of its middle and the other right.
        QVERIFY(box(form->label_time).center().x() < box(form->trackBar).center().x());
        QVERIFY(box(form->label_numframes).center().x() > box(form->trackBar).center().x());
        QVERIFY(box(form->panel_playercontrol).right() < box(form->gb_speedcontrol).left());
        QWidget* row[] = {form->checkBox_showoriginal, form->cb_showboxarea, form->checkBox_showmarkers,
                          form->cb_showroi, form->cb_zoomin};
        // Each box must lie below the player panel and end inside the window, and from the second
        // on it must start to the right of the one before. The array order is therefore the
        // expected order on screen.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(above(form->panel_playercontrol, row[i]));
            QVERIFY(box(row[i]).bottom() <= form->height());
            if (i > 0) QVERIFY(box(row[i - 1]).right() < box(row[i]).left());
        }
        // The file name and the two load buttons share one row without overlapping.
        QVERIFY(box(form->label_videofilename).right() < box(form->b_loadimagefolder).left());
        QVERIFY(box(form->b_loadimagefolder).right() < box(form->b_loadvideofile).left());
        QCOMPARE(box(form->b_loadimagefolder).top(), box(form->b_loadvideofile).top());
        // The arrangement also includes the tabs: the load page is open at the start, and the
        // pages follow the order of the array below.
        QCOMPARE(form->tab->currentWidget(), form->tab_load);
        QWidget* pages[] = {form->tab_load, form->tab_tracking, form->tabPage1, form->tabPage2};
        for (int i = 0; i < 4; ++i) QCOMPARE(form->tab->widget(i), pages[i]);
    }

    // Covers the settings that the control table cannot express, such as ranges, start values,
    // menu entries and colours.
    void nonTextSettings() {
        QCOMPARE(form->timer->interval(), 50);
        // The interval is set in advance, but the timer must not tick until something starts it.
        QVERIFY(!form->timer->isActive());
        QCOMPARE(form->progressBar->minimum(), 0);
        QCOMPARE(form->progressBar->maximum(), 100);
        QCOMPARE(form->progressBar->value(), 0);
        QCOMPARE(form->trackBar_sizebinary->minimum(), 0);
        QCOMPARE(form->trackBar_sizebinary->maximum(), 254);
        QCOMPARE(form->trackBar_sizebinary->value(), 0);
        QCOMPARE(form->trackBar->minimum(), 0);
        QCOMPARE(form->track_num_joint_points->maximum(), 10);
        QCOMPARE(form->track_num_joint_points->value(), 2);
        // QCOMPARE compares doubles with a small relative tolerance, so fractions such as 0.2 and
        // 0.4, which have no exact binary form, can be written as plain literals.
        QCOMPARE(form->smoothing_param_alpha->value(), 0.2);
        QCOMPARE(form->smoothing_param_beta->value(), 0.4);
        QCOMPARE(form->smoothing_param_beta->decimals(), 1);
        QCOMPARE(form->smoothing_param_beta->singleStep(), 0.1);
        QCOMPARE(form->smoothing_param_beta->maximum(), 1.0);
        QCOMPARE(form->smoothing_param_seq_length->value(), 11);
        QCOMPARE(form->comboBox_ROI->count(), 0);
        QCOMPARE(form->comboBox_roianal->count(), 0);
        QVERIFY(form->log_viewer->isReadOnly());
        QCOMPARE(form->LangToolStripMenuItem->title(), QStringLiteral("Language"));
        QCOMPARE(form->englishToolStripMenuItem->text(), QStringLiteral("English"));
        QCOMPARE(form->JapaneseToolStripMenuItem->text(), QStringLiteral("日本語"));
        // The two language entries are checked as a pair: Japanese is the start language, which
        // agrees with the Japanese texts expected in the control table.
        QVERIFY(!form->englishToolStripMenuItem->isChecked());
        QVERIFY(form->JapaneseToolStripMenuItem->isChecked());
        QCOMPARE(form->pictureBox->backgroundColor(), QColor(Qt::black));
        QCOMPARE(form->pictureBoxDone->backgroundColor(), QColor(Qt::white));
        QCOMPARE(form->pictureBox_trackbar->backgroundColor(), QColor(Qt::white));
        QCOMPARE(form->pictureBoxDone->cursor().shape(), Qt::ArrowCursor);
    }

    // Looks past the widgets at the data behind them: the image for the strip under the view must
    // match its widget pixel for pixel and begin all white, and the session must hold its start
    // values.
    void workingSetAtStartup() {
        const cv::Mat& bar = form->view_state.trackbarImg;
        QCOMPARE(bar.rows, form->pictureBox_trackbar->height());
        QCOMPARE(bar.cols, form->pictureBox_trackbar->width());
        QCOMPARE(bar.type(), CV_8UC3);
        // reshape(1) views the three colour channels as one, so a strip 623 pixels wide becomes
        // 1869 columns of single bytes. The comparison then yields a one-channel mask, which
        // countNonZero requires, and a single byte other than 255 is enough to fail.
        const cv::Mat notWhite = bar.reshape(1) != 255;
        QCOMPARE(cv::countNonZero(notWhite), 0);
        QCOMPARE(form->session.rois.ROI_color.size(), size_t(5));
        QCOMPARE(form->session.arena().calibration.size_fish, 300);
    }

    // Checks what loading adds to the window: one message in the log and today's date in the date
    // field, in a format that can be parsed back.
    void loadWritesFirstLogLineAndDate() {
        QCOMPARE(form->log_viewer->toPlainText(), QStringLiteral("\n・動画ファイルを読み込んでください.\n"));
        QCOMPARE(form->tb_exp_date->text(), QDate::currentDate().toString("yyyy/MM/dd"));
        QVERIFY(form->tb_exp_date->isEnabledTo(form->tb_exp_date->parentWidget()));
        QVERIFY(QDate::fromString(form->tb_exp_date->text(), "yyyy/MM/dd").isValid());
        // A second show does not load again.
        form->hide();
        // A second show is where a repeated load would surface. The bullet stands once in the
        // start message, so a count of 2 would mean that the message was written again.
        form->show();
        QCOMPARE(form->log_viewer->toPlainText().count(QStringLiteral("・")), 1);
    }

    // The caret is first moved to the top, so text inserted at the caret would land before the
    // start message and fail the check. Each call starts a new line and adds none after it: the
    // message already ends in a newline, hence the blank line before the first entry, while the
    // second follows directly. Tabs must survive unchanged.
    void logAppendsAtTheEndAndKeepsCaretThere() {
        form->log_viewer->moveCursor(QTextCursor::Start);
        form->textToLog(QStringLiteral("・one"));
        form->textToLog(QStringLiteral("\t→two\tcolumns"));
        QVERIFY(
            form->log_viewer->toPlainText().endsWith(QStringLiteral("ください.\n\n・one\n\t→two\tcolumns")));
        // characterCount includes the final paragraph separator that every document has, so the
        // last caret position is one less than the count. An empty document has count 1 and caret
        // position 0.
        QCOMPARE(form->log_viewer->textCursor().position(),
                 form->log_viewer->document()->characterCount() - 1);
    }

    // Compares names only: each handler must be known to the meta-object and each control must
    // exist. No signal is fired, so a handler's effect is not checked here.
    void everyHandlerIsASlotWithItsControl() {
        QStringList methods;
        const QMetaObject* meta = form->metaObject();
        // Starting at methodOffset leaves out the methods inherited from the base classes, so a
        // handler must be declared in the window class itself to be found.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            methods << QString::fromLatin1(meta->method(i).name());
        for (const auto& [handler, control] : kHandlers) {
            QVERIFY2(methods.contains(QString::fromLatin1(handler)), handler);
            // An empty name marks handlers without a named control, such as Form1_Load, for which
            // only the method is looked up.
            if (*control == '\0') continue;
            // The search is for QObject rather than QWidget, because some entries, such as timer
            // and the menu actions, are not widgets.
            QObject* found = form->findChild<QObject*>(QString::fromLatin1(control));
            QVERIFY2(found, control);
        }
    }

    // Guards two conversions at once. OpenCV stores blue, green, red while QColor takes red,
    // green, blue, so (10, 20, 30) must appear as QColor(30, 20, 10). OpenCV also gives rows
    // before columns, so the 2 by 3 matrix becomes an image 3 wide and 2 high.
    void viewsShowImagesAsGiven() {
        cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));  // blue 10, green 20, red 30
        form->pictureBox_trackbar->showMat(bgr);
        bgr.setTo(cv::Scalar(0, 0, 0));  // the view keeps its own copy
        const QImage shown = form->pictureBox_trackbar->image();
        QCOMPARE(shown.size(), QSize(3, 2));
        QCOMPARE(shown.pixelColor(1, 1), QColor(30, 20, 10));
        // shown gives the picture back as a matrix, still in OpenCV's channel order, so the values
        // are compared in the order they were passed in.
        QVERIFY(form->pictureBox_trackbar->shown().at<cv::Vec3b>(1, 1) == cv::Vec3b(10, 20, 30));

        // A one-channel matrix must be accepted too, with its value repeated in red, green and
        // blue.
        cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(77));
        form->pictureBoxDone->showMat(grey);
        QCOMPARE(form->pictureBoxDone->image().pixelColor(0, 0), QColor(77, 77, 77));
    }

    // All three signals write into one list, so the test fixes their order as well as their
    // number. The lambdas refer to that local list, so the view must not emit these signals once
    // the function has returned.
    void viewReportsClickOnlyWhenReleasedInside() {
        velkor::ImageView* view = form->pictureBoxDone;
        QStringList events;
        connect(view, &velkor::ImageView::mousePressed, this,
                [&](int x, int y, Qt::MouseButton) { events << QString("down %1,%2").arg(x).arg(y); });
        connect(view, &velkor::ImageView::mouseClicked, this,
                [&](int x, int, Qt::MouseButton b) { events << QString("click %1 %2").arg(x).arg(int(b)); });
        connect(view, &velkor::ImageView::mouseReleased, this,
                [&](int x, int, Qt::MouseButton) { events << QString("up %1").arg(x); });
        // The right button is pressed at x 5 and released at x 9, still inside, so a click is
        // reported at the release position and before the release itself. The left button is
        // released at x 700, beyond the 623-pixel strip, so only the press and the release appear.
        QTest::mousePress(view, Qt::RightButton, {}, QPoint(5, 7));
        QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(9, 7));
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 7));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(700, 7));  // dragged off the strip
        QCOMPARE(events, QStringList({"down 5,7", QString("click 9 %1").arg(int(Qt::RightButton)), "up 9",
                                      "down 5,7", "up 700"}));

        // A double-click presses twice but clicks once.
        events.clear();
        // The toolkit's order of a double-click: press, release, double-click press, release.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(4, 4));
        const QString click = QString("click 4 %1").arg(int(Qt::LeftButton));
        // The first press and release give a click. The double-click press is reported as an
        // ordinary press, but its release brings no second click, so a handler for clicks runs
        // once.
        QCOMPARE(events, QStringList({"down 4,4", click, "up 4", "down 4,4", "up 4"}));
    }

    // The handlers of a slider's Scroll read the new value and never run for program changes.
    void slidersReportUserMovesAfterTheValue() {
        QSlider slider(Qt::Horizontal);
        slider.setRange(0, 10);
        QList<int> valuesSeen;
        // The handler reads the slider instead of taking an argument, so the list shows whether
        // the value was already updated when the handler ran.
        velkor::connectUserScroll(&slider, this, [&] { valuesSeen << slider.value(); });
        slider.setValue(5);
        QTest::keyClick(&slider, Qt::Key_Right);
        slider.triggerAction(QAbstractSlider::SliderPageStepAdd);
        slider.setValue(0);
        QTest::keyClick(&slider, Qt::Key_Left);  // already at the start: still a user move
        slider.setValue(3);
        // Traced: setValue(5) is silent, the right key steps to 6, the page step of 10 is clamped
        // at the maximum and gives 10, setValue(0) is silent, the left key reports 0 although
        // nothing moves, and setValue(3) is silent.
        QCOMPARE(valuesSeen, QList<int>({6, 10, 0}));
    }

    // The input alternates descriptions and patterns, separated by |, with ; between patterns. The
    // conversion puts each pattern list in parentheses after its description, turns ; into a space
    // and joins the pairs with ;;. Parentheses already in a description stay. The default suffix
    // comes from the first pattern, so *.mp4;*.avi gives mp4, and a pattern without an extension,
    // such as *, gives an empty string.
    void dialogFiltersKeepTheirDescription() {
        QCOMPARE(velkor::toQtFilter(QStringLiteral("Video(*.mp4,*.avi)|*.mp4;*.avi")),
                 QStringLiteral("Video(*.mp4,*.avi) (*.mp4 *.avi)"));
        QCOMPARE(velkor::toQtFilter(QStringLiteral("txt|*.txt|csv|*.csv")),
                 QStringLiteral("txt (*.txt);;csv (*.csv)"));
        QCOMPARE(velkor::defaultSuffix(QStringLiteral("タブ区切りテキストファイル(*.txt)|*.txt")),
                 QStringLiteral("txt"));
        QCOMPARE(velkor::defaultSuffix(QStringLiteral("Video(*.mp4,*.avi)|*.mp4;*.avi")),
                 QStringLiteral("mp4"));
        QCOMPARE(velkor::defaultSuffix(QStringLiteral("All|*")), QString());
    }

private:
    // Owned by the test object through plain pointers: created in init and deleted in cleanup, so
    // they are valid only while a test function runs.
    velkor::ScriptedDialogs* dialogs = nullptr;
    Form1* form = nullptr;
};

// Supplies main, which creates the application object that widgets need and then runs the tests.
// The moc include that follows is required because a class with Q_OBJECT is defined in this source
// file rather than in a header.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
