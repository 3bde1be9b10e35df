/*
 * Draws a random text for a named kind of linear code and pairs the payload to encode with the
 * text a right read returns, then finds bars in a rendered symbol. The two texts differ where a
 * check digit is appended or where Codabar's start and stop letters are left out. All randomness
 * comes from the caller's generator, so the order of draws decides which codes a seed yields. The
 * two measuring functions look only at the symbol's middle row and share one grey threshold, so
 * their columns agree.
 */
#include "fool/linear_codes.h"

#include <ZXing/GTIN.h>

#include <map>
#include <stdexcept>

#include "model/gtin.h"

namespace quorvel::fool {

namespace {

using testing::Symbology;

// Below this grey level a column of the rendered symbol is a bar.
constexpr int BAR_GREY = 128;

const std::string CODE39_CHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. ";
const std::string CODE128_CHARS =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-./+";

std::string random_from(const std::string& alphabet, int count, cv::RNG& rng) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            alphabet[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(alphabet.size())))];
    return text;
}

std::string digits(int count, cv::RNG& rng) { return random_from("0123456789", count, rng); }

std::string with_check(const std::string& d) { return d + ZXing::GTIN::ComputeCheckDigit(d); }

// Texts whose ends are spaces read back without them on some engines: keep them inside.
std::string code39_text(int count, cv::RNG& rng) {
    std::string text = random_from(CODE39_CHARS, count, rng);
    // Overwriting both ends after the draw keeps the length, but needs a count of at least 1.
    text.front() = 'Q';
    text.back() = static_cast<char>('0' + rng.uniform(0, 10));
    return text;
}

// A trial render decides whether a payload can be encoded; only a runtime_error counts as a
// refusal, anything else propagates.
bool renders(Symbology symbology, const std::string& payload) {
    try {
        testing::render_symbol(symbology, payload, 1, 8);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

LinearCode make(const std::string& kind, cv::RNG& rng) {
    if (kind == "ean13") {
        const std::string d = digits(12, rng);
        return {kind, Symbology::EAN13, d, with_check(d)};
    }
    if (kind == "ean8") {
        const std::string d = digits(7, rng);
        return {kind, Symbology::EAN8, d, with_check(d)};
    }
    if (kind == "upca") {
        const std::string d = "0" + digits(10, rng);
        return {kind, Symbology::UPCA, d, with_check(d)};
    }
    if (kind == "upce") {
        // Not every six digits are a UPC-E: some stand for a UPC-A that has a shorter UPC-E.
        for (;;) {
            const std::string seven = "0" + digits(6, rng);
            if (!renders(Symbology::UPCE, seven)) continue;
            const std::string written = upce_written_out(seven);
            // The check digit belongs to the written-out UPC-A, not to the seven digits: 0123456
            // stands for 01234500006, whose check digit is 5, so the read is 01234565.
            return {kind, Symbology::UPCE, seven, seven + ZXing::GTIN::ComputeCheckDigit(written)};
        }
    }
    if (kind == "code39") {
        // The upper bound of uniform is exclusive: 5 to 12 characters.
        const std::string text = code39_text(rng.uniform(5, 13), rng);
        return {kind, Symbology::Code39, text, text};
    }
    if (kind == "code93") {
        const std::string text = code39_text(rng.uniform(5, 13), rng);
        return {kind, Symbology::Code93, text, text};
    }
    if (kind == "code128") {
        const std::string text = random_from(CODE128_CHARS, rng.uniform(6, 17), rng);
        return {kind, Symbology::Code128, text, text};
    }
    if (kind == "codabar") {
        const std::string text = digits(rng.uniform(6, 15), rng);
        const std::string start = random_from("ABCD", 1, rng), stop = random_from("ABCD", 1, rng);
        return {kind, Symbology::Codabar, start + text + stop, text};
    }
    if (kind == "itf14") {
        const std::string text = with_check(digits(13, rng));
        return {kind, Symbology::ITF, text, text};
    }
    if (kind == "itf16") {
        // No check digit is added here, and the count stays even because ITF encodes digits in
        // pairs.
        const std::string text = digits(16, rng);
        return {kind, Symbology::ITF, text, text};
    }
    throw std::invalid_argument("no linear code kind " + kind);
}

}  // namespace

// Each name here needs a branch in make, which throws invalid_argument for a kind it does not
// know.
const std::vector<std::string>& linear_kinds() {
    static const std::vector<std::string> kinds = {"ean13",  "ean8",   "upca",    "upce",
                                                   "code39", "code93", "code128", "codabar",
                                                   "itf14",  "itf16"};
    return kinds;
}

LinearCode random_code(const std::string& kind, cv::RNG& rng) { return make(kind, rng); }

cv::Range bar_columns(const cv::Mat& symbol) {
    const cv::Mat row = symbol.row(symbol.rows / 2);
    int first = -1, last = -1;
    for (int x = 0; x < row.cols; ++x)
        if (row.at<uchar>(0, x) < BAR_GREY) {
            if (first < 0) first = x;
            last = x;
        }
    if (first < 0) throw std::runtime_error("rendered symbol without bars");
    // The end is exclusive, as cv::Range expects: bars in columns 1, 2 and 4 give 1 to 5.
    return {first, last + 1};
}

std::vector<int> element_starts(const cv::Mat& symbol) {
    const cv::Range bars = bar_columns(symbol);
    const cv::Mat row = symbol.row(symbol.rows / 2);
    std::vector<int> starts = {bars.start};
    // Starting one past the first bar keeps x - 1 inside the symbol. With bars in columns 1, 2 and
    // 4 the starts are 1, 3 and 4; the margin after the last bar adds none.
    for (int x = bars.start + 1; x < bars.end; ++x)
        if ((row.at<uchar>(0, x) < BAR_GREY) != (row.at<uchar>(0, x - 1) < BAR_GREY))
            starts.push_back(x);
    return starts;
}

}  // namespace quorvel::fool
