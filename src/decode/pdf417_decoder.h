#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace quorvel {

bool probe_pdf417_decoder();

// A PDF417 (ISO/IEC 15438) decoder over one RGB image of the whole frame.
class Pdf417Decoder {
public:
    explicit Pdf417Decoder(const cv::Mat& rgb_image);

    // Number of symbols found.
    int decode();
    // Text of symbol `index` (0 is the first), after decode().
    const std::string& text(int index) const;

private:
    cv::Mat image_;
    std::vector<std::string> texts_;
};

}  // namespace quorvel
