#include "decode/qr_text.h"

#include <ZXing/Content.h>

#include "decode/utf8.h"

namespace quorvel {

namespace {

// ISO/IEC 18004 symbology identifier "]Q1": a QR code of the current model, no ECI.
constexpr ZXing::SymbologyIdentifier QR_MODEL_2{'Q', '1', 1};

}  // namespace

std::string qr_bytes_as_text(std::string_view bytes) {
    ZXing::Content content({}, QR_MODEL_2);
    content.append(std::string(bytes));
    // No encoding is named, so the content guesses one from the bytes, as ZXing-C++ does for
    // a QR code's byte segments without an ECI.
    return utf8_drop_invalid(content.utf8());
}

}  // namespace quorvel
