#pragma once

#include <functional>
#include <string>

class QObject;

namespace quorvel {

// Puts text on the clipboard for a paste and gives the clipboard back its old content; both are
// called on a thread that types and return once done.
struct ClipboardPaste {
    std::function<bool(const std::string& utf8)> put;
    std::function<void()> restore;
};

// Over the desktop clipboard, which lives on the GUI thread that `gui` belongs to: each call is
// carried out there and waited for (not longer than a moment, so a GUI thread that is busy or
// ending never holds a typing thread). What the clipboard held, in every format, comes back.
ClipboardPaste gui_clipboard_paste(QObject& gui);

}  // namespace quorvel
