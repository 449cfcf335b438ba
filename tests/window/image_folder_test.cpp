/*
 * Checks that a folder of image frames can stand in for a video, and that a folder without usable
 * frames is refused with the open video untouched. The first test tracks a generated video,
 * exports everything, then repeats the same steps on its frames saved as PNG and compares the two
 * sets of exports. It then leaves the folder and returns to see its session restored. Both tests
 * enter through loadFolder, by button or by drop, and dialog answers are queued before the action
 * that asks for them.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <opencv2/videoio.hpp>

#include "synth/fish_video.h"
#include "window/window_fixture.h"

namespace {

using velkor::testing::readFile;

// Opens path as a folder of frames, through the load button's dialog or by a drop.
void loadFolder(WindowFixture& w, const QString& path, bool drop) {
    // A failed QVERIFY returns from this helper and not from the calling test, which goes on to
    // its own checks.
    if (drop) {
        QVERIFY(dropFiles(*w.form, {path}));
        return;
    }
    w.dialogs->folderAnswers << path;
    QTest::mouseClick(w.form->b_loadimagefolder, Qt::LeftButton);
}

// What the window writes of a tracked working set, and the names it offers for the files.
struct Exports {
    // If the video export does not end in time, video_fps stays 0 and video_frames stays empty
    // while the texts are already filled.
    std::string result, settings;
    QString result_name, settings_name;
    double video_fps = 0;
    std::vector<cv::Mat> video_frames;
};

// Saves the result file, the settings file and the annotated video under names starting with tag.
Exports exportAll(WindowFixture& w, const std::string& tag) {
    // Each save follows one order: queue the path, click, then pick up the offered name before the
    // next save dialog replaces it.
    Form1& f = *w.form;
    Exports e;
    const std::string result = w.dir.file(tag + "_result.txt");
    w.dialogs->saveAnswers << QString::fromStdString(result);
    QTest::mouseClick(f.b_saveresultdata, Qt::LeftButton);
    e.result_name = w.dialogs->lastSaveDefaultName;
    e.result = readFile(result);

    const std::string settings = w.dir.file(tag + "_setting.txt");
    w.dialogs->saveAnswers << QString::fromStdString(settings);
    QTest::mouseClick(f.b_saveparamfile, Qt::LeftButton);
    e.settings_name = w.dialogs->lastSaveDefaultName;
    e.settings = readFile(settings);

    const std::string video = w.dir.file(tag + "_marks.avi");
    w.dialogs->saveAnswers << QString::fromStdString(video);
    QTest::mouseClick(f.b_savemarksonoriginal, Qt::LeftButton);
    // The two text files are complete when their click returns, but the video is written in the
    // background, so its group must be enabled again before the file is opened.
    if (!w.waitUntil([&] { return f.gb_writingvideo->isEnabled(); })) return e;
    cv::VideoCapture written(video, cv::CAP_FFMPEG);
    e.video_fps = written.get(cv::CAP_PROP_FPS);
    // Pushing a cv::Mat copies its header and shares the pixels, so each frame is cloned to keep
    // the next read from overwriting it.
    for (cv::Mat frame; written.read(frame);) e.video_frames.push_back(frame.clone());
    return e;
}

}  // namespace

// A folder of numbered frames goes everywhere a video goes: the same road through the buttons
// gives the same results, named after the folder, and its session is kept inside it.
class ImageFolderTest : public QObject {
    Q_OBJECT

private slots:
    // The dropped row adds a trailing separator, which must not turn the folder's name into an
    // empty one.
    void aFolderOfAVideosFramesWorksAsThatVideo_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("ending");
        QTest::newRow("load button") << false << QString();
        QTest::newRow("dropped, named with a trailing separator") << true << QStringLiteral("/");
    }
    void aFolderOfAVideosFramesWorksAsThatVideo() {
        QFETCH(bool, drop);
        QFETCH(QString, ending);
        WindowFixture w;
        Form1& f = *w.form;
        velkor::FishVideoOptions options;
        options.width = 320;
        options.height = 240;
        options.frames = 40;
        options.fps = 25.0;  // not the folder's rate, so a rate taken from the wrong source shows
        velkor::FishVideo truth;
        const std::string video = w.dir.file("fish01.avi");
        // Besides writing the file this fills truth, whose tank image serves as the background for
        // both tracking runs.
        QVERIFY(velkor::writeFishVideo(video, options, &truth));
        const std::string folder = w.dir.file("frames");
        QVERIFY(velkor::testing::writeFramesAsPng(video, folder));

        // The video first: what its frames must give from the folder as well.
        w.load(QString::fromStdString(video));
        w.setUpAndTrackByButtons(truth.tank);
        // A check that fails inside the helper ends only the helper, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed()) return;
        const Exports from_video = exportAll(w, "video");
        // Fixing the count at 40 keeps the later comparison from passing on two empty exports.
        QCOMPARE(int(from_video.video_frames.size()), 40);

        const QString path = QString::fromStdString(folder) + ending;
        loadFolder(w, path, drop);
        QVERIFY(w.dialogs->messages.isEmpty());
        // A drop opens no folder dialog; the button opens exactly one.
        QCOMPARE(w.dialogs->folderAsked, drop ? 0 : 1);
        QVERIFY(w.log().endsWith(QStringLiteral(
            "・画像フォルダを読み込みました（40 フレーム, 30 fps）.\n　→背景画像の作成（または読込）")));
        // The label shows the path as it was given, separator included, while the stored name is
        // the bare "frames".
        QCOMPARE(f.label_videofilename->text(), QStringLiteral("ファイル名: ") + path);
        QCOMPARE(f.session.video.filename_nopath, std::string("frames"));
        QCOMPARE(f.trackBar->maximum(), 39);
        // Nothing tracked in the video may remain: the folder starts with 40 untracked frames.
        QVERIFY(f.session.arena().results == velkor::TrackResults::empty(40));

        w.setUpAndTrackByButtons(truth.tank);
        if (QTest::currentTestFailed()) return;
        const Exports from_folder = exportAll(w, "folder");
        QCOMPARE(from_folder.result_name, QStringLiteral("frames_tracking.txt"));
        // With position 0, rfind tests whether the text starts with this header, which also rules
        // out that the two equal results are both empty.
        QVERIFY(from_folder.result.rfind("Aquarium(xywh):\t", 0) == 0);
        QCOMPARE(from_folder.result, from_video.result);
        QCOMPARE(from_folder.settings_name, QStringLiteral("frames_setting.txt"));
        // The line end right after the name shows that neither a separator nor a path follows it.
        QVERIFY(from_folder.settings.find("VideoFileName:frames\r\n") != std::string::npos);
        QCOMPARE(from_video.video_fps, 25.0);
        QCOMPARE(from_folder.video_fps, 30.0);
        // The sizes are compared first so that the index is valid in both lists. PNG loses
        // nothing, so the largest pixel difference must be exactly 0, although the rates differ
        // (25 and 30).
        QCOMPARE(from_folder.video_frames.size(), from_video.video_frames.size());
        for (std::size_t i = 0; i < from_folder.video_frames.size(); ++i)
            QVERIFY2(cv::norm(from_folder.video_frames[i], from_video.video_frames[i], cv::NORM_INF) == 0,
                     qPrintable(QStringLiteral("annotated frame %1").arg(i)));

        // The session lands inside the folder and comes back when the folder is loaded again.
        const QString session = QString::fromStdString(folder) + QStringLiteral("/.velkor-session");
        // The expected path has a single slash in both rows, even where the folder was named with
        // one at its end.
        QCOMPARE(f.sessionFilePath(), session);
        QVERIFY(std::filesystem::exists(session.toStdString()));
        // This copy outlives the loads below, which replace the session's results.
        const velkor::TrackResults tracked = f.session.arena().results;
        w.load(QString::fromStdString(video));
        // Without this difference the final equality could hold with nothing having been restored.
        QVERIFY(f.session.arena().results != tracked);
        // The yes is for the question whether to take up the kept session, and has to be waiting
        // before the load.
        w.dialogs->yesNoAnswers << true;
        loadFolder(w, path, drop);
        QVERIFY(w.dialogs->messages.isEmpty());
        QVERIFY(f.session.arena().results == tracked);
    }

    void aFolderWithoutFramesIsRefusedAndTheVideoStays_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("refusal");
        // Each refusal ends at the arrow; the test appends the folder's path to get the full
        // message.
        QTest::newRow("empty, load button, Japanese")
            << "empty" << false << false
            << QStringLiteral(
                   "・画像フォルダを開けませんでした: 読める画像フレーム（TIFF, PNG, PGM/PPM, BMP, "
                   "JPEG）がありません\n　→");
        QTest::newRow("notes and a broken picture, dropped, English")
            << "notes" << true << true
            << QStringLiteral(
                   "・The folder could not be opened as image frames: it holds no image frame that can "
                   "be read (TIFF, PNG, PGM/PPM, BMP, JPEG)\n\t→");
        QTest::newRow("gone once chosen, load button, Japanese")
            << "missing" << false << false
            << QStringLiteral("・画像フォルダを開けませんでした: フォルダがありません\n　→");
    }
    void aFolderWithoutFramesIsRefusedAndTheVideoStays() {
        QFETCH(QString, content);
        QFETCH(bool, drop);
        QFETCH(bool, english);
        QFETCH(QString, refusal);
        WindowFixture w;
        Form1& f = *w.form;
        if (english) f.englishToolStripMenuItem_Click();
        const QString video = w.loadNumberedVideo(25, 160, 120, "good.avi");
        // A mark placed by hand at frame 3 tells the kept results from freshly emptied ones.
        f.session.arena().results.heads[3] = cv::Point(9, 9);
        const QString label = f.label_videofilename->text();
        const QString session = f.sessionFilePath();
        const cv::Mat view = f.pictureBox->shown();

        const std::string folder = w.dir.file("frames");
        // "missing" creates nothing, "empty" gets the bare folder, and "notes" gets the two files
        // below as well.
        if (content != "missing") std::filesystem::create_directories(folder);
        if (content == "notes") {
            velkor::testing::writeTextFile(folder + "/notes.txt", "no frames here");
            // The name looks like a frame but the content is text, so the extension alone must not
            // make the folder acceptable.
            velkor::testing::writeTextFile(folder + "/frame_0.png", "not a picture");
        }
        const QString path = QString::fromStdString(folder);
        loadFolder(w, path, drop);

        // Comparing the whole list also proves that a single message was shown; the log must end
        // with the same text.
        QCOMPARE(w.dialogs->messages, QStringList{refusal + path});
        QVERIFY(w.log().endsWith(refusal + path));
        // From here on everything is compared with what was noted before the attempt: the source,
        // the slider range (0 to 24 for 25 frames), the label, the mark, the session path and the
        // picture shown.
        QCOMPARE(f.session.video.strfilename, video.toStdString());
        QCOMPARE(f.session.video.num_frames, 25);
        QCOMPARE(f.trackBar->maximum(), 24);
        QCOMPARE(f.label_videofilename->text(), label);
        QCOMPARE(f.session.arena().results.headAt(3), cv::Point(9, 9));
        QCOMPARE(f.sessionFilePath(), session);
        QCOMPARE(cv::norm(f.pictureBox->shown(), view, cv::NORM_INF), 0.0);
    }
};

QTEST_MAIN(ImageFolderTest)
#include "image_folder_test.moc"
