/*
 * Builds the key by which reads are compared, folding EAN/UPC spellings and Codabar guards into
 * one form.
 */
#include "model/same_code.h"

#include "model/gtin.h"

namespace quorvel {

namespace {

bool codabar_guard(char c) {
    return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

}  // namespace

std::string codabar_without_guards(const std::string& text) {
    // Both ends must be guards, in either case, and be two separate characters: "a12B" gives "12",
    // while "A" stays whole.
    if (text.size() >= 2 && codabar_guard(text.front()) && codabar_guard(text.back()))
        return text.substr(1, text.size() - 2);
    return text;
}

CodeKey code_key(Symbology symbology, const std::string& text) {
    if (info(symbology).family == Family::EanUpc) {
        std::string gtin = as_gtin13(text);
        // A text with no 13-digit form keeps its own spelling, so such reads still differ from
        // each other.
        return {"EAN/UPC", gtin.empty() ? text : std::move(gtin)};
    }
    if (symbology == Symbology::Codabar)
        return {std::string(display_name(symbology)), codabar_without_guards(text)};
    return {std::string(display_name(symbology)), text};
}

}  // namespace quorvel
