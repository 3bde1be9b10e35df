#pragma once

#include <string>

namespace quorvel {

// The UPC-A number a UPC-E number ("0" or "1" and six digits, with or without its check digit)
// stands for, with the check digit where given: the UPC-E's last digit says where the zeros of
// the manufacturer and product numbers were left out.
std::string upce_written_out(const std::string& upce);

// The 13-digit form of an EAN/UPC text (EAN-13 as it is, UPC-A behind a "0", a UPC-E written
// out), or nothing for any other text. An 8-digit text of "0" or "1" is taken for a UPC-E.
std::string as_gtin13(const std::string& text);

// Whether two texts name the same thing: equal, or two spellings of one EAN/UPC number (engines
// disagree on whether a symbol is a UPC-A or the EAN-13 of "0" and it, and on writing a UPC-E out).
bool same_product(const std::string& a, const std::string& b);

}  // namespace quorvel
