/*
 * Brings EAN and UPC texts to one 13-digit form so that two spellings of a number compare equal.
 * Only length, digits and a UPC-E's first digit are tested; check digits are not verified.
 */
#include "model/gtin.h"

#include <algorithm>
#include <cctype>

namespace quorvel {

namespace {

// EAN/UPC numbers by their length.
constexpr std::size_t UPCE_DIGITS = 8;
constexpr std::size_t UPCA_DIGITS = 12;
constexpr std::size_t EAN13_DIGITS = 13;

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
}

}  // namespace

// Needs at least seven characters, since substr(7) throws on fewer. With "01234565" the sixth
// middle digit is 6, so the default case gives "0" "12345" "0000" "6" "5", that is "012345000065".
std::string upce_written_out(const std::string& upce) {
    const std::string system = upce.substr(0, 1), d = upce.substr(1, 6), check = upce.substr(7);
    switch (d[5]) {
        case '0':
        case '1':
        case '2': return system + d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3) + check;
        case '3': return system + d.substr(0, 3) + "00000" + d.substr(3, 2) + check;
        case '4': return system + d.substr(0, 4) + "00000" + d[4] + check;
        default: return system + d.substr(0, 5) + "0000" + d[5] + check;
    }
}

std::string as_gtin13(const std::string& text) {
    if (!all_digits(text)) return {};
    if (text.size() == EAN13_DIGITS) return text;
    if (text.size() == UPCA_DIGITS) return "0" + text;
    if (text.size() == UPCE_DIGITS && (text[0] == '0' || text[0] == '1'))
        return "0" + upce_written_out(text);
    return {};
}

bool same_product(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::string gtin = as_gtin13(a);
    // Two different texts that are no EAN/UPC number both give an empty form, so empty must not
    // count as equal.
    return !gtin.empty() && gtin == as_gtin13(b);
}

}  // namespace quorvel
