#include "app/wheel_scroller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace quorvel {

namespace {

// The panel scrolls only through the application-wide rule, not a second time by itself.
class SwallowWheel final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Wheel; }
};

}  // namespace

int WheelAccumulator::steps_for(int delta) {
    if ((delta > 0 && remainder_ < 0) || (delta < 0 && remainder_ > 0)) remainder_ = 0;
    remainder_ += delta;
    const int notches = remainder_ / DELTA_PER_NOTCH;
    remainder_ -= notches * DELTA_PER_NOTCH;
    return -notches;
}

WheelScroller::WheelScroller(QWidget& window, QScrollArea& panel, QObject* parent)
    : QObject(parent), window_(window), panel_(panel) {
    auto* swallow = new SwallowWheel(this);
    panel_.viewport()->installEventFilter(swallow);
    panel_.verticalScrollBar()->installEventFilter(swallow);
}

bool WheelScroller::eventFilter(QObject* watched, QEvent* event) {
    // Qt hands a wheel event to the window first and then to each widget up the parent chain;
    // acting at the window counts every event exactly once.
    if (event->type() == QEvent::Wheel && watched->isWindowType() &&
        watched == window_.windowHandle()) {
        const int units = wheel_.steps_for(static_cast<QWheelEvent*>(event)->angleDelta().y());
        QScrollBar* bar = panel_.verticalScrollBar();
        bar->setValue(bar->value() + units * bar->singleStep());
    }
    return false;
}

}  // namespace quorvel
