/*
 * Carries the chosen camera, its mode and its control values between the JSON settings document
 * and Settings. On reading, the three keys are handled independently: a camera or a mode is parsed
 * whole into an optional and assigned only if every part is usable, while controls are taken or
 * refused one by one. What is refused goes to the caller's list as its key and its JSON text, and
 * Settings keeps what it held. Writing leaves out whatever reading would fill in by itself.
 */
#include "results/camera_settings.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "capture/camera_controls.h"
#include "results/settings.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// Beyond any camera made, and far beyond what a mistyped value would give.
constexpr int MAX_MODE_SIDE = 16384;
constexpr double MAX_MODE_FPS = 1000;
constexpr std::size_t FOURCC_LENGTH = 4;

const char* const CAMERA_KEY = "camera";
const char* const MODE_KEY = "camera_mode";
const char* const CONTROLS_KEY = "camera_controls";

// Keeps absent and wrong apart: a missing member gives an empty string, one of another type gives
// nothing, so callers can accept the first and refuse the second.
std::optional<std::string> text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<ChosenCamera> camera_of(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto name = text_member(value, "name");
    const auto path = text_member(value, "device");
    const auto bus = text_member(value, "bus_info");
    if (!name || !path || !bus) return std::nullopt;
    ChosenCamera camera{*name, *path, *bus};
    // Text members that are all well formed can still leave an empty camera; it is refused, as
    // write_camera_keys would never write one.
    if (camera.empty()) return std::nullopt;
    return camera;
}

// Takes JSON integers only, so 640.0 is refused. `high` must not be negative, as it is cast to
// unsigned below, and both bounds must fit an int.
std::optional<int> whole_number(const Json& value, long long low, long long high) {
    if (!value.is_number_integer() && !value.is_number_unsigned()) return std::nullopt;
    // Checked before the signed conversion: 18446744073709551615 would turn into -1 there and pass
    // as a control value.
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() > static_cast<unsigned long long>(high))
        return std::nullopt;
    const long long number = value.get<long long>();
    if (number < low || number > high) return std::nullopt;
    return static_cast<int>(number);
}

std::optional<VideoMode> mode_of(const Json& value) {
    if (!value.is_object() || !value.contains("width") || !value.contains("height"))
        return std::nullopt;
    const auto width = whole_number(value["width"], 1, MAX_MODE_SIDE);
    const auto height = whole_number(value["height"], 1, MAX_MODE_SIDE);
    if (!width || !height) return std::nullopt;
    // Width and height are required, the rest is not: {"width": 1280, "height": 720} gives fps 0
    // and an empty pixel format.
    VideoMode mode{*width, *height, 0, {}};
    if (const auto fps = value.find("fps"); fps != value.end()) {
        // The negated range also refuses a NaN, for which both comparisons are false.
        if (!fps->is_number() || !(fps->get<double>() >= 0 && fps->get<double>() <= MAX_MODE_FPS))
            return std::nullopt;
        mode.fps = fps->get<double>();
    }
    const auto format = text_member(value, "pixel_format");
    if (!format || (!format->empty() && format->size() != FOURCC_LENGTH)) return std::nullopt;
    mode.pixel_format = *format;
    return mode;
}

void apply_controls(const Json& value, Settings& settings, std::vector<RefusedValue>& refused) {
    if (!value.is_object()) {
        refused.push_back({CONTROLS_KEY, value.dump()});
        return;
    }
    // One bad entry costs only itself; its key shows the path to it, as in "camera_controls /
    // <camera> / <control>".
    for (const auto& [camera, controls] : value.items()) {
        if (!controls.is_object()) {
            refused.push_back({std::string(CONTROLS_KEY) + " / " + camera, controls.dump()});
            continue;
        }
        for (const auto& [key, setting] : controls.items()) {
            const auto number = whole_number(setting, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max());
            if (!control_keyed(key) || !number) {
                refused.push_back(
                    {std::string(CONTROLS_KEY) + " / " + camera + " / " + key, setting.dump()});
                continue;
            }
            // The camera's entry comes into being here, so a camera whose values were all refused
            // leaves none.
            settings.camera_controls[camera][key] = *number;
        }
    }
}

}  // namespace

void apply_camera_keys(const Json& document, Settings& settings,
                       std::vector<RefusedValue>& refused) {
    if (const auto it = document.find(CAMERA_KEY); it != document.end()) {
        if (auto camera = camera_of(*it))
            settings.camera = std::move(*camera);
        else
            refused.push_back({CAMERA_KEY, it->dump()});
    }
    if (const auto it = document.find(MODE_KEY); it != document.end()) {
        if (auto mode = mode_of(*it))
            settings.camera_mode = std::move(*mode);
        else
            refused.push_back({MODE_KEY, it->dump()});
    }
    if (const auto it = document.find(CONTROLS_KEY); it != document.end())
        apply_controls(*it, settings, refused);
}

void write_camera_keys(const Settings& settings, Json& document) {
    if (!settings.camera.empty()) {
        Json camera = Json::object();
        camera["name"] = settings.camera.name;
        camera["device"] = settings.camera.path;
        if (!settings.camera.bus_info.empty()) camera["bus_info"] = settings.camera.bus_info;
        document[CAMERA_KEY] = std::move(camera);
    }
    // Width 0 stands for no mode chosen; mode_of accepts nothing below 1, so a mode that was read
    // is written again.
    if (settings.camera_mode.width > 0) {
        Json mode = Json::object();
        mode["width"] = settings.camera_mode.width;
        mode["height"] = settings.camera_mode.height;
        if (settings.camera_mode.fps > 0) mode["fps"] = settings.camera_mode.fps;
        if (!settings.camera_mode.pixel_format.empty())
            mode["pixel_format"] = settings.camera_mode.pixel_format;
        document[MODE_KEY] = std::move(mode);
    }
    Json controls = Json::object();
    for (const auto& [camera, values] : settings.camera_controls) {
        Json of_camera = Json::object();
        // Going through the table rather than the map fixes the order in the file, and leaves out
        // values whose key is not in the table.
        for (const CameraControlName& name : CAMERA_CONTROL_NAMES)
            if (const auto it = values.find(std::string(name.key)); it != values.end())
                of_camera[std::string(name.key)] = it->second;
        if (!of_camera.empty()) controls[camera] = std::move(of_camera);
    }
    if (!controls.empty()) document[CONTROLS_KEY] = std::move(controls);
}

}  // namespace quorvel
