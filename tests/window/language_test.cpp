#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "window/dialogs.h"
#include "window/form1.h"

namespace {

struct Texts {
    const char* name;
    const char* japanese;
    const char* english;
};

const Texts kTable[] = {
    {"LangToolStripMenuItem", "Language", "言語設定"},
    {"gb_speedcontrol", "再生速度", "Speed"},
    {"checkBox_showoriginal", "動画表示", "Show movie"},
    {"cb_showboxarea", "水槽領域表示", "Show aquarium"},
    {"cb_showroi", "ROI表示", "Show ROIs"},
    {"checkBox_showmarkers", "マーカー表示", "Show markers"},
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
    {"tab_tracking", "トラッキング", "Tracking"},
    {"gb_detecterror", "誤検出修正用", "Finding suspecious values"},
    {"label36", "異常値検出:", "Find errors"},
    {"b_detecterror", "実行", "Execute"},
    {"gb_determinesize", "魚領域のサイズ設定", "Set fish size"},
    {"b_check", "確認", "Check"},
    {"b_setsize", "完了", "Confirm"},
    {"b_startsize", "設定開始", "Start setting"},
    {"gb_boxarea", "対象領域の設定", "Box area"},
    {"label1", "実寸：", "Measure:"},
    {"b_set_boxarea", "対象領域の選択", "Set box"},
    {"gb_bonecalc", "骨格点の再計算", "Recalculating joints"},
    {"label5", "全フレームについて再計算", "All "},
    {"b_getbone_all", "実行", "Execute"},
    {"gb_tracking", "トラッキング", "Tracking"},
    {"cb_usebinval", "指定した閾値で2値化", "use the specified value for binarization"},
    {"label8", "骨格点の数", "Number of joints"},
    {"b_track_exec", "トラッキング実行", "Execute tracking"},
    {"gb_smoothing", "尾部のスムージング", "Tail position smoothing"},
    {"b_smooth_exec", "スムージング実行", "Execute"},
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
    {"gb_saveresult", "\t結果ファイル保存\t", "Save settings"},
    {"b_result_to_clip", "クリップボードへ", "To clipboard"},
    {"gb_saving_as", "\tファイル保存形式\t", "Savefile Format"},
    {"b_saveresultdata", "\t保存\t", "Save results"},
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
    {"label31", "頭部ROI内・角度範囲内", "Head-inside, Angle range-inside"},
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
    {"b_anal_result_to_clip", "クリップボードへ", "To clipboard"},
    {"label38", "対象領域実寸", "Measure"},
};

// What the user sees, read straight from the widget.
QString shownText(Form1& form, const QString& name) {
    if (name == "LangToolStripMenuItem") return form.LangToolStripMenuItem->title();
    QObject* control = form.findChild<QObject*>(name);
    if (auto* page = qobject_cast<QWidget*>(control); page && form.tab->indexOf(page) >= 0)
        return form.tab->tabText(form.tab->indexOf(page));
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    return QStringLiteral("<not found>");
}

}  // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs = new velkor::ScriptedDialogs;
        form = new Form1(dialogs);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup() {
        delete form;
        delete dialogs;
    }

    void switchSetsEveryTextOfTheLanguage_data() {
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        for (const Texts& row : kTable)
            QTest::newRow(row.name) << QString::fromUtf8(row.japanese) << QString::fromUtf8(row.english);
    }
    void switchSetsEveryTextOfTheLanguage() {
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        form->englishToolStripMenuItem->trigger();
        QCOMPARE(shownText(*form, name), english);
        form->JapaneseToolStripMenuItem->trigger();
        QCOMPARE(shownText(*form, name), japanese);
    }

    // Texts the switch does not own keep their start-up wording in both languages.
    void untouchedTextsStay() {
        form->englishToolStripMenuItem->trigger();
        const std::pair<QString, QString> kept[] = {
            {"b_play", "Play"}, {"b_skip_back", "Previous\r\n  Error"}, {"cb_zoomin", "Zoom-in"},
            {"cb_writebinary", "Binary Video"}, {"radioButton_csv", "csv"}, {"b_1stimage", "1st"},
            {"label18", "Left Top x:"}, {"label39", "Press Enter for Change"}, {"label25", "°"},
            {"label_numframes", "100"}, {"label_widtharea", "Width: 150 mm"},
            {"radio_pspeed_norm", "Normal"}, {"label37", "表示フレームについて再計算"},
        };
        for (const auto& [name, text] : kept) QCOMPARE(shownText(*form, name), text);
        QCOMPARE(form->englishToolStripMenuItem->text(), QStringLiteral("English"));
        QCOMPARE(form->JapaneseToolStripMenuItem->text(), QStringLiteral("日本語"));
    }

    void runTimeTextsAreReset() {
        form->label_videofilename->setText(QStringLiteral("ファイル名: /data/fish.mp4"));
        form->b_track_exec->setText(QStringLiteral("キャンセル"));
        form->englishToolStripMenuItem->trigger();
        QCOMPARE(form->label_videofilename->text(), QStringLiteral("Filename:"));
        QCOMPARE(form->b_track_exec->text(), QStringLiteral("Execute tracking"));
    }

    // The line is written while the previous check states still hold; a repeated choice logs again.
    void logLineComesBeforeTheCheckStates_data() {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<bool>>("englishWhenLogged");
        const QString en = QStringLiteral("・Language has been switched to English");
        const QString ja = QStringLiteral("・言語を日本語に変更しました．");
        QTest::newRow("to English") << QStringList{"en"} << QStringList{en} << QList<bool>{false};
        QTest::newRow("and back") << QStringList{"en", "ja"} << QStringList{en, ja}
                                  << QList<bool>{false, true};
        QTest::newRow("English twice") << QStringList{"en", "en"} << QStringList{en, en}
                                       << QList<bool>{false, true};
        QTest::newRow("Japanese at start") << QStringList{"ja"} << QStringList{ja} << QList<bool>{false};
    }
    void logLineComesBeforeTheCheckStates() {
        QFETCH(QStringList, choices);
        QFETCH(QStringList, lines);
        QFETCH(QList<bool>, englishWhenLogged);
        const QString before = form->log_viewer->toPlainText();
        QList<bool> seen;
        connect(form->log_viewer, &QPlainTextEdit::textChanged, this,
                [&] { seen << form->englishToolStripMenuItem->isChecked(); });
        for (const QString& choice : choices) {
            QAction* item = choice == "en" ? form->englishToolStripMenuItem
                                           : form->JapaneseToolStripMenuItem;
            item->trigger();
            QCOMPARE(form->englishToolStripMenuItem->isChecked(), choice == "en");
            QCOMPARE(form->JapaneseToolStripMenuItem->isChecked(), choice != "en");
        }
        QCOMPARE(seen, englishWhenLogged);
        QCOMPARE(form->log_viewer->toPlainText(), before + "\n" + lines.join("\n"));
    }

    void unknownLanguageChangesNothing() {
        const QString log = form->log_viewer->toPlainText();
        form->setLanguage(QStringLiteral("French"));
        QCOMPARE(form->log_viewer->toPlainText(), log);
        QVERIFY(form->JapaneseToolStripMenuItem->isChecked());
        QCOMPARE(form->groupBox1->title(), QStringLiteral("ビデオ読込(MP4)"));
    }

    void messagesFollowTheMenuWhenShown() {
        const QString ja = QStringLiteral("・保存しました."), en = QStringLiteral("・Saved.");
        QCOMPARE(form->lang(ja, en), ja);
        form->englishToolStripMenuItem->trigger();
        QCOMPARE(form->lang(ja, en), en);
        form->textToLog(form->lang(ja, en));
        form->JapaneseToolStripMenuItem->trigger();
        QCOMPARE(form->lang(ja, en), ja);
        // Lines already written stay in the language they were written in.
        QVERIFY(form->log_viewer->toPlainText().contains("\n" + en + "\n"));
    }

private:
    velkor::ScriptedDialogs* dialogs = nullptr;
    Form1* form = nullptr;
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
