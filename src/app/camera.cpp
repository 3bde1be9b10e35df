/*
 * Puts OpenCV's cv::VideoCapture behind the Camera interface, so that callers work through a
 * Camera pointer and another implementation can take its place. Each call goes straight to the
 * capture object, with its arguments and result unchanged.
 */
#include "app/camera.h"

#include <opencv2/videoio.hpp>

namespace quorvel {

namespace {

class VideoCaptureCamera final : public Camera {
  public:
    bool open(int index, int api) override { return capture_.open(index, api); }
    bool isOpened() const override { return capture_.isOpened(); }
    bool set(int property, double value) override { return capture_.set(property, value); }
    double get(int property) const override { return capture_.get(property); }
    bool read(cv::Mat& frame) override { return capture_.read(frame); }
    void release() override { capture_.release(); }

  private:
    cv::VideoCapture capture_;
};

}  // namespace

std::unique_ptr<Camera> make_video_capture_camera() {
    return std::make_unique<VideoCaptureCamera>();
}

}  // namespace quorvel
