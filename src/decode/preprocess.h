#pragma once

#include <opencv2/core/mat.hpp>

namespace quorvel {

// The processed frame: grey, CLAHE (2.0, 8 × 8), sharpened, lightly blurred; same size as the
// frame. An empty frame gives an empty result.
cv::Mat _preprocess_frame(const cv::Mat& frame);

// Shared image steps of the adapters.
cv::Mat to_grey(const cv::Mat& image);  // BGR or BGRA → grey; a one-channel image is returned as is
cv::Mat apply_clahe(const cv::Mat& grey, double clip_limit);  // 8 × 8 tiles
cv::Mat sharpen(const cv::Mat& image);  // 3 × 3 kernel, 9 in the centre, −1 around, saturated
cv::Mat otsu_binarise(const cv::Mat& grey);  // above the threshold 255, else 0
// Contrast stretched and edges steepened by an unsharp mask of `sigma_px`: small matrix codes
// come out of the camera blurred and flat, and the engines' binarisers give up on them.
cv::Mat crisp(const cv::Mat& grey, double sigma_px);

// `image` itself when its rows follow each other in memory, else a copy that does: ZBar and
// libdmtx take one flat buffer of width × height bytes.
cv::Mat continuous(const cv::Mat& image);

}  // namespace quorvel
