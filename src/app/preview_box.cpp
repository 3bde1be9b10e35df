/*
 * Sizes the preview box from its pane's width, once when the two are tied together and again on
 * each resize of the pane.
 */
#include "app/preview_box.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>

#include "app/left_panel.h"

namespace quorvel {

namespace {

class PaneFollower final : public QObject {
  public:
    // The pane is the parent and so deletes the filter; the box must outlive the pane's resizes.
    PaneFollower(QWidget& pane, QWidget& box) : QObject(&pane), box_(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            box_.setFixedSize(preview_box_size(static_cast<QWidget*>(watched)->width()));
        return false;
    }

  private:
    QWidget& box_;
};

}  // namespace

QSize preview_box_size(int pane_width) {
    // A pane 481 wide gives 385 by 217: adding half the divisor rounds 216.56 up.
    const int width = CAMERA_DISPLAY_WIDTH + std::max(0, pane_width - DEFAULT_LEFT_PANE_WIDTH);
    return {width,
            (width * CAMERA_DISPLAY_HEIGHT + CAMERA_DISPLAY_WIDTH / 2) / CAMERA_DISPLAY_WIDTH};
}

void follow_pane_width(QWidget& pane, QWidget& box) {
    pane.installEventFilter(new PaneFollower(pane, box));
    box.setFixedSize(preview_box_size(pane.width()));
}

}  // namespace quorvel
