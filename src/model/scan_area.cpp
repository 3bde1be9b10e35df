/*
 * Converts a scan area between its forms: shares of the frame, whole pixels, the mirrored preview
 * and comma-separated text. Parsing checks only the syntax; the range rules are in one validity
 * test, which the pixel conversion applies itself, falling back to the whole frame when an area
 * breaks them.
 */
#include "model/scan_area.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace quorvel {

namespace {

// Shares saved as text may miss an edge by rounding; this much past it still counts as on it.
constexpr double EDGE_SLACK = 1e-6;

bool is_share(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// NaN and infinities become 0, because clamp would let a NaN through.
double held_share(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

}  // namespace

std::optional<std::string> scan_area_problem(const ScanArea& area) {
    for (double value : {area.left, area.top, area.width, area.height})
        if (!is_share(value)) return "値が 0〜1 の範囲外です";
    if (area.width <= 0 || area.height <= 0) return "幅または高さが 0 です";
    if (area.left + area.width > 1 + EDGE_SLACK || area.top + area.height > 1 + EDGE_SLACK)
        return "範囲が画面の外にはみ出しています";
    return std::nullopt;
}

cv::Rect scan_area_pixels(const ScanArea& area, cv::Size frame) {
    if (frame.width <= 0 || frame.height <= 0) return {};
    if (scan_area_problem(area)) return {0, 0, frame.width, frame.height};
    // Edges round outwards so that partly covered pixels are included: left 0.25 and width 0.5 of
    // 101 pixels run from 25.25 to 75.75 and give 25 to 76. The slack keeps a rounding error such
    // as 640.0000001 from adding a pixel.
    const auto edge = [](double share, int pixels, bool outward_up) {
        const double at = share * pixels;
        return std::clamp(static_cast<int>(outward_up ? std::ceil(at - EDGE_SLACK)
                                                      : std::floor(at + EDGE_SLACK)),
                          0, pixels);
    };
    int x0 = edge(area.left, frame.width, false);
    int y0 = edge(area.top, frame.height, false);
    int x1 = edge(area.left + area.width, frame.width, true);
    int y1 = edge(area.top + area.height, frame.height, true);
    // A sliver narrower than a pixel still reads the pixel it lies on.
    if (x1 <= x0) {
        // An area starting at the right edge has x0 equal to the frame's width, so it is moved
        // back to the last column.
        x0 = std::min(x0, frame.width - 1);
        x1 = x0 + 1;
    }
    if (y1 <= y0) {
        y0 = std::min(y0, frame.height - 1);
        y1 = y0 + 1;
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The corners may come in any order. Corners (0.9, 0.2) and (0.6, 0.5) give left 0.1, top 0.2,
// width 0.3 and height 0.3. Equal corners give a zero size, which scan_area_problem reports.
ScanArea scan_area_from_mirrored(cv::Point2d corner_a, cv::Point2d corner_b) {
    const double x0 = held_share(std::min(corner_a.x, corner_b.x));
    const double x1 = held_share(std::max(corner_a.x, corner_b.x));
    const double y0 = held_share(std::min(corner_a.y, corner_b.y));
    const double y1 = held_share(std::max(corner_a.y, corner_b.y));
    // The preview's right edge is the frame's left one.
    return {1 - x1, y0, x1 - x0, y1 - y0};
}

cv::Rect2d mirrored_scan_area(const ScanArea& area) {
    return {1 - area.left - area.width, area.top, area.width, area.height};
}

std::optional<ScanArea> parse_scan_area(std::string_view text) {
    std::vector<double> shares;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        double value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be a number: from_chars skips no spaces, so "0.1, 0.2" is refused,
        // as is a trailing comma, which leaves an empty part.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        shares.push_back(value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (shares.size() != 4) return std::nullopt;
    return ScanArea{shares[0], shares[1], shares[2], shares[3]};
}

// Shifts the corners in place, so calling it twice on one outline moves it twice.
void move_outline(Polygon& outline, cv::Point origin) {
    for (cv::Point2f& p : outline) {
        p.x += static_cast<float>(origin.x);
        p.y += static_cast<float>(origin.y);
    }
}

}  // namespace quorvel
