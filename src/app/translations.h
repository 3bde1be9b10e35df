#pragma once

class QCoreApplication;

namespace quorvel {

// Loads Qt's own Japanese texts (the buttons of standard message boxes, the edit menus of text
// boxes), whatever the system's language: the window speaks Japanese throughout. Returns whether
// they were found; without them Qt's texts stay English.
bool install_japanese_translations(QCoreApplication& application);

}  // namespace quorvel
