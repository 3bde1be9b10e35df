#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// What decides where the outbox of reads to send lives.
struct DataPlaceFacts {
    std::filesystem::path program_dir;
    bool program_dir_writable = false;
    bool installed = false;                    // the program runs from its installed layout
    std::optional<std::string> xdg_data_home;  // $XDG_DATA_HOME
    std::optional<std::string> home;           // $HOME
};

// As with the settings file: a portable copy (the build folder) keeps "outbox.sqlite" beside
// the program; an installed program, or one whose folder this user cannot write, keeps it in
// the user's data folder, $XDG_DATA_HOME/quorvel/, by default ~/.local/share/quorvel/. It is a
// file of its own, so clearing the history never touches it.
std::filesystem::path outbox_path_for(const DataPlaceFacts& facts);

// The outbox of the running program.
std::filesystem::path default_outbox_path();

}  // namespace quorvel
