/*
 * Draws two sets of named in-memory scenes, each with one frame without a code and one frame per
 * code type. A set is drawn in full on the first call of its function and kept until the program
 * ends, so later calls only hand back a reference.
 */
#include "bench_frames.h"

#include "fixtures/symbols.h"

namespace quorvel::bench {

using testing::Symbology;

const std::vector<BenchFrame>& bench_frames() {
    // The function-local static is initialised once, even if several threads make the first call
    // together. Copying a BenchFrame shares the pixels of its cv::Mat, so clone the frame before
    // drawing on it.
    static const std::vector<BenchFrame> frames = [] {
        std::vector<BenchFrame> out;
        out.push_back({"no-code", testing::make_frame()});
        out.push_back({"qr", testing::frame_with(Symbology::QRCode, "https://example.com/item/12345", 6)});
        // These twelve digits lack the check digit, which the encoder adds as the thirteenth.
        out.push_back({"ean13", testing::frame_with(Symbology::EAN13, "400638133393", 4)});
        out.push_back({"datamatrix", testing::frame_with(Symbology::DataMatrix, "QUORVEL-DM-0042", 8)});
        out.push_back({"itf", testing::frame_with(Symbology::ITF, "12345678901231", 4)});
        out.push_back({"pdf417", testing::frame_with(Symbology::PDF417, "QUORVEL PDF417 BENCH", 3)});
        return out;
    }();
    return frames;
}

const std::vector<BenchFrame>& bench_frames_4k() {
    static const std::vector<BenchFrame> frames = [] {
        constexpr int WIDTH = 3840, HEIGHT = 2160;
        const auto with = [](Symbology symbology, const std::string& data, int module_px) {
            cv::Mat frame = testing::make_frame(WIDTH, HEIGHT);
            testing::place_symbol(frame, testing::render_symbol(symbology, data, module_px, 320),
                                  {WIDTH / 2.f, HEIGHT / 2.f});
            return frame;
        };
        std::vector<BenchFrame> out;
        out.push_back({"no-code", testing::make_frame(WIDTH, HEIGHT)});
        out.push_back({"qr", with(Symbology::QRCode, "https://example.com/item/12345", 12)});
        out.push_back({"ean13", with(Symbology::EAN13, "400638133393", 8)});
        out.push_back({"datamatrix", with(Symbology::DataMatrix, "QUORVEL-DM-0042", 16)});
        out.push_back({"pdf417", with(Symbology::PDF417, "QUORVEL PDF417 BENCH", 6)});
        return out;
    }();
    return frames;
}

}  // namespace quorvel::bench
