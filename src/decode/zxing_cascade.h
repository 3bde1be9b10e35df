#pragma once

#include <array>
#include <functional>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <string_view>
#include <vector>

#include "model/code_types.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

// The read cascade of the ZXing-C++ adapter, with the engine behind a function object so that
// which reads run, and on what, can be checked without the engine.

namespace quorvel {

// One switch and the ZXing-C++ format it asks for; the format's enumerator name is also the
// label its reads carry. `linear` formats never get a try-downscale read (the engine aborts
// when it finds one linear symbol at two scales).
struct ZxingFormatRow {
    std::string_view display_name;
    std::string_view format;
    bool linear;
};

// In the order the format set is built.
inline constexpr std::array<ZxingFormatRow, 13> ZXING_FORMAT_TABLE = {{
    {"QR Code", "QRCode", false},
    {"Data Matrix", "DataMatrix", false},
    {"Aztec", "Aztec", false},
    {"PDF417", "PDF417", false},
    {"EAN-13", "EAN13", true},
    {"EAN-8", "EAN8", true},
    {"UPC-A", "UPCA", true},
    {"UPC-E", "UPCE", true},
    {"Code-39", "Code39", true},
    {"Code-93", "Code93", true},
    {"Code-128", "Code128", true},
    {"Codabar", "Codabar", true},
    {"ITF", "ITF", true},
}};

// Formats the 60 % crop reads look for, and those of the 30 % crop read.
inline constexpr std::array<std::string_view, 3> DENSE_FORMATS = {"PDF417", "DataMatrix", "QRCode"};
inline constexpr std::array<std::string_view, 2> SUPER_ZOOM_FORMATS = {"PDF417", "DataMatrix"};

// The crop reads: centre fraction of the frame, enlargement, and how often they are tried.
inline constexpr double DENSE_CROP_FRACTION = 0.6;
inline constexpr double DENSE_CROP_SCALE = 2.0;
inline constexpr long long DENSE_CROP_EVERY_N_FRAMES = 3;
inline constexpr double SUPER_ZOOM_CROP_FRACTION = 0.3;
inline constexpr double SUPER_ZOOM_CROP_SCALE = 4.0;
inline constexpr long long SUPER_ZOOM_EVERY_N_FRAMES = 5;
inline constexpr double SUPER_ZOOM_CLAHE_CLIP_LIMIT = 3.0;

// Format names in table order.
using ZxingFormatSet = std::vector<std::string_view>;

// Whether a format of the table is linear; unknown formats are not.
bool is_linear(std::string_view format);

// The formats whose switches are on.
ZxingFormatSet zxing_format_set(const CodeTypeSwitches& code_types);

enum class ZxingBinariser { EngineDefault, LocalAverage, GlobalHistogram };

// The reads of the cascade by their place in it, which is also the `pass` of what they find.
inline constexpr int WHOLE_FRAME_READ = 1;  // down-scaling for matrix formats
inline constexpr int WHOLE_FRAME_PLAIN_READ = 2;
inline constexpr int WHOLE_FRAME_LOCAL_AVERAGE_READ = 3;
inline constexpr int DENSE_CROP_SHARPENED_READ = 4;
inline constexpr int DENSE_CROP_OTSU_READ = 5;
inline constexpr int SUPER_ZOOM_READ = 6;
// A quick look's read of a place where a read waits for more sightings.
inline constexpr int HELD_SPOT_READ = 7;

// One engine call: the options the adapter sets; everything else stays at the engine's default.
struct ZxingRead {
    int read = 0;  // place in the cascade, 1 to 6, or HELD_SPOT_READ
    ZxingFormatSet formats;
    bool try_rotate = true;
    bool try_downscale = false;
    ZxingBinariser binariser = ZxingBinariser::EngineDefault;
};

// Reads all symbols of an 8-bit image (one channel, or three in BGR order); positions are in
// pixels of that image.
using ZxingEngine =
    std::function<std::vector<RawResult>(const cv::Mat& image, const ZxingRead& read)>;

// ZXing-C++ itself.
ZxingEngine zxing_engine();

// The centred crop of `fraction` of each side: sizes with the fraction dropped, offsets halved
// with the remainder dropped.
cv::Rect centre_crop(cv::Size frame_size, double fraction);

// The six-read cascade over `engine`. Results are those of the last read that ran, positions
// mapped back into frame pixels; read_count is their number.
EngineOutcome run_zxing_cascade(const FrameInput& input, const ZxingEngine& engine);

}  // namespace quorvel
