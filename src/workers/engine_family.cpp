/*
 * Sorts the reading adapters into engine families and gives each family two names, one used as an
 * argument and one shown to the user. Both names sit in a single table, which is indexed by family
 * in one direction and searched by argument in the other. The status texts are put together from
 * fixed Japanese pieces and the display names.
 */
#include "workers/engine_family.h"

namespace quorvel {

namespace {

struct FamilyNames {
    EngineFamily family;
    std::string_view argument;
    std::string_view display;
};
// A row's position must equal the numeric value of its family, because names_of uses that value as
// the index. A new family needs its row at the matching place.
constexpr std::array<FamilyNames, 5> FAMILY_NAMES = {{
    {EngineFamily::ZXing, "zxing", "ZXing-C++"},
    {EngineFamily::ZBar, "zbar", "ZBar"},
    {EngineFamily::Libdmtx, "libdmtx", "libdmtx"},
    {EngineFamily::OpenCv, "opencv", "OpenCV"},
    {EngineFamily::Regions, "regions", "領域読み取り"},
}};

constexpr std::string_view DISABLED_SUFFIX = "エンジンが繰り返し異常終了したため無効にしました";
constexpr std::string_view MISSING_PROGRAM = "ワーカープログラムが見つかりません: ";
constexpr std::string_view ENGINES_OFF = "。次のエンジンは無効です: ";
constexpr std::string_view NAME_SEPARATOR = ", ";

const FamilyNames& names_of(EngineFamily family) {
    return FAMILY_NAMES[static_cast<std::size_t>(family)];
}

}  // namespace

// Several adapters may share a family: Pdf417Decoder counts as ZXing, and both OpenCv adapters as
// OpenCv.
EngineFamily family_of(AdapterId adapter) {
    switch (adapter) {
        case AdapterId::ZXing:
        case AdapterId::Pdf417Decoder:
            return EngineFamily::ZXing;
        case AdapterId::ZBar:
            return EngineFamily::ZBar;
        case AdapterId::Libdmtx:
            return EngineFamily::Libdmtx;
        case AdapterId::OpenCvFallback:
        case AdapterId::OpenCvBarcode:
            return EngineFamily::OpenCv;
        case AdapterId::Regions:
            return EngineFamily::Regions;
    }
    // The switch has no default label, so a compiler can warn when an adapter lacks a case. This
    // line answers for values that match none.
    return EngineFamily::OpenCv;
}

std::string_view family_argument(EngineFamily family) { return names_of(family).argument; }

// Compares exactly and only with the argument names: "zxing" is found, the display name
// "ZXing-C++" is not.
std::optional<EngineFamily> family_from_argument(std::string_view argument) {
    for (const FamilyNames& n : FAMILY_NAMES)
        if (n.argument == argument) return n.family;
    return std::nullopt;
}

std::string_view family_display_name(EngineFamily family) { return names_of(family).display; }

std::string disabled_status_text(EngineFamily family) {
    return std::string(family_display_name(family)) + std::string(DISABLED_SUFFIX);
}

std::string missing_program_status_text(const std::filesystem::path& program,
                                        const std::vector<EngineFamily>& families) {
    std::string text = std::string(MISSING_PROGRAM) + program.string() + std::string(ENGINES_OFF);
    for (std::size_t i = 0; i < families.size(); ++i) {
        // The separator goes before every name but the first: ZBar and OpenCv give "ZBar, OpenCV".
        // With an empty list the text ends after the colon.
        if (i > 0) text += NAME_SEPARATOR;
        text += family_display_name(families[i]);
    }
    return text;
}

}  // namespace quorvel
