/*
 * Turns the name an engine or a label gives a code type into one of the interface's symbologies.
 * The name is reduced to a key of upper-case letters and digits, and that key is looked up in a
 * fixed table. The table's spellings must be in key form themselves, since they are compared with
 * the key as they stand.
 */
#include "model/symbology.h"

#include <cctype>
#include <string>
#include <utility>

namespace quorvel {

namespace {

// Every spelling the engines and the labels use, as spelling_key gives it.
constexpr std::array<std::pair<std::string_view, Symbology>, 19> SPELLINGS = {{
    {"QRCODE", Symbology::QRCode},        {"MICROQRCODE", Symbology::QRCode},
    {"DATAMATRIX", Symbology::DataMatrix}, {"AZTEC", Symbology::Aztec},
    {"PDF417", Symbology::PDF417},        {"MICROPDF417", Symbology::PDF417},
    {"EAN13", Symbology::EAN13},          {"ISBN13", Symbology::EAN13},
    {"EAN8", Symbology::EAN8},            {"UPCA", Symbology::UPCA},
    {"UPCE", Symbology::UPCE},            {"CODE39", Symbology::Code39},
    {"CODE93", Symbology::Code93},        {"CODE128", Symbology::Code128},
    {"CODABAR", Symbology::Codabar},      {"ITF", Symbology::ITF},
    {"I25", Symbology::ITF},              {"ITF14", Symbology::ITF},
    {"INTERLEAVED2OF5", Symbology::ITF},
}};

}  // namespace

std::string spelling_key(std::string_view name) {
    std::string key;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::optional<Symbology> symbology_of(std::string_view name) {
    // Only what follows the last dot counts: "BarcodeFormat.QRCode" becomes "QRCode", whose key is
    // "QRCODE".
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    const std::string key = spelling_key(name);
    for (const auto& [spelling, symbology] : SPELLINGS)
        if (spelling == key) return symbology;
    return std::nullopt;
}

}  // namespace quorvel
