#pragma once

#include <QImage>
#include <QSize>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "bookkeeping/clock.h"
#include "bookkeeping/detection_registry.h"

namespace quorvel {

// "Detection Area: {w}x{h}" for the frame the detectors see.
std::string detection_area_text(const cv::Mat& detection_frame);

// Writes the detection-area label into the top left of `display_frame` (a grey one is made BGR
// first) and returns it; either argument empty returns `display_frame` unchanged.
cv::Mat _draw_detection_area(cv::Mat display_frame, const cv::Mat& detection_frame);

// Left to right, like a looking-glass.
cv::Mat mirror_frame(const cv::Mat& frame);

// Where an outline's text goes, in mirrored frame pixels: left of the leftmost point and at the
// topmost one, kept off the left and top edges and moved in when it would pass the right edge.
// The text's baseline is 10 pixels above the returned point.
cv::Point place_outline_text(const std::vector<cv::Point>& mirrored_points, int frame_width,
                             cv::Size text_size);

// Draws, into the mirrored display frame, the outline and text of every entry whose age at
// `now` is at most `duration_seconds`. Returns one flag per entry: set for entries to remove.
// Throws when an entry's polygon cannot be drawn (empty, or a coordinate that is not a finite
// pixel position); the caller then abandons the pass.
std::vector<bool> draw_active_detections(cv::Mat& display_frame,
                                         const std::vector<ActiveDetection>& entries, TimePoint now,
                                         double duration_seconds);

// The display frame as the preview shows it: RGB (or grey) scaled to exactly `size`, every
// source pixel contributing when shrinking.
QImage to_preview_image(const cv::Mat& display_frame, QSize size);

}  // namespace quorvel
