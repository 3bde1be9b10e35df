#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "model/clock.h"
#include "judge/detection_registry.h"
#include "model/scan_area.h"

namespace quorvel {

// "Detection Area: {w}x{h}" for the frame the detectors see.
std::string detection_area_text(cv::Size detection_frame);

// Left to right, like a looking-glass.
cv::Mat mirror_frame(const cv::Mat& frame);

// Draws, into the mirrored display frame, the outline of every entry whose age at `now` is at
// most `duration_seconds`; the polygons are in pixels of a camera frame of `camera_size` (none:
// the display frame's own size), scaled to the display frame. Returns one flag per entry: set
// for entries to remove. Throws when an entry's polygon cannot be drawn (empty, or a coordinate
// that is not a finite pixel position); the caller then abandons the pass.
std::vector<bool> draw_active_detections(cv::Mat& display_frame,
                                         const std::vector<ActiveDetection>& entries, TimePoint now,
                                         double duration_seconds, cv::Size camera_size = {});

// The texts are drawn on the preview itself, so they keep one readable size whatever the
// camera's resolution: 13 pixels high on a preview 384 wide, growing with a larger preview up
// to a size that still leaves room for the picture.
inline constexpr int PREVIEW_TEXT_PIXELS = 13;
inline constexpr int PREVIEW_TEXT_BASE_WIDTH = 384;
inline constexpr int MAX_PREVIEW_TEXT_PIXELS = 30;
inline constexpr int PREVIEW_TEXT_MARGIN = 2;

// The text height on a preview `preview_width` pixels wide.
int preview_text_pixels(int preview_width);

// Where an outline's text box goes on the preview: its left edge at the outline's leftmost
// point and its bottom just above the outline's topmost one, moved in to stay on the preview.
// A text too wide for the preview starts at the left margin and is given the width up to the
// right margin (it is then cut with an ellipsis).
QRect place_outline_text(const std::vector<QPoint>& preview_points, QSize preview, QSize text_size);

// The largest size of the camera's shape that fits in `box` (the box itself when the shapes
// agree to a pixel).
QSize fitted_picture_size(cv::Size camera, QSize box);

// The picture the preview shows for one camera frame: `size`, holding the frame scaled to the
// largest size of its own shape that fits (every pixel contributing) on black, mirrored, with the outlines and texts of the entries still within
// `duration_seconds` and the detection-area label. `frame` may be a reduced copy of a camera
// frame of `camera_size` (none: the frame is the camera's own). With a scan area, the picture
// outside it is dimmed, the area is framed, and the label gives the area's size in pixels.
struct PreviewPicture {
    QImage image;
    std::vector<bool> expired;  // one flag per entry, set for entries to remove
};
PreviewPicture render_preview(const cv::Mat& frame, const std::vector<ActiveDetection>& entries,
                              TimePoint now, double duration_seconds, QSize size,
                              cv::Size camera_size = {},
                              const std::optional<ScanArea>& scan_area = std::nullopt);

// Where the scan area lies on a mirrored preview picture of `picture` size.
QRect scan_area_on_preview(const ScanArea& area, QSize picture);

}  // namespace quorvel
