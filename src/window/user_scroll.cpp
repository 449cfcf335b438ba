#include "window/user_scroll.h"

#include <memory>

#include <QSlider>

namespace velkor {

// Qt reports the user's action before it applies the new value, so the call waits for
// valueChanged.
void connectUserScroll(QSlider* slider, QObject* context, std::function<void()> scroll) {
    auto pending = std::make_shared<bool>(false);
    QObject::connect(slider, &QAbstractSlider::actionTriggered, context, [slider, pending, scroll](int) {
        if (slider->sliderPosition() == slider->value())
            scroll();
        else
            *pending = true;
    });
    QObject::connect(slider, &QAbstractSlider::valueChanged, context, [pending, scroll](int) {
        if (*pending) {
            *pending = false;
            scroll();
        }
    });
}

}  // namespace velkor
