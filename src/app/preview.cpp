#include "app/preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace quorvel {

namespace {

// Detection-area label.
constexpr int LABEL_FONT = cv::FONT_HERSHEY_SIMPLEX;
constexpr double LABEL_SCALE = 0.6;
constexpr int LABEL_THICKNESS = 2;
constexpr int LABEL_MARGIN = 10;
constexpr int LABEL_TEXT_INSET = 5;
constexpr int LABEL_TEXT_DROP = 2;
const cv::Scalar LABEL_COLOUR{0, 255, 255};  // yellow, BGR

// Outlines of active detections.
constexpr int OUTLINE_THICKNESS = 3;
constexpr int OUTLINE_FONT = cv::FONT_HERSHEY_SIMPLEX;
constexpr double OUTLINE_TEXT_SCALE = 1.2;
constexpr int OUTLINE_TEXT_THICKNESS = 3;
constexpr int TEXT_MIN_X = 10;
constexpr int TEXT_MIN_Y = 40;
constexpr int TEXT_EDGE_GAP = 10;
constexpr int TEXT_RAISE = 10;
const cv::Scalar OUTLINE_COLOUR{0, 255, 0};  // green, BGR
const cv::Scalar TEXT_BACKGROUND{0, 0, 0};

// A polygon coordinate truncated toward zero, refusing what has no pixel position.
int to_pixel(float coordinate) {
    if (!std::isfinite(coordinate) ||
        std::fabs(coordinate) >= static_cast<float>(std::numeric_limits<int>::max()))
        throw std::runtime_error("polygon coordinate is not a pixel position: " +
                                 std::to_string(coordinate));
    return static_cast<int>(coordinate);
}

std::vector<cv::Point> mirrored_points(const Polygon& polygon, int frame_width) {
    if (polygon.empty()) throw std::runtime_error("polygon has no points");
    std::vector<cv::Point> points;
    points.reserve(polygon.size());
    for (const cv::Point2f& p : polygon)
        points.emplace_back(frame_width - to_pixel(p.x), to_pixel(p.y));
    return points;
}

void draw_entry(cv::Mat& frame, const ActiveDetection& entry) {
    const std::vector<cv::Point> points = mirrored_points(entry.bbox, frame.cols);
    for (std::size_t i = 0; i < points.size(); ++i)
        cv::line(frame, points[i], points[(i + 1) % points.size()], OUTLINE_COLOUR,
                 OUTLINE_THICKNESS);

    int baseline = 0;
    const cv::Size text_size = cv::getTextSize(entry.text, OUTLINE_FONT, OUTLINE_TEXT_SCALE,
                                               OUTLINE_TEXT_THICKNESS, &baseline);
    const cv::Point at = place_outline_text(points, frame.cols, text_size);
    cv::rectangle(frame, cv::Point(at.x, at.y - text_size.height - TEXT_RAISE),
                  cv::Point(at.x + text_size.width, at.y + baseline - TEXT_RAISE), TEXT_BACKGROUND,
                  cv::FILLED);
    cv::putText(frame, entry.text, cv::Point(at.x, at.y - TEXT_RAISE), OUTLINE_FONT,
                OUTLINE_TEXT_SCALE, OUTLINE_COLOUR, OUTLINE_TEXT_THICKNESS);
}

}  // namespace

std::string detection_area_text(const cv::Mat& detection_frame) {
    return "Detection Area: " + std::to_string(detection_frame.cols) + "x" +
           std::to_string(detection_frame.rows);
}

cv::Mat _draw_detection_area(cv::Mat display_frame, const cv::Mat& detection_frame) {
    if (display_frame.empty() || detection_frame.empty()) return display_frame;
    if (display_frame.channels() == 1)
        cv::cvtColor(display_frame, display_frame, cv::COLOR_GRAY2BGR);
    else if (display_frame.channels() == 4)
        cv::cvtColor(display_frame, display_frame, cv::COLOR_BGRA2BGR);
    const std::string text = detection_area_text(detection_frame);
    int baseline = 0;
    const cv::Size size =
        cv::getTextSize(text, LABEL_FONT, LABEL_SCALE, LABEL_THICKNESS, &baseline);
    cv::rectangle(display_frame, cv::Point(LABEL_MARGIN, LABEL_MARGIN),
                  cv::Point(LABEL_MARGIN + size.width + LABEL_MARGIN,
                            LABEL_MARGIN + size.height + LABEL_MARGIN),
                  TEXT_BACKGROUND, cv::FILLED);
    cv::putText(
        display_frame, text,
        cv::Point(LABEL_MARGIN + LABEL_TEXT_INSET, LABEL_MARGIN + size.height + LABEL_TEXT_DROP),
        LABEL_FONT, LABEL_SCALE, LABEL_COLOUR, LABEL_THICKNESS);
    return display_frame;
}

cv::Mat mirror_frame(const cv::Mat& frame) {
    cv::Mat mirrored;
    cv::flip(frame, mirrored, 1);
    return mirrored;
}

cv::Point place_outline_text(const std::vector<cv::Point>& mirrored_points, int frame_width,
                             cv::Size text_size) {
    const auto left =
        std::min_element(mirrored_points.begin(), mirrored_points.end(),
                         [](const cv::Point& a, const cv::Point& b) { return a.x < b.x; });
    const auto top =
        std::min_element(mirrored_points.begin(), mirrored_points.end(),
                         [](const cv::Point& a, const cv::Point& b) { return a.y < b.y; });
    int x = left->x;
    int y = std::max(top->y, TEXT_MIN_Y);
    x = std::max(x, TEXT_MIN_X);
    x = std::min(x, frame_width - TEXT_EDGE_GAP);
    if (x + text_size.width > frame_width) x = frame_width - text_size.width - TEXT_EDGE_GAP;
    return {x, y};
}

std::vector<bool> draw_active_detections(cv::Mat& display_frame,
                                         const std::vector<ActiveDetection>& entries, TimePoint now,
                                         double duration_seconds) {
    std::vector<bool> expired(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An age equal to the duration is still shown; NaN and infinity keep every entry.
        if (seconds_between(entries[i].last_seen, now) > duration_seconds) {
            expired[i] = true;
            continue;
        }
        draw_entry(display_frame, entries[i]);
    }
    return expired;
}

QImage to_preview_image(const cv::Mat& display_frame, QSize size) {
    cv::Mat converted;
    QImage::Format format = QImage::Format_RGB888;
    if (display_frame.channels() == 1) {
        converted = display_frame;
        format = QImage::Format_Grayscale8;
    } else {
        cv::cvtColor(display_frame, converted, cv::COLOR_BGR2RGB);
    }
    cv::Mat scaled;
    cv::resize(converted, scaled, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    return QImage(scaled.data, scaled.cols, scaled.rows, static_cast<qsizetype>(scaled.step),
                  format)
        .copy();
}

}  // namespace quorvel
