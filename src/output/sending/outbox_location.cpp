#include "output/sending/outbox_location.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/program_layout.h"

namespace quorvel {

namespace {

constexpr const char* OUTBOX_FILE_NAME = "outbox.sqlite";
constexpr const char* APP_FOLDER_NAME = "quorvel";

// An XDG folder variable that is empty or relative counts as unset.
std::optional<std::filesystem::path> absolute_folder(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path folder(*value);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::filesystem::path outbox_path_for(const DataPlaceFacts& facts) {
    const std::filesystem::path beside = facts.program_dir / OUTBOX_FILE_NAME;
    if (facts.program_dir_writable && !facts.installed) return beside;
    if (auto data = absolute_folder(facts.xdg_data_home))
        return *data / APP_FOLDER_NAME / OUTBOX_FILE_NAME;
    if (auto home = absolute_folder(facts.home))
        return *home / ".local" / "share" / APP_FOLDER_NAME / OUTBOX_FILE_NAME;
    return beside;
}

std::filesystem::path default_outbox_path() {
    DataPlaceFacts facts;
    facts.program_dir = executable_directory();
    facts.program_dir_writable = is_writable_directory(facts.program_dir);
    facts.installed = is_installed_layout(facts.program_dir);
    facts.xdg_data_home = environment("XDG_DATA_HOME");
    facts.home = environment("HOME");
    return outbox_path_for(facts);
}

}  // namespace quorvel
