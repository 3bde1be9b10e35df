#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/typing_suffix.h"

class QObject;

namespace quorvel {

// Types text into whichever window of the desktop has the keyboard focus, as a hand scanner
// does, whatever the keyboard layout.
class Typist {
  public:
    using WindowId = unsigned long;

    virtual ~Typist() = default;
    // Returns at once; the text is typed in the order given. A focused window that is one of
    // `own_windows` gets nothing.
    virtual void type(std::string text, TypingSuffix suffix, std::vector<WindowId> own_windows) = 0;
};

// Decoded bytes as the text to type: invalid UTF-8 becomes U+FFFD, and every control character
// (line breaks and tabs included) a blank, so that only the chosen suffix presses Enter or Tab
// in the other program. GS1's group separator becomes `group_separator` (by default nothing).
std::string typed_text(std::string_view bytes, std::string_view group_separator = {});

// The typist this desktop session allows, with `report` told of a failure to type, through
// `receiver` on its thread (nothing once `receiver` is gone). None where one program may not type into another (a Wayland session) or this build
// cannot (no X11 typing library, no display); `why_not` then says why, in Japanese.
std::shared_ptr<Typist> make_desktop_typist(QObject& receiver,
                                            std::function<void(const QString&)> report,
                                            QString& why_not);

}  // namespace quorvel
