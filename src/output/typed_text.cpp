#include <QByteArrayView>
#include <QString>

#include "output/typist.h"

namespace quorvel {

std::string typed_text(std::string_view bytes) {
    QString text =
        QString::fromUtf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return text.toStdString();
}

}  // namespace quorvel
