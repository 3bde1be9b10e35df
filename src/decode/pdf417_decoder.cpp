/*
 * Finds PDF417 symbols in one RGB image with ZXing-C++ and keeps their texts. A call to decode()
 * refills the list, and text() hands out references into it, so they last only until the next
 * decode(). The probe sends a symbol drawn by ZXing itself down the same path.
 */
#include "decode/pdf417_decoder.h"

#include <exception>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

// Must precede the ZXing headers: it makes a result's text() a UTF-8 std::string, which texts_ can
// store.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include "decode/zxing_image.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

// The copied header shares the caller's pixels, so they must stay unchanged until decode() has
// run.
Pdf417Decoder::Pdf417Decoder(const cv::Mat& rgb_image) : image_(rgb_image) {}

int Pdf417Decoder::decode() {
    // Cleared before the early return, so no text of an earlier call survives.
    texts_.clear();
    if (image_.empty()) return 0;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417).setTryRotate(true);
    for (const ZXing::Result& symbol :
         ZXing::ReadBarcodes(zxing_image_view(image_, {ZXing::ImageFormat::RGB}), hints))
        texts_.push_back(symbol.text());
    return static_cast<int>(texts_.size());
}

const std::string& Pdf417Decoder::text(int index) const {
    if (index < 0 || index >= static_cast<int>(texts_.size()))
        throw std::out_of_range("no PDF417 symbol " + std::to_string(index));
    return texts_[static_cast<std::size_t>(index)];
}

bool probe_pdf417_decoder() {
    try {
        // A symbol the engine has drawn itself must come back.
        static const std::string PROBE_TEXT = "Quorvel PDF417";
        constexpr int PROBE_WIDTH_PX = 400, PROBE_HEIGHT_PX = 150, PROBE_QUIET_ZONE_PX = 10;
        const auto bits =
            ZXing::ToMatrix<uint8_t>(ZXing::MultiFormatWriter(ZXing::BarcodeFormat::PDF417)
                                         .setMargin(PROBE_QUIET_ZONE_PX)
                                         .encode(PROBE_TEXT, PROBE_WIDTH_PX, PROBE_HEIGHT_PX));
        // Borrows the memory of `bits` without copying, so `bits` must outlive it.
        const cv::Mat grey(bits.height(), bits.width(), CV_8UC1, const_cast<uint8_t*>(bits.data()));
        cv::Mat rgb;
        cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
        Pdf417Decoder decoder(rgb);
        return decoder.decode() == 1 && decoder.text(0) == PROBE_TEXT;
    } catch (const std::exception& e) {
        diag(std::string("[初期化] PDF417デコーダ動作確認失敗: ") + e.what());
        return false;
    }
}

}  // namespace quorvel
