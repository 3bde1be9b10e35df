#include "decode/regions/held_place_views.h"

#include <array>
#include <opencv2/imgproc.hpp>

#include "decode/preprocess.h"
#include "decode/regions/region_proposals.h"
#include "decode/regions/region_rectify.h"

namespace quorvel {

namespace {

// Around the read's own outline with a quiet zone, then a symbol's width more on each side: the
// outline of a region read may hold only the part of the symbol that engine's rows crossed.
constexpr std::array<double, 2> MARGINS = {BARS_QUIET_ZONE_MARGIN, 1.0};
// Straightened regions are sized for ZXing-C++; ZBar's edge detector wants wider modules.
constexpr std::array<double, 3> SCALES = {1.0, 1.5, 2.0};
constexpr double CLAHE_CLIP_LIMIT = 3.0;

using View = cv::Mat (*)(const cv::Mat&);
const std::array<View, 2> VIEWS = {
    [](const cv::Mat& g) { return g; },
    [](const cv::Mat& g) { return apply_clahe(g, CLAHE_CLIP_LIMIT); },
};

}  // namespace

std::vector<RawResult> read_held_place(const cv::Mat& grey, const Polygon& outline,
                                       const GreyEngine& engine) {
    if (outline.size() != 4 || grey.empty() || !engine) return {};
    for (double margin : MARGINS) {
        const RectifiedRegion region = rectify_region(grey, bars_region_around(outline, margin));
        if (region.image.empty()) return {};
        for (double scale : SCALES) {
            cv::Mat scaled = region.image;
            if (scale != 1.0) cv::resize(region.image, scaled, {}, scale, scale, cv::INTER_CUBIC);
            for (View view : VIEWS) {
                std::vector<RawResult> reads = engine(view(scaled));
                if (reads.empty()) continue;
                const cv::Matx33d to_frame =
                    region.to_frame * cv::Matx33d(1 / scale, 0, 0, 0, 1 / scale, 0, 0, 0, 1);
                for (RawResult& r : reads)
                    if (r.polygon) r.polygon = to_frame_pixels(*r.polygon, to_frame);
                return reads;
            }
        }
    }
    return {};
}

}  // namespace quorvel
