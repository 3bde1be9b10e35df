#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scan/input_files.h"

namespace quorvel::scan {

// Shard K of N (1 <= K <= N): every Nth input of the expanded list, starting with the Kth. The
// N shards of one list are disjoint and together are the whole list, whatever its length.
struct Shard {
    std::size_t number = 1;  // K
    std::size_t count = 1;   // N
};

// "K/N" in whole numbers with 1 <= K <= N; nothing for anything else.
std::optional<Shard> parse_shard(const std::string& text);

std::vector<InputFile> inputs_of_shard(std::vector<InputFile> inputs, const Shard& shard);

}  // namespace quorvel::scan
