/*
 * Reads one still picture by feeding it to a scan pipeline several times, as if a camera had
 * delivered a short burst of the same frame. read() starts the first frame, read_frame() runs the
 * engines through thread_, and frame_ended() either starts the next frame or builds the outcome
 * and calls done_. A simulated clock moves between frames, so the burst need not wait in real
 * time. The pipeline lives for one picture only.
 */
#include "app/picture_reader.h"

#include <limits>
#include <opencv2/imgproc.hpp>

#include "app/preview.h"
#include "decode/still_burst.h"

namespace quorvel {

PictureReader::PictureReader(Services services, std::function<void(const Outcome&)> done)
    : services_(std::move(services)), done_(std::move(done)) {}

PictureReader::~PictureReader() = default;

// False means nothing was started and done_ will not be called for this picture. Assigning a
// cv::Mat shares its pixels, so the caller must not change them while the burst runs.
bool PictureReader::read(const cv::Mat& picture) {
    if (busy() || picture.empty()) return false;
    picture_ = picture;
    // Made before the pipeline, which is given this clock. Both are new for each picture, so the
    // count at the end holds no reads of an earlier one.
    clock_ = std::make_unique<SimulatedClock>(services_.clock.now());
    pipeline_ = std::make_unique<ScanPipeline>(services_.flags, services_.settings, *clock_,
                                               services_.publisher,
                                               services_.detector_factory);
    if (engines_) pipeline_->set_frame_reader(engines_);
    read_frame(0);
    return true;
}

// The step begins here, before the work is handed to thread_. The task holds a bare pointer to the
// pipeline, which therefore must not be reset before the last frame has ended.
void PictureReader::read_frame(int index) {
    const FrameInput input =
        pipeline_->begin_step(picture_, next_still_frame_count(pipeline_->frame_count));
    const long long frame_count = input.frame_count;
    ScanPipeline* pipeline = pipeline_.get();
    thread_.run([this, pipeline, input, frame_count, index] {
        read_for_gui(
            gui_, [pipeline, &input](const ReadsEmitter& hand_on) {
                pipeline->read_frame_streaming(input, hand_on);
            },
            {[pipeline, frame_count](const AdapterReads& reads) {
                 pipeline->accept_reads(reads, frame_count);
             },
             [](const std::string&) {
                 // An engine that failed on this frame costs its reads of the frame, as in a step.
             },
             [this, index] { frame_ended(index); }});
    });
}

void PictureReader::frame_ended(int index) {
    // With a burst of 3, indexes 0 and 1 start another frame and index 2 goes on to the outcome.
    if (index + 1 < STILL_BURST_FRAMES) {
        clock_->advance(STILL_FRAME_INTERVAL);
        read_frame(index + 1);
        return;
    }
    constexpr QSize SHOWN_BOUNDS{800, 600};
    Outcome outcome;
    // Counts what the registry recorded over the whole burst, so it has to be taken before the
    // pipeline is dropped.
    outcome.reads = static_cast<int>(pipeline_->judge.registry.history_size());
    outcome.picture =
        picture_with_outlines(picture_, pipeline_->judge.registry.active_detections(), SHOWN_BOUNDS);
    pipeline_->set_frame_reader(quorvel::read_frame);
    pipeline_.reset();
    done_(outcome);
}

// Returns a matrix with pixels of its own: `wrapped` only borrows those of `rgb`, and cvtColor
// copies them into `bgr`. The row length is passed because QImage pads rows to 4 bytes: 3 pixels
// take 9 bytes but the row is 12 long.
cv::Mat bgr_of(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                          static_cast<std::size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Fits the picture into `bounds` without ever enlarging it: in 800 x 600, a 1920 x 1080 picture
// becomes 800 x 450 and a 400 x 300 one stays as it is. A 4000 x 2 strip would come out 800 x 0,
// so the size is raised to at least one pixel each way.
QImage picture_with_outlines(const cv::Mat& picture, const std::vector<ActiveDetection>& entries,
                             QSize bounds) {
    // The preview draws a mirrored camera: handing it the picture and the outlines mirrored
    // gives them back the right way round, drawn exactly as on the preview.
    const QSize size = QSize(picture.cols, picture.rows).scaled(bounds.boundedTo(
                                                                    {picture.cols, picture.rows}),
                                                                Qt::KeepAspectRatio);
    // Works on a copy, as the entries belong to the caller. In a picture 640 wide, x = 100 becomes
    // 540.
    std::vector<ActiveDetection> mirrored = entries;
    for (ActiveDetection& entry : mirrored)
        for (cv::Point2f& point : entry.bbox) point.x = static_cast<float>(picture.cols) - point.x;
    return render_preview(mirror_frame(picture), mirrored, {},
                          std::numeric_limits<double>::infinity(), size.expandedTo({1, 1}))
        .image;
}

}  // namespace quorvel
