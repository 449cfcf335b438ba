/*
 * Runs tracking on a worker thread and brings its results into the session on the window thread.
 * The execute button starts a run or cancels the current one. The worker queues notices that carry
 * tracked frames and a percentage; drainWorkerNotices takes them on the window's side, and the
 * run's merger writes the frames into session.arenas. finishTrackingRun joins the worker, merges
 * what is left and restores the controls, so a new run, a mark correction and closing the window
 * all go through it first. Clicks that correct marks are handled here too.
 */
#include "window/form1.h"

#include <atomic>
#include <initializer_list>
#include <optional>
#include <thread>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include "display/view_mapping.h"
#include "setup/mark_correction.h"
#include "setup/view_mouse.h"
#include "tracking/tracking.h"

// One tracking run: the worker thread and what it shares with the window. The window thread
// owns the object; the worker reads the job and cancel and writes status before it ends.
struct Form1::TrackingRun {
    // Travels in each tracking notice, so that a notice left over from an earlier run can be told
    // apart and ignored.
    int id = 0;
    velkor::TrackingJob job;
    std::optional<velkor::TrackMerger> merger;  // window thread only
    std::atomic<bool> cancel{false};
    // Set by the worker after its last frame but before it posts the end notice. In that gap
    // refuseWhileTracking can already see that joining will be quick.
    std::atomic<bool> finished{false};
    // Stays -1 until the first progress call, which finishTrackingRun takes as "leave the bar
    // alone".
    std::atomic<int> last_progress{-1};
    velkor::TrackingStatus status =
        velkor::TrackingStatus::EndOfVideo;  // read by the window only after the join
    velkor::TrackingOutcome outcome;         // likewise
    // Makes the completion step run once per run, even if finishTrackingRun is entered again for
    // the same run.
    bool completed = false;                  // window thread only
    std::thread worker;

    // A window destroyed during a run must not leave a worker writing into its session.
    ~TrackingRun() {
        // The destructor body runs before the members are destroyed, so job, cancel and status
        // outlive the worker that uses them. The joinable test is needed because finishTrackingRun
        // may have joined already, and joining twice throws.
        cancel = true;
        if (worker.joinable()) worker.join();
    }
};

namespace {

// Tells queued notices of an earlier run apart from those of the current one.
int next_run_id = 0;

// Gives a reason only for the statuses that mean the run could not start. EndOfVideo and Cancelled
// yield an empty string, and the caller words those itself. With no default case, the compiler can
// warn when a new status is added.
QString trackingFailureText(const Form1& form, velkor::TrackingStatus status) {
    switch (status) {
    case velkor::TrackingStatus::NoBackground:
        return form.lang(QStringLiteral("背景画像がないためトラッキングできませんでした"),
                         QStringLiteral("Tracking could not run: no background image"));
    case velkor::TrackingStatus::NoVideo:
        return form.lang(QStringLiteral("動画がないためトラッキングできませんでした"),
                         QStringLiteral("Tracking could not run: no video"));
    case velkor::TrackingStatus::BackgroundSizeMismatch:
        return form.lang(
            QStringLiteral("背景画像と動画のサイズが異なるためトラッキングできませんでした"),
            QStringLiteral("Tracking could not run: the background image and the video differ in size"));
    case velkor::TrackingStatus::EndOfVideo:
    case velkor::TrackingStatus::Cancelled: break;
    }
    return {};
}

// The end line of a run that met frames it could not read or a cut-off file; empty otherwise.
QString trackingDamageLine(const Form1& form, const velkor::TrackingOutcome& outcome, int num_frames) {
    if (outcome.unreadable == 0 && !outcome.truncated) return {};
    QString ja = QStringLiteral("    トラッキングが終了しました．");
    QString en = QStringLiteral("\tTracking ended: ");
    if (outcome.unreadable > 0)
        ja += QStringLiteral("読み込めなかったフレーム %1 個（見失ったフレームとして記録）")
                  .arg(outcome.unreadable);
    // Each arg call binds to the literal just before it, so the numbers fill only this sentence.
    // With 3 unreadable frames, num_frames 1000 and end_frame 900, the line names the 3 frames,
    // then the separator, then 1000 and 900. Without unreadable frames the separator is left out.
    if (outcome.truncated)
        ja += (outcome.unreadable > 0 ? QStringLiteral("，") : QString()) +
              QStringLiteral("ファイルは %1 フレーム中 %2 フレームで途切れています")
                  .arg(num_frames)
                  .arg(outcome.end_frame);
    en += QString::fromStdString(velkor::trackingDamageText(outcome, num_frames));
    if (outcome.unreadable > 0) en += QStringLiteral(" (flagged as lost frames)");
    return form.lang(ja, en);
}

void setEnabledAll(std::initializer_list<QWidget*> widgets, bool enabled) {
    for (QWidget* w : widgets) w->setEnabled(enabled);
}

velkor::ViewButton viewButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return velkor::ViewButton::Left;
    case Qt::RightButton: return velkor::ViewButton::Right;
    case Qt::MiddleButton: return velkor::ViewButton::Middle;
    default: return velkor::ViewButton::Other;
    }
}

}  // namespace

velkor::FishContrast Form1::fishContrast() const {
    return cb_brightfish->isChecked() ? velkor::FishContrast::Bright : velkor::FishContrast::Dark;
}

velkor::TailRule Form1::tailRule() const {
    return cb_tailtip->isChecked() ? velkor::TailRule::Tip : velkor::TailRule::BodyEnd;
}

// Stores the choices in the session so that they are saved with it. A run already going is not
// affected, since its job received its own values when it started.
void Form1::searchChoicesChanged() {
    session.search.bright_fish = cb_brightfish->isChecked();
    session.search.tail_tip = cb_tailtip->isChecked();
    saveSession();
}

void Form1::b_track_exec_Click() {
    if (!session.video.video_set) {
        dialogs()->showMessage(lang(QStringLiteral("-> \"動画を読込んで下さい\""),
                                    QStringLiteral("-> \"A video file must be loaded first")));
        return;
    }

    // A second press cancels. The controls come back at once, without waiting for the worker,
    // while tracking_run_ stays set so that the end notice can still find the run, merge its last
    // frames and complete it.
    if (view_state.tracking_now) {
        showTrackInfo();
        if (tracking_run_) tracking_run_->cancel = true;
        b_track_exec->setText(lang(QStringLiteral("トラッキング実行"), QStringLiteral("Execute tracking")));
        view_state.tracking_now = false;
        view_state.tracking_done = true;
        setEnabledAll({trackBar, gb_boxarea, gb_ROI, gb_determinesize, gb_writingvideo, gb_saveresult,
                       gb_saveparam, panel_playercontrol, checkBox_showmarkers},
                      true);
        checkBox_showmarkers->setChecked(true);
        cb_forclick->setEnabled(true);
        return;
    }

    // A cancelled run may still be finishing its last frame; the new run starts after it.
    finishTrackingRun();

    progressBar->setRange(0, 100);
    trackBar->setEnabled(false);
    textToLog(lang(QStringLiteral("・トラッキングを実行しています．．．"), QStringLiteral("・Now tracking")));

    // Unless each arena was calibrated on its own, the first arena's calibration holds for all.
    if (!arenas_calibrated_)
        for (velkor::Arena& arena : session.arenas) arena.calibration = session.arena().calibration;

    auto run = std::make_shared<TrackingRun>();
    run->id = ++next_run_id;
    // Built only after the calibration loop above, because the job is made from the arenas and has
    // to see the calibrations they end up with.
    run->job =
        velkor::makeTrackingJob(session.video, session.background, session.arenas, cb_usebinval->isChecked());
    run->merger.emplace(session.arenas);
    run->job.search_inside_aquarium = cb_search_inaquarium->isChecked();
    run->job.fish = fishContrast();
    run->job.tail_rule = tailRule();
    // The window must hold the run before the thread starts: the thread gets only a raw pointer,
    // and this member keeps the object alive for it.
    tracking_run_ = run;
    view_state.tracking_now = true;
    // The raw pointer is deliberate in effect: if the thread held a shared pointer, it could drop
    // the last reference itself, and the destructor would then try to join the thread it is
    // running on.
    run->worker = std::thread([this, run = run.get()] {
        bgworker_tracking_DoWork(*run);
        run->finished = true;
        // A percentage of -1 marks the end of the run; drainWorkerNotices treats every negative
        // value that way. The method is given by name as a string, so renaming it means changing
        // this string as well.
        worker_notices_.post(this, "drainWorkerNotices", {WorkerNotices::Worker::Tracking, run->id, -1, {}});
    });

    b_track_exec->setText(lang(QStringLiteral("キャンセル"), QStringLiteral("Cancel")));
    setEnabledAll({gb_boxarea, gb_ROI, gb_determinesize, panel_playercontrol}, false);
}

// Runs on the worker thread and touches no widget. The observer's callbacks refer to the local
// batch, so they may be used only while velkor::tracking is running.
void Form1::bgworker_tracking_DoWork(TrackingRun& run) {
    // Frames tracked since the last progress notice; they travel with it to the window.
    std::vector<velkor::TrackedFrame> batch;
    velkor::TrackingObserver observer;
    observer.tracked = [&batch](const velkor::TrackedFrame& frame) { batch.push_back(frame); };
    observer.progress = [this, &run, &batch](int percent) {
        // Stored before the notice is posted, so that finishTrackingRun can show the latest
        // percentage even when the notice itself is never handled. The exchange empties the batch,
        // so no frame is sent twice.
        run.last_progress = percent;
        worker_notices_.post(this, "drainWorkerNotices",
                             {WorkerNotices::Worker::Tracking, run.id, percent, std::exchange(batch, {})});
    };
    // Written without a lock; the window reads status and outcome only after joining the worker,
    // which makes these writes visible to it.
    run.status = velkor::tracking(run.job, run.cancel, observer, &run.outcome);
}

// Takes all waiting notices at once and handles them in turn, for the three kinds of worker that
// share the queue. An end notice for tracking leads to finishTrackingRun, a progress notice to a
// merge.
void Form1::drainWorkerNotices() {
    for (const WorkerNotices::Notice& notice : worker_notices_.take()) {
        const bool ended = notice.percent < 0;
        switch (notice.worker) {
        case WorkerNotices::Worker::Tracking:
            if (ended)
                trackingRunEnded(notice.run);
            else
                trackingRunProgress(notice.run, notice.percent, notice.frames);
            break;
        case WorkerNotices::Worker::VideoExport:
            if (ended)
                bgworker_writevideo_RunWorkerCompleted();
            else
                bgworker_writevideo_ProgressChanged(notice.percent);
            break;
        case WorkerNotices::Worker::Background:
            if (ended)
                backgroundRunEnded(notice.run);
            else
                backgroundRunProgress(notice.run, notice.percent);
            break;
        }
    }
}

void Form1::trackingRunProgress(int id, int percent, const std::vector<velkor::TrackedFrame>& frames) {
    // Drops a notice whose run has been released or replaced. Its frames were already collected by
    // finishTrackingRun, and merging them into a newer run would mix the results.
    if (!tracking_run_ || tracking_run_->id != id) return;
    // Frames are merged even after a cancel press, since what was tracked before the worker
    // stopped is kept.
    tracking_run_->merger->merge(session.arenas, frames);
    if (!tracking_run_->completed) bgworker_tracking_ProgressChanged(percent);
}

void Form1::trackingRunEnded(int id) {
    if (tracking_run_ && tracking_run_->id == id) finishTrackingRun();
}

void Form1::bgworker_tracking_ProgressChanged(int percent) { progressBar->setValue(percent); }

// Blocks until the worker ends, so a caller that wants a quick stop sets cancel first. With no run
// it does nothing, and callers need not check.
void Form1::finishTrackingRun() {
    // A copy of the pointer rather than a reference, so that the run survives this method even if
    // tracking_run_ is reset or replaced during the completion step.
    const std::shared_ptr<TrackingRun> run = tracking_run_;
    if (!run) return;
    if (run->worker.joinable()) run->worker.join();
    // The worker has posted all it tracked; what still waits in the queue belongs to the results.
    run->merger->merge(session.arenas, worker_notices_.takeFrames(run->id));
    if (!run->completed) {
        // Set before the completion step, not after: should that step lead back here, for example
        // through a dialog that handles events, the run is not completed a second time.
        run->completed = true;
        // Progress notices still queued are dropped from here on; the bar shows the last one.
        if (run->last_progress >= 0) bgworker_tracking_ProgressChanged(run->last_progress);
        bgworker_tracking_RunWorkerCompleted();
    }
    // Released only now because the completion step reads status, outcome and job through
    // tracking_run_. The comparison keeps a newer run from being dropped.
    if (tracking_run_ == run) tracking_run_.reset();
}

// Reports how the run ended and puts the controls back. The cases are tried in order: cancelled,
// refused, damaged video, completed; only the first that fits is logged.
void Form1::bgworker_tracking_RunWorkerCompleted() {
    const velkor::TrackingStatus status =
        tracking_run_ ? tracking_run_->status : velkor::TrackingStatus::EndOfVideo;
    const QString damage =
        tracking_run_ ? trackingDamageLine(*this, tracking_run_->outcome, tracking_run_->job.num_frames)
                      : QString();
    if (status == velkor::TrackingStatus::Cancelled) view_state.tracking_cancelled = true;
    // Worked out before the branches below, because the cancelled branch clears the flag this
    // depends on. A damaged video still counts as run to the end.
    const bool ran_to_end = !view_state.tracking_cancelled && !velkor::trackingRefused(status);
    if (view_state.tracking_cancelled) {
        textToLog(lang(QStringLiteral("    キャンセルされました"),
                       QStringLiteral("\tTracking has been canceled.")));
        view_state.tracking_cancelled = false;
    } else if (velkor::trackingRefused(status)) {
        // A run that could not start is not reported as completed.
        const QString reason = trackingFailureText(*this, status);
        textToLog(lang(QStringLiteral("    "), QStringLiteral("\t")) + reason);
        dialogs()->showMessage(reason);
    } else if (!damage.isEmpty()) {
        textToLog(damage);
    } else {
        textToLog(
            lang(QStringLiteral("    トラッキングが完了しました"), QStringLiteral("\tTracking completed")));
    }
    if (ran_to_end && tracking_run_) {
        const velkor::TrackingOutcome& outcome = tracking_run_->outcome;
        // The last argument is the index of the last frame, counted from 0: a file cut off at
        // end_frame 900 gives 899, a whole video of 1000 frames gives 999.
        reportEmptyArenas(tracking_run_->job.start,
                          (outcome.truncated ? outcome.end_frame : session.video.num_frames) - 1);
    }
    showTrackInfo();
    setEnabledAll({gb_boxarea, gb_ROI, gb_determinesize, gb_detecterror, panel_playercontrol, trackBar},
                  true);
    b_track_exec->setText(lang(QStringLiteral("トラッキング実行"), QStringLiteral("Execute tracking")));
    view_state.tracking_done = true;
    view_state.tracking_now = false;
    checkBox_showmarkers->setEnabled(true);
    checkBox_showmarkers->setChecked(true);
    setEnabledAll({cb_forclick, gb_writingvideo, gb_saveresult, gb_saveparam, gb_ROI}, true);
    if (view_state.target_frame_set)
        drawMarked(true, view_state.sttime, view_state.lsttime, cv::Scalar(255, 30, 0));
    else
        drawMarked(false, 0, 0, cv::Scalar(0, 0, 0));
    errorsAfterRun();
    saveSession();
}

void Form1::closeEvent(QCloseEvent* event) {
    if (tracking_run_) {
        tracking_run_->cancel = true;
        // Merges the frames tracked up to the cancel, so that the saveSession call further down
        // writes them too.
        finishTrackingRun();
    }
    cancelVideoExportWorker();
    // Cancels an automatic background still being built and joins its worker.
    background_run_.reset();
    saveSession();
    event->accept();
}

// Returns true when the caller must give up. On false no run is left: one that was cancelled or
// has finished is joined and merged here, so the caller may change the results without a worker or
// a late merge interfering.
bool Form1::refuseWhileTracking() {
    if (!tracking_run_) return false;
    if (view_state.tracking_now && !tracking_run_->finished) {
        dialogs()->showMessage(
            lang(QStringLiteral("トラッキング実行中です。キャンセルするか終了を待って下さい"),
                 QStringLiteral("Tracking is running. Cancel it or wait until it ends.")));
        return true;
    }
    finishTrackingRun();
    return false;
}

void Form1::markCorrectionPress(int x, int y, Qt::MouseButton button) {
    const velkor::ViewButton which = viewButton(button);
    if (which == velkor::ViewButton::Other) return;
    // While a reference point, the box area or a ROI is being set, clicks do not correct marks.
    if (session.arena().aquarium.setting_reference_point || session.arena().aquarium.setting_box_area ||
        session.rois.setting_roi)
        return;
    // With several arenas a click corrects the fish of the arena under the pointer; one outside
    // every arena corrects nothing.
    const int arena = arenaUnderPointer({x, y});
    if (arena < 0) return;
    velkor::TrackResults& results = session.arenas[arena].results;
    if (!velkor::markCorrectionOpen(session.video, results, view_state)) return;
    // A second run keeps tracking_done true while its worker writes the marks.
    if (refuseWhileTracking()) return;

    const velkor::ViewLayout layout = mainViewLayout();
    // Copied after refuseWhileTracking, which may have merged the last frames of a run into
    // results. An earlier copy would make those frames look like part of this click's correction.
    const velkor::TrackResults before = results;
    const std::set<int> corrected_before = correctedFramesOf(arena);
    // Kept because the player may step forward below, while the correction belongs to the frame
    // that was clicked.
    const int frame = session.video.iframe_now;
    // The view is mapped with the arena it is zoomed to.
    const velkor::MarkCorrection result =
        velkor::correctMark(session.video, session.arenas[focusedArena()].aquarium, results, view_state,
                            cv::Point(x, y), which, layout, cb_forclick->isChecked());

    // The middle button leaves before the correction is recorded; it only steps forward or redraws
    // the bar.
    if (which == velkor::ViewButton::Middle) {
        if (result.step_forward) movePlayerPosForward(1.0);
        if (result.redraw_done_bar) drawMarked(false, 0, 0, cv::Scalar(0, 0, 0));
        return;
    }
    if (result.marked) {
        recordClickCorrection(before, corrected_before, frame, arena);
        showDisp();
    }
    if (result.redraw_done_bar) {
        if (result.done_bar == velkor::DoneBarLook::Target)
            drawMarked(true, view_state.sttime, view_state.lsttime, cv::Scalar(255, 30, 0));
        else
            drawMarked(false, 0, 0, cv::Scalar(0, 0, 0));
    }
    // Comes last, so that the correction is recorded and shown on its own frame before the player
    // moves on.
    if (result.step_forward) movePlayerPosForward(1.0);
}
