#include "app/preview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "app/plain_text.h"
#include "app/widget_style.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// Outlines of active detections, in camera pixels.
constexpr int OUTLINE_THICKNESS = 3;
const cv::Scalar OUTLINE_COLOUR{0, 255, 0};  // green, BGR

// Texts on the preview, in preview pixels.
const QColor LABEL_COLOUR{255, 255, 0};  // yellow
const QColor OUTLINE_TEXT_COLOUR{0, 255, 0};
const QColor TEXT_BACKGROUND{0, 0, 0};
constexpr int TEXT_PADDING = 2;

// The scan area on the preview: the rest of the picture darkened, the area framed.
const QColor OUTSIDE_AREA_SHADE{0, 0, 0, 120};
const QColor AREA_FRAME_COLOUR{0, 200, 255};
constexpr int AREA_FRAME_WIDTH = 2;

// How many times the default preview's width a picture is, in whole steps.
int preview_scale(int width) { return std::max(1, width / PREVIEW_TEXT_BASE_WIDTH); }

// A polygon coordinate truncated toward zero, refusing what has no pixel position.
int to_pixel(float coordinate) {
    if (!std::isfinite(coordinate) ||
        std::fabs(coordinate) >= static_cast<float>(std::numeric_limits<int>::max()))
        throw std::runtime_error("polygon coordinate is not a pixel position: " +
                                 std::to_string(coordinate));
    return static_cast<int>(coordinate);
}

// Camera pixels to the pixels of a smaller (or equal) mirrored picture of it.
struct MirrorScale {
    int camera_width;
    int display_width;
    double sx, sy;
    MirrorScale(cv::Size camera, cv::Size display)
        : camera_width(camera.width),
          display_width(display.width),
          sx(static_cast<double>(display.width) / camera.width),
          sy(static_cast<double>(display.height) / camera.height) {}
    cv::Point operator()(const cv::Point2f& p) const {
        return {static_cast<int>((camera_width - to_pixel(p.x)) * sx),
                static_cast<int>(to_pixel(p.y) * sy)};
    }
    // Three camera pixels; on a reduced picture one pixel per width of the default preview,
    // up to those three, so that an enlarged preview does not show a hairline.
    int thickness() const {
        return std::max(static_cast<int>(std::lround(OUTLINE_THICKNESS * sx)),
                        std::clamp(preview_scale(display_width), 1, OUTLINE_THICKNESS));
    }
};

std::vector<cv::Point> mirrored_points(const Polygon& polygon, const MirrorScale& scale) {
    if (polygon.empty()) throw std::runtime_error("polygon has no points");
    std::vector<cv::Point> points;
    points.reserve(polygon.size());
    for (const cv::Point2f& p : polygon) points.push_back(scale(p));
    return points;
}

void draw_outline(cv::Mat& frame, const ActiveDetection& entry, const MirrorScale& scale) {
    const std::vector<cv::Point> points = mirrored_points(entry.bbox, scale);
    for (std::size_t i = 0; i < points.size(); ++i)
        cv::line(frame, points[i], points[(i + 1) % points.size()], OUTLINE_COLOUR,
                 scale.thickness());
}

QFont preview_font(int preview_width) {
    QFont font = ui_font(1);
    font.setPixelSize(preview_text_pixels(preview_width));
    return font;
}

// Whole pixels that hold the text: the eliding measures fractional widths, and a text given its
// rounded-down width would lose its last letters to an ellipsis.
int text_width(const QFontMetrics& metrics, const QString& text) {
    return metrics.horizontalAdvance(text) + 1;
}

// One line of text on a black box whose top left is `box.topLeft()`, cut with an ellipsis
// where it would pass the box's width.
void draw_boxed_text(QPainter& painter, const QString& text, QRect box, const QColor& colour) {
    const QFontMetrics metrics = painter.fontMetrics();
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width() - 2 * TEXT_PADDING);
    box.setWidth(text_width(metrics, shown) + 2 * TEXT_PADDING);
    painter.fillRect(box, TEXT_BACKGROUND);
    painter.setPen(colour);
    painter.drawText(box.adjusted(TEXT_PADDING, 0, -TEXT_PADDING, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QSize boxed_text_size(const QFontMetrics& metrics, const QString& text) {
    return {text_width(metrics, text) + 2 * TEXT_PADDING, metrics.height()};
}

void draw_outline_texts(QPainter& painter, const std::vector<const ActiveDetection*>& shown,
                        cv::Size frame, QSize preview) {
    const MirrorScale scale(frame, {preview.width(), preview.height()});
    for (const ActiveDetection* entry : shown) {
        std::vector<QPoint> points;
        for (const cv::Point& p : mirrored_points(entry->bbox, scale))
            points.emplace_back(p.x, p.y);
        // One line: a line feed in a payload would otherwise break the box.
        const QString text = shown_text(entry->text, LineFeeds::Show);
        const QRect box =
            place_outline_text(points, preview, boxed_text_size(painter.fontMetrics(), text));
        draw_boxed_text(painter, text, box, OUTLINE_TEXT_COLOUR);
    }
}

void draw_scan_area(QPainter& painter, const ScanArea& area, QSize picture) {
    const QRect inside = scan_area_on_preview(area, picture);
    const QRegion outside = QRegion(QRect(QPoint(0, 0), picture)).subtracted(QRegion(inside));
    for (const QRect& part : outside) painter.fillRect(part, OUTSIDE_AREA_SHADE);
    painter.setPen(QPen(AREA_FRAME_COLOUR, AREA_FRAME_WIDTH, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inside.adjusted(0, 0, -1, -1));
}

}  // namespace

QRect scan_area_on_preview(const ScanArea& area, QSize picture) {
    const cv::Rect2d shares = mirrored_scan_area(area);
    const int x0 = static_cast<int>(std::lround(shares.x * picture.width()));
    const int y0 = static_cast<int>(std::lround(shares.y * picture.height()));
    const int x1 = static_cast<int>(std::lround((shares.x + shares.width) * picture.width()));
    const int y1 = static_cast<int>(std::lround((shares.y + shares.height) * picture.height()));
    return QRect(QPoint(x0, y0), QPoint(std::max(x0, x1 - 1), std::max(y0, y1 - 1)));
}

int preview_text_pixels(int preview_width) {
    const double scaled = static_cast<double>(PREVIEW_TEXT_PIXELS) * preview_width /
                          PREVIEW_TEXT_BASE_WIDTH;
    return std::clamp(static_cast<int>(std::lround(scaled)), PREVIEW_TEXT_PIXELS,
                      MAX_PREVIEW_TEXT_PIXELS);
}

std::string detection_area_text(cv::Size detection_frame) {
    return "Detection Area: " + std::to_string(detection_frame.width) + "x" +
           std::to_string(detection_frame.height);
}

cv::Mat mirror_frame(const cv::Mat& frame) {
    cv::Mat mirrored;
    cv::flip(frame, mirrored, 1);
    return mirrored;
}

std::vector<bool> draw_active_detections(cv::Mat& display_frame,
                                         const std::vector<ActiveDetection>& entries, TimePoint now,
                                         double duration_seconds, cv::Size camera_size) {
    const MirrorScale scale(camera_size.empty() ? display_frame.size() : camera_size,
                            display_frame.size());
    std::vector<bool> expired(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An age equal to the duration is still shown; NaN and infinity keep every entry.
        if (seconds_between(entries[i].last_seen, now) > duration_seconds) {
            expired[i] = true;
            continue;
        }
        draw_outline(display_frame, entries[i], scale);
    }
    return expired;
}

QRect place_outline_text(const std::vector<QPoint>& preview_points, QSize preview,
                         QSize text_size) {
    const auto left = std::min_element(preview_points.begin(), preview_points.end(),
                                       [](QPoint a, QPoint b) { return a.x() < b.x(); });
    const auto top = std::min_element(preview_points.begin(), preview_points.end(),
                                      [](QPoint a, QPoint b) { return a.y() < b.y(); });
    const int room = preview.width() - 2 * PREVIEW_TEXT_MARGIN;
    const int width = std::min(text_size.width(), room);
    const int x = std::clamp(left->x(), PREVIEW_TEXT_MARGIN, PREVIEW_TEXT_MARGIN + room - width);
    const int bottom = std::clamp(top->y(), PREVIEW_TEXT_MARGIN + text_size.height(),
                                  preview.height() - PREVIEW_TEXT_MARGIN);
    return {x, bottom - text_size.height(), width, text_size.height()};
}

QSize fitted_picture_size(cv::Size camera, QSize box) {
    if (camera.width <= 0 || camera.height <= 0 || box.isEmpty()) return box;
    const double wide = static_cast<double>(camera.width) / camera.height;
    QSize fitted(box.width(), static_cast<int>(std::lround(box.width() / wide)));
    if (fitted.height() > box.height())
        fitted = QSize(static_cast<int>(std::lround(box.height() * wide)), box.height());
    // A pixel's difference is rounding, not another shape.
    if (std::abs(fitted.width() - box.width()) <= 1 && std::abs(fitted.height() - box.height()) <= 1)
        return box;
    return fitted;
}

PreviewPicture render_preview(const cv::Mat& frame, const std::vector<ActiveDetection>& entries,
                              TimePoint now, double duration_seconds, QSize size,
                              cv::Size camera_size, const std::optional<ScanArea>& scan_area) {
    const cv::Size camera = camera_size.empty() ? frame.size() : camera_size;
    // A camera of another shape than the box is shown whole and undistorted, on black.
    if (const QSize fitted = fitted_picture_size(camera, size); fitted != size) {
        PreviewPicture picture =
            render_preview(frame, entries, now, duration_seconds, fitted, camera, scan_area);
        QImage boxed(size, QImage::Format_RGB32);
        boxed.fill(Qt::black);
        QPainter(&boxed).drawImage((size.width() - fitted.width()) / 2,
                                   (size.height() - fitted.height()) / 2, picture.image);
        picture.image = boxed;
        return picture;
    }
    PreviewPicture picture;
    // Scaled first: every later step works on the small picture, so the preview keeps up with
    // the camera at any resolution.
    cv::Mat scaled;
    const bool enlarging = size.width() > frame.cols || size.height() > frame.rows;
    cv::resize(frame, scaled, cv::Size(size.width(), size.height()), 0, 0,
               enlarging ? cv::INTER_LINEAR : cv::INTER_AREA);
    cv::Mat display = mirror_frame(scaled);
    if (display.channels() == 1) cv::cvtColor(display, display, cv::COLOR_GRAY2BGR);
    if (display.channels() == 4) cv::cvtColor(display, display, cv::COLOR_BGRA2BGR);
    std::vector<const ActiveDetection*> shown;
    // A polygon that cannot be drawn costs the rest of this pass, not the picture.
    try {
        picture.expired =
            draw_active_detections(display, entries, now, duration_seconds, camera);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!picture.expired[i]) shown.push_back(&entries[i]);
    } catch (const std::exception& e) {
        picture.expired.assign(entries.size(), false);
        diag(std::string("[描画ループエラー] ") + e.what());
        diag_error(std::string("[描画ループエラー] ") + e.what());
    }
    cv::Mat rgb;
    cv::cvtColor(display, rgb, cv::COLOR_BGR2RGB);
    picture.image = QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                           QImage::Format_RGB888)
                        .convertToFormat(QImage::Format_RGB32);

    QPainter painter(&picture.image);
    if (scan_area) draw_scan_area(painter, *scan_area, size);
    painter.setFont(preview_font(size.width()));
    const QString label = QString::fromStdString(detection_area_text(
        scan_area ? scan_area_pixels(*scan_area, camera).size() : camera));
    const QSize label_size = boxed_text_size(painter.fontMetrics(), label);
    draw_boxed_text(painter, label,
                    QRect(QPoint(PREVIEW_TEXT_MARGIN, PREVIEW_TEXT_MARGIN), label_size)
                        .intersected(picture.image.rect().adjusted(0, 0, -PREVIEW_TEXT_MARGIN, 0)),
                    LABEL_COLOUR);
    draw_outline_texts(painter, shown, camera, size);
    return picture;
}

}  // namespace quorvel
