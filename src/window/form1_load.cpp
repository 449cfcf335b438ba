/*
 * Opens a video file or a folder of images as a frame source and makes it the one the window works
 * on. The click handlers obtain a path and pass it to a loader, which opens the source on its own
 * and either reports the reason for a failure or hands it to startLoadedSource. That last step
 * saves the old session, replaces it and brings the controls back to the state of a fresh load, so
 * it must be given a source that is already open.
 */
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "window/form1.h"
#include "workset/image_folder_source.h"
#include "workset/video_source.h"

namespace {

// Both languages travel together, so the choice is made once, in refuseLoad, where the form is at
// hand.
struct Words {
    QString ja, en;
};

// Why a video or a folder of frames could not be opened, in both languages.
Words openFailure(velkor::VideoOpenStatus status, bool folder) {
    // There is no default case, so compilers that warn about unhandled enumerators point here when
    // a status is added.
    switch (status) {
    case velkor::VideoOpenStatus::Missing:
        if (folder)
            return {QStringLiteral("フォルダがありません"), QStringLiteral("the folder does not exist")};
        return {QStringLiteral("ファイルがありません"), QStringLiteral("the file does not exist")};
    case velkor::VideoOpenStatus::Folder:
        return {QStringLiteral("フォルダです"), QStringLiteral("it is a folder")};
    case velkor::VideoOpenStatus::NoPermission:
        return {QStringLiteral("読み取りの権限がありません"),
                QStringLiteral("there is no permission to read it")};
    case velkor::VideoOpenStatus::NoFrames:
        if (folder)
            return {
                QStringLiteral("読める画像フレーム（TIFF, PNG, PGM/PPM, BMP, JPEG）がありません"),
                QStringLiteral("it holds no image frame that can be read (TIFF, PNG, PGM/PPM, BMP, JPEG)")};
        return {QStringLiteral("動画ですが，フレームを1つも読めません（壊れています）"),
                QStringLiteral("it is a video, but no frame of it can be read (damaged)")};
    // Opened is listed for completeness; refuseLoad is called only when ok() is false.
    case velkor::VideoOpenStatus::Opened:
    case velkor::VideoOpenStatus::NotAVideo: break;
    }
    return {QStringLiteral("動画ではありません"), QStringLiteral("it is not a video")};
}

// Tells the user why path could not be opened; nothing else changes.
void refuseLoad(Form1& form, const velkor::VideoOpenResult& opened, bool folder, const QString& path) {
    const Words what = folder ? Words{QStringLiteral("・画像フォルダを開けませんでした: "),
                                      QStringLiteral("・The folder could not be opened as image frames: ")}
                              : Words{QStringLiteral("・動画ファイルを開けませんでした: "),
                                      QStringLiteral("・The file could not be opened as a video: ")};
    const Words why = openFailure(opened.status, folder);
    // The parts join into one message, such as "・The file could not be opened as a video: it is a
    // folder", with the path on a second line.
    const QString text = form.lang(what.ja + why.ja + QStringLiteral("\n　→") + path,
                                   what.en + why.en + QStringLiteral("\n\t→") + path);
    form.textToLog(text);
    form.dialogs()->showMessage(text);
}

}  // namespace

void Form1::b_loadvideofile_Click() {
    // Asked here because loadVideoFile does not ask; dropEvent makes the same check before it
    // calls the loaders.
    if (refuseWhileTracking()) return;

    // The specified entry stays first; the second lists every kind of video the decoder reads.
    const QString path = dialogs()->getOpenFileName(
        lang(QStringLiteral("動画ファイル(*.avi,*.mp4)|*.avi;*.mp4|"
                            "動画ファイル(*.avi,*.mp4,*.mov,*.mkv,*.m4v,*.wmv,*.mpg)|"
                            "*.avi;*.mp4;*.mov;*.mkv;*.m4v;*.wmv;*.mpg"),
             QStringLiteral("Video(*.avi,*.mp4)|*.avi;*.mp4|"
                            "Video(*.avi,*.mp4,*.mov,*.mkv,*.m4v,*.wmv,*.mpg)|"
                            "*.avi;*.mp4;*.mov;*.mkv;*.m4v;*.wmv;*.mpg")));
    if (path.isEmpty()) return;
    loadVideoFile(path);
}

void Form1::b_loadimagefolder_Click() {
    if (refuseWhileTracking()) return;
    const QString path = dialogs()->getExistingDirectory();
    if (path.isEmpty()) return;
    loadImageFolder(path);
}

void Form1::loadVideoFile(const QString& path) {
    // The new video is opened beside the current one, so a file that is no video leaves the
    // working set of the video loaded before untouched.
    auto video = std::make_shared<velkor::VideoSource>();
    if (const velkor::VideoOpenResult opened = video->openVideo(path.toStdString()); !opened.ok()) {
        refuseLoad(*this, opened, false, path);
        return;
    }
    startLoadedSource(
        std::move(video), path,
        lang(QStringLiteral("・動画ファイルを読み込みました.\n　→背景画像の作成（または読込）"),
             QStringLiteral("・A video file has been loaded.\n\t→Make a background image (or load one)")));
}

void Form1::loadImageFolder(const QString& path) {
    auto folder = std::make_shared<velkor::ImageFolderSource>();
    // The frame rate is passed in because image files have none, and it is read back through fps()
    // for the log line.
    if (const velkor::VideoOpenResult opened = folder->open(path.toStdString(), velkor::kDefaultFolderFps);
        !opened.ok()) {
        refuseLoad(*this, opened, true, path);
        return;
    }
    // Frames carry no rate of their own; the line says which one the times are computed with.
    const QString loaded =
        lang(QStringLiteral(
                 "・画像フォルダを読み込みました（%1 フレーム, %2 fps）.\n　→背景画像の作成（または読込）"),
             QStringLiteral("・An image folder has been loaded (%1 frames, %2 fps).\n\t→Make a background "
                            "image (or load one)"))
            .arg(folder->frameCount())
            .arg(folder->fps());
    // The text is built beforehand because the move empties folder, through which the frame count
    // and rate are read.
    startLoadedSource(std::move(folder), path, loaded);
}

void Form1::startLoadedSource(std::shared_ptr<velkor::FrameSource> source, const QString& path,
                              const QString& loaded) {
    textToLog(loaded);

    // Has to come before resetForVideo, which replaces the working set being saved.
    saveSession();
    forgetShownFrame();
    // A joints run still under way ends at its next slice once session.video.cap differs from the
    // source it started on.
    session.resetForVideo(std::move(source), path.toStdString());
    forgetArenas();
    view_state.resetForVideo();

    trackBar->setEnabled(true);
    // Frames count from 0, so a video of 300 frames gives a maximum of 299, and the label shows
    // that same last index.
    trackBar->setMaximum(session.video.num_frames - 1);
    label_numframes->setText(QString::number(session.video.num_frames - 1));

    gb_setbackground->setEnabled(true);
    gb_setparam->setEnabled(true);
    panel_playercontrol->setEnabled(true);
    gb_speedcontrol->setEnabled(true);

    // The prefix has to match the one in setLanguage, space included, or the next language switch
    // would lose the path.
    label_videofilename->setText(lang(QStringLiteral("ファイル名: "), QStringLiteral("Filename: ")) + path);

    trackBar->setValue(0);
    label_time->setText(QString::number(session.video.iframe_now));

    checkBox_showmarkers->setEnabled(false);

    cb_showboxarea->setEnabled(false);
    cb_showroi->setEnabled(false);
    b_execanal->setEnabled(false);
    b_save_roianal->setEnabled(false);
    b_anal_result_to_clip->setEnabled(false);

    DrawMatResizedC3(view_state.trackbarImg, pictureBox_trackbar);
    drawMarked(true, 0, session.video.num_frames - 1, cv::Scalar(255, 255, 255));

    // Disabling gb_detecterror also reaches gb_bonecalc through its EnabledFollower.
    for (QWidget* w : std::initializer_list<QWidget*>{gb_tracking, gb_detecterror, gb_smoothing, gb_bonecalc,
                                                      b_skip_back, b_skip_ahead})
        w->setEnabled(false);

    // The ROI lists are emptied with the ROIs themselves; their selection handlers have nothing
    // left to show.
    for (QComboBox* box : {comboBox_ROI, comboBox_roianal}) {
        // Lives for one pass of the loop, so each box sends signals again as soon as it has been
        // emptied.
        const QSignalBlocker blocker(box);
        box->clear();
        box->setEditText(QString());
    }
    // The load ends ROI mode, so an ROI left pending no longer waits for its values.
    for (QLineEdit* edit : {textBox_roi_ltx, textBox_roi_lty, textBox_roi_width, textBox_roi_height}) {
        edit->setText(QString());
        // A default palette drops any colour set on the field and returns it to the inherited one.
        edit->setPalette(QPalette());
    }
    b_addROI->setEnabled(true);

    // Cleared before showDisp(), since mainViewLayout() reads this box to decide whether the view
    // is zoomed.
    cb_zoomin->setChecked(false);
    cb_zoomin->setEnabled(false);

    showDisp();
    // Runs last, when the session and the controls already belong to the new source.
    startSessionForVideo();
}
