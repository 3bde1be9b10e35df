/*
 * Decides by symbology whether a text's length is allowed, with both ends of a range included.
 */
#include "model/length_limits.h"

#include "model/same_code.h"

namespace quorvel {

namespace {

bool within(const LengthRange& range, std::size_t length) {
    return length >= range.min && length <= range.max;
}

}  // namespace

bool LengthLimits::allows(Symbology symbology, const std::string& text) const {
    switch (symbology) {
        case Symbology::Code39: return within(code39, text.size());
        // Guards don't count, whether the engine gave them or not: "A1234B" is measured as 4.
        case Symbology::Codabar: return within(codabar, codabar_without_guards(text).size());
        case Symbology::ITF: return itf.contains(text.size());
        default: return true;
    }
}

}  // namespace quorvel
