#include "decode/opencv_fallback_adapter.h"

#include <array>
#include <exception>
#include <set>
#include <string_view>
#include <utility>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

constexpr std::string_view QR_LABEL = "QR CODE";

// Integer barcode types → labels; 5, 6, 7 and 11 have no row.
constexpr std::array<std::pair<int, std::string_view>, 13> OPENCV_INTEGER_TYPES = {{
    {0, "None"},
    {1, "EAN-8"},
    {2, "EAN-13"},
    {3, "UPC-A"},
    {4, "UPC-E"},
    {8, "Code-39"},
    {9, "Code-93"},
    {10, "Code-128"},
    {12, "Codabar"},
    {13, "QR Code"},
    {14, "DataMatrix"},
    {15, "PDF417"},
    {16, "Aztec"},
}};

}  // namespace

std::string _get_opencv_barcode_type_name(std::optional<int> code_type) {
    if (!code_type) return "Unknown";
    for (const auto& [code, label] : OPENCV_INTEGER_TYPES)
        if (code == *code_type) return std::string(label);
    return "Unknown(" + std::to_string(*code_type) + ")";
}

EngineOutcome read_with_opencv_fallback(const FrameInput& input, OpenCvDetectors& detectors) {
    EngineOutcome outcome;
    const cv::Mat& image = input.processed.empty() ? input.frame : input.processed;

    if (input.code_types["QR Code"]) {
        QrDetection qr = detectors.detect_qr(image);
        if (!qr.text.empty())
            outcome.results.push_back(RawResult{std::move(qr.text), std::string(QR_LABEL),
                                                std::nullopt, std::move(qr.corners), 0,
                                                Engine::OpenCvQr});
    }

    // The caller's view of the detector decides, so a worker with its own detectors reads
    // exactly what this process would.
    if (!input.barcode_detector_present || !detectors.has_barcode_detector()) return outcome;
    try {
        BarcodeDetection found = detectors.detect_barcodes(image);
        if (!found.ok) return outcome;
        for (RawResult& candidate : raw_results(std::move(found))) {
            if (candidate.data.empty()) continue;
            candidate.engine = Engine::OpenCvBarcode;
            outcome.results.push_back(std::move(candidate));
        }
    } catch (const std::exception& e) {
        // The QR read stands; the barcode candidates of this frame are lost.
        outcome.failure = e.what();
    }
    return outcome;
}

int accept_opencv_fallback(const EngineOutcome& outcome, AcceptContext& ctx) {
    const TimePoint now = ctx.clock.now();
    std::set<std::string> detected_data_set;
    int published = 0;

    try {
        ctx.witness.engine = Engine::OpenCvQr;
        for (const RawResult& qr : outcome.results) {
            if (qr.engine != Engine::OpenCvQr) continue;
            diag("[QR検出] データ: " + qr.data);
            if (!publish_if_new(ctx, now, qr.data, std::string(QR_LABEL), qr.polygon)) continue;
            diag("[QR検出] 登録成功: " + qr.data);
            detected_data_set.insert(qr.data);
            ++published;
        }
    } catch (const std::exception& e) {
        // A failure in the QR read skips the barcode detector's reads for this frame.
        diag(std::string("[検出エラー] ") + e.what());
        return published;
    }

    try {
        ctx.witness.engine = Engine::OpenCvBarcode;
        for (const RawResult& candidate : outcome.results) {
            if (candidate.engine != Engine::OpenCvBarcode) continue;
            if (detected_data_set.contains(candidate.data)) {
                diag("[スキップ] 既に検出済み: " + candidate.data);
                continue;
            }
            const std::string label = _get_opencv_barcode_type_name(candidate.type_code);
            if (!_is_format_enabled(ctx.code_types, label)) continue;
            if (!publish_if_new(ctx, now, candidate.data, label, candidate.polygon)) continue;
            diag("[バーコード登録] [" + label + "] " + candidate.data);
            detected_data_set.insert(candidate.data);
            ++published;
        }
        if (!outcome.failure.empty()) diag("[全形式検出] エラー: " + outcome.failure);
    } catch (const std::exception& e) {
        diag(std::string("[全形式検出] エラー: ") + e.what());
    }
    return published;
}

}  // namespace quorvel
