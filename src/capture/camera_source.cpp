/*
 * Turns typed text into a camera source. The text is trimmed, then tried as a number, a stream
 * address, a device path and an existing file, and the first reading that fits wins. Trimming and
 * number parsing both step through the UTF-8 one code point at a time, so full-width digits and
 * ideographic spaces work like their ASCII counterparts. Text that fits no reading gives nothing
 * rather than an error, and only the file test touches the file system.
 */
#include "capture/camera_source.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace quorvel {

namespace {

// The zero of every run of ten Unicode decimal digits (general category Nd, Unicode 14): a
// digit's value is its distance from the zero of its run.
constexpr std::array<char32_t, 66> DECIMAL_DIGIT_ZEROS = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0};

// Unicode white space, including the ideographic space a Japanese keyboard types.
constexpr std::array<char32_t, 25> BLANKS = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                             0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                             0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                             0x2029, 0x202F, 0x205F, 0x3000};

// Kept in lower case, since the comparison folds the typed text and not the scheme.
constexpr std::array<std::string_view, 7> STREAM_SCHEMES = {
    "rtsp://", "rtsps://", "rtmp://", "http://", "https://", "udp://", "tcp://"};

constexpr std::string_view DEVICE_FOLDER = "/dev/";

// One code point of valid UTF-8 at the front of `text`, and its length in bytes; nothing for
// an invalid sequence.
std::optional<std::pair<char32_t, std::size_t>> next_code_point(std::string_view text) {
    // The caller must pass at least one byte. The lead byte sets the length and gives the top
    // bits, and each later byte adds six more: EF BC 91 goes 0xF, 0x3FC, 0xFF11, the full-width 1.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        // Lead bytes from 0xF5 up also land here and get length 0, which marks them invalid.
        length = lead < 0xF0 ? 3 : 0;
        value = lead & 0x0F;
    } else if (lead >= 0xC2) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0x80) {
        // Covers stray continuation bytes as well as 0xC0 and 0xC1, which could only begin
        // overlong forms.
        length = 0;
    }
    if (length == 0 || text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    return std::pair{value, length};
}

bool is_blank(char32_t c) { return std::find(BLANKS.begin(), BLANKS.end(), c) != BLANKS.end(); }

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty()) {
        const auto first = next_code_point(text);
        if (!first || !is_blank(first->first)) break;
        text.remove_prefix(first->second);
    }
    // Walk back to the start of the last code point: continuation bytes are 10xxxxxx.
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // The code point has to end exactly where the text ends. Otherwise the tail is broken
        // UTF-8 and is left in place for the later checks to see.
        const auto last = next_code_point(text.substr(start));
        if (!last || start + last->second != text.size() || !is_blank(last->first)) break;
        text.remove_suffix(last->second);
    }
    return text;
}

std::optional<int> digit_value(char32_t c) {
    for (const char32_t zero : DECIMAL_DIGIT_ZEROS)
        if (c >= zero && c < zero + 10) return static_cast<int>(c - zero);
    return std::nullopt;
}

// An optional sign, then one or more decimal digits of any script; the value must fit an int.
std::optional<int> parse_number(std::string_view text) {
    // Digits of any script are rewritten as ASCII here, so that std::from_chars can do the
    // conversion and the range check.
    std::string ascii;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        // A plus is dropped because std::from_chars accepts only a minus.
        if (text[0] == '-') ascii += '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    while (!text.empty()) {
        const auto c = next_code_point(text);
        if (!c) return std::nullopt;
        const auto digit = digit_value(c->first);
        if (!digit) return std::nullopt;
        ascii += static_cast<char>('0' + *digit);
        text.remove_prefix(c->second);
    }
    int value = 0;
    // Overflow is reported as an error, not wrapped: 2147483647 passes and 2147483648 gives
    // nothing.
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

// Folds ASCII letters only and ignores the locale; `prefix` must already be in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
           });
}

bool is_stream_address(std::string_view text) {
    return std::any_of(STREAM_SCHEMES.begin(), STREAM_SCHEMES.end(), [text](std::string_view s) {
        return text.size() > s.size() && starts_with_ignoring_case(text, s);
    });
}

bool is_regular_file(std::string_view text) {
    std::error_code error;
    // The char8_t view makes the path read the bytes as UTF-8; plain char would be taken in the
    // system's own encoding on Windows.
    const std::u8string_view utf8(reinterpret_cast<const char8_t*>(text.data()), text.size());
    // With the error_code overload, a file whose status cannot be read counts as not regular
    // instead of throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(utf8), error);
}

}  // namespace

std::string CameraSource::describe() const {
    return kind == Kind::Number ? std::to_string(number) : location;
}

std::optional<CameraSource> parse_camera_source(std::string_view typed) {
    const std::string_view text = trim_blanks(typed);
    // The number comes first, so "0" is camera 0 even if a file of that name exists; "./0" still
    // reaches the file.
    if (const auto number = parse_number(text))
        return CameraSource{CameraSource::Kind::Number, *number, {}};
    if (is_stream_address(text))
        return CameraSource{CameraSource::Kind::Stream, 0, std::string(text)};
    // Only the prefix is checked, with its case; whether the device exists shows when it is
    // opened.
    if (text.size() > DEVICE_FOLDER.size() && text.starts_with(DEVICE_FOLDER))
        return CameraSource{CameraSource::Kind::Device, 0, std::string(text)};
    if (!text.empty() && is_regular_file(text))
        return CameraSource{CameraSource::Kind::File, 0, std::string(text)};
    return std::nullopt;
}

}  // namespace quorvel
