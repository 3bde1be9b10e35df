#pragma once

// Only the files built on ZXing-C++ include this header: its types stay behind them.

#include <ZXing/ImageView.h>

#include <initializer_list>
#include <opencv2/core/mat.hpp>
#include <stdexcept>
#include <string>

namespace quorvel {

// A view, without a copy, of an 8-bit image: one channel is grey; a colour image must have the
// channel count of one of `colour_formats`, whose channel order it is then read in.
inline ZXing::ImageView zxing_image_view(const cv::Mat& image,
                                         std::initializer_list<ZXing::ImageFormat> colour_formats) {
    if (image.depth() != CV_8U) throw std::invalid_argument("ZXing-C++ reads 8-bit images only");
    ZXing::ImageFormat format = ZXing::ImageFormat::None;
    if (image.channels() == 1) format = ZXing::ImageFormat::Lum;
    for (ZXing::ImageFormat colour : colour_formats)
        if (ZXing::PixStride(colour) == image.channels()) format = colour;
    if (format == ZXing::ImageFormat::None)
        throw std::invalid_argument("ZXing-C++ is not given images of " +
                                    std::to_string(image.channels()) + " channels here");
    return {image.data, image.cols, image.rows, format, static_cast<int>(image.step[0])};
}

}  // namespace quorvel
