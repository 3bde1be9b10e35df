#include "capture/camera.h"

#include <opencv2/videoio.hpp>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

class VideoCaptureCamera final : public Camera {
  public:
    bool open(int index, int api) override { return capture_.open(index, api); }
    bool open(const std::string& location, int api) override {
        return capture_.open(location, api);
    }
    bool isOpened() const override { return capture_.isOpened(); }
    bool set(int property, double value) override { return capture_.set(property, value); }
    double get(int property) const override { return capture_.get(property); }
    bool read(cv::Mat& frame) override { return capture_.read(frame); }
    void release() override { capture_.release(); }

  private:
    cv::VideoCapture capture_;
};

std::unique_ptr<Camera> open_numbered_camera(const CameraFactory& factory, int index) {
    std::unique_ptr<Camera> camera = factory();
    camera->open(index, cv::CAP_DSHOW);
    diag("[DEBUG] キャプチャ作成 (CAP_DSHOW)");
    if (camera->isOpened()) return camera;
    diag("[DEBUG] DSHOWで開けず、デフォルトで再試行");
    camera = factory();
    camera->open(index, cv::CAP_ANY);
    return camera;
}

bool delivers_mjpg(const Camera& camera) {
    return static_cast<int>(camera.get(cv::CAP_PROP_FOURCC)) ==
           cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
}

// A camera or video file that sends JPEG pictures is asked for them as they are, undecoded:
// the capture thread then decodes a quarter-size picture for every frame and the full one only
// for the frames the engines take. Streams are left as they are.
void ask_for_jpeg(Camera& camera, const CameraSource& source) {
    if (!delivers_mjpg(camera)) return;
    switch (source.kind) {
        case CameraSource::Kind::File:
            camera.set(cv::CAP_PROP_FORMAT, -1);
            break;
        case CameraSource::Kind::Number:
        case CameraSource::Kind::Device:
            camera.set(cv::CAP_PROP_CONVERT_RGB, 0);
            break;
        case CameraSource::Kind::Stream:
            break;
    }
}

// The pixel format goes first: a camera offers some sizes and rates in one format only.
void ask_for_mode(Camera& camera, const VideoMode& mode) {
    if (mode.width <= 0 || mode.height <= 0) {
        camera.set(cv::CAP_PROP_FRAME_WIDTH, REQUESTED_FRAME_WIDTH);
        camera.set(cv::CAP_PROP_FRAME_HEIGHT, REQUESTED_FRAME_HEIGHT);
        return;
    }
    const std::string& f = mode.pixel_format;
    if (f.size() == 4) camera.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc(f[0], f[1], f[2], f[3]));
    camera.set(cv::CAP_PROP_FRAME_WIDTH, mode.width);
    camera.set(cv::CAP_PROP_FRAME_HEIGHT, mode.height);
    if (mode.fps > 0) camera.set(cv::CAP_PROP_FPS, mode.fps);
}

}  // namespace

std::unique_ptr<Camera> make_video_capture_camera() {
    return std::make_unique<VideoCaptureCamera>();
}

std::unique_ptr<Camera> open_camera_source(const CameraFactory& factory, const CameraSource& source,
                                           const VideoMode& mode) {
    std::unique_ptr<Camera> camera;
    if (source.kind == CameraSource::Kind::Number) {
        camera = open_numbered_camera(factory, source.number);
    } else {
        camera = factory();
        camera->open(source.location, cv::CAP_ANY);
    }
    if (!camera->isOpened()) return nullptr;
    if (source.kind == CameraSource::Kind::Number || source.kind == CameraSource::Kind::Device) {
        ask_for_mode(*camera, mode);
    }
    ask_for_jpeg(*camera, source);
    return camera;
}

}  // namespace quorvel
