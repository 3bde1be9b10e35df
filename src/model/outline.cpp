#include "model/outline.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace quorvel {

namespace {

// Each outline grows by this share of its longer side on every edge, and by at least a couple
// of pixels: engines place corners a module or so apart, and a scan line has no height at all.
constexpr float SPOT_MARGIN_SHARE = 0.05f;
constexpr float MIN_SPOT_MARGIN_PX = 2.0f;
// The overlap, as a share of the smaller grown outline, that makes two outlines one spot. Two
// symbols printed side by side share at most the strip their margins reach into.
constexpr double SAME_SPOT_SHARE = 0.3;

cv::RotatedRect grown(const Polygon& outline) {
    cv::RotatedRect box = cv::minAreaRect(outline);
    const float margin =
        std::max(MIN_SPOT_MARGIN_PX, SPOT_MARGIN_SHARE * std::max(box.size.width, box.size.height));
    box.size.width += 2 * margin;
    box.size.height += 2 * margin;
    return box;
}

}  // namespace

bool same_spot(const Polygon& a, const Polygon& b) {
    if (a.empty() || b.empty()) return false;
    const cv::RotatedRect ga = grown(a), gb = grown(b);
    std::vector<cv::Point2f> shared;
    if (cv::rotatedRectangleIntersection(ga, gb, shared) == cv::INTERSECT_NONE || shared.size() < 3)
        return false;
    std::vector<cv::Point2f> hull;
    cv::convexHull(shared, hull);
    const double smaller = std::min(ga.size.area(), gb.size.area());
    return smaller > 0 && cv::contourArea(hull) >= SAME_SPOT_SHARE * smaller;
}

cv::Point2f centre_of(const Polygon& outline) {
    cv::Point2f centre{0, 0};
    for (const cv::Point2f& p : outline) centre += p;
    return outline.empty() ? centre : centre * (1.0f / static_cast<float>(outline.size()));
}

}  // namespace quorvel
