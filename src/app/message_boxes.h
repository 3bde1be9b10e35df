#pragma once

#include <QString>

class QWidget;

namespace quorvel {

enum class SaveChoice { Save, Discard, Cancel };

// Modal message boxes behind a seam, so tests can answer them. Texts are always shown as
// plain text: a payload or failure text with markup shows its characters.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void error(const QString& title, const QString& text) = 0;
    virtual void information(const QString& title, const QString& text) = 0;
    // True for yes; "いいえ" is the default button, so a stray Enter changes nothing.
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    // "保存" / "破棄" / "キャンセル", with "キャンセル" the default and the answer to Esc.
    virtual SaveChoice ask_save_discard_cancel(const QString& title, const QString& text) = 0;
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
    SaveChoice ask_save_discard_cancel(const QString& title, const QString& text) override;
    QString choose_folder(const QString& title, const QString& start) override;

  private:
    QWidget* parent_;
};

}  // namespace quorvel
