#pragma once

#include <opencv2/core/mat.hpp>

namespace quorvel {

// What the capture thread keeps of a camera frame. A camera that delivers JPEG pictures (most
// USB cameras at 1080p, MJPG video files) has its pictures kept as they came: the preview and
// the sketch take a quarter-size decode, which costs a fraction of the full one, and the full
// frame is decoded only when the engines take it. Other frames are kept decoded, with a reduced
// copy made once for the preview and the sketch.
struct FramePicture {
    cv::Mat image;   // the full frame, 8-bit; empty while only `jpeg` holds it
    cv::Mat jpeg;    // the camera's own JPEG bytes (one row), or empty
    cv::Mat small;   // at most SMALL_WIDTH across (a quarter of 1080p), for preview and sketch
    cv::Size size;   // of the full frame

    bool empty() const { return small.empty(); }
    // The full frame, decoding the JPEG where only that is held. Throws when it does not decode.
    cv::Mat full() const;
};

inline constexpr int SMALL_WIDTH = 480;

// `image` reduced to at most SMALL_WIDTH across (itself when it is that narrow already).
cv::Mat reduced_to_small(const cv::Mat& image);
// `image` reduced to at most `width` across (itself when it is that narrow already).
cv::Mat reduced_to(const cv::Mat& image, int width);

// Whether `read` holds a JPEG picture as the camera gave it, rather than decoded pixels.
bool is_jpeg(const cv::Mat& read);

// The picture of one read of a camera: empty when a JPEG does not decode (a torn picture).
FramePicture picture_of(cv::Mat read);

// Width and height from a JPEG's frame header; empty when there is none.
cv::Size jpeg_size(const cv::Mat& jpeg);

}  // namespace quorvel
