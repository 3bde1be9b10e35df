#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core/types.hpp>

#include "model/outline.h"

namespace quorvel {

// The part of the camera frame that is read, as shares (0 to 1) of the unmirrored frame's
// width and height, so that it means the same place at any camera resolution.
struct ScanArea {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;

    bool operator==(const ScanArea&) const = default;
};

// Why `area` cannot be used (a share that is not a number, outside 0 to 1, an empty width or
// height, or a right or bottom edge past the frame), in Japanese; nothing when it can.
std::optional<std::string> scan_area_problem(const ScanArea& area);

// The pixels of a frame of `frame` size that the area covers: its edges rounded outward, held
// inside the frame, at least one pixel each way. An unusable area covers the whole frame.
cv::Rect scan_area_pixels(const ScanArea& area, cv::Size frame);

// The area between two corners dragged on the mirrored preview, given as shares of the shown
// picture (either order, either corner first); shares outside the picture are held at its edges.
ScanArea scan_area_from_mirrored(cv::Point2d corner_a, cv::Point2d corner_b);

// Where the area lies on the mirrored preview, as shares of the shown picture.
cv::Rect2d mirrored_scan_area(const ScanArea& area);

// "L,T,W,H" (four shares, separated by commas); nothing when the text is not four numbers.
std::optional<ScanArea> parse_scan_area(std::string_view text);

// An outline in the pixels of a cropped frame moved back to the pixels of the frame it was cut
// from, whose crop began at `origin`.
void move_outline(Polygon& outline, cv::Point origin);

}  // namespace quorvel
