/*
 * Prepares camera images for reading bar codes with small OpenCV steps. The processed frame goes
 * through grey, local contrast, sharpening and blur in that order, while the other steps stand
 * alone. Some steps may hand back their input, sharing its pixels, so writing into a result can
 * change the caller's image.
 */
#include "decode/preprocess.h"

#include <opencv2/imgproc.hpp>

namespace quorvel {

namespace {
constexpr double PREVIEW_CLAHE_CLIP_LIMIT = 2.0;
const cv::Size CLAHE_TILES{8, 8};
// Takes the edge off the sharpening's noise; σ 0 lets OpenCV derive it from the size.
const cv::Size PREVIEW_BLUR_KERNEL{3, 3};
}  // namespace

cv::Mat to_grey(const cv::Mat& image) {
    // Some capture back-ends deliver BGRA: its alpha carries nothing of the picture.
    const int channels = image.channels();
    if (channels != 3 && channels != 4) return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, channels == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat apply_clahe(const cv::Mat& grey, double clip_limit) {
    cv::Mat out;
    cv::createCLAHE(clip_limit, CLAHE_TILES)->apply(grey, out);
    return out;
}

cv::Mat sharpen(const cv::Mat& image) {
    // The weights add up to 1 (9 − 8), so flat areas keep their brightness.
    static const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
    cv::Mat out;
    cv::filter2D(image, out, -1, kernel);
    return out;
}

cv::Mat otsu_binarise(const cv::Mat& grey) {
    cv::Mat out;
    // The 0 is ignored: Otsu's method picks the threshold from the histogram.
    cv::threshold(grey, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return out;
}

cv::Mat crisp(const cv::Mat& grey, double sigma_px) {
    constexpr double amount = 1.5;
    cv::Mat stretched, blurred, out;
    cv::normalize(grey, stretched, 0, 255, cv::NORM_MINMAX);
    // With a {0, 0} kernel OpenCV derives the size from `sigma_px`, which must be positive.
    cv::GaussianBlur(stretched, blurred, {0, 0}, sigma_px);
    // 2.5 × stretched − 1.5 × blurred: a pixel of 120 over a blurred 100 becomes 150.
    cv::addWeighted(stretched, 1 + amount, blurred, -amount, 0, out);
    return out;
}

cv::Mat continuous(const cv::Mat& image) { return image.isContinuous() ? image : image.clone(); }

cv::Mat _preprocess_frame(const cv::Mat& frame) {
    if (frame.empty()) return {};
    // Grey comes first because CLAHE takes one channel only.
    cv::Mat processed = sharpen(apply_clahe(to_grey(frame), PREVIEW_CLAHE_CLIP_LIMIT));
    cv::GaussianBlur(processed, processed, PREVIEW_BLUR_KERNEL, 0);
    return processed;
}

}  // namespace quorvel
