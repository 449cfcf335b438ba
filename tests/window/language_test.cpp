/*
 * Switches the window between Japanese and English through its menu and checks the texts, the room
 * they take and the log. The table of texts is tested from two sides: each row must reach its
 * control, and selected rows must match wording written out here, since a switch could faithfully
 * apply a wrong row. Two further tests walk through the tab pages, gather all problems in a list
 * and fail once with the whole list. Each test function and data row gets a new window, which
 * starts in Japanese.
 */
#include <algorithm>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "window/scripted_dialogs.h"
#include "window/caption_gap.h"
#include "window/form1.h"
#include "window/window_fixture.h"
#include "window/language_table.h"

namespace {

// A few rows written out as the user reads them, one per kind of control, so that a wrong row in
// the window's own table is caught and not only a switch that fails to apply it.
const LanguageText kSpotChecks[] = {
    {"LangToolStripMenuItem", "Language", "Language"},
    {"tab_load", "読込", "Load"},
    {"b_loadimagefolder", "フォルダ読込", "Load folder"},
    {"gb_speedcontrol", "再生速度", "Speed"},
    {"b_cancel_writevideo", "中止", "Cancel"},
    {"checkBox_showoriginal", "動画表示", "Show movie"},
    {"label41", "ファイルより以下の設定項目の読込完了（トラッキングタブにて変更可能）：\r\n",
     "Settings shown below has been loaded from the file (Data can be modified）：\r\n"},
    {"b_execanal", "解析実行", "Analyze"},
    {"rb_roitop", "上", "Top"},
    {"label24", "角度範囲: ±", "Angle:   ±"},
    {"b_autobackground", "自動作成", "Auto"},
    {"b_autosize", "自動", "Auto"},
    {"cb_search_inaquarium", "水槽内のみ探索", "Search inside the aquarium only"},
    {"b_detect_wells", "区画検出", "Detect wells"},
};

// A label that draws rather than says something (a swatch, a wall's dashes): no letter or digit.
bool drawing(const QWidget* w) {
    // Widgets other than labels never count as drawings. An empty label does, because none_of is
    // true for an empty text, so captions without text are left out of the layout check.
    const QLabel* label = qobject_cast<const QLabel*>(w);
    if (!label) return false;
    const QString text = label->text();
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Newlines plus one: "a\nb" gives 2 and an empty label 1. A widget that is no label counts as one
// line.
qsizetype lines(const QWidget* w) {
    const QLabel* label = qobject_cast<const QLabel*>(w);
    return label ? label->text().count(QLatin1Char('\n')) + 1 : 1;
}

// Whether box lies inside the widest run of blanks in label's text (the gap the caption leaves for it).
bool resultBoxGapHolds(const QLabel& label, const QWidget& box) {
    // The gap is measured from the label's left edge, so label.x() moves it into the coordinates
    // of the parent that both widgets share. For a label at x 10 with a gap from 40 to 80, the box
    // must start at 50 or later and its right() must be below 90. As right() is x + width - 1, a
    // box at 50 that is 40 wide ends at 89 and just fits. A caption without blanks has no gap, so
    // nothing fits. Heights are not considered.
    const CaptionGap gap = widestCaptionGap(label.text(), QFontMetrics(label.font()));
    return gap.to > gap.from && box.x() >= label.x() + gap.from &&
           box.geometry().right() < label.x() + gap.to;
}

}  // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a language
    // chosen in one never reaches the next.
    void init() {
        dialogs = new velkor::ScriptedDialogs;
        form = new Form1(dialogs);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup() {
        // The form was built with a pointer to the dialogs, so it is deleted before them.
        delete form;
        delete dialogs;
    }

    // One row is made per table entry, and its tag is the control's name, which the test reads
    // back to find the control. A new table entry is therefore covered without a change here.
    void switchSetsEveryTextOfTheLanguage_data() {
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        for (const LanguageText& row : languageTexts())
            QTest::newRow(row.name) << QString::fromUtf8(row.japanese) << QString::fromUtf8(row.english);
    }
    void switchSetsEveryTextOfTheLanguage() {
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // English comes first because the window starts in Japanese; the second switch then proves
        // the way back instead of confirming the initial text.
        form->englishToolStripMenuItem->trigger();
        QCOMPARE(shownText(*form, name), english);
        form->JapaneseToolStripMenuItem->trigger();
        QCOMPARE(shownText(*form, name), japanese);
    }

    void tableHoldsTheWordingOfBothLanguages() {
        for (const LanguageText& expected : kSpotChecks) {
            // Turning one name into std::string compares the characters; two plain C strings would
            // be compared by address.
            const auto row =
                std::find_if(languageTexts().begin(), languageTexts().end(),
                             [&](const LanguageText& r) { return std::string(r.name) == expected.name; });
            // The row must be known to exist before it is dereferenced below.
            QVERIFY2(row != languageTexts().end(), expected.name);
            QCOMPARE(QString::fromUtf8(row->japanese), QString::fromUtf8(expected.japanese));
            QCOMPARE(QString::fromUtf8(row->english), QString::fromUtf8(expected.english));
        }
        // The total is fixed on purpose of the check: adding or removing a table row fails here
        // until the number is adjusted with it.
        QCOMPARE(languageTexts().size(), std::size_t(127));
    }

    // Texts the switch does not own keep their start-up wording in both languages.
    void untouchedTextsStay() {
        form->englishToolStripMenuItem->trigger();
        // These controls are outside the table's reach. "Zoom-in" or "csv" read the same in either
        // language, but label37 is Japanese and keeps its text even with English chosen.
        const std::pair<QString, QString> kept[] = {
            {"b_play", "Play"},
            {"b_skip_back", "Previous\r\n  Error"},
            {"cb_zoomin", "Zoom-in"},
            {"cb_writebinary", "Binary Video"},
            {"radioButton_csv", "csv"},
            {"b_1stimage", "1st"},
            {"label18", "Left Top x:"},
            {"label39", "Press Enter for Change"},
            {"label25", "°"},
            {"label_numframes", "100"},
            {"label_widtharea", "Width: 150 mm"},
            {"radio_pspeed_norm", "Normal"},
            {"label37", "表示フレームについて再計算"},
        };
        for (const auto& [name, text] : kept) QCOMPARE(shownText(*form, name), text);
        // Each language item names itself in its own language, so a user can find it whatever the
        // window currently shows.
        QCOMPARE(form->englishToolStripMenuItem->text(), QStringLiteral("English"));
        QCOMPARE(form->JapaneseToolStripMenuItem->text(), QStringLiteral("日本語"));
    }

    // Run-time texts are reset, but the names of the loaded files stay with their caption.
    void runTimeTextsAreResetAndFileNamesKept() {
        // The text is set by hand to what the button could show during a run; the switch must put
        // the table's text back instead of translating it.
        form->b_track_exec->setText(QStringLiteral("キャンセル"));
        form->englishToolStripMenuItem->trigger();
        // With no file loaded the caption stands alone, without a space after the colon.
        QCOMPARE(form->label_videofilename->text(), QStringLiteral("Filename:"));
        QCOMPARE(form->b_track_exec->text(), QStringLiteral("Execute tracking"));

        // A name after the caption must survive the switch: "Filename: /data/魚.mp4" becomes
        // "ファイル名: /data/魚.mp4" and then returns to the first form. The Japanese character in the
        // path shows that the path itself is not translated.
        form->label_videofilename->setText(QStringLiteral("Filename: /data/魚.mp4"));
        form->label_bcgdimagename->setText(QStringLiteral("Filename: /data/empty.png"));
        form->JapaneseToolStripMenuItem->trigger();
        QCOMPARE(form->label_videofilename->text(), QStringLiteral("ファイル名: /data/魚.mp4"));
        QCOMPARE(form->label_bcgdimagename->text(), QStringLiteral("ファイル名: /data/empty.png"));
        form->englishToolStripMenuItem->trigger();
        QCOMPARE(form->label_videofilename->text(), QStringLiteral("Filename: /data/魚.mp4"));
    }

    // In both languages no caption runs into a control beside it on any page: a label's text,
    // a check box's or an option button's stays inside its group and spans no other control of
    // it, and the result
    // boxes of the ROI analysis sit in the gaps their captions leave for them.
    void captionsClearTheirNeighboursOnEveryPage() {
        QStringList found;
        for (QAction* language : {form->JapaneseToolStripMenuItem, form->englishToolStripMenuItem}) {
            language->trigger();
            for (int page = 0; page < form->tab->count(); ++page) {
                // Controls on a page that is not current do not count as visible to the form, so
                // each page is brought up before its captions are examined.
                form->tab->setCurrentIndex(page);
                for (QWidget* w : form->tab->widget(page)->findChildren<QWidget*>()) {
                    // Push buttons are not examined as captions, yet they still count as
                    // neighbours that a caption may run into.
                    const bool caption = qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) ||
                                         qobject_cast<QRadioButton*>(w);
                    if (!caption || !w->isVisibleTo(form)) continue;
                    if (drawing(w)) continue;
                    // The text's own lines, centred in the control as they are drawn.
                    const int line = w->fontMetrics().height() * int(lines(w));
                    // The width comes from sizeHint, since a text can need more room than its
                    // control was given. The height is that of the lines alone: in a control 20
                    // high, a line of 16 starts 2 below the top. Text taller than its control
                    // gives a negative offset and sticks out above and below.
                    const QRect text(w->x(), w->y() + (w->height() - line) / 2, w->sizeHint().width(), line);
                    // The parent's rect() starts at 0,0, the origin that the child's x() and y()
                    // are counted from, so the two can be compared directly.
                    if (!w->parentWidget()->rect().contains(text))
                        found << language->text() + QStringLiteral(": ") + w->objectName() +
                                     QStringLiteral(" runs out of ") + w->parentWidget()->objectName();
                    // Direct children alone share this coordinate system; controls nested deeper
                    // are compared within their own parent when their turn comes.
                    for (QWidget* other :
                         w->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                        if (other == w || !other->isVisibleTo(form) || drawing(other) ||
                            !other->geometry().intersects(text))
                            continue;
                        // An overlap is accepted when the neighbour sits in the blanks a label
                        // leaves for it. Check boxes and option buttons get no such exception.
                        if (const QLabel* label = qobject_cast<QLabel*>(w);
                            label && resultBoxGapHolds(*label, *other))
                            continue;
                        found << language->text() + QStringLiteral(": ") + w->objectName() +
                                     QStringLiteral(" over ") + other->objectName();
                    }
                }
            }
        }
        found.removeDuplicates();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    // In English no caption the user can see holds a Japanese word.
    void everyShownCaptionIsEnglish() {
        form->englishToolStripMenuItem->trigger();
        // The ranges are hiragana with katakana, and the common kanji. Full-width punctuation lies
        // outside them, so the "）" in the English text of label41 passes, while the middle dot "・"
        // would count as Japanese.
        const auto japanese = [](const QString& text) {
            return std::any_of(text.begin(), text.end(), [](QChar c) {
                return (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) ||
                       (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
            });
        };
        QStringList found;
        const auto check = [&](const QWidget* w, const QString& text) {
            if (japanese(text)) found << w->objectName() + QStringLiteral(": ") + text;
        };
        // Each page in turn, so that its controls count as shown.
        for (int page = 0; page < form->tab->count(); ++page) {
            form->tab->setCurrentIndex(page);
            for (const QLabel* w : form->findChildren<QLabel*>())
                if (w->isVisibleTo(form)) check(w, w->text());
            // QAbstractButton takes in push buttons, check boxes and option buttons at once.
            for (const QAbstractButton* w : form->findChildren<QAbstractButton*>())
                if (w->isVisibleTo(form)) check(w, w->text());
            for (const QGroupBox* w : form->findChildren<QGroupBox*>())
                if (w->isVisibleTo(form)) check(w, w->title());
            // Tab titles are drawn by the tab bar and belong to none of the widgets searched
            // above, so they are asked for by page.
            check(form->tab, form->tab->tabText(page));
        }
        // The search starts at the form for every page, so a control outside the tabs is found
        // once per page and would be listed repeatedly.
        found.removeDuplicates();
        check(form, form->LangToolStripMenuItem->title());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    // The line is written while the previous check states still hold; a repeated choice logs again.
    void logLineComesBeforeTheCheckStates_data() {
        // Each flag says whether English was still checked when the matching line was logged. For
        // "and back" that is false, then true: the first line is written while Japanese holds, the
        // second while English still does.
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<bool>>("englishWhenLogged");
        const QString en = QStringLiteral("・Language has been switched to English");
        const QString ja = QStringLiteral("・言語を日本語に変更しました．");
        QTest::newRow("to English") << QStringList{"en"} << QStringList{en} << QList<bool>{false};
        QTest::newRow("and back") << QStringList{"en", "ja"} << QStringList{en, ja}
                                  << QList<bool>{false, true};
        QTest::newRow("English twice")
            << QStringList{"en", "en"} << QStringList{en, en} << QList<bool>{false, true};
        QTest::newRow("Japanese at start") << QStringList{"ja"} << QStringList{ja} << QList<bool>{false};
    }
    void logLineComesBeforeTheCheckStates() {
        QFETCH(QStringList, choices);
        QFETCH(QStringList, lines);
        QFETCH(QList<bool>, englishWhenLogged);
        const QString before = form->log_viewer->toPlainText();
        QList<bool> seen;
        // The slot runs directly inside trigger(), at the moment the log changes, and so records
        // the check state as it is then; reading it after trigger() would show the new state.
        connect(form->log_viewer, &QPlainTextEdit::textChanged, this,
                [&] { seen << form->englishToolStripMenuItem->isChecked(); });
        for (const QString& choice : choices) {
            QAction* item = choice == "en" ? form->englishToolStripMenuItem : form->JapaneseToolStripMenuItem;
            item->trigger();
            QCOMPARE(form->englishToolStripMenuItem->isChecked(), choice == "en");
            QCOMPARE(form->JapaneseToolStripMenuItem->isChecked(), choice != "en");
        }
        // Equal lists also mean equal lengths, so each choice changed the log exactly once, a
        // repeated one included.
        QCOMPARE(seen, englishWhenLogged);
        QCOMPARE(form->log_viewer->toPlainText(), before + "\n" + lines.join("\n"));
    }

    void unknownLanguageChangesNothing() {
        const QString log = form->log_viewer->toPlainText();
        // An unknown name must leave no trace: no log line, the Japanese item still checked and
        // the captions as they were.
        form->setLanguage(QStringLiteral("French"));
        QCOMPARE(form->log_viewer->toPlainText(), log);
        QVERIFY(form->JapaneseToolStripMenuItem->isChecked());
        QCOMPARE(form->groupBox1->title(), QStringLiteral("ビデオ読込(MP4)"));
    }

    // lang() picks one of its two texts by the language in force at the call, so the same call
    // gives ja, then en, then ja again as the menu changes.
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
    // Both are created in init() and deleted in cleanup(), so they are valid only while a test
    // function runs.
    velkor::ScriptedDialogs* dialogs = nullptr;
    Form1* form = nullptr;
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
