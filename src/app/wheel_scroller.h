#pragma once

#include <QObject>

class QScrollArea;
class QWidget;

namespace quorvel {

// Scrolls the left panel with the mouse wheel wherever the pointer is in the main window: each
// wheel event moves it by −(delta ÷ 120) scroll steps, truncated toward zero. Installed on the
// application; it sees each event once, where the window system hands it to the main window.
// Widgets that scroll themselves (the results box, the table) still get the event.
class WheelScroller final : public QObject {
    Q_OBJECT
  public:
    WheelScroller(QWidget& window, QScrollArea& panel, QObject* parent = nullptr);

    static constexpr int DELTA_PER_NOTCH = 120;
    // Scroll steps for one wheel event's delta (positive scrolls down).
    static int units_for_delta(int delta) { return -delta / DELTA_PER_NOTCH; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
    QScrollArea& panel_;
};

}  // namespace quorvel
