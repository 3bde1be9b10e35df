#pragma once

#include <QKeySequence>
#include <array>

#include "app/left_panel.h"
#include "app/right_panel.h"

class QWidget;

namespace quorvel {

// The window's keyboard shortcuts; each presses its button (a disabled button ignores it).
struct Shortcut {
    QKeySequence keys;
    QPushButton* LeftPanel::*left_button;  // null: quits the window
};
inline const std::array<Shortcut, 4> SHORTCUTS = {{
    {QKeySequence(Qt::Key_F5), &LeftPanel::start_button},
    {QKeySequence(Qt::SHIFT | Qt::Key_F5), &LeftPanel::stop_button},
    {QKeySequence(Qt::CTRL | Qt::Key_S), &LeftPanel::save_button},
    {QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr},
}};

// Tab order through both panels, top to bottom, left panel first; the shortcuts, with each
// shown in its button's tool tip. Ctrl+Q closes `root` the way its close box does.
void set_up_keyboard(QWidget& root, const LeftPanel& left, const RightPanel& right);

}  // namespace quorvel
