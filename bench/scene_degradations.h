#pragma once
// What a webcam does to a label that a clean rendering lacks, for the generated scenes of the
// trust run. Each works on an 8-bit image of any channel count.

#include <opencv2/core/mat.hpp>

namespace quorvel::bench {

// The label wrapped around an upright cylinder and seen from the front: columns crowd together
// towards both edges and darken there, as on a can or a bottle. `half_angle_rad` is how far round
// the cylinder the label reaches on each side of the middle (up to π/2).
cv::Mat wrapped_on_cylinder(const cv::Mat& label, double half_angle_rad);

// A bright soft blob, as a lamp reflected in a glossy label: at its middle the picture is pulled
// `strength` (0–1) of the way to white, fading out over about `radius` pixels.
void add_glare(cv::Mat& image, cv::Point2f middle, double radius, double strength);

// One field of an interlaced camera taken a moment after the other: every odd row shifted right
// by `shift_px` pixels.
void interlace(cv::Mat& frame, int shift_px);

}  // namespace quorvel::bench
