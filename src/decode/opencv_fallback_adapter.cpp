/*
 * Reads a frame with the QR detector and then the barcode detector, and types the QR results ahead
 * of the barcode ones. The engine field of each raw result records which detector gave it, and the
 * typing half makes one pass for each engine. Both passes share a set of texts, so a barcode
 * candidate repeating an earlier text is skipped. An exception from the barcode step travels as a
 * message in the outcome and is logged at the end of typing.
 */
#include "decode/opencv_fallback_adapter.h"

#include <array>
#include <exception>
#include <set>
#include <string_view>
#include <utility>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// Differs in case from the switch name "QR Code" and from the label of type 13 below.
constexpr std::string_view QR_LABEL = "QR CODE";

// Integer barcode types → labels and the symbology each is; 5, 6, 7 and 11 have no row.
struct OpenCvIntegerType {
    int code;
    std::string_view label;
    std::optional<Symbology> symbology;
};
constexpr std::array<OpenCvIntegerType, 13> OPENCV_INTEGER_TYPES = {{
    {0, "None", std::nullopt},
    {1, "EAN-8", Symbology::EAN8},
    {2, "EAN-13", Symbology::EAN13},
    {3, "UPC-A", Symbology::UPCA},
    {4, "UPC-E", Symbology::UPCE},
    {8, "Code-39", Symbology::Code39},
    {9, "Code-93", Symbology::Code93},
    {10, "Code-128", Symbology::Code128},
    {12, "Codabar", Symbology::Codabar},
    {13, "QR Code", Symbology::QRCode},
    {14, "DataMatrix", Symbology::DataMatrix},
    {15, "PDF417", Symbology::PDF417},
    {16, "Aztec", Symbology::Aztec},
}};

// Compares codes instead of indexing because the numbering has gaps: type 8 sits at index 5.
const OpenCvIntegerType* row_of(std::optional<int> code_type) {
    if (!code_type) return nullptr;
    for (const OpenCvIntegerType& row : OPENCV_INTEGER_TYPES)
        if (row.code == *code_type) return &row;
    return nullptr;
}

// Empty for a missing type, for a type without a row, and for type 0, whose row has no symbology.
std::optional<Symbology> symbology_of_type(std::optional<int> code_type) {
    const OpenCvIntegerType* row = row_of(code_type);
    return row ? row->symbology : std::nullopt;
}

}  // namespace

// No type gives "Unknown", 2 gives "EAN-13", and 5, having no row, gives "Unknown(5)".
std::string _get_opencv_barcode_type_name(std::optional<int> code_type) {
    if (!code_type) return "Unknown";
    if (const OpenCvIntegerType* row = row_of(code_type)) return std::string(row->label);
    return "Unknown(" + std::to_string(*code_type) + ")";
}

EngineOutcome read_with_opencv_fallback(const FrameInput& input, OpenCvDetectors& detectors) {
    EngineOutcome outcome;
    const cv::Mat& image = input.processed.empty() ? input.frame : input.processed;

    // Governs the QR detector alone; barcode candidates are gathered whatever the switches say and
    // tested against them during typing.
    if (input.code_types["QR Code"]) {
        QrDetection qr = detectors.detect_qr(image);
        if (!qr.text.empty()) {
            outcome.results.push_back(RawResult{std::move(qr.text), std::string(QR_LABEL),
                                                std::nullopt, std::move(qr.corners), 0,
                                                Engine::OpenCvQr});
            outcome.results.back().symbology = Symbology::QRCode;
        }
    }

    // The caller's view of the detector decides, so a worker with its own detectors reads
    // exactly what this process would.
    if (!input.barcode_detector_present || !detectors.has_barcode_detector()) return outcome;
    // The QR call stands outside this block, so an exception from it reaches the caller.
    try {
        BarcodeDetection found = detectors.detect_barcodes(image);
        if (!found.ok) return outcome;
        for (RawResult& candidate : raw_results(std::move(found))) {
            // Symbols found but not decoded are dropped at once, as no second engine is asked
            // about them here.
            if (candidate.data.empty()) continue;
            candidate.engine = Engine::OpenCvBarcode;
            candidate.symbology = symbology_of_type(candidate.type_code);
            outcome.results.push_back(std::move(candidate));
        }
    } catch (const std::exception& e) {
        // The QR read stands; the barcode candidates of this frame are lost.
        outcome.failure = e.what();
    }
    return outcome;
}

void type_opencv_fallback_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                                std::vector<Read>& reads) {
    std::set<std::string> texts_read;
    // A copy, so each pass can name its own engine while the caller's witness stays as it was.
    Witness witness = typing.witness;
    witness.engine = Engine::OpenCvQr;
    for (const RawResult& qr : outcome.results) {
        if (qr.engine != Engine::OpenCvQr) continue;
        diag("[QR検出] データ: " + qr.data);
        // No switch test is needed, since the reading half asks the QR detector only when its
        // switch is on.
        reads.push_back(Read{Symbology::QRCode, std::string(QR_LABEL), qr.data, qr.polygon, witness});
        texts_read.insert(qr.data);
    }
    witness.engine = Engine::OpenCvBarcode;
    for (const RawResult& candidate : outcome.results) {
        if (candidate.engine != Engine::OpenCvBarcode) continue;
        // Only the text is compared, not the symbology: if a QR code and an EAN-13 both hold
        // 4901234567894, the QR read alone remains.
        if (texts_read.contains(candidate.data)) {
            diag("[スキップ] 既に検出済み: " + candidate.data);
            continue;
        }
        const std::string label = _get_opencv_barcode_type_name(candidate.type_code);
        const bool off = !_is_format_enabled(typing.code_types, label);
        reads.push_back(
            Read{candidate.symbology, label, candidate.data, candidate.polygon, witness, off});
        // Also blocks later barcode candidates with the same text, even when this one is switched
        // off.
        texts_read.insert(candidate.data);
    }
    if (!outcome.failure.empty()) diag("[全形式検出] エラー: " + outcome.failure);
}

}  // namespace quorvel
