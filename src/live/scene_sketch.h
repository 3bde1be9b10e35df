#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "model/outline.h"

namespace quorvel {

inline constexpr int SKETCH_CELL_PX = 16;

// What a camera frame shows, in a few hundred numbers: for each cell of a coarse grid, its mean
// brightness and the share of its pixels that are strong edges. Cheap enough for every frame
// (a couple of milliseconds for 1080p), it tells the live loop whether a frame is worth the
// engines' time: whether anything code-like is in view, and whether the picture changed.
struct SceneSketch {
    cv::Mat brightness;  // CV_32F, 0..255, one value a cell
    cv::Mat edges;       // CV_32F, 0..1, the share of strong-edge pixels in a cell
    // CV_32F, 0..1, the share of pixels on an edge strong for the cell's own light (a gradient
    // in proportion to the cell's brightness). A shadow or a dimmer lamp scales a texture's
    // gradients with its light and leaves this as it was; a texture that came, went or moved
    // changes it.
    cv::Mat texture;
    // A cell's side in the pixels of the camera frame (where the engines' outlines lie).
    double cell_px = SKETCH_CELL_PX;

    bool empty() const { return brightness.empty(); }
};

// A sketch of an 8-bit frame of 1, 3 or 4 channels; empty for an empty frame. A frame wider
// than the capture's small picture (capture/frame_picture.h) is reduced to it first: a code too
// small to leave dense edges there is still read by the background, only later. `full_size`,
// when given, is the size of the camera frame that `frame` is a reduced copy of.
SceneSketch sketch_scene(const cv::Mat& frame, cv::Size full_size = {});
// The same at another grain: the frame reduced to at most `width` across, an edge a gradient
// of `edge_level` (|Sobel x| + |Sobel y|) at least. A still's small or soft codes, which a whole
// read may have left, need a finer grain than the live frames' news.
SceneSketch sketch_scene(const cv::Mat& frame, int width, float edge_level);

// Cells dense with strong edges, as bars and modules leave them: a code could be there. A
// mask of the sketch's grid (CV_8U, 255 where code-like).
cv::Mat code_like_cells(const SceneSketch& sketch);

// Cells that outlines (in the camera frame's pixels) lie on: each outline as it lies, grown about
// its centre for the quiet zone (a code's edge leaves code-like cells just beside its outline), a
// cell a quarter covered or more. Not upright boxes: a turned code's box would cover its
// neighbours. A mask of the sketch's grid (CV_8U, 255 where an outline lies).
cv::Mat cells_under(const SceneSketch& sketch, const std::vector<Polygon>& outlines);
// Code-like cells that no outline lies on and that make blocks of 2 × 2 cells at least: places
// where reads so far leave a code unexplained. Cells alone or in a row are words and edges.
cv::Mat unexplained_cells(const SceneSketch& sketch, const std::vector<Polygon>& outlines);

// Cells where `now` differs from `before`: a code came, went or moved there, or the light
// changed. Sensor noise and a camera's jitter of a few pixels leave cells as they were. Sketches
// of different grids differ everywhere.
cv::Mat changed_cells(const SceneSketch& before, const SceneSketch& now);
// Cells where what is drawn changed from `before` to `now`, whatever the light did: their texture
// changed, or their brightness moved otherwise than their neighbours' (something came, went or
// moved, a code nudged by a hand included). A shadow sweeping over print, or a lamp, changes the
// cells (changed_cells), not their content. Sketches of different grids differ everywhere.
cv::Mat content_changed_cells(const SceneSketch& before, const SceneSketch& now);

}  // namespace quorvel
