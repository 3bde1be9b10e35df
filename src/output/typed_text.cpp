/*
 * Decodes a read's bytes as UTF-8 and replaces its control characters before typing.
 */
#include <QByteArrayView>
#include <QString>

#include "output/typist.h"

namespace quorvel {

std::string typed_text(std::string_view bytes, std::string_view group_separator) {
    constexpr char16_t GROUP_SEPARATOR = 0x1d;
    const QString separator = QString::fromUtf8(
        QByteArrayView(group_separator.data(), static_cast<qsizetype>(group_separator.size())));
    const QString decoded =
        QString::fromUtf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QString text;
    text.reserve(decoded.size());
    for (QChar c : decoded) {
        // Tested before the category, because the group separator is itself a control character
        // and would become a blank. Surrogate halves have another category, so characters beyond
        // U+FFFF pass unchanged.
        if (c == QChar(GROUP_SEPARATOR))
            text += separator;
        else
            text += c.category() == QChar::Other_Control ? QLatin1Char(' ') : c;
    }
    return text.toStdString();
}

}  // namespace quorvel
