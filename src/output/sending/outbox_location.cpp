/*
 * Fixes the outbox's file name and leaves the choice of folder to the code that also places the
 * settings file.
 */
#include "output/sending/outbox_location.h"

#include "results/settings_location.h"

namespace quorvel {

namespace {

constexpr const char* OUTBOX_FILE_NAME = "outbox.sqlite";

}  // namespace

// Copied field by field because data_path_for() takes the settings' own type; a new fact must be
// added here too.
std::filesystem::path outbox_path_for(const DataPlaceFacts& facts) {
    SettingsPlaceFacts place;
    place.program_dir = facts.program_dir;
    place.program_dir_writable = facts.program_dir_writable;
    place.installed = facts.installed;
    place.xdg_data_home = facts.xdg_data_home;
    place.home = facts.home;
    return data_path_for(place, OUTBOX_FILE_NAME);
}

std::filesystem::path default_outbox_path() { return default_data_path(OUTBOX_FILE_NAME); }

}  // namespace quorvel
