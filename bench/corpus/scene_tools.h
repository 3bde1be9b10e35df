#pragma once

#include <array>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Drawing and writing that every scene set of the corpus shares, so that a scene's noise, light
// and files mean the same thing whichever set it belongs to.

namespace quorvel::corpus {

// Every scene is a full-HD camera frame.
constexpr int SCENE_WIDTH = 1920, SCENE_HEIGHT = 1080;

// Pastes the grey `symbol` into the BGR `scene` with its corners (top-left first, clockwise) at
// `to`; returns the box the pasted quadrilateral covers.
cv::Rect paste_on_quad(cv::Mat& scene, const cv::Mat& symbol, const std::array<cv::Point2f, 4>& to);

// The corners of a `size` picture centred on the origin (top-left first, clockwise), turned by
// `angle` radians, each then moved at random by up to `perspective` of its longer side's half.
std::array<cv::Point2f, 4> turned_corners(cv::Size size, double angle, double perspective,
                                          cv::RNG& rng);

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

// What a camera does to a scene, drawn at random by `random_degradation`.
struct Degradation {
    double blur_sigma = 0;
    double noise_sigma = 0;
    double contrast = 1;
    bool uneven_light = false;
    int jpeg_quality = 0;  // 0: PNG
};

// Blur, noise, low contrast, uneven light and JPEG drawn from `rng`, the blur bounded by the
// smallest module of the scene (`module_px`).
Degradation random_degradation(cv::RNG& rng, int module_px);

// Applies `d` to the BGR `scene`, except the JPEG quality, which belongs to writing it.
void degrade(cv::Mat& scene, const Degradation& d, cv::RNG& rng);

// A scene-sized camera-like background: the smooth one of the tests, grain, or clutter of lines,
// boxes and printed text.
cv::Mat random_background(cv::RNG& rng);

// One code a scene holds: its group (how the evaluation tallies it) and its expected text.
struct ExpectedCode {
    std::string group, text;
};

// Writes the scene as `write_scene` does with the first code's text (none: empty), and, when it
// holds several codes, NAME.codes (a line per code: group, tab, text) and NAME.also (the texts of
// all codes but the first).
void write_codes_scene(const std::filesystem::path& dir, const std::string& name,
                       const cv::Mat& scene, int jpeg_quality,
                       const std::vector<ExpectedCode>& expected);

// "GROUP-NN": a scene's name from its group and number.
std::string numbered(const std::string& group, int i);

// Writes `lines`, one a line, to `path`. Throws when the file cannot be written.
void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace quorvel::corpus
