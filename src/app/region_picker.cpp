/*
 * Covers the screen with a darkened screenshot, tracks a drag over it and hands the picked part of
 * the screenshot to a callback. The press, move and release handlers build the rectangle in widget
 * pixels, which paintEvent shows undimmed and finish turns into screenshot pixels. Both Esc and
 * finish close the widget first and then call their callback.
 */
#include "app/region_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui_text.h"

namespace quorvel {

namespace {
// A drag shorter than this either way is a click: the whole screen.
constexpr int MIN_REGION_PX = 8;
const QColor SHADE{0, 0, 0, 110};
const QColor FRAME{0, 200, 0};
QString hint() {
    return Ui::tr(
        "読み取る範囲をドラッグしてください（クリックまたは Enter: 画面全体、Esc: 中止）");
}
constexpr int HINT_MARGIN_PX = 12;
constexpr int HINT_POINTS = 14;
}  // namespace

// Create it with new and keep no pointer to it: it shows itself here, and closing deletes it.
RegionPicker::RegionPicker(const QImage& screen, QRect geometry,
                           std::function<void(const QImage&)> done, std::function<void()> cancelled)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      screen_(screen),
      done_(std::move(done)),
      cancelled_(std::move(cancelled)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setWindowTitle(Ui::tr("読み取る範囲をドラッグ（Enter: 画面全体、Esc: 中止）"));
    setGeometry(geometry);
    show();
    activateWindow();
    setFocus();
}

void RegionPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), screen_);
    painter.fillRect(rect(), SHADE);
    // What to do, on a dark band at the top, where a drag rarely starts.
    QFont font = painter.font();
    font.setPointSize(HINT_POINTS);
    painter.setFont(font);
    const QRect band(0, 0, width(), painter.fontMetrics().height() + 2 * HINT_MARGIN_PX);
    painter.fillRect(band, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, hint());
    if (dragging_ && !dragged_.isEmpty()) {
        // The dragged rectangle in the screenshot's own pixels, so that the part drawn over the
        // shade lines up with the darkened picture around it.
        const QRectF source(dragged_.x() * screen_.width() / double(width()),
                            dragged_.y() * screen_.height() / double(height()),
                            dragged_.width() * screen_.width() / double(width()),
                            dragged_.height() * screen_.height() / double(height()));
        painter.drawImage(QRectF(dragged_), screen_, source);
        painter.setPen(QPen(FRAME, 2));
        painter.drawRect(dragged_);
    }
}

void RegionPicker::mousePressEvent(QMouseEvent* event) {
    start_ = event->position().toPoint();
    // Emptied so that a click without a move leaves width 0, which the release takes as the whole
    // screen.
    dragged_ = {};
    dragging_ = true;
}

void RegionPicker::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    dragged_ = QRect(start_, event->position().toPoint()).normalized();
    update();
}

void RegionPicker::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    // Both sides must reach the minimum: a drag 300 by 5 still takes the whole screen.
    finish(dragged_.width() < MIN_REGION_PX || dragged_.height() < MIN_REGION_PX ? rect()
                                                                                  : dragged_);
}

void RegionPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Copied out because closing ends this widget's life, and the member goes with it.
        auto cancelled = cancelled_;
        close();
        cancelled();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish(rect());
    }
}

void RegionPicker::finish(QRect region) {
    // Widget pixels to screenshot pixels (they differ on a scaled display).
    const double sx = screen_.width() / double(width());
    const double sy = screen_.height() / double(height());
    // With a screenshot 2880 wide on a widget 1920 wide, x 100 and width 200 become 150 and 300.
    const QRect source(qRound(region.x() * sx), qRound(region.y() * sy),
                       qRound(region.width() * sx), qRound(region.height() * sy));
    // A drag can run past the widget's edge; QImage::copy would pad what lies outside the picture,
    // so that part is cut off first.
    const QImage picked = screen_.copy(source.intersected(screen_.rect()));
    auto done = done_;
    close();
    done(picked);
}

}  // namespace quorvel
