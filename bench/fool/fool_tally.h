#pragma once
// Judges the rows the scan tool logged over a set of fooling pictures: wrong rows, rows on
// code-free scenes, codes logged twice and the read rate, per kind and group.

#include <filesystem>
#include <string>

namespace quorvel::fool {

// The rows are the scan tool's --json lines for the pictures under `set_dir` (in any order);
// every picture with a NAME.txt beside it is judged. Returns the table and the list of each
// wrong row and each code logged twice; throws when the reads cannot be read.
std::string tally_set(const std::filesystem::path& set_dir, const std::filesystem::path& reads);

}  // namespace quorvel::fool
