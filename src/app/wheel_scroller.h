#pragma once

#include <QObject>

class QScrollArea;
class QWidget;

namespace quorvel {

// Turns wheel deltas into scroll steps: −(delta ÷ 120) per event, truncated toward zero, with the
// remainder kept for the next event, so that the small deltas of touchpads and smooth wheels add
// up to whole steps instead of being lost. A turn the other way starts afresh.
class WheelAccumulator {
  public:
    static constexpr int DELTA_PER_NOTCH = 120;
    // Scroll steps for one wheel event's delta (positive scrolls down).
    int steps_for(int delta);

  private:
    int remainder_ = 0;
};

// Scrolls the left panel with the mouse wheel wherever the pointer is in the main window.
// Installed on the application; it sees each event once, where the window system hands it to the
// main window. Widgets that scroll themselves (the results box, the table) still get the event.
class WheelScroller final : public QObject {
    Q_OBJECT
  public:
    WheelScroller(QWidget& window, QScrollArea& panel, QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
    QScrollArea& panel_;
    WheelAccumulator wheel_;
};

}  // namespace quorvel
