/*
 * Parses a "K/N" argument and picks that share of the inputs by stepping through the list, so
 * shard sizes differ by at most one.
 */
#include "scan/shard.h"

#include <charconv>

namespace quorvel::scan {

namespace {

std::optional<std::size_t> whole_number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the end check refuses "3x"; a sign or an
    // overflow fails too.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Shard> parse_shard(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto number = whole_number(std::string_view(text).substr(0, slash));
    const auto count = whole_number(std::string_view(text).substr(slash + 1));
    // With 1 <= K <= N, N can't be zero, so the stride below always advances.
    if (!number || !count || *number < 1 || *number > *count) return std::nullopt;
    return Shard{*number, *count};
}

std::vector<InputFile> inputs_of_shard(std::vector<InputFile> inputs, const Shard& shard) {
    std::vector<InputFile> mine;
    // Shard 2 of 3 over seven inputs takes indexes 1 and 4; a K beyond the list's length gets
    // nothing.
    for (std::size_t i = shard.number - 1; i < inputs.size(); i += shard.count)
        mine.push_back(std::move(inputs[i]));
    return mine;
}

}  // namespace quorvel::scan
