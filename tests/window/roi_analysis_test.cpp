/*
 * Qt Test cases for the ROI analysis of Form1: classifying each frame, painting the classes on the
 * timeline, and writing them to a file or the clipboard. Each test opens a video, adds a ROI and
 * injects tracking results, in that order, before it clicks a button. The analysis stores its
 * classes per ROI, and save and copy later read them for whatever target range is set at that
 * moment. Dialogs, messages and clipboard are replaced by the fixture's recorder, so refusals can
 * be checked without user input.
 */
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <opencv2/core.hpp>

#include "display/bars.h"
#include "roi_fixture.h"
#include "window_fixture.h"

using namespace roi_fixture;

// The window's default texts are Japanese, so the log checks use Japanese lines except after the
// switch to English.
class RoiAnalysisTest : public QObject {
    Q_OBJECT

private slots:
    void analysisCountsAndPaintsTimeline();
    void analysisRestrictedToTargetRange();
    void wallAndAngleDecideTheClass_data();
    void wallAndAngleDecideTheClass();
    void selectorNamingNoRoiIsRefused_data();
    void selectorNamingNoRoiIsRefused();
    void incompleteTracking_data();
    void incompleteTracking();
    void savedFileAndClipboardText();
    void saveIntoMissingFolderIsFailure();
    void emptyClipboardTextLeavesClipboard();
};

void RoiAnalysisTest::analysisCountsAndPaintsTimeline() {
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    // The typed numbers are not stored as they stand: 0, 0, 75, 75 becomes a rectangle at (100,
    // 50) with sides of 200. Points in the tracking results have to be chosen against this
    // rectangle.
    QCOMPARE(form.session.rois.ROIs.at(0), cv::Rect(100, 50, 200, 200));
    setResults(f, kTwelveFrames);

    form.b_execanal->click();
    QVERIFY(hasLine(f, "解析を開始しました"));
    QVERIFY(hasLine(f, "解析を終了しました"));
    QVERIFY(!f.log().contains("トラッキングが完了していない"));
    QCOMPARE(form.tb_anal_numframes->text(), QString("12"));
    QCOMPARE(form.tb_anal_head_only->text(), QString("8"));
    QCOMPARE(form.tb_head_angle->text(), QString("4"));

    const std::map<int, int>& classes = form.session.rois.ROI_whenhot.at(0);
    QCOMPARE(classes.size(), std::size_t(12));
    // Indexed by class, in blue, green, red order: class 0 is black, 1 is red and 2 is yellow.
    const cv::Vec3b colours[] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 255}};
    const cv::Mat shown = form.pictureBox_trackbar->shown();
    for (int frame = 0; frame < 12; ++frame) {
        // Names the frame in the failure message, since the source line alone would not tell which
        // pass of the loop failed.
        const QByteArray where = "frame " + QByteArray::number(frame);
        QVERIFY2(classes.at(frame) == kTwelveClasses[frame], where);
        QVERIFY2(barPixel(form.view_state.trackbarImg, frame, 12) == colours[kTwelveClasses[frame]], where);
        QVERIFY2(barPixel(shown, frame, 12) == colours[kTwelveClasses[frame]], where);
    }
}

void RoiAnalysisTest::analysisRestrictedToTargetRange() {
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, kTwelveFrames);
    form.session.rois.ROI_whenhot[0][11] = 2;  // an earlier result is replaced, not merged
    // The range takes effect through this flag; the two ends alone do not restrict anything. Both
    // ends are inclusive, so 3 to 8 covers six frames.
    form.view_state.target_frame_set = true;
    form.view_state.sttime = 3;
    form.view_state.lsttime = 8;

    form.b_execanal->click();
    // The frame total stays at 12, the whole video, while the two class counts shrink to the
    // range.
    QCOMPARE(form.tb_anal_numframes->text(), QString("12"));
    QCOMPARE(form.tb_anal_head_only->text(), QString("6"));
    QCOMPARE(form.tb_head_angle->text(), QString("3"));
    const std::map<int, int>& classes = form.session.rois.ROI_whenhot.at(0);
    QCOMPARE(classes.size(), std::size_t(6));
    QCOMPARE(classes.begin()->first, 3);
    QCOMPARE(classes.rbegin()->first, 8);
    // Frame 11 held class 2 before the run. Black here shows that the timeline is painted from the
    // new classes and that frames outside the range count as class 0.
    QCOMPARE(barPixel(form.view_state.trackbarImg, 11, 12), cv::Vec3b(0, 0, 0));
    QCOMPARE(barPixel(form.view_state.trackbarImg, 3, 12), cv::Vec3b(0, 0, 255));

    // An empty range stores no classes and turns the whole timeline black.
    form.view_state.sttime = 9;
    // An end below the start is a valid empty range, not an error. The classes of the previous run
    // must be cleared by it, not kept.
    form.view_state.lsttime = 8;
    form.b_execanal->click();
    QVERIFY(form.session.rois.ROI_whenhot.at(0).empty());
    QCOMPARE(form.tb_anal_head_only->text(), QString("0"));
    QCOMPARE(cv::countNonZero(form.view_state.trackbarImg.reshape(1)), 0);
}

void RoiAnalysisTest::wallAndAngleDecideTheClass_data() {
    QTest::addColumn<QString>("wall");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("angle");
    QTest::addColumn<QPoint>("head");
    QTest::addColumn<QPoint>("tail");
    QTest::addColumn<int>("heading");
    // Image y grows downwards, so a head at y 100 with the tail at 140 points straight at the top
    // wall. The deviation is 0 and still counts with a range of 0, so the limit itself is
    // included.
    QTest::newRow("top, straight up, zero range")
        << "rb_roitop" << 1 << "0" << QPoint(200, 100) << QPoint(200, 140) << 5;
    QTest::newRow("bottom, head above tail")
        << "rb_roibottom" << 2 << "30" << QPoint(200, 100) << QPoint(200, 140) << 0;
    // Text without a number is read as 0. The head lies exactly level to the right of the tail, so
    // even that narrowest range accepts it.
    QTest::newRow("right, level, letters read as 0")
        << "rb_roiright" << 3 << "abc" << QPoint(200, 150) << QPoint(160, 150) << 5;
    // This row and the next use the same diagonal, 40 pixels left and 40 up, with a range of 45.
    // It is refused for the left wall but accepted for the top one, which pins the result right at
    // the limit. The text "45 deg" must be read as 45, because 0 would refuse the diagonal.
    QTest::newRow("left, 45 degrees just outside")
        << "rb_roileft" << 4 << "45" << QPoint(160, 110) << QPoint(200, 150) << 0;
    QTest::newRow("top, 45 degrees just inside")
        << "rb_roitop" << 1 << "45 deg" << QPoint(160, 110) << QPoint(200, 150) << 5;
}

void RoiAnalysisTest::wallAndAngleDecideTheClass() {
    QFETCH(QString, wall);
    QFETCH(int, code);
    QFETCH(QString, angle);
    QFETCH(QPoint, head);
    QFETCH(QPoint, tail);
    QFETCH(int, heading);
    WindowFixture f;
    openVideo(f, 5);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    // All five frames share one head and tail, so the heading count can only be 0 or 5.
    setResults(f, std::vector<std::pair<cv::Point, cv::Point>>(
                      5, {cv::Point(head.x(), head.y()), cv::Point(tail.x(), tail.y())}));
    // The top button is not clicked, so the rows for that wall also check that a new ROI starts
    // with code 1.
    if (wall != "rb_roitop") form.findChild<QRadioButton*>(wall)->click();
    form.tb_roiangle->setText(angle);

    QCOMPARE(form.session.rois.ROI_targetline.at(0), code);
    for (QLabel* bar : {form.label_bartop, form.label_barbottom, form.label_barright, form.label_barleft}) {
        // mid(6) cuts off "rb_roi": "rb_roiright" leaves "right", which gives "label_barright".
        // Only the bar of the chosen wall may be blue.
        const bool target = bar->objectName() == "label_bar" + wall.mid(6);
        QCOMPARE(bar->palette().color(QPalette::WindowText), target ? QColor(Qt::blue) : QColor(Qt::gray));
    }
    form.b_execanal->click();
    QCOMPARE(form.tb_head_angle->text(), QString::number(heading));
    // The head is inside the ROI in every row, so this count stays at 5 even where the angle is
    // refused.
    QCOMPARE(form.tb_anal_head_only->text(), QString("5"));
}

void RoiAnalysisTest::selectorNamingNoRoiIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("operation");  // 0 analyse, 1 save, 2 clipboard
    QTest::newRow("empty, analyse") << "" << 0;
    QTest::newRow("letters, analyse") << "abc" << 0;
    // Two ROIs exist, and both 0 and 3 must be refused as naming neither of them.
    QTest::newRow("zero, save") << "0" << 1;
    QTest::newRow("beyond the ROIs, clipboard") << "3" << 2;
}

void RoiAnalysisTest::selectorNamingNoRoiIsRefused() {
    QFETCH(QString, text);
    QFETCH(int, operation);
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    addTypedRoi(f, 10, 10, 20, 20);
    setResults(f, {});
    f.dialogs->clipboard = "before";
    // A valid answer is queued on purpose. If the refusal came too late, the dialog would be
    // answered and saveAsked would no longer be 0.
    f.dialogs->saveAnswers << QString::fromStdString(f.dir.file("out.txt"));
    const QString log_before = f.log();

    form.comboBox_roianal->setEditText(text);
    // The order must match the operation codes 0, 1, 2 in the data table, as the code is used as
    // the index.
    QPushButton* buttons[] = {form.b_execanal, form.b_save_roianal, form.b_anal_result_to_clip};
    buttons[operation]->click();

    QCOMPARE(f.dialogs->messages.size(), 1);
    QCOMPARE(f.log(), log_before);
    QCOMPARE(f.dialogs->saveAsked, 0);
    QCOMPARE(f.dialogs->clipboard, QString("before"));
    // at() demands an entry, so each ROI must own a class map, still empty, before any analysis
    // has run.
    QVERIFY(form.session.rois.ROI_whenhot.at(0).empty() && form.session.rois.ROI_whenhot.at(1).empty());
}

void RoiAnalysisTest::incompleteTracking_data() {
    QTest::addColumn<int>("operation");  // 0 analyse, 1 save, 2 clipboard
    QTest::addColumn<bool>("target");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("refused");
    const QString analyse = "・トラッキングが完了していないので，途中までの結果を解析します";
    const QString save = "・トラッキングが完了していないので，途中までの結果を保存します";
    const QString copy = "・トラッキングが完了していないので，途中までの結果をコピーします";
    // Analysis may go on without a range, while save and copy need one as long as tracking is
    // incomplete. The warning line is logged in all five cases, refused or not.
    QTest::newRow("analyse without range goes on") << 0 << false << analyse << false;
    QTest::newRow("save without range stops") << 1 << false << save << true;
    QTest::newRow("save with range goes on") << 1 << true << save << false;
    QTest::newRow("copy without range stops") << 2 << false << copy << true;
    QTest::newRow("copy with range goes on") << 2 << true << copy << false;
}

void RoiAnalysisTest::incompleteTracking() {
    QFETCH(int, operation);
    QFETCH(bool, target);
    QFETCH(QString, line);
    QFETCH(bool, refused);
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    // The last argument leaves tracking unfinished, which triggers the warning. The range 2 to 4
    // set below lies under that 6.
    setResults(f, kTwelveFrames, 6);
    form.view_state.target_frame_set = target;
    form.view_state.sttime = 2;
    form.view_state.lsttime = 4;
    f.dialogs->clipboard = "before";
    const std::string path = f.dir.file("partial.txt");
    f.dialogs->saveAnswers << QString::fromStdString(path);

    QPushButton* buttons[] = {form.b_execanal, form.b_save_roianal, form.b_anal_result_to_clip};
    buttons[operation]->click();

    QVERIFY(hasLine(f, line));
    QCOMPARE(f.dialogs->messages, refused ? QStringList{"対象フレームを指定して下さい"} : QStringList{});
    switch (operation) {
    // Without the flag the range 2 to 4 is ignored, so classes are stored for all 12 frames,
    // including those not yet tracked.
    case 0: QCOMPARE(form.session.rois.ROI_whenhot.at(0).size(), std::size_t(12)); break;
    case 1:
        QCOMPARE(f.dialogs->saveAsked, refused ? 0 : 1);
        // No analysis was run, so frames 2 to 4 are written with class 0. The file uses CR LF line
        // ends and the clipboard plain LF. After a refusal, reading the unwritten path is expected
        // to give an empty string.
        QCOMPARE(readFile(path), refused ? std::string() : std::string("2\t0\r\n3\t0\r\n4\t0\r\n"));
        break;
    case 2:
        QCOMPARE(f.dialogs->clipboard, refused ? QString("before") : QString("2\t0\n3\t0\n4\t0\n"));
        break;
    }
}

void RoiAnalysisTest::savedFileAndClipboardText() {
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, kTwelveFrames);
    form.view_state.target_frame_set = true;
    form.view_state.sttime = 3;
    form.view_state.lsttime = 8;
    form.b_execanal->click();
    // The range is widened after the analysis without running it again, so the output must follow
    // the range set now while the classes still cover only 3 to 8.
    form.view_state.sttime = 1;
    form.view_state.lsttime = 10;  // frames 1, 2, 9, 10 have no class: written as 0
    const std::string expected_lf = "1\t0\n2\t0\n3\t1\n4\t1\n5\t1\n6\t2\n7\t2\n8\t2\n9\t0\n10\t0\n";
    std::string expected_crlf;
    for (char c : expected_lf) expected_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    const std::string path = f.dir.file("analysis.txt");
    f.dialogs->saveAnswers << QString::fromStdString(path);
    form.b_save_roianal->click();
    // The suggested name carries the ROI as it was typed, 0_0_75_75, and not the converted
    // rectangle.
    QCOMPARE(f.dialogs->lastSaveDefaultName, QString("clip_ROI_0_0_75_75.txt"));
    QCOMPARE(f.dialogs->lastSaveFilter, QString("テキストファイル(*.txt)|*.txt"));
    QCOMPARE(readFile(path), expected_crlf);
    QVERIFY(hasLine(f, "・ROI: 0の解析結果を保存"));
    QVERIFY(hasLine(f, "　保存しました"));

    form.b_anal_result_to_clip->click();
    QCOMPARE(f.dialogs->clipboard, QString::fromStdString(expected_lf));
    QVERIFY(hasLine(f, "　クリップボードへコピーしました"));

    // A cancelled dialog writes and logs nothing.
    const QString log_before = f.log();
    // The single queued path was used up by the first save, so this dialog ends as cancelled.
    form.b_save_roianal->click();
    QCOMPARE(f.log(), log_before);

    form.englishToolStripMenuItem_Click();
    f.dialogs->saveAnswers << QString::fromStdString(path);
    form.b_save_roianal->click();
    QVERIFY(hasLine(f, "・Svaing the analysis result of ROI: 0"));
    QVERIFY(hasLine(f, "  The file has been saved"));
}

void RoiAnalysisTest::saveIntoMissingFolderIsFailure() {
    WindowFixture f;
    openVideo(f, 6);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, {});
    // The folder is never created, so opening the file for writing fails after the user has
    // already picked a path.
    const std::string path = f.dir.file("no_such_folder/analysis.txt");
    f.dialogs->saveAnswers << QString::fromStdString(path);

    form.b_save_roianal->click();
    QCOMPARE(f.dialogs->messages.size(), 1);
    QVERIFY(f.dialogs->messages.front().contains(QString::fromStdString(path)));
    QVERIFY(!hasLine(f, "　保存しました"));
    // The last log line must still be an indented result line, so a failure is reported there too,
    // and not just in the message that names the path.
    QVERIFY(f.log().split('\n').last().startsWith("　"));
    QVERIFY(!std::ifstream(path).good());
}

void RoiAnalysisTest::emptyClipboardTextLeavesClipboard() {
    WindowFixture f;
    openVideo(f, 6);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, {});
    form.view_state.target_frame_set = true;
    form.view_state.sttime = 4;
    // The end lies below the start, so there are no frames to copy. The old clipboard text must
    // survive, and the user gets one message instead of the success line.
    form.view_state.lsttime = 3;
    f.dialogs->clipboard = "before";

    form.b_anal_result_to_clip->click();
    QCOMPARE(f.dialogs->clipboard, QString("before"));
    QCOMPARE(f.dialogs->messages.size(), 1);
    QVERIFY(!hasLine(f, "　クリップボードへコピーしました"));
}

QTEST_MAIN(RoiAnalysisTest)
#include "roi_analysis_test.moc"
