#include "app/plain_text.h"

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <utility>

namespace quorvel {

namespace {

constexpr char16_t CONTROL_PICTURES = 0x2400;  // U+2400 + code shows a C0 control
constexpr char16_t DELETE_PICTURE = 0x2421;
constexpr char16_t DELETE = 0x7F;
constexpr char16_t LINE_FEED = 0x0A;
constexpr char16_t CARRIAGE_RETURN = 0x0D;
constexpr char16_t TAB = 0x09;
// Marks every font has, where the control pictures are boxes in most fonts.
constexpr char16_t TAB_MARK = 0x2192;         // →
constexpr char16_t LINE_BREAK_MARK = 0x21B5;  // ↵

// Inclusive ranges of invisible characters that change or hide the text around them.
constexpr std::array<std::pair<char16_t, char16_t>, 6> HIDDEN_CONTROLS = {{
    {0x0080, 0x009F},  // C1 controls
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, bidi embeddings and overrides
    {0x2066, 0x2069},  // bidi isolates
    {0xFFF9, 0xFFFB},  // interlinear annotation controls
}};

bool is_hidden_control(char16_t c) {
    return std::any_of(HIDDEN_CONTROLS.begin(), HIDDEN_CONTROLS.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

}  // namespace

QString shown_text(std::string_view bytes, LineFeeds line_feeds) {
    // The explicit length keeps NUL bytes and whatever follows them.
    const QString decoded =
        QString::fromUtf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QString shown;
    shown.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar qc = decoded[i];
        const char16_t c = qc.unicode();
        const bool crlf = c == CARRIAGE_RETURN && i + 1 < decoded.size() &&
                          decoded[i + 1].unicode() == LINE_FEED;
        if (c == LINE_FEED && line_feeds == LineFeeds::Keep) {
            shown += qc;
        } else if (crlf && line_feeds == LineFeeds::Keep) {
            continue;  // the line feed after it breaks the line
        } else if (c == LINE_FEED || c == CARRIAGE_RETURN) {
            if (!crlf) shown += QChar(LINE_BREAK_MARK);  // a CR LF pair shows one mark
        } else if (c == TAB) {
            shown += QChar(TAB_MARK);
        } else if (c < 0x20) {
            shown += QChar(static_cast<char16_t>(CONTROL_PICTURES + c));
        } else if (c == DELETE) {
            shown += QChar(DELETE_PICTURE);
        } else if (is_hidden_control(c)) {
            shown += QStringLiteral("[U+%1]")
                         .arg(static_cast<int>(c), 4, 16, QLatin1Char('0'))
                         .toUpper();
        } else {
            shown += qc;
        }
    }
    return shown;
}

}  // namespace quorvel
