/*
 * Checks how a drag over the video view becomes the aquarium box, and how the typed width and
 * height in millimetres give that box its scale. Slots build their own WindowFixture, load a
 * numbered video and call the form's handlers directly in the order a user would cause them: box
 * mode on, press, move, release. Drags are given in view pixels while the stored box is in video
 * pixels, so the expected rectangles include the fit to the view and any zoom. Results are read
 * from the session's arena and ROI data, the widgets, the log and the collected dialog messages.
 */
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include "window/window_fixture.h"

namespace {

// Last log line after an accepted box in the language the window starts with; englishBoxLines
// checks the same step after the switch to English.
const QString kBoxSetJa =
    QStringLiteral("・水槽領域が設定されました\n    →魚領域サイズ指定\n        ([設定開始]クリック）");
const QString kRealSizeRefusedJa = QStringLiteral("実寸には1以上の整数（mm）を入力して下さい．");

// A drag in box mode as the view reports it: the release comes at a point of its own, which
// must not count; the box ends where the last move was.
void dragBox(Form1& f, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    // Box mode has to come first: the same press, move and release without it leave aquabox
    // untouched, as boxModeTakesTheDragBeforeRoiMode checks.
    f.b_set_boxarea_Click();
    f.pictureBox_MouseDown(from.x(), from.y(), button);
    f.pictureBox_MouseMove(to.x(), to.y(), button);
    f.pictureBox_MouseUp(1, 1, button);
}

// These controls are locked from the click on b_set_boxarea until the release, and unlocked then
// whether the box was accepted or refused.
QList<QWidget*> navigation(Form1& f) {
    return {f.tab, f.trackBar, f.panel_playercontrol, f.gb_speedcontrol, f.checkBox_showoriginal};
}

}  // namespace

// A failing QVERIFY2 returns from the slot at once, so the loops pass the row's name as its
// message; without it a failure would not tell which row broke.
class BoxTest : public QObject {
    Q_OBJECT

private slots:
    // 320 × 240 video in the 640 × 480 view: two view pixels per video pixel unless zoomed.
    void dragStoresTheBoxInVideoPixels() {
        // The button comes last and has a default, so that rows may leave it out. The points from
        // and to are view pixels, expected is video pixels.
        struct Case {
            const char* name;
            QRect first;  // a box dragged before, in view pixels (empty: none)
            bool zoom;
            QPoint from, to;
            cv::Rect expected;
            Qt::MouseButton button = Qt::LeftButton;
        };
        // In the last row the first box covers video pixels (100, 20) to (200, 220). Its height of
        // 200 fills the 480 view rows at a scale of 2.4, so it is 240 wide with bars of 200 on
        // both sides. The press at (320, 240) gives x = 100 + (320 - 200) / 2.4 = 150 and y = 20 +
        // 240 / 2.4 = 120. The end x of 400 gives 183.3, hence the width of 33. In the row before,
        // the scale is 4 and there are no bars.
        const Case cases[] = {
            {"normal view", {}, false, {100, 80}, {300, 200}, {50, 40, 100, 60}},
            {"right button", {}, false, {100, 80}, {300, 200}, {50, 40, 100, 60}, Qt::RightButton},
            {"dragged up and to the left", {}, false, {300, 200}, {100, 80}, {50, 40, 100, 60}},
            {"leaving the frame", {}, false, {600, 400}, {700, 520}, {300, 200, 20, 40}},
            {"zoomed, aquarium as wide as the view",
             QRect(QPoint(160, 120), QPoint(480, 360)),
             true,
             {320, 240},
             {640, 480},
             {160, 120, 80, 60}},
            {"zoomed, bars left and right",
             QRect(QPoint(200, 40), QPoint(400, 440)),
             true,
             {320, 240},
             {400, 480},
             {150, 120, 33, 100}},
        };
        for (const Case& c : cases) {
            WindowFixture w;
            w.loadNumberedVideo(6);
            Form1& f = *w.form;
            // QRect::bottomRight() returns the very corner given to the constructor, so this drag
            // ends at (480, 360) and not a pixel beside it. It must precede the zoom, because this
            // box is the area the zoomed view enlarges.
            if (!c.first.isNull()) dragBox(f, c.first.topLeft(), c.first.bottomRight());
            if (c.zoom) f.cb_zoomin->setChecked(true);

            const Qt::MouseButton button = c.button;
            // The steps of dragBox are spelled out here so that the states in between can be
            // checked: navigation is locked before the press, and the press sets drawing_box_area.
            f.b_set_boxarea_Click();
            for (QWidget* control : navigation(f)) QVERIFY2(!control->isEnabled(), c.name);
            f.pictureBox_MouseDown(c.from.x(), c.from.y(), button);
            QVERIFY2(f.session.arena().aquarium.drawing_box_area, c.name);
            f.pictureBox_MouseMove(c.to.x(), c.to.y(), button);
            f.pictureBox_MouseUp(1, 1, button);

            QVERIFY2(f.session.arena().aquarium.aquabox == c.expected, c.name);
            QVERIFY2(f.session.arena().aquarium.box_area_set, c.name);
            QVERIFY2(
                !f.session.arena().aquarium.setting_box_area && !f.session.arena().aquarium.drawing_box_area,
                c.name);
            for (QWidget* control : navigation(f)) QVERIFY2(control->isEnabled(), c.name);
            for (QWidget* control : QList<QWidget*>{f.gb_determinesize, f.cb_zoomin, f.cb_showboxarea})
                QVERIFY2(control->isEnabled(), c.name);
            QVERIFY2(f.cb_showboxarea->isChecked(), c.name);
            QVERIFY2(w.log().endsWith(kBoxSetJa), c.name);
        }
    }

    void englishBoxLines() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        w.form->englishToolStripMenuItem_Click();
        dragBox(*w.form, {10, 10}, {100, 100});
        QVERIFY(w.log().contains(QStringLiteral("\n・Select the aquarium by clicking on the screen\n")));
        QVERIFY(w.log().endsWith(QStringLiteral(
            "・The aquarium has been set\n\t→Set the fish size\n\t\t(click on [Start setting])")));
    }

    // A drag without extent is refused: the box stays, the view's controls come back.
    void emptyBoxIsRefused() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        Form1& f = *w.form;
        dragBox(f, {100, 80}, {300, 200});
        const QString log = w.log();
        // Both ends have x = 120, so the width is 0 although the height would be 105 video pixels
        // (from 45 to 150). One side of zero is enough for a refusal.
        dragBox(f, {120, 90}, {120, 300});
        QCOMPARE(f.session.arena().aquarium.aquabox, cv::Rect(50, 40, 100, 60));
        QCOMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.log().endsWith(QStringLiteral("・画面上で水槽部分を選択して下さい")));
        QVERIFY(w.log().startsWith(log));
        QVERIFY(!f.session.arena().aquarium.setting_box_area);
        for (QWidget* control : navigation(f)) QVERIFY(control->isEnabled());
    }

    // While the button is held the band follows the pointer; without box mode a move redraws
    // nothing.
    void rubberBandFollowsThePointer() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        Form1& f = *w.form;
        // Copies of a cv::Mat share their pixels, so clone() is needed to keep this picture apart
        // from later drawing.
        const cv::Mat before = f.pictureBox->shown().clone();
        f.pictureBox_MouseMove(300, 300, Qt::NoButton);
        QCOMPARE(cv::norm(f.pictureBox->shown(), before, cv::NORM_INF), 0.0);

        f.b_set_boxarea_Click();
        f.pictureBox_MouseDown(50, 50, Qt::LeftButton);
        f.pictureBox_MouseMove(200, 150, Qt::LeftButton);
        const cv::Mat small = f.pictureBox->shown().clone();
        f.pictureBox_MouseMove(500, 400, Qt::LeftButton);
        const cv::Mat large = f.pictureBox->shown().clone();
        QVERIFY(cv::norm(small, before, cv::NORM_INF) > 0);
        QVERIFY(cv::norm(large, small, cv::NORM_INF) > 0);
        // The band's right edge is drawn where the pointer is, on the second move only.
        const cv::Vec3b band = large.at<cv::Vec3b>(300, 498);
        // at() takes the row first: y = 300 lies between 50 and 400, and x = 498 lies at the right
        // edge near 500. Channels run blue, green, red, so this asks for much blue and little red.
        // The first move ended at x = 200, far from this pixel.
        QVERIFY(band[0] > 200 && band[2] < 160);
        QCOMPARE(small.at<cv::Vec3b>(300, 498), before.at<cv::Vec3b>(300, 498));
    }

    // Enter, Return and Tab commit the typed size; any other key only edits the text.
    void realSizeCommitsOnEnterOrTab() {
        struct Case {
            Qt::Key key;
            bool commits;
        };
        const Case cases[] = {{Qt::Key_Return, true},  {Qt::Key_Enter, true},  {Qt::Key_Tab, true},
                              {Qt::Key_Escape, false}, {Qt::Key_Space, false}, {Qt::Key_A, false}};
        for (const Case& c : cases) {
            WindowFixture w;
            w.loadNumberedVideo(6);
            Form1& f = *w.form;
            // The blanks around the number must not hinder the commit; a blank inside it does, as
            // "3 4" in refusedRealSizes shows.
            f.textBox_boxarea_width->setText(QStringLiteral(" 300 "));
            QTest::keyClick(f.textBox_boxarea_width, c.key);
            // QTest::toString hands over a string of new[] that the caller deletes.
            const std::unique_ptr<char[]> name(QTest::toString(c.key));
            QVERIFY2(f.session.arena().aquarium.boxarea_realsize == cv::Point(c.commits ? 300 : 150, 150),
                     name.get());
            QVERIFY2(f.label_widtharea->text() ==
                         (c.commits ? QStringLiteral("Width: 300 mm") : QStringLiteral("Width: 150 mm")),
                     name.get());
            // Comparing with c.commits checks both ways: the line has to be there after a
            // committing key and missing after another.
            QVERIFY2(w.log().endsWith(QStringLiteral("\n・矩形領域の幅: 300 mm")) == c.commits, name.get());
        }

        WindowFixture w;
        w.loadNumberedVideo(6);
        w.form->englishToolStripMenuItem_Click();
        w.form->textBox_boxarea_height->setText(QStringLiteral("80"));
        QTest::keyClick(w.form->textBox_boxarea_height, Qt::Key_Return);
        QCOMPARE(w.form->session.arena().aquarium.boxarea_realsize, cv::Point(150, 80));
        QCOMPARE(w.form->label_heightarea->text(), QStringLiteral("Height: 80 mm"));
        QVERIFY(w.log().endsWith(QStringLiteral("\n・The box's height: 80 mm")));
    }

    // A new scale moves the ROIs' millimetres, keeps their pixels and shows the selected one.
    void roiMillimetresFollowTheScale() {
        WindowFixture w;
        w.loadNumberedVideo(6, 640, 480);
        Form1& f = *w.form;
        dragBox(f, {100, 50}, {500, 450});
        QCOMPARE(f.session.arena().aquarium.aquabox, cv::Rect(100, 50, 400, 400));
        velkor::TrackingSession& s = f.session;
        s.rois.ROIs = {cv::Rect(200, 150, 80, 40)};
        // These millimetres fit the default size of 150 × 150 mm on a box of 400 × 400 pixels, or
        // 0.375 mm per pixel. The ROI starts 100 pixels from the box corner on both axes: 37.5 is
        // rounded to 38, and 80 × 40 pixels give 30 × 15 mm.
        s.rois.ROI_realsize = {cv::Rect(38, 38, 30, 15)};
        s.rois.ROI_targetline = {1};
        s.rois.ROI_targetangle = {30.0};
        s.rois.ROI_whenhot.resize(1);
        s.rois.roi_set = true;
        f.comboBox_ROI->addItem(QStringLiteral("1"));
        f.comboBox_ROI->setCurrentIndex(0);

        f.textBox_boxarea_width->setText(QStringLiteral("300"));
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Return);
        // Only the horizontal scale doubles, to 300 / 400 = 0.75: x becomes 75 and the width 60,
        // while y and the height keep their values.
        QCOMPARE(s.rois.ROI_realsize[0], cv::Rect(75, 38, 60, 15));
        QCOMPARE(s.rois.ROIs[0], cv::Rect(200, 150, 80, 40));
        QCOMPARE(f.textBox_roi_ltx->text(), QStringLiteral("75"));
        QCOMPARE(f.textBox_roi_width->text(), QStringLiteral("60"));

        dragBox(f, {200, 150}, {600, 350});
        // The new box starts at the ROI's own corner, so the offset is 0. It is 400 × 200 pixels
        // for 300 × 150 mm, which makes both axes 0.75 mm per pixel and the ROI's height 40 × 0.75
        // = 30.
        QCOMPARE(s.rois.ROI_realsize[0], cv::Rect(0, 0, 60, 30));
        QCOMPARE(f.textBox_roi_height->text(), QStringLiteral("30"));
    }

    // A size that is not a whole number of at least 1 mm is refused; the old size stays.
    void refusedRealSizes() {
        // The last entry consists of digits alone but exceeds a 32-bit int, so an overflow has to
        // be refused like any other bad text.
        for (const char* text : {"abc", "", "0", "-5", "12.5", "3 4", "99999999999"}) {
            WindowFixture w;
            w.loadNumberedVideo(6);
            Form1& f = *w.form;
            const QString log = w.log();
            f.textBox_boxarea_height->setText(QString::fromUtf8(text));
            QTest::keyClick(f.textBox_boxarea_height, Qt::Key_Return);
            QVERIFY2(f.session.arena().aquarium.boxarea_realsize == cv::Point(150, 150), text);
            QVERIFY2(f.label_heightarea->text() == QStringLiteral("Height: 150 mm"), text);
            // The refused text is replaced by the size still in force, so field, label and stored
            // value agree again.
            QVERIFY2(f.textBox_boxarea_height->text() == QStringLiteral("150"), text);
            QVERIFY2(w.log() == log, text);
            QVERIFY2(w.dialogs->messages == QStringList{kRealSizeRefusedJa}, text);
        }
    }

    // The dispatch: box mode takes the drag before a pending ROI; without a mode a release does
    // nothing.
    void boxModeTakesTheDragBeforeRoiMode() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        Form1& f = *w.form;
        f.session.rois.setting_roi = true;
        dragBox(f, {100, 80}, {300, 200});
        QCOMPARE(f.session.arena().aquarium.aquabox, cv::Rect(50, 40, 100, 60));
        QVERIFY(f.session.rois.setting_roi);
        QVERIFY(!f.session.rois.drawing_roi);
        QCOMPARE(f.view_state.mousedown, cv::Point(100, 80));

        // With both modes off, press and move still record the pointer in view pixels, but the box
        // must stay as it was.
        f.session.rois.setting_roi = false;
        const cv::Rect box = f.session.arena().aquarium.aquabox;
        f.pictureBox_MouseDown(10, 10, Qt::LeftButton);
        f.pictureBox_MouseMove(30, 30, Qt::LeftButton);
        f.pictureBox_MouseUp(30, 30, Qt::LeftButton);
        QCOMPARE(f.session.arena().aquarium.aquabox, box);
        QCOMPARE(f.view_state.mousedown, cv::Point(10, 10));
        QCOMPARE(f.view_state.mousenow, cv::Point(30, 30));
    }
};

// The moc output is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs its meta-object code in the same translation unit.
QTEST_MAIN(BoxTest)
#include "box_test.moc"
