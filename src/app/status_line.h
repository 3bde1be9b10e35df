#pragma once

#include <QObject>
#include <QString>
#include <map>

class QLabel;

namespace quorvel {

// What a status message is about, so that one source clearing its message leaves the others.
enum class StatusSource { Camera, CameraChoice, CsvLog, Engines, Settings, Typing, Picture, Copy, History, Export, Sending };

// A fault stays, in red, until its cause is gone; information is neutral and goes by itself
// after a while, since nothing will clear it; work under way is neutral and stays until it ends.
enum class StatusKind { Fault, Information, InProgress };

// The status line along the bottom of the window: messages that the user should see without a
// modal box per read. Its space is kept while there is nothing to say, so a message moves no
// panel.
class StatusLine {
  public:
    static constexpr int INFORMATION_MS = 10000;

    explicit StatusLine(QLabel& label) : label_(label) {}

    void show_status(StatusSource source, const QString& text, StatusKind kind = StatusKind::Fault);
    void clear_status(StatusSource source);
    // Whether a message of `source` is shown, and as a fault.
    bool is_fault(StatusSource source) const;

  private:
    struct Message {
        QString text;
        StatusKind kind;
        unsigned serial;  // tells an expiry which message it was for
    };
    void refresh();

    QLabel& label_;
    QObject timers_;
    unsigned serial_ = 0;
    std::map<StatusSource, Message> messages_;
};

}  // namespace quorvel
