#pragma once

// Reading and appending files that someone else may have put in the program's way: links,
// FIFOs, devices, folders, huge files, a full disk, another copy of the program writing at once.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Reads `path` whole when it is a regular file (a link to one is fine) of at most `max_bytes`.
// Never blocks on a FIFO or device. Returns the failure's text, or nothing with `bytes` filled.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes, std::string& bytes);

// One row for a log that several processes append to.
struct LogRecord {
    std::string_view new_file_head;    // written before the row by the call that creates the file
    std::string_view empty_file_head;  // written before the row into a file found empty
    std::string_view row;
};

// Appends `record` to `file` with one write under an exclusive advisory lock that every writer
// of the log takes, so heads are written once and rows never interleave. A symbolic link is not
// followed and anything but a regular file is refused without blocking. A new file appears
// only with its head and first row in it; a failed or short write is cut back off, so the file
// always ends with a whole row. Returns the failure's text, or nothing on success.
std::optional<std::string> append_log_record(const std::filesystem::path& file,
                                             const LogRecord& record);

}  // namespace quorvel
