#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "model/code_types.h"
#include "results/settings_location.h"

namespace quorvel {

// The values that survive a restart through "settings.json".
struct Settings {
    std::string camera_id = "0";          // as typed; parsed when scanning starts
    bool auto_save = true;
    std::string display_duration = "1.0"; // as typed; parsed at every frame step
    bool allow_duplicate = false;
    CodeTypeSwitches code_types;

    // Folder of the daily CSV log; empty: the working directory. Written to the file only when
    // set, so a file without it keeps the layout of the first release.
    std::string csv_folder;

    bool operator==(const Settings&) const = default;
};

struct SettingsIoResult {
    bool ok = true;
    bool file_found = true;  // load only: false when nothing exists at the path
    std::string error;
};

// Applies the keys present in the file, in order; a failure stops at that point and keeps
// what was already applied. A missing file changes nothing.
SettingsIoResult load_settings(const std::filesystem::path& path, Settings& settings);

// The part of loading after the file is read: applies the keys of `bytes` as load_settings
// does, and throws what fails.
void apply_settings_bytes(std::string_view bytes, Settings& settings);

// The settings document in its fixed 21-line layout (no line end after the last brace), with the
// optional keys after "code_types" when they are set.
std::string settings_document(const Settings& settings);

// Replaces the file only after the whole new document is safely on disk; on failure the old
// file is left as it was.
SettingsIoResult save_settings(const std::filesystem::path& path, const Settings& settings);

}  // namespace quorvel
