/*
 * Undoes the two-character pairs of Code-39 Full ASCII: a shift character picks a row of SHIFTS,
 * the letter after it picks the column, and other characters are copied. The first undefined pair
 * drops the whole result.
 */
#include "results/code39_full_ascii.h"

#include <array>

namespace quorvel {

namespace {

using namespace std::string_view_literals;

// What each shift character makes of the letters A to Z, in order; NO_PAIR where the pair is
// not defined.
constexpr char NO_PAIR = '\xff';
constexpr std::size_t LETTERS = 26;

struct Shift {
    char mark;
    std::string_view letters;
};

// The sv suffix is needed: the "%" row holds a NUL for "%U", where a plain C string would end.
constexpr std::array<Shift, 4> SHIFTS = {{
    {'$',
     "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
     "\x16\x17\x18\x19\x1a"sv},
    {'%', "\x1b\x1c\x1d\x1e\x1f;<=>?[\\]^_{|}~\x7f\0@`\x7f\x7f\x7f"sv},
    {'/', "!\"#$%&'()*+,-./\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff:"sv},
    {'+', "abcdefghijklmnopqrstuvwxyz"sv},
}};

const Shift* shift_of(char c) {
    for (const Shift& s : SHIFTS)
        if (s.mark == c) return &s;
    return nullptr;
}

}  // namespace

std::optional<std::string> decode_code39_full_ascii(std::string_view text) {
    static_assert(SHIFTS[0].letters.size() == LETTERS && SHIFTS[1].letters.size() == LETTERS &&
                  SHIFTS[2].letters.size() == LETTERS && SHIFTS[3].letters.size() == LETTERS);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Shift* shift = shift_of(text[i]);
        if (!shift) {
            out += text[i];
            continue;
        }
        // A shift character must have a letter behind it, so "A+" and "$1" give nothing.
        if (i + 1 == text.size() || text[i + 1] < 'A' || text[i + 1] > 'Z') return std::nullopt;
        // For "+C" the index is 'C' - 'A' = 2, which gives 'c'; ++i consumes the letter.
        const char decoded = shift->letters[static_cast<std::size_t>(text[++i] - 'A')];
        if (decoded == NO_PAIR) return std::nullopt;
        out += decoded;
    }
    return out;
}

}  // namespace quorvel
