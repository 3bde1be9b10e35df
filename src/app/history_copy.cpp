/*
 * Copies history rows to the clipboard on Ctrl+C, from the context menu or on a double click. The
 * text comes from the role that holds the published text, not from what the cells display. Ctrl+C
 * and the menu work on the selection through copy(), while a double click takes the clicked row
 * directly; after a copy the callback, if set, receives the number of rows.
 */
#include "app/history_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>
#include <set>

#include "app/history_sheet.h"
#include "app/ui_text.h"

namespace quorvel {

namespace {

// A spreadsheet takes a pasted field in double quotes as one cell, tabs and line breaks inside
// it included; a quote inside is doubled.
QString tsv_field(const QString& text) {
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: a"b
    // becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString published_text(const QTableWidget& sheet, int row, int column) {
    const QTableWidgetItem* item = sheet.item(row, column);
    // A cell without an item counts as empty text, which keeps the later columns of the row in
    // place.
    return item ? item->data(PUBLISHED_TEXT_ROLE).toString() : QString();
}

QString copied_row(const QTableWidget& sheet, int row, RowCopy form) {
    // The data alone goes out unquoted, with its tabs and line breaks as they are.
    if (form == RowCopy::Data) return published_text(sheet, row, HISTORY_DATA_COLUMN);
    QStringList fields;
    for (int column = 0; column < sheet.columnCount(); ++column)
        fields << tsv_field(published_text(sheet, row, column));
    return fields.join(QLatin1Char('\t'));
}

}  // namespace

QString copied_rows(const QTableWidget& sheet, RowCopy form) {
    // The set reduces selected cells to rows, without repeats and from top to bottom: cells in
    // rows 5, 2 and 2 give rows 2 and 5.
    std::set<int> rows;
    for (const QModelIndex& index : sheet.selectionModel()->selectedIndexes())
        rows.insert(index.row());
    QStringList lines;
    for (int row : rows) lines << copied_row(sheet, row, form);
    return lines.join(QLatin1Char('\n'));
}

// The table becomes the parent and deletes this object, so the reference to it stays valid.
HistoryCopy::HistoryCopy(QTableWidget& sheet, std::function<void(int)> copied)
    : QObject(&sheet), sheet_(sheet), copied_(std::move(copied)) {
    sheet_.installEventFilter(this);
    sheet_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&sheet_, &QWidget::customContextMenuRequested, this, &HistoryCopy::show_menu);
    connect(&sheet_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        QGuiApplication::clipboard()->setText(published_text(sheet_, row, HISTORY_DATA_COLUMN));
        if (copied_) copied_(1);
    });
}

void HistoryCopy::copy(RowCopy form) const {
    // Without a selection the clipboard keeps its content instead of being overwritten with empty
    // text.
    if (!sheet_.selectionModel()->hasSelection()) return;
    QGuiApplication::clipboard()->setText(copied_rows(sheet_, form));
    if (!copied_) return;
    std::set<int> rows;
    for (const QModelIndex& index : sheet_.selectionModel()->selectedIndexes())
        rows.insert(index.row());
    copied_(static_cast<int>(rows.size()));
}

bool HistoryCopy::eventFilter(QObject* watched, QEvent* event) {
    // The table's own Ctrl+C copies the one current cell as it is shown.
    if (watched == &sheet_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copy(RowCopy::Data);
        // Marking the key as handled stops the table from running its own copy and replacing the
        // clipboard text.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HistoryCopy::show_menu(const QPoint& where) {
    QMenu menu(&sheet_);
    QAction* data = menu.addAction(Ui::tr("データをコピー"), [this] { copy(RowCopy::Data); });
    // The action lives as long as the open menu, so this mainly shows the key; eventFilter does
    // the work for the table.
    data->setShortcut(QKeySequence::Copy);
    menu.addAction(Ui::tr("行をコピー（日時・データ・種別）"), [this] { copy(RowCopy::Rows); });
    const bool any = sheet_.selectionModel()->hasSelection();
    for (QAction* action : menu.actions()) action->setEnabled(any);
    // The position arrives in viewport coordinates, hence the mapping. exec returns once the menu
    // is closed, so the menu can be a local variable.
    menu.exec(sheet_.viewport()->mapToGlobal(where));
}

}  // namespace quorvel
