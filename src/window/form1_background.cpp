/*
 * Gives the session its background image, either combined from three captured frames or loaded
 * from a file, and shows or saves it. The three capture buttons fill separate slots in
 * session.background, and b_createbackground_Click combines them once all are set. Both ways set
 * or use the same bcgdImg, so the latest one wins. Each checks the image against the video's frame
 * size when a video is loaded, and refuses to run during tracking.
 */
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <opencv2/imgcodecs.hpp>

#include "results/atomic_file.h"
#include "setup/background_model.h"
#include "window/form1.h"
#include "workset/file_names.h"
#include "workset/video_source.h"

namespace {

// Frame iframe_now in grey, or empty when it cannot be read.
cv::Mat currentGreyFrame(velkor::TrackingSession& s) {
    // grey stays empty on every failing path, so callers need just one test. The checks run from
    // left to right: the source must exist before a frame is fetched, and the fetch must succeed
    // before the frame is looked at.
    cv::Mat frame, grey;
    if (!s.video.cap || !s.video.cap->fetchFrame(s.video.iframe_now, frame).ok() || frame.empty())
        return grey;
    velkor::toGrey(frame, grey);
    return grey;
}

// Width and height must both match exactly, as no scaling is done: a 1280 × 720 image is refused
// for a 1920 × 1080 video, although the proportions are equal.
bool hasVideoFrameSize(const velkor::TrackingSession& s, const cv::Mat& image) {
    return image.cols == s.video.width0 && image.rows == s.video.height0;
}

// A grey image of the file, or empty when it cannot be decoded.
cv::Mat readGreyImage(const std::string& path) {
    // imread returns an empty image for a file it cannot decode, but OpenCV can also throw.
    // Turning the exception into an empty image gives the caller a single failure to handle.
    try {
        return cv::imread(path, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return {};
    }
}

void captureBackgroundFrame(Form1& f, cv::Mat& slot, bool& slot_set, const QString& ja, const QString& en) {
    if (!f.session.video.video_set) {
        f.dialogs()->showMessage(f.lang(QStringLiteral("はじめに動画ファイルを読み込んで下さい．"),
                                        QStringLiteral("Load a video file first.")));
        return;
    }
    // A frame that cannot be decoded would leave an empty capture that no background can use.
    cv::Mat grey = currentGreyFrame(f.session);
    if (grey.empty()) {
        f.dialogs()->showMessage(f.lang(QStringLiteral("現在のフレームを読み込めませんでした．"),
                                        QStringLiteral("The current frame could not be read.")));
        return;
    }
    // The assignment replaces the slot's image header without copying pixels, and an earlier
    // capture in the slot is released.
    slot = grey;
    slot_set = true;
    f.textToLog(f.lang(ja, en));
}

}  // namespace

void Form1::b_1stimage_Click() {
    captureBackgroundFrame(*this, session.background.bcgd1st, session.background.bcgd1st_set,
                           QStringLiteral("・1枚目の画像を指定しました．"),
                           QStringLiteral("・The first frame was captured."));
}

void Form1::b_2ndimage_Click() {
    captureBackgroundFrame(*this, session.background.bcgd2nd, session.background.bcgd2nd_set,
                           QStringLiteral("・2枚目の画像を指定しました．"),
                           QStringLiteral("・The second frame was captured."));
}

void Form1::b_3rdimage_Click() {
    captureBackgroundFrame(*this, session.background.bcgd3rd, session.background.bcgd3rd_set,
                           QStringLiteral("・3枚目の画像を指定しました．"),
                           QStringLiteral("・The third frame was captured."));
}

// The frames may be captured in any order and captured again at will. Until all three are there,
// the click does nothing and shows no message.
void Form1::b_createbackground_Click() {
    if (!session.background.bcgd1st_set || !session.background.bcgd2nd_set || !session.background.bcgd3rd_set)
        return;
    if (refuseWhileTracking()) return;
    // Captures survive a video load, so they may come from a video of another size; tracking
    // subtracts the background from every frame and needs the frame size.
    const bool fitVideo =
        !session.video.video_set || (hasVideoFrameSize(session, session.background.bcgd1st) &&
                                     hasVideoFrameSize(session, session.background.bcgd2nd) &&
                                     hasVideoFrameSize(session, session.background.bcgd3rd));
    // The size check comes first, so createBackground runs only on captures that fit the video.
    // With no video loaded there is no size to compare, and its status alone decides. Both
    // failures share one message.
    if (!fitVideo || velkor::createBackground(session.background) != velkor::BackgroundStatus::Built) {
        dialogs()->showMessage(
            lang(QStringLiteral("指定した3枚の画像の大きさが動画と一致しません．画像を指定し直して下さい．"),
                 QStringLiteral("The captured frames do not have the video's frame size. "
                                "Capture them again.")));
        return;
    }
    gb_boxarea->setEnabled(true);
    b_savebcgdimage->setEnabled(true);
    textToLog(lang(QStringLiteral("・背景画像を作成しました．\n    →トラッキングタブにてサイズ指定"),
                   QStringLiteral("・A background image has been created")));
    DrawMatResizedC1(session.background.bcgdImg, pictureBox);
}

// Shows the current background whether it was built, made automatically or loaded, since all of
// them end up in bcgdImg.
void Form1::b_showbackground_Click() {
    if (!session.background.background_set) {
        dialogs()->showMessage(lang(QStringLiteral("背景画像の作成（読込）を行なって下さい．"),
                                    QStringLiteral("Make/Load a background image frist.")));
        return;
    }
    DrawMatResizedC1(session.background.bcgdImg, pictureBox);
}

void Form1::b_savebcgdimage_Click() {
    const QString name =
        dialogs()->getSaveFileName(QString(), lang(QStringLiteral("背景画像ファイル(*.png)|*.png"),
                                                   QStringLiteral("Background image(*.png)|*.png")));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty()) return;
    textToLog(name);
    // The write is checked, so that a full disk or a forbidden folder reaches the user instead of
    // passing unnoticed. The path was logged just before, which puts the reason right under the
    // file it belongs to.
    if (const velkor::WriteResult write =
            velkor::writeImageChecked(name.toStdString(), session.background.bcgdImg);
        !write.ok()) {
        const QString reason = QString::fromStdString(write.message());
        // The reason is added to both languages as it is, without translation.
        const QString failed = lang(QStringLiteral("・背景画像を保存できませんでした．\n") + reason,
                                    QStringLiteral("・The background image could not be saved.\n") + reason);
        textToLog(failed);
        dialogs()->showMessage(failed);
    }
}

// Refused during tracking, because the background would be replaced while frames are being
// compared with it.
void Form1::b_loadbackground_Click() {
    if (refuseWhileTracking()) return;
    const QString name =
        dialogs()->getOpenFileName(lang(QStringLiteral("背景画像ファイル(*.png, *.jpg)|*.png;*.jpg"),
                                        QStringLiteral("Background image(*.png, *.jpg)|*.png;*.jpg")));
    if (name.isEmpty()) return;

    // The file is read before anything is logged or replaced, so a file that is not an image, or
    // one of another size than the video, leaves the previous background in place.
    const cv::Mat image = readGreyImage(name.toStdString());
    if (image.empty()) {
        dialogs()->showMessage(lang(QStringLiteral("背景画像を読み込めませんでした．"),
                                    QStringLiteral("The background image could not be read.")));
        return;
    }
    // With no video loaded an image of any size is accepted, as there is nothing to measure it
    // against yet.
    if (session.video.video_set && !hasVideoFrameSize(session, image)) {
        dialogs()->showMessage(
            lang(QStringLiteral("背景画像の大きさが動画と一致しません．"),
                 QStringLiteral("The background image does not have the video's frame size.")));
        return;
    }

    textToLog(lang(QStringLiteral("・背景画像を読み込みました．\n    →トラッキングタブにて対象領域の指定"),
                   QStringLiteral("・The background image has been loaded.\n\t→load a setting file "
                                  "(skippable)\n\t→Set a box in the tracking tab.")));
    // From here on nothing can be refused: every check is done, and the old background is given
    // up.
    session.background.bcgdImg = image;
    DrawMatResizedC1(session.background.bcgdImg, pictureBox);
    session.background.background_set = true;
    // Loading also opens the parameter and size groups, which b_createbackground_Click leaves in
    // their present state.
    gb_setparam->setEnabled(true);
    gb_boxarea->setEnabled(true);
    gb_determinesize->setEnabled(true);
    label_bcgdimagename->setText(lang(QStringLiteral("ファイル名: "), QStringLiteral("Filename: ")) + name);
}
