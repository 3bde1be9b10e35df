/*
 * Builds the fonts, buttons, labels and layout rows of the window, so that they share one look and
 * one way of measuring text. Button widths and line heights come from font metrics, so the font
 * has to be settled before anything is measured. The layout helpers add their rows to the column
 * passed in, which then owns them.
 */
#include "app/widget_style.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextLayout>
#include <cmath>

namespace quorvel {

namespace {
const QStringList FONT_FAMILIES = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                   QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")};
constexpr int CHARACTER_PADDING_PX = 12;
// A disabled button turns grey with dark text, so that whether scanning is on can be told from
// the start and stop buttons alone.
const QString DISABLED_BACKGROUND = QStringLiteral("#c8c8c8");
const QString DISABLED_TEXT = QStringLiteral("#6e6e6e");
const QString FOCUS_RING = QStringLiteral("#0d2b6b");
}  // namespace

QFont ui_font(int point_size, bool bold) {
    QFont font;
    font.setFamilies(FONT_FAMILIES);
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

// With a "0" that is 8 px wide, 10 characters give 8 × 10 + 12 = 92 px.
int width_in_chars(const QWidget& widget, int chars) {
    return widget.fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + CHARACTER_PADDING_PX;
}

QPushButton* coloured_button(const QString& text, const QFont& font, const QString& background,
                             int chars, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(font);
    // Border and padding add up to 4 px a side with and without the focus, 3 + 1 against 1 + 3.
    // Changing one of the two rules alone would make the contents shift when the ring appears.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white;"
                                         " border: 1px solid #555; padding: 3px; }"
                                         "QPushButton:disabled { background-color: %2; color: %3;"
                                         " border-color: #999; }"
                                         "QPushButton:pressed { border-style: inset; }"
                                         // The keyboard focus: a dark ring inside the button,
                                         // which keeps its size.
                                         "QPushButton:focus { border: 3px solid %4;"
                                         " padding: 1px; }")
                              .arg(background, DISABLED_BACKGROUND, DISABLED_TEXT, FOCUS_RING));
    // Enter and keypad Enter press it like Space, in a window as in a dialog.
    button->setAutoDefault(true);
    // Measured after setFont, since the width depends on the button's own font. Zero or less
    // leaves the width to the layout.
    if (chars > 0) button->setFixedWidth(width_in_chars(*button, chars));
    return button;
}

void add_to_column(QVBoxLayout& column, QWidget* widget, Spacing spacing, bool fill,
                   Qt::Alignment alignment) {
    column.addSpacing(spacing.top);
    // The widget gets a row of its own so that its side margins apply to it alone and not to the
    // whole column.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(spacing.side, 0, spacing.side, 0);
    if (fill)
        row->addWidget(widget);
    else
        row->addWidget(widget, 0, alignment);
    column.addLayout(row);
    column.addSpacing(spacing.bottom);
}

int line_height(const QFont& font) {
    QTextLayout layout(QStringLiteral("Ag 読取結果"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    // Read only after endLayout, which lays out the line that was given no width. Rounding up
    // turns 17.2 px into 18, so that the last fraction is not cut off.
    return static_cast<int>(std::ceil(line.height()));
}

QLabel* text_label(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format and shows text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QHBoxLayout* settings_row(QVBoxLayout& area) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);
    area.addLayout(row);
    return row;
}

}  // namespace quorvel
