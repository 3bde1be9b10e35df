/*
 * Works out which folder holds the program's settings and data files. The decision is kept apart
 * from the facts it rests on: settings_path_for and data_path_for compute a path from a given
 * struct and the two folder names, while running_program_facts fills that struct from the
 * executable's folder and the environment. The default functions join the two and gather the facts
 * anew on each call. Folders are only named here, not created.
 */
#include "results/settings_location.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/program_layout.h"

namespace quorvel {

namespace {

constexpr const char* SETTINGS_FILE_NAME = "settings.json";
constexpr const char* APP_FOLDER_NAME = "quorvel";

// An XDG folder variable that is empty or relative counts as unset.
std::optional<std::filesystem::path> absolute_folder(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path folder(*value);
    // A relative folder would point somewhere else for each directory the program is started from.
    // The caller moves on to its next choice.
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

// Keeps an unset variable apart from an empty one. The text is copied because a later change to
// the environment may invalidate the pointer getenv returns.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::filesystem::path settings_path_for(const SettingsPlaceFacts& facts) {
    const std::filesystem::path beside = facts.program_dir / SETTINGS_FILE_NAME;
    // Both conditions count: an installed program uses the user's folder even when its own is
    // writable. With XDG_CONFIG_HOME set to /srv/c the result is /srv/c/quorvel/settings.json.
    if (facts.program_dir_writable && !facts.installed) return beside;
    if (auto config = absolute_folder(facts.xdg_config_home))
        return *config / APP_FOLDER_NAME / SETTINGS_FILE_NAME;
    if (auto home = absolute_folder(facts.home))
        return *home / ".config" / APP_FOLDER_NAME / SETTINGS_FILE_NAME;
    return beside;
}

std::filesystem::path data_path_for(const SettingsPlaceFacts& facts, const std::string& file_name) {
    const std::filesystem::path beside = facts.program_dir / file_name;
    // The same test as for the settings, so a portable copy keeps both files together. Otherwise
    // the two are placed independently: XDG_DATA_HOME moves only the data.
    if (facts.program_dir_writable && !facts.installed) return beside;
    if (auto data = absolute_folder(facts.xdg_data_home)) return *data / APP_FOLDER_NAME / file_name;
    if (auto home = absolute_folder(facts.home))
        return *home / ".local" / "share" / APP_FOLDER_NAME / file_name;
    return beside;
}

namespace {

SettingsPlaceFacts running_program_facts() {
    SettingsPlaceFacts facts;
    facts.program_dir = executable_directory();
    // Both checks look at program_dir, so it has to be set first.
    facts.program_dir_writable = is_writable_directory(facts.program_dir);
    facts.installed = is_installed_layout(facts.program_dir);
    facts.xdg_config_home = environment("XDG_CONFIG_HOME");
    facts.home = environment("HOME");
    facts.xdg_data_home = environment("XDG_DATA_HOME");
    return facts;
}

}  // namespace

std::filesystem::path default_settings_path() { return settings_path_for(running_program_facts()); }

std::filesystem::path default_data_path(const std::string& file_name) {
    return data_path_for(running_program_facts(), file_name);
}

}  // namespace quorvel
