#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/clock.h"
#include "capture/camera_choice.h"
#include "model/code_types.h"
#include "model/length_limits.h"
#include "model/scan_area.h"
#include "model/typing_suffix.h"
#include "results/camera_settings.h"
#include "results/read_options.h"
#include "results/sending_settings.h"
#include "results/settings_location.h"
#include "results/ui_language.h"

namespace quorvel {

// The values that survive a restart through "settings.json".
struct Settings {
    std::string camera_id = "0";          // as typed; parsed when scanning starts
    bool auto_save = true;
    std::string display_duration = "1.0"; // as typed; parsed at every frame step
    bool allow_duplicate = false;
    CodeTypeSwitches code_types;

    // Saved after the keys above.
    // One row per physical code: reads of one code under one display name, whichever engine
    // label and spelling they carry. Off: one row per engine label and text. On unless a file
    // says otherwise: one code logged twice reads as two codes scanned.
    bool one_row_per_code = true;
    // Where a new read goes besides the window's lists; written after the keys above.
    bool read_sound = true;            // a short sound on each new read
    bool type_into_focus = false;      // typed into whichever window has the keyboard focus
    TypingSuffix type_suffix = TypingSuffix::Enter;  // the key typed after it
    // Folder of the daily CSV log; empty: the working directory. Written to the file only when
    // set, so a file without it keeps the layout of the first release.
    std::string csv_folder;
    // The camera chosen from the list, the mode asked of it (width 0: 1920 × 1080, as when no
    // mode is chosen) and, per camera name, the values of its controls by key
    // (CAMERA_CONTROL_NAMES). Each is written only when set.
    ChosenCamera camera;
    VideoMode camera_mode;
    std::map<std::string, std::map<std::string, int>> camera_controls;
    // Full ASCII, the typed group separator and the lasting history; written only when set.
    ReadOptions reads;
    // Reads sent to a broker or a web address ("sending", after all of the above).
    SendingSettings sending;
    // The lengths Code-39, Codabar and ITF reads may have ("length_limits", after all of the
    // above, only when they differ from the defaults).
    LengthLimits length_limits;
    // The part of the camera frame that is read (none: all of it), after everything above.
    std::optional<ScanArea> scan_area;
    // The language of the window's texts ("ui_language", after "sending"; written only when
    // not Japanese). Read at start-up: a change shows after a restart.
    UiLanguage ui_language = UiLanguage::Japanese;

    bool operator==(const Settings&) const = default;
};

struct SettingsIoResult {
    bool ok = true;
    bool file_found = true;  // load only: false when nothing exists at the path
    std::string error;
    // Values left at their default because they could not be used.
    std::vector<RefusedValue> refused;
};

// Applies the keys present in the file, in order; a failure stops at that point and keeps
// what was already applied. A missing file changes nothing.
SettingsIoResult load_settings(const std::filesystem::path& path, Settings& settings);

// The part of loading after the file is read: applies the keys of `bytes` as load_settings
// does, and throws what fails; values of the camera keys that cannot be used go to `refused`.
void apply_settings_bytes(std::string_view bytes, Settings& settings,
                          std::vector<RefusedValue>* refused = nullptr);

// The settings document in its fixed 21-line layout (no line end after the last brace), with the
// optional keys after "code_types" when they are set.
std::string settings_document(const Settings& settings);

// Renames an unreadable settings file out of the way ("settings.json.unreadable-YYYYMMDD-HHMMSS",
// a number added while that name is taken), so that the next save does not overwrite what the
// user may still want. Returns the new path, or the failure.
struct KeptAside {
    std::filesystem::path path;  // empty on failure
    std::string error;
    // Values left at their default because they could not be used.
    std::vector<RefusedValue> refused;
};
KeptAside keep_settings_file_aside(const std::filesystem::path& path, TimePoint now);

// Replaces the file only after the whole new document is safely on disk; on failure the old
// file is left as it was.
SettingsIoResult save_settings(const std::filesystem::path& path, const Settings& settings);

}  // namespace quorvel
