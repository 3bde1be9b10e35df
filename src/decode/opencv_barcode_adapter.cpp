/*
 * Turns OpenCV barcode detections into raw results and, in a separate second step, raw results
 * into typed reads. The reading half names each result from its integer type, adds a symbology
 * where the label table has a row, and may ask a second engine about the same outline. The typing
 * half works from that outcome and the switches alone and needs neither image nor detector. The
 * type name links the two: the first half writes it, the second looks it up again to get the
 * label.
 */
#include "decode/opencv_barcode_adapter.h"

#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "decode/preprocess.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// OpenCV's own texts for its barcode types, indexed by the type's value.
constexpr std::array<std::string_view, 6> OPENCV_TYPE_TEXTS = {
    "NONE", "EAN_8", "EAN_13", "UPC_A", "UPC_E", "UPC_EAN_EXTENSION"};

// OpenCV type text → code type label and symbology; texts not listed are their own label, and
// no switch governs them.
constexpr std::array<EngineLabel, 13> OPENCV_TYPE_LABELS = {{
    {"EAN_13", "EAN-13", Symbology::EAN13},
    {"EAN_8", "EAN-8", Symbology::EAN8},
    {"UPC_A", "UPC-A", Symbology::UPCA},
    {"UPC_E", "UPC-E", Symbology::UPCE},
    {"CODE_39", "Code-39", Symbology::Code39},
    {"CODE_93", "Code-93", Symbology::Code93},
    {"CODE_128", "Code-128", Symbology::Code128},
    {"CODABAR", "Codabar", Symbology::Codabar},
    {"ITF", "ITF", Symbology::ITF},
    {"QR_CODE", "QR Code", Symbology::QRCode},
    {"DATA_MATRIX", "Data Matrix", Symbology::DataMatrix},
    {"AZTEC", "Aztec", Symbology::Aztec},
    {"PDF_417", "PDF417", Symbology::PDF417},
}};

// Has no row in the label table, so it passes through label_for unchanged.
constexpr std::string_view UNKNOWN_TYPE = "Unknown";

// The range test guards the array index: 2 gives "EAN_13", while 9 or -1 fall outside and become
// the texts "9" and "-1".
std::string type_text(int type) {
    if (type >= 0 && type < static_cast<int>(OPENCV_TYPE_TEXTS.size()))
        return std::string(OPENCV_TYPE_TEXTS[type]);
    return std::to_string(type);
}

const EngineLabel* label_row(const std::string& text) {
    for (const EngineLabel& row : OPENCV_TYPE_LABELS)
        if (row.name == text) return &row;
    return nullptr;
}

std::string label_for(const std::string& text) {
    const EngineLabel* row = label_row(text);
    return row ? std::string(row->label) : text;
}

}  // namespace

EngineOutcome read_with_opencv_barcode(const FrameInput& input, OpenCvDetectors& detectors,
                                       const SecondLook& look) {
    EngineOutcome outcome;
    if (!detectors.has_barcode_detector()) return outcome;
    // The second look gets this same image, so the detector's outlines fit it without conversion.
    const cv::Mat image = input.processed.empty() ? to_grey(input.frame) : input.processed;
    BarcodeDetection found = detectors.detect_barcodes(image);
    if (!found.ok) return outcome;

    // Kept apart until the loop ends, so the detector's own results come first in the outcome.
    std::vector<RawResult> looks;
    for (RawResult& result : raw_results(std::move(found))) {
        result.type_name =
            result.type_code ? type_text(*result.type_code) : std::string(UNKNOWN_TYPE);
        if (const EngineLabel* row = label_row(result.type_name))
            result.symbology = row->symbology;
        if (look && result.polygon)
            for (RawResult& seen : look(image, *result.polygon, input.code_types)) {
                seen.evidence_only = true;
                looks.push_back(std::move(seen));
            }
        outcome.results.push_back(std::move(result));
    }
    outcome.results.insert(outcome.results.end(), std::make_move_iterator(looks.begin()),
                           std::make_move_iterator(looks.end()));
    return outcome;
}

void type_opencv_barcode_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                               std::vector<Read>& reads) {
    for (const RawResult& read : outcome.results) {
        // Undecoded symbols stay in the outcome with empty data; they and the second engine's
        // evidence end here.
        if (read.data.empty() || read.evidence_only) continue;
        const std::string label = label_for(read.type_name);
        diag("[OpenCV BarcodeDetector] 検出: " + label + ", データ: " + read.data);
        // A read whose switch is off is still handed on, carrying this flag, rather than dropped.
        const bool off = !_is_format_enabled(typing.code_types, label);
        std::optional<Polygon> outline;
        if (read.polygon) {
            // Whole pixels, fractions dropped toward zero.
            outline.emplace();
            // For example 12.9 becomes 12 and -0.5 becomes 0.
            for (const cv::Point2f& p : *read.polygon)
                outline->emplace_back(static_cast<float>(static_cast<int>(p.x)),
                                      static_cast<float>(static_cast<int>(p.y)));
        }
        reads.push_back(
            Read{read.symbology, label, read.data, std::move(outline), typing.witness, off});
    }
}

}  // namespace quorvel
