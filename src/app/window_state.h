#pragma once

#include <QRect>
#include <QSize>
#include <filesystem>

class QSplitter;
class QWidget;

namespace quorvel {

// The window's size, place and splitter positions live in a state file of their own, beside
// the settings file: the settings file is written only when the user saves settings.
std::filesystem::path window_state_path(const std::filesystem::path& settings_file);

// The free part of the screen that `root` opens on.
QRect free_screen_of(const QWidget& root);

// The largest window that fits in `free`, with room for the title bar and the frame.
QSize fitting_size(QRect free);

// The state of the last run, fitted to `free`, or else `size` (the layout's size fitted to it).
void restore_window_state(QWidget& root, QSplitter& panes, const std::filesystem::path& file,
                          QSize size, QRect free);

// Written at close; a failure is logged only (the window then opens at its default next time).
void save_window_state(const QWidget& root, const QSplitter& panes,
                       const std::filesystem::path& file);

}  // namespace quorvel
