#pragma once
// Random texts of every linear symbology, with what a right read of each says.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "fixtures/symbols.h"

namespace quorvel::fool {

struct LinearCode {
    std::string kind;  // "ean13", ..., "itf16": the file names and table rows use it
    testing::Symbology symbology;
    std::string payload;   // what libzint is given
    std::string expected;  // what a right read says
};

// The kinds every set covers, in table order: each linear symbology, and ITF at 14 and at 16
// digits (16 digits covered after four pairs reads as a genuine 8-digit ITF).
const std::vector<std::string>& linear_kinds();

// A code of `kind` with a random text drawn from `rng`.
LinearCode random_code(const std::string& kind, cv::RNG& rng);

// The columns of the rendered symbol (`render_symbol`'s grey picture) between its first and its
// last bar.
cv::Range bar_columns(const cv::Mat& symbol);

// The first column of each bar and space of the rendered symbol, along its middle row, from the
// first bar to the last: an ITF's pair k ends where element 4 + 10 k begins (the start pattern
// is four elements, each pair ten).
std::vector<int> element_starts(const cv::Mat& symbol);

}  // namespace quorvel::fool
