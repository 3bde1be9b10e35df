#include "live/scene_sketch.h"

#include <algorithm>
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
// The least block of code-like cells, a side, that a code of a size worth reading leaves.
constexpr int CODE_BLOCK_CELLS = 2;
// How far an outline is grown about its centre before it explains cells: a code's quiet zone.
constexpr float OUTLINE_MARGIN = 0.15f;
// A cell an outline covers this share of lies under it.
constexpr double COVERED_SHARE = 0.25;
// A changed cell: its mean brightness moved this far, or its edge share this far.
constexpr double BRIGHTNESS_CHANGE = 14.0;
constexpr double EDGE_SHARE_CHANGE = 0.15;
// An edge for its cell's light: the sketch's edge level scaled by the cell's mean brightness
// over MID_GREY. Cells darker than TEXTURE_DARKEST count as that dark, so that sensor noise in a
// black corner never makes edges.
constexpr float MID_GREY = 128.f;
constexpr float TEXTURE_DARKEST = 24.f;
// The cells, a side, over which a change of light is taken as even: a shadow's soft edge or a
// lamp changes a few neighbouring cells alike.
constexpr int LIGHT_NEIGHBOURHOOD_CELLS = 5;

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

SceneSketch sketch_at(const cv::Mat& frame, int width, float edge_level, int full_width) {
    if (frame.empty() || frame.depth() != CV_8U || width <= 0) return {};
    // Reduced before the grey conversion: the conversion then touches a fraction of the pixels.
    const cv::Mat grey = grey_of(reduced_to(frame, width));
    const cv::Size grid(grey.cols / SKETCH_CELL_PX, grey.rows / SKETCH_CELL_PX);
    if (grid.area() == 0) return {};

    cv::Mat gx, gy, magnitude, strong;
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    magnitude = cv::abs(gx) + cv::abs(gy);
    cv::threshold(magnitude, strong, edge_level, 1.0, cv::THRESH_BINARY);

    SceneSketch sketch;
    sketch.cell_px = SKETCH_CELL_PX * static_cast<double>(full_width) / grey.cols;
    cv::Mat grey_f;
    grey.convertTo(grey_f, CV_32F);
    sketch.brightness = cell_means(grey_f, grid);
    sketch.edges = cell_means(strong, grid);

    // Each pixel of the whole cells against its cell's level.
    cv::Mat level, relative_strong;
    cv::max(sketch.brightness, TEXTURE_DARKEST, level);
    cv::resize(level * (edge_level / MID_GREY), level, grid * SKETCH_CELL_PX, 0, 0,
               cv::INTER_NEAREST);
    cv::compare(magnitude(cv::Rect({0, 0}, level.size())), level, relative_strong, cv::CMP_GE);
    relative_strong.convertTo(relative_strong, CV_32F, 1.0 / 255);
    sketch.texture = cell_means(relative_strong, grid);
    return sketch;
}

}  // namespace

SceneSketch sketch_scene(const cv::Mat& frame, cv::Size full_size) {
    const int full_width = full_size.width > 0 ? full_size.width : frame.cols;
    return sketch_at(frame, SMALL_WIDTH, EDGE_LEVEL, full_width);
}

SceneSketch sketch_scene(const cv::Mat& frame, int width, float edge_level) {
    return sketch_at(frame, width, edge_level, frame.cols);
}

cv::Mat code_like_cells(const SceneSketch& sketch) {
    if (sketch.empty()) return {};
    cv::Mat mask;
    cv::compare(sketch.edges, CODE_LIKE_EDGE_SHARE, mask, cv::CMP_GE);
    return mask;
}

cv::Mat cells_under(const SceneSketch& sketch, const std::vector<Polygon>& outlines) {
    if (sketch.empty()) return {};
    const cv::Size grid = sketch.brightness.size();
    // Drawn in sketch pixels, then each cell's covered share.
    cv::Mat drawn_on(grid.height * SKETCH_CELL_PX, grid.width * SKETCH_CELL_PX, CV_8U, cv::Scalar(0));
    const double to_sketch = SKETCH_CELL_PX / sketch.cell_px;
    for (const Polygon& outline : outlines) {
        if (outline.empty()) continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(outline, hull);
        const cv::Point2f centre = centre_of(hull);
        std::vector<cv::Point> drawn;
        for (const cv::Point2f& corner : hull) {
            const cv::Point2f grown = centre + (corner - centre) * (1 + OUTLINE_MARGIN);
            drawn.emplace_back(cvRound(grown.x * to_sketch), cvRound(grown.y * to_sketch));
        }
        // An outline that is a line (a scan line across bars) covers a strip a cell wide.
        if (drawn.size() < 3 || cv::contourArea(drawn) < SKETCH_CELL_PX * SKETCH_CELL_PX)
            cv::polylines(drawn_on, drawn, true, cv::Scalar(255), SKETCH_CELL_PX);
        else
            cv::fillConvexPoly(drawn_on, drawn, cv::Scalar(255));
    }
    cv::Mat share, mask;
    cv::resize(drawn_on, share, grid, 0, 0, cv::INTER_AREA);
    cv::compare(share, COVERED_SHARE * 255, mask, cv::CMP_GE);
    return mask;
}

cv::Mat unexplained_cells(const SceneSketch& sketch, const std::vector<Polygon>& outlines) {
    cv::Mat cells = code_like_cells(sketch);
    if (cells.empty()) return cells;
    cells.setTo(0, cells_under(sketch, outlines));
    // A code leaves a block of code-like cells; a word or the rim of an object, a cell or a row.
    static const cv::Mat block = cv::Mat::ones(CODE_BLOCK_CELLS, CODE_BLOCK_CELLS, CV_8U);
    cv::morphologyEx(cells, cells, cv::MORPH_OPEN, block);
    return cells;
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

cv::Mat content_changed_cells(const SceneSketch& before, const SceneSketch& now) {
    if (now.empty()) return {};
    if (before.empty() || before.texture.size() != now.texture.size())
        return cv::Mat(now.texture.size(), CV_8U, cv::Scalar(255));
    cv::Mat texture;
    cv::compare(cv::abs(now.texture - before.texture), EDGE_SHARE_CHANGE, texture, cv::CMP_GT);
    // The light's change about each cell: the median of its neighbourhood's brightness ratios.
    // Where a cell's brightness moved with it, only the light changed there; where it moved
    // otherwise, something in the cell moved against its neighbours (a code nudged by a hand).
    // The residue is taken in the darker light's scale, so that a frame and its shadowed twin
    // differ alike whichever comes first.
    cv::Mat ratio, light, residue, unlit;
    cv::divide(now.brightness + 1, before.brightness + 1, ratio);
    cv::medianBlur(ratio, light, LIGHT_NEIGHBOURHOOD_CELLS);
    cv::divide(cv::abs(now.brightness + 1 - (before.brightness + 1).mul(light)),
               cv::max(light, 1.0), residue);
    cv::compare(residue, BRIGHTNESS_CHANGE, unlit, cv::CMP_GT);
    return texture | unlit;
}

}  // namespace quorvel
