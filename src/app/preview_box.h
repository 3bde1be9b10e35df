#pragma once

#include <QSize>

class QWidget;

namespace quorvel {

// The left pane's width in the window's default layout.
inline constexpr int DEFAULT_LEFT_PANE_WIDTH = 480;

// The preview box for a left pane `pane_width` wide: 384 × 216 up to the pane's default width,
// then as much wider as the pane is, at the same 16:9.
QSize preview_box_size(int pane_width);

// Keeps `box` at preview_box_size of `pane`'s width whenever the pane changes size.
void follow_pane_width(QWidget& pane, QWidget& box);

}  // namespace quorvel
