/*
 * Shows modal boxes through Qt and turns the button pressed into a plain answer. Each call builds
 * its own box, blocks in exec() until the user answers, and keeps nothing afterwards. Where a
 * question is asked, closing the box without choosing counts as the harmless answer.
 */
#include "app/message_boxes.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>

#include "app/ui_text.h"

namespace quorvel {

namespace {

// Plain text is set explicitly because QMessageBox otherwise guesses, and would render a text that
// looks like HTML.
int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

}  // namespace

void QtMessageBoxes::error(const QString& title, const QString& text) {
    show_box(parent_, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

void QtMessageBoxes::information(const QString& title, const QString& text) {
    show_box(parent_, QMessageBox::Information, title, text, QMessageBox::Ok);
}

// Builds its own box because show_box has no way to set a default button. Esc gives No as well,
// and anything but Yes returns false.
bool QtMessageBoxes::ask_yes_no(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtMessageBoxes::ask_save_discard_cancel(const QString& title, const QString& text) {
    // The texts are set here: without the toolkit's Japanese catalogue they would be English.
    const std::array<std::pair<QMessageBox::StandardButton, QString>, 3> buttons = {{
        {QMessageBox::Save, Ui::tr("保存")},
        {QMessageBox::Discard, Ui::tr("破棄")},
        {QMessageBox::Cancel, Ui::tr("キャンセル")},
    }};
    // The buttons here must match the table above: button() returns null for one the box does not
    // have, and setText would then be called on null.
    QMessageBox box(QMessageBox::Warning, title, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    box.setTextFormat(Qt::PlainText);
    for (const auto& [button, label] : buttons) box.button(button)->setText(label);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // Whatever is not Save or Discard, including the box being closed, ends as Cancel, so nothing
    // is saved or lost by accident.
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
    }
}

QString QtMessageBoxes::choose_folder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent_, title, start);
}

}  // namespace quorvel
