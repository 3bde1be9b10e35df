// What the capture thread keeps of a frame: a camera's JPEG stays encoded until the engines
// take it, with a quarter-size picture for the preview; decoded frames get a reduced copy.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "capture/frame_picture.h"
#include "fixtures/symbols.h"

namespace quorvel {
namespace {

cv::Mat jpeg_of(const cv::Mat& frame) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", frame, bytes);
    return cv::Mat(bytes, true).reshape(1, 1);
}

TEST(FramePicture, AJpegIsKeptEncodedAndDecodedInFullOnlyOnDemand) {
    const cv::Mat frame = testing::make_frame(1920, 1080);
    const FramePicture picture = picture_of(jpeg_of(frame));
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(picture.image.empty());
    EXPECT_EQ(picture.size, cv::Size(1920, 1080));
    EXPECT_EQ(picture.small.size(), cv::Size(480, 270));
    const cv::Mat full = picture.full();
    ASSERT_EQ(full.size(), frame.size());
    EXPECT_LT(cv::norm(full, frame, cv::NORM_L1) / static_cast<double>(frame.total()), 12.0);
}

TEST(FramePicture, DecodedFramesTornJpegsAndOtherBuffers) {
    const cv::Mat frame = testing::make_frame(1280, 720);
    const FramePicture decoded = picture_of(frame);
    EXPECT_EQ(decoded.image.data, frame.data) << "a decoded frame is kept, not copied";
    EXPECT_EQ(decoded.small.size(), cv::Size(480, 270));
    EXPECT_EQ(decoded.size, frame.size());

    const cv::Mat small = testing::make_frame(320, 240);
    EXPECT_EQ(picture_of(small).small.data, small.data) << "a small frame is its own preview";

    cv::Mat torn = jpeg_of(frame);
    torn = torn.colRange(0, 40).clone();  // the header's start, no picture
    EXPECT_TRUE(picture_of(torn).empty());
    EXPECT_TRUE(jpeg_size(cv::Mat(1, 8, CV_8UC1, cv::Scalar(0xFF))).empty());
}

}  // namespace
}  // namespace quorvel
