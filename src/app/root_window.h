#pragma once

#include <QWidget>
#include <functional>

namespace quorvel {

// The top-level window. Its close request runs the registered handler; the window closes, which
// ends the event loop, unless the handler answers false.
class RootWindow final : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    void set_close_handler(std::function<bool()> handler) { close_handler_ = std::move(handler); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<bool()> close_handler_;
};

}  // namespace quorvel
