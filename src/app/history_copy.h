#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QTableWidget;

namespace quorvel {

// What a copy of history rows puts on the clipboard.
enum class RowCopy {
    Data,  // the data alone, one line per row
    Rows,  // date, data and type separated by tabs, one line per row, as a spreadsheet pastes it
};

// The selected rows of the history table in that form, oldest first. Texts are the reads as they
// were published (not as the cells show them).
QString copied_rows(const QTableWidget& sheet, RowCopy form);

// Copying from the history table: Ctrl+C copies the data of the selected rows, the context menu
// offers both forms, and a double-click copies the data of the row clicked. `copied` hears how
// many rows went to the clipboard, for the user to see that something happened.
class HistoryCopy final : public QObject {
    Q_OBJECT
  public:
    explicit HistoryCopy(QTableWidget& sheet, std::function<void(int rows)> copied = {});

    void copy(RowCopy form) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show_menu(const QPoint& where);

    QTableWidget& sheet_;
    std::function<void(int)> copied_;
};

}  // namespace quorvel
