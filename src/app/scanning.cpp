// Starting and stopping the camera, and what its capture thread tells the window: new frames for
// the preview, a camera lost and found again, the end of a video file.
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <exception>
#include <opencv2/videoio.hpp>
#include <string>

#include "app/barcode_scanner_app.h"
#include "app/plain_text.h"
#include "app/preview.h"
#include "app/text_parsing.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

const QSize PREVIEW_SIZE{CAMERA_DISPLAY_WIDTH, CAMERA_DISPLAY_HEIGHT};

std::string size_and_ratio(double width, double height) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", height > 0 ? width / height : 0.0);
    return std::to_string(static_cast<long long>(width)) + "x" +
           std::to_string(static_cast<long long>(height)) + ", 縦横比: " + ratio;
}

}  // namespace

void BarcodeScannerApp::start_scanning() {
    diag("[DEBUG] start_scanning 呼び出し");
    if (is_scanning_) return;
    const std::optional<CameraSource> source = parse_camera_source(settings_.camera_id);
    if (!source) {
        boxes_->error(QStringLiteral("エラー"),
                      QStringLiteral("カメラIDには数値を入力してください。"));
        return;
    }
    diag("[DEBUG] カメラID: " + source->describe());
    try {
        open_and_start(*source);
    } catch (const std::exception& e) {
        stop_after_failure(e.what());
    } catch (...) {
        stop_after_failure("unknown failure");
    }
}

void BarcodeScannerApp::open_and_start(const CameraSource& source) {
    std::unique_ptr<Camera> camera = open_camera_source(camera_factory_, source);
    if (!camera) {
        diag("[DEBUG] カメラを開けませんでした");
        boxes_->error(QStringLiteral("エラー"),
                      QStringLiteral("カメラを開けませんでした。カメラIDを確認してください。"));
        return;
    }
    diag("[DEBUG] カメラオープン成功");
    diag("[カメラ情報] 解像度: " + size_and_ratio(camera->get(cv::CAP_PROP_FRAME_WIDTH),
                                                  camera->get(cv::CAP_PROP_FRAME_HEIGHT)));

    clear_status(StatusSource::Camera);
    const int generation = ++capture_generation_;
    auto listener = [this, generation](CaptureEvent event) {
        // A burst of frames asks for one picture: the preview shows the newest and skips the rest.
        if (event == CaptureEvent::Frame && preview_pending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            &gui_receiver_,
            [this, generation, event] {
                if (generation == capture_generation_) on_capture_event(event);
            },
            Qt::QueuedConnection);
    };
    auto reopen = [factory = camera_factory_, source] {
        return open_camera_source(factory, source);
    };
    shown_sequence_ = 0;
    preview_pending_ = false;
    capture_ =
        std::make_unique<CaptureThread>(std::move(camera), source.is_file(), std::move(reopen),
                                        std::move(listener), capture_timing_);
    is_scanning_ = true;
    diag("[DEBUG] is_scanning = true");
    left_.start_button->setEnabled(false);
    left_.stop_button->setEnabled(true);
    stepper_->arm();
    quick_looker_->arm();
}

void BarcodeScannerApp::stop_scanning() {
    is_scanning_ = false;
    stepper_->disarm();
    quick_looker_->disarm();
    // Returns at once even while a read is blocked; the capture thread then releases the camera.
    capture_.reset();
    ++capture_generation_;
    blank_preview(*left_.camera_label);
    left_.start_button->setEnabled(true);
    left_.stop_button->setEnabled(false);
}

void BarcodeScannerApp::update_camera() { stepper_->step_due(); }

void BarcodeScannerApp::on_capture_event(CaptureEvent event) {
    switch (event) {
        case CaptureEvent::Frame:
            preview_pending_ = false;
            show_newest_frame();
            stepper_->frame_arrived();
            quick_looker_->frame_arrived();
            break;
        case CaptureEvent::Lost:
            diag("[カメラ] 映像が途切れました");
            show_status(
                StatusSource::Camera,
                QStringLiteral("カメラの映像が途切れました。2秒ごとに再接続を試みています…"));
            break;
        case CaptureEvent::Back:
            diag("[カメラ] 再接続しました");
            clear_status(StatusSource::Camera);
            break;
        case CaptureEvent::Ended:
            stop_scanning();
            show_status(
                StatusSource::Camera,
                QStringLiteral("動画ファイルの最後まで再生したため、スキャンを停止しました。"));
            break;
    }
}

void BarcodeScannerApp::show_newest_frame() {
    if (!capture_) return;
    const CapturedFrame frame = capture_->newest();
    if (frame.sequence == 0 || frame.sequence == shown_sequence_) return;
    if (shown_sequence_ == 0)
        diag("[画像取得] フレームサイズ: " + size_and_ratio(frame.image.cols, frame.image.rows));
    shown_sequence_ = frame.sequence;
    const double duration =
        display_duration_seconds(QString::fromStdString(settings_.display_duration));
    const PreviewPicture picture = render_preview(
        frame.image, pipeline_.registry.active_detections(), clock_->now(), duration, PREVIEW_SIZE);
    pipeline_.registry.remove_active_if(picture.expired);
    left_.camera_label->setPixmap(QPixmap::fromImage(picture.image));
    ++pictures_shown_;
}

void BarcodeScannerApp::before_step() {
    if (!pipeline_.detector_initialized()) pipeline_._initialize_detectors();
}

void BarcodeScannerApp::stop_after_failure(const std::string& what) {
    diag_error("[スキャンエラー] " + what);
    stop_scanning();
    boxes_->error(QStringLiteral("エラー"),
                  QStringLiteral("スキャン中にエラーが発生したため停止しました: ") +
                      shown_text(what, LineFeeds::Show));
}

}  // namespace quorvel
