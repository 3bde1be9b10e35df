#pragma once

#include <QString>
#include <map>

class QLabel;

namespace quorvel {

// What a status message is about, so that one source clearing its message leaves the others.
enum class StatusSource { Camera, CameraChoice, CsvLog, Engines, Settings, Typing, Picture, Sending };

// The status line along the bottom of the window: messages that the user should see without a
// modal box per read. Its space is kept while there is nothing to say, so a message moves no
// panel.
class StatusLine {
  public:
    explicit StatusLine(QLabel& label) : label_(label) {}

    void show_status(StatusSource source, const QString& text);
    void clear_status(StatusSource source);

  private:
    void refresh();

    QLabel& label_;
    std::map<StatusSource, QString> messages_;
};

}  // namespace quorvel
