#include "corpus/scene_tools.h"

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace quorvel::corpus {

namespace {

// Mid-grey, which lowered contrast pulls every level towards.
constexpr double MID_GREY = 128;

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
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
    cv::warpPerspective(cv::Mat(symbol.size(), CV_8UC1, cv::Scalar(255)), warped_mask, m,
                        scene.size(), cv::INTER_NEAREST);
    warped.copyTo(scene, warped_mask);
    return cv::boundingRect(std::vector<cv::Point2f>(to.begin(), to.end()));
}

void add_noise(cv::Mat& scene, cv::RNG& rng, double sigma) {
    cv::Mat noise(scene.size(), CV_16SC3), s16;
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
    scene.convertTo(s16, CV_16SC3);
    s16 += noise;
    s16.convertTo(scene, CV_8UC3);
}

void light_ramp(cv::Mat& scene, double base, double across, double down) {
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

}  // namespace quorvel::corpus
