#pragma once

#include <QWidget>
#include <functional>

namespace quorvel {

// The top-level window. Its close request runs the registered handler, then the window closes,
// which ends the event loop.
class RootWindow final : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    void set_close_handler(std::function<void()> handler) { close_handler_ = std::move(handler); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> close_handler_;
};

}  // namespace quorvel
