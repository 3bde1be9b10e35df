/*
 * Image defects for label pictures, worked out per pixel in floating point and converted back to
 * the input's type. wrapped_on_cylinder returns a new, usually narrower image, while add_glare and
 * interlace change the one they are given. The first two build a one-channel weight map, copy it
 * to each channel and multiply it in.
 */
#include "scene_degradations.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace quorvel::bench {

namespace {

// How dark the label gets where it turns away from the camera, at the edge of a half turn.
constexpr double EDGE_SHADE = 0.55;

}  // namespace

cv::Mat wrapped_on_cylinder(const cv::Mat& label, double half_angle_rad) {
    const double half_width = label.cols / 2.0;
    // Arc length is radius times angle, so the label's half width fixes the radius; the angle must
    // be above zero. At 400 columns and 0.9 rad the radius is 222.2 and the view 349 columns wide.
    const double radius = half_width / half_angle_rad;
    const int out_cols = static_cast<int>(std::ceil(2.0 * radius * std::sin(half_angle_rad)));
    cv::Mat map_x(label.rows, out_cols, CV_32FC1), map_y(label.rows, out_cols, CV_32FC1);
    cv::Mat shade(label.rows, out_cols, CV_32FC1);
    for (int x = 0; x < out_cols; ++x) {
        // Seen from the front, a point at angle φ round the cylinder lands at radius · sin φ.
        const double seen = std::clamp((x + 0.5 - out_cols / 2.0) / radius, -1.0, 1.0);
        const double angle = std::asin(seen);
        // The half pixels here and in `seen` convert between pixel centres and distances from the
        // image edge.
        const auto from = static_cast<float>(half_width + angle * radius - 0.5);
        const auto light = static_cast<float>(1.0 - (1.0 - EDGE_SHADE) * (1.0 - std::cos(angle)));
        for (int y = 0; y < label.rows; ++y) {
            map_x.at<float>(y, x) = from;
            map_y.at<float>(y, x) = static_cast<float>(y);
            shade.at<float>(y, x) = light;
        }
    }
    cv::Mat wrapped;
    cv::remap(label, wrapped, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat shaded;
    if (wrapped.channels() > 1) cv::merge(std::vector<cv::Mat>(wrapped.channels(), shade), shade);
    wrapped.convertTo(shaded, CV_32F);
    cv::multiply(shaded, shade, shaded);
    shaded.convertTo(wrapped, label.type());
    return wrapped;
}

void add_glare(cv::Mat& image, cv::Point2f middle, double radius, double strength) {
    cv::Mat blob(image.size(), CV_32FC1);
    // Sigma is half the radius, so at `radius` pixels from the middle exp(-2), about 14% of the
    // strength, is left.
    const double two_sigma_sq = 2.0 * (radius / 2.0) * (radius / 2.0);
    for (int y = 0; y < blob.rows; ++y)
        for (int x = 0; x < blob.cols; ++x) {
            const double dx = x - middle.x, dy = y - middle.y;
            blob.at<float>(y, x) =
                static_cast<float>(strength * std::exp(-(dx * dx + dy * dy) / two_sigma_sq));
        }
    if (image.channels() > 1) cv::merge(std::vector<cv::Mat>(image.channels(), blob), blob);
    cv::Mat picture, to_white;
    image.convertTo(picture, CV_32F);
    // Scaling the distance to white keeps the sum within 255 for strengths up to 1: a 55 at
    // strength 0.85 becomes 55 + 170 = 225.
    cv::subtract(cv::Scalar::all(255.0), picture, to_white);
    cv::multiply(to_white, blob, to_white);
    picture += to_white;
    picture.convertTo(image, image.type());
}

void interlace(cv::Mat& frame, int shift_px) {
    if (shift_px <= 0 || shift_px >= frame.cols) return;
    for (int y = 1; y < frame.rows; y += 2) {
        const cv::Mat row = frame.row(y);
        // Source and target overlap within the row, hence the copy. The first `shift_px` pixels
        // keep their old values.
        const cv::Mat moved = row.colRange(0, frame.cols - shift_px).clone();
        moved.copyTo(row.colRange(shift_px, frame.cols));
    }
}

}  // namespace quorvel::bench
