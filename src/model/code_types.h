#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/symbology.h"

namespace quorvel {

// The thirteen symbologies of the user interface, in switch order (also the settings file order).
inline constexpr std::array<std::string_view, SYMBOLOGIES.size()> DISPLAY_NAMES = [] {
    std::array<std::string_view, SYMBOLOGIES.size()> names{};
    for (std::size_t i = 0; i < SYMBOLOGIES.size(); ++i) names[i] = SYMBOLOGIES[i].display_name;
    return names;
}();

// The eleven that have a check button, as the window lays them out.
inline constexpr std::array<std::string_view, 9> ONE_D_CHECK_BUTTONS = {
    "EAN-13", "EAN-8", "UPC-A", "UPC-E", "Code-39", "Code-93", "Code-128", "Codabar", "ITF"};
inline constexpr std::array<std::string_view, 2> TWO_D_CHECK_BUTTONS = {"QR Code", "Data Matrix"};

// Index of an exact display name, or nothing.
std::optional<std::size_t> display_name_index(std::string_view name);

// `code_types`: one on/off switch per display name, all on by default.
class CodeTypeSwitches {
public:
    CodeTypeSwitches() { on_.fill(true); }

    bool operator[](std::string_view display_name) const;  // unknown names: false
    void set(std::string_view display_name, bool value);   // unknown names: ignored
    void set_all(bool value) { on_.fill(value); }

    bool at(std::size_t index) const { return on_.at(index); }
    void set_at(std::size_t index, bool value) { on_.at(index) = value; }

    bool operator==(const CodeTypeSwitches&) const = default;

private:
    std::array<bool, DISPLAY_NAMES.size()> on_{};
};

// `_is_format_enabled`: whether the switch governing an engine's type name is on.
// A qualified text ("BarcodeFormat.QRCode") is judged by its part after the last full stop;
// names that no switch governs are always allowed.
bool _is_format_enabled(const CodeTypeSwitches& code_types, std::string_view format_name);

}  // namespace quorvel
