/*
 * Lends keycodes without a symbol to characters the layout lacks, by rewriting the X server's
 * keyboard mapping. The constructor collects the free keycodes, bind() assigns them and
 * release_all() empties them again; both changes go through write(), which reads the result back.
 * Press times recorded by the caller through pressed() decide which keycode is reused first and
 * how long a change must wait.
 */
#include "output/x11_spare_keys.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <thread>

namespace quorvel {

namespace {

constexpr int MIN_KEYCODE_COLUMNS = 2;  // a key's plain and shifted symbol in the first group

// Owns the client's copy of the server's mapping for `count` keycodes, `columns` symbols to each.
// Editing it changes nothing on the server until it is sent with XChangeKeyboardMapping. `symbols`
// is null when the request failed, so test it before calling key() or empty().
struct KeyboardMapping {
    int first = 0;
    int count = 0;
    int columns = 0;
    KeySym* symbols = nullptr;
    KeyboardMapping(Display* display, int first_key, int key_count)
        : first(first_key), count(key_count) {
        symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(first), count, &columns);
    }
    ~KeyboardMapping() {
        if (symbols) XFree(symbols);
    }
    KeyboardMapping(const KeyboardMapping&) = delete;
    KeyboardMapping& operator=(const KeyboardMapping&) = delete;
    // With first 8 and 7 columns, keycode 10 starts at symbol 14.
    KeySym* key(int keycode) const { return symbols + (keycode - first) * columns; }
    bool empty(int keycode) const {
        return std::all_of(key(keycode), key(keycode) + columns,
                           [](KeySym s) { return s == NoSymbol; });
    }
};

}  // namespace

SpareKeys::SpareKeys(Display* display, std::size_t limit) : display_(display) {
    int min_key = 0;
    int max_key = 0;
    XDisplayKeycodes(display_, &min_key, &max_key);
    const KeyboardMapping mapping(display_, min_key, max_key - min_key + 1);
    // Without a mapping no keycode is lent, and capacity() stays 0.
    if (!mapping.symbols) return;
    // From the top: the low free keycodes are the ones other tools take first.
    for (int key = max_key; key >= min_key && free_.size() < limit; --key)
        if (mapping.empty(key)) free_.push_back(static_cast<XKeyCode>(key));
}

// This may sleep and still talks to the server, so the display must outlive this object.
SpareKeys::~SpareKeys() { release_all(); }

// A key pressed 300 ms ago sleeps for the remaining 700 ms; one never pressed returns at once. The
// deadline is absolute, so waiting for several keys in turn lasts no longer than the latest of
// them needs.
void SpareKeys::wait_until_settled(XKeyCode key) {
    const auto pressed = last_pressed_.find(key);
    if (pressed != last_pressed_.end()) std::this_thread::sleep_until(pressed->second + SETTLE);
}

// `keys` and `symbols` are paired by index and must be equally long; NoSymbol clears a key. The
// answer has one flag for each key, all false if the mapping cannot be read.
std::vector<bool> SpareKeys::write(const std::vector<XKeyCode>& keys,
                                   const std::vector<XKeySym>& symbols) {
    std::vector<bool> stuck(keys.size(), false);
    if (keys.empty()) return stuck;
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    const int first = *low;
    // The request covers a contiguous range: keys 250 and 253 give first 250 and count 4. Rows 251
    // and 252 are sent back as they were just read, which is why the current mapping is fetched
    // first.
    const int count = *high - *low + 1;
    {
        // One request for all: every receiving program reads one new mapping before the keys.
        const KeyboardMapping current(display_, first, count);
        // Below two columns, key[1] would fall into the next keycode's row.
        if (!current.symbols || current.columns < MIN_KEYCODE_COLUMNS) return stuck;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            KeySym* key = current.key(keys[i]);
            std::fill(key, key + current.columns, NoSymbol);
            // Plain and shifted alike, so Shift or Caps Lock held by the user changes nothing.
            if (symbols[i] != NoSymbol) key[0] = key[1] = symbols[i];
        }
        XChangeKeyboardMapping(display_, first, current.columns, current.symbols, count);
    }
    // Waits until the server has handled the change, so its notices have arrived for the loop
    // below to discard.
    XSync(display_, False);
    // Nothing here reads events: the notices of mapping changes would only pile up.
    XEvent event;
    while (XPending(display_) > 0) XNextEvent(display_, &event);
    const KeyboardMapping now(display_, first, count);
    if (!now.symbols) return stuck;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeySym* key = now.key(keys[i]);
        // A cleared key must be empty in every column; a bound one must show its symbol both plain
        // and shifted.
        stuck[i] = symbols[i] == NoSymbol ? now.empty(keys[i])
                                          : key[0] == symbols[i] && key[1] == symbols[i];
    }
    return stuck;
}

// Symbols already bound keep their keycode and cost no request; the others are gathered once each,
// however often they occur.
std::map<XKeySym, XKeyCode> SpareKeys::bind(const std::vector<XKeySym>& symbols) {
    std::map<XKeySym, XKeyCode> keys;
    std::vector<XKeySym> wanted;
    for (XKeySym symbol : symbols) {
        if (const auto bound = bound_.find(symbol); bound != bound_.end())
            keys[symbol] = bound->second;
        else if (std::find(wanted.begin(), wanted.end(), symbol) == wanted.end())
            wanted.push_back(symbol);
    }
    // Free keycodes first, then those pressed longest ago that no symbol of this call holds.
    std::vector<XKeyCode> candidates;
    // A keycode whose symbol this call reuses is left out, since rebinding it would spoil an entry
    // already in the answer.
    for (XKeyCode key : free_) {
        const bool in_use = std::any_of(keys.begin(), keys.end(),
                                        [key](const auto& entry) { return entry.second == key; });
        if (!in_use) candidates.push_back(key);
    }
    auto last = [this](XKeyCode key) {
        const auto found = last_pressed_.find(key);
        return found == last_pressed_.end() ? Clock::time_point{} : found->second;
    };
    // A key never pressed counts as the clock's epoch and sorts first. Being stable, the sort
    // keeps the order from the top among equals.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](XKeyCode a, XKeyCode b) { return last(a) < last(b); });
    std::vector<XKeyCode> taken;
    std::vector<XKeySym> taken_symbols;
    // If symbols outnumber candidates, the rest get no keycode and are missing from the answer.
    for (std::size_t i = 0; i < wanted.size() && i < candidates.size(); ++i) {
        const XKeyCode key = candidates[i];
        wait_until_settled(key);
        // Forgets the symbol that held this keycode, so that a later call does not take it as
        // still bound.
        std::erase_if(bound_, [key](const auto& entry) { return entry.second == key; });
        taken.push_back(key);
        taken_symbols.push_back(wanted[i]);
    }
    const std::vector<bool> stuck = write(taken, taken_symbols);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (!stuck[i]) continue;
        bound_[taken_symbols[i]] = taken[i];
        keys[taken_symbols[i]] = taken[i];
    }
    return keys;
}

void SpareKeys::release_all() {
    if (bound_.empty()) return;
    std::vector<XKeyCode> keys;
    for (const auto& [symbol, key] : bound_) {
        // The programs may still be looking up the last characters, so nothing is cleared before
        // each key has settled.
        wait_until_settled(key);
        keys.push_back(key);
    }
    write(keys, std::vector<XKeySym>(keys.size(), NoSymbol));
    bound_.clear();
}

}  // namespace quorvel
