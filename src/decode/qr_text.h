#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The text of a QR code's data bytes, taken without any engine's own character-set guess and
// decoded by ZXing-C++'s content rules, so that every engine gives one symbol the same text.
// Invalid byte sequences are dropped, never passed on.
std::string qr_bytes_as_text(std::string_view bytes);

}  // namespace quorvel
