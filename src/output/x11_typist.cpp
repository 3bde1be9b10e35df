#include "output/x11_typist.h"

#include <algorithm>
#include <array>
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

// Pause after each key, so the receiving program has taken its layout change before the next.
constexpr useconds_t KEY_DELAY_US = 12000;

struct XdoFree {
    void operator()(xdo_t* xdo) const { xdo_free(xdo); }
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
        int failed = job.text.empty()
                         ? XDO_SUCCESS
                         : xdo_enter_text_window(xdo.get(), CURRENTWINDOW, job.text.c_str(),
                                                 KEY_DELAY_US);
        if (const char* key = suffix_key(job.suffix); key && failed == XDO_SUCCESS)
            failed = xdo_send_keysequence_window(xdo.get(), CURRENTWINDOW, key, KEY_DELAY_US);
        if (failed != XDO_SUCCESS) report_("フォーカス中のウィンドウへの入力に失敗しました");
    }
}

}  // namespace quorvel
