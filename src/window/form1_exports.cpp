/*
 * Writes out what tracking produced: result tables, pose files, settings, an annotated video, or
 * text for the clipboard. The handlers for tables, poses and settings ask for a name, build the
 * contents in memory, hand them to writeFileChecked and then log success or report the failure.
 * The video is written on a worker thread from a copied job kept in writevideo_run_, and that
 * thread only posts notices. The window thread joins it in the completion handler before reading
 * its result, and no second export starts while writevideo_run_ is set.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include "results/annotated_video.h"
#include "results/atomic_file.h"
#include "results/pose_files.h"
#include "results/result_export.h"
#include "results/settings_file.h"
#include "window/form1.h"

// One video export from the click to its completion. The window thread fills job and path before
// the thread starts; the worker then writes result, which the window reads only after joining it.
struct Form1::VideoExportRun {
    velkor::AnnotatedVideoJob job;
    std::string path;
    velkor::AnnotatedVideoResult result;
    // Atomic because the window thread sets it while the worker is running with a pointer to it.
    std::atomic<bool> cancel{false};
    // Declared last so that it is joined before the job it reads is destroyed.
    std::jthread worker;
};

namespace {

// This goes into the date box as real text, not through Qt's own placeholder property, so entering
// the box has to clear it and leaving it empty has to put it back in gray.
const QString kDatePlaceholder = QStringLiteral("yyyy/mm/dd");

// Month and day are padded to two digits, so the third of May ends in 05/03, the same shape as the
// placeholder.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")); }

void setTextColor(QLineEdit* edit, const QColor& color) {
    // Works on a copy so that the other colours of the edit are kept. setColor without a colour
    // group changes the active, inactive and disabled states alike, so a disabled box shows the
    // new colour too.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, color);
    edit->setPalette(palette);
}

// The frame range rule shared by the result file and the clipboard: the incomplete-tracking
// message is shown first, then a missing target range stops the export.
bool frameRangeAllows(Form1& form, const velkor::FrameRange& range, const QString& incomplete) {
    // An incomplete range by itself only warns: the function still returns true and the caller
    // exports the part there is. With both flags set the user gets both messages and the export
    // ends.
    if (!range.complete) form.dialogs()->showMessage(incomplete);
    if (range.stop) {
        form.dialogs()->showMessage(form.lang(QStringLiteral("対象フレームを指定して下さい"),
                                              QStringLiteral("Select target frames")));
        return false;
    }
    return true;
}

// The system's words for why a write failed ("No space left on device"), or the encoder's.
QString writeReason(const velkor::WriteResult& write) {
    // An error of 0 means there is no system error number to translate, so detail is used instead;
    // it may be empty. strerror answers in the local encoding, while detail is read as UTF-8.
    if (write.error != 0) return QString::fromLocal8Bit(std::strerror(write.error));
    return QString::fromStdString(write.detail);
}

void reportUnwritable(Form1& form, const QString& logLine, const QString& path,
                      const velkor::WriteResult& write) {
    form.textToLog(logLine);
    const QString reason = writeReason(write);
    // The conditional covers the whole bracketed part, so an empty reason leaves no stray
    // brackets. For out.csv on a full disk the message ends with out.csv and, on the next line,
    // (No space left on device).
    form.dialogs()->showMessage(
        form.lang(QStringLiteral("ファイルを保存できませんでした:\n"),
                  QStringLiteral("The file could not be saved:\n")) +
        path + (reason.isEmpty() ? QString() : QStringLiteral("\n(") + reason + QStringLiteral(")")));
}

// With several arenas: a result file per arena, each like the single aquarium's with the arena's
// rectangle as its aquarium, and the table of all arenas, in the folder of the file chosen. Each
// file is written whole or not at all; the first that fails stops the rest and is reported.
bool saveArenaResults(Form1& form, const QString& chosen, const velkor::FrameRange& range, bool csv) {
    const velkor::TrackingSession& s = form.session;
    // Only the folder of the chosen path is used. The file names are built from the video's name,
    // and a name typed in the dialog has no effect here.
    const QDir folder = QFileInfo(chosen).absoluteDir();
    // All texts are built before the first one is written. Three arenas give four entries, with
    // the table of all arenas last. If the third write fails, the first two files stay on disk and
    // the table is not written.
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t n = 0; n < s.arenas.size(); ++n)
        files.emplace_back(velkor::arenaTrackingResultName(s.video.filename_nopath, static_cast<int>(n), csv),
                           velkor::trackingResultFileText(s.arenas[n].aquarium, s.arenas[n].results, range,
                                                          csv ? ',' : '\t'));
    files.emplace_back(velkor::arenasCsvName(s.video.filename_nopath),
                       velkor::arenasCsvText(s.arenas, range));
    for (const auto& [name, text] : files) {
        const QString path = folder.filePath(QString::fromStdString(name));
        if (const velkor::WriteResult write = velkor::writeFileChecked(path.toStdString(), text);
            !write.ok()) {
            reportUnwritable(form,
                             form.lang(QStringLiteral("・トラッキング結果を保存できませんでした"),
                                       QStringLiteral("・Tracking result could not be saved.")),
                             path, write);
            return false;
        }
    }
    // The number logged is that of the arenas, one less than the number of files written.
    form.textToLog(form.lang(QStringLiteral("・トラッキング結果を保存しました: %1 区画 (%2)"),
                             QStringLiteral("・Tracking results have been saved: %1 arenas (%2)"))
                       .arg(s.arenas.size())
                       .arg(folder.absolutePath()));
    return true;
}

}  // namespace

void Form1::b_saveresultdata_Click() {
    // The range is worked out from the results of the one arena that session.arena() gives, and
    // with several arenas it is then applied to all of them.
    velkor::FrameRange range =
        velkor::exportFrameRange(session.video, session.arena().results, view_state.targetFrames());
    if (!frameRangeAllows(*this, range,
                          lang(QStringLiteral("トラッキング未完了のため，途中経過を保存"),
                               QStringLiteral("Tracking is incomplete. The partial result is to be used"))))
        return;

    // The radio button decides the format before the dialog opens. It sets the default name, the
    // filter and the separator together, so typing another extension in the dialog does not change
    // the separator.
    const bool csv = !radioButton_txt->isChecked();
    const QString defaultName =
        QString::fromStdString(velkor::defaultTrackingResultName(session.video.filename_nopath, csv));
    const QString filter = csv ? lang(QStringLiteral("コンマ区切りテキストファイル(*.csv)|*.csv"),
                                      QStringLiteral("Comma-separated text(*.csv)|*.csv"))
                               : lang(QStringLiteral("タブ区切りテキストファイル(*.txt)|*.txt"),
                                      QStringLiteral("Tab-separated text(*.txt)|*.txt"));
    const QString path = dialogs()->getSaveFileName(defaultName, filter);
    if (path.isEmpty()) return;
    // saveArenaResults logs its own success and reports its own failure, so nothing is left to do
    // after it.
    if (session.arenas.size() > 1) {
        saveArenaResults(*this, path, range, csv);
        return;
    }

    std::string text = velkor::trackingResultFileText(session.arena().aquarium, session.arena().results,
                                                      range, csv ? ',' : '\t');
    if (const velkor::WriteResult write = velkor::writeFileChecked(path.toStdString(), text); !write.ok()) {
        reportUnwritable(*this,
                         lang(QStringLiteral("・トラッキング結果を保存できませんでした"),
                              QStringLiteral("・Tracking result could not be saved.")),
                         path, write);
        return;
    }
    textToLog(lang(QStringLiteral("・トラッキング結果を保存しました"),
                   QStringLiteral("・Tracking result has been saved.")));
}

void Form1::b_result_to_clip_Click() {
    velkor::FrameRange range =
        velkor::exportFrameRange(session.video, session.arena().results, view_state.targetFrames());
    if (!frameRangeAllows(
            *this, range,
            lang(QStringLiteral("トラッキング未完了のため，途中経過をコピー"),
                 QStringLiteral("Tracking is incomplete. The partial result is to be copied to clipboard"))))
        return;

    // A plate's results go as the table of all arenas, one row per arena and frame.
    std::string text = session.arenas.size() > 1
                           ? velkor::arenasCsvText(session.arenas, range)
                           : velkor::trackingResultClipboardText(session.arena().results, range);
    // The table of all arenas is the same text that goes into a file. Carriage returns are taken
    // out for the clipboard, so a line ending in \r\n ends in \n alone.
    if (session.arenas.size() > 1) std::erase(text, '\r');
    // The clipboard takes no empty text; what it held stays, and the user hears why.
    if (text.empty()) {
        textToLog(
            lang(QStringLiteral("・対象フレームがないため，クリップボードは変更していません"),
                 QStringLiteral("・The target range holds no frame. The clipboard is left unchanged.")));
        return;
    }
    dialogs()->setClipboardText(QString::fromStdString(text));
    textToLog(lang(QStringLiteral("・トラッキング結果をクリップボードへコピーしました"),
                   QStringLiteral("・Tracking result has been copied to clipboard.")));
}

void Form1::b_savepose_csv_Click() { savePoseFile(false); }

void Form1::b_savepose_h5_Click() { savePoseFile(true); }

// The frames of the result file, one track per arena, with the joints that still hold.
void Form1::savePoseFile(bool h5) {
    // Takes the range by the same rule as the result file, and asks for a file name only once the
    // range is accepted.
    const velkor::FrameRange range =
        velkor::exportFrameRange(session.video, session.arena().results, view_state.targetFrames());
    if (!frameRangeAllows(*this, range,
                          lang(QStringLiteral("トラッキング未完了のため，途中経過を保存"),
                               QStringLiteral("Tracking is incomplete. The partial result is to be used"))))
        return;
    const std::string name = session.video.filename_nopath;
    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(h5 ? velkor::defaultPoseH5Name(name) : velkor::defaultPoseCsvName(name)),
        h5 ? lang(QStringLiteral("HDF5ファイル(*.h5) (*.h5)"), QStringLiteral("HDF5 file(*.h5) (*.h5)"))
           : lang(QStringLiteral("CSVファイル(*.csv) (*.csv)"), QStringLiteral("CSV file(*.csv) (*.csv)")));
    if (path.isEmpty()) return;

    // One table feeds both formats, so the CSV and the HDF5 file are made from the same frames and
    // joints.
    const velkor::PoseTable pose = velkor::poseTable(session.arenas, range, jointsPerArena());
    std::string bytes;
    // The default value has to count as ok, because the branches that succeed leave it untouched
    // and the write below depends on it. A failed HDF5 encoding replaces it with error 0 and the
    // encoder's text, which writeReason then shows.
    velkor::WriteResult write;
    if (!h5)
        bytes = velkor::poseCsvText(pose);
    else if (velkor::PoseH5 made = velkor::poseH5File(pose); made.ok())
        bytes = std::move(made.bytes);
    else
        write = {velkor::WriteStatus::EncodeFailed, 0, path.toStdString(), made.error};
    // A failed encoding skips the write, so a file already at that path is not touched.
    if (write.ok()) write = velkor::writeFileChecked(path.toStdString(), bytes);
    if (!write.ok()) {
        reportUnwritable(*this,
                         lang(QStringLiteral("・ポーズファイルを保存できませんでした"),
                              QStringLiteral("・The pose file could not be saved.")),
                         path, write);
        return;
    }
    textToLog(
        lang(QStringLiteral("・ポーズファイルを保存しました: "), QStringLiteral("・Pose file saved: ")) +
        path);
}

void Form1::b_saveparamfile_Click() {
    // The check boxes are read before the dialog opens, the text boxes only after a path has been
    // chosen. Cancelling the dialog leaves no trace in the log.
    velkor::SettingsChoice choice;
    choice.videofile_name = cb_videofile_name->isChecked();
    choice.date_exp = cb_date_exp->isChecked();
    choice.box_area = cb_box_area->isChecked();
    choice.boxarea_real = cb_boxarea_real->isChecked();
    choice.fish_size = cb_fish_size->isChecked();
    choice.roinum_area = cb_roinum_area->isChecked();

    const QString path = dialogs()->getSaveFileName(
        QString::fromStdString(velkor::defaultSettingsName(session.video.filename_nopath)),
        QStringLiteral("Setting_Information(*.txt)|*.txt"));
    if (path.isEmpty()) return;

    // Logged ahead of the write, since the indented line for success or failure further down reads
    // as its continuation.
    textToLog(lang(QStringLiteral("・設定ファイルを保存"), QStringLiteral("・Saving a setting file")));
    // The date and the two box sizes are passed on as the text in their boxes, not converted to
    // numbers here.
    choice.exp_date = tb_exp_date->text().toStdString();
    choice.boxarea_width = textBox_boxarea_width->text().toStdString();
    choice.boxarea_height = textBox_boxarea_height->text().toStdString();
    const velkor::WriteResult write = velkor::writeFileChecked(
        path.toStdString(), velkor::settingsFileText(session.video, session.arenas, session.rois, choice));
    if (!write.ok()) {
        reportUnwritable(
            *this, lang(QStringLiteral("    保存できませんでした"), QStringLiteral("\tCould not be saved.")),
            path, write);
        return;
    }
    textToLog(lang(QStringLiteral("    保存しました"), QStringLiteral("\tSaved.")));
}

void Form1::cb_box_area_CheckedChanged() {
    // Together with the next handler this keeps one rule: cb_roinum_area can stay checked only
    // while cb_box_area is checked. Clearing a box that is already clear emits no signal.
    if (!cb_box_area->isChecked()) cb_roinum_area->setChecked(false);
}

void Form1::cb_roinum_area_CheckedChanged() {
    // The box has already changed when this runs, so refusing means switching it back. That emits
    // toggled and enters this handler once more, where the first condition is false, so it ends
    // there.
    if (cb_roinum_area->isChecked() && !cb_box_area->isChecked()) {
        dialogs()->showMessage(QStringLiteral("対象領域座標出力選択時のみ選択可能です"));
        cb_roinum_area->setChecked(false);
    }
}

void Form1::cb_date_exp_CheckedChanged() {
    if (cb_date_exp->isChecked()) {
        tb_exp_date->setEnabled(true);
        // Ticking the box replaces whatever the date field held with the current date. Unticking
        // only disables the field and leaves its text.
        tb_exp_date->setText(today());
    } else {
        tb_exp_date->setEnabled(false);
    }
}

void Form1::tb_exp_date_Enter() {
    // The colour comes from the application's palette for this widget, because the edit's own
    // palette may still hold the gray set by tb_exp_date_Leave.
    setTextColor(tb_exp_date, QApplication::palette(tb_exp_date).color(QPalette::Text));
    tb_exp_date->clear();
}

void Form1::tb_exp_date_Leave() {
    // A typed date stays as it is, in the normal colour set on entry; only an empty box gets the
    // placeholder back.
    if (!tb_exp_date->text().isEmpty()) return;
    tb_exp_date->setText(kDatePlaceholder);
    setTextColor(tb_exp_date, Qt::gray);
}

void Form1::b_savemarksonoriginal_Click() {
    if (writevideo_run_) return;  // one export at a time; its group is disabled meanwhile
    const QString path = dialogs()->getSaveFileName(
        QString(), lang(QStringLiteral("動画ファイル(*.avi)|*.avi"), QStringLiteral("Video(*.avi)|*.avi")));
    if (path.isEmpty()) return;
    // The worker's percentages go straight into setValue, and QProgressBar ignores a value outside
    // its range, so the range has to cover 0 to 100.
    progressBar->setRange(0, 100);

    velkor::VideoElements elements;
    elements.original = cb_writeoriginal->isChecked();
    elements.binary = cb_writebinary->isChecked();
    elements.head = cb_writehead->isChecked();
    elements.tail = cb_writetail->isChecked();
    elements.box = cb_writebox->isChecked();
    elements.roi = cb_writeroi->isChecked();

    // The worker draws from a copy taken now, so the window (player, ROI editor, a new tracking
    // run) stays usable without racing it.
    auto run = std::make_shared<VideoExportRun>();
    run->path = path.toStdString();
    const velkor::FrameRange range =
        velkor::exportFrameRange(session.video, session.arena().results, view_state.targetFrames());
    // The job copies session data, so it is built only for a usable range. With stop set it stays
    // empty, and the method returns below before any thread is started.
    if (!range.stop)
        run->job = velkor::annotatedVideoJob(session.video, session.background, session.arenas, session.rois,
                                             range, elements);
    // Unlike the other exports, an incomplete result is only logged here and needs no answer from
    // the user.
    if (!range.complete) {
        textToLog(lang(QStringLiteral("    トラッキングが完了していないので，途中までを保存"),
                       QStringLiteral("\tTracking is incomplete. The partial result is to be used")));
    }
    if (range.stop) {
        dialogs()->showMessage(
            lang(QStringLiteral("対象フレームを指定して下さい"), QStringLiteral("Select target frames")));
        return;
    }

    // From here on the window is in its exporting state. The groups are enabled again only in
    // bgworker_writevideo_RunWorkerCompleted, which is why each early return comes before this
    // point.
    gb_writingvideo->setEnabled(false);
    gb_saveresult->setEnabled(false);
    gb_saveparam->setEnabled(false);
    b_cancel_writevideo->setEnabled(true);
    label_writevideo_progress->setText(lang(QStringLiteral("書出し中 0%"), QStringLiteral("Writing 0%")));
    textToLog(lang(QStringLiteral("・結果動画を保存しています"),
                   QStringLiteral("・The result video file is being saved.")));

    // This member keeps the run alive while the worker uses it through a plain pointer, so it has
    // to stay set until the thread has been joined.
    writevideo_run_ = run;
    // The thread gets a plain pointer and not a share of ownership. If the worker held the last
    // share, the run would be destroyed on its own thread, and the jthread in it would try to join
    // itself.
    run->worker = std::jthread([this, run = run.get()] { bgworker_writevideo_DoWork(*run); });
}

// Runs on the worker thread: touches only its own run and posts progress and completion to the
// window thread, where they are dropped if the window is gone.
void Form1::bgworker_writevideo_DoWork(VideoExportRun& run) {
    // This call occupies the worker for the whole export. The callback runs on the worker as well,
    // so it posts the percentage and does not touch the progress bar.
    run.result = velkor::writeAnnotatedVideo(
        run.job, run.path,
        [this](int percent) {
            worker_notices_.post(this, "drainWorkerNotices",
                                 {WorkerNotices::Worker::VideoExport, 0, percent, {}});
        },
        &run.cancel);
    // The value -1 cannot be mistaken for progress and marks completion. It must be posted after
    // result is stored, because the window thread reads result in answer to it.
    worker_notices_.post(this, "drainWorkerNotices", {WorkerNotices::Worker::VideoExport, 0, -1, {}});
}

void Form1::bgworker_writevideo_ProgressChanged(int percent) {
    progressBar->setValue(percent);
    // If the run has already been taken by the completion handler, the label stays empty. In the
    // text, %1 is replaced and the last percent sign is kept, so 42 gives "Writing 42%".
    if (writevideo_run_)
        label_writevideo_progress->setText(
            lang(QStringLiteral("書出し中 %1%"), QStringLiteral("Writing %1%")).arg(percent));
}

void Form1::b_cancel_writevideo_Click() {
    // Only raises the flag and does not wait. The groups stay disabled until the completion notice
    // arrives.
    if (writevideo_run_) writevideo_run_->cancel = true;
    b_cancel_writevideo->setEnabled(false);
}

void Form1::bgworker_writevideo_RunWorkerCompleted() {
    // Moving the pointer out clears the member, which lets the next export start, while the local
    // copy keeps path, job and result alive to the end of this method.
    std::shared_ptr<VideoExportRun> run = std::move(writevideo_run_);
    // The notice is posted from inside the worker, so the thread may still be finishing. Joining
    // waits for it and makes its writes to result visible here.
    if (run && run->worker.joinable()) run->worker.join();

    gb_writingvideo->setEnabled(true);
    gb_saveresult->setEnabled(true);
    gb_saveparam->setEnabled(true);
    b_cancel_writevideo->setEnabled(false);
    label_writevideo_progress->setText(QString());
    // Tested only after the controls have been restored, so they come back even when there is no
    // run to report on.
    if (!run) return;

    const velkor::AnnotatedVideoResult& result = run->result;
    const QString path = QString::fromStdString(run->path);
    const QString failed =
        lang(QStringLiteral("    保存できませんでした"), QStringLiteral("\tThe file could not be saved"));
    // Each case except Written reports and returns, so only a finished file reaches the lines
    // after the switch.
    switch (result.status) {
    case velkor::VideoExportStatus::Written: break;
    case velkor::VideoExportStatus::Cancelled:
        textToLog(lang(QStringLiteral("    中止しました．ファイルは書き出していません"),
                       QStringLiteral("\tCancelled. No file has been written")));
        return;
    case velkor::VideoExportStatus::SourceUnreadable:
        textToLog(failed);
        dialogs()->showMessage(
            lang(QStringLiteral("元の動画ファイルを読み込めません:\n"),
                 QStringLiteral("The source video file cannot be read:\n")) +
            QString::fromStdString(run->job.source ? run->job.source->name() : std::string()));
        return;
    case velkor::VideoExportStatus::BackgroundUnusable:
        textToLog(failed);
        dialogs()->showMessage(
            lang(QStringLiteral("背景画像が動画と同じ大きさでないため，二値化動画を書き出せません"),
                 QStringLiteral("The background image does not match the video size. "
                                "The binary video cannot be written")));
        return;
    // These three share one report because what went wrong is carried in result.write, from which
    // writeReason takes its text.
    case velkor::VideoExportStatus::WriterNotOpened:
    case velkor::VideoExportStatus::WriteFailed:
    case velkor::VideoExportStatus::NotCommitted: reportUnwritable(*this, failed, path, result.write); return;
    }
    // Unreadable frames do not make the export fail; their number is logged ahead of the success
    // line.
    if (result.frames_unreadable > 0) {
        textToLog(lang(QStringLiteral("    読み込めなかった %1 フレームは黒で書き出しました"),
                       QStringLiteral("\t%1 frames could not be read and were written black"))
                      .arg(result.frames_unreadable));
    }
    textToLog(lang(QStringLiteral("    保存しました"), QStringLiteral("\tThe file has been saved")));
}

void Form1::stopVideoExportWorker() {
    // Blocks the caller until the export has run to its end, as nothing is cancelled here. The run
    // stays in the member, and the joinable test, made here and in the completion handler, lets
    // either one join first.
    if (writevideo_run_ && writevideo_run_->worker.joinable()) writevideo_run_->worker.join();
}

void Form1::cancelVideoExportWorker() {
    // The flag has to be raised before the join; otherwise the caller would wait for the whole
    // video to be written.
    if (writevideo_run_) writevideo_run_->cancel = true;
    stopVideoExportWorker();
}

void Form1::button1_Click() {
    textToLog(lang(QStringLiteral("・画面上で基準点を選択して下さい"),
                   QStringLiteral("・Select the reference point by clicking on the screen")));
    // Puts the arena into the state of waiting for a click on the image. The tabs, slider and
    // player controls are switched off with it, so the user cannot use them to move to another
    // frame meanwhile. Nothing in this method ends that state or enables the controls again.
    session.arena().aquarium.setting_reference_point = true;
    tab->setEnabled(false);
    trackBar->setEnabled(false);
    panel_playercontrol->setEnabled(false);
    gb_speedcontrol->setEnabled(false);
    checkBox_showoriginal->setEnabled(false);
    showDisp();
}
