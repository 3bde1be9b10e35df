#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The UTF-8 byte-order mark.
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Decodes bytes as UTF-8, dropping every invalid byte sequence (nothing is replaced).
std::string utf8_drop_invalid(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Characters (code points) of valid UTF-8 text, e.g. for "{n}文字" in diagnostics.
std::size_t utf8_code_points(std::string_view text);

}  // namespace quorvel
