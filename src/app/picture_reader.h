#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>

#include "live/engine_thread.h"
#include "model/clock.h"
#include "decode/scan_pipeline.h"

namespace quorvel {

// Reads codes from a still picture (an image file, the clipboard, the screen) the way
// quorvel-scan reads a still: a burst of identical frames through every engine and the same
// screening, published like any read (results box, history, CSV) by the window's publisher.
// The engines run off the GUI thread (in the window's engine workers, when it has them); each
// picture starts with no memory of earlier ones.
class PictureReader {
  public:
    struct Services {
        EngineFlags flags;
        const Settings& settings;
        Clock& clock;  // the burst starts at its time
        Publisher& publisher;
        ScanPipeline::DetectorFactory detector_factory;
    };
    struct Outcome {
        QImage picture;  // the picture with the outline and text of every code read
        int reads = 0;   // codes published
    };

    PictureReader(Services services, std::function<void(const Outcome&)> done);
    ~PictureReader();

    // Starts reading `picture` (8-bit BGR); false, and nothing done, while one is being read.
    bool read(const cv::Mat& picture);
    bool busy() const { return pipeline_ != nullptr; }
    // How the engine halves run from the next picture on: none, in this process; the window
    // hands its engine workers here.
    void set_frame_reader(FrameReader engines) { engines_ = std::move(engines); }

  private:
    void read_frame(int index);
    void frame_ended(int index);

    Services services_;
    std::function<void(const Outcome&)> done_;
    FrameReader engines_;
    std::unique_ptr<SimulatedClock> clock_;
    std::unique_ptr<ScanPipeline> pipeline_;  // the picture being read, none between pictures
    cv::Mat picture_;
    QObject gui_;
    EngineThread thread_;  // last: a frame still being read ends before the rest goes
};

// The picture as 8-bit BGR, as a camera frame is.
cv::Mat bgr_of(const QImage& image);

// `picture` with outlines and texts of `entries` over it, the right way round, scaled to fit
// `bounds`.
QImage picture_with_outlines(const cv::Mat& picture, const std::vector<ActiveDetection>& entries,
                             QSize bounds);

}  // namespace quorvel
