#include "output/x11_typist.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <clocale>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "output/x11_spare_keys.h"

namespace quorvel {
namespace {

// The X key of each suffix; before X11's headers, whose macros take names such as None.
constexpr std::array<std::pair<TypingSuffix, const char*>, 3> SUFFIX_KEYS = {{
    {TypingSuffix::Enter, "Return"},
    {TypingSuffix::Tab, "Tab"},
    {TypingSuffix::None, nullptr},
}};

const char* suffix_key(TypingSuffix suffix) {
    for (const auto& [key_suffix, key] : SUFFIX_KEYS)
        if (key_suffix == suffix) return key;
    return nullptr;
}

}  // namespace
}  // namespace quorvel

extern "C" {
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xdo.h>
}

namespace quorvel {

namespace {

// Pause after each key press and release, for the receiving program to keep up.
constexpr std::chrono::milliseconds KEY_DELAY{6};
// A spare keycode's binding is given back after typing has been idle this long.
constexpr std::chrono::seconds IDLE_RELEASE{3};
// How long the receiving program gets to fetch pasted text before the clipboard is restored.
constexpr std::chrono::milliseconds PASTE_SETTLE{500};

// The keysym X gives a Unicode character.
KeySym keysym_of(char32_t c) {
    constexpr char32_t LATIN1_END = 0x100;
    constexpr KeySym UNICODE_KEYSYMS = 0x01000000;
    return c < LATIN1_END ? static_cast<KeySym>(c) : UNICODE_KEYSYMS | c;
}

struct Character {
    KeySym symbol;
    std::string utf8;
};

std::vector<Character> characters_of(const std::string& utf8) {
    std::vector<Character> characters;
    for (char32_t c : QString::fromStdString(utf8).toUcs4())
        characters.push_back({keysym_of(c), QString::fromUcs4(&c, 1).toStdString()});
    return characters;
}

// Where the layout has a symbol: its key, and whether Shift goes with it.
struct LayoutKey {
    KeyCode key;
    bool shift;
};

// The first group of the layout as the server has it now (the library's cached copy would not
// know of bindings changed since it was read).
std::map<KeySym, LayoutKey> layout_keys(Display* display, const SpareKeys& spare) {
    std::map<KeySym, LayoutKey> keys;
    int min_key = 0;
    int max_key = 0;
    XDisplayKeycodes(display, &min_key, &max_key);
    int columns = 0;
    KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(min_key),
                                          max_key - min_key + 1, &columns);
    if (!symbols) return keys;
    for (int key = min_key; key <= max_key; ++key) {
        if (spare.is_spare(static_cast<XKeyCode>(key))) continue;
        const KeySym* row = symbols + (key - min_key) * columns;
        for (int level = std::min(columns, 2) - 1; level >= 0; --level)
            if (row[level] != NoSymbol && !(level == 1 && row[0] == row[1]))
                keys.try_emplace(row[level], LayoutKey{static_cast<KeyCode>(key), level == 1});
    }
    XFree(symbols);
    return keys;
}

// One text typed into the focused window.
class Typing {
  public:
    Typing(Display* display, SpareKeys& spare, const ClipboardPaste& paste)
        : display_(display), spare_(spare), paste_(paste), layout_(layout_keys(display, spare)) {}

    // False when some character could not be typed.
    bool type(const std::string& text) {
        const std::vector<Character> characters = characters_of(text);
        bool all = true;
        // In runs of as many characters without a key as there are spare keycodes.
        for (std::size_t begin = 0; begin < characters.size();) {
            std::vector<KeySym> needed;
            std::size_t end = begin;
            for (; end < characters.size(); ++end) {
                const KeySym symbol = characters[end].symbol;
                if (layout_.contains(symbol) ||
                    std::find(needed.begin(), needed.end(), symbol) != needed.end())
                    continue;
                if (needed.size() == spare_.capacity() && !needed.empty()) break;
                needed.push_back(symbol);
            }
            const std::map<KeySym, XKeyCode> bound = needed.empty() || spare_.capacity() == 0
                                                         ? std::map<KeySym, XKeyCode>{}
                                                         : spare_.bind(needed);
            std::string to_paste;
            for (std::size_t i = begin; i < end; ++i) {
                const Character& c = characters[i];
                const auto spare = bound.find(c.symbol);
                if (!layout_.contains(c.symbol) && spare == bound.end()) {
                    to_paste += c.utf8;
                    continue;
                }
                all = flush_paste(to_paste) && all;
                if (spare != bound.end()) {
                    press(spare->second, false);
                    spare_.pressed(spare->second);
                } else
                    press(layout_.at(c.symbol).key, layout_.at(c.symbol).shift);
            }
            all = flush_paste(to_paste) && all;
            begin = end;
        }
        return all;
    }

    bool press_named(const char* name) {
        const auto key = layout_.find(XStringToKeysym(name));
        if (key == layout_.end()) return false;
        press(key->second.key, key->second.shift);
        return true;
    }

  private:
    void press(KeyCode key, bool shift) {
        const auto shift_key = layout_.find(XK_Shift_L);
        shift = shift && shift_key != layout_.end();
        if (shift) XTestFakeKeyEvent(display_, shift_key->second.key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(KEY_DELAY);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(display_, shift_key->second.key, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(KEY_DELAY);
    }

    // Pastes what gathered, as the receiving program's Ctrl+V.
    bool flush_paste(std::string& text) {
        if (text.empty()) return true;
        const std::string pasted = std::exchange(text, std::string());
        const auto control = layout_.find(XK_Control_L);
        const auto v = layout_.find(XK_v);
        if (!paste_.put || control == layout_.end() || v == layout_.end() || !paste_.put(pasted))
            return false;
        XTestFakeKeyEvent(display_, control->second.key, True, CurrentTime);
        press(v->second.key, false);
        XTestFakeKeyEvent(display_, control->second.key, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(PASTE_SETTLE);
        if (paste_.restore) paste_.restore();
        return true;
    }

    Display* display_;
    SpareKeys& spare_;
    const ClipboardPaste& paste_;
    std::map<KeySym, LayoutKey> layout_;
};

struct XdoFree {
    void operator()(xdo_t* xdo) const { xdo_free(xdo); }
};

// libxdo cuts text into characters with the C library's multibyte functions, which follow the
// locale, and the text is UTF-8 whatever the user's locale is: a session with none, or "C", would
// have every non-ASCII character refused. So the typing thread reads characters as UTF-8.
class Utf8CharactersInThisThread {
  public:
    Utf8CharactersInThisThread()
        : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)),
          previous_(utf8_ ? uselocale(utf8_) : nullptr) {}
    ~Utf8CharactersInThisThread() {
        if (!utf8_) return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    Utf8CharactersInThisThread(const Utf8CharactersInThisThread&) = delete;
    Utf8CharactersInThisThread& operator=(const Utf8CharactersInThisThread&) = delete;

  private:
    locale_t utf8_;
    locale_t previous_;
};

}  // namespace

X11Typist::X11Typist(std::string display, std::function<void(const std::string&)> report,
                     Options options)
    : display_(std::move(display)),
      report_(std::move(report)),
      options_(std::move(options)),
      thread_([this] { serve(); }) {}

X11Typist::~X11Typist() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void X11Typist::type(std::string text, TypingSuffix suffix, std::vector<WindowId> own_windows) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(text), suffix, std::move(own_windows)});
    }
    wake_.notify_all();
}

void X11Typist::serve() {
    const Utf8CharactersInThisThread utf8_text;
    // Declared in this order so the bindings are given back before the connection closes.
    std::unique_ptr<xdo_t, XdoFree> xdo;
    std::unique_ptr<SpareKeys> spare;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [this] { return quit_ || !jobs_.empty(); };
            if (spare && spare->holds_bindings()) {
                if (!wake_.wait_for(lock, IDLE_RELEASE, ready)) {
                    lock.unlock();
                    spare->release_all();
                    continue;
                }
            } else
                wake_.wait(lock, ready);
            if (quit_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!xdo) xdo.reset(xdo_new(display_.empty() ? nullptr : display_.c_str()));
        if (!xdo) {
            report_(QT_TRANSLATE_NOOP("quorvel::Ui",
                                      "Xサーバーに接続できないため入力できませんでした"));
            continue;
        }
        if (!spare) spare = std::make_unique<SpareKeys>(xdo->xdpy, options_.spare_keys);
        Window focused = 0;
        if (xdo_get_focused_window_sane(xdo.get(), &focused) == XDO_SUCCESS &&
            std::find(job.own_windows.begin(), job.own_windows.end(), focused) !=
                job.own_windows.end())
            continue;
        Typing typing(xdo->xdpy, *spare, options_.paste);
        bool typed = typing.type(job.text);
        if (const char* key = suffix_key(job.suffix); key) typed = typing.press_named(key) && typed;
        if (!typed)
            report_(QT_TRANSLATE_NOOP("quorvel::Ui",
                                      "フォーカス中のウィンドウに入力できない文字がありました"));
    }
}

}  // namespace quorvel
