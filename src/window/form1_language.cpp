/*
 * Keeps the captions of the window's controls in Japanese and English and writes one column of
 * them to the controls when the language is switched. The table is built on first use and looked
 * up by object name. setLanguage first rescues the file names shown in two labels, then writes
 * every row, and then puts back or redraws the texts that depend on the session, so its order
 * matters. tableText gives other code a single caption from the same table in the current
 * language.
 */
#include <cstring>

#include <QAction>
#include <QLabel>

#include "window/form1.h"
#include "window/language_table.h"

// Control texts set by the language switch. The Japanese column differs in places from the
// start-up texts of the designer (tabs, wording), and the switch sets it as it stands.
const std::vector<LanguageText>& languageTexts() {
    // clang-format off
    static const std::vector<LanguageText> table = {
        {"LangToolStripMenuItem", "Language", "Language"},
        // Below the main view
        {"gb_speedcontrol", "再生速度", "Speed"},
        {"checkBox_showoriginal", "動画表示", "Show movie"},
        {"cb_showboxarea", "水槽領域表示", "Show aquarium"},
        {"cb_showroi", "ROI表示", "Show ROIs"},
        {"checkBox_showmarkers", "マーカー表示", "Show markers"},
        {"cb_showrefpoint", "基準点表示", "Show point"},
        // Page tab_load
        {"tab_load", "読込", "Load"},
        {"gb_setparam", "設定ファイルの読込", "Load settings"},
        {"label_readfromsettingfile", "なし", "None"},
        {"label41", "ファイルより以下の設定項目の読込完了（トラッキングタブにて変更可能）：\r\n",
         "Settings shown below has been loaded from the file (Data can be modified）：\r\n"},
        {"b_loadparameter", "読込", "Load"},
        {"gb_setbackground", "背景画像の作成/読込", "Make/load background"},
        {"label_bcgdimagename", "ファイル名：", "Filename:"},
        {"gb_createbackground", "背景画像作成", "Make background"},
        {"b_savebcgdimage", "保存", "Save"},
        {"b_showbackground", "表示", "Display"},
        {"b_createbackground", "作成！", "Go!"},
        {"b_loadbackground", "読込", "Load"},
        {"groupBox1", "ビデオ読込", "Load video"},
        {"label_videofilename", "ファイル名:", "Filename:"},
        {"b_loadvideofile", "読込", "Load"},
        {"b_loadimagefolder", "フォルダ読込", "Load folder"},
        // Page tab_tracking
        {"tab_tracking", "トラッキング", "Tracking"},
        {"gb_detecterror", "誤検出修正用", "Finding suspecious values"},
        {"label36", "異常値検出:", "Find errors"},
        {"b_detecterror", "実行", "Execute"},
        {"b_swapheadtail", "頭尾入替", "Swap head/tail"},
        {"b_swapheadtail_range", "頭尾入替(区間)", "Swap stretch"},
        {"b_loadresultdata", "結果読込", "Load results"},
        {"label10", "パラメータ1:", "Parameter 1:"},
        {"label9", "パラメータ2:", "Parameter 2:"},
        {"gb_determinesize", "魚領域のサイズ設定", "Set fish size"},
        {"b_check", "確認", "Check"},
        {"b_setsize", "完了", "Confirm"},
        {"b_startsize", "設定開始", "Start setting"},
        {"gb_boxarea", "対象領域の設定", "Box area"},
        {"label1", "実寸：", "Measure:"},
        {"b_set_boxarea", "対象領域の選択", "Set box"},
        {"gb_arenas", "区画", "Arenas"},
        {"cb_arena_circle", "円形", "Round wells"},
        {"b_set_arenas", "区画設定", "Set arenas"},
        {"b_add_arena", "区画追加", "Add arena"},
        {"b_clear_arenas", "区画解除", "Clear"},
        {"label_arena_move", "右ドラッグで区画を移動", "Right-drag moves a well"},
        {"b_detect_wells", "区画検出", "Detect wells"},
        {"b_remove_arena", "区画削除", "Remove well"},
        {"gb_bonecalc", "骨格点の再計算", "Recalculating joints"},
        {"label5", "全フレームについて再計算", "All "},
        {"b_getbone_all", "実行", "Execute"},
        {"label6", "表示フレームについて再計算", "Shown frame"},
        {"b_getbone_frame", "実行", "Execute"},
        {"label_numjoints", "骨格点の数", "Joints"},
        {"gb_referencepoint", "基準点の設定", "Reference point"},
        {"button1", "基準点の選択", "Set point"},
        {"gb_tracking", "トラッキング", "Tracking"},
        {"cb_usebinval", "指定した閾値で2値化", "use the specified value for binarization"},
        {"label8", "骨格点の数", "Number of joints"},
        {"b_track_exec", "トラッキング実行", "Execute tracking"},
        {"b_autobackground", "自動作成", "Auto"},
        {"b_autosize", "自動", "Auto"},
        {"cb_search_inaquarium", "水槽内のみ探索", "Search inside the aquarium only"},
        {"cb_brightfish", "明るい魚", "Bright fish"},
        {"cb_tailtip", "尾端追跡", "Follow the tail tip"},
        {"gb_smoothing", "尾部のスムージング", "Tail position smoothing"},
        {"b_smooth_exec", "スムージング実行", "Execute"},
        // Page tabPage1
        {"tabPage1", "結果保存", "Save results"},
        {"gb_saveparam", "\t設定の保存\t", "Save settings"},
        {"cb_boxarea_real", "\t対象領域 (実寸）\t", "Box (Measures)"},
        {"cb_numjoints", "\t骨格点数\t", "Number of joints"},
        {"cb_fish_size", "\t魚領域サイズ\t", "Fish size"},
        {"cb_roinum_area", "\tROIの数・実寸\t", "ROIs"},
        {"cb_box_area", "\t対象領域 (座標）\t", "Box (Coordinates)"},
        {"cb_videofile_name", "\t動画ファイル名\t", "Filename"},
        {"cb_date_exp", "実験日", "Experiment date"},
        {"b_saveparamfile", "\t保存\t", "Save"},
        {"gb_writingvideo", "動画保存", "Saving Movie"},
        {"gb_writeoption", "書出し対象をチェック", "Select elements"},
        {"cb_writeroi", "ROI", "ROI"},
        {"cb_writeoriginal", "撮影動画（オリジナル）", "Original"},
        {"cb_writebox", "対象領域矩形", "Box area"},
        {"cb_writehead", "頭部", "Head"},
        {"cb_writejoint", "骨格", "Joints"},
        {"cb_writetail", "尾部", "Tail"},
        {"b_savemarksonoriginal", "\t動画の書出し\t", "Save"},
        {"b_cancel_writevideo", "中止", "Cancel"},
        {"gb_saveresult", "\t結果ファイル保存\t", "Save settings"},
        {"b_result_to_clip", "クリップボードへ", "To clipboard"},
        {"gb_saving_as", "\tファイル保存形式\t", "Savefile Format"},
        {"b_saveresultdata", "\t保存\t", "Save results"},
        {"b_savepose_csv", "ポーズCSV", "Pose CSV"},
        {"b_savepose_h5", "ポーズHDF5", "Pose HDF5"},
        // Page tabPage2; the gaps of label33 to label35 hold the result boxes
        {"tabPage2", "ROI解析", "ROI analysis"},
        {"gb_ROI", "Region of Interestの設定", "Region of Interest"},
        {"b_clearroi", "全消去", "Clear All"},
        {"b_addROI", "ROI追加", "Add ROI"},
        {"b_save_roianal", "解析結果保存", "Save analysis"},
        {"label35", "頭部・角度が範囲内：\u3000\u3000\u3000\u3000\u3000フレーム",
         "Head, angle inside：\u3000\u3000\u3000  \u3000\u3000frames"},
        {"label34", "頭部がROI内：\u3000\u3000\u3000\u3000\u3000フレーム",
         "Head-insdie：\u3000\u3000\u3000\u3000 \u3000frames"},
        {"label33", "解析対象\u3000\u3000\u3000\u3000\u3000フレーム中：",
         "\u3000\u3000\u3000\u3000\u3000            frames in total："},
        {"label32", "解析結果：", "Analysis:"},
        {"label31", "頭部ROI内・角度範囲内", "Head and angle inside"},
        {"label27", "ROI外", "Outside"},
        {"label29", "頭部ROI内", "Head-inside"},
        {"b_execanal", "解析実行", "Analyze"},
        {"label24", "角度範囲: ±", "Angle:   ±"},
        {"groupBox2", "対象辺の指定", "Target wall"},
        {"rb_roibottom", "下", "Bottom"},
        {"rb_roileft", "左", "Left"},
        {"rb_roiright", "右", "Right"},
        {"rb_roitop", "上", "Top"},
        {"label23", "対象ROI:", "ROI No."},
        {"groupBox3", "ROIの解析", "ROI analysis"},
        {"cb_roi_every_well", "全区画に適用", "In every well"},
        {"b_anal_result_to_clip", "クリップボードへ", "To clipboard"},
        {"label38", "対象領域実寸", "Measure"},
        // Page tab_measures
        {"tab_measures", "解析", "Measures"},
        {"b_exec_measures", "計算", "Compute"},
        {"b_save_measures", "解析結果保存", "Save measures"},
        {"b_measures_to_clip", "クリップボードへ", "To clipboard"},
        {"b_save_joints", "関節点", "Joints"},
        {"b_save_bouts", "遊泳バウト", "Bouts"},
        {"b_save_trajectory", "軌跡の保存", "Save trajectory"},
        {"b_save_heatmap", "ヒートマップの保存", "Save heat map"},
        {"b_save_speedplot", "速度グラフの保存", "Save speed plot"},
        {"tab_wells", "区画一覧", "Wells"},
        {"label_bin", "区間(秒)", "Bin (s)"},
    };
    // clang-format on
    return table;
}

// Both menu handlers pass one of the two names setLanguage accepts, and the spelling has to match
// the comparison there exactly.
void Form1::englishToolStripMenuItem_Click() { setLanguage(QStringLiteral("English")); }

// Picking the language already in use is not cut short: the log line is written and all captions
// are set again.
void Form1::JapaneseToolStripMenuItem_Click() { setLanguage(QStringLiteral("Japanese")); }

// The parameter hides the member function lang() inside this body, so texts here are chosen with
// the english flag instead. Code that needs lang() has to sit in another method, as tableText
// does.
void Form1::setLanguage(const QString& lang) {
    const bool english = lang == QLatin1String("English");
    // Without this test any unknown name, or a different case such as "japanese", would count as
    // Japanese, because english is merely false for it. An unknown name changes nothing and logs
    // nothing.
    if (!english && lang != QLatin1String("Japanese")) return;

    // The line is logged before the check states change, as the two branches are fixed.
    if (english) {
        textToLog(QStringLiteral("・Language has been switched to English"));
    } else {
        textToLog(QStringLiteral("・言語を日本語に変更しました．"));
    }
    // Both states are set outright rather than toggled, so one entry ends up checked and the other
    // not, even when the active language is picked again.
    englishToolStripMenuItem->setChecked(english);
    JapaneseToolStripMenuItem->setChecked(!english);
    // The names of the loaded video and background outlive the switch of their captions.
    const QString ja_prefix = QStringLiteral("ファイル名: "), en_prefix = QStringLiteral("Filename: ");
    // Returns the part of a label after the file name prefix, or an empty string if the label
    // holds only its bare caption. Bare captions do not match because the prefixes end in a space:
    // "Filename:" from the table gives an empty string, while "Filename: fish.avi" gives
    // "fish.avi".
    const auto nameShown = [&](const QLabel* label) {
        const QString text = label->text();
        // Both prefixes are tried, so it does not matter in which language the label was last
        // written. The cut is by prefix length: "Filename: " has ten characters, so mid(10) starts
        // at the name itself.
        for (const QString& prefix : {ja_prefix, en_prefix})
            if (text.startsWith(prefix)) return text.mid(prefix.size());
        return QString();
    };
    // Both names have to be read before the loop below, which overwrites these two labels with
    // their bare captions from the table.
    const QString video_name = nameShown(label_videofilename),
                  background_name = nameShown(label_bcgdimagename);
    // A control takes part in the switch through a row bearing its object name. The names are
    // plain ASCII, so fromLatin1 is enough for them. The captions need fromUtf8 in both columns,
    // as some English ones also contain wide spaces and full-width punctuation.
    for (const LanguageText& row : languageTexts())
        setControlText(QString::fromLatin1(row.name),
                       QString::fromUtf8(english ? row.english : row.japanese));
    // The trailing space in the prefix has to stay, because the next switch recognises a loaded
    // name by it. A label reading "ファイル名: fish.avi" becomes "Filename: fish.avi" and can be turned
    // back the same way.
    const QString prefix = english ? en_prefix : ja_prefix;
    // With no name rescued, the label keeps the bare caption the loop has just given it.
    if (!video_name.isEmpty()) label_videofilename->setText(prefix + video_name);
    // The background label is handled separately, since either file can be loaded without the
    // other.
    if (!background_name.isEmpty()) label_bcgdimagename->setText(prefix + background_name);
    // Has to follow the loop: the gaps in label33 to label35 lie elsewhere in each language. In
    // label33 the Japanese text has words before the gap, while the English text begins with it.
    placeResultBoxes();
    // This and the calls after it come after the table pass, because a caption they set that also
    // has a row would otherwise be overwritten.
    showRealSizeCaption();
    refreshWellsTable();
    // The table holds the settings labels' empty state; a loaded file keeps its own texts.
    showLoadedSettings();
}

// Looks up one caption without touching the control: "b_check" gives "確認" or "Check", depending on
// what lang() picks. The name is compared by content and case, and the first matching row wins.
QString Form1::tableText(const char* name) const {
    for (const LanguageText& row : languageTexts())
        if (std::strcmp(row.name, name) == 0)
            return lang(QString::fromUtf8(row.japanese), QString::fromUtf8(row.english));
    // A name with no row gives a null QString, for which isEmpty() is true.
    return {};
}
