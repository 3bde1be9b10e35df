#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::scan {

// The path that stands for a list of paths read from standard input.
inline constexpr const char* WORK_LIST_PATH = "-";

// The paths of a work list: one a line (a CR before the line break is dropped, as lists made on
// Windows have it), or NUL-separated. Empty entries are skipped.
std::vector<std::string> read_work_list(std::istream& in, bool nul_separated);

// `paths` with the work list, if one is named, in the place of its "-". The list is read from
// `in` once; nothing is read without a "-".
std::vector<std::string> with_work_list(const std::vector<std::string>& paths, std::istream& in,
                                        bool nul_separated);

}  // namespace quorvel::scan
