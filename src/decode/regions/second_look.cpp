#include "decode/regions/second_look.h"

#include <algorithm>
#include <array>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "decode/regions/region_proposals.h"
#include "decode/regions/region_rectify.h"

namespace quorvel {

namespace {

// The second look reads the regions' way: its own pass number among the stage's.
constexpr int SECOND_LOOK_READ = 1;
// Lines a squeezed read keeps: few enough that camera noise averages out of the bars.
constexpr int SQUEEZED_LINES = 16;
// The blur of the smoothed read: about a pixel, less than the narrowest bar of a straightened
// region.
constexpr double SMOOTHING_SIGMA_PX = 1.5;
// The outline with a quiet zone; then, where that reads nothing, wider across the bars: the
// detector may have found only part of a symbol of another kind.
constexpr std::array<double, 2> SECOND_LOOK_MARGINS = {BARS_QUIET_ZONE_MARGIN, 1.0};

ZxingFormatSet linear_formats(const CodeTypeSwitches& code_types) {
    ZxingFormatSet linear;
    for (std::string_view format : zxing_format_set(code_types))
        if (is_linear(format)) linear.push_back(format);
    return linear;
}

// The read of `image` squeezed along bars that stand upright, or, `turned`, lie flat; positions
// in pixels of `image`.
std::vector<RawResult> squeezed_read(const cv::Mat& image, bool turned, const ZxingEngine& zxing,
                                     const ZxingRead& read) {
    cv::Mat upright = image;
    if (turned) cv::transpose(image, upright);
    const Squeezed lines = squeezed(upright, SQUEEZED_LINES);
    std::vector<RawResult> found = unsqueezed(zxing(lines.image, read), lines.line_height);
    if (turned)
        for (RawResult& r : found)
            if (r.polygon)
                for (cv::Point2f& p : *r.polygon) std::swap(p.x, p.y);
    return found;
}

// Noise that hides the bars from the plain read is smoothed away, or averaged out of a squeezed
// read where the bars lean too little to smear; each costs little beside the detector.
std::vector<RawResult> read_region(const cv::Mat& image, const ZxingEngine& zxing,
                                   const ZxingRead& read) {
    std::vector<RawResult> reads = zxing(image, read);
    if (reads.empty()) {
        cv::Mat smooth;
        cv::GaussianBlur(image, smooth, {0, 0}, SMOOTHING_SIGMA_PX);
        reads = zxing(smooth, read);
    }
    for (bool turned : {false, true})
        if (reads.empty()) reads = squeezed_read(image, turned, zxing, read);
    return reads;
}

}  // namespace

std::vector<RawResult> second_look(const cv::Mat& grey, const Polygon& outline,
                                   const CodeTypeSwitches& code_types, const ZxingEngine& zxing) {
    const ZxingFormatSet formats = linear_formats(code_types);
    if (formats.empty() || outline.size() != 4 || grey.empty() || !zxing) return {};
    // Linear formats, so no down-scaling; turned reads find bars that run the other way.
    const ZxingRead read{SECOND_LOOK_READ, formats, true, false, ZxingBinariser::EngineDefault};
    for (double margin : SECOND_LOOK_MARGINS) {
        const RectifiedRegion region = rectify_region(grey, bars_region_around(outline, margin));
        if (region.image.empty()) return {};
        std::vector<RawResult> reads = read_region(region.image, zxing, read);
        if (reads.empty()) continue;
        for (RawResult& r : reads)
            if (r.polygon) r.polygon = to_frame_pixels(*r.polygon, region.to_frame);
        return reads;
    }
    return {};
}

}  // namespace quorvel
