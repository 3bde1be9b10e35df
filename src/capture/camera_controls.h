#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "model/window_text.h"
#include "platform/video_devices.h"

namespace quorvel {

// Each camera control under its key in the settings file and its name in the window.
struct CameraControlName {
    CameraControlId id;
    std::string_view key;
    std::string_view shown;  // UTF-8, before translation
};

inline constexpr std::array<CameraControlName, 6> CAMERA_CONTROL_NAMES = {{
    {CameraControlId::AutoFocus, "focus_auto", QUORVEL_WINDOW_TEXT("quorvel::Ui", "オートフォーカス")},
    {CameraControlId::Focus, "focus", QUORVEL_WINDOW_TEXT("quorvel::Ui", "フォーカス")},
    {CameraControlId::AutoExposure, "exposure_auto", QUORVEL_WINDOW_TEXT("quorvel::Ui", "露出モード")},
    {CameraControlId::Exposure, "exposure", QUORVEL_WINDOW_TEXT("quorvel::Ui", "露出")},
    {CameraControlId::Brightness, "brightness", QUORVEL_WINDOW_TEXT("quorvel::Ui", "明るさ")},
    {CameraControlId::Zoom, "zoom", QUORVEL_WINDOW_TEXT("quorvel::Ui", "ズーム")},
}};

inline const CameraControlName& name_of(CameraControlId id) {
    return CAMERA_CONTROL_NAMES[static_cast<std::size_t>(id)];
}

inline std::optional<CameraControlId> control_keyed(std::string_view key) {
    for (const CameraControlName& name : CAMERA_CONTROL_NAMES)
        if (name.key == key) return name.id;
    return std::nullopt;
}

// Whether the camera takes `value` for `control`: within its range, on its steps, and one of
// its menu entries for a menu.
bool takes_value(const CameraControl& control, int value);

}  // namespace quorvel
