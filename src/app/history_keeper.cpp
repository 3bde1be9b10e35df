/*
 * Ties the history table to the stored history and to the search and export controls above it. A
 * new read goes to the store first, which gives it an id, and then to a table row whose item roles
 * carry the read for search and export. searching_store() decides whether those work from the
 * store or from the table's rows. loading_ keeps the code's own scrolling from fetching older
 * pages. An export runs in a HistoryExportJob whose reports come back through this object's event
 * loop, and job_ is set until its end is handled.
 */
#include "app/history_keeper.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "app/error_words.h"
#include "app/history_sheet.h"
#include "app/message_boxes.h"
#include "app/plain_text.h"
#include "app/ui_text.h"
#include "platform/files.h"
#include "results/read_forms.h"

namespace quorvel {

namespace {

constexpr int TIME_COLUMN = 0;
constexpr int LABEL_COLUMN = 2;

// The length is passed along, so a zero byte inside a read does not cut the text short.
QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A count of rows as the status line gives it: "100,000".
QString row_count(std::int64_t rows) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(static_cast<qlonglong>(rows));
}

// For the data column callers pass text already shaped for display, so there this role holds that
// text; the raw bytes are kept in HISTORY_DATA_ROLE on the time cell.
QTableWidgetItem* cell(const std::string& text) {
    auto* item = new QTableWidgetItem(shown_text(text, LineFeeds::Show));
    item->setData(PUBLISHED_TEXT_ROLE, qt(text));
    return item;
}

// The read a row holds, as it was published.
StoredRead read_in_row(const QTableWidget& sheet, int row) {
    StoredRead r;
    const QTableWidgetItem* time = sheet.item(row, TIME_COLUMN);
    const QTableWidgetItem* label = sheet.item(row, LABEL_COLUMN);
    if (!time || !label) return r;
    r.id = time->data(HISTORY_ID_ROLE).toLongLong();
    r.timestamp_text = time->data(PUBLISHED_TEXT_ROLE).toString().toStdString();
    // The data travels as bytes because a QString would not give back bytes that are not valid
    // UTF-8.
    const QByteArray data = time->data(HISTORY_DATA_ROLE).toByteArray();
    r.data.assign(data.constData(), static_cast<std::size_t>(data.size()));
    r.label = label->data(PUBLISHED_TEXT_ROLE).toString().toStdString();
    r.gs1 = time->data(HISTORY_GS1_ROLE).toBool();
    return r;
}

// The time cell must already be in place, as it is used without a test; both callers fill the row
// first.
void mark_row(QTableWidget& sheet, int row, const StoredRead& read) {
    QTableWidgetItem* time = sheet.item(row, TIME_COLUMN);
    time->setData(HISTORY_ID_ROLE, static_cast<qlonglong>(read.id));
    time->setData(HISTORY_DATA_ROLE,
                  QByteArray(read.data.data(), static_cast<qsizetype>(read.data.size())));
    time->setData(HISTORY_GS1_ROLE, read.gs1);
}

}  // namespace

namespace {
// Each keeper's database connection has a name of its own (tests make several windows).
int next_connection = 0;
}  // namespace

HistoryKeeper::HistoryKeeper(Parts parts, const std::filesystem::path& file)
    : parts_(std::move(parts)), store_("quorvel-history-" + std::to_string(++next_connection)) {
    // The bar belongs to the table's parent widget, and the field and button belong to the bar.
    bar_ = new QWidget(parts_.sheet.parentWidget());
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(bar_);
    search_->setPlaceholderText(Ui::tr("検索（データ・コード種別・日時）"));
    search_->setClearButtonEnabled(true);
    row->addWidget(search_, 1);
    export_button_ = new QPushButton(Ui::tr("エクスポート…"), bar_);
    row->addWidget(export_button_);

    search_timer_.setSingleShot(true);
    search_timer_.setInterval(SEARCH_DELAY_MS);
    connect(&search_timer_, &QTimer::timeout, this, [this] { search_now(); });
    // start() on a running timer begins the wait again: keys at 0, 100 and 200 ms give one search
    // at 450 ms.
    connect(search_, &QLineEdit::textChanged, this, [this] { search_timer_.start(); });
    connect(export_button_, &QPushButton::clicked, this, [this] { export_with_dialog(); });
    connect(parts_.sheet.verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!loading_ && value == parts_.sheet.verticalScrollBar()->minimum()) load_older();
    });

    // The controls are connected before this return, so search and export also work on a table
    // that has no history file.
    if (file.empty()) return;
    file_ = file;
    const HistoryStore::Opened opened = store_.open(file, parts_.clock.now());
    if (!opened.set_aside.empty())
        parts_.boxes.information(Ui::tr("履歴"),
                                 Ui::tr("履歴のデータベースが壊れていたため読み込めませんでした。"
                                        "元のファイルを %1 に退避し、新しい履歴を始めます。")
                                     .arg(qt(opened.set_aside.string())));
    if (!opened.ok) {
        parts_.status(Ui::tr("履歴を保存できません: %1").arg(qt(opened.error)));
        return;
    }
    show_newest_page();
}

// An export still running is stopped first: its thread reads the history file.
HistoryKeeper::~HistoryKeeper() { job_.reset(); }

// Unlike add_to_sheet(), this neither selects the row nor scrolls to it, so loading a page leaves
// the selection to the user.
void HistoryKeeper::add_row(const StoredRead& read, const std::string& shown, bool at_top) {
    QTableWidget& sheet = parts_.sheet;
    const int row = at_top ? 0 : sheet.rowCount();
    sheet.insertRow(row);
    sheet.setItem(row, TIME_COLUMN, cell(read.timestamp_text));
    sheet.setItem(row, HISTORY_DATA_COLUMN, cell(shown));
    sheet.setItem(row, LABEL_COLUMN, cell(read.label));
    mark_row(sheet, row, read);
}

void HistoryKeeper::show_newest_page() {
    QTableWidget& sheet = parts_.sheet;
    loading_ = true;
    sheet.setRowCount(0);
    // An id of 0 sets no upper bound, so this is the latest page. Rows come oldest first, which
    // makes front() the point where the next older page ends.
    const std::vector<StoredRead> rows = store_.newest(filter_, 0, PAGE_ROWS);
    sheet.setUpdatesEnabled(false);
    for (const StoredRead& r : rows) add_row(r, shown_data(r.data, r.gs1));
    sheet.setUpdatesEnabled(true);
    oldest_shown_id_ = rows.empty() ? 0 : rows.front().id;
    // A full page is taken to mean that more may follow. With 1,200 stored reads the pages hold
    // 500, 500 and 200, and the last one ends the loading. With exactly 1,000, a third fetch finds
    // nothing and ends it.
    older_left_ = static_cast<int>(rows.size()) == PAGE_ROWS;
    // The newest in view; older pages wait until the user scrolls up.
    sheet.scrollToBottom();
    loading_ = false;
}

bool HistoryKeeper::load_older() {
    if (!older_left_ || oldest_shown_id_ == 0) return false;
    const std::vector<StoredRead> rows = store_.newest(filter_, oldest_shown_id_, PAGE_ROWS);
    older_left_ = static_cast<int>(rows.size()) == PAGE_ROWS;
    if (rows.empty()) return false;
    QTableWidget& sheet = parts_.sheet;
    QScrollBar& bar = *sheet.verticalScrollBar();
    // The distance from the bottom does not change when rows are added on top. At value 0 of 9,000
    // it is 9,000; if the new rows raise the maximum to 24,000, the bar goes to 15,000, where the
    // same rows are.
    const int from_bottom = bar.maximum() - bar.value();
    loading_ = true;
    sheet.setUpdatesEnabled(false);
    // Each row goes in at the top, so the page is walked from newest to oldest: ids 600 down to
    // 101 end up with 101 in the first row.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        add_row(*it, shown_data(it->data, it->gs1), true);
    sheet.setUpdatesEnabled(true);
    oldest_shown_id_ = rows.front().id;
    // The rows that were in view stay in view.
    bar.setValue(bar.maximum() - from_bottom);
    loading_ = false;
    return true;
}

// Asking the store rebuilds the table from it, which would lose rows that exist only in the table.
// One unstored read therefore switches search and export to the table's rows until clear() resets
// the flag.
bool HistoryKeeper::searching_store() const { return store_.is_open() && !unstored_rows_; }

// Compares the published data, not the symbols in the cell. An empty search matches every read.
bool HistoryKeeper::matches(const StoredRead& read) const {
    if (filter_.text.empty()) return true;
    const QString text = qt(filter_.text);
    return qt(read.timestamp_text).contains(text, Qt::CaseInsensitive) ||
           qt(read.data).contains(text, Qt::CaseInsensitive) ||
           qt(read.label).contains(text, Qt::CaseInsensitive);
}

void HistoryKeeper::add(const PublishedRead& read) {
    StoredRead stored{0, read.timestamp_text, read.data, read.label, read.gs1};
    // The setting is looked up for each read, so a change applies from the next one. Id 0 marks a
    // read that was not stored, whether keeping was off, no store was open or the write failed.
    if (store_.is_open() && parts_.settings.reads.keep_history) {
        if (auto id = store_.add(stored)) {
            stored.id = *id;
            parts_.status({});
        } else {
            unstored_rows_ = true;
            parts_.status(Ui::tr("履歴を保存できませんでした: %1").arg(qt(store_.last_error())));
        }
    } else {
        unstored_rows_ = true;
    }
    const bool shown = matches(stored);
    // A read the search hides is in the store; without the store it waits hidden in the table.
    if (!shown && stored.id != 0) return;
    // This appends at the end, so the new row is the last one. It also selects the row, even one
    // that is hidden a few lines below.
    add_to_sheet(parts_.sheet, read.timestamp_text, read.shown_text(), read.label);
    const int row = parts_.sheet.rowCount() - 1;
    mark_row(parts_.sheet, row, stored);
    // Which engines read it, on how many views: the evidence that made it a row.
    if (!read.why.empty())
        for (int column = 0; column < parts_.sheet.columnCount(); ++column)
            if (QTableWidgetItem* item = parts_.sheet.item(row, column))
                item->setToolTip(qt(read.why));
    // The first stored read in an empty table becomes the lower edge for load_older(); an unstored
    // one leaves the mark at 0.
    if (oldest_shown_id_ == 0) oldest_shown_id_ = stored.id;
    if (!shown) parts_.sheet.setRowHidden(row, true);
}

void HistoryKeeper::clear() {
    // Emptying the table can move the scroll bar to its minimum, which would otherwise fetch older
    // rows in the middle of clearing.
    loading_ = true;
    parts_.sheet.setRowCount(0);
    loading_ = false;
    oldest_shown_id_ = 0;
    older_left_ = false;
    unstored_rows_ = false;
    if (store_.is_open() && !store_.clear())
        parts_.status(
            Ui::tr("保存された履歴を消去できませんでした: %1").arg(qt(store_.last_error())));
}

void HistoryKeeper::filter_rows() {
    QTableWidget& sheet = parts_.sheet;
    for (int row = 0; row < sheet.rowCount(); ++row)
        sheet.setRowHidden(row, !matches(read_in_row(sheet, row)));
}

void HistoryKeeper::search_now() {
    search_timer_.stop();
    // The filter is kept in both cases, since matches() tests later reads against it and
    // load_older() passes it to the store.
    filter_.text = search_->text().toStdString();
    if (searching_store())
        show_newest_page();
    else
        filter_rows();
}

std::vector<StoredRead> HistoryKeeper::selected_rows() const {
    std::vector<int> rows;
    if (const QItemSelectionModel* selection = parts_.sheet.selectionModel())
        for (const QModelIndex& index : selection->selectedRows()) rows.push_back(index.row());
    // The selection need not be in table order; sorting by row gives oldest first. Hidden rows are
    // then left out, as a row can be selected and hidden at once.
    std::sort(rows.begin(), rows.end());
    std::vector<StoredRead> reads;
    for (int row : rows)
        if (!parts_.sheet.isRowHidden(row)) reads.push_back(read_in_row(parts_.sheet, row));
    return reads;
}

bool HistoryKeeper::start_export(const std::filesystem::path& file, ExportFormat format,
                                 bool selected_only,
                                 std::function<void(const std::optional<std::string>&)> done) {
    if (job_) return false;
    HistoryExportJob::Rows rows;
    // An empty store_file tells the job to use the given rows. With nothing selected, the export
    // therefore holds only what export_head() gives.
    if (selected_only) {
        rows.given = selected_rows();
    } else if (searching_store()) {
        rows.store_file = file_;
        rows.filter = filter_;
    } else {
        for (int row = 0; row < parts_.sheet.rowCount(); ++row)
            if (!parts_.sheet.isRowHidden(row))
                rows.given.push_back(read_in_row(parts_.sheet, row));
    }
    export_done_ = std::move(done);
    export_button_->setEnabled(false);
    export_status(Ui::tr("履歴をエクスポート中…"), StatusKind::InProgress);
    // The hooks are delivered as queued calls on this object's thread, so neither can run before
    // job_ is assigned, however quickly the worker finishes.
    job_ = std::make_unique<HistoryExportJob>(
        *this, std::move(rows), file, format,
        HistoryExportJob::Hooks{
            [this](std::int64_t done_rows, std::int64_t total) {
                export_status(Ui::tr("履歴をエクスポート中… %1 / %2 行")
                                  .arg(row_count(done_rows), row_count(total)),
                              StatusKind::InProgress);
            },
            [this](const HistoryExportJob::Outcome& outcome) { export_ended(outcome); }});
    return true;
}

void HistoryKeeper::export_ended(const HistoryExportJob::Outcome& outcome) {
    // The outcome belongs to the posted call and not to the job, so it stays valid here. Letting
    // the job go first also allows the callback below to start another export.
    job_.reset();
    export_button_->setEnabled(true);
    if (outcome.error) {
        export_status({}, StatusKind::Information);
    } else {
        export_status(Ui::tr("%1 行を %2 にエクスポートしました")
                          .arg(row_count(outcome.rows), qt(outcome.file.string())),
                      StatusKind::Information);
    }
    // The callback is taken out before it is called; if it starts a new export, the callback
    // stored for that one is not wiped.
    if (auto done = std::exchange(export_done_, nullptr)) {
        done(outcome.error);
    } else if (outcome.error) {
        parts_.boxes.error(Ui::tr("エクスポート"),
                           Ui::tr("エクスポートできませんでした: %1\n"
                                  "書き出し先のファイルも履歴も変更していません。")
                               .arg(error_in_words(*outcome.error)));
    }
}

void HistoryKeeper::export_status(const QString& text, StatusKind kind) const {
    if (parts_.export_status) parts_.export_status(text, kind);
}

std::optional<std::string> HistoryKeeper::export_to(const std::filesystem::path& file,
                                                    ExportFormat format, bool selected_only) {
    std::optional<std::string> result;
    bool ended = false;
    // The callback refers to these locals, so this function must not return before it has run. The
    // nested loop is what delivers the job's queued reports meanwhile.
    QEventLoop wait;
    if (!start_export(file, format, selected_only,
                      [&](const std::optional<std::string>& error) {
                          result = error;
                          ended = true;
                          wait.quit();
                      }))
        return std::string("an export is running already");
    if (!ended) wait.exec();
    return result;
}

void HistoryKeeper::export_with_dialog() {
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString jsonl = QStringLiteral("JSON Lines (*.jsonl)");
    QString chosen_filter;
    const QString path = QFileDialog::getSaveFileName(
        parts_.sheet.window(), Ui::tr("エクスポート"), QStringLiteral("quorvel_history.csv"),
        csv + QStringLiteral(";;") + jsonl, &chosen_filter);
    if (path.isEmpty()) return;
    // A new read is selected as it comes, so a selection is not always the user's choice.
    const std::size_t selected = selected_rows().size();
    const bool selected_only =
        selected > 0 &&
        parts_.boxes.ask_yes_no(Ui::tr("エクスポート"),
                                Ui::tr("選択中の %1 行だけを書き出しますか？\n"
                                       "「いいえ」: 検索で表示中のすべての行を書き出します。")
                                    .arg(selected));
    // Either sign is enough: a name ending in .jsonl gives JSON Lines under the CSV filter too,
    // and the JSON Lines filter gives it whatever the name ends in.
    const ExportFormat format = chosen_filter == jsonl || path.endsWith(QStringLiteral(".jsonl"))
                                    ? ExportFormat::JsonLines
                                    : ExportFormat::Csv;
    // No callback is passed, so export_ended() reports a failure in a message box.
    start_export(path.toStdString(), format, selected_only);
}

}  // namespace quorvel
