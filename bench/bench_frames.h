#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace quorvel::bench {

struct BenchFrame {
    std::string name;
    cv::Mat frame;
};

// The benchmark's 1920 × 1080 scenes: no code, QR, EAN-13, Data Matrix, ITF, PDF417.
const std::vector<BenchFrame>& bench_frames();

// 3840 × 2160 scenes, the symbols at twice the size: no code, QR, EAN-13, Data Matrix, PDF417.
const std::vector<BenchFrame>& bench_frames_4k();

}  // namespace quorvel::bench
