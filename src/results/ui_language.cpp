/*
 * Translates the language of the window's texts to and from its short name in the settings file,
 * and loads and saves it under one key. Lookups in both directions search UI_LANGUAGES, so the
 * names come from that table alone.
 */
#include "results/ui_language.h"

#include <nlohmann/json.hpp>

#include "results/settings.h"

namespace quorvel {

namespace {

constexpr const char* UI_LANGUAGE_KEY = "ui_language";

}  // namespace

// The match is exact: "en" is found, "EN" and "English" are not.
std::optional<UiLanguage> ui_language_named(std::string_view setting) {
    for (const UiLanguageName& name : UI_LANGUAGES)
        if (name.setting == setting) return name.language;
    return std::nullopt;
}

std::string_view setting_name(UiLanguage language) {
    for (const UiLanguageName& name : UI_LANGUAGES)
        if (name.language == language) return name.setting;
    // For a value without a table entry the default's name, "ja", is returned.
    return UI_LANGUAGES.front().setting;
}

void apply_ui_language_key(const nlohmann::ordered_json& document, Settings& settings,
                           std::vector<RefusedValue>& refused) {
    const auto it = document.find(UI_LANGUAGE_KEY);
    if (it == document.end()) return;
    // Testing the type first keeps get<std::string> from throwing; a number is then refused just
    // like an unknown name.
    const std::optional<UiLanguage> language =
        it->is_string() ? ui_language_named(it->get<std::string>()) : std::nullopt;
    if (language)
        settings.ui_language = *language;
    else
        refused.push_back({UI_LANGUAGE_KEY, it->dump()});
}

void write_ui_language_key(const Settings& settings, nlohmann::ordered_json& document) {
    if (settings.ui_language == UiLanguage::Japanese) return;
    document[UI_LANGUAGE_KEY] = std::string(setting_name(settings.ui_language));
}

}  // namespace quorvel
