#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What engines put between a variable-length field and the next Application Identifier (FNC1).
inline constexpr char GS1_GROUP_SEPARATOR = '\x1d';

// One element string of GS1 data.
struct Gs1Field {
    std::string ai;     // "01", "3103", …
    std::string name;   // the identifier's title ("GTIN", "BATCH/LOT"); empty where it has none
    std::string value;  // the data as read
    // The value with its implied decimal point (310n–369n: "000150" in 3102 is "1.50");
    // empty for every other identifier.
    std::string decimal;
};

struct Gs1Reading {
    std::vector<Gs1Field> fields;  // those read before the error, if any
    std::string error;             // why the data is not valid GS1; empty when it is
    bool ok() const { return error.empty(); }
};

// Whether a symbology identifier marks GS1 data: FNC1 in first position of a GS1-128 ("]C1"),
// GS1 DataMatrix ("]d2"), GS1 QR Code ("]Q3"), GS1 DataBar ("]e0"), GS1 Aztec ("]z1"), GS1
// DotCode ("]J1").
bool is_gs1_symbology_id(std::string_view id);

// Splits GS1 data as an engine gives it (element strings one after the other, a group
// separator after each variable-length field that is not the last; a leading symbology
// identifier or separator is skipped) into its fields, checking lengths, characters, check
// digits and dates against the table of Application Identifiers.
Gs1Reading parse_gs1(std::string_view data);

// The form people read: "(01)09501101530003(17)261231(10)12345".
std::string gs1_plain_text(const std::vector<Gs1Field>& fields);

}  // namespace quorvel
