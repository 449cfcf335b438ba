/*
 * Shows a matrix in a widget of fixed size and turns mouse events into signals in view
 * coordinates. showMat replaces both the matrix and the QImage made from it and asks for a
 * repaint; a click is worked out from the buttons remembered at the press.
 */
#include "window/image_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace velkor {

ImageView::ImageView(int width, int height, QWidget* parent) : QWidget(parent) {
    setFixedSize(width, height);
    // Reports moves even when no button is held.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent has to cover all of it; the
    // fill there does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::showMat(const cv::Mat& mat) {
    // An empty or unsupported matrix clears the view to the background colour.
    if (mat.empty() || mat.depth() != CV_8U || (mat.channels() != 3 && mat.channels() != 1)) {
        image_ = QImage();
        shown_ = cv::Mat();
        update();
        return;
    }
    shown_ = mat.clone();
    const QImage::Format format = shown_.channels() == 3 ? QImage::Format_BGR888 : QImage::Format_Grayscale8;
    // The wrapper borrows shown_'s pixels; copy() detaches so the image owns its buffer.
    image_ =
        QImage(shown_.data, shown_.cols, shown_.rows, static_cast<qsizetype>(shown_.step), format).copy();
    update();
}

void ImageView::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

cv::Mat ImageView::shown() const { return shown_.clone(); }

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (!image_.isNull()) painter.drawImage(rect(), image_);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    pressed_in_view_ |= event->button();
    const QPoint p = event->position().toPoint();
    emit mousePressed(p.x(), p.y(), event->button());
}

// Leaves pressed_in_view_ alone, so the release that follows makes no second click.
void ImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit mousePressed(p.x(), p.y(), event->button());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit mouseMoved(p.x(), p.y(), event->buttons());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Tested before the button is cleared from the set, or no release would count as a click.
    const bool clicked = pressed_in_view_.testFlag(event->button()) && rect().contains(p);
    pressed_in_view_ &= ~Qt::MouseButtons(event->button());
    if (clicked) emit mouseClicked(p.x(), p.y(), event->button());
    emit mouseReleased(p.x(), p.y(), event->button());
}

void ImageView::leaveEvent(QEvent*) { emit mouseLeft(); }

}  // namespace velkor
