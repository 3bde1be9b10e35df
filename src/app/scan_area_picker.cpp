/*
 * Turns a left-button drag on the preview label into a scan area. The event filter sees the
 * label's mouse events: a press starts the rubber band, moves stretch it, and the release converts
 * both ends and calls the picked hook. Points go from label to preview box coordinates, then to
 * shares of the fitted picture, and last from the mirrored picture to the camera frame.
 */
#include "app/scan_area_picker.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>

#include "app/preview.h"

namespace quorvel {

// In a 640 by 480 box holding a 640 by 360 picture the black bands are 60 high, so y = 240 gives
// (240 - 60) / 360 = 0.5 and y = 30 gives about -0.08.
cv::Point2d preview_share(QPoint at, QSize box, cv::Size camera) {
    const QSize picture = fitted_picture_size(camera, box);
    // Also keeps the divisions below from dividing by zero.
    if (picture.isEmpty()) return {};
    const double x = at.x() - (box.width() - picture.width()) / 2;
    const double y = at.y() - (box.height() - picture.height()) / 2;
    return {x / picture.width(), y / picture.height()};
}

// The label is the parent of both this object and the band, so it deletes them, and the band's
// geometry is in label coordinates.
ScanAreaPicker::ScanAreaPicker(QLabel& label, QFrame& box, Hooks hooks)
    : QObject(&label), label_(label), box_(box), hooks_(std::move(hooks)) {
    band_ = new QRubberBand(QRubberBand::Rectangle, &label_);
    label_.installEventFilter(this);
    label_.setCursor(Qt::CrossCursor);
}

QPoint ScanAreaPicker::in_box(QPoint label_point) const {
    return label_.mapTo(&box_, label_point);
}

bool ScanAreaPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &label_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || hooks_.camera_size().empty()) return false;
            start_ = mouse->position().toPoint();
            dragging_ = true;
            band_->setGeometry(QRect(start_, QSize()));
            band_->show();
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragging_) return false;
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Normalizing lets the drag run up or left from its start; the intersection keeps the
            // band inside the label.
            band_->setGeometry(QRect(start_, at).normalized().intersected(label_.rect()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!dragging_ || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            dragging_ = false;
            band_->hide();
            const QPoint end = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Asked again because the camera may have stopped since the press.
            const cv::Size camera = hooks_.camera_size();
            if (camera.empty() || std::abs(end.x() - start_.x()) < MIN_DRAG_PX ||
                std::abs(end.y() - start_.y()) < MIN_DRAG_PX)
                return true;
            const ScanArea area =
                scan_area_from_mirrored(preview_share(in_box(start_), box_.size(), camera),
                                        preview_share(in_box(end), box_.size(), camera));
            // A drag wholly beside the picture (on the black bands) covers nothing of it.
            if (!scan_area_problem(area)) hooks_.picked(area);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace quorvel
