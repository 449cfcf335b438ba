/*
 * Presses the save and copy buttons of a window with known tracking results and compares the
 * files, clipboard, messages and log with exact expected text. ExportWindow writes the results
 * straight into the session, so no tracking run is needed. File dialogs, message boxes and the
 * clipboard are replaced by the fixture's scripted object, whose answers must be queued before the
 * button is pressed. Functions ending in _data supply the rows for the test of the same name, and
 * each row gets a new window and folder. Most of the rules concern which frames are exported: the
 * target range if one is set, otherwise the whole video if it is fully tracked.
 */
#include <filesystem>
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "support/pose_reader.h"
#include "window/window_fixture.h"
#include "workset/video_source.h"

namespace {

constexpr int kFrames = 5;
// Frames 3 and 4 hold negative and zero coordinates, so the exports must keep the sign and must
// not take a zero for a missing value.
const cv::Point kHeads[kFrames] = {{312, 200}, {314, 201}, {316, 199}, {-2, 5}, {0, 7}};
const cv::Point kTails[kFrames] = {{330, 241}, {331, 243}, {329, 240}, {12, -4}, {1, 1}};

// The messages are compared character by character with what the window shows, so a change of
// wording there has to be made here too.
const QString kIncompleteSave = QStringLiteral("トラッキング未完了のため，途中経過を保存");
const QString kIncompleteCopy = QStringLiteral("トラッキング未完了のため，途中経過をコピー");
const QString kSelectTarget = QStringLiteral("対象フレームを指定して下さい");

// A window with a small generated video opened straight into the working set, its first
// `tracked` frames holding the results above, as a finished tracking run leaves them.
struct ExportWindow : WindowFixture {
    // With fewer than kFrames tracked the run counts as incomplete, even though tracking_done is
    // set below. For tracked = 2 only frames 0 and 1 have results.
    explicit ExportWindow(int tracked = kFrames) {
        const std::string path = dir.file("clip01.avi");
        velkor::testing::writeNumberedVideo(path, kFrames, 320, 240);
        auto video = std::make_shared<velkor::VideoSource>();
        // A failed QVERIFY would only leave the constructor, and the test would go on without a
        // video. qFatal ends the program instead.
        if (!video->openVideo(path).ok()) qFatal("the generated video does not open");
        velkor::TrackingSession& s = form->session;
        // Comes before the aquarium and the results are written, so that they go into the session
        // set up for this video.
        s.resetForVideo(video, path);
        s.arena().aquarium.aquabox = cv::Rect(35, 20, 250, 200);
        for (int f = 0; f < tracked; ++f) {
            s.arena().results.heads[f] = kHeads[f];
            s.arena().results.tails[f] = kTails[f];
            s.arena().results.head_marked.insert(f);
            s.arena().results.tail_marked.insert(f);
        }
        form->view_state.tracking_done = true;
        // The groups are enabled by hand because click() does nothing on a disabled button, and
        // the export tests would then see no action at all.
        form->gb_saveresult->setEnabled(true);
        form->gb_saveparam->setEnabled(true);
        form->gb_writingvideo->setEnabled(true);
    }

    // Both ends belong to the range: 1 and 3 export frames 1, 2 and 3. A start after the end is
    // accepted on purpose, since rows use it to make an empty range.
    void setTarget(int st, int lst) {
        form->view_state.target_frame_set = true;
        form->view_state.sttime = st;
        form->view_state.lsttime = lst;
    }
};

// The file is opened without text mode, so \r\n comes back as two bytes. A file that cannot be
// opened gives an empty array, which compares equal to the content of an empty file.
QByteArray readAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Counts the direct entries, subfolders included, so a leftover temporary file or a newly made
// folder shows up as well.
bool folderHoldsOnly(const std::string& folder, int count) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n == count;
}

}  // namespace

// A test with a _data function runs once for each row. The names and types in QFETCH must match
// those given to addColumn.
class ExportsTest : public QObject {
    Q_OBJECT

private slots:
    void resultFileFollowsTheFrameRangeRule_data() {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<int>("tracked");
        QTest::addColumn<int>("st");  // -1: no target range
        QTest::addColumn<int>("lst");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("expected");  // null: no dialog, nothing written

        QTest::newRow("complete, whole video, txt")
            << false << kFrames << -1 << -1 << QStringList()
            << QByteArray(
                   "Aquarium(xywh):\t35\t20\t250\t200\r\n0\t312\t200\t330\t241\r\n1\t314\t201\t331\t243\r\n"
                   "2\t316\t199\t329\t240\r\n3\t-2\t5\t12\t-4\r\n4\t0\t7\t1\t1\r\n");
        // All five frames are tracked, yet only 1 to 3 are written: a target range takes
        // precedence over the whole video.
        QTest::newRow("complete, target range wins, csv")
            << true << kFrames << 1 << 3 << QStringList()
            << QByteArray(
                   "Aquarium(xywh):,35,20,250,200\r\n1,314,201,331,243\r\n2,316,199,329,240\r\n3,-2,5,12,-"
                   "4\r\n");
        // Frame 2 lies in the range but was never tracked. It keeps its row, filled with zeros,
        // and the user is told that the result is partial.
        QTest::newRow("partial with target: untracked frames are zeros")
            << true << 2 << 0 << 2 << QStringList{kIncompleteSave}
            << QByteArray(
                   "Aquarium(xywh):,35,20,250,200\r\n0,312,200,330,241\r\n1,314,201,331,243\r\n2,0,0,0,"
                   "0\r\n");
        // From 3 to 1 there are no frames, which is not an error: the file is still written, with
        // its first line alone.
        QTest::newRow("reversed target: aquarium line only")
            << false << kFrames << 3 << 1 << QStringList()
            << QByteArray("Aquarium(xywh):\t35\t20\t250\t200\r\n");
        // The second message asks for a range, and the export stops there. QByteArray() is null
        // rather than merely empty, which is how the test recognises a refusal.
        QTest::newRow("partial without target: refused")
            << false << 2 << -1 << -1 << QStringList{kIncompleteSave, kSelectTarget} << QByteArray();
    }

    void resultFileFollowsTheFrameRangeRule() {
        QFETCH(bool, csv);
        QFETCH(int, tracked);
        QFETCH(int, st);
        QFETCH(int, lst);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, expected);

        ExportWindow w(tracked);
        // A start of -1 leaves the target unset, which differs from setting an empty range.
        if (st >= 0) w.setTarget(st, lst);
        (csv ? w.form->radioButton_csv : w.form->radioButton_txt)->setChecked(true);
        const std::string path = w.dir.file(csv ? "out.csv" : "out.txt");
        // Queued for the refused row too, so that a dialog opened by mistake would write the file
        // and be noticed.
        w.scripted.saveAnswers << QString::fromStdString(path);
        const QString logBefore = w.log();

        w.form->b_saveresultdata->click();

        QCOMPARE(w.scripted.messages, messages);
        if (expected.isNull()) {
            // The refusal has to come before the dialog: no file name is asked for, and neither
            // the log nor the disk changes.
            QCOMPARE(w.scripted.saveAsked, 0);
            QCOMPARE(w.log(), logBefore);
            QVERIFY(!std::filesystem::exists(path));
            return;
        }
        // The suggested name keeps the video's extension and adds a suffix: clip01.avi becomes
        // clip01.avi_tracking.csv.
        QCOMPARE(w.scripted.lastSaveDefaultName,
                 csv ? QStringLiteral("clip01.avi_tracking.csv") : QStringLiteral("clip01.avi_tracking.txt"));
        QCOMPARE(w.scripted.lastSaveFilter, csv ? QStringLiteral("コンマ区切りテキストファイル(*.csv)|*.csv")
                                                : QStringLiteral("タブ区切りテキストファイル(*.txt)|*.txt"));
        QCOMPARE(readAll(path), expected);
        QCOMPARE(w.log(), logBefore + QStringLiteral("\n・トラッキング結果を保存しました"));
    }

    void clipboardFollowsTheFrameRangeRule_data() {
        QTest::addColumn<int>("tracked");
        QTest::addColumn<int>("st");
        QTest::addColumn<int>("lst");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("logLine");  // empty: nothing logged

        const QString copied = QStringLiteral("・トラッキング結果をクリップボードへコピーしました");
        QTest::newRow("complete: TAB and LF, no aquarium line")
            << kFrames << -1 << -1 << QStringList()
            << QStringLiteral(
                   "0\t312\t200\t330\t241\n1\t314\t201\t331\t243\n2\t316\t199\t329\t240\n"
                   "3\t-2\t5\t12\t-4\n4\t0\t7\t1\t1\n")
            << copied;
        QTest::newRow("partial with target")
            << 1 << 0 << 1 << QStringList{kIncompleteCopy}
            << QStringLiteral("0\t312\t200\t330\t241\n1\t0\t0\t0\t0\n") << copied;
        QTest::newRow("partial without target: refused")
            << 1 << -1 << -1 << QStringList{kIncompleteCopy, kSelectTarget} << QStringLiteral("before")
            << QString();
        // Unlike the result file, which is written with its first line alone, an empty range
        // copies nothing. The earlier clipboard text stays, and the log says why.
        QTest::newRow("empty range leaves the clipboard as it was")
            << kFrames << 4 << 2 << QStringList() << QStringLiteral("before")
            << QStringLiteral("・対象フレームがないため，クリップボードは変更していません");
    }

    // The clipboard text is TAB-separated whatever format the file export is set to.
    void clipboardFollowsTheFrameRangeRule() {
        QFETCH(int, tracked);
        QFETCH(int, st);
        QFETCH(int, lst);
        QFETCH(QStringList, messages);
        QFETCH(QString, clipboard);
        QFETCH(QString, logLine);

        ExportWindow w(tracked);
        if (st >= 0) w.setTarget(st, lst);
        w.form->radioButton_csv->setChecked(true);
        // A known text to start from, so that an untouched clipboard can be told from one that was
        // emptied.
        w.scripted.clipboard = QStringLiteral("before");
        const QString logBefore = w.log();

        w.form->b_result_to_clip->click();

        QCOMPARE(w.scripted.messages, messages);
        QCOMPARE(w.scripted.clipboard, clipboard);
        // An empty logLine means that not even a line break may be added.
        QCOMPARE(w.log(), logLine.isEmpty() ? logBefore : logBefore + "\n" + logLine);
    }

    void cancelledDialogsWriteAndLogNothing_data() {
        QTest::addColumn<QString>("button");
        // The rows hold object names, which findChild looks up. It returns null for an unknown
        // name, so renaming a button in the window means renaming it here.
        QTest::newRow("result file") << QStringLiteral("b_saveresultdata");
        QTest::newRow("settings file") << QStringLiteral("b_saveparamfile");
        QTest::newRow("pose CSV") << QStringLiteral("b_savepose_csv");
        QTest::newRow("pose HDF5") << QStringLiteral("b_savepose_h5");
    }

    void cancelledDialogsWriteAndLogNothing() {
        QFETCH(QString, button);
        ExportWindow w;
        const QString logBefore = w.log();
        // No answer is queued, which stands for a cancelled dialog. The dialog must still have
        // been asked for once.
        w.form->findChild<QAbstractButton*>(button)->click();
        QCOMPARE(w.scripted.saveAsked, 1);
        QCOMPARE(w.log(), logBefore);
        QVERIFY(w.scripted.messages.isEmpty());
        QVERIFY(folderHoldsOnly(w.dir.path(), 1));  // the video only
    }

    void unwritableFilesAreReportedAsFailures_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("failureLine");
        QTest::addColumn<QString>("successLine");
        QTest::newRow("result file") << QStringLiteral("b_saveresultdata")
                                     << QStringLiteral("\n・トラッキング結果を保存できませんでした")
                                     << QStringLiteral("・トラッキング結果を保存しました");
        // The settings export logs a heading and then its outcome, so the failure text spans two
        // lines. Its success text is the bare ending, which does not occur in the failure text.
        QTest::newRow("settings file") << QStringLiteral("b_saveparamfile")
                                       << QStringLiteral("\n・設定ファイルを保存\n    保存できませんでした")
                                       << QStringLiteral("保存しました");
        for (const char* button : {"b_savepose_csv", "b_savepose_h5"})
            QTest::newRow(button) << QString::fromLatin1(button)
                                  << QStringLiteral("\n・ポーズファイルを保存できませんでした")
                                  << QStringLiteral("・ポーズファイルを保存しました");
    }

    void unwritableFilesAreReportedAsFailures() {
        QFETCH(QString, button);
        QFETCH(QString, failureLine);
        QFETCH(QString, successLine);
        ExportWindow w;
        // The folder "missing" does not exist, so the file cannot be created. This also fixes the
        // system's reason that the message quotes.
        const QString path = QString::fromStdString(w.dir.file("missing/out.txt"));
        w.scripted.saveAnswers << path;
        const QString logBefore = w.log();

        w.form->findChild<QAbstractButton*>(button)->click();

        QCOMPARE(w.log(), logBefore + failureLine);
        QVERIFY(!w.log().contains(successLine));
        // The message names the file and the system's reason.
        QCOMPARE(w.scripted.messages, QStringList{QStringLiteral("ファイルを保存できませんでした:\n") + path +
                                                  QStringLiteral("\n(No such file or directory)")});
        // The failed save must neither create the folder nor leave a partial file beside the
        // video.
        QVERIFY(folderHoldsOnly(w.dir.path(), 1));
    }

    void poseFilesReadBackAsTheResultFile_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("CSV") << QStringLiteral("b_savepose_csv") << QStringLiteral("csv")
                             << QStringLiteral("clip01.avi_pose.csv");
        QTest::newRow("HDF5") << QStringLiteral("b_savepose_h5") << QStringLiteral("h5")
                              << QStringLiteral("clip01.avi_pose.h5");
    }

    // Over the result file's frames (the target range), the lost frame NaN with score 0.
    void poseFilesReadBackAsTheResultFile() {
        QFETCH(QString, button);
        QFETCH(QString, format);
        QFETCH(QString, name);
        ExportWindow w;
        // Covers frames 1 to 4, so that a pose file which ignored the range and started at 0 would
        // not match.
        w.setTarget(1, 4);
        w.form->session.arena().results.suspecious_frame = {3};
        const std::string result = w.dir.file("result.txt"), pose = w.dir.file(name.toStdString());
        // The answers are used in order: the result file takes the first, the pose file the
        // second. Swapping the two clicks below would swap the names.
        w.scripted.saveAnswers << QString::fromStdString(result) << QString::fromStdString(pose);
        w.form->b_saveresultdata->click();
        // Taken after the result file is saved, so that only the pose export's line is compared.
        const QString logBefore = w.log();

        w.form->findChild<QAbstractButton*>(button)->click();

        QCOMPARE(w.scripted.lastSaveDefaultName, name);
        QCOMPARE(w.log(), logBefore + QStringLiteral("\n・ポーズファイルを保存しました: ") +
                              QString::fromStdString(pose));
        // The pose file is read back and compared with the result file just written, not with the
        // constants, so the two exports must agree with each other.
        const velkor::testing::PoseRead read = velkor::testing::readPose(format.toStdString(), pose);
        QVERIFY2(read.status == 0, read.output.c_str());
        const bool csv = format == QLatin1String("csv");
        // The two formats name the same points differently: head in the CSV file is fish/head in
        // the HDF5 file. Frame 3 is passed as the one expected to be lost.
        const auto wrong =
            velkor::testing::poseMismatches(read, csv ? "head" : "fish/head", csv ? "tail" : "fish/tail",
                                            velkor::testing::readFile(result), {3}, csv ? 0 : 1);
        // Prints every mismatch before the check below ends the test, as that check alone would
        // not say which frames differ.
        for (const std::string& mismatch : wrong) qWarning("%s", mismatch.c_str());
        QVERIFY(wrong.empty());
    }

    void poseFilesFollowTheFrameRangeRule() {
        // Two of five frames are tracked and no target is set, so the pose export has to refuse
        // just as the result file does.
        ExportWindow w(2);
        w.form->englishToolStripMenuItem->setChecked(true);
        w.form->b_savepose_h5->click();
        QCOMPARE(w.scripted.messages, QStringList({"Tracking is incomplete. The partial result is to be used",
                                                   "Select target frames"}));
        QCOMPARE(w.scripted.saveAsked, 0);
    }

    // The pose buttons make a second row in the result group, which the other groups of the
    // page make room for.
    void poseButtonsSitInTheResultGroup() {
        ExportWindow w;
        QCOMPARE(w.form->b_savepose_csv->text(), QStringLiteral("ポーズCSV"));
        w.form->englishToolStripMenuItem->trigger();
        QCOMPARE(w.form->b_savepose_csv->text(), QStringLiteral("Pose CSV"));
        QCOMPARE(w.form->b_savepose_h5->text(), QStringLiteral("Pose HDF5"));
        // The window is shown and its page made current before anything is measured, so that sizes
        // and positions are those the user would see.
        w.form->show();
        w.form->tab->setCurrentWidget(w.form->tabPage1);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        // What overlaps or sticks out among the shown children of parent; empty when nothing does.
        const auto crowded = [](QWidget* parent) {
            // Returns the first problem as text, so a failed comparison names the widget at fault.
            // Direct children are enough, because their geometry is in the parent's coordinates.
            const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (QWidget* a : children) {
                if (a->isHidden()) continue;
                if (!parent->rect().contains(a->geometry())) return a->objectName() + " sticks out";
                for (QWidget* b : children)
                    if (a != b && !b->isHidden() && a->geometry().intersects(b->geometry()))
                        return a->objectName() + " overlaps " + b->objectName();
            }
            return QString();
        };
        // Checked separately because the overlap test looks only at the children it finds: a
        // button placed in another group would go unnoticed.
        QCOMPARE(w.form->b_savepose_h5->parentWidget(), w.form->gb_saveresult);
        for (QWidget* parent :
             std::initializer_list<QWidget*>{w.form->gb_saveresult, w.form->gb_saveparam, w.form->tabPage1})
            QCOMPARE(crowded(parent), QString());
    }

    void settingsFileHoldsTheKnownState_data() {
        QTest::addColumn<QStringList>("unchecked");
        QTest::addColumn<bool>("withRois");
        QTest::addColumn<QByteArray>("expected");

        // The average 41.25641 is written with six significant digits as 41.2564. Each ROI line
        // holds its real-size rectangle, then target line and angle: 10,20,30,40 with 1 and 30.
        // The last line has no line break.
        QTest::newRow("everything chosen, two ROIs")
            << QStringList() << true
            << QByteArray(
                   "VideoFileName:clip01.avi\r\nCoord&SizeOfMovie:0,0,320,240\r\nData:2014/05/21\r\n"
                   "Coord&SizeOfAquarium:35,20,250,200\r\nPlainScaleOfAquarium:300,200\r\n"
                   "Size&BrightnessOfFish:312,87,6,41.2564,25\r\nNumberOfROI:2\r\n"
                   "Coord&SizeOfROI TagetLine&Angle:\r\n10,20,30,40,1,30\r\n50,60,30,40,3,22.5");
        // cb_roinum_area is not in the list, yet the two ROIs come out as None: without the
        // aquarium they are not written. The movie size has no check box and is always present.
        QTest::newRow("nothing chosen: every key, None")
            << QStringList{"cb_videofile_name", "cb_date_exp", "cb_box_area", "cb_boxarea_real",
                           "cb_fish_size"}
            << true
            << QByteArray(
                   "VideoFileName:None\r\nCoord&SizeOfMovie:0,0,320,240\r\nData:None\r\n"
                   "Coord&SizeOfAquarium:None\r\nPlainScaleOfAquarium:None\r\nSize&BrightnessOfFish:None\r\n"
                   "NumberOfROI:None\r\nCoord&SizeOfROI TagetLine&Angle:None");
        // Here the ROI box stays checked and the aquarium is written, but an empty ROI list gives
        // None rather than a count of 0.
        QTest::newRow("ROIs chosen but none drawn")
            << QStringList{"cb_videofile_name", "cb_date_exp", "cb_boxarea_real", "cb_fish_size"} << false
            << QByteArray(
                   "VideoFileName:None\r\nCoord&SizeOfMovie:0,0,320,240\r\nData:None\r\n"
                   "Coord&SizeOfAquarium:35,20,250,200\r\nPlainScaleOfAquarium:None\r\n"
                   "Size&BrightnessOfFish:None\r\nNumberOfROI:None\r\nCoord&SizeOfROI TagetLine&Angle:None");
    }

    void settingsFileHoldsTheKnownState() {
        QFETCH(QStringList, unchecked);
        QFETCH(bool, withRois);
        QFETCH(QByteArray, expected);

        ExportWindow w;
        velkor::TrackingSession& s = w.form->session;
        // All five values differ, so a mixed-up order in the fish line cannot pass.
        s.arena().calibration.size_fish = 312;
        s.arena().calibration.max_fish = 87;
        s.arena().calibration.min_fish = 6;
        s.arena().calibration.ave_fish = 41.25641;
        s.arena().calibration.bin_threshold = 25;
        if (withRois) {
            // The two rectangle lists differ on purpose: the file must hold the second one, so
            // 60,60,50,60 must not appear. The lists are parallel, with one entry per ROI.
            s.rois.ROIs = {cv::Rect(60, 60, 50, 60), cv::Rect(120, 100, 50, 60)};
            s.rois.ROI_realsize = {cv::Rect(10, 20, 30, 40), cv::Rect(50, 60, 30, 40)};
            s.rois.ROI_targetline = {1, 3};
            s.rois.ROI_targetangle = {30.0, 22.5};
            s.rois.ROI_whenhot.resize(2);
        }
        w.form->tb_exp_date->setText(QStringLiteral("2014/05/21"));
        w.form->textBox_boxarea_width->setText(QStringLiteral("300"));  // typed, not yet applied
        w.form->textBox_boxarea_height->setText(QStringLiteral("200"));
        for (const QString& name : unchecked) w.form->findChild<QCheckBox*>(name)->setChecked(false);
        const std::string path = w.dir.file("settings.txt");
        w.scripted.saveAnswers << QString::fromStdString(path);
        const QString logBefore = w.log();

        w.form->b_saveparamfile->click();

        QCOMPARE(w.scripted.lastSaveDefaultName, QStringLiteral("clip01.avi_setting.txt"));
        QCOMPARE(w.scripted.lastSaveFilter, QStringLiteral("Setting_Information(*.txt)|*.txt"));
        QCOMPARE(readAll(path), expected);
        QCOMPARE(w.log(), logBefore + QStringLiteral("\n・設定ファイルを保存\n    保存しました"));
    }

    void englishWordingIsChosenWhenShown() {
        // Only two frames are tracked, so the result file is refused. The settings file below is
        // saved all the same, as it does not depend on the frame range.
        ExportWindow w(2);
        // Setting the check mark is enough for messages and log lines, because their language is
        // chosen at the moment they are shown.
        w.form->englishToolStripMenuItem->setChecked(true);
        w.form->b_saveresultdata->click();
        QCOMPARE(w.scripted.messages, QStringList({"Tracking is incomplete. The partial result is to be used",
                                                   "Select target frames"}));

        w.scripted.saveAnswers << QString::fromStdString(w.dir.file("s.txt"));
        const QString logBefore = w.log();
        w.form->b_saveparamfile->click();
        QCOMPARE(w.log(), logBefore + QStringLiteral("\n・Saving a setting file\n\tSaved."));
    }

    void checkBoxesKeepRoisWithTheAquarium_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<bool>("roiChecked");
        QTest::addColumn<int>("messageCount");

        QTest::newRow("unchecking the aquarium unchecks the ROIs")
            << QStringList{"cb_box_area"} << false << false << 0;
        // The first click drops both boxes. The second tries to check the ROIs alone, is turned
        // back, and gives the single message.
        QTest::newRow("ROIs refused without the aquarium")
            << QStringList{"cb_box_area", "cb_roinum_area"} << false << false << 1;
        QTest::newRow("ROIs alone may be dropped") << QStringList{"cb_roinum_area"} << true << false << 0;
        // Both boxes start checked. The first click clears both, the second brings back only the
        // aquarium, and the third can then check the ROIs without a message.
        QTest::newRow("ROIs back once the aquarium is back")
            << QStringList{"cb_box_area", "cb_box_area", "cb_roinum_area"} << true << true << 0;
    }

    void checkBoxesKeepRoisWithTheAquarium() {
        QFETCH(QStringList, clicks);
        QFETCH(bool, boxChecked);
        QFETCH(bool, roiChecked);
        QFETCH(int, messageCount);
        ExportWindow w;
        // click() acts as a user's click does and also emits clicked(), which setChecked() would
        // not.
        for (const QString& name : clicks) w.form->findChild<QCheckBox*>(name)->click();
        QCOMPARE(w.form->cb_box_area->isChecked(), boxChecked);
        QCOMPARE(w.form->cb_roinum_area->isChecked(), roiChecked);
        QCOMPARE(w.scripted.messages.size(), messageCount);
        // The text is read only when a message is expected, since front() on an empty list is
        // undefined.
        if (messageCount)
            QCOMPARE(w.scripted.messages.front(), QStringLiteral("対象領域座標出力選択時のみ選択可能です"));
    }

    void dateBoxFollowsItsCheckBoxAndFocus() {
        ExportWindow w;
        QLineEdit* date = w.form->tb_exp_date;
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        date->setText(QStringLiteral("2001/01/01"));

        // Switching the date off only disables the box and keeps its text. Switching it on again
        // replaces the text with today's date.
        w.form->cb_date_exp->click();
        QVERIFY(!date->isEnabled());
        QCOMPARE(date->text(), QStringLiteral("2001/01/01"));
        w.form->cb_date_exp->click();
        QVERIFY(date->isEnabled());
        QCOMPARE(date->text(), today);

        // Entering clears even a date; leaving empty brings back the grey placeholder, which is
        // what the settings file then records.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        // The focus events are sent straight to the box, so the test needs neither a visible
        // window nor the real keyboard focus.
        QCoreApplication::sendEvent(date, &in);
        QCOMPARE(date->text(), QString());
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(date, &out);
        QCOMPARE(date->text(), QStringLiteral("yyyy/mm/dd"));
        QCOMPARE(date->palette().color(QPalette::Text), QColor(Qt::gray));

        // Entering again must also take away the grey, or a typed date would look like the
        // placeholder.
        QCoreApplication::sendEvent(date, &in);
        QVERIFY(date->palette().color(QPalette::Text) != QColor(Qt::gray));
        date->setText(QStringLiteral("2020/02/02"));
        QCoreApplication::sendEvent(date, &out);
        QCOMPARE(date->text(), QStringLiteral("2020/02/02"));

        // Empties the box and leaves it once more, so the placeholder is back when the settings
        // are saved.
        date->setText(QString());
        QCoreApplication::sendEvent(date, &out);
        const std::string path = w.dir.file("s.txt");
        w.scripted.saveAnswers << QString::fromStdString(path);
        w.form->b_saveparamfile->click();
        // The check box is still on, so the placeholder itself is written as the date. None would
        // appear only with the box unchecked.
        QVERIFY(readAll(path).contains("\r\nData:yyyy/mm/dd\r\n"));
    }
};

QTEST_MAIN(ExportsTest)
#include "exports_test.moc"
