#pragma once

#include <functional>

class QObject;
class QSlider;

namespace velkor {

// Calls scroll for moves of the slider by the user (mouse or keyboard) only, after the slider's
// value has taken the new position; a move that leaves the value where it was (at either end)
// reports at once. Programmatic value changes never report.
void connectUserScroll(QSlider* slider, QObject* context, std::function<void()> scroll);

}  // namespace velkor
