#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// What decides where "settings.json" lives.
struct SettingsPlaceFacts {
    std::filesystem::path program_dir;
    bool program_dir_writable = false;
    bool installed = false;                      // the program runs from its installed layout
    std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
    std::optional<std::string> home;             // $HOME
    std::optional<std::string> xdg_data_home = {};  // $XDG_DATA_HOME
};

// A portable copy (a build folder, a folder the user unpacked) keeps "settings.json" beside the
// program. An installed program, or one whose folder this user cannot write, keeps it in the
// user's configuration folder: $XDG_CONFIG_HOME/quorvel/, by default ~/.config/quorvel/. Without
// any home folder it stays beside the program.
std::filesystem::path settings_path_for(const SettingsPlaceFacts& facts);

// The settings file of the running program.
std::filesystem::path default_settings_path();

// A data file of the program (the lasting history) follows the settings file: beside a portable
// copy, else in the user's data folder, $XDG_DATA_HOME/quorvel/, by default
// ~/.local/share/quorvel/.
std::filesystem::path data_path_for(const SettingsPlaceFacts& facts, const std::string& file_name);
std::filesystem::path default_data_path(const std::string& file_name);

}  // namespace quorvel
