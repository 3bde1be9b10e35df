#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel {

struct RefusedValue;
struct Settings;

// The language of the window's texts. The CSV log, the symbology labels, the settings keys and
// the diagnostic log are the same in every language.
enum class UiLanguage { Japanese, English };

struct UiLanguageName {
    UiLanguage language;
    std::string_view setting;  // as written in the settings file ("ui_language")
    std::string_view shown;    // as the window's choice shows it: in the language itself
};

// In the order of the window's choice; the first is the default.
inline constexpr std::array<UiLanguageName, 2> UI_LANGUAGES = {{
    {UiLanguage::Japanese, "ja", "日本語"},
    {UiLanguage::English, "en", "English"},
}};

std::optional<UiLanguage> ui_language_named(std::string_view setting);
std::string_view setting_name(UiLanguage language);

// "ui_language", after every other key and written only when it is not Japanese, so a file of a
// user who never chose keeps the older layout. Reading never fails: a value that is not one of
// the names above leaves Japanese and is named in `refused`.
void apply_ui_language_key(const nlohmann::ordered_json& document, Settings& settings,
                           std::vector<RefusedValue>& refused);
void write_ui_language_key(const Settings& settings, nlohmann::ordered_json& document);

}  // namespace quorvel
