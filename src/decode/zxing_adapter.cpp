#include "decode/zxing_adapter.h"

#include "decode/dispatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <opencv2/core.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include "decode/preprocess.h"
#include "decode/regions/second_look.h"
#include "decode/utf8.h"
#include "decode/zxing_cascade.h"
#include "decode/zxing_image.h"
#include "diagnostics/diagnostic_log.h"
#include "model/symbology.h"

namespace quorvel {

namespace {

// How often the progress lines and failures reach the diagnostic log.
constexpr long long PROGRESS_LINES_EVERY_N_FRAMES = 10;
constexpr long long FAILURE_LINES_EVERY_N_FRAMES = 100;

// Enumerator names of the engine's formats, and the symbology each one is. The engine's own
// ToString writes "EAN-13" and "UPC-A"; the labels this system records are the enumerator names.
struct ZxingFormatName {
    ZXing::BarcodeFormat format;
    std::string_view name;
    std::optional<Symbology> symbology;  // none for a format no switch governs
};
constexpr std::array<ZxingFormatName, 17> ZXING_FORMAT_NAMES = {{
    {ZXing::BarcodeFormat::Aztec, "Aztec", Symbology::Aztec},
    {ZXing::BarcodeFormat::Codabar, "Codabar", Symbology::Codabar},
    {ZXing::BarcodeFormat::Code39, "Code39", Symbology::Code39},
    {ZXing::BarcodeFormat::Code93, "Code93", Symbology::Code93},
    {ZXing::BarcodeFormat::Code128, "Code128", Symbology::Code128},
    {ZXing::BarcodeFormat::DataBar, "DataBar", std::nullopt},
    {ZXing::BarcodeFormat::DataBarExpanded, "DataBarExpanded", std::nullopt},
    {ZXing::BarcodeFormat::DataMatrix, "DataMatrix", Symbology::DataMatrix},
    {ZXing::BarcodeFormat::EAN8, "EAN8", Symbology::EAN8},
    {ZXing::BarcodeFormat::EAN13, "EAN13", Symbology::EAN13},
    {ZXing::BarcodeFormat::ITF, "ITF", Symbology::ITF},
    {ZXing::BarcodeFormat::MaxiCode, "MaxiCode", std::nullopt},
    {ZXing::BarcodeFormat::PDF417, "PDF417", Symbology::PDF417},
    {ZXing::BarcodeFormat::QRCode, "QRCode", Symbology::QRCode},
    {ZXing::BarcodeFormat::UPCA, "UPCA", Symbology::UPCA},
    {ZXing::BarcodeFormat::UPCE, "UPCE", Symbology::UPCE},
    {ZXing::BarcodeFormat::MicroQRCode, "MicroQRCode", Symbology::QRCode},
}};

const ZxingFormatName* format_row(ZXing::BarcodeFormat format) {
    for (const ZxingFormatName& row : ZXING_FORMAT_NAMES)
        if (row.format == format) return &row;
    return nullptr;
}

std::string_view format_name(ZXing::BarcodeFormat format) {
    if (const ZxingFormatName* row = format_row(format)) return row->name;
    return ZXing::ToString(format);  // a format newer than this table (a static text)
}

ZXing::BarcodeFormat format_of(std::string_view name) {
    for (const ZxingFormatName& row : ZXING_FORMAT_NAMES)
        if (row.name == name) return row.format;
    throw std::invalid_argument("no ZXing-C++ format named " + std::string(name));
}

ZXing::DecodeHints hints_for(const ZxingRead& read) {
    ZXing::BarcodeFormats formats;
    for (std::string_view name : read.formats) formats |= format_of(name);
    ZXing::DecodeHints hints;
    hints.setFormats(formats).setTryRotate(read.try_rotate).setTryDownscale(read.try_downscale);
    switch (read.binariser) {
        case ZxingBinariser::EngineDefault:
            break;
        case ZxingBinariser::LocalAverage:
            hints.setBinarizer(ZXing::Binarizer::LocalAverage);
            break;
        case ZxingBinariser::GlobalHistogram:
            hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
            break;
    }
    return hints;
}

RawResult raw_result(const ZXing::Result& symbol) {
    RawResult raw;
    raw.data = symbol.text();
    raw.type_name = std::string(format_name(symbol.format()));
    if (const ZxingFormatName* row = format_row(symbol.format())) raw.symbology = row->symbology;
    raw.symbology_id = symbol.symbologyIdentifier();
    const ZXing::Position& pos = symbol.position();
    raw.polygon.emplace();
    for (const ZXing::PointI& p :
         {pos.topLeft(), pos.topRight(), pos.bottomRight(), pos.bottomLeft()})
        raw.polygon->emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    return raw;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string polygon_text(const std::optional<Polygon>& polygon) {
    if (!polygon) return "None";
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < polygon->size(); ++i)
        out << (i ? ", " : "") << '(' << (*polygon)[i].x << ", " << (*polygon)[i].y << ')';
    out << ']';
    return out.str();
}

void log_symbol(const std::string& label, const std::string& data) {
    const std::string upper_label = upper(label);
    std::string tag = "[ZXing検出]";
    if (upper_label.find("PDF417") != std::string::npos)
        tag = "[★ZXing PDF417/MicroPDF417検出★]";
    else if (label.find("DataMatrix") != std::string::npos ||
             label.find("Data Matrix") != std::string::npos)
        tag = "[★ZXing Data Matrix検出★]";
    diag(tag + " タイプ: " + label + ", データ: " + data + " (" +
         std::to_string(utf8_code_points(data)) + "文字)");
}

// The lines the cascade's reads earn, written here so the engine half stays free of shared
// state. Which read succeeded is in the results' pass.
void log_reads(const EngineOutcome& outcome, long long frame_count) {
    const int successful_read = outcome.results.empty() ? 0 : outcome.results.front().pass;
    if (frame_count % PROGRESS_LINES_EVERY_N_FRAMES == 0) {
        diag("[ZXing検出] フレーム" + std::to_string(frame_count) + ": 検出処理実行中...");
        if (successful_read == WHOLE_FRAME_READ) {
            std::string names;
            for (const RawResult& r : outcome.results)
                names += (names.empty() ? "" : ", ") + r.type_name;
            diag("[ZXing検出] 結果: [" + names + "]");
        } else {
            diag("[ZXing検出] 結果なし");
        }
    }
    if (successful_read == DENSE_CROP_OTSU_READ) diag("[ZXing] 拡大+OTSU二値化で検出成功！");
    if (successful_read == SUPER_ZOOM_READ) {
        diag("[ZXing] 超高倍率ズーム(4x)で検出成功！");
        diag("[ZXing] 高密度モードで検出成功");
    }
    if (!outcome.results.empty())
        diag("[ZXing検出] " + std::to_string(outcome.results.size()) + "個のコードを検出");
}

// Whether the engine reads back a code it has just drawn.
bool reads_own_symbol(ZXing::BarcodeFormat format, const std::string& text) {
    constexpr int PROBE_SIZE_PX = 200, PROBE_QUIET_ZONE_PX = 10;
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(format)
                                      .setMargin(PROBE_QUIET_ZONE_PX)
                                      .encode(text, PROBE_SIZE_PX, PROBE_SIZE_PX);
    const auto pixels = ZXing::ToMatrix<uint8_t>(bits);
    const cv::Mat image(pixels.height(), pixels.width(), CV_8UC1,
                        const_cast<uint8_t*>(pixels.data()));
    // Outside the cascade: a read of its own, numbered 0.
    const ZxingRead read{0, {format_name(format)}, true, false, ZxingBinariser::EngineDefault};
    const std::vector<RawResult> found = zxing_engine()(image, read);
    return found.size() == 1 && found.front().data == text;
}

// The places where reads wait for more sightings are read once more, straightened as the region
// stage does: a code that only one engine reads on a still scene gets its second view, and a
// turned or small code that only a full step finds is seen again on the quick looks between
// steps. Each place is read even where the whole-frame read found something
// there: that may be a part of the symbol read along a slanting row.
void read_held_spots(const FrameInput& input, EngineOutcome& outcome) {
    if (input.held_spots.empty()) return;
    const cv::Mat grey = to_grey(input.frame);
    for (const Polygon& spot : input.held_spots) {
        for (RawResult& read : second_look(grey, spot, input.code_types, zxing_engine())) {
            read.pass = HELD_SPOT_READ;
            outcome.results.push_back(std::move(read));
        }
    }
    outcome.read_count = static_cast<int>(outcome.results.size());
}

}  // namespace

ZxingEngine zxing_engine() {
    return [](const cv::Mat& image, const ZxingRead& read) {
        std::vector<RawResult> found;
        for (const ZXing::Result& symbol : ZXing::ReadBarcodes(
                 zxing_image_view(image, {ZXing::ImageFormat::BGR, ZXing::ImageFormat::BGRX}),
                 hints_for(read)))
            found.push_back(raw_result(symbol));
        return found;
    };
}

bool probe_zxing() {
    try {
        return reads_own_symbol(ZXing::BarcodeFormat::QRCode, "Quorvel");
    } catch (const std::exception& e) {
        diag(std::string("[初期化] zxing-cpp動作確認失敗: ") + e.what());
        return false;
    }
}

EngineOutcome read_with_zxing(const FrameInput& input) {
    EngineOutcome outcome = run_zxing_cascade(input, zxing_engine());
    // Quick looks, and steps while a read waits (the tools' still bursts run no quick looks).
    read_held_spots(input, outcome);
    return outcome;
}

void type_zxing_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                      std::vector<Read>& reads) {
    log_reads(outcome, typing.frame_count);
    try {
        for (const RawResult& symbol : outcome.results) {
            Witness witness = typing.witness;
            // A held place read again, straightened around the held read's own outline, is
            // another view of it: other pixels under the engine than the whole frame's or the
            // region stage's.
            if (symbol.pass == HELD_SPOT_READ) witness.source = HELD_PLACE_VIEW;
            log_symbol(symbol.type_name, symbol.data);
            const bool has_outline = symbol.polygon && !symbol.polygon->empty();
            if (!has_outline)
                diag("[ZXing描画警告] 座標が取得できませんでした: " + polygon_text(symbol.polygon));
            reads.push_back(Read{symbol.symbology, symbol.type_name, symbol.data,
                                 has_outline ? symbol.polygon : std::optional<Polygon>{}, witness});
        }
    } catch (const std::exception& e) {
        if (typing.frame_count % FAILURE_LINES_EVERY_N_FRAMES == 0)
            diag(std::string("[ZXing検出エラー] ") + e.what());
    }
}

}  // namespace quorvel
