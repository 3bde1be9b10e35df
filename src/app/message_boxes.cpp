#include "app/message_boxes.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quorvel {

namespace {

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

bool QtMessageBoxes::ask_yes_no(const QString& title, const QString& text) {
    return show_box(parent_, QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtMessageBoxes::choose_folder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent_, title, start);
}

}  // namespace quorvel
