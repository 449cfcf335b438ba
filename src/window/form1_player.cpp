/*
 * Moves through the video and paints the main view, the track bar and the done bar. The current
 * frame is session.video.iframe_now: the timer, buttons, slider and error jumps set it, bring the
 * label and slider into line, then redraw the frame marker and the main view. It has to be set
 * before the slider, whose change handler prints it. On the done bar a helper turns each mouse
 * action into an event holding the new target range, the cursor and a repaint flag, which the
 * handler then carries out.
 */
#include <mutex>
#include <set>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

#include "display/bars.h"
#include "display/fitted_view.h"
#include "display/main_view.h"
#include "display/player.h"
#include "display/target_range.h"
#include "display/view_fetch.h"
#include "display/view_fit.h"
#include "window/form1.h"

namespace {

cv::Size viewSize(const velkor::ImageView* view) { return {view->width(), view->height()}; }

// Buttons beyond the three main ones become None, so the bar code needs no case for them.
velkor::BarButton barButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return velkor::BarButton::Left;
    case Qt::RightButton: return velkor::BarButton::Right;
    case Qt::MiddleButton: return velkor::BarButton::Middle;
    default: return velkor::BarButton::None;
    }
}

// Unchanged leaves the cursor as an earlier event set it.
void applyCursor(velkor::ImageView* view, velkor::BarCursor cursor) {
    switch (cursor) {
    case velkor::BarCursor::Arrow: view->setCursor(Qt::ArrowCursor); break;
    case velkor::BarCursor::Hand: view->setCursor(Qt::PointingHandCursor); break;
    case velkor::BarCursor::TextBeam: view->setCursor(Qt::IBeamCursor); break;
    case velkor::BarCursor::Unchanged: break;
    }
}

// The done bar's frames are found on the bar as laid out; a bar grown with the window is read
// at that width.
int laidOutBarX(const velkor::ImageView* bar, int x) {
    if (bar->width() == velkor::kTrackbarWidth) return x;
    // On a bar stretched to twice kTrackbarWidth, a click at x = 300 is read as 150. Without this
    // the frame found would drift further from the mouse the wider the bar is.
    return cvRound(static_cast<double>(x) * velkor::kTrackbarWidth / bar->width());
}

}  // namespace

// ---- Display ----

namespace {

// The main view shows every picture at its own proportions, between bars; the bars stretch.
cv::Mat keepShape(const cv::Mat& image, const velkor::ImageView* view, const velkor::ImageView* main_view) {
    // Bars pass through untouched and are stretched to their view later. An empty picture has no
    // proportions to keep and is left to the fitting functions.
    if (view != main_view || image.empty()) return image;
    return velkor::drawFitted(image, velkor::fitPicture({0, 0, image.cols, image.rows}, viewSize(view)));
}

}  // namespace

// Only Shown changes the view. Damaged writes to the log and leaves the last picture standing;
// other results are passed over silently.
void Form1::DrawMatResizedC3(const cv::Mat& image, velkor::ImageView* view) {
    cv::Mat shown;
    const velkor::ViewFit status =
        velkor::fitToViewC3(keepShape(image, view, pictureBox), viewSize(view), shown);
    if (status == velkor::ViewFit::Damaged) {
        textToLog(lang(QStringLiteral("\n・動画データが破損している可能性があります。\n"),
                       QStringLiteral("\n・Error has been detected !!!.\n")));
        return;
    }
    if (status == velkor::ViewFit::Shown) view->showMat(shown);
}

// Unlike the colour version, this one reports nothing: whatever is not Shown leaves the view as it
// was.
void Form1::DrawMatResizedC1(const cv::Mat& image, velkor::ImageView* view) {
    cv::Mat shown;
    if (velkor::fitToViewC1(keepShape(image, view, pictureBox), viewSize(view), shown) ==
        velkor::ViewFit::Shown)
        view->showMat(shown);
}

// Clears the three parts of the frame cache together, since frameForView trusts the picture only
// along with its number and source.
void Form1::forgetShownFrame() {
    disp_frame_.release();
    disp_frame_index_ = -1;
    disp_frame_video_.reset();
}

// Keeps the last frame, so redraws that stay on it, such as a changed checkbox, need no new fetch.
// The returned cv::Mat shares its pixels with the cache: drawing into it would mark the kept frame
// as well.
cv::Mat Form1::frameForView() {
    const std::shared_ptr<velkor::FrameSource> video = session.video.cap;
    if (!video) return {};
    // The source is compared too, because another video can stand at the same frame number. The
    // cache holds it weakly, so it does not keep a closed video alive.
    if (!disp_frame_.empty() && disp_frame_index_ == session.video.iframe_now &&
        disp_frame_video_.lock() == video)
        return disp_frame_;
    forgetShownFrame();
    cv::Mat frame;
    // A failed fetch is not kept, so the next redraw tries again.
    if (velkor::fetchFrameForView(*video, session.video.iframe_now, frame)) {
        disp_frame_ = frame;
        disp_frame_index_ = session.video.iframe_now;
        disp_frame_video_ = video;
    }
    return frame;
}

// Gathers the checkboxes, the session and the view state into one set of inputs, then composes and
// shows the main view. Whatever changes one of these has to call it for the change to be seen.
void Form1::showDisp() {
    velkor::DisplayChecks checks;
    checks.showoriginal = checkBox_showoriginal->isChecked();
    checks.showboxarea = cb_showboxarea->isChecked();
    checks.showmarkers = checkBox_showmarkers->isChecked();
    checks.showroi = cb_showroi->isChecked();
    checks.zoomin = cb_zoomin->isChecked();
    checks.showrefpoint = cb_showrefpoint->isChecked();

    cv::Mat frame;
    // The frame is fetched only when it is to be shown; otherwise the view is composed with an
    // empty one.
    if (checks.showoriginal) frame = frameForView();
    velkor::ViewInputs in = velkor::makeViewInputs(session.video, session.arena().aquarium, session.rois,
                                                   session.arena().results, view_state, checks, frame);
    velkor::addArenaOverlays(in, session.arenas, session.video.iframe_now, focusedArena());
    // During an arena drag the box being drawn is passed along, so the view can follow the mouse
    // before the arena is set.
    if (arena_drag_ != ArenaDrag::None) {
        in.setting_box_area = true;
        in.drawing_box_area = arena_box_.drawing_box_area;
    }
    in.view = viewSize(pictureBox);
    in.shape = velkor::ViewShape::Fitted;
    in.joints = shownJoints();
    DrawMatResizedC3(velkor::composeMainView(in), pictureBox);
}

void Form1::checkBox_showorigin_CheckedChanged() { showDisp(); }
void Form1::cb_showboxarea_CheckedChanged() { showDisp(); }
void Form1::checkBox_showmarkers_CheckedChanged() { showDisp(); }
void Form1::cb_showroi_CheckedChanged() { showDisp(); }

// ---- Player ----

void Form1::stopPlayback() {
    // Stops the timer and resets the caption together, so that the button keeps saying what a
    // click will do.
    timer->stop();
    b_play->setText(QStringLiteral("Play"));
}

void Form1::showCurrentFrameMarker() {
    DrawMatResizedC3(velkor::currentFrameMarker(view_state.trackbarImg, session.video.iframe_now,
                                                session.video.num_frames),
                     pictureBox_trackbar);
}

// Steps from the slider's position. When the step asks to stop, the frame stays as it is and
// playback ends, but the view is still redrawn.
void Form1::movePlayerPosForward(double n) {
    const velkor::PlayerStep step = velkor::stepForward(trackBar->value(), trackBar->maximum(), n);
    if (step.stop_playback) {
        stopPlayback();
    } else {
        // Comes before setValue, which triggers trackBar_ValueChanged: the handler prints
        // iframe_now and would otherwise show the old number.
        session.video.iframe_now = step.frame;
        label_time->setText(QString::number(session.video.iframe_now));
        trackBar->setValue(step.frame);
    }
    showCurrentFrameMarker();
    showDisp();
}

// The same order as forward, but without a stop case: stepBack just gives the frame to show.
void Form1::movePlayerPosBack(double n) {
    const velkor::PlayerStep step = velkor::stepBack(trackBar->value(), n);
    session.video.iframe_now = step.frame;
    trackBar->setValue(step.frame);
    label_time->setText(QString::number(session.video.iframe_now));
    showCurrentFrameMarker();
    showDisp();
}

void Form1::timer_Tick() { movePlayerPosForward(1); }

void Form1::b_play_Click() {
    if (!timer->isActive()) {
        timer->start();
        b_play->setText(QStringLiteral("Pause"));
    } else {
        stopPlayback();
    }
}

void Form1::b_forward_Click() {
    // Stopped first, or the next tick would carry the view on from the frame stepped to.
    if (timer->isActive()) stopPlayback();
    movePlayerPosForward(1);
}

void Form1::b_backward_Click() {
    if (timer->isActive()) stopPlayback();
    movePlayerPosBack(1);
}

// Here the slider leads and iframe_now follows, the reverse of the stepping methods.
void Form1::trackBar_Scroll() {
    session.video.iframe_now = trackBar->value();
    label_time->setText(QString::number(session.video.iframe_now));
    showCurrentFrameMarker();
    showDisp();
}

// Prints iframe_now and not the slider's value, so code that moves the slider has to update
// iframe_now beforehand.
void Form1::trackBar_ValueChanged() { label_time->setText(QString::number(session.video.iframe_now)); }

// The signal also comes when a button is switched off, so the test lets only the newly chosen
// speed set the interval.
void Form1::radio_pspeed_slow_CheckedChanged() {
    if (radio_pspeed_slow->isChecked())
        timer->setInterval(velkor::timerIntervalFor(velkor::PlaybackSpeed::Slow));
}

void Form1::radio_pspeed_norm_CheckedChanged() {
    if (radio_pspeed_norm->isChecked())
        timer->setInterval(velkor::timerIntervalFor(velkor::PlaybackSpeed::Normal));
}

void Form1::radio_pspeed_fast_CheckedChanged() {
    if (radio_pspeed_fast->isChecked())
        timer->setInterval(velkor::timerIntervalFor(velkor::PlaybackSpeed::Fast));
}

// Searches the error frames of the arena in focus, going on from jump_i, the place reached by the
// last jump.
void Form1::b_skip_ahead_Click() {
    jumpToErrorFrame(velkor::nextErrorFrame(session.arena().results.jump_frame, view_state.jump_i));
}

void Form1::b_skip_back_Click() {
    jumpToErrorFrame(velkor::previousErrorFrame(session.arena().results.jump_frame, view_state.jump_i));
}

void Form1::jumpToErrorFrame(const velkor::JumpStep& jump) {
    // With no further error frame nothing changes, not even jump_i.
    if (!jump.moved) return;
    view_state.jump_i = jump.jump_i;
    session.video.iframe_now = jump.frame;
    // The well at fault comes into focus, and the log says which it is.
    if (const auto wells = error_wells_.find(jump.frame);
        wells != error_wells_.end() && session.arenas.size() > 1) {
        // The first well listed takes the focus, so the list must not be empty. Wells count from 0
        // inside and from 1 in the log: wells 0 and 3 are reported as 1, 4.
        focused_arena_ = wells->second.front();
        table_wells->selectRow(focused_arena_);
        QStringList names;
        for (int n : wells->second) names << QString::number(n + 1);
        textToLog(lang(QStringLiteral("・フレーム %1: 区画 %2"), QStringLiteral("・Frame %1: well %2"))
                      .arg(jump.frame)
                      .arg(names.join(QStringLiteral(", "))));
    }
    trackBar->setValue(jump.frame);
    label_time->setText(QString::number(session.video.iframe_now));
    showCurrentFrameMarker();
    showDisp();
}

// ---- Bars ----

void Form1::drawTrackbarLine(cv::Mat& image, velkor::ImageView* view, int f, cv::Scalar color) {
    // Draws into the caller's image, so the line stays there for later redraws of that image.
    velkor::drawTrackbarLine(image, f, session.video.num_frames, color);
    DrawMatResizedC3(image, view);
}

// Repaints view_state.trackbarImg itself, which showCurrentFrameMarker then uses as the ground for
// its marker.
void Form1::showTrackInfo() {
    velkor::paintTrackInfo(view_state.trackbarImg, lostFrames(), session.video.num_frames);
    DrawMatResizedC3(view_state.trackbarImg, pictureBox_trackbar);
}

// Made at the done bar's present size, using the marks of the arena in focus.
void Form1::drawMarked(bool all, int st, int lst, cv::Scalar color) {
    const velkor::TrackResults& marked = session.arena().results;
    DrawMatResizedC3(velkor::drawMarked(marked.head_marked, marked.tail_marked, session.video.num_frames, all,
                                        st, lst, color, viewSize(pictureBoxDone)),
                     pictureBoxDone);
}

void Form1::refreshDoneBar() {
    DrawMatResizedC3(velkor::refreshedDoneBar(session.video, session.arena().results, view_state),
                     pictureBoxDone);
}

// The current range goes in and the changed one is stored, so the next mouse event carries on from
// it. x is first brought to the laid-out width.
void Form1::pictureBoxDone_MouseDown(int view_x, int, Qt::MouseButton button) {
    const int x = laidOutBarX(pictureBoxDone, view_x);
    const velkor::DoneBarEvent e = velkor::doneBarMouseDown(velkor::targetRangeOf(view_state),
                                                            barButton(button), x, trackBar->maximum());
    velkor::storeTargetRange(view_state, e.state);
    applyCursor(pictureBoxDone, e.cursor);
}

void Form1::pictureBoxDone_MouseMove(int view_x, int, Qt::MouseButtons) {
    const int x = laidOutBarX(pictureBoxDone, view_x);
    const velkor::TrackResults& marked = session.arena().results;
    const velkor::DoneBarEvent e = velkor::doneBarMouseMove(
        velkor::targetRangeOf(view_state), marked.head_marked, marked.tail_marked, x, trackBar->maximum());
    applyCursor(pictureBoxDone, e.cursor);
    // The event is applied before the repaint flag is looked at, since this handler does not call
    // storeTargetRange; the flag decides only whether the result is drawn.
    const cv::Mat bar = velkor::applyDoneBarEvent(session.video, session.arena().results, view_state, e);
    if (e.repaint) DrawMatResizedC3(bar, pictureBoxDone);
}

void Form1::pictureBoxDone_MouseUp(int view_x, int, Qt::MouseButton) {
    const int x = laidOutBarX(pictureBoxDone, view_x);
    // Unlike the press, the release is also given the number of frames, next to the slider's
    // maximum.
    const velkor::DoneBarEvent e = velkor::doneBarMouseUp(velkor::targetRangeOf(view_state), x,
                                                          trackBar->maximum(), session.video.num_frames);
    velkor::storeTargetRange(view_state, e.state);
    applyCursor(pictureBoxDone, e.cursor);
}

void Form1::pictureBoxDone_MouseClick(int, int, Qt::MouseButton button) {
    const velkor::DoneBarEvent e =
        velkor::doneBarMouseClick(velkor::targetRangeOf(view_state), barButton(button));
    // Stored before the log text is built, because that text reads sttime and lsttime from
    // view_state and would otherwise name the old range.
    velkor::storeTargetRange(view_state, e.state);
    if (e.log_target) {
        textToLog(lang(
            QString::fromStdString(velkor::targetFramesLogText(view_state.sttime, view_state.lsttime, false)),
            QString::fromStdString(
                velkor::targetFramesLogText(view_state.sttime, view_state.lsttime, true))));
    }
    if (e.repaint)
        DrawMatResizedC3(velkor::applyDoneBarEvent(session.video, session.arena().results, view_state, e),
                         pictureBoxDone);
}

// There is no position to pass on. As in the move handler, the event is applied in either case and
// drawn only on request.
void Form1::pictureBoxDone_MouseLeave() {
    const velkor::DoneBarEvent e = velkor::doneBarMouseLeave(velkor::targetRangeOf(view_state));
    const cv::Mat bar = velkor::applyDoneBarEvent(session.video, session.arena().results, view_state, e);
    if (e.repaint) DrawMatResizedC3(bar, pictureBoxDone);
}
