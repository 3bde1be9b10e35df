/*
 * Turns the type names engines report into positions in the list of display names, and reads or
 * sets the on/off switches by those positions. Exact, case-sensitive search in that list is the
 * base of it all, and engine spellings reach a switch through a table of aliases.
 */
#include "model/code_types.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// Engine type names (ZBar's upper-case enumerators, ZXing-C++'s format names) to display names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> ENGINE_NAME_TO_DISPLAY = {{
    {"QRCODE", "QR Code"},    {"QRCode", "QR Code"},     {"MicroQRCode", "QR Code"},
    {"DATAMATRIX", "Data Matrix"}, {"DataMatrix", "Data Matrix"}, {"PDF417", "PDF417"},
    {"MicroPDF417", "PDF417"}, {"EAN13", "EAN-13"},      {"EAN8", "EAN-8"},
    {"UPCA", "UPC-A"},        {"UPCE", "UPC-E"},         {"CODE39", "Code-39"},
    {"Code39", "Code-39"},    {"CODE93", "Code-93"},     {"Code93", "Code-93"},
    {"CODE128", "Code-128"},  {"Code128", "Code-128"},   {"CODABAR", "Codabar"},
    {"Codabar", "Codabar"},   {"I25", "ITF"},            {"ITF", "ITF"},
    {"AZTEC", "Aztec"},       {"Aztec", "Aztec"},
}};

}  // namespace

std::optional<std::size_t> display_name_index(std::string_view name) {
    auto it = std::find(DISPLAY_NAMES.begin(), DISPLAY_NAMES.end(), name);
    if (it == DISPLAY_NAMES.end()) return std::nullopt;
    return static_cast<std::size_t>(it - DISPLAY_NAMES.begin());
}

bool CodeTypeSwitches::operator[](std::string_view display_name) const {
    auto index = display_name_index(display_name);
    return index && on_[*index];
}

void CodeTypeSwitches::set(std::string_view display_name, bool value) {
    if (auto index = display_name_index(display_name)) on_[*index] = value;
}

// The order of the tests matters: the text after the last full stop is tried as a display name
// first, then as an engine spelling. "I25" is no display name, so the table turns it into "ITF"
// and that switch decides.
bool _is_format_enabled(const CodeTypeSwitches& code_types, std::string_view format_name) {
    if (auto dot = format_name.rfind('.'); dot != std::string_view::npos)
        format_name = format_name.substr(dot + 1);

    if (auto index = display_name_index(format_name)) return code_types.at(*index);

    // A display name here must match the list exactly: a misspelt one would be looked up as
    // unknown and read as off.
    for (const auto& [engine_name, display_name] : ENGINE_NAME_TO_DISPLAY)
        if (engine_name == format_name) return code_types[display_name];

    return true;
}

}  // namespace quorvel
