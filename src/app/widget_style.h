#pragma once

#include <QFont>
#include <QString>

class QWidget;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

// Arial where installed, a metric twin otherwise, and a Japanese face for the kana and kanji.
QFont ui_font(int point_size, bool bold = false);

// The font of the section headings of both panels.
inline QFont heading_font() {
    constexpr int HEADING_POINTS = 12;
    return ui_font(HEADING_POINTS, true);
}

// Width of `chars` average characters (the width of "0") of the widget's font, plus its padding.
int width_in_chars(const QWidget& widget, int chars);

// Button colours of the window.
inline const QString GREEN = QStringLiteral("#4CAF50");
inline const QString RED = QStringLiteral("#f44336");
inline const QString ORANGE = QStringLiteral("#FF9800");

// A push button with white text on `background`; `chars` > 0 fixes its width in characters.
QPushButton* coloured_button(const QString& text, const QFont& font, const QString& background,
                             int chars, QWidget* parent);

// Adds `widget` to a top-to-bottom column with space outside it: `top` and `bottom` pixels,
// `side` pixels left and right; centred unless `alignment` says otherwise, stretched across when
// `fill` is set.
struct Spacing {
    int top = 0;
    int bottom = 0;
    int side = 0;
};
void add_to_column(QVBoxLayout& column, QWidget* widget, Spacing spacing, bool fill = false,
                   Qt::Alignment alignment = Qt::AlignHCenter);

// Height of one line of text in `font` as a text box or label draws it. A line with Japanese
// text is drawn partly in the Japanese face the font falls back to, which is taller than the
// Latin face, so the line is measured with both kinds of text in it.
int line_height(const QFont& font);

// A plain-text label in `font`.
QLabel* text_label(const QString& text, const QFont& font, QWidget* parent);

// A new row of controls at the foot of a settings area.
QHBoxLayout* settings_row(QVBoxLayout& area);

}  // namespace quorvel
