#include "model/outline.h"

#include <algorithm>
#include <cmath>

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

// Linear reads: the bars of every linear symbology are at least 15 % of its length high, so two
// rows of one symbol are never further apart across the bars than that.
constexpr double MIN_BAR_HEIGHT_SHARE = 0.15;
// Rows of one symbol run the same way, within the tilt a perspective gives them...
constexpr double MAX_ROW_ANGLE_DEG = 10.0;
// ...and cover mostly the same stretch along the bars' sequence.
constexpr double MIN_ALONG_OVERLAP_SHARE = 0.5;

cv::RotatedRect grown(const Polygon& outline) {
    cv::RotatedRect box = cv::minAreaRect(outline);
    const float margin =
        std::max(MIN_SPOT_MARGIN_PX, SPOT_MARGIN_SHARE * std::max(box.size.width, box.size.height));
    box.size.width += 2 * margin;
    box.size.height += 2 * margin;
    return box;
}

bool areas_overlap(const Polygon& a, const Polygon& b) {
    const cv::RotatedRect ga = grown(a), gb = grown(b);
    std::vector<cv::Point2f> shared;
    if (cv::rotatedRectangleIntersection(ga, gb, shared) == cv::INTERSECT_NONE || shared.size() < 3)
        return false;
    std::vector<cv::Point2f> hull;
    cv::convexHull(shared, hull);
    const double smaller = std::min(ga.size.area(), gb.size.area());
    return smaller > 0 && cv::contourArea(hull) >= SAME_SPOT_SHARE * smaller;
}

// A read's rows: the direction along its longer side, with its extent along and across it.
struct Rows {
    cv::Point2f centre;
    cv::Point2f along;  // unit vector
    double length;
    double width;
};

Rows rows_of(const Polygon& outline) {
    const cv::RotatedRect box = cv::minAreaRect(outline);
    const double angle = box.angle * CV_PI / 180.0;
    cv::Point2f along(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    double length = box.size.width, width = box.size.height;
    if (width > length) {
        std::swap(length, width);
        along = {-along.y, along.x};
    }
    return {box.center, along, length, width};
}

bool rows_of_one_symbol(const Polygon& a, const Polygon& b) {
    const Rows ra = rows_of(a), rb = rows_of(b);
    if (ra.length <= 0 || rb.length <= 0) return false;
    const double cos_angle = std::abs(ra.along.dot(rb.along));
    if (cos_angle < std::cos(MAX_ROW_ANGLE_DEG * CV_PI / 180.0)) return false;

    // Positions of b's centre along and across a's rows.
    const cv::Point2f offset = rb.centre - ra.centre;
    const double along = ra.along.dot(offset);
    const double across = std::abs(cv::Point2f(-ra.along.y, ra.along.x).dot(offset));

    const double overlap = std::min(ra.length / 2, along + rb.length / 2) -
                           std::max(-ra.length / 2, along - rb.length / 2);
    if (overlap < MIN_ALONG_OVERLAP_SHARE * std::min(ra.length, rb.length)) return false;

    const double gap = across - (ra.width + rb.width) / 2;
    return gap < MIN_BAR_HEIGHT_SHARE * std::max(ra.length, rb.length);
}

}  // namespace

bool same_spot(const Polygon& a, const Polygon& b, bool linear) {
    if (a.empty() || b.empty()) return false;
    return areas_overlap(a, b) || (linear && rows_of_one_symbol(a, b));
}

}  // namespace quorvel
