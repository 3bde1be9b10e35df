#include "app/history_sheet.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <array>
#include <exception>
#include <string>

#include "app/plain_text.h"
#include "app/ui_text.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {
constexpr int HEADER_HEIGHT_PX = 30;
constexpr int DEFAULT_COLUMN_WIDTH_PX = 200;
constexpr std::array<int, 3> COLUMN_WIDTHS_PX = {180, 350, 150};
}  // namespace

QTableWidget* make_history_sheet(QWidget* parent) {
    auto* sheet = new QTableWidget(0, static_cast<int>(COLUMN_WIDTHS_PX.size()), parent);
    sheet->setHorizontalHeaderLabels({Ui::tr("日時"), Ui::tr("読取データ"), Ui::tr("コード種別")});
    sheet->horizontalHeader()->setFixedHeight(HEADER_HEIGHT_PX);
    sheet->horizontalHeader()->setDefaultSectionSize(DEFAULT_COLUMN_WIDTH_PX);
    sheet->horizontalHeader()->setStretchLastSection(false);
    sheet->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sheet->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    sheet->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The history is a record of what was read: a cell edited here would no longer match the
    // CSV log. Tab leaves the table instead of walking its cells.
    sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sheet->setTabKeyNavigation(false);
    for (std::size_t i = 0; i < COLUMN_WIDTHS_PX.size(); ++i)
        sheet->setColumnWidth(static_cast<int>(i), COLUMN_WIDTHS_PX[i]);
    // The three widths add up to more than the table has at the window's default size, which
    // cut "コード種別" off behind a horizontal scroll bar. The data column takes what the other
    // two leave, so every column shows and the table still ends at its last column.
    sheet->horizontalHeader()->setSectionResizeMode(HISTORY_DATA_COLUMN, QHeaderView::Stretch);
    return sheet;
}

void add_to_sheet(QTableWidget& sheet, std::string_view timestamp, std::string_view data,
                  std::string_view label) {
    const int row = sheet.rowCount();
    sheet.insertRow(row);
    int column = 0;
    for (std::string_view text : {timestamp, data, label}) {
        auto* item = new QTableWidgetItem(shown_text(text, LineFeeds::Show));
        item->setData(PUBLISHED_TEXT_ROLE,
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        sheet.setItem(row, column++, item);
    }

    try {
        // Selecting moves the current cell, which scrolls on its own: select first, then put the
        // horizontal position back after the vertical scroll.
        const int horizontal = sheet.horizontalScrollBar()->value();
        sheet.selectRow(row);
        sheet.scrollToItem(sheet.item(row, 0), QAbstractItemView::EnsureVisible);
        sheet.horizontalScrollBar()->setValue(horizontal);
    } catch (const std::exception& e) {
        diag(std::string("[自動スクロールエラー] ") + e.what());
    }
}

}  // namespace quorvel
