#pragma once

#include <Qt>
#include <string_view>

class QTableWidget;
class QWidget;

namespace quorvel {

inline constexpr int HISTORY_DATA_COLUMN = 1;
// Each cell also holds its text as it was published, for copying: the cell shows controls and
// line breaks as symbols.
inline constexpr int PUBLISHED_TEXT_ROLE = Qt::UserRole;

// The history table: "日時", "読取データ", "コード種別", header 30 px, columns 180/350/150.
QTableWidget* make_history_sheet(QWidget* parent);

// Appends one history row (one inserted row, never a rebuild), scrolls it into view keeping the
// horizontal position, and selects it. The texts are shown as plain text in full.
void add_to_sheet(QTableWidget& sheet, std::string_view timestamp, std::string_view data,
                  std::string_view label);

}  // namespace quorvel
