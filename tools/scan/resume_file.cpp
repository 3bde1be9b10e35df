/*
 * Finds how much of an earlier JSON Lines output can be kept, and reopens the file to go on from
 * there. read_resume_file walks it line by line with a running byte offset and moves kept_bytes up
 * to that offset at each closing record; open_resume_file cuts the file to that length and
 * appends. The file must not change between the two calls, because the cut rests on the sizes
 * found by the first.
 */
#include "scan/resume_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace quorvel::scan {

namespace {

std::string system_error(const std::filesystem::path& file, const std::string& what) {
    return file.string() + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

std::variant<ResumeState, std::string> read_resume_file(const std::filesystem::path& file) {
    ResumeState state;
    std::error_code ec;
    // The state is all zeros here, so open_resume_file has nothing to cut.
    if (!std::filesystem::exists(file, ec) && !ec) return state;
    if (std::filesystem::is_directory(file, ec))
        return file.string() + ": is a folder, not a --resume file";
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return system_error(file, "cannot be read");
    std::uintmax_t offset = 0;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // A last line without its line break was cut off mid-write: it goes with the cut tail.
        if (in.eof()) break;
        // The 1 is the line break that getline drops; binary mode keeps this a true byte count.
        // Lines of 40 and 30 bytes end at 41 and 72.
        offset += line.size() + 1;
        if (line.empty()) continue;
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || !record.contains("path") || !record["path"].is_string())
            return file.string() + ": line " + std::to_string(number) +
                   " is not a record of quorvel-scan --json; the file is left as it is";
        const auto done = record.find("done");
        if (done == record.end() || *done != true) continue;
        state.answered.insert(record["path"].get<std::string>());
        const auto reads = record.find("reads");
        // A negative, fractional or missing count adds nothing, but the input still counts as
        // answered.
        if (reads != record.end() && reads->is_number_unsigned())
            state.reads += reads->get<std::size_t>();
        state.kept_bytes = offset;
    }
    if (in.bad()) return system_error(file, "cannot be read");
    state.file_bytes = std::filesystem::file_size(file, ec);
    if (ec) return file.string() + ": cannot be read: " + ec.message();
    return state;
}

std::variant<std::FILE*, std::string> open_resume_file(const std::filesystem::path& file,
                                                       const ResumeState& state) {
    errno = 0;
    // Append mode puts later writes at the file's end as it then is, so they follow the cut.
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out) return system_error(file, "cannot be written");
    if (state.file_bytes > state.kept_bytes &&
        ::ftruncate(::fileno(out), static_cast<off_t>(state.kept_bytes)) != 0) {
        // The message is built before fclose, which may change errno.
        const std::string error = system_error(file, "the cut-off records cannot be removed");
        std::fclose(out);
        return error;
    }
    return out;
}

}  // namespace quorvel::scan
