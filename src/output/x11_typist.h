#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "output/typist.h"

namespace quorvel {

// Types through the X server's test extension (libxdo): a character with no key in the current
// layout is typed by binding its keysym to a spare key for the moment, so Japanese and any
// other text arrive as they are. Typing runs on a thread of its own, since each key waits a
// little for the receiving program to keep up.
class X11Typist final : public Typist {
  public:
    // `display`: the X display to type on (none: $DISPLAY). `report` hears a failure, on the
    // typing thread.
    X11Typist(std::string display, std::function<void(const std::string&)> report);
    ~X11Typist() override;

    void type(std::string text, TypingSuffix suffix, std::vector<WindowId> own_windows) override;

  private:
    struct Job {
        std::string text;
        TypingSuffix suffix;
        std::vector<WindowId> own_windows;
    };
    void serve();

    std::string display_;
    std::function<void(const std::string&)> report_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    std::thread thread_;  // last: it starts serving once everything above exists
};

}  // namespace quorvel
