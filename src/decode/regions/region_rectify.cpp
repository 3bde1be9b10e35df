#include "decode/regions/region_rectify.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace quorvel {

namespace {

// Sizes the engines read well, for the longer side of the straightened region: small codes are
// enlarged up to MAX_ENLARGEMENT, large ones brought down to it, so time per region is bounded.
struct SizeRule {
    double target_long_side_px;
    double max_enlargement;
};
constexpr SizeRule BARS_SIZE{720, 3.0};
constexpr SizeRule MATRIX_SIZE{480, 4.0};
constexpr double MIN_SIDE_PX = 8;
// Row edges: pixels whose gradient is this many times steeper up and down than across. A stack
// has rows of codewords, so many of them (a share of all edge energy); a linear code has only
// the ends of its bars.
constexpr double ROW_EDGE_STEEPNESS = 2.0;
constexpr double MIN_ROW_EDGE_SHARE = 0.1;
// Slopes below this leave the rows level enough for the engine.
constexpr double MIN_ROW_SLOPE = 0.03;
constexpr double MAX_ROW_SLOPE = 0.5;
// Sides of a region with rows enough to measure.
constexpr int MIN_LEVELLED_SIDE_PX = 16;

double side(cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

RectifiedRegion rectify_region(const cv::Mat& grey, const RegionProposal& proposal) {
    const auto& c = proposal.corners;
    const double width = (side(c[0], c[1]) + side(c[3], c[2])) / 2;
    const double height = (side(c[0], c[3]) + side(c[1], c[2])) / 2;
    if (grey.empty() || width < MIN_SIDE_PX || height < MIN_SIDE_PX) return {};

    const SizeRule& rule = proposal.kind == RegionKind::Bars ? BARS_SIZE : MATRIX_SIZE;
    const double scale =
        std::min(rule.max_enlargement, rule.target_long_side_px / std::max(width, height));
    const cv::Size size(std::max(1, static_cast<int>(std::lround(width * scale))),
                        std::max(1, static_cast<int>(std::lround(height * scale))));
    const std::array<cv::Point2f, 4> upright = {
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(size.width), 0),
        cv::Point2f(static_cast<float>(size.width), static_cast<float>(size.height)),
        cv::Point2f(0, static_cast<float>(size.height))};
    const cv::Mat to_image = cv::getPerspectiveTransform(c.data(), upright.data());

    RectifiedRegion out;
    cv::warpPerspective(grey, out.image, to_image, size,
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    out.to_frame = cv::Matx33d(cv::Mat(to_image.inv()));
    return out;
}

std::optional<RectifiedRegion> rows_levelled(const RectifiedRegion& region) {
    if (region.image.cols < MIN_LEVELLED_SIDE_PX || region.image.rows < MIN_LEVELLED_SIDE_PX)
        return std::nullopt;
    // The slope is the same at half the size, at a quarter of the cost.
    cv::Mat half, gx, gy;
    cv::resize(region.image, half, {}, 0.5, 0.5, cv::INTER_AREA);
    cv::Sobel(half, gx, CV_32F, 1, 0);
    cv::Sobel(half, gy, CV_32F, 0, 1);
    // A row edge of slope s has gradients with gx = -s gy: s by least squares over row edges.
    double xy = 0, yy = 0, energy = 0;
    for (int r = 0; r < gx.rows; ++r) {
        const float* x = gx.ptr<float>(r);
        const float* y = gy.ptr<float>(r);
        for (int c = 0; c < gx.cols; ++c) {
            energy += x[c] * x[c] + y[c] * y[c];
            if (std::abs(y[c]) <= ROW_EDGE_STEEPNESS * std::abs(x[c])) continue;
            xy += x[c] * y[c];
            yy += y[c] * y[c];
        }
    }
    if (yy < MIN_ROW_EDGE_SHARE * energy || yy <= 0) return std::nullopt;
    const double slope = -xy / yy;
    if (std::abs(slope) < MIN_ROW_SLOPE || std::abs(slope) > MAX_ROW_SLOPE) return std::nullopt;

    // y' = y - slope (x - centre): rows level, columns where they were.
    const double centre = region.image.cols / 2.0;
    const cv::Matx33d shear(1, 0, 0, -slope, 1, slope * centre, 0, 0, 1);
    RectifiedRegion out;
    cv::warpAffine(region.image, out.image, cv::Mat(shear.get_minor<2, 3>(0, 0)),
                   region.image.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    out.to_frame = region.to_frame * shear.inv();
    return out;
}

Squeezed squeezed(const cv::Mat& region, int lines) {
    if (region.rows <= lines) return {region, 1};
    Squeezed out;
    cv::resize(region, out.image, {region.cols, lines}, 0, 0, cv::INTER_AREA);
    out.line_height = static_cast<double>(region.rows) / lines;
    return out;
}

std::vector<RawResult> unsqueezed(std::vector<RawResult> results, double line_height) {
    for (RawResult& r : results)
        if (r.polygon)
            for (cv::Point2f& p : *r.polygon) p.y = static_cast<float>((p.y + 0.5) * line_height);
    return results;
}

Polygon to_frame_pixels(const Polygon& polygon, const cv::Matx33d& to_frame) {
    Polygon out;
    if (polygon.empty()) return out;
    cv::perspectiveTransform(polygon, out, cv::Mat(to_frame));
    return out;
}

}  // namespace quorvel
