#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

// Before X11's headers, whose macros take names such as None and Status.
namespace quorvel {
using XKeySym = unsigned long;
using XKeyCode = unsigned char;
}  // namespace quorvel

struct _XDisplay;

namespace quorvel {

// The keycodes that the keyboard layout leaves without a symbol, lent to characters the layout
// has no key for. A binding stays until its keycode is needed for another character, and is
// changed only once the receiving programs have had time to read the key pressed on it: a
// program looks a key up in the server's mapping when it gets to the event, so a binding changed
// too soon turns a character into the one after it.
class SpareKeys {
  public:
    using Clock = std::chrono::steady_clock;
    // How long a keycode keeps its character after it was last pressed.
    static constexpr std::chrono::milliseconds SETTLE{1000};

    // `limit`: at most that many keycodes are lent (fewer where the layout leaves fewer free).
    SpareKeys(_XDisplay* display, std::size_t limit);
    ~SpareKeys();
    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;

    // How many characters can have a keycode at the same time.
    std::size_t capacity() const { return free_.size(); }

    // Binds every symbol of `symbols` (at most `capacity()` of them) to a keycode of its own and
    // returns them once the server has the bindings: each read back from the server and
    // compared. A symbol whose binding the server did not take is missing from the answer.
    std::map<XKeySym, XKeyCode> bind(const std::vector<XKeySym>& symbols);

    // The keycode was pressed now: its binding must stay a while.
    void pressed(XKeyCode key) { last_pressed_[key] = Clock::now(); }

    // Gives every lent keycode back to the layout, once its last press has settled.
    void release_all();
    bool holds_bindings() const { return !bound_.empty(); }
    // Whether the keycode is one this lends: never a key of the layout.
    bool is_spare(XKeyCode key) const {
        return std::find(free_.begin(), free_.end(), key) != free_.end();
    }

  private:
    void wait_until_settled(XKeyCode key);
    // Writes `symbols` of `keys` in one request and reads them back; the ones that stuck.
    std::vector<bool> write(const std::vector<XKeyCode>& keys, const std::vector<XKeySym>& symbols);

    _XDisplay* display_;
    std::vector<XKeyCode> free_;         // keycodes with no symbol in the layout
    std::map<XKeySym, XKeyCode> bound_;  // what this lends at the moment
    std::map<XKeyCode, Clock::time_point> last_pressed_;
};

}  // namespace quorvel
