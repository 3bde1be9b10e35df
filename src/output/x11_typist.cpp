#include "output/x11_typist.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <clocale>
#include <memory>
#include <utility>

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
#include <xdo.h>
}

namespace quorvel {

namespace {

// Pause around each key. A character that has no key in the layout is typed on a spare key
// bound to it for that moment; the receiving program reads the binding only when it gets to the
// event, so such a key waits much longer before the binding changes again.
constexpr useconds_t KEY_DELAY_US = 12000;
constexpr useconds_t BOUND_KEY_DELAY_US = 150000;

// The keysym X gives a Unicode character.
KeySym keysym_of(char32_t c) {
    constexpr char32_t LATIN1_END = 0x100;
    constexpr KeySym UNICODE_KEYSYMS = 0x01000000;
    return c < LATIN1_END ? static_cast<KeySym>(c) : UNICODE_KEYSYMS | c;
}

// The text cut into characters, each with its UTF-8 bytes.
std::vector<std::pair<char32_t, std::string>> characters_of(const std::string& utf8) {
    std::vector<std::pair<char32_t, std::string>> characters;
    const QString text = QString::fromStdString(utf8);
    for (char32_t c : text.toUcs4())
        characters.emplace_back(c, QString::fromUcs4(&c, 1).toStdString());
    return characters;
}

// Types one character after another, each with the pause its key needs.
int enter_text(const xdo_t* xdo, const std::string& text) {
    for (const auto& [c, bytes] : characters_of(text)) {
        const bool has_key = XKeysymToKeycode(xdo->xdpy, keysym_of(c)) != 0;
        const int failed = xdo_enter_text_window(xdo, CURRENTWINDOW, bytes.c_str(),
                                                 has_key ? KEY_DELAY_US : BOUND_KEY_DELAY_US);
        if (failed != XDO_SUCCESS) return failed;
    }
    return XDO_SUCCESS;
}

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

X11Typist::X11Typist(std::string display, std::function<void(const std::string&)> report)
    : display_(std::move(display)), report_(std::move(report)), thread_([this] { serve(); }) {}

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
    std::unique_ptr<xdo_t, XdoFree> xdo;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (quit_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!xdo) xdo.reset(xdo_new(display_.empty() ? nullptr : display_.c_str()));
        if (!xdo) {
            report_("Xサーバーに接続できないため入力できませんでした");
            continue;
        }
        Window focused = 0;
        if (xdo_get_focused_window_sane(xdo.get(), &focused) == XDO_SUCCESS &&
            std::find(job.own_windows.begin(), job.own_windows.end(), focused) !=
                job.own_windows.end())
            continue;
        int failed = enter_text(xdo.get(), job.text);
        if (const char* key = suffix_key(job.suffix); key && failed == XDO_SUCCESS)
            failed = xdo_send_keysequence_window(xdo.get(), CURRENTWINDOW, key, KEY_DELAY_US);
        if (failed != XDO_SUCCESS) report_("フォーカス中のウィンドウへの入力に失敗しました");
    }
}

}  // namespace quorvel
