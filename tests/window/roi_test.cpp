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
#include "window_fixture.h"

namespace {

using velkor::testing::readFile;

const cv::Rect kAquabox(100, 50, 400, 400);  // 150 mm square: 8/3 pixels per millimetre

bool hasLine(const WindowFixture& f, const QString& line) { return f.log().split('\n').contains(line); }

// A 640 × 480 video shown 1:1 in the view, with the aquarium box and the ROI group as the box
// tool and the size confirmation leave them.
void openVideo(WindowFixture& f, int frames) {
    f.loadNumberedVideo(frames, 640, 480);
    QVERIFY(f.form->session.video.video_set);
    f.form->session.arena().aquarium.aquabox = kAquabox;
    f.form->session.arena().aquarium.boxarea_realsize = cv::Point(150, 150);
    f.form->gb_ROI->setEnabled(true);
}

void typeInto(QLineEdit* box, const QString& text, Qt::Key key = Qt::Key_Return) {
    box->setText(text);
    QTest::keyClick(box, key);
}

// Adds an ROI and types its four millimetre values, the last one committed with Tab.
void addTypedRoi(WindowFixture& f, int x, int y, int w, int h) {
    Form1& form = *f.form;
    form.b_addROI->click();
    typeInto(form.textBox_roi_ltx, QString::number(x));
    typeInto(form.textBox_roi_lty, QString::number(y));
    typeInto(form.textBox_roi_width, QString::number(w));
    typeInto(form.textBox_roi_height, QString::number(h), Qt::Key_Tab);
}

// The last pointer move stops short of the release: an ROI ends where the button is released.
void drag(Form1& form, cv::Point from, cv::Point to) {
    form.pictureBox_MouseDown(from.x, from.y, Qt::LeftButton);
    form.pictureBox_MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2, Qt::LeftButton);
    form.pictureBox_MouseUp(to.x, to.y, Qt::LeftButton);
}

bool waitingColour(QLineEdit* box) {
    return box->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::ToolTipBase);
}

// Tracking results as a finished run leaves them: every frame marked unless marked_frames says
// otherwise, heads and tails given per frame.
void setResults(WindowFixture& f, const std::vector<std::pair<cv::Point, cv::Point>>& head_tail,
                int marked_frames = -1) {
    velkor::TrackingSession& s = f.form->session;
    {
        for (int i = 0; i < static_cast<int>(head_tail.size()); ++i) {
            s.arena().results.heads[i] = head_tail[static_cast<std::size_t>(i)].first;
            s.arena().results.tails[i] = head_tail[static_cast<std::size_t>(i)].second;
        }
        const int marked = marked_frames < 0 ? s.video.num_frames : marked_frames;
        for (int i = 0; i < marked; ++i) {
            s.arena().results.head_marked.insert(i);
            s.arena().results.tail_marked.insert(i);
        }
    }
    f.form->view_state.tracking_done = true;
    f.form->gb_ROI->setEnabled(true);
}

// With the ROI at mm (0, 0, 75, 75) = pixels (100, 50, 200, 200), wall top and 30 degrees.
const std::vector<std::pair<cv::Point, cv::Point>> kTwelveFrames = {
    {{0, 0}, {0, 0}},         {{0, 0}, {0, 0}},         {{0, 0}, {0, 0}},          // 0-2 outside
    {{200, 150}, {200, 150}}, {{200, 150}, {200, 150}}, {{200, 150}, {200, 150}},  // 3-5 inside
    {{200, 100}, {200, 140}}, {{200, 100}, {200, 140}}, {{200, 100}, {200, 140}},  // 6-8 heading up
    {{300, 250}, {300, 290}},                                                      // 9 edge, heading
    {{301, 150}, {301, 190}},                                                      // 10 right of it
    {{150, 150}, {110, 150}},                                                      // 11 heading right
};
const int kTwelveClasses[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 0, 1};

cv::Vec3b barPixel(const cv::Mat& bar, int f, int frames) {
    const velkor::BarCell c = velkor::barCell(f, bar.cols, frames);
    return bar.at<cv::Vec3b>(bar.rows / 2, (c.x0 + c.x1) / 2);
}

}  // namespace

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

void RoiTest::dragAddsRoiOnTheMillimetreGrid_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("added");
    QTest::newRow("japanese") << false << QString("・ROIが追加されました");
    QTest::newRow("english") << true << QString("・A new ROI has been added");
}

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
    QVERIFY(!form.session.rois.roi_x_set && !form.session.rois.roi_y_set && !form.session.rois.roi_width_set);
    QVERIFY(form.b_addROI->isEnabled());
}

void RoiTest::typedValuesFinishThePendingRoi_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("added");
    QTest::newRow("japanese") << false << QString("・ROIが追加されました");
    QTest::newRow("english, no bullet") << true << QString("A new ROI has been added.");
}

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
    QCOMPARE(form.session.rois.ROIs.at(0).width, 106);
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

void RoiTest::valueThatIsNotWholeIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pending");
    QTest::newRow("fraction, pending") << "12.5" << true;
    QTest::newRow("letters, pending") << "abc" << true;
    QTest::newRow("empty, pending") << "" << true;
    QTest::newRow("beyond int, finished") << "99999999999" << false;
    QTest::newRow("trailing letters, finished") << "12mm" << false;
}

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

void RoiTest::editingFinishedRoiChangesOnlyThatValue() {
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 30, 30);
    addTypedRoi(f, 60, 60, 15, 15);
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

void RoiTest::enablingFollowsTheEditor() {
    struct Stage {
        const char* after;
        std::function<void(WindowFixture&)> act;
        bool add, analysis_group, showroi, analyse_buttons;
    };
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
        for (int i = 0; i < 6; ++i) addTypedRoi(f, 22 * i, 10, 20, 20);
    };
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
    QCOMPARE(form.session.rois.ROIs.size(), std::size_t(1));
}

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

    form.comboBox_roianal->setCurrentIndex(1);
    QVERIFY(form.rb_roitop->isChecked());
    QCOMPARE(form.tb_roiangle->text(), QString("30"));
    form.comboBox_roianal->setCurrentIndex(0);
    QVERIFY(form.rb_roibottom->isChecked());
    QCOMPARE(form.tb_roiangle->text(), QString("22.5"));
    QCOMPARE(form.session.rois.ROI_targetline, std::vector<int>({2, 1}));
}

void RoiTest::analysisCountsAndPaintsTimeline() {
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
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
    const cv::Vec3b colours[] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 255}};
    const cv::Mat shown = form.pictureBox_trackbar->shown();
    for (int frame = 0; frame < 12; ++frame) {
        const QByteArray where = "frame " + QByteArray::number(frame);
        QVERIFY2(classes.at(frame) == kTwelveClasses[frame], where);
        QVERIFY2(barPixel(form.view_state.trackbarImg, frame, 12) == colours[kTwelveClasses[frame]], where);
        QVERIFY2(barPixel(shown, frame, 12) == colours[kTwelveClasses[frame]], where);
    }
}

void RoiTest::analysisRestrictedToTargetRange() {
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, kTwelveFrames);
    form.session.rois.ROI_whenhot[0][11] = 2;  // an earlier result is replaced, not merged
    form.view_state.target_frame_set = true;
    form.view_state.sttime = 3;
    form.view_state.lsttime = 8;

    form.b_execanal->click();
    QCOMPARE(form.tb_anal_numframes->text(), QString("12"));
    QCOMPARE(form.tb_anal_head_only->text(), QString("6"));
    QCOMPARE(form.tb_head_angle->text(), QString("3"));
    const std::map<int, int>& classes = form.session.rois.ROI_whenhot.at(0);
    QCOMPARE(classes.size(), std::size_t(6));
    QCOMPARE(classes.begin()->first, 3);
    QCOMPARE(classes.rbegin()->first, 8);
    QCOMPARE(barPixel(form.view_state.trackbarImg, 11, 12), cv::Vec3b(0, 0, 0));
    QCOMPARE(barPixel(form.view_state.trackbarImg, 3, 12), cv::Vec3b(0, 0, 255));

    // An empty range stores no classes and turns the whole timeline black.
    form.view_state.sttime = 9;
    form.view_state.lsttime = 8;
    form.b_execanal->click();
    QVERIFY(form.session.rois.ROI_whenhot.at(0).empty());
    QCOMPARE(form.tb_anal_head_only->text(), QString("0"));
    QCOMPARE(cv::countNonZero(form.view_state.trackbarImg.reshape(1)), 0);
}

void RoiTest::wallAndAngleDecideTheClass_data() {
    QTest::addColumn<QString>("wall");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("angle");
    QTest::addColumn<QPoint>("head");
    QTest::addColumn<QPoint>("tail");
    QTest::addColumn<int>("heading");
    QTest::newRow("top, straight up, zero range")
        << "rb_roitop" << 1 << "0" << QPoint(200, 100) << QPoint(200, 140) << 5;
    QTest::newRow("bottom, head above tail")
        << "rb_roibottom" << 2 << "30" << QPoint(200, 100) << QPoint(200, 140) << 0;
    QTest::newRow("right, level, letters read as 0")
        << "rb_roiright" << 3 << "abc" << QPoint(200, 150) << QPoint(160, 150) << 5;
    QTest::newRow("left, 45 degrees just outside")
        << "rb_roileft" << 4 << "45" << QPoint(160, 110) << QPoint(200, 150) << 0;
    QTest::newRow("top, 45 degrees just inside")
        << "rb_roitop" << 1 << "45 deg" << QPoint(160, 110) << QPoint(200, 150) << 5;
}

void RoiTest::wallAndAngleDecideTheClass() {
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
    setResults(f, std::vector<std::pair<cv::Point, cv::Point>>(
                      5, {cv::Point(head.x(), head.y()), cv::Point(tail.x(), tail.y())}));
    if (wall != "rb_roitop") form.findChild<QRadioButton*>(wall)->click();
    form.tb_roiangle->setText(angle);

    QCOMPARE(form.session.rois.ROI_targetline.at(0), code);
    for (QLabel* bar : {form.label_bartop, form.label_barbottom, form.label_barright, form.label_barleft}) {
        const bool target = bar->objectName() == "label_bar" + wall.mid(6);
        QCOMPARE(bar->palette().color(QPalette::WindowText), target ? QColor(Qt::blue) : QColor(Qt::gray));
    }
    form.b_execanal->click();
    QCOMPARE(form.tb_head_angle->text(), QString::number(heading));
    QCOMPARE(form.tb_anal_head_only->text(), QString("5"));
}

void RoiTest::selectorNamingNoRoiIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("operation");  // 0 analyse, 1 save, 2 clipboard
    QTest::newRow("empty, analyse") << "" << 0;
    QTest::newRow("letters, analyse") << "abc" << 0;
    QTest::newRow("zero, save") << "0" << 1;
    QTest::newRow("beyond the ROIs, clipboard") << "3" << 2;
}

void RoiTest::selectorNamingNoRoiIsRefused() {
    QFETCH(QString, text);
    QFETCH(int, operation);
    WindowFixture f;
    openVideo(f, 4);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    addTypedRoi(f, 10, 10, 20, 20);
    setResults(f, {});
    f.dialogs->clipboard = "before";
    f.dialogs->saveAnswers << QString::fromStdString(f.dir.file("out.txt"));
    const QString log_before = f.log();

    form.comboBox_roianal->setEditText(text);
    QPushButton* buttons[] = {form.b_execanal, form.b_save_roianal, form.b_anal_result_to_clip};
    buttons[operation]->click();

    QCOMPARE(f.dialogs->messages.size(), 1);
    QCOMPARE(f.log(), log_before);
    QCOMPARE(f.dialogs->saveAsked, 0);
    QCOMPARE(f.dialogs->clipboard, QString("before"));
    QVERIFY(form.session.rois.ROI_whenhot.at(0).empty() && form.session.rois.ROI_whenhot.at(1).empty());
}

void RoiTest::incompleteTracking_data() {
    QTest::addColumn<int>("operation");  // 0 analyse, 1 save, 2 clipboard
    QTest::addColumn<bool>("target");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("refused");
    const QString analyse = "・トラッキングが完了していないので，途中までの結果を解析します";
    const QString save = "・トラッキングが完了していないので，途中までの結果を保存します";
    const QString copy = "・トラッキングが完了していないので，途中までの結果をコピーします";
    QTest::newRow("analyse without range goes on") << 0 << false << analyse << false;
    QTest::newRow("save without range stops") << 1 << false << save << true;
    QTest::newRow("save with range goes on") << 1 << true << save << false;
    QTest::newRow("copy without range stops") << 2 << false << copy << true;
    QTest::newRow("copy with range goes on") << 2 << true << copy << false;
}

void RoiTest::incompleteTracking() {
    QFETCH(int, operation);
    QFETCH(bool, target);
    QFETCH(QString, line);
    QFETCH(bool, refused);
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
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
    case 0: QCOMPARE(form.session.rois.ROI_whenhot.at(0).size(), std::size_t(12)); break;
    case 1:
        QCOMPARE(f.dialogs->saveAsked, refused ? 0 : 1);
        QCOMPARE(readFile(path), refused ? std::string() : std::string("2\t0\r\n3\t0\r\n4\t0\r\n"));
        break;
    case 2:
        QCOMPARE(f.dialogs->clipboard, refused ? QString("before") : QString("2\t0\n3\t0\n4\t0\n"));
        break;
    }
}

void RoiTest::savedFileAndClipboardText() {
    WindowFixture f;
    openVideo(f, 12);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, kTwelveFrames);
    form.view_state.target_frame_set = true;
    form.view_state.sttime = 3;
    form.view_state.lsttime = 8;
    form.b_execanal->click();
    form.view_state.sttime = 1;
    form.view_state.lsttime = 10;  // frames 1, 2, 9, 10 have no class: written as 0
    const std::string expected_lf = "1\t0\n2\t0\n3\t1\n4\t1\n5\t1\n6\t2\n7\t2\n8\t2\n9\t0\n10\t0\n";
    std::string expected_crlf;
    for (char c : expected_lf) expected_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    const std::string path = f.dir.file("analysis.txt");
    f.dialogs->saveAnswers << QString::fromStdString(path);
    form.b_save_roianal->click();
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
    form.b_save_roianal->click();
    QCOMPARE(f.log(), log_before);

    form.englishToolStripMenuItem_Click();
    f.dialogs->saveAnswers << QString::fromStdString(path);
    form.b_save_roianal->click();
    QVERIFY(hasLine(f, "・Svaing the analysis result of ROI: 0"));
    QVERIFY(hasLine(f, "  The file has been saved"));
}

void RoiTest::saveIntoMissingFolderIsFailure() {
    WindowFixture f;
    openVideo(f, 6);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, {});
    const std::string path = f.dir.file("no_such_folder/analysis.txt");
    f.dialogs->saveAnswers << QString::fromStdString(path);

    form.b_save_roianal->click();
    QCOMPARE(f.dialogs->messages.size(), 1);
    QVERIFY(f.dialogs->messages.front().contains(QString::fromStdString(path)));
    QVERIFY(!hasLine(f, "　保存しました"));
    QVERIFY(f.log().split('\n').last().startsWith("　"));
    QVERIFY(!std::ifstream(path).good());
}

void RoiTest::emptyClipboardTextLeavesClipboard() {
    WindowFixture f;
    openVideo(f, 6);
    Form1& form = *f.form;
    addTypedRoi(f, 0, 0, 75, 75);
    setResults(f, {});
    form.view_state.target_frame_set = true;
    form.view_state.sttime = 4;
    form.view_state.lsttime = 3;
    f.dialogs->clipboard = "before";

    form.b_anal_result_to_clip->click();
    QCOMPARE(f.dialogs->clipboard, QString("before"));
    QCOMPARE(f.dialogs->messages.size(), 1);
    QVERIFY(!hasLine(f, "　クリップボードへコピーしました"));
}

QTEST_MAIN(RoiTest)
#include "roi_test.moc"
