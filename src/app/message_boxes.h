#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// Modal message boxes behind a seam, so tests can answer them. Texts are always shown as
// plain text: a payload or failure text with markup shows its characters.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void error(const QString& title, const QString& text) = 0;
    virtual void information(const QString& title, const QString& text) = 0;
    // True for yes.
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    // A folder the user picks, starting at `start`; empty when the user cancels.
    virtual QString choose_folder(const QString& /*title*/, const QString& /*start*/) { return {}; }
};

// The real boxes over QMessageBox, centred on `parent`.
class QtMessageBoxes final : public MessageBoxes {
  public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
    void error(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    QString choose_folder(const QString& title, const QString& start) override;

  private:
    QWidget* parent_;
};

}  // namespace quorvel
