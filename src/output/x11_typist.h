#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "output/clipboard_paste.h"
#include "output/typist.h"

namespace quorvel {

// Types through the X server's test extension. A character the keyboard layout has no key for
// is typed on a spare keycode bound to it; the bindings of a text are made in one change that
// the server has confirmed before the first key, and stay until the receiving program has had
// time to read every key typed on them. Where no spare keycode can be had the characters are
// pasted through the clipboard, whose content is restored after. Typing runs on a thread of its
// own, since each key waits a little for the receiving program to keep up.
class X11Typist final : public Typist {
  public:
    struct Options {
        // At most this many spare keycodes are used (0: every character without a key is
        // pasted).
        std::size_t spare_keys = std::numeric_limits<std::size_t>::max();
        ClipboardPaste paste;  // none: such characters are reported as not typed
    };

    // `display`: the X display to type on (none: $DISPLAY). `report` hears a failure, on the
    // typing thread.
    X11Typist(std::string display, std::function<void(const std::string&)> report, Options options);
    X11Typist(std::string display, std::function<void(const std::string&)> report)
        : X11Typist(std::move(display), std::move(report), Options{}) {}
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
    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    std::thread thread_;  // last: it starts serving once everything above exists
};

}  // namespace quorvel
