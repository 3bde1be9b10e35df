#pragma once

#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>

#include "capture/camera_source.h"
#include "platform/video_devices.h"

namespace quorvel {

// The camera as the capture thread uses it, so tests can script frames, failed reads and
// cameras that open on no back-end. Property and back-end ids are OpenCV's (cv::CAP_PROP_*,
// cv::CAP_*).
class Camera {
  public:
    virtual ~Camera() = default;
    virtual bool open(int index, int api) = 0;
    // A device path, a video file or a stream address.
    virtual bool open(const std::string& location, int api) = 0;
    virtual bool isOpened() const = 0;
    virtual bool set(int property, double value) = 0;
    virtual double get(int property) const = 0;
    // False when no frame came; may block for as long as the device takes.
    virtual bool read(cv::Mat& frame) = 0;
    virtual void release() = 0;
};

// Makes a new, unopened camera for each open attempt.
using CameraFactory = std::function<std::unique_ptr<Camera>()>;

// The real camera over cv::VideoCapture.
std::unique_ptr<Camera> make_video_capture_camera();

// The capture size asked of a camera (a device may give another).
inline constexpr double REQUESTED_FRAME_WIDTH = 1920;
inline constexpr double REQUESTED_FRAME_HEIGHT = 1080;

// Opens `source` with a new camera from `factory`: a camera number on DirectShow first and any
// back-end second, everything else on any back-end; a camera number or device is asked for
// `mode` (its pixel format and rate where stated), or for the capture size above when `mode` has
// no width. Null when it cannot be opened.
std::unique_ptr<Camera> open_camera_source(const CameraFactory& factory, const CameraSource& source,
                                           const VideoMode& mode = {});

}  // namespace quorvel
