// Any decoded payload: what a plain-text widget is given holds no character that hides or
// reorders text, keeps line feeds only where asked, and is well-formed UTF-16.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/plain_text.h"

namespace {

// Listed here apart from the code under test, from what the display promises to show visibly.
bool is_invisible_control(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

void check(const QString& shown, bool line_feeds_kept) {
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar unit = shown[i];
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate()) {
            if (i + 1 >= shown.size() || !shown[i + 1].isLowSurrogate()) std::abort();
            c = QChar::surrogateToUcs4(unit, shown[++i]);
        } else if (unit.isLowSurrogate()) {
            std::abort();
        }
        if (c == '\n' && line_feeds_kept) continue;
        if (is_invisible_control(c)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(quorvel::shown_text(bytes, quorvel::LineFeeds::Keep), true);
    check(quorvel::shown_text(bytes, quorvel::LineFeeds::Show), false);
    return 0;
}
