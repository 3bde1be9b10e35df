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

// OpenCV type text → code type label; texts not listed are their own label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> OPENCV_TYPE_LABELS = {{
    {"EAN_13", "EAN-13"},
    {"EAN_8", "EAN-8"},
    {"UPC_A", "UPC-A"},
    {"UPC_E", "UPC-E"},
    {"CODE_39", "Code-39"},
    {"CODE_93", "Code-93"},
    {"CODE_128", "Code-128"},
    {"CODABAR", "Codabar"},
    {"ITF", "ITF"},
    {"QR_CODE", "QR Code"},
    {"DATA_MATRIX", "Data Matrix"},
    {"AZTEC", "Aztec"},
    {"PDF_417", "PDF417"},
}};

constexpr std::string_view UNKNOWN_TYPE = "Unknown";

std::string type_text(int type) {
    if (type >= 0 && type < static_cast<int>(OPENCV_TYPE_TEXTS.size()))
        return std::string(OPENCV_TYPE_TEXTS[type]);
    return std::to_string(type);
}

std::string label_for(const std::string& text) {
    for (const auto& [opencv_text, label] : OPENCV_TYPE_LABELS)
        if (opencv_text == text) return std::string(label);
    return text;
}

}  // namespace

EngineOutcome read_with_opencv_barcode(const FrameInput& input, OpenCvDetectors& detectors,
                                       const SecondLook& look) {
    EngineOutcome outcome;
    if (!detectors.has_barcode_detector()) return outcome;
    const cv::Mat image = input.processed.empty() ? to_grey(input.frame) : input.processed;
    BarcodeDetection found = detectors.detect_barcodes(image);
    if (!found.ok) return outcome;

    std::vector<RawResult> looks;
    for (RawResult& result : raw_results(std::move(found))) {
        result.type_name =
            result.type_code ? type_text(*result.type_code) : std::string(UNKNOWN_TYPE);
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

int accept_opencv_barcode(const EngineOutcome& outcome, AcceptContext& ctx) {
    const TimePoint now = ctx.clock.now();
    int published = 0;
    try {
        for (const RawResult& read : outcome.results) {
            if (read.data.empty() || read.evidence_only) continue;
            const std::string label = label_for(read.type_name);
            diag("[OpenCV BarcodeDetector] 検出: " + label + ", データ: " + read.data);
            if (!_is_format_enabled(ctx.code_types, label)) continue;
            std::optional<Polygon> outline;
            if (read.polygon) {
                // Whole pixels, fractions dropped toward zero.
                outline.emplace();
                for (const cv::Point2f& p : *read.polygon)
                    outline->emplace_back(static_cast<float>(static_cast<int>(p.x)),
                                          static_cast<float>(static_cast<int>(p.y)));
            }
            if (!publish_if_new(ctx, now, read.data, label, outline)) continue;
            diag("[バーコード登録] [" + label + "] " + read.data);
            ++published;
        }
    } catch (const std::exception& e) {
        diag(std::string("[OpenCV BarcodeDetector エラー] ") + e.what());
    }
    return published;
}

}  // namespace quorvel
