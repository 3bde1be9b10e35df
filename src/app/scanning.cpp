// The camera and the frame loop of the window.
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
#include "decode/preprocess.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

constexpr double REQUESTED_FRAME_WIDTH = 1920;
constexpr double REQUESTED_FRAME_HEIGHT = 1080;
constexpr long long FRAME_DIAGNOSTIC_EVERY = 10;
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
    const std::optional<int> index =
        parse_camera_number(QString::fromStdString(settings_.camera_id));
    if (!index) {
        boxes_->error(QStringLiteral("エラー"),
                      QStringLiteral("カメラIDには数値を入力してください。"));
        return;
    }
    diag("[DEBUG] カメラID: " + std::to_string(*index));
    try {
        open_and_start(*index);
    } catch (const std::exception& e) {
        stop_after_failure(e.what());
    } catch (...) {
        stop_after_failure("unknown failure");
    }
}

std::unique_ptr<Camera> BarcodeScannerApp::open_camera(int index) {
    std::unique_ptr<Camera> camera = camera_factory_();
    camera->open(index, cv::CAP_DSHOW);
    diag("[DEBUG] キャプチャ作成 (CAP_DSHOW)");
    if (camera->isOpened()) return camera;
    diag("[DEBUG] DSHOWで開けず、デフォルトで再試行");
    camera = camera_factory_();
    camera->open(index, cv::CAP_ANY);
    return camera;
}

void BarcodeScannerApp::open_and_start(int index) {
    cap_ = open_camera(index);
    if (!cap_->isOpened()) {
        diag("[DEBUG] カメラを開けませんでした");
        boxes_->error(QStringLiteral("エラー"),
                      QStringLiteral("カメラを開けませんでした。カメラIDを確認してください。"));
        return;
    }
    diag("[DEBUG] カメラオープン成功");
    cap_->set(cv::CAP_PROP_FRAME_WIDTH, REQUESTED_FRAME_WIDTH);
    cap_->set(cv::CAP_PROP_FRAME_HEIGHT, REQUESTED_FRAME_HEIGHT);
    diag("[カメラ情報] 解像度: " +
         size_and_ratio(cap_->get(cv::CAP_PROP_FRAME_WIDTH), cap_->get(cv::CAP_PROP_FRAME_HEIGHT)));

    is_scanning_ = true;
    diag("[DEBUG] is_scanning = true");
    left_.start_button->setEnabled(false);
    left_.stop_button->setEnabled(true);
    diag("[DEBUG] 最初のフレーム処理を開始");
    update_camera();
    diag("[DEBUG] 最初のフレーム処理完了");
}

void BarcodeScannerApp::stop_scanning() {
    is_scanning_ = false;
    if (cap_) {
        try {
            cap_->release();
        } catch (const std::exception& e) {
            diag(std::string("[カメラ解放エラー] ") + e.what());
        }
        cap_.reset();
    }
    blank_preview(*left_.camera_label);
    left_.start_button->setEnabled(true);
    left_.stop_button->setEnabled(false);
}

void BarcodeScannerApp::update_camera() {
    if (!is_scanning_ || !cap_) return;
    try {
        run_frame_step();
    } catch (const std::exception& e) {
        stop_after_failure(e.what());
        return;
    } catch (...) {
        stop_after_failure("unknown failure");
        return;
    }
    // Restarting the one timer drops a step still armed by an earlier chain.
    frame_timer_.start();
}

void BarcodeScannerApp::run_frame_step() {
    if (pipeline_.frame_count % FRAME_DIAGNOSTIC_EVERY == 0)
        diag("[DEBUG] update_camera: フレーム" + std::to_string(pipeline_.frame_count));
    cv::Mat frame;
    // A failed read keeps the last picture and tries again at the next step.
    if (!cap_->read(frame) || frame.empty()) return;
    if (pipeline_.frame_count == 0)
        diag("[画像取得] フレームサイズ: " + size_and_ratio(frame.cols, frame.rows));

    const cv::Mat processed = _preprocess_frame(frame);
    if (!pipeline_.detector_initialized()) pipeline_._initialize_detectors();
    ++pipeline_.frame_count;
    pipeline_.detect_codes(frame, processed);

    cv::Mat display = _draw_detection_area(frame.clone(), processed);
    if (display.empty()) return;
    display = mirror_frame(display);
    draw_outlines(display);
    left_.camera_label->setPixmap(QPixmap::fromImage(to_preview_image(display, PREVIEW_SIZE)));
}

void BarcodeScannerApp::draw_outlines(cv::Mat& display_frame) {
    // A polygon that cannot be drawn costs the rest of this pass, not the frame step.
    try {
        const TimePoint now = clock_->now();
        const double duration =
            display_duration_seconds(QString::fromStdString(settings_.display_duration));
        const std::vector<bool> expired = draw_active_detections(
            display_frame, pipeline_.registry.active_detections(), now, duration);
        pipeline_.registry.remove_active_if(expired);
    } catch (const std::exception& e) {
        diag(std::string("[描画ループエラー] ") + e.what());
        diag_error(std::string("[描画ループエラー] ") + e.what());
    }
}

void BarcodeScannerApp::stop_after_failure(const std::string& what) {
    diag_error("[スキャンエラー] " + what);
    stop_scanning();
    boxes_->error(QStringLiteral("エラー"),
                  QStringLiteral("スキャン中にエラーが発生したため停止しました: ") +
                      shown_text(what, LineFeeds::Show));
}

}  // namespace quorvel
