#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/history_export_job.h"
#include "app/status_line.h"
#include "model/clock.h"
#include "results/history/history_store.h"
#include "results/history_export.h"
#include "results/publication.h"
#include "results/settings.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quorvel {

class MessageBoxes;

// Where a history row keeps its read besides the cells: the stored id (0: not stored), the data
// as published and the GS1 mark, for export.
inline constexpr int HISTORY_ID_ROLE = Qt::UserRole + 1;
inline constexpr int HISTORY_DATA_ROLE = Qt::UserRole + 2;
inline constexpr int HISTORY_GS1_ROLE = Qt::UserRole + 3;

// The history table's lasting side: keeps each read in the history store while "履歴を保存" is
// on, shows the stored reads after a restart (the newest page at once, older pages as the
// table is scrolled to its top), and the search field and "エクスポート…" above the table.
// Restored rows go to the table only: the repeat memory never sees them.
class HistoryKeeper : public QObject {
  public:
    // Rows fetched at a time from the store.
    static constexpr int PAGE_ROWS = 500;
    // A pause in typing before the search runs.
    static constexpr int SEARCH_DELAY_MS = 250;

    struct Parts {
        QTableWidget& sheet;
        const Settings& settings;
        MessageBoxes& boxes;
        Clock& clock;
        std::function<void(const QString&)> status;  // empty text: nothing to say
        // How an export goes: under way, done, or (empty text) nothing to say.
        std::function<void(const QString&, StatusKind)> export_status = {};
    };
    // No file: nothing is kept, and search filters the table's rows.
    HistoryKeeper(Parts parts, const std::filesystem::path& file);
    ~HistoryKeeper() override;

    // The search field and the export button, to be placed above the table.
    QWidget* search_bar() const { return bar_; }
    QLineEdit& search_field() const { return *search_; }
    QPushButton& export_button() const { return *export_button_; }

    // A new read: stored while keeping is on, and added as a row when it matches the search.
    void add(const PublishedRead& read);
    // "履歴クリア" answered yes: the table and the stored history.
    void clear();
    // Runs the search in the field now (the field runs it after a pause in typing).
    void search_now();
    // Starts writing the selected rows, or every row the search shows (also those not loaded
    // yet), to `file` on a thread of its own; the window keeps answering meanwhile, the export
    // button waits, and the status line tells how far it is. `done` gets the failure's text, or
    // nothing, on this thread; without it a failure is shown in a message box. False: an export
    // is running already, and nothing was started.
    bool start_export(const std::filesystem::path& file, ExportFormat format,
                      bool selected_only = false,
                      std::function<void(const std::optional<std::string>&)> done = {});
    bool exporting() const { return job_ != nullptr; }
    // start_export, waiting for its end while events go on being handled. Returns the
    // failure's text, or nothing.
    std::optional<std::string> export_to(const std::filesystem::path& file, ExportFormat format,
                                         bool selected_only = false);
    // Asks for a file (and, with rows selected, whether to write only those) and exports
    // ("エクスポート…").
    void export_with_dialog();

    const HistoryStore& store() const { return store_; }
    // Loads the page above the rows shown, as scrolling to the top does. False: none left.
    bool load_older();

  private:
    void add_row(const StoredRead& read, const std::string& shown, bool at_top = false);
    void show_newest_page();
    bool searching_store() const;
    bool matches(const StoredRead& read) const;
    void filter_rows();
    std::vector<StoredRead> selected_rows() const;
    void export_ended(const HistoryExportJob::Outcome& outcome);
    void export_status(const QString& text, StatusKind kind) const;

    Parts parts_;
    HistoryStore store_;
    QWidget* bar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QTimer search_timer_;
    HistoryFilter filter_;
    std::int64_t oldest_shown_id_ = 0;  // 0: nothing from the store shown
    bool older_left_ = false;
    bool loading_ = false;  // rows are being put in: the scroll bar's moves are not the user's
    // Reads shown that are not in the store (keeping was off): the search then filters the
    // table's rows, so that none of them drops out of view.
    bool unstored_rows_ = false;
    std::filesystem::path file_;  // the history file; empty: none
    std::unique_ptr<HistoryExportJob> job_;  // the export under way
    std::function<void(const std::optional<std::string>&)> export_done_;
};

}  // namespace quorvel
