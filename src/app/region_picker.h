#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

namespace quorvel {

// A screenshot shown over the whole screen, on which the user drags the region to read. A click
// without dragging, or Enter, takes the whole screen; Esc cancels. Deletes itself when done.
class RegionPicker final : public QWidget {
    Q_OBJECT
  public:
    RegionPicker(const QImage& screen, QRect geometry, std::function<void(const QImage&)> done,
                 std::function<void()> cancelled);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void finish(QRect region);

    QImage screen_;
    std::function<void(const QImage&)> done_;
    std::function<void()> cancelled_;
    QPoint start_;
    QRect dragged_;
    bool dragging_ = false;
};

}  // namespace quorvel
