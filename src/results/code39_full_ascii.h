#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Code-39 Full ASCII: the pairs "$A".."$Z", "%A".."%Z", "/A".."/Z" and "+A".."+Z" stand for
// the characters plain Code-39 lacks (lower case, controls, punctuation). Every engine gives
// the pairs as read; this is the one place that decodes them, so that all engines agree.
// Nothing when the text holds a pair that Full ASCII does not define (a plain Code-39 text
// with "+" or "/" in it): such a text is not Full ASCII and stays as read.
std::optional<std::string> decode_code39_full_ascii(std::string_view text);

}  // namespace quorvel
