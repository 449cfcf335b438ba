/*
 * Makes a background image from the video on a worker thread while the window stays usable. The
 * click handler fills a BackgroundRun and starts the thread, which reports progress and its end
 * through worker_notices_. The window then joins the worker and takes over the image only if the
 * build succeeded and still fits the loaded video. background_run_ is non-null exactly while a
 * build is pending, and the run's id separates its notices from those of earlier runs.
 */
#include <atomic>
#include <thread>
#include <utility>

#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>

#include "setup/auto_background.h"
#include "window/form1.h"

// One automatic background build: the worker thread and what it shares with the window. The
// worker reads source and options and writes result before it ends.
struct Form1::BackgroundRun {
    int id = 0;
    // Shared ownership keeps the source alive for the worker even if the window loads another
    // video meanwhile.
    std::shared_ptr<velkor::FrameSource> source;
    cv::Size frame_size;
    velkor::AutoBackgroundOptions options;
    // The one member that both threads may touch during the build, hence atomic.
    std::atomic<bool> cancel{false};
    velkor::AutoBackgroundResult result;  // read by the window only after the join
    std::thread worker;

    // A window closed during a build must not leave a worker posting to it.
    ~BackgroundRun() {
        // Set before the join, so that the wait need not last for the whole build. After
        // finishBackgroundRun the thread is no longer joinable, and joining it again would throw.
        cancel = true;
        if (worker.joinable()) worker.join();
    }
};

namespace {

// Changed only in the click handler, so it needs no lock. The first run gets id 1.
int next_background_run = 0;

// Built gives an empty text. Leaving out a default case lets the compiler warn when a new status
// has no text.
QString backgroundFailureText(const Form1& form, velkor::AutoBackgroundStatus status) {
    switch (status) {
    case velkor::AutoBackgroundStatus::Built: break;
    case velkor::AutoBackgroundStatus::CannotOpen:
    case velkor::AutoBackgroundStatus::EmptyRange:
    case velkor::AutoBackgroundStatus::TooFewFrames:
    case velkor::AutoBackgroundStatus::FramesDiffer:
        return form.lang(
            QStringLiteral("・動画のフレームを読み込めないため背景画像を自動作成できませんでした．"),
            QStringLiteral("・The background could not be made: the video's frames could not be read."));
    case velkor::AutoBackgroundStatus::Cancelled:
        return form.lang(QStringLiteral("・背景画像の自動作成を中止しました．"),
                         QStringLiteral("・Making the background was stopped."));
    }
    return {};
}

}  // namespace

void Form1::b_autobackground_Click() {
    if (background_run_) return;
    if (!session.video.video_set || !session.video.cap) {
        dialogs()->showMessage(lang(QStringLiteral("はじめに動画ファイルを読み込んで下さい．"),
                                    QStringLiteral("Load a video file first.")));
        return;
    }
    if (refuseWhileTracking()) return;

    // All inputs are copied into the run before the thread starts, so the worker never reads the
    // window's controls or the session.
    auto run = std::make_shared<BackgroundRun>();
    run->id = ++next_background_run;
    run->source = session.video.cap;
    run->frame_size = cv::Size(session.video.width0, session.video.height0);
    run->options.fish = fishContrast();
    // The frames being tracked are the ones the background must fit.
    if (view_state.target_frame_set) {
        run->options.first = view_state.sttime;
        run->options.last = view_state.lsttime;
    }
    background_run_ = run;
    b_autobackground->setEnabled(false);
    b_createbackground->setEnabled(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    textToLog(lang(QStringLiteral("・背景画像を自動作成しています．．．"),
                   QStringLiteral("・Making the background from frames spread over the video...")));
    // The worker gets a plain pointer on purpose. If it held a shared_ptr, it could release the
    // last reference, and the destructor would then try to join the thread it runs on. The pointer
    // stays valid because the run's destructor waits for the worker.
    run->worker = std::thread([this, run = run.get()] {
        const int id = run->id;
        run->result =
            velkor::autoBackground(*run->source, run->options, run->cancel, [this, id](int percent) {
                worker_notices_.post(this, "drainWorkerNotices",
                                     {WorkerNotices::Worker::Background, id, percent, {}});
            });
        // Posted last, after result is written, with -1 in place of a percentage to mark the end.
        worker_notices_.post(this, "drainWorkerNotices", {WorkerNotices::Worker::Background, id, -1, {}});
    });
}

// A notice can still be queued when its run is over, so one with another id must not move the bar
// of the current build.
void Form1::backgroundRunProgress(int id, int percent) {
    if (background_run_ && background_run_->id == id) progressBar->setValue(percent);
}

void Form1::backgroundRunEnded(int id) {
    if (background_run_ && background_run_->id == id) finishBackgroundRun();
}

void Form1::finishBackgroundRun() {
    // Emptying background_run_ first makes a second call return at the null check and allows a new
    // build. The local pointer keeps the run alive until this function ends.
    const std::shared_ptr<BackgroundRun> run = std::exchange(background_run_, nullptr);
    if (!run) return;
    // The join guarantees that everything the worker wrote to result is visible here, so it must
    // come before the first read.
    if (run->worker.joinable()) run->worker.join();
    b_autobackground->setEnabled(true);
    b_createbackground->setEnabled(true);
    const velkor::AutoBackgroundResult& r = run->result;
    // A failed or stopped build leaves the session's previous background untouched.
    if (r.status != velkor::AutoBackgroundStatus::Built) {
        textToLog(backgroundFailureText(*this, r.status));
        return;
    }
    // Another video may have been loaded meanwhile; tracking needs the frame size of the one shown.
    const bool same_video = session.video.video_set && session.video.cap &&
                            session.video.cap->name() == run->source->name() &&
                            r.background.size() == cv::Size(session.video.width0, session.video.height0);
    if (!same_video) {
        textToLog(
            lang(QStringLiteral("・別の動画が読み込まれたため，自動作成した背景画像は使いません．"),
                 QStringLiteral(
                     "・Another video was loaded; the background made for the previous one is not used.")));
        return;
    }
    // The image and its flag are set together, because other code tests the flag before it uses
    // the image.
    session.background.bcgdImg = r.background;
    session.background.background_set = true;
    gb_boxarea->setEnabled(true);
    b_savebcgdimage->setEnabled(true);
    progressBar->setValue(100);
    textToLog(lang(QStringLiteral("・背景画像を自動作成しました（"),
                   QStringLiteral("・A background image has been made (")) +
              QString::fromStdString(velkor::describeAutoBackground(r)) +
              lang(QStringLiteral("）．\n    →トラッキングタブにてサイズ指定"), QStringLiteral(")")));
    // A fish that never left its place stays in the background: the user hears where.
    for (const cv::Rect& p : r.held)
        textToLog(
            lang(
                QStringLiteral("・魚がフレーム %1-%2 の間ずっと x %3-%4, y %5-%6 から動かないため，背景画像に"
                               "残っています．そこでは魚を見つけられないことがあります．"),
                QStringLiteral("・A fish never leaves x %3-%4, y %5-%6 in frames %1-%2: the background "
                               "holds it there and the search may not find it."))
                .arg(r.first)
                .arg(r.last)
                .arg(p.x)
                .arg(p.x + p.width - 1)
                .arg(p.y)
                .arg(p.y + p.height - 1));
    DrawMatResizedC1(session.background.bcgdImg, pictureBox);
}
