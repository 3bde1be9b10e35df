/*
 * Composes a progress text and keeps it drawn on one terminal line. update() skips a redraw while
 * the drawn line is recent, and clear() resets drawn_, so the next update() draws at once however
 * little time has passed. Neither takes a lock, so callers on several threads must serialise their
 * calls.
 */
#include "scan/progress_line.h"

#include <cmath>

namespace quorvel::scan {

namespace {

constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);

// M:SS, or H:MM:SS from an hour on.
std::string duration_text(double seconds) {
    // Rounding up keeps a last fraction of a second from showing as 0:00; 59.2 becomes 60 and
    // prints as 1:00.
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string progress_text(std::size_t done, std::size_t total, std::size_t codes, double seconds) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " files, " +
                       std::to_string(codes) + (codes == 1 ? " code" : " codes");
    // With no file done the rate would be zero, and the time left is divided by it.
    if (done == 0 || seconds <= 0) return text;
    const double rate = static_cast<double>(done) / seconds;
    char figures[64];
    std::snprintf(figures, sizeof figures, ", %.1f files/s", rate);
    text += figures;
    // For 10 of 40 files in 5 seconds the rate is 2.0, so the other 30 take 15 seconds, shown as
    // 0:15 left.
    if (done < total)
        text += ", " + duration_text(static_cast<double>(total - done) / rate) + " left";
    return text;
}

ProgressLine::ProgressLine(std::FILE* terminal, std::size_t total)
    : terminal_(terminal), total_(total) {}

void ProgressLine::update(std::size_t done, std::size_t codes) {
    const auto now = Clock::now();
    if (drawn_ && done < total_ && now - drawn_at_ < REDRAW_EVERY) return;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // Erase to the end of the line: the new text may be shorter than the old.
    std::fprintf(terminal_, "\r%s\033[K", progress_text(done, total_, codes, seconds).c_str());
    std::fflush(terminal_);
    drawn_ = true;
    drawn_at_ = now;
}

void ProgressLine::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    drawn_ = false;
}

}  // namespace quorvel::scan
