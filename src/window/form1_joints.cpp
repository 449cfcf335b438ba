/*
 * Computes joints along a fish's midline for tracked frames and keeps them in joints_, together
 * with the head and tail they were computed from. One button handles just the shown frame; the
 * other builds a JointsRun that jointsChunk works through in timed slices until endJointsRun
 * closes it. Both paths call startJointsOfFocusedWell before storing, which ties joints_ to one
 * video and one arena. The readers, validJoints and shownJoints, return nothing once that video is
 * no longer the session's.
 */
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "window/form1.h"

namespace {

// Keeps target's enabled state equal to source's whenever source's changes (its own or through a
// parent), with an extra condition; the groups revived here follow the groups they belong with.
class EnabledFollower : public QObject {
public:
    // Making target the parent ties the follower's lifetime to it, so the bare new in
    // createJointsControls needs no matching delete.
    EnabledFollower(QWidget* source, QWidget* target, std::function<bool()> extra)
        : QObject(target), source_(source), target_(target), extra_(std::move(extra)) {
        source->installEventFilter(this);
        // The filter hears only later changes, so the starting state has to be set once by hand.
        apply();
    }
    // The extra condition is read only when this runs. A change in the condition alone triggers
    // nothing, which is why starting and ending a run also set gb_bonecalc directly.
    void apply() { target_->setEnabled(source_->isEnabled() && extra_()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == source_ && event->type() == QEvent::EnabledChange) apply();
        // Returning false lets source still handle its own event.
        return false;
    }

private:
    QWidget* source_;
    QWidget* target_;
    std::function<bool()> extra_;
};

}  // namespace

// A run over all tracked frames, done in slices on the window thread so the window stays usable.
// It reads its own capture of the file, so the player's fetches do not move its position.
struct Form1::JointsRun {
    std::vector<int> frames;
    // An index into frames, not a frame number: with frames {4, 9, 12} and next at 1, the next
    // fetch is frame 9.
    std::size_t next = 0;
    int count = velkor::kDefaultJoints;
    int computed = 0;
    cv::Mat background;
    velkor::TrackResults results;
    std::shared_ptr<velkor::FrameSource> source;
    // Held weakly because it is only compared with the session's video, to notice a change between
    // slices.
    std::weak_ptr<velkor::FrameSource> video;
    velkor::MidlineRule rule;
};

void Form1::createJointsControls() {
    label_numjoints = new QLabel(gb_bonecalc);
    label_numjoints->setObjectName(QStringLiteral("label_numjoints"));
    label_numjoints->move(232, 20);
    setControlText(QStringLiteral("label_numjoints"), QStringLiteral("骨格点の数"));
    bonecalc_num_joints = new QSpinBox(gb_bonecalc);
    bonecalc_num_joints->setObjectName(QStringLiteral("bonecalc_num_joints"));
    bonecalc_num_joints->setGeometry(232, 38, 56, 22);
    // The range is set before the value, since setValue clamps to the range in force.
    bonecalc_num_joints->setRange(velkor::kMinJoints, velkor::kMaxJoints);
    bonecalc_num_joints->setValue(velkor::kDefaultJoints);

    // The reference point is set on the video like the box; the joints need tracked frames.
    new EnabledFollower(gb_boxarea, gb_referencepoint, [] { return true; });
    // The extra condition keeps the group off if gb_detecterror is enabled again in the middle of
    // a run.
    new EnabledFollower(gb_detecterror, gb_bonecalc, [this] { return !computingJoints(); });
    connect(b_getbone_all, &QAbstractButton::clicked, this, &Form1::b_getbone_all_Click);
    connect(b_getbone_frame, &QAbstractButton::clicked, this, &Form1::b_getbone_frame_Click);
}

int Form1::jointsArena() const {
    // Arenas can be removed after the joints were computed. With joints_arena_ at 3 and two arenas
    // left, index 0 is used, so the result can index session.arenas.
    return joints_arena_ < static_cast<int>(session.arenas.size()) ? joints_arena_ : 0;
}

std::map<int, std::vector<cv::Point2d>> Form1::validJoints() const {
    // An expired weak pointer locks to null and would equal a null cap, so the missing video is
    // tested first.
    if (!session.video.cap || joints_video_.lock() != session.video.cap) return {};
    return velkor::currentJoints(joints_, session.arenas[std::size_t(jointsArena())].results);
}

std::vector<velkor::MidlinesByFrame> Form1::jointsPerArena() const {
    // The joints sit at their arena's index with empty maps before them: for arena 2 the vector
    // has three entries and only the last is filled.
    std::vector<velkor::MidlinesByFrame> out(std::size_t(jointsArena()) + 1);
    out.back() = validJoints();
    return out;
}

std::vector<cv::Point2d> Form1::shownJoints() const {
    const int f = session.video.iframe_now;
    if (!session.video.cap || joints_video_.lock() != session.video.cap) return {};
    const velkor::TrackResults& results = session.arenas[std::size_t(jointsArena())].results;
    const auto it = joints_.find(f);
    if (it == joints_.end() || !results.head_marked.count(f)) return {};
    // Joints fit only the ends they were computed from, so a frame whose head or tail has since
    // been moved or swapped shows none.
    if (results.headAt(f) != it->second.head || results.tailAt(f) != it->second.tail) return {};
    return it->second.points;
}

velkor::MidlineRule Form1::midlineRule() const {
    return {tailRule(), session.arenas[std::size_t(focusedArena())].calibration.size_fish, fishContrast()};
}

void Form1::startJointsOfFocusedWell() {
    // The joints belong to one well at a time: the one in focus when they are computed.
    if (joints_video_.lock() != session.video.cap || joints_arena_ != focusedArena()) joints_.clear();
    // Stored after the comparison above, which needs the previous owner. Repeated calls for the
    // same video and well keep the joints of other frames.
    joints_video_ = session.video.cap;
    joints_arena_ = focusedArena();
}

bool Form1::hasTrackedFrames() {
    if (session.video.cap && !session.arena().results.head_marked.empty()) return true;
    dialogs()->showMessage(
        lang(QStringLiteral("トラッキング結果がありません"), QStringLiteral("No tracking results")));
    return false;
}

namespace {

bool haveBackground(Form1& f) {
    if (f.session.background.background_set && !f.session.background.bcgdImg.empty()) return true;
    f.dialogs()->showMessage(
        f.lang(QStringLiteral("背景画像がありません"), QStringLiteral("No background image")));
    return false;
}

}  // namespace

void Form1::b_getbone_all_Click() {
    if (computingJoints() || refuseWhileTracking() || !hasTrackedFrames() || !haveBackground(*this)) return;
    auto run = std::make_shared<JointsRun>();
    // Opened before startJointsOfFocusedWell, so a failure here leaves the existing joints as they
    // were.
    run->source = session.video.cap->openCopy();
    if (!run->source) {
        dialogs()->showMessage(
            lang(QStringLiteral("動画を読めません"), QStringLiteral("The video cannot be read")));
        return;
    }
    startJointsOfFocusedWell();
    const velkor::TrackResults& results = session.arenas[std::size_t(joints_arena_)].results;
    run->frames.assign(results.head_marked.begin(), results.head_marked.end());
    run->count = bonecalc_num_joints->value();
    run->rule = midlineRule();
    // Assigning a cv::Mat shares its pixels; the clone keeps the run on one background even if the
    // session's image is redrawn in place.
    run->background = session.background.bcgdImg.clone();
    run->results = results;
    run->video = session.video.cap;
    joints_run_ = run;
    gb_bonecalc->setEnabled(false);
    progressBar->setValue(0);
    textToLog(lang(QStringLiteral("・骨格点を計算しています"), QStringLiteral("・Computing the joints")));
    QTimer::singleShot(0, this, &Form1::jointsChunk);
}

void Form1::jointsChunk() {
    // This local pointer keeps the run alive after endJointsRun resets joints_run_.
    const std::shared_ptr<JointsRun> run = joints_run_;
    if (!run) return;
    if (run->video.lock() != session.video.cap) {
        endJointsRun(false);
        return;
    }
    // Slices of about 40 ms keep the window responsive at a small cost per slice.
    QElapsedTimer slice;
    slice.start();
    cv::Mat frame;
    // The time is checked between frames, so a slice can overrun by the length of one frame's
    // work.
    while (run->next < run->frames.size() && slice.elapsed() < 40) {
        // next moves on before the fetch, so an unreadable frame is skipped rather than tried
        // again forever.
        const int f = run->frames[run->next++];
        if (!run->source->fetchFrame(f, frame).ok()) continue;
        const cv::Point head = run->results.headAt(f), tail = run->results.tailAt(f);
        velkor::Joints j = velkor::frameJoints(frame, run->background, head, tail, run->count, run->rule);
        if (j.points.empty()) continue;
        joints_[f] = {head, tail, std::move(j.points)};
        ++run->computed;
    }
    // Multiplying before dividing keeps the integer percentage: 50 of 200 frames give 25. The max
    // guards against dividing by zero.
    progressBar->setValue(static_cast<int>(100 * run->next / std::max<std::size_t>(1, run->frames.size())));
    if (run->next < run->frames.size()) {
        QTimer::singleShot(0, this, &Form1::jointsChunk);
        return;
    }
    endJointsRun(true);
}

void Form1::endJointsRun(bool completed) {
    // Read before the reset below, which may destroy the run and its count.
    const int computed = joints_run_ ? joints_run_->computed : 0;
    joints_run_.reset();
    gb_bonecalc->setEnabled(gb_detecterror->isEnabled());
    if (completed) {
        textToLog(lang(
            QStringLiteral("・骨格点を計算しました: ") + QString::number(computed) +
                QStringLiteral("フレーム"),
            QStringLiteral("・Joints computed: ") + QString::number(computed) + QStringLiteral(" frames")));
    } else {
        textToLog(lang(QStringLiteral("・動画が変わったため骨格点の計算を中止しました"),
                       QStringLiteral("・The video changed; the joints were not finished")));
    }
    showDisp();
}

void Form1::b_getbone_frame_Click() {
    if (computingJoints() || refuseWhileTracking() || !hasTrackedFrames() || !haveBackground(*this)) return;
    const int f = session.video.iframe_now;
    const velkor::TrackResults& results = session.arenas[std::size_t(focusedArena())].results;
    if (!results.head_marked.count(f)) {
        dialogs()->showMessage(lang(QStringLiteral("表示フレームはトラッキングされていません"),
                                    QStringLiteral("The frame shown has not been tracked")));
        return;
    }
    cv::Mat frame;
    // This reads through the session's own source, and returns before joints_ is touched if the
    // frame cannot be read.
    if (!session.video.cap->fetchFrame(f, frame).ok()) return;
    startJointsOfFocusedWell();
    const cv::Point head = results.headAt(f), tail = results.tailAt(f);
    velkor::Joints j = velkor::frameJoints(frame, session.background.bcgdImg, head, tail,
                                           bonecalc_num_joints->value(), midlineRule());
    if (!j.points.empty()) joints_[f] = {head, tail, std::move(j.points)};
    textToLog(lang(QStringLiteral("・骨格点を計算しました: フレーム ") + QString::number(f),
                   QStringLiteral("・Joints computed for frame ") + QString::number(f)));
    showDisp();
}
