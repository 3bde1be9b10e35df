#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace quorvel {

// Takes a picture of the screen, or of a region of it the user chooses.
class ScreenGrabber {
  public:
    using Done = std::function<void(const QImage&)>;
    // Told why nothing was taken; an empty text when the user cancelled.
    using Failed = std::function<void(const QString&)>;

    virtual ~ScreenGrabber() = default;
    // Returns at once; exactly one of `done` and `failed` is called later, on the GUI thread.
    // `window` is this program's window, kept out of the picture.
    virtual void grab(QWidget& window, Done done, Failed failed) = 0;
};

// On X11 Qt's own screen grab, followed by a region the user drags over it; on Wayland the
// desktop portal's screenshot, whose dialog lets the user choose the region.
std::shared_ptr<ScreenGrabber> make_desktop_screen_grabber();

}  // namespace quorvel
