/*
 * Builds synthetic camera frames and saves them with the text a reader should find. A random
 * background takes a symbol pasted onto a turned quadrilateral, the whole is degraded, and the
 * picture is written beside its text files. Random choices come from the generator the caller
 * passes in, so adding, removing or reordering a draw changes whatever is drawn from it later. The
 * JPEG quality is chosen with the other degradations but takes effect only on writing.
 */
#include "corpus/scene_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "fixtures/symbols.h"

namespace quorvel::corpus {

namespace {

// Mid-grey, which lowered contrast pulls every level towards.
constexpr double MID_GREY = 128;

// Binary mode keeps '\n' as one byte on every platform. A failed open leaves the stream failed, so
// the one check after the flush catches that as well as a failed write.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The upper bound of an integer `uniform` is exclusive, so the index runs from 0 to N - 1. Listing
// a value twice doubles its odds: {0, 0, 0.8, 1.4} gives 0 half of the time.
template <std::size_t N>
double pick(cv::RNG& rng, const std::array<double, N>& values) {
    return values[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(N)))];
}

}  // namespace

cv::Rect paste_on_quad(cv::Mat& scene, const cv::Mat& symbol,
                       const std::array<cv::Point2f, 4>& to) {
    const float w = static_cast<float>(symbol.cols), h = static_cast<float>(symbol.rows);
    const std::array<cv::Point2f, 4> from = {cv::Point2f(0, 0), cv::Point2f(w, 0),
                                             cv::Point2f(w, h), cv::Point2f(0, h)};
    const cv::Mat m = cv::getPerspectiveTransform(from.data(), to.data());
    cv::Mat bgr, warped, warped_mask;
    cv::cvtColor(symbol, bgr, cv::COLOR_GRAY2BGR);
    cv::warpPerspective(bgr, warped, m, scene.size(), cv::INTER_LINEAR);
    // Warping fills everything outside the quadrilateral with black, so a white mask goes through
    // the same transform; without it the copy would black out the rest of the scene.
    // Nearest-neighbour sampling keeps the mask at 0 or 255.
    cv::warpPerspective(cv::Mat(symbol.size(), CV_8UC1, cv::Scalar(255)), warped_mask, m,
                        scene.size(), cv::INTER_NEAREST);
    warped.copyTo(scene, warped_mask);
    return cv::boundingRect(std::vector<cv::Point2f>(to.begin(), to.end()));
}

std::array<cv::Point2f, 4> turned_corners(cv::Size size, double angle, double perspective,
                                          cv::RNG& rng) {
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    std::array<cv::Point2f, 4> corners = {cv::Point2f(-w / 2, -h / 2), cv::Point2f(w / 2, -h / 2),
                                          cv::Point2f(w / 2, h / 2), cv::Point2f(-w / 2, h / 2)};
    // For a 200 × 100 picture and a perspective of 0.08 this is 0.08 * 200 / 2 = 8 pixels either
    // way on each axis.
    const float jitter = static_cast<float>(perspective) * std::max(w, h) / 2;
    for (auto& p : corners) {
        // Image y points down, so a positive angle turns the picture clockwise on screen.
        p = cv::Point2f(c * p.x - s * p.y, s * p.x + c * p.y);
        p += cv::Point2f(rng.uniform(-jitter, jitter), rng.uniform(-jitter, jitter));
    }
    return corners;
}

void add_noise(cv::Mat& scene, cv::RNG& rng, double sigma) {
    // Signed 16-bit holds negative noise and sums above 255; the conversion back clamps, so 250 +
    // 12 ends as 255 instead of wrapping round to 6.
    cv::Mat noise(scene.size(), CV_16SC3), s16;
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
    scene.convertTo(s16, CV_16SC3);
    s16 += noise;
    s16.convertTo(scene, CV_8UC3);
}

void light_ramp(cv::Mat& scene, double base, double across, double down) {
    // With base 0.75 and across 0.35 the gain in the top row at x = 960 of 1920 is 0.75 + 0.175 =
    // 0.925. Products above 255 are clamped on the way back to 8 bits.
    cv::Mat gain(scene.size(), CV_32FC3);
    for (int y = 0; y < scene.rows; ++y)
        for (int x = 0; x < scene.cols; ++x)
            gain.at<cv::Vec3f>(y, x) = cv::Vec3f::all(
                static_cast<float>(base + across * x / scene.cols + down * y / scene.rows));
    cv::Mat f;
    scene.convertTo(f, CV_32FC3);
    cv::multiply(f, gain, f);
    f.convertTo(scene, CV_8UC3);
}

void lower_contrast(cv::Mat& scene, double contrast) {
    // The offset holds 128 in place: at contrast 0.5 it is 64, so 128 stays 128, 0 rises to 64 and
    // 200 falls to 164.
    if (contrast != 1) scene.convertTo(scene, -1, contrast, MID_GREY * (1 - contrast));
}

void write_scene(const std::filesystem::path& dir, const std::string& name, const cv::Mat& scene,
                 int jpeg_quality, const std::string& expected) {
    const std::filesystem::path image = dir / (name + (jpeg_quality > 0 ? ".jpg" : ".png"));
    const std::vector<int> params = jpeg_quality > 0
                                        ? std::vector<int>{cv::IMWRITE_JPEG_QUALITY, jpeg_quality}
                                        : std::vector<int>{};
    if (!cv::imwrite(image.string(), scene, params))
        throw std::runtime_error("cannot write " + image.string());
    write_text(dir / (name + ".txt"), expected);
}

void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    write_text(path, text);
}

// Blur is bounded by the module size: a blur wider than half a module erases what no reader sees.
Degradation random_degradation(cv::RNG& rng, int module_px) {
    Degradation d;
    // At 2 pixels a module the cap is 0.9, which cuts a blur of 1.4 but not one of 0.8; at 4
    // pixels (cap 1.8) neither is cut.
    d.blur_sigma = std::min(pick(rng, std::array<double, 4>{0, 0, 0.8, 1.4}), 0.45 * module_px);
    d.noise_sigma = pick(rng, std::array<double, 4>{0, 4, 8, 12});
    d.contrast = pick(rng, std::array<double, 4>{1, 1, 0.6, 0.4});
    d.uneven_light = rng.uniform(0, 4) == 0;
    d.jpeg_quality = static_cast<int>(pick(rng, std::array<double, 4>{0, 0, 85, 60}));
    return d;
}

void degrade(cv::Mat& scene, const Degradation& d, cv::RNG& rng) {
    // Noise comes last, so it is neither smoothed by the blur nor shrunk with the contrast. The
    // empty Size makes OpenCV derive the kernel from sigma, which must then be above 0, hence the
    // test.
    if (d.blur_sigma > 0) cv::GaussianBlur(scene, scene, cv::Size(0, 0), d.blur_sigma);
    if (d.uneven_light) {  // light falling off by up to a third, from a random side
        const double dx = rng.uniform(-1.0, 1.0), dy = rng.uniform(-1.0, 1.0);
        light_ramp(scene, 0.75, 0.35 * dx, 0.35 * dy);
    }
    lower_contrast(scene, d.contrast);
    if (d.noise_sigma > 0) add_noise(scene, rng, d.noise_sigma);
}

cv::Mat random_background(cv::RNG& rng) {
    cv::Mat scene = testing::make_frame(SCENE_WIDTH, SCENE_HEIGHT, rng.next());
    switch (rng.uniform(0, 3)) {
        case 0:
            break;
        case 1: {  // grain: strong noise smeared along one direction, like wood or brushed metal
            cv::Mat grain(SCENE_HEIGHT, SCENE_WIDTH, CV_8UC1);
            // Negative draws clamp to 0 in an 8-bit picture, so about half the pixels are 0 and
            // the mean is near 16. The -20 in the blend below takes roughly that back, keeping the
            // overall brightness close to what it was.
            rng.fill(grain, cv::RNG::NORMAL, cv::Scalar(0), cv::Scalar(40));
            const int length = rng.uniform(9, 31);
            cv::blur(grain, grain, rng.uniform(0, 2) ? cv::Size(length, 3) : cv::Size(3, length));
            cv::Mat grain3;
            cv::cvtColor(grain, grain3, cv::COLOR_GRAY2BGR);
            cv::addWeighted(scene, 1.0, grain3, 1.0, -20, scene);
            break;
        }
        case 2: {  // clutter
            for (int i = 0; i < 40; ++i) {
                const cv::Point a(rng.uniform(0, SCENE_WIDTH), rng.uniform(0, SCENE_HEIGHT));
                const cv::Point b = a + cv::Point(rng.uniform(-300, 300), rng.uniform(-300, 300));
                const cv::Scalar colour = cv::Scalar::all(rng.uniform(0, 255));
                if (i % 3 == 0)
                    cv::rectangle(scene, a, b, colour, rng.uniform(1, 6));
                else
                    cv::line(scene, a, b, colour, rng.uniform(1, 4));
            }
            for (int i = 0; i < 8; ++i)
                cv::putText(scene,
                            "LOT 2026 No." + std::to_string(rng.uniform(100, 999)) + " QUALITY",
                            {rng.uniform(0, SCENE_WIDTH - 400), rng.uniform(30, SCENE_HEIGHT)},
                            cv::FONT_HERSHEY_SIMPLEX, rng.uniform(0.6, 1.6),
                            cv::Scalar::all(rng.uniform(0, 80)), rng.uniform(1, 3));
            break;
        }
    }
    return scene;
}

void write_codes_scene(const std::filesystem::path& dir, const std::string& name,
                       const cv::Mat& scene, int jpeg_quality,
                       const std::vector<ExpectedCode>& expected) {
    write_scene(dir, name, scene, jpeg_quality, expected.empty() ? "" : expected.front().text);
    if (expected.size() < 2) return;
    std::vector<std::string> codes;
    for (const ExpectedCode& e : expected) codes.push_back(e.group + '\t' + e.text);
    write_lines(dir / (name + ".codes"), codes);
    // The evaluation counts the other codes of the scene as right reads, not as wrong texts.
    std::vector<std::string> others;
    for (std::size_t i = 1; i < expected.size(); ++i) others.push_back(expected[i].text);
    write_lines(dir / (name + ".also"), others);
}

std::string numbered(const std::string& group, int i) {
    char suffix[16];
    // Pads to two digits: 3 gives "-03", 120 gives "-120". Any int fits, the longest taking 13
    // bytes with dash and terminator.
    std::snprintf(suffix, sizeof suffix, "-%02d", i);
    return group + suffix;
}

}  // namespace quorvel::corpus
