/*
 * Builds the right pane: the check buttons for the code types, the scan history table and the
 * button that clears it, stacked in one column inside a scroll area. build_right_panel fills the
 * column from top to bottom, and the widgets the caller needs are recorded in the returned
 * RightPanel as they are made. The caller gets plain pointers, valid as long as the frame that
 * owns the widgets through Qt's parent chain.
 */
#include "app/right_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include "app/history_sheet.h"
#include "app/ui_text.h"
#include "app/widget_style.h"

namespace quorvel {

namespace {

constexpr int GROUP_POINTS = 10;
constexpr int CLEAR_BUTTON_POINTS = 10;
constexpr int ROW_LABEL_POINTS = 9;
constexpr int CHECK_POINTS = 8;
constexpr int ROW_LABEL_CHARS = 3;
constexpr int ALL_BUTTON_CHARS = 6;

// The row's layout belongs to the group once added; the caller appends the check buttons to it
// afterwards.
QHBoxLayout* code_row(QVBoxLayout& group, const QString& label, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 2, 5, 2);
    row->setSpacing(2);
    QLabel* row_label = text_label(label, ui_font(ROW_LABEL_POINTS, true), parent);
    // Both row labels get the same fixed width, so the check buttons of the 1D and 2D rows start
    // at the same place.
    row_label->setFixedWidth(width_in_chars(*row_label, ROW_LABEL_CHARS));
    row->addWidget(row_label);
    group.addLayout(row);
    return row;
}

template <std::size_t N>
void add_checks(QHBoxLayout& row, const std::array<std::string_view, N>& names, QWidget* parent,
                RightPanel& panel) {
    for (std::string_view name : names) {
        auto* box = new QCheckBox(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), parent);
        box->setFont(ui_font(CHECK_POINTS));
        row.addWidget(box);
        // Filed under the display name's index, not its place in the row, so both rows can share
        // one container. The index is used unchecked: each name in the lists must be one that
        // display_name_index knows.
        panel.code_type_checks[*display_name_index(name)] = box;
    }
}

QPushButton* all_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(ui_font(CHECK_POINTS));
    button->setFixedWidth(width_in_chars(*button, ALL_BUTTON_CHARS));
    button->setAutoDefault(true);  // Enter presses it, as it does the coloured buttons
    return button;
}

void build_code_group(QVBoxLayout& column, QWidget& frame, RightPanel& panel) {
    panel.code_group = new QGroupBox(Ui::tr("読取対象コード"), &frame);
    panel.code_group->setFont(ui_font(GROUP_POINTS, true));
    auto* group = new QVBoxLayout(panel.code_group);
    group->setSpacing(0);

    QHBoxLayout* one_d = code_row(*group, QStringLiteral("1D:"), panel.code_group);
    add_checks(*one_d, ONE_D_CHECK_BUTTONS, panel.code_group, panel);
    // Takes the spare width, so the check buttons stay together at the left.
    one_d->addStretch();

    QHBoxLayout* two_d = code_row(*group, QStringLiteral("2D:"), panel.code_group);
    add_checks(*two_d, TWO_D_CHECK_BUTTONS, panel.code_group, panel);
    two_d->addSpacing(5);
    panel.select_all_button = all_button(Ui::tr("全選択"), panel.code_group);
    two_d->addWidget(panel.select_all_button);
    two_d->addSpacing(5);
    panel.deselect_all_button = all_button(Ui::tr("全解除"), panel.code_group);
    two_d->addWidget(panel.deselect_all_button);
    two_d->addStretch();

    add_to_column(column, panel.code_group, {10, 5, 10}, true);
}

}  // namespace

RightPanel build_right_panel(QFrame& right_frame) {
    RightPanel panel;
    auto* outer = new QVBoxLayout(&right_frame);
    outer->setContentsMargins(0, 0, 0, 0);
    // The pane can be made narrower than its row of check buttons: the user shares the width
    // freely, and what no longer fits scrolls instead of holding the sash.
    auto* view = new QScrollArea(&right_frame);
    view->setFrameStyle(QFrame::NoFrame);
    // Lets the content grow with the pane; the horizontal bar comes in only once the pane is
    // narrower than the content's minimum width.
    view->setWidgetResizable(true);
    // Not needed: the minimum height set at the end holds the content, the horizontal bar and both
    // frame edges, for instance 600 + 16 + 2 * 1 = 618.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFocusPolicy(Qt::NoFocus);  // a Tab stop of its own would only swallow a Tab
    outer->addWidget(view);
    // Has no parent until setWidget hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_code_group(*column, *content, panel);
    add_to_column(*column, text_label(Ui::tr("スキャン履歴"), heading_font(), content), {10, 5, 0});

    auto* table_frame = new QFrame(content);
    auto* inside = new QVBoxLayout(table_frame);
    inside->setContentsMargins(0, 0, 0, 0);
    panel.sheet = make_history_sheet(table_frame);
    inside->addWidget(panel.sheet);
    column->addSpacing(5);
    auto* table_row = new QHBoxLayout;
    table_row->setContentsMargins(10, 0, 10, 0);
    table_row->addWidget(table_frame);
    // Stretch 1 lets the table take up spare height as the pane grows.
    column->addLayout(table_row, 1);
    column->addSpacing(5);

    panel.clear_button = coloured_button(Ui::tr("履歴クリア"), ui_font(CLEAR_BUTTON_POINTS, true),
                                         ORANGE, 0, content);
    add_to_column(*column, panel.clear_button, {10, 10, 0});
    // Handed over once its layout is in place, as QScrollArea requires; with a layout set later
    // the content would not be visible.
    view->setWidget(content);
    // Only the width gives way: the pane stays as tall as its content, so the wheel over it
    // finds nothing of it to scroll and the left panel keeps that rule alone.
    right_frame.setMinimumHeight(content->minimumSizeHint().height() +
                                 view->horizontalScrollBar()->sizeHint().height() +
                                 2 * right_frame.frameWidth());
    return panel;
}

}  // namespace quorvel
