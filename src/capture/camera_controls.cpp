/*
 * Checks a control value against the range first, then the menu entries or the step.
 */
#include "capture/camera_controls.h"

#include <algorithm>

namespace quorvel {

bool takes_value(const CameraControl& control, int value) {
    if (value < control.minimum || value > control.maximum) return false;
    if (control.kind == CameraControl::Kind::Menu)
        return std::any_of(control.menu.begin(), control.menu.end(),
                           [value](const auto& item) { return item.first == value; });
    // Widened because the subtraction can overflow an int. Minimum 3, step 5: 8 passes, 10 fails.
    const long long from_minimum = static_cast<long long>(value) - control.minimum;
    return control.step <= 1 || from_minimum % control.step == 0;
}

}  // namespace quorvel
