#include "model/symbology.h"

#include <cctype>
#include <string>
#include <utility>

namespace quorvel {

namespace {

// Every spelling the engines and the labels use, upper-cased with everything but letters and
// digits left out ("EAN-13", "EAN_13" and "EAN13" are all "EAN13").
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

std::optional<Symbology> symbology_of(std::string_view name) {
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    std::string key;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [spelling, symbology] : SPELLINGS)
        if (spelling == key) return symbology;
    return std::nullopt;
}

}  // namespace quorvel
