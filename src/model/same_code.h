#pragma once

#include <string>

#include "model/symbology.h"

namespace quorvel {

// What two reads must share to be one code, whichever engine read them and however it spelt
// the text: the family's group and the text in one form. An EAN/UPC number is its 13-digit form
// (a UPC-A is the EAN-13 of "0" and it, a UPC-E is written out), so that engines that disagree
// on which of them a symbol is still agree on the code; a Codabar text is without its start and
// stop characters (some engines give them, some do not). Every other text is itself.
//
// The key is only for comparing: a row keeps the text as it was read.
struct CodeKey {
    std::string group;  // "EAN/UPC" or the symbology's display name
    std::string text;
    bool operator==(const CodeKey&) const = default;
};

CodeKey code_key(Symbology symbology, const std::string& text);

// A Codabar text without its start and stop characters (A–D at both ends), or as it is.
std::string codabar_without_guards(const std::string& text);

}  // namespace quorvel
