/*
 * Finds the threshold and the fish size for tracking by subtracting the background image from the
 * current frame. b_startsize_Click opens the calibration mode, the slider or b_autosize_Click sets
 * bin_threshold and refreshes a binary preview, b_check_Click switches between preview and normal
 * view, and b_setsize_Click measures and closes the mode. setCalibrating keeps other setup groups
 * locked meanwhile. When the session holds more than one arena, the measuring goes through
 * velkor::calibrateArenas, and auto_threshold_ carries the choice of per-arena thresholds from
 * b_autosize_Click to b_setsize_Click.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>

#include "calibration/auto_threshold.h"
#include "calibration/plate_calibration.h"
#include "calibration/size_calibration.h"
#include "display/fitted_view.h"
#include "display/view_fetch.h"
#include "display/view_fit.h"
#include "window/form1.h"
#include "workset/video_source.h"

namespace {

// A calibration subtracts the background from the frames of the loaded video, so it needs a
// background of the frame size; tells the user and returns false otherwise.
bool backgroundFitsVideo(Form1& f) {
    const velkor::TrackingSession& s = f.session;
    // Both are needed: the flag says that a background was set, and the image itself must hold
    // pixels for the size test below.
    if (!s.background.background_set || s.background.bcgdImg.empty()) {
        f.dialogs()->showMessage(f.lang(QStringLiteral("背景画像の作成（読込）を行なって下さい．"),
                                        QStringLiteral("Make/Load a background image frist.")));
        return false;
    }
    // The frame is turned to grey before the subtraction, so the background must be one 8-bit
    // channel and match in width and height. For a 1280x720 video a 640x480 background is refused.
    if (s.background.bcgdImg.cols != s.video.width0 || s.background.bcgdImg.rows != s.video.height0 ||
        s.background.bcgdImg.type() != CV_8UC1) {
        f.dialogs()->showMessage(f.lang(
            QStringLiteral("背景画像の大きさが動画と一致しません．背景画像を作成（読込）し直して下さい．"),
            QStringLiteral("The background image does not have the video's frame size. "
                           "Make/Load it again.")));
        return false;
    }
    return true;
}

// The binary preview of the current frame with mask rectangle mask, shown cut to zoom when the
// view is zoomed. False, after telling the user, when the frame or the background cannot be used.
bool showBinaryPreview(Form1& f, const cv::Rect& mask, const cv::Rect& zoom, cv::Mat& diff, cv::Mat& binary) {
    velkor::TrackingSession& s = f.session;
    if (!backgroundFitsVideo(f)) return false;
    cv::Mat frame, grey;
    // The null test comes first, so nothing is fetched through an empty capture.
    if (!s.video.cap || !velkor::fetchFrameForView(*s.video.cap, s.video.iframe_now, frame)) {
        f.dialogs()->showMessage(f.lang(QStringLiteral("現在のフレームを読み込めませんでした．"),
                                        QStringLiteral("The current frame could not be read.")));
        return false;
    }
    velkor::toGrey(frame, grey);
    // diff and binary go back to the caller, and b_setsize_Click measures a single aquarium's fish
    // from these very images.
    if (velkor::binaryPreview(grey, s.background.bcgdImg, mask, s.arena().calibration.bin_threshold, diff,
                              binary) != velkor::PreviewStatus::Made) {
        backgroundFitsVideo(f);
        return false;
    }
    const cv::Size view(f.pictureBox->width(), f.pictureBox->height());
    // Laid out as the main view is, so the preview sits where the frame did.
    const cv::Mat shown = velkor::drawFitted(
        binary, velkor::fitPicture(
                    velkor::pictureSource(f.cb_zoomin->isChecked(), binary.cols, binary.rows, zoom), view));
    f.DrawMatResizedC1(shown, f.pictureBox);
    return true;
}

// For callers that only want the picture on screen and not the images behind it.
bool showBinaryPreview(Form1& f, const cv::Rect& mask, const cv::Rect& zoom) {
    cv::Mat diff, binary;
    return showBinaryPreview(f, mask, zoom, diff, binary);
}

// The controls form two opposite sets. The size controls work only during a calibration, while the
// start button and the box, ROI and tracking groups work only outside it, so the user cannot
// change the region under a preview.
void setCalibrating(Form1& f, bool calibrating) {
    f.trackBar_sizebinary->setEnabled(calibrating);
    f.b_check->setEnabled(calibrating);
    f.b_autosize->setEnabled(calibrating);
    f.b_setsize->setEnabled(calibrating);
    f.b_startsize->setEnabled(!calibrating);
    f.gb_boxarea->setEnabled(!calibrating);
    f.gb_ROI->setEnabled(!calibrating);
    f.gb_tracking->setEnabled(!calibrating);
}

}  // namespace

void Form1::b_startsize_Click() {
    if (refuseWhileTracking()) return;
    if (!session.video.video_set) {
        dialogs()->showMessage(lang(QStringLiteral("はじめに動画ファイルを読み込んで下さい．"),
                                    QStringLiteral("Load a video file first.")));
        return;
    }
    if (!backgroundFitsVideo(*this)) return;
    textToLog(lang(QStringLiteral("・バーを左右に動かして魚の大まかなサイズを決定して下さい \n    "
                                  "→[確認]により比較\n    →[完了]にて決定"),
                   QStringLiteral("・Slide the bar below to set an approximate fish size\n\t\t[checking] for "
                                  "checking\n\t→[confirm] for finish setting")));
    // Reached only after the refusals above, so a refused start changes no state. An earlier
    // calibration of the arenas stops counting here, before new values exist.
    session.arena().calibration.setting_size = true;
    arenas_calibrated_ = false;
    setCalibrating(*this, true);
    showBinaryPreview(*this, calibrationBox(session.arena().aquarium.boxarea),
                      session.arena().aquarium.boxarea);
}

void Form1::trackBar_sizebinary_Scroll() {
    // Stored before the preview is drawn, because showBinaryPreview reads the threshold from the
    // arena and not from the slider.
    session.arena().calibration.bin_threshold = trackBar_sizebinary->value();
    showBinaryPreview(*this, calibrationBox(session.arena().aquarium.boxarea),
                      session.arena().aquarium.aquabox);
}

void Form1::b_check_Click() {
    // setting_size tells which picture is up: true for the preview, false for the normal view. The
    // click swaps them.
    if (session.arena().calibration.setting_size) {
        showDisp();
        session.arena().calibration.setting_size = false;
    } else if (showBinaryPreview(*this, calibrationBox(session.arena().aquarium.aquabox),
                                 session.arena().aquarium.aquabox)) {
        // Set only once the preview is really shown; after a failure the next click tries again.
        session.arena().calibration.setting_size = true;
    }
}

void Form1::b_setsize_Click() {
    if (refuseWhileTracking()) return;
    cv::Mat diff, binary;
    // Draws the preview once more with the threshold now in force, which also yields the diff and
    // binary images measured below. If it fails, the calibration mode stays open.
    if (!showBinaryPreview(*this, calibrationBox(session.arena().aquarium.aquabox),
                           session.arena().aquarium.aquabox, diff, binary))
        return;
    if (session.arenas.size() > 1) {
        cv::Mat frame, grey;
        // The preview keeps its frame to itself, so the frame is fetched again for the arenas. cap
        // is known to be set, since the preview succeeded.
        if (!velkor::fetchFrameForView(*session.video.cap, session.video.iframe_now, frame)) return;
        velkor::toGrey(frame, grey);
        calibrateEveryArena(grey);
        refreshWellsTable();
        session.arena().calibration.setting_size = false;
        setCalibrating(*this, false);
        showDisp();
        return;
    }

    // A single aquarium is measured from the preview images, and the four sizes go into the
    // current arena.
    const velkor::SizeStatistics st = velkor::sizeStatistics(diff, binary);
    session.arena().calibration.size_fish = st.size_fish;
    session.arena().calibration.max_fish = st.max_fish;
    session.arena().calibration.min_fish = st.min_fish;
    session.arena().calibration.ave_fish = st.ave_fish;
    textToLog(lang(QStringLiteral("・サイズ決定（サイズはおおよそ"),
                   QStringLiteral("・The size has been set (Approximately ")) +
              QString::number(session.arena().calibration.size_fish) + QStringLiteral("）"));
    // A size of 0 makes every size limit of the tracking engine 0: nothing would ever be found.
    if (session.arena().calibration.size_fish == 0) {
        textToLog(lang(
            QStringLiteral("・警告: 閾値を超えた画素がありません．このサイズではトラッキングできません．"),
            QStringLiteral("・Warning: no pixel passed the threshold; tracking will not "
                           "work with this size.")));
    }
    session.arena().calibration.setting_size = false;
    setCalibrating(*this, false);
    showDisp();
}

void Form1::b_autosize_Click() {
    // An enabled slider stands for an open calibration, as setCalibrating switches it on and off.
    if (!trackBar_sizebinary->isEnabled()) return;
    if (!backgroundFitsVideo(*this)) return;
    cv::Mat frame, grey;
    if (!session.video.cap ||
        !velkor::fetchFrameForView(*session.video.cap, session.video.iframe_now, frame)) {
        dialogs()->showMessage(lang(QStringLiteral("現在のフレームを読み込めませんでした．"),
                                    QStringLiteral("The current frame could not be read.")));
        return;
    }
    velkor::toGrey(frame, grey);
    if (session.arenas.size() > 1) {
        // Each well gets its own threshold when the size is set; the slider shows their median.
        std::vector<velkor::Arena> trial = session.arenas;
        // Writes its results into the copy; of them only the median reaches the session, through
        // the slider.
        const velkor::PlateCalibration plate =
            velkor::calibrateArenas(grey, session.background.bcgdImg, trial, std::nullopt);
        // Without a fish there is no median to use, and the slider goes to the threshold already
        // in the current arena.
        const int shown = plate.any_fish ? plate.median_threshold : session.arena().calibration.bin_threshold;
        textToLog(lang(QStringLiteral("・区画ごとに閾値を自動設定しました（中央値 %1）"),
                       QStringLiteral("・Thresholds set automatically for each well (median %1)"))
                      .arg(shown));
        if (!plate.any_fish)
            textToLog(
                lang(QStringLiteral("・警告: 現在のフレームに魚らしい領域が見つかりません．"),
                     QStringLiteral("・Warning: no region standing out like a fish in the current frame.")));
        trackBar_sizebinary->setValue(shown);
        trackBar_sizebinary_Scroll();
        // Remembered so that calibrateEveryArena can tell an untouched automatic value from a
        // slider the user moved later.
        auto_threshold_ = plate.any_fish ? std::optional<int>(shown) : std::nullopt;
        return;
    }
    const velkor::AutoThreshold chosen =
        velkor::autoThreshold(grey, session.background.bcgdImg, session.arena().aquarium.aquabox);
    textToLog(lang(QStringLiteral("・閾値を自動設定しました: "),
                   QStringLiteral("・Threshold set automatically: ")) +
              QString::number(chosen.threshold) +
              lang(QStringLiteral("（ノイズ %1±%2）"), QStringLiteral(" (noise %1±%2)"))
                  .arg(chosen.noise_level, 0, 'f', 1)
                  .arg(chosen.noise_spread, 0, 'f', 1));
    if (!chosen.fish_found) {
        textToLog(
            lang(QStringLiteral("・警告: 現在のフレームに魚らしい領域が見つかりません．"),
                 QStringLiteral("・Warning: no region standing out like a fish in the current frame.")));
    }
    // The slider signals only user moves; the preview follows as it does for one.
    trackBar_sizebinary->setValue(chosen.threshold);
    trackBar_sizebinary_Scroll();
}

// Leaves the mode without measuring: the threshold and sizes already stored stay, and no redraw is
// done here.
void Form1::endCalibrationMode() {
    session.arena().calibration.setting_size = false;
    arenas_calibrated_ = false;
    setCalibrating(*this, false);
}

// The check box is hidden and only the tracking engine reads it.
void Form1::cb_usebinval_CheckedChanged() {}

// With fewer than two arenas the given rectangle is used as it is. Otherwise it is ignored, and
// the result is the smallest rectangle around the arenas: boxes at x 10 and x 120, both at y 10,
// 100 wide and 80 high, give x 10, y 10, 210 wide and 80 high.
cv::Rect Form1::calibrationBox(const cv::Rect& aquarium) const {
    if (session.arenas.size() < 2) return aquarium;
    cv::Rect box = session.arena().aquarium.aquabox;
    for (const velkor::Arena& arena : session.arenas) box |= arena.aquarium.aquabox;
    return box;
}

void Form1::calibrateEveryArena(const cv::Mat& grey) {
    const int slider = trackBar_sizebinary->value();
    // An empty auto_threshold_ equals no slider value. If the automatic setting gave a median of
    // 37 and the slider still reads 37, each arena gets its own threshold; with the slider moved
    // to 40, 40 is passed for all of them.
    const bool automatic = auto_threshold_ == slider;
    const velkor::PlateCalibration plate =
        velkor::calibrateArenas(grey, session.background.bcgdImg, session.arenas,
                                automatic ? std::nullopt : std::optional<int>(slider));
    arenas_calibrated_ = plate.any_fish;
    if (!plate.any_fish) {
        // Nothing measured: every well keeps the slider's threshold and no size to search for.
        for (velkor::Arena& arena : session.arenas) arena.calibration.bin_threshold = slider;
        textToLog(lang(
            QStringLiteral("・警告: 閾値を超えた画素がありません．このサイズではトラッキングできません．"),
            QStringLiteral(
                "・Warning: no pixel passed the threshold; tracking will not work with this size.")));
        return;
    }
    QStringList took;
    // The indices count from 0, the numbers shown to the user from 1.
    for (int n : plate.took_median) took << QString::number(n + 1);
    textToLog(
        lang(QStringLiteral("・%1 区画のサイズ決定（中央値 %2，%3）"),
             QStringLiteral("・The size has been set for %1 wells (median %2, %3)"))
            .arg(session.arenas.size())
            .arg(plate.median_size)
            .arg(automatic
                     ? lang(QStringLiteral("区画ごとの閾値"), QStringLiteral("a threshold for each well"))
                     : lang(QStringLiteral("閾値 %1"), QStringLiteral("threshold %1")).arg(slider)));
    if (!took.isEmpty())
        textToLog(lang(QStringLiteral("・区画 %1 は魚1匹を測れないため中央値を使います"),
                       QStringLiteral("・Wells %1 could not measure one fish and take the median"))
                      .arg(took.join(QStringLiteral(", "))));
    // Only a warning: the size stays in the arena as measured.
    for (int n : plate.implausible)
        textToLog(lang(QStringLiteral("・警告: 区画 %1 のサイズ %2 は魚1匹とは思えません"),
                       QStringLiteral("・Warning: the size %2 of well %1 cannot be one fish"))
                      .arg(n + 1)
                      .arg(session.arenas[std::size_t(n)].calibration.size_fish));
}
