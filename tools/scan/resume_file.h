#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <variant>

namespace quorvel::scan {

// What an earlier --json run left in its output file: the inputs it answered (each ends with a
// closing record {"path": ..., "done": true, "reads": N}) and where their records end. Records
// after the last closing record belong to an input that was cut off mid-write.
struct ResumeState {
    std::set<std::string> answered;  // paths as the tool wrote them
    std::size_t reads = 0;           // reads of the answered inputs
    std::uintmax_t kept_bytes = 0;   // up to the end of the last closing record's line
    std::uintmax_t file_bytes = 0;
};

// Reads FILE; one that does not exist is a fresh start. The error (for standard error) when it
// cannot be read, or holds a whole line that is not a record of the tool: it is then left alone.
std::variant<ResumeState, std::string> read_resume_file(const std::filesystem::path& file);

// Opens FILE for appending, first cutting it after the last closing record, so that an input
// cut off is read again without its first records standing twice. Creates FILE when missing.
// The error (for standard error) when it cannot be written; FILE is then as it was.
std::variant<std::FILE*, std::string> open_resume_file(const std::filesystem::path& file,
                                                       const ResumeState& state);

}  // namespace quorvel::scan
