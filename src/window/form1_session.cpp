/*
 * Keeps the work on a video in a session file and offers it again when that video is next opened.
 * startSessionForVideo starts the saver and a repeating timer, looks for an earlier file and, if
 * the user agrees, hands its contents to restoreSession. A file that cannot be used is renamed and
 * reported instead. Apart from the save that closes a restore, writing goes through
 * saveSessionNowOrWhenDue, at once for saveSession and when due for the timer.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>

#include "window/form1.h"

namespace {

// How often the set-up and results are compared with the file and written if they changed (less
// often when the results are so long that this would take more than a twentieth of the time);
// the changes a user makes by hand are written at once as well.
constexpr int kSessionCheckMs = 1000;

// Given to the saver as well as to the search for an earlier file, so both look in the same place.
QString fallbackFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sessions");
}

// Gives only the reason, worded to follow a colon in the caller's message. A missing file and one
// that is not a session share a text, and a successful read gives an empty string.
QString refusalText(const Form1& form, const velkor::SessionRead& read) {
    switch (read.status) {
    case velkor::SessionReadStatus::OtherVideo:
        return form.lang(QStringLiteral("別の動画（大きさかフレーム数が異なる）の作業ファイルです"),
                         QStringLiteral("it belongs to another video (other frame size or frame count)"));
    case velkor::SessionReadStatus::OutOfFrame:
        return form.lang(QStringLiteral("動画の範囲外の値があります"),
                         QStringLiteral("it holds values outside the video's frame or frames"));
    case velkor::SessionReadStatus::CutShort:
        return form.lang(QStringLiteral("ファイルが途中で切れています"),
                         QStringLiteral("the file is cut short"));
    case velkor::SessionReadStatus::BadLine:
        return form.lang(QStringLiteral("%1 行目が読めません"), QStringLiteral("line %1 cannot be read"))
            .arg(read.bad_line);
    case velkor::SessionReadStatus::NotASession:
    case velkor::SessionReadStatus::Missing:
        return form.lang(QStringLiteral("作業ファイルではありません"),
                         QStringLiteral("it is not a session file"));
    case velkor::SessionReadStatus::Read: break;
    }
    return {};
}

// Moves a refused file out of the way under a name that says so: it is kept for the user, and
// the new session of this video does not overwrite it.
std::string setAside(const std::string& path) {
    const std::string aside = path + ".refused";
    std::error_code error;
    // The error_code form does not throw if the rename fails. A file already standing under the
    // refused name is replaced.
    std::filesystem::rename(path, aside, error);
    // The background image's name is derived from the session's path, so it is renamed to match
    // and the two still belong together. A session may have no image, hence the test.
    const std::string image = velkor::sessionBackgroundPath(path);
    if (std::filesystem::exists(image, error))
        std::filesystem::rename(image, velkor::sessionBackgroundPath(aside), error);
    return aside;
}

}  // namespace

void Form1::saveSession() { saveSessionNowOrWhenDue(true); }

// Does nothing until a video has started the saver. With now set it saves at once; otherwise the
// saver judges from the steady clock whether a save is due, which changes to the system time do
// not disturb.
void Form1::saveSessionNowOrWhenDue(bool now) {
    if (!session_saver_.active()) return;
    const std::string time =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    const velkor::WriteResult written =
        now ? session_saver_.save(session, view_state.tracking_done, time)
            : session_saver_.saveWhenDue(session, view_state.tracking_done, time,
                                         std::chrono::steady_clock::now());
    if (written.ok()) {
        session_save_failed_ = false;
        return;
    }
    // A failure is logged once and then kept quiet until a save succeeds. Otherwise the timer
    // could add the same line every second while, for example, the disk is full.
    if (session_save_failed_) return;
    session_save_failed_ = true;
    textToLog(lang(QStringLiteral("・作業ファイルを保存できませんでした: "),
                   QStringLiteral("・The session file could not be saved: ")) +
              QString::fromStdString(written.message()));
}

void Form1::startSessionForVideo() {
    // The timer is made once and serves every later video; a new one for each video would multiply
    // the checks.
    if (!session_timer_) {
        session_timer_ = new QTimer(this);
        session_timer_->setInterval(kSessionCheckMs);
        connect(session_timer_, &QTimer::timeout, this, [this] { saveSessionNowOrWhenDue(false); });
        session_timer_->start();
    }
    // Lets the first failed save of the new video be logged even if saving was already failing for
    // the previous one.
    session_save_failed_ = false;
    const std::string fallback = fallbackFolder().toStdString();
    session_saver_.start(session.video.strfilename, fallback);

    const std::string found = velkor::findSessionFile(session.video.strfilename, fallback);
    if (found.empty()) return;
    const velkor::SessionRead read =
        velkor::readSessionFile(found, session.video.frameSize(), session.video.num_frames);
    if (!read.ok()) {
        // Moved before the message is built, because the message tells the user the new name.
        const std::string aside = setAside(found);
        const QString text =
            lang(QStringLiteral("・以前の作業ファイルは使えません: %1\n　→%2 として残しました"),
                 QStringLiteral("・The earlier session file cannot be used: %1\n\t→kept as %2"))
                .arg(refusalText(*this, read), QString::fromStdString(aside));
        textToLog(text);
        dialogs()->showMessage(text);
        return;
    }
    const QString question =
        lang(QStringLiteral("この動画には %1 に保存された作業があります．復元しますか？"),
             QStringLiteral("This video has work saved at %1. Restore it?"))
            .arg(QString::fromStdString(read.snapshot.saved_at));
    if (dialogs()->askYesNo(question)) restoreSession(read.snapshot, found);
}

// Puts a snapshot back into the session and brings the controls in line with it. readSessionFile
// must have accepted the snapshot for this video, as the values are not checked again here. The
// closing save passes on s.saved_at, so the file keeps the time of the work and not that of the
// restore.
void Form1::restoreSession(const velkor::SessionSnapshot& s, const std::string& path) {
    if (s.background_set) {
        const cv::Mat image = cv::imread(velkor::sessionBackgroundPath(path), cv::IMREAD_GRAYSCALE);
        // imread gives an empty image when it fails, and its size differs from the frame's, so
        // this one test covers a missing, an unreadable and a wrongly sized image. The rest of the
        // work is restored in each case.
        if (image.size() == session.video.frameSize()) {
            session.background.bcgdImg = image;
            session.background.background_set = true;
            for (QWidget* w : std::initializer_list<QWidget*>{gb_setparam, gb_boxarea, gb_determinesize})
                w->setEnabled(true);
            label_bcgdimagename->setText(lang(QStringLiteral("ファイル名: "), QStringLiteral("Filename: ")) +
                                         QString::fromStdString(velkor::sessionBackgroundPath(path)));
        } else {
            textToLog(lang(QStringLiteral("・作業の背景画像を読めませんでした．背景画像を作り直して下さい"),
                           QStringLiteral("・The session's background image could not be read; make the "
                                          "background again")));
        }
    }

    velkor::AquariumState& a = session.arena().aquarium;
    a.boxarea = s.boxarea;
    a.aquabox = s.aquabox;
    a.box_area_set = s.box_area_set;
    a.boxarea_realsize = s.real_size;
    a.refpoint = s.refpoint;
    a.reference_point_set = s.reference_point_set;
    textBox_boxarea_width->setText(QString::number(s.real_size.x));
    textBox_boxarea_height->setText(QString::number(s.real_size.y));
    label_widtharea->setText(QStringLiteral("Width: %1 mm").arg(s.real_size.x));
    label_heightarea->setText(QStringLiteral("Height: %1 mm").arg(s.real_size.y));
    if (s.box_area_set) aquariumBoxSet();
    if (s.reference_point_set) {
        cb_showrefpoint->setEnabled(true);
        cb_showrefpoint->setChecked(true);
    }

    session.arena().calibration.size_fish = s.size_fish;
    session.arena().calibration.bin_threshold = s.bin_threshold;
    trackBar_sizebinary->setValue(s.bin_threshold);
    endCalibrationMode();

    velkor::RoiSet& r = session.rois;
    // ROIs are appended and nothing is cleared first, so the lists and both selectors must be
    // empty on entry. Every list gets one entry per ROI to keep the indexes in step.
    for (const velkor::SessionSnapshot::Roi& roi : s.rois) {
        r.ROIs.push_back(roi.pixels);
        r.ROI_realsize.push_back(roi.real);
        r.ROI_targetline.push_back(roi.wall);
        r.ROI_targetangle.push_back(roi.angle);
        // Starts empty: the analysis of an ROI is not restored and has to be run again.
        r.ROI_whenhot.emplace_back();
        // Taken after the push, so the first ROI is numbered 1.
        const QString item = QString::number(r.ROIs.size());
        comboBox_ROI->addItem(item);
        comboBox_roianal->addItem(item);
    }
    if (!s.rois.empty()) {
        r.roi_set = true;
        comboBox_ROI->setCurrentIndex(comboBox_ROI->count() - 1);
        comboBox_roianal->setCurrentIndex(comboBox_roianal->count() - 1);
        cb_showroi->setEnabled(true);
        cb_showroi->setChecked(true);
    }

    session.arena().results = s.results;
    // The further arenas of a plate, with their own results, after the first.
    if (std::vector<velkor::Arena> arenas = velkor::sessionArenas(s); arenas.size() > 1) {
        // Replaces the whole list, including the first arena filled in above. References into the
        // old arenas, such as a, must not be used after this.
        session.arenas = std::move(arenas);
        // Each arena's calibration is in the file.
        arenas_calibrated_ = true;
        showArenaLayout();
        aquariumBoxSet();
    }
    // Also sets tracking_done, which the save at the end writes, so it has to come before that
    // save.
    openResultControls();
    // Enabled even when no ROI was restored; their handlers refuse a selector that names none.
    for (QWidget* w : {b_execanal, b_save_roianal, b_anal_result_to_clip}) w->setEnabled(true);
    const bool errors = !session.arena().results.jump_frame.empty();
    b_skip_back->setEnabled(errors);
    b_skip_ahead->setEnabled(errors);
    // The wells at fault in the restored error list, as far as their lost frames tell.
    error_wells_.clear();
    for (const auto& [frame, wells] : lostFramesByWell())
        if (std::binary_search(session.arena().results.jump_frame.begin(),
                               session.arena().results.jump_frame.end(), frame))
            error_wells_.emplace(frame, wells);
    session.search = s.search;
    for (const auto& [box, on] :
         {std::pair{cb_brightfish, s.search.bright_fish}, std::pair{cb_tailtip, s.search.tail_tip}}) {
        // Keeps the box's handlers from taking the restored state for a change by the user;
        // session.search already holds both values.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    refreshWellsTable();

    // What was restored is what the file holds: nothing to write until the next change.
    session_saver_.save(session, view_state.tracking_done, s.saved_at);
    textToLog(lang(QStringLiteral("・%1 に保存された作業を復元しました"),
                   QStringLiteral("・The work saved at %1 has been restored"))
                  .arg(QString::fromStdString(s.saved_at)));
    refreshDoneBar();
    showDisp();
}
