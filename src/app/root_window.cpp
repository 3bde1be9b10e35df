/*
 * Answers the window's close request, which goes ahead unless a registered handler returns false.
 */
#include "app/root_window.h"

#include <QCloseEvent>

namespace quorvel {

void RootWindow::closeEvent(QCloseEvent* event) {
    if (close_handler_ && !close_handler_()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace quorvel
