/*
 * Sorts what a camera read into either decoded pixels or a kept JPEG, with a small picture made at
 * once in both cases. For a JPEG the size comes from walking its header segments, and the full
 * decode is put off until full() is called. A picture that fails on the way comes back empty,
 * which the caller can treat as a failed read.
 */
#include "capture/frame_picture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace quorvel {

namespace {

// Start-of-frame markers of baseline, extended, progressive and lossless JPEG.
bool is_start_of_frame(unsigned char marker) { return marker >= 0xC0 && marker <= 0xC3; }

}  // namespace

cv::Mat reduced_to_small(const cv::Mat& image) { return reduced_to(image, SMALL_WIDTH); }

cv::Mat reduced_to(const cv::Mat& image, int width) {
    if (image.cols <= width) return image;
    // One scale for both directions keeps the proportions: 1280 × 720 becomes 480 × 270 at 0.375.
    const double scale = static_cast<double>(width) / image.cols;
    cv::Mat reduced;
    cv::resize(image, reduced, cv::Size(), scale, scale, cv::INTER_AREA);
    return reduced;
}

bool is_jpeg(const cv::Mat& read) {
    return read.rows == 1 && read.type() == CV_8UC1 && read.cols > 4 &&
           read.ptr<unsigned char>()[0] == 0xFF && read.ptr<unsigned char>()[1] == 0xD8;
}

cv::Size jpeg_size(const cv::Mat& jpeg) {
    const unsigned char* b = jpeg.ptr<unsigned char>();
    const std::size_t n = jpeg.total();
    // Skips the two-byte start marker.
    std::size_t i = 2;
    while (i + 9 < n) {
        if (b[i] != 0xFF) return {};
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        const std::size_t length = (static_cast<std::size_t>(b[i + 2]) << 8) | b[i + 3];
        if (is_start_of_frame(marker))
            return {(b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6]};
        i += 2 + length;
    }
    return {};
}

FramePicture picture_of(cv::Mat read) {
    FramePicture picture;
    if (!is_jpeg(read)) {
        picture.size = read.size();
        picture.small = reduced_to_small(read);
        picture.image = std::move(read);
        return picture;
    }
    picture.size = jpeg_size(read);
    if (picture.size.empty()) return {};
    // libjpeg scales while it decodes: a quarter (or an eighth for 4K) of the pixels, no resize.
    const int flag = picture.size.width > 4 * SMALL_WIDTH ? cv::IMREAD_REDUCED_COLOR_8
                                                          : cv::IMREAD_REDUCED_COLOR_4;
    // A width of 1920 is exactly 4 * 480 and takes the quarter; 3840 takes the eighth. Both come
    // out 480 wide.
    picture.small = cv::imdecode(read, flag);
    if (picture.small.empty()) return {};
    picture.jpeg = std::move(read);
    return picture;
}

cv::Mat FramePicture::full() const {
    if (!image.empty() || jpeg.empty()) return image;
    // Decoded anew on each call and not stored, so callers should keep the result.
    cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    if (decoded.empty()) throw std::runtime_error("a camera picture did not decode");
    return decoded;
}

}  // namespace quorvel
