#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <opencv2/core.hpp>

namespace velkor {

// A picture box of fixed size: paints the last image shown (stretched to the view, as the
// display code resizes it to the view first anyway) over a background colour, and reports mouse
// events in view coordinates.
class ImageView : public QWidget {
    Q_OBJECT
public:
    ImageView(int width, int height, QWidget* parent = nullptr);

    // 8-bit, three channels in blue-green-red order, or one grey channel; the pixels are copied.
    void showMat(const cv::Mat& mat);
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }

    QImage image() const { return image_; }
    cv::Mat shown() const;

signals:
    void mousePressed(int x, int y, Qt::MouseButton button);
    void mouseMoved(int x, int y, Qt::MouseButtons buttons);
    void mouseReleased(int x, int y, Qt::MouseButton button);
    // Press and release of the same button inside the view, reported before mouseReleased; the
    // second press of a double-click makes no click of its own.
    void mouseClicked(int x, int y, Qt::MouseButton button);
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage image_;
    cv::Mat shown_;
    QColor background_{Qt::black};
    Qt::MouseButtons pressed_in_view_;
};

}  // namespace velkor
