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
#include "app/camera_chooser.h"
#include "app/plain_text.h"
#include "app/preview.h"
#include "app/text_parsing.h"
#include "app/ui_text.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

std::string size_and_ratio(double width, double height) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", height > 0 ? width / height : 0.0);
    return std::to_string(static_cast<long long>(width)) + "x" +
           std::to_string(static_cast<long long>(height)) + ", 縦横比: " + ratio;
}

// What is wrong with a camera field the loop cannot use.
QString camera_field_problem(const std::string& typed) {
    if (QString::fromStdString(typed).trimmed().isEmpty())
        return Ui::tr(
            "カメラIDが空です。カメラ番号、デバイスのパス (/dev/video0 など)、"
            "動画ファイル、またはストリームのアドレスを入力してください。");
    return Ui::tr(
               "カメラID「%1」はカメラ番号、デバイスのパス、既存の動画ファイル、"
               "ストリームのアドレスのいずれでもありません。")
        .arg(shown_text(typed, LineFeeds::Show));
}

}  // namespace

void BarcodeScannerApp::start_scanning() {
    diag("[DEBUG] start_scanning 呼び出し");
    if (is_scanning_) return;
    // The camera chosen from the list is opened only where it is now (the field follows it);
    // another is never opened in its place.
    if (!chooser_->ready_to_open()) return;
    const std::optional<CameraSource> source = parse_camera_source(settings_.camera_id);
    if (!source) {
        boxes_->error(Ui::tr("エラー"), camera_field_problem(settings_.camera_id));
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
    if (source.kind != CameraSource::Kind::Stream) {
        start_with(open_camera_source(camera_factory_, source, settings_.camera_mode), source);
        return;
    }
    // An address may take long to answer, or never: the window stays usable, and Stop gives up.
    is_scanning_ = true;
    left_.start_button->setEnabled(false);
    left_.stop_button->setEnabled(true);
    show_status(StatusSource::Camera,
                Ui::tr("ストリームに接続しています… (「スキャン停止」で中止)"),
                StatusKind::InProgress);
    opener_->open([factory = camera_factory_, source] { return open_camera_source(factory, source); },
                  [this, source](std::unique_ptr<Camera> camera) {
                      clear_status(StatusSource::Camera);
                      try {
                          start_with(std::move(camera), source);
                      } catch (const std::exception& e) {
                          stop_after_failure(e.what());
                      }
                  });
}

void BarcodeScannerApp::start_with(std::unique_ptr<Camera> camera, const CameraSource& source) {
    if (!camera) {
        diag("[DEBUG] カメラを開けませんでした");
        is_scanning_ = false;
        left_.start_button->setEnabled(true);
        left_.stop_button->setEnabled(false);
        boxes_->error(Ui::tr("エラー"),
                      Ui::tr("カメラを開けませんでした。カメラIDを確認してください。"));
        return;
    }
    diag("[DEBUG] カメラオープン成功");
    diag("[カメラ情報] 解像度: " + size_and_ratio(camera->get(cv::CAP_PROP_FRAME_WIDTH),
                                                  camera->get(cv::CAP_PROP_FRAME_HEIGHT)));

    clear_status(StatusSource::Camera);
    chooser_->camera_opened(source);
    running_source_ = source;
    shown_sequence_ = 0;
    // A camera that cannot be opened again counts as still lost; the loop tries once more later.
    auto reopen = [factory = camera_factory_, source,
                   mode = settings_.camera_mode]() -> std::unique_ptr<Camera> {
        try {
            return open_camera_source(factory, source, mode);
        } catch (const std::exception& e) {
            diag_error(std::string("[カメラ] 再接続に失敗: ") + e.what());
            return nullptr;
        }
    };
    loop_->start(std::move(camera), source.is_file(), std::move(reopen), capture_timing_);
    is_scanning_ = true;
    diag("[DEBUG] is_scanning = true");
    left_.start_button->setEnabled(false);
    left_.stop_button->setEnabled(true);
}

void BarcodeScannerApp::stop_scanning() {
    is_scanning_ = false;
    opener_->cancel();
    // Returns at once even while a read is blocked; the capture thread then releases the camera.
    loop_->stop();
    // Reconnecting ends with the run, and so does what it said.
    clear_status(StatusSource::Camera);
    blank_preview(*left_.camera_label);
    left_.start_button->setEnabled(true);
    left_.stop_button->setEnabled(false);
}

void BarcodeScannerApp::update_camera() { loop_->stepper().step_due(); }

void BarcodeScannerApp::on_camera_event(CaptureEvent event) {
    switch (event) {
        case CaptureEvent::Frame:
            break;
        case CaptureEvent::Lost:
            diag("[カメラ] 映像が途切れました");
            show_status(StatusSource::Camera,
                        Ui::tr("カメラの映像が途切れました。2秒ごとに再接続を試みています…"));
            break;
        case CaptureEvent::Back:
            diag("[カメラ] 再接続しました");
            clear_status(StatusSource::Camera);
            // A camera plugged in again starts from its own defaults.
            chooser_->camera_opened(running_source_);
            break;
        case CaptureEvent::Ended:
            stop_scanning();
            show_status(StatusSource::Camera,
                        Ui::tr("動画ファイルの最後まで再生したため、スキャンを停止しました。"),
                        StatusKind::Information);
            break;
    }
}

void BarcodeScannerApp::show_newest_frame() {
    const CapturedFrame frame = loop_->newest();
    if (frame.sequence == 0 || frame.sequence == shown_sequence_) return;
    if (shown_sequence_ == 0)
        diag("[画像取得] フレームサイズ: " +
             size_and_ratio(frame.picture.size.width, frame.picture.size.height));
    shown_sequence_ = frame.sequence;
    const double duration =
        display_duration_seconds(QString::fromStdString(settings_.display_duration));
    const QSize size = left_.camera_frame->size();
    // A preview larger than the reduced picture takes the full frame where it is decoded
    // already; a JPEG is never decoded here for the preview alone.
    const cv::Mat& source = size.width() > frame.picture.small.cols && !frame.picture.image.empty()
                                ? frame.picture.image
                                : frame.picture.small;
    try {
        // Outlines carry the text as read; they show it as the results box does.
        // Codes logged before that are in view again follow, marked as such.
        std::vector<ActiveDetection> entries = pipeline_.judge.registry.active_detections();
        const std::size_t new_ones = entries.size();
        for (const ActiveDetection& known : pipeline_.judge.registry.known_detections())
            entries.push_back(known);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].text = publisher_.forms().shown_for(entries[i].text);
            if (i >= new_ones)
                entries[i].text += "  " + Ui::tr("記録済み").toStdString();
        }
        const PreviewPicture picture =
            render_preview(source, entries, clock_->now(), duration, size, frame.picture.size,
                           settings_.scan_area);
        if (picture.expired.size() == entries.size()) {
            const auto first_known =
                picture.expired.begin() + static_cast<std::ptrdiff_t>(new_ones);
            pipeline_.judge.registry.remove_active_if({picture.expired.begin(), first_known});
            pipeline_.judge.registry.remove_known_if({first_known, picture.expired.end()});
        }
        left_.camera_label->setPixmap(QPixmap::fromImage(picture.image));
        ++pictures_shown_;
    } catch (const std::exception& e) {
        // A frame the preview cannot show (an unusual pixel format) costs that picture only.
        diag_error(std::string("[プレビューエラー] ") + e.what());
    }
}

void BarcodeScannerApp::stop_after_failure(const std::string& what) {
    diag_error("[スキャンエラー] " + what);
    stop_scanning();
    boxes_->error(Ui::tr("エラー"), Ui::tr("スキャン中にエラーが発生したため停止しました: ") +
                                        shown_text(what, LineFeeds::Show));
}

}  // namespace quorvel
