#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Writes `bytes` to a temporary file beside `path`, checks every write and the flush, syncs it
// and renames it over `path`. Returns the failure's text, or nothing on success; on failure
// `path` is untouched.
std::optional<std::string> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view bytes);

// Folder of the running program's executable.
std::filesystem::path executable_directory();

// Whether this user may create files in `directory` (false for a read-only file system).
bool is_writable_directory(const std::filesystem::path& directory);

}  // namespace quorvel
