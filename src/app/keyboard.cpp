/*
 * Sets the window's Tab order and its keyboard shortcuts. set_up_keyboard() links the controls of
 * both panels into one chain, adds Shift+F10 for the context menu, and then turns each entry of
 * SHORTCUTS into a button click or a close of the window. It takes the panels' widgets as they
 * are, so they must be built before the call.
 */
#include "app/keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <span>
#include <vector>

namespace quorvel {

namespace {

// The order of this list is the Tab order, so a new control has to be put in at its place on
// screen. Every name in the two check button lists must be known to display_name_index(), whose
// result is used without a test.
std::vector<QWidget*> focus_chain(const LeftPanel& left, const RightPanel& right) {
    std::vector<QWidget*> chain = {left.start_button,
                                   left.stop_button,
                                   left.picture_button,
                                   left.screen_button,
                                   left.paste_button,
                                   left.result_text,
                                   left.camera_id_entry,
                                   left.camera_choice,
                                   left.camera_refresh_button,
                                   left.camera_mode_choice,
                                   left.camera_settings_button,
                                   left.auto_save_check,
                                   left.display_duration_entry,
                                   left.allow_duplicate_check,
                                   left.csv_folder_entry,
                                   left.csv_folder_button,
                                   left.csv_open_button,
                                   left.one_row_per_code_check,
                                   left.code39_full_ascii_check,
                                   left.keep_history_check,
                                   left.read_sound_check,
                                   left.type_into_focus_check,
                                   left.type_suffix_choice,
                                   left.ui_language_choice,
                                   left.save_button};
    // As they are laid out: the 1D row, then the 2D row.
    for (const auto& row : {std::span<const std::string_view>(ONE_D_CHECK_BUTTONS),
                            std::span<const std::string_view>(TWO_D_CHECK_BUTTONS)})
        for (std::string_view name : row)
            chain.push_back(right.code_type_checks[*display_name_index(name)]);
    for (QWidget* w : {static_cast<QWidget*>(right.select_all_button),
                       static_cast<QWidget*>(right.deselect_all_button),
                       static_cast<QWidget*>(right.sheet),
                       static_cast<QWidget*>(right.clear_button)})
        chain.push_back(w);
    return chain;
}

// An item's rectangle is given in viewport coordinates, while the event goes to the table itself,
// so the point is mapped across: 15 px down the viewport under a 30 px header is at least 45 px
// down the table. Without a current item the menu opens at the control's centre.
void open_context_menu() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return;
    QPoint where = focused->rect().center();
    // The table's menu is about the selected row: it opens there.
    if (auto* table = qobject_cast<QTableWidget*>(focused); table && table->currentItem())
        where = table->viewport()->mapTo(table, table->visualItemRect(table->currentItem()).center());
    QContextMenuEvent event(QContextMenuEvent::Keyboard, where, focused->mapToGlobal(where));
    QApplication::sendEvent(focused, &event);
}

}  // namespace

void set_up_keyboard(QWidget& root, const LeftPanel& left, const RightPanel& right) {
    // The scroll area of the left panel is moved by the wheel and its scroll bar; as a stop of
    // its own it would only swallow a Tab.
    left.canvas->setFocusPolicy(Qt::NoFocus);
    const std::vector<QWidget*> chain = focus_chain(left, right);
    // Each call places one widget after the one before it, so the pairs must be linked from front
    // to back.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);

    // Shift+F10 opens the context menu of the focused control, as the Menu key does.
    auto* menu = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &root);
    QObject::connect(menu, &QShortcut::activated, &root, [] { open_context_menu(); });

    for (const Shortcut& s : SHORTCUTS) {
        auto* shortcut = new QShortcut(s.keys, &root);
        const QString keys = s.keys.toString(QKeySequence::NativeText);
        // An entry without a button closes the window, and has no tooltip to set.
        if (!s.left_button) {
            QObject::connect(shortcut, &QShortcut::activated, &root, [&root] { root.close(); });
            continue;
        }
        QPushButton* button = left.*s.left_button;
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), keys));
        // click() does nothing on a disabled button, so a shortcut is available exactly when its
        // button is.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
    }
}

}  // namespace quorvel
