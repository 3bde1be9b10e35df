#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The thirteen symbologies of the user interface, in switch order (also the settings file order).
enum class Symbology : unsigned char {
    QRCode, DataMatrix, Aztec, PDF417, EAN13, EAN8, UPCA, UPCE, Code39, Code93, Code128, Codabar, ITF
};

// Symbologies whose engines confuse them with one another, so that their reads are compared as one.
enum class Family : unsigned char { Matrix, Stacked, EanUpc, Itf, Linear };

// How likely a misread passes the symbology's own check. Reed-Solomon codes and the mod-103 and
// double mod-47 checks of Code-128 and Code-93 let practically no misread through; the single
// mod-10 digit of EAN/UPC lets about one random misread in ten through, and Code-39 (its check
// character is optional and engines do not say whether one was there), Codabar and ITF (whose
// check digit the form test does not enforce) have none at all.
enum class Check : unsigned char { Strong, Weak };

// A row of an engine adapter's table of its engine's spellings: the engine's own name for a
// type, the label its rows are logged under, and the symbology it is.
struct EngineLabel {
    std::string_view name;
    std::string_view label;
    Symbology symbology;
};

struct SymbologyInfo {
    Symbology symbology;
    std::string_view display_name;  // the name of its switch, exactly as the window shows it
    Family family;
    Check check;
};

inline constexpr std::array<SymbologyInfo, 13> SYMBOLOGIES = {{
    {Symbology::QRCode, "QR Code", Family::Matrix, Check::Strong},
    {Symbology::DataMatrix, "Data Matrix", Family::Matrix, Check::Strong},
    {Symbology::Aztec, "Aztec", Family::Matrix, Check::Strong},
    {Symbology::PDF417, "PDF417", Family::Stacked, Check::Strong},
    {Symbology::EAN13, "EAN-13", Family::EanUpc, Check::Weak},
    {Symbology::EAN8, "EAN-8", Family::EanUpc, Check::Weak},
    {Symbology::UPCA, "UPC-A", Family::EanUpc, Check::Weak},
    {Symbology::UPCE, "UPC-E", Family::EanUpc, Check::Weak},
    {Symbology::Code39, "Code-39", Family::Linear, Check::Weak},
    {Symbology::Code93, "Code-93", Family::Linear, Check::Strong},
    {Symbology::Code128, "Code-128", Family::Linear, Check::Strong},
    {Symbology::Codabar, "Codabar", Family::Linear, Check::Weak},
    {Symbology::ITF, "ITF", Family::Itf, Check::Weak},
}};

inline constexpr const SymbologyInfo& info(Symbology s) {
    return SYMBOLOGIES[static_cast<std::size_t>(s)];
}
inline constexpr std::string_view display_name(Symbology s) { return info(s).display_name; }
inline constexpr std::size_t index_of(Symbology s) { return static_cast<std::size_t>(s); }

// The symbology that any engine's type name or any code type label stands for, however it is
// spelt ("I25", "ITF", "EAN_13", "EAN13", "QR CODE", "QRCode", "DATA_MATRIX", "BarcodeFormat.QRCode"
// …); nothing for names that no switch governs (DataBar, ISBN-10, add-ons, "Unknown").
std::optional<Symbology> symbology_of(std::string_view name);

// A type name upper-cased with everything but letters and digits left out ("EAN-13", "EAN_13"
// and "EAN13" are all "EAN13"): the form in which spellings are compared.
std::string spelling_key(std::string_view name);

// Whether a label names ITF, however an engine spelt it.
inline bool is_itf(std::string_view name) { return symbology_of(name) == Symbology::ITF; }

}  // namespace quorvel
