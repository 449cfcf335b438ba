#include <algorithm>
#include <cmath>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include "display/view_fit.h"
#include "window/form1.h"

namespace {

// The smallest window is the laid-out one; everything in the client area is placed relative to it.
constexpr int kMinimumWidth = 1150;
constexpr int kMinimumHeight = 695;
// Controls from this x on belong to the right column, under and beside the main view.
constexpr int kRightColumnX = 496;

// Text boxes keep their keys, and so does any slider but the frame slider (the calibration's
// threshold slider moves with the arrows).
bool keepsItsKeys(const QWidget* focus, const QWidget* frame_slider) {
    if (!focus) return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QTextEdit*>(focus))
        return true;
    if (qobject_cast<const QAbstractSlider*>(focus)) return focus != frame_slider;
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return combo && combo->isEditable();
}

// Hands the player keys pressed anywhere in the window to Form1::playerKey.
class PlayerKeys : public QObject {
public:
    explicit PlayerKeys(Form1* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != form_ || keepsItsKeys(widget, form_->trackBar)) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (others != Qt::NoModifier) return false;
        return form_->playerKey(key->key(), key->modifiers());
    }

private:
    Form1* form_;
};

}  // namespace

velkor::ViewLayout Form1::mainViewLayout() const {
    // Zoomed only when the box can be zoomed to, as the composed view is.
    return {{pictureBox->width(), pictureBox->height()},
            cb_zoomin->isChecked() && velkor::zoomableBox(zoomBox()),
            velkor::ViewShape::Fitted};
}

void Form1::setUpResizingAndKeys() {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);
    setAcceptDrops(true);

    base_geometry_.clear();
    for (QWidget* child : centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        base_geometry_.emplace_back(child, child->geometry());

    // The player keys are looked at before the focused control sees them (a button would take
    // Space, the slider the arrows), but only taken when the player can use them.
    qApp->installEventFilter(new PlayerKeys(this));
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    relayout();
}

void Form1::relayout() {
    if (base_geometry_.empty()) return;
    const int dx = std::max(0, width() - kMinimumWidth);
    const int dy = std::max(0, height() - kMinimumHeight);
    const QSize old_view = pictureBox->size();
    QRect view_base;
    for (const auto& [widget, base] : base_geometry_)
        if (widget == pictureBox) view_base = base;
    // The main view takes the room; what lies under it moves down and spreads with its width.
    const double spread = static_cast<double>(view_base.width() + dx) / view_base.width();
    for (const auto& [widget, base] : base_geometry_) {
        if (widget == pictureBox) {
            pictureBox->setFixedSize(base.width() + dx, base.height() + dy);
        } else if (widget == log_viewer) {
            widget->setGeometry(base.adjusted(0, 0, 0, dy));
        } else if (base.x() < kRightColumnX) {
            widget->move(base.x(), base.y() + dy);
        } else if (widget == pictureBoxDone || widget == pictureBox_trackbar) {
            static_cast<velkor::ImageView*>(widget)->setFixedSize(base.width() + dx, base.height());
            widget->move(base.x(), base.y() + dy);
        } else if (widget == trackBar) {
            widget->setGeometry(base.x(), base.y() + dy, base.width() + dx, base.height());
        } else if (widget == label_numframes) {
            widget->move(base.x() + dx, base.y() + dy);
        } else {
            const double from_view = base.x() - view_base.x();
            widget->move(view_base.x() + static_cast<int>(std::lround(from_view * spread)), base.y() + dy);
        }
    }
    if (pictureBox->size() == old_view || !session.video.video_set) return;
    // Composed again at the new size rather than the old picture stretched.
    if (session.arena().calibration.setting_size)
        trackBar_sizebinary_Scroll();
    else
        showDisp();
}

bool Form1::playerKey(int key, Qt::KeyboardModifiers modifiers) {
    if (!session.video.video_set || !panel_playercontrol->isEnabled() || !trackBar->isEnabled()) return false;
    if (keepsItsKeys(QApplication::focusWidget(), trackBar)) return false;
    const int step = modifiers.testFlag(Qt::ShiftModifier) ? 10 : 1;
    switch (key) {
    case Qt::Key_Space: b_play_Click(); return true;
    case Qt::Key_Right: {
        if (timer->isActive()) stopPlayback();
        // Ten frames, or as many as are left; on the last frame the step stops as ">" does.
        const int left = trackBar->maximum() - trackBar->value();
        movePlayerPosForward(std::clamp(left, 1, step));
        return true;
    }
    case Qt::Key_Left:
        if (timer->isActive()) stopPlayback();
        movePlayerPosBack(step);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (timer->isActive()) stopPlayback();
        trackBar->setValue(key == Qt::Key_Home ? trackBar->minimum() : trackBar->maximum());
        trackBar_Scroll();
        return true;
    default: return false;
    }
}

namespace {

// The one local file or folder a drag carries, or an empty string.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (b_loadvideofile->isEnabled() && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    // Where the load button cannot be pressed, nothing can be dropped either.
    if (path.isEmpty() || !b_loadvideofile->isEnabled()) return;
    event->acceptProposedAction();
    if (refuseWhileTracking()) return;
    if (QFileInfo(path).isDir())
        loadImageFolder(path);
    else
        loadVideoFile(path);
}
