#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "capture/camera.h"

namespace quorvel {

// Opens a camera off the GUI thread: a stream address that never answers would otherwise freeze
// the window until OpenCV gives up. What it opened is handed back on the GUI thread, unless the
// open was cancelled in the meantime; a camera opened after its cancel is released on the
// opening thread.
class CameraOpener {
  public:
    using Open = std::function<std::unique_ptr<Camera>()>;
    // On the GUI thread; an empty camera when the open failed.
    using Opened = std::function<void(std::unique_ptr<Camera>)>;

    explicit CameraOpener(QObject& receiver) : receiver_(receiver) {}
    // Cancels an open still running.
    ~CameraOpener() { cancel(); }
    CameraOpener(const CameraOpener&) = delete;
    CameraOpener& operator=(const CameraOpener&) = delete;

    // Starts opening; an open still running is cancelled first.
    void open(Open open, Opened opened);
    void cancel();
    bool opening() const { return attempt_ != nullptr; }

  private:
    struct Attempt;
    QObject& receiver_;
    std::shared_ptr<Attempt> attempt_;
};

}  // namespace quorvel
