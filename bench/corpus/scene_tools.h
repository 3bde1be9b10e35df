#pragma once

#include <array>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Drawing and writing that every scene set of the corpus shares, so that a scene's noise, light
// and files mean the same thing whichever set it belongs to.

namespace quorvel::corpus {

// Pastes the grey `symbol` into the BGR `scene` with its corners (top-left first, clockwise) at
// `to`; returns the box the pasted quadrilateral covers.
cv::Rect paste_on_quad(cv::Mat& scene, const cv::Mat& symbol, const std::array<cv::Point2f, 4>& to);

// Adds Gaussian noise of `sigma` grey levels to every channel of the BGR `scene`.
void add_noise(cv::Mat& scene, cv::RNG& rng, double sigma);

// Multiplies the BGR `scene` by a light that is `base` at the top-left corner and grows by
// `across` towards the right edge and by `down` towards the bottom edge.
void light_ramp(cv::Mat& scene, double base, double across, double down);

// Pulls the grey levels of `scene` towards mid-grey: 1 leaves them, 0.5 halves the contrast.
void lower_contrast(cv::Mat& scene, double contrast);

// Writes NAME.png (NAME.jpg at that quality when `jpeg_quality` > 0) and NAME.txt holding the
// expected text (empty: no code). Throws when a file cannot be written.
void write_scene(const std::filesystem::path& dir, const std::string& name, const cv::Mat& scene,
                 int jpeg_quality, const std::string& expected);

// Writes `lines`, one a line, to `path`. Throws when the file cannot be written.
void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace quorvel::corpus
