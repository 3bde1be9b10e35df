#include "decode/regions/glare.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "decode/preprocess.h"

namespace quorvel {

namespace {

// Grey levels at and above this are saturated: the light clipped whatever was printed there.
constexpr int SATURATED = 250;
// Paper under ordinary light rarely clips; a glare clips this share of a region or more.
constexpr double GLARE_SHARE = 0.01;
// Strong enough to pull bars out of a haze, with the default 8 × 8 tiles.
constexpr double GLARE_CLAHE_CLIP_LIMIT = 3.0;
// The window of the local levels along a line: a few modules of the narrowest symbol a region
// holds (a region is at least some 60 modules across), a share of the line's width.
constexpr double LEVEL_WINDOW_SHARE = 1.0 / 20;
constexpr int MIN_LEVEL_WINDOW_PX = 7;
// Below this spread of the local levels a stretch of line is flat: a quiet zone, or bars the
// glare took from every row, and either reads as paper.
constexpr float MIN_LOCAL_SPREAD = 10;

// Each row of `lines` (float) stretched between its local dark and light levels.
cv::Mat normalised_along(const cv::Mat& lines) {
    const int window =
        std::max(MIN_LEVEL_WINDOW_PX, static_cast<int>(lines.cols * LEVEL_WINDOW_SHARE) | 1);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {window, 1});
    cv::Mat low, high;
    cv::erode(lines, low, kernel);
    cv::dilate(lines, high, kernel);
    cv::blur(low, low, {window, 1});
    cv::blur(high, high, {window, 1});
    cv::Mat out(lines.size(), CV_8U);
    for (int y = 0; y < lines.rows; ++y)
        for (int x = 0; x < lines.cols; ++x) {
            const float lo = low.at<float>(y, x), hi = high.at<float>(y, x);
            const float v = lines.at<float>(y, x);
            out.at<uchar>(y, x) = hi - lo < MIN_LOCAL_SPREAD
                                      ? 255
                                      : cv::saturate_cast<uchar>(255.f * (v - lo) / (hi - lo));
        }
    return out;
}

}  // namespace

bool has_glare(const cv::Mat& region) {
    if (region.empty() || region.type() != CV_8UC1) return false;
    cv::Mat clipped;
    cv::threshold(region, clipped, SATURATED - 1, 255, cv::THRESH_BINARY);
    return cv::countNonZero(clipped) >= GLARE_SHARE * static_cast<double>(region.total());
}

cv::Mat contrast_levelled(const cv::Mat& region) {
    return apply_clahe(region, GLARE_CLAHE_CLIP_LIMIT);
}

Squeezed lines_over_glare(const cv::Mat& region, int lines) {
    if (region.empty() || region.type() != CV_8UC1 || lines < 1) return {};
    const int count = std::min(lines, region.rows);
    const double band = static_cast<double>(region.rows) / count;
    // Sums and counts of the unsaturated pixels of each column, per band and over all bands.
    cv::Mat sum(count, region.cols, CV_64F, cv::Scalar(0)),
        n(count, region.cols, CV_64F, cv::Scalar(0));
    for (int y = 0; y < region.rows; ++y) {
        const int line = std::min(count - 1, static_cast<int>(y / band));
        const uchar* row = region.ptr<uchar>(y);
        for (int x = 0; x < region.cols; ++x)
            if (row[x] < SATURATED) {
                sum.at<double>(line, x) += row[x];
                n.at<double>(line, x) += 1;
            }
    }
    cv::Mat column_sum, column_n;
    cv::reduce(sum, column_sum, 0, cv::REDUCE_SUM);
    cv::reduce(n, column_n, 0, cv::REDUCE_SUM);
    cv::Mat levels(count, region.cols, CV_32F);
    for (int line = 0; line < count; ++line)
        for (int x = 0; x < region.cols; ++x) {
            const double k = n.at<double>(line, x), all = column_n.at<double>(0, x);
            levels.at<float>(line, x) =
                static_cast<float>(k > 0 ? sum.at<double>(line, x) / k
                                         : (all > 0 ? column_sum.at<double>(0, x) / all : 255.0));
        }
    return {normalised_along(levels), band};
}

}  // namespace quorvel
