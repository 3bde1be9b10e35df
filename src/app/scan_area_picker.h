#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>
#include <opencv2/core/types.hpp>

#include "model/scan_area.h"

class QFrame;
class QLabel;
class QRubberBand;

namespace quorvel {

// Shares (0 to 1) of the camera picture shown in a preview box of `box` size at `at`: the
// picture keeps the camera's shape and is centred in the box (see fitted_picture_size). A point
// off the picture gives a share below 0 or above 1.
cv::Point2d preview_share(QPoint at, QSize box, cv::Size camera);

// Lets the user drag the scan area on the live preview: a rubber band follows the drag, and on
// release the area, in shares of the unmirrored camera frame, goes to `picked`. Works only while
// the camera's size is known (scanning); a click or a drag of a few pixels picks nothing.
class ScanAreaPicker final : public QObject {
  public:
    // Smallest drag, either way, in preview pixels.
    static constexpr int MIN_DRAG_PX = 8;

    struct Hooks {
        std::function<cv::Size()> camera_size;  // empty while nothing is shown
        std::function<void(const ScanArea&)> picked;
    };
    // `label` shows the picture; `box` is the preview box it is centred in.
    ScanAreaPicker(QLabel& label, QFrame& box, Hooks hooks);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPoint in_box(QPoint label_point) const;

    QLabel& label_;
    QFrame& box_;
    Hooks hooks_;
    QRubberBand* band_ = nullptr;
    QPoint start_;
    bool dragging_ = false;
};

}  // namespace quorvel
