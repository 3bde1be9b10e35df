#include "app/status_line.h"

#include <QLabel>
#include <QStringList>

namespace quorvel {

void StatusLine::show_status(StatusSource source, const QString& text) {
    messages_[source] = text;
    refresh();
}

void StatusLine::clear_status(StatusSource source) {
    if (messages_.erase(source) > 0) refresh();
}

void StatusLine::refresh() {
    QStringList lines;
    for (const auto& [source, text] : messages_) lines << text;
    label_.setText(lines.join(QLatin1Char('\n')));
    label_.setToolTip(label_.text());
}

}  // namespace quorvel
