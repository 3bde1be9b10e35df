/*
 * Keeps at most one message per source and shows them together in one label, a line each. Every
 * change of the messages ends in `refresh`, which rebuilds the whole label.
 */
#include "app/status_line.h"

#include <QLabel>
#include <QStringList>
#include <QTimer>

namespace quorvel {

namespace {
const QString FAULT_COLOUR = QStringLiteral("#c62828");
}  // namespace

void StatusLine::show_status(StatusSource source, const QString& text, StatusKind kind) {
    // Each message gets a new serial, so a timer can tell whether its message is still the one
    // shown. If information with serial 4 is replaced by serial 5, the first timer finds 5 and
    // leaves it alone. The timers hang on `timers_`, so none fires after the status line is gone.
    const unsigned serial = ++serial_;
    messages_[source] = {text, kind, serial};
    if (kind == StatusKind::Information)
        QTimer::singleShot(INFORMATION_MS, &timers_, [this, source, serial] {
            const auto message = messages_.find(source);
            if (message != messages_.end() && message->second.serial == serial) {
                messages_.erase(message);
                refresh();
            }
        });
    refresh();
}

void StatusLine::clear_status(StatusSource source) {
    if (messages_.erase(source) > 0) refresh();
}

bool StatusLine::is_fault(StatusSource source) const {
    const auto message = messages_.find(source);
    return message != messages_.end() && message->second.kind == StatusKind::Fault;
}

void StatusLine::refresh() {
    QStringList lines;
    bool fault = false;
    // The map is sorted by source, so the lines follow the order of the `StatusSource` enum, not
    // the order of arrival.
    for (const auto& [source, message] : messages_) {
        lines << message.text;
        fault = fault || message.kind == StatusKind::Fault;
    }
    // Plain text, a payload may be in it; red while any line is a fault.
    label_.setTextFormat(Qt::PlainText);
    label_.setText(lines.join(QLatin1Char('\n')));
    label_.setToolTip(label_.text());
    label_.setStyleSheet(fault ? QStringLiteral("color: %1;").arg(FAULT_COLOUR) : QString());
}

}  // namespace quorvel
