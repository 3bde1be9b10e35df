#include "scan/noisy_burst.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace quorvel::scan {

namespace {

// A webcam's sensor noise in fair light, in grey levels.
constexpr double NOISE_SIGMA = 4.0;
// A hand held still moves the picture by a fraction of a pixel to a pixel between frames.
constexpr float SHAKE_MAX_PX = 1.0f;

// FNV-1a: a hash of the name that is the same on every platform and build.
std::uint64_t name_hash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

cv::Mat noisy_burst_frame(const cv::Mat& still, std::uint64_t seed, std::string_view name,
                          int index) {
    // cv::RNG is a multiply-with-carry generator: neighbouring states start out with related
    // numbers, so neighbouring seeds and indices are spread apart first.
    const std::uint64_t state = name_hash(name) ^ (seed * 0x9E3779B97F4A7C15ull) ^
                                (static_cast<std::uint64_t>(index) * 0xBF58476D1CE4E5B9ull);
    cv::RNG rng(state);

    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, rng.uniform(-SHAKE_MAX_PX, SHAKE_MAX_PX),
                           0, 1, rng.uniform(-SHAKE_MAX_PX, SHAKE_MAX_PX));
    cv::Mat shaken;
    cv::warpAffine(still, shaken, shift, still.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    cv::Mat noise(still.size(), CV_16SC(still.channels()));
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(NOISE_SIGMA));
    cv::Mat frame;
    cv::add(shaken, noise, frame, cv::noArray(), still.depth());
    return frame;
}

}  // namespace quorvel::scan
