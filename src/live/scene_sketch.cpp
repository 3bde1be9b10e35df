#include "live/scene_sketch.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "capture/frame_picture.h"

namespace quorvel {

namespace {

// A strong edge: |Sobel x| + |Sobel y| of the reduced grey picture above this (black next to
// white gives about 2000; sensor noise, averaged by the reduction, stays well below).
constexpr float EDGE_LEVEL = 240.f;
// A cell whose share of strong-edge pixels reaches this is code-like: a code's bars and modules
// keep about half its pixels on an edge, a printed line or the rim of an object far fewer.
constexpr double CODE_LIKE_EDGE_SHARE = 0.3;
// A changed cell: its mean brightness moved this far, or its edge share this far.
constexpr double BRIGHTNESS_CHANGE = 14.0;
constexpr double EDGE_SHARE_CHANGE = 0.15;

cv::Mat grey_of(const cv::Mat& frame) {
    cv::Mat grey;
    switch (frame.channels()) {
        case 1: return frame;
        case 3: cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY); return grey;
        case 4: cv::cvtColor(frame, grey, cv::COLOR_BGRA2GRAY); return grey;
        default: {
            cv::Mat first;
            cv::extractChannel(frame, first, 0);
            return first;
        }
    }
}

// Means over whole cells; the ragged right and bottom edges are left out.
cv::Mat cell_means(const cv::Mat& image, cv::Size grid) {
    cv::Mat means;
    cv::resize(image(cv::Rect(0, 0, grid.width * SKETCH_CELL_PX, grid.height * SKETCH_CELL_PX)),
               means, grid, 0, 0, cv::INTER_AREA);
    return means;
}

}  // namespace

SceneSketch sketch_scene(const cv::Mat& frame, cv::Size full_size) {
    if (frame.empty() || frame.depth() != CV_8U) return {};
    // Reduced before the grey conversion: the conversion then touches a sixteenth of the pixels.
    const cv::Mat grey = grey_of(reduced_to_small(frame));
    const cv::Size grid(grey.cols / SKETCH_CELL_PX, grey.rows / SKETCH_CELL_PX);
    if (grid.area() == 0) return {};
    const int full_width = full_size.width > 0 ? full_size.width : frame.cols;

    cv::Mat gx, gy, magnitude, strong;
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    magnitude = cv::abs(gx) + cv::abs(gy);
    cv::threshold(magnitude, strong, EDGE_LEVEL, 1.0, cv::THRESH_BINARY);

    SceneSketch sketch;
    sketch.cell_px = SKETCH_CELL_PX * static_cast<double>(full_width) / grey.cols;
    cv::Mat grey_f;
    grey.convertTo(grey_f, CV_32F);
    sketch.brightness = cell_means(grey_f, grid);
    sketch.edges = cell_means(strong, grid);
    return sketch;
}

cv::Mat code_like_cells(const SceneSketch& sketch) {
    if (sketch.empty()) return {};
    cv::Mat mask;
    cv::compare(sketch.edges, CODE_LIKE_EDGE_SHARE, mask, cv::CMP_GE);
    return mask;
}

cv::Mat cells_under(const SceneSketch& sketch, const std::vector<Polygon>& outlines) {
    if (sketch.empty()) return {};
    cv::Mat mask(sketch.brightness.size(), CV_8U, cv::Scalar(0));
    const cv::Rect grid({0, 0}, mask.size());
    for (const Polygon& outline : outlines) {
        if (outline.empty()) continue;
        const auto cell = [&](float px) {
            return static_cast<int>(std::floor(px / sketch.cell_px));
        };
        const auto [left, right] = std::minmax_element(
            outline.begin(), outline.end(), [](auto a, auto b) { return a.x < b.x; });
        const auto [top, bottom] = std::minmax_element(
            outline.begin(), outline.end(), [](auto a, auto b) { return a.y < b.y; });
        const cv::Rect cells(cv::Point(cell(left->x) - 1, cell(top->y) - 1),
                             cv::Point(cell(right->x) + 2, cell(bottom->y) + 2));
        mask(cells & grid).setTo(255);
    }
    return mask;
}

cv::Mat changed_cells(const SceneSketch& before, const SceneSketch& now) {
    if (now.empty()) return {};
    if (before.empty() || before.brightness.size() != now.brightness.size())
        return cv::Mat(now.brightness.size(), CV_8U, cv::Scalar(255));
    cv::Mat brightness, edges;
    cv::compare(cv::abs(now.brightness - before.brightness), BRIGHTNESS_CHANGE, brightness,
                cv::CMP_GT);
    cv::compare(cv::abs(now.edges - before.edges), EDGE_SHARE_CHANGE, edges, cv::CMP_GT);
    return brightness | edges;
}

}  // namespace quorvel
