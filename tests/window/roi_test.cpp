/*
 * Drives the ROI editor of a real window through clicks, typed values and mouse handlers, and
 * checks what each path leaves in the session, the boxes, the selectors and the log. An ROI is
 * kept twice, in millimetres (ROI_realsize) and in pixels (ROIs), and the tests follow values from
 * one to the other. b_addROI opens a pending ROI; a drag or the fourth typed value finishes it,
 * while b_clearroi or a video load ends it early. Each test builds its own window, so the tests
 * share no state.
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

class RoiTest : public QObject {
    Q_OBJECT

private slots:
    void dragAddsRoiOnTheMillimetreGrid_data();
    void dragAddsRoiOnTheMillimetreGrid();
    void dragWithoutExtentIsRefused();
    void typedValuesFinishThePendingRoi_data();
    void typedValuesFinishThePendingRoi();
    void valueThatIsNotWholeIsRefused_data();
    void valueThatIsNotWholeIsRefused();
    void editingFinishedRoiChangesOnlyThatValue();
    void enablingFollowsTheEditor();
    void sixthRoiIsGreyAndClearKeepsColours();
    void clearResetsSelectorsBoxesAndPendingRoi();
    void wallAndAngleStayWithTheirRoi();
};

// The English line has a bullet and no full stop here, unlike the one logged for typed values.
// hasLine compares whole lines, so the expected text travels with the row.
void RoiTest::dragAddsRoiOnTheMillimetreGrid_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("added");
    QTest::newRow("japanese") << false << QString("・ROIが追加されました");
    QTest::newRow("english") << true << QString("・A new ROI has been added");
}

// The drag is turned into whole millimetres first and the pixels are worked out again from those,
// so the stored rectangle need not be the one dragged: 80 × 40 pixels become 30 × 14 mm and then
// 80 × 37 pixels.
void RoiTest::dragAddsRoiOnTheMillimetreGrid() {
    QFETCH(bool, english);
    QFETCH(QString, added);
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    if (english) form.englishToolStripMenuItem_Click();

    form.b_addROI->click();
    QVERIFY(hasLine(f, english ? "・Setting a new ROI" : "・ROIの設定"));
    QVERIFY(hasLine(f, english ? "  →Select the region on the screen, or type in measures in the boxes below."
                               : "  →画面上で領域を指定，もしくは下のボックスに実寸を入力"));
    for (QLineEdit* box :
         {form.textBox_roi_ltx, form.textBox_roi_lty, form.textBox_roi_width, form.textBox_roi_height})
        QVERIFY(waitingColour(box));

    // Both corners round half to even: 37.5 -> 38 and 52.5 -> 52.
    drag(form, {200, 150}, {280, 190});
    // The far corner gives (280 - 100) · 3/8 = 67.5 -> 68 and (190 - 50) · 3/8 = 52.5 -> 52. The
    // size is the difference of the rounded corners: 68 - 38 = 30 and 52 - 38 = 14.
    QCOMPARE(form.session.rois.ROI_realsize.at(0), cv::Rect(38, 38, 30, 14));
    QCOMPARE(form.session.rois.ROIs.at(0), cv::Rect(201, 151, 80, 37));
    QCOMPARE(form.textBox_roi_ltx->text(), QString("38"));
    QCOMPARE(form.textBox_roi_lty->text(), QString("38"));
    QCOMPARE(form.textBox_roi_width->text(), QString("30"));
    QCOMPARE(form.textBox_roi_height->text(), QString("14"));
    QVERIFY(hasLine(f, added));
    QVERIFY(!form.session.rois.setting_roi);
    QVERIFY(form.session.rois.roi_set);
    QVERIFY(!waitingColour(form.textBox_roi_ltx));
    QVERIFY(!waitingColour(form.textBox_roi_height));
}

// Press and release on one point give no width or height. The refusal shows one message but keeps
// the ROI pending, so b_addROI stays disabled and the user can simply drag again.
void RoiTest::dragWithoutExtentIsRefused() {
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    form.b_addROI->click();
    drag(form, {200, 150}, {200, 150});

    QCOMPARE(f.dialogs->messages.size(), 1);
    QVERIFY(form.session.rois.setting_roi);
    QVERIFY(!form.b_addROI->isEnabled());
    QVERIFY(!hasLine(f, "・ROIが追加されました"));

    // The pending ROI still takes a proper drag, which also overrides values typed before it.
    typeInto(form.textBox_roi_ltx, "5");
    typeInto(form.textBox_roi_lty, "6");
    typeInto(form.textBox_roi_width, "7");
    drag(form, {200, 150}, {280, 190});
    QCOMPARE(form.session.rois.ROI_realsize.at(0), cv::Rect(38, 38, 30, 14));
    // The flags for typed values must go with the drag. Left set, they would make the next pending
    // ROI count as partly typed.
    QVERIFY(!form.session.rois.roi_x_set && !form.session.rois.roi_y_set && !form.session.rois.roi_width_set);
    QVERIFY(form.b_addROI->isEnabled());
}

void RoiTest::typedValuesFinishThePendingRoi_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("added");
    QTest::newRow("japanese") << false << QString("・ROIが追加されました");
    QTest::newRow("english, no bullet") << true << QString("A new ROI has been added.");
}

// The values arrive as x, width, y, height and are committed with Return, Tab and Enter. The ROI
// has to stay pending until the fourth is in, and each value is converted as soon as it is
// committed.
void RoiTest::typedValuesFinishThePendingRoi() {
    QFETCH(bool, english);
    QFETCH(QString, added);
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    if (english) form.englishToolStripMenuItem_Click();
    form.b_addROI->click();

    typeInto(form.textBox_roi_ltx, " 20 ");
    QCOMPARE(form.session.rois.ROIs.at(0).x, 153);  // 20 · 400 / 150 + 100
    QVERIFY(!waitingColour(form.textBox_roi_ltx));
    QVERIFY(waitingColour(form.textBox_roi_lty));
    typeInto(form.textBox_roi_width, "40", Qt::Key_Tab);
    // 40 · 8/3 = 106.67 is cut to 106, not rounded to 107, unlike the millimetre values of a drag.
    QCOMPARE(form.session.rois.ROIs.at(0).width, 106);
    // A negative offset is accepted: -3 · 8/3 + 50 = 42 puts the ROI's top edge above the aquarium
    // box.
    typeInto(form.textBox_roi_lty, "-3", Qt::Key_Enter);
    QVERIFY(form.session.rois.setting_roi);
    QVERIFY(!hasLine(f, added));

    typeInto(form.textBox_roi_height, "+15");
    QCOMPARE(form.session.rois.ROI_realsize.at(0), cv::Rect(20, -3, 40, 15));
    QCOMPARE(form.session.rois.ROIs.at(0), cv::Rect(153, 42, 106, 40));
    QCOMPARE(form.textBox_roi_ltx->text(), QString("20"));
    QVERIFY(hasLine(f, added));
    QVERIFY(!form.session.rois.setting_roi);
    QVERIFY(form.cb_showroi->isChecked());

    // Other keys only edit the text.
    form.textBox_roi_ltx->setText("30");
    QTest::keyClick(form.textBox_roi_ltx, Qt::Key_Escape);
    QCOMPARE(form.session.rois.ROI_realsize.at(0).x, 20);
}

// 99999999999 is a whole number but does not fit a 32-bit int, so the conversion has to fail on
// range as well as on form. The flag picks whether the bad text meets a pending or a finished ROI.
void RoiTest::valueThatIsNotWholeIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pending");
    QTest::newRow("fraction, pending") << "12.5" << true;
    QTest::newRow("letters, pending") << "abc" << true;
    QTest::newRow("empty, pending") << "" << true;
    QTest::newRow("beyond int, finished") << "99999999999" << false;
    QTest::newRow("trailing letters, finished") << "12mm" << false;
}

// Both branches leave 9 as the last accepted width, which the box must fall back to. A refusal
// keeps both rectangles as they were and neither finishes nor cancels the ROI.
void RoiTest::valueThatIsNotWholeIsRefused() {
    QFETCH(QString, text);
    QFETCH(bool, pending);
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    if (pending) {
        form.b_addROI->click();
        typeInto(form.textBox_roi_width, "9");
    } else {
        addTypedRoi(f, 1, 2, 9, 4);
    }
    const cv::Rect mm_before = form.session.rois.ROI_realsize.at(0);
    const cv::Rect px_before = form.session.rois.ROIs.at(0);

    typeInto(form.textBox_roi_width, text);
    QCOMPARE(f.dialogs->messages.size(), 1);
    QCOMPARE(form.session.rois.ROI_realsize.at(0), mm_before);
    QCOMPARE(form.session.rois.ROIs.at(0), px_before);
    QCOMPARE(form.textBox_roi_width->text(), QString("9"));
    QCOMPARE(form.session.rois.setting_roi, pending);
}

// Selecting an item in comboBox_ROI fills the boxes, and a committed value is then written to the
// selected entry in both units.
void RoiTest::editingFinishedRoiChangesOnlyThatValue() {
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 30, 30);
    addTypedRoi(f, 60, 60, 15, 15);
    // A mark planted by hand: it would be lost if the edit removed the ROI and added it again
    // instead of changing it in place.
    form.session.rois.ROI_whenhot[0][2] = 1;

    form.comboBox_ROI->setCurrentIndex(0);
    QCOMPARE(form.textBox_roi_ltx->text(), QString("0"));
    QCOMPARE(form.textBox_roi_width->text(), QString("30"));
    typeInto(form.textBox_roi_width, "45");

    QCOMPARE(form.session.rois.ROI_realsize.at(0), cv::Rect(0, 0, 45, 30));
    QCOMPARE(form.session.rois.ROIs.at(0), cv::Rect(100, 50, 120, 80));
    QCOMPARE(form.session.rois.ROI_realsize.at(1), cv::Rect(60, 60, 15, 15));
    QCOMPARE(form.session.rois.ROI_whenhot.at(0).at(2), 1);

    // Without a selected item a typed value writes nowhere.
    form.comboBox_ROI->setCurrentIndex(-1);
    typeInto(form.textBox_roi_width, "50");
    QCOMPARE(form.session.rois.ROI_realsize.at(0).width, 45);
    QCOMPARE(form.session.rois.ROI_realsize.at(1).width, 15);
}

// The stages run in order on one window, so a row states the flags after its own action and those
// of the rows above it. A row cannot be moved or dropped alone.
void RoiTest::enablingFollowsTheEditor() {
    struct Stage {
        const char* after;
        std::function<void(WindowFixture&)> act;
        bool add, analysis_group, showroi, analyse_buttons;
    };
    // The analysis group opens with the first finished ROI, and a second pending one does not
    // close it. The buttons' own flags turn true with the first add and stay so even after the
    // clear.
    const Stage stages[] = {
        {"video load", [](WindowFixture&) {}, true, false, false, false},
        {"add", [](WindowFixture& f) { f.form->b_addROI->click(); }, false, false, false, true},
        {"three values",
         [](WindowFixture& f) {
             typeInto(f.form->textBox_roi_ltx, "1");
             typeInto(f.form->textBox_roi_lty, "1");
             typeInto(f.form->textBox_roi_width, "10");
         },
         false, false, false, true},
        {"fourth value", [](WindowFixture& f) { typeInto(f.form->textBox_roi_height, "10"); }, true, true,
         true, true},
        {"second add", [](WindowFixture& f) { f.form->b_addROI->click(); }, false, true, true, true},
        {"clear while pending", [](WindowFixture& f) { f.form->b_clearroi->click(); }, true, false, false,
         true},
    };
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    for (const Stage& stage : stages) {
        stage.act(f);
        const QByteArray where = QByteArray("after ") + stage.after;
        QVERIFY2(form.b_addROI->isEnabled() == stage.add, where);
        QVERIFY2(form.groupBox3->isEnabled() == stage.analysis_group, where);
        QVERIFY2(form.cb_showroi->isEnabled() == stage.showroi, where);
        // isEnabledTo leaves out the state of groupBox3 itself. Plain isEnabled would be false
        // while the group is disabled and would hide the buttons' own flags.
        for (QPushButton* b : {form.b_execanal, form.b_save_roianal, form.b_anal_result_to_clip})
            QVERIFY2(b->isEnabledTo(form.groupBox3) == stage.analyse_buttons, where);
    }
}

void RoiTest::sixthRoiIsGreyAndClearKeepsColours() {
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    form.checkBox_showoriginal->setChecked(false);  // ROIs on black, so their pixels are exact
    const auto addSix = [&] {
        // Steps of 22 mm with ROIs 20 mm wide leave gaps of about 5 pixels, so neighbouring edges
        // do not touch. The sixth ends at 130 mm, inside the 150 mm aquarium.
        for (int i = 0; i < 6; ++i) addTypedRoi(f, 22 * i, 10, 20, 20);
    };
    // Samples the middle of the ROI's top edge. The pixels are in BGR order, so (0, 0, 255) is
    // red.
    const auto edgeColour = [&](int n) {
        const cv::Rect r = form.session.rois.ROIs.at(static_cast<std::size_t>(n));
        return form.pictureBox->shown().at<cv::Vec3b>(r.y, r.x + r.width / 2);
    };

    addSix();
    QCOMPARE(form.comboBox_ROI->count(), 6);
    QCOMPARE(form.comboBox_roianal->itemText(5), QString("6"));
    QCOMPARE(form.session.rois.ROI_color.size(), std::size_t(6));
    QCOMPARE(edgeColour(0), cv::Vec3b(0, 0, 255));
    QCOMPARE(edgeColour(4), cv::Vec3b(0, 190, 150));
    QCOMPARE(edgeColour(5), cv::Vec3b(100, 100, 100));

    form.b_clearroi->click();
    // Clearing removes the ROIs but not their colours, so the next six take the same colours
    // again, starting with red.
    QCOMPARE(form.session.rois.ROI_color.size(), std::size_t(6));
    addSix();
    QCOMPARE(form.comboBox_ROI->itemText(0), QString("1"));
    QCOMPARE(edgeColour(0), cv::Vec3b(0, 0, 255));
    QCOMPARE(edgeColour(5), cv::Vec3b(100, 100, 100));
}

void RoiTest::clearResetsSelectorsBoxesAndPendingRoi() {
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 30, 30);
    form.b_addROI->click();
    typeInto(form.textBox_roi_ltx, "10");

    form.b_clearroi->click();
    QCOMPARE(form.comboBox_ROI->count(), 0);
    QCOMPARE(form.comboBox_roianal->count(), 0);
    QCOMPARE(form.comboBox_ROI->currentText(), QString());
    QCOMPARE(form.comboBox_roianal->currentText(), QString());
    for (QLineEdit* box :
         {form.textBox_roi_ltx, form.textBox_roi_lty, form.textBox_roi_width, form.textBox_roi_height}) {
        QCOMPARE(box->text(), QString());
        QVERIFY(!waitingColour(box));
    }
    QVERIFY(form.session.rois.ROIs.empty() && form.session.rois.ROI_whenhot.empty());
    QVERIFY(!form.session.rois.setting_roi && !form.session.rois.roi_set && !form.session.rois.roi_x_set);
    QVERIFY(hasLine(f, "・ROIを全て削除しました"));

    // Nothing is left for a typed value or a press to write to.
    typeInto(form.textBox_roi_lty, "5");
    // With no ROI pending, the mouse handlers must neither create one nor index into the emptied
    // lists.
    drag(form, {200, 150}, {280, 190});
    QVERIFY(form.session.rois.ROIs.empty() && form.session.rois.ROI_realsize.empty());

    addTypedRoi(f, 1, 1, 5, 5);
    QCOMPARE(form.comboBox_ROI->currentText(), QString("1"));
    QCOMPARE(form.session.rois.ROIs.size(), std::size_t(1));

    // A video load ends ROI mode and with it the pending ROI: adding is possible again at once,
    // and the boxes no longer wait for values.
    form.b_addROI->click();
    QVERIFY(!form.b_addROI->isEnabled());
    f.loadNumberedVideo(4, 640, 480, "second.avi");
    QVERIFY(!form.session.rois.setting_roi);
    QVERIFY(form.b_addROI->isEnabled());
    QVERIFY(!waitingColour(form.textBox_roi_ltx));
    form.b_clearroi->click();
    QVERIFY(form.b_addROI->isEnabled());
    form.b_addROI->click();
    QVERIFY(form.session.rois.setting_roi);
    // A pending ROI already takes an entry in ROIs, so a size of 1 means the clear emptied the
    // list before this add.
    QCOMPARE(form.session.rois.ROIs.size(), std::size_t(1));
}

// Wall and angle belong to the ROI selected in comboBox_roianal. New ROIs start with wall 1, the
// top, and 30 degrees; bottom is stored as 2.
void RoiTest::wallAndAngleStayWithTheirRoi() {
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 30, 30);
    addTypedRoi(f, 40, 40, 30, 30);
    QCOMPARE(form.tb_roiangle->text(), QString("30"));

    form.comboBox_roianal->setCurrentIndex(0);
    form.rb_roibottom->click();
    form.tb_roiangle->setText("22.5");
    QCOMPARE(form.session.rois.ROI_targetline, std::vector<int>({2, 1}));
    QCOMPARE(form.session.rois.ROI_targetangle, std::vector<double>({22.5, 30.0}));

    // Switching ROIs changes the radio buttons and the angle box from code. Those changes must not
    // be written back as if the user had made them, which the last comparison of the walls checks.
    form.comboBox_roianal->setCurrentIndex(1);
    QVERIFY(form.rb_roitop->isChecked());
    QCOMPARE(form.tb_roiangle->text(), QString("30"));
    form.comboBox_roianal->setCurrentIndex(0);
    QVERIFY(form.rb_roibottom->isChecked());
    QCOMPARE(form.tb_roiangle->text(), QString("22.5"));
    QCOMPARE(form.session.rois.ROI_targetline, std::vector<int>({2, 1}));
}

QTEST_MAIN(RoiTest)
#include "roi_test.moc"
