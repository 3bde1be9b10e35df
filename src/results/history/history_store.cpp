/*
 * Keeps reads as rows of one SQLite table through Qt's SQL classes, looking the connection up by
 * its registered name instead of holding a QSqlDatabase. A store must first be opened, either by
 * open(), which checks the file and creates the table, or by open_to_read(), which attaches to an
 * existing one; before that the row methods give empty or failed results. add() binds the fields
 * of a read to columns and read_of() turns a row back, while the searches share MATCH and
 * like_pattern(). Ids stand for age: a higher id is a later read.
 */
#include "results/history/history_store.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <array>

#include "diagnostics/diagnostic_log.h"
#include "results/settings_location.h"
#include "results/timestamp.h"

namespace quorvel {

namespace {

constexpr const char* DRIVER = "QSQLITE";
// Companion files SQLite keeps beside a database written ahead.
constexpr std::array<const char*, 2> COMPANIONS = {"-wal", "-shm"};

// SQLite gives a new row the id one above the largest in the table, so id order is insertion
// order, which newest() and for_each() sort by. After clear() the numbering starts at 1 again. An
// existing table is left as it is: a column added here does not reach files made earlier.
constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS reads ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL,"
    " data BLOB NOT NULL,"
    " label TEXT NOT NULL,"
    " gs1 INTEGER NOT NULL DEFAULT 0)";
// read_of() fetches the values by position, so the order of these columns and its indexes 0 to 4
// must change together.
constexpr const char* COLUMNS = "SELECT id, time, data, label, gs1 FROM reads";
// One LIKE over the three columns joined by a unit separator (which a search text never holds),
// with the user's text escaped: "%" and "_" in it are plain characters.
constexpr const char* MATCH =
    " WHERE (time || char(31) || CAST(data AS TEXT) || char(31) || label) LIKE ? ESCAPE '\\'";

// The size is passed along, so a NUL inside the text does not end it.
QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds the value bound to MATCH, with "%" at both ends so that the text is found anywhere. The
// backslash is escaped too, being the escape character itself: a search for 50%_a becomes
// %50\%\_a%.
QString like_pattern(const std::string& text) {
    QString escaped;
    for (QChar c : qt(text)) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

StoredRead read_of(const QSqlQuery& q) {
    StoredRead r;
    r.id = q.value(0).toLongLong();
    r.timestamp_text = q.value(1).toString().toStdString();
    // The data is taken as bytes with their length, not through QString, so NULs and bytes that
    // are not UTF-8 come back as they were stored.
    const QByteArray data = q.value(2).toByteArray();
    r.data.assign(data.constData(), static_cast<std::size_t>(data.size()));
    r.label = q.value(3).toString().toStdString();
    r.gs1 = q.value(4).toInt() != 0;
    return r;
}

std::string error_of(const QSqlError& e) { return e.text().toStdString(); }

}  // namespace

// Qt registers connections by name for the whole program, so two stores open at the same time need
// different names; otherwise one would replace or remove the connection of the other.
HistoryStore::HistoryStore(std::string connection_name) : connection_(std::move(connection_name)) {}

HistoryStore::~HistoryStore() { close(); }

void HistoryStore::close() {
    if (!QSqlDatabase::contains(qt(connection_))) return;
    {
        // The false keeps Qt from opening the connection just to close it. The inner block ends
        // the life of this handle before removeDatabase(), which must not run while a handle or
        // query still uses the connection.
        QSqlDatabase db = QSqlDatabase::database(qt(connection_), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(qt(connection_));
    open_ = false;
}

// Expects the connection to be open already. On failure it leaves the reason in error_ and returns
// false, and open() then treats the file as unusable.
bool HistoryStore::prepare_schema() {
    QSqlDatabase db = QSqlDatabase::database(qt(connection_), false);
    QSqlQuery q(db);
    // A file that is not a database, or a damaged one, fails here rather than at a later read.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
        q.value(0).toString() != QLatin1String("ok")) {
        // When the check ran but found damage there is no SQL error, so the message comes from the
        // first row of its report.
        error_ = q.lastError().isValid()
                     ? error_of(q.lastError())
                     : "integrity check: " + q.value(0).toString().toStdString();
        return false;
    }
    // The WAL mode is recorded in the file, while synchronous holds for this connection only and
    // so is set at each open. With WAL, NORMAL syncs at checkpoints rather than at each commit.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !q.exec(QString::fromLatin1(SCHEMA))) {
        error_ = error_of(q.lastError());
        return false;
    }
    return true;
}

HistoryStore::Opened HistoryStore::open(const std::filesystem::path& file, TimePoint now) {
    close();
    Opened opened;
    std::error_code ec;
    // A failure to create the folder is not handled here: opening the database in it then fails
    // and supplies the error.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Two tries at most: the first on the file as found, the second, after a damaged file was
    // moved away, on a new file under the same name. A second failure is reported and nothing more
    // is moved.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QString::fromLatin1(DRIVER), qt(connection_));
            db.setDatabaseName(QString::fromStdString(file.string()));
            if (!db.isValid()) {
                opened.error = "Qt's SQLite driver is missing (libqt6sql6-sqlite)";
                close();
                return opened;
            }
            if (db.open() && prepare_schema()) {
                open_ = true;
                opened.ok = true;
                return opened;
            }
            // If the database did open, prepare_schema() has already put the reason in error_;
            // only a failed open has to be read from the connection.
            if (!db.isOpen()) error_ = error_of(db.lastError());
        }
        // The connection has to let go of the file before it is renamed, and its name must be free
        // for the next try.
        close();
        // Only a file that is there and unusable is set aside; a folder that cannot be
        // written is reported as it is.
        if (attempt > 0 || !std::filesystem::is_regular_file(file, ec)) break;
        const std::filesystem::path aside =
            file.string() + ".damaged-" + format_local_time(now, "%Y%m%d-%H%M%S");
        std::filesystem::rename(file, aside, ec);
        if (ec) {
            error_ += "; cannot set it aside: " + ec.message();
            break;
        }
        // The companions belong to the moved file; left behind, they would lie beside the new
        // database under its name. Either may be absent, so errors from these renames are ignored.
        for (const char* companion : COMPANIONS)
            std::filesystem::rename(file.string() + companion, aside.string() + companion, ec);
        diag("[履歴] 壊れた履歴データベースを退避しました: " + aside.string() + " (" + error_ +
             ")");
        opened.set_aside = aside;
    }
    opened.error = error_;
    return opened;
}

bool HistoryStore::open_to_read(const std::filesystem::path& file) {
    close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(DRIVER), qt(connection_));
        db.setDatabaseName(QString::fromStdString(file.string()));
        // This has to be set before open() to take effect. Read-only mode also makes an absent
        // file an error instead of creating an empty one.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.isValid() && db.open()) {
            open_ = true;
            return true;
        }
        error_ = db.isValid() ? error_of(db.lastError())
                              : "Qt's SQLite driver is missing (libqt6sql6-sqlite)";
    }
    close();
    return false;
}

std::optional<std::int64_t> HistoryStore::add(const StoredRead& read) {
    if (!open_) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(qt(connection_), false));
    q.prepare(QStringLiteral("INSERT INTO reads (time, data, label, gs1) VALUES (?, ?, ?, ?)"));
    q.addBindValue(qt(read.timestamp_text));
    // Bound as a QByteArray, the data is stored as a BLOB without any text conversion.
    q.addBindValue(QByteArray(read.data.data(), static_cast<qsizetype>(read.data.size())));
    q.addBindValue(qt(read.label));
    q.addBindValue(read.gs1 ? 1 : 0);
    if (!q.exec()) {
        error_ = error_of(q.lastError());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

// All or nothing: add() uses the same named connection, so its inserts fall inside this
// transaction, and the first failure rolls back those before it. The reason add() put in error_
// stays there.
bool HistoryStore::add_all(const std::vector<StoredRead>& reads) {
    if (!open_) return false;
    QSqlDatabase db = QSqlDatabase::database(qt(connection_), false);
    if (!db.transaction()) {
        error_ = error_of(db.lastError());
        return false;
    }
    for (const StoredRead& r : reads)
        if (!add(r)) {
            db.rollback();
            return false;
        }
    if (!db.commit()) {
        error_ = error_of(db.lastError());
        return false;
    }
    return true;
}

// 0 can also mean a closed store or a failed query; only the failed query sets error_.
std::int64_t HistoryStore::count(const HistoryFilter& filter) const {
    if (!open_) return 0;
    QSqlQuery q(QSqlDatabase::database(qt(connection_), false));
    q.prepare(QStringLiteral("SELECT count(*) FROM reads") +
              (filter.text.empty() ? QString() : QString::fromLatin1(MATCH)));
    if (!filter.text.empty()) q.addBindValue(like_pattern(filter.text));
    if (!q.exec() || !q.next()) {
        error_ = error_of(q.lastError());
        return 0;
    }
    return q.value(0).toLongLong();
}

std::vector<StoredRead> HistoryStore::newest(const HistoryFilter& filter, std::int64_t before_id,
                                             int limit) const {
    std::vector<StoredRead> rows;
    if (!open_ || limit <= 0) return rows;
    QString sql = QString::fromLatin1(COLUMNS);
    // The always-true WHERE 1 lets the id condition follow with AND whether or not there is a text
    // to search for.
    sql += filter.text.empty() ? QStringLiteral(" WHERE 1") : QString::fromLatin1(MATCH);
    if (before_id > 0) sql += QStringLiteral(" AND id < ?");
    // Descending order makes LIMIT pick the newest rows, and the reversal at the end puts them
    // oldest first. With ids 1 to 10, before_id 8 and limit 3, the query gives 7, 6, 5 and the
    // caller gets 5, 6, 7.
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    QSqlQuery q(QSqlDatabase::database(qt(connection_), false));
    q.setForwardOnly(true);
    q.prepare(sql);
    // Placeholders are filled by position, so the binds follow the SQL text: pattern, id, limit,
    // the first two only when their condition was added.
    if (!filter.text.empty()) q.addBindValue(like_pattern(filter.text));
    if (before_id > 0) q.addBindValue(static_cast<qlonglong>(before_id));
    q.addBindValue(limit);
    if (!q.exec()) {
        error_ = error_of(q.lastError());
        return rows;
    }
    while (q.next()) rows.push_back(read_of(q));
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<StoredRead> HistoryStore::with_ids(const std::vector<std::int64_t>& ids) const {
    std::vector<StoredRead> rows;
    if (!open_) return rows;
    QSqlQuery q(QSqlDatabase::database(qt(connection_), false));
    // Prepared once and run again for each id. An id without a row is skipped, so the result can
    // be shorter than the list, and an id given twice yields its row twice.
    q.prepare(QString::fromLatin1(COLUMNS) + QStringLiteral(" WHERE id = ?"));
    for (std::int64_t id : ids) {
        q.bindValue(0, static_cast<qlonglong>(id));
        if (q.exec() && q.next()) rows.push_back(read_of(q));
    }
    std::sort(rows.begin(), rows.end(),
              [](const StoredRead& a, const StoredRead& b) { return a.id < b.id; });
    return rows;
}

// Hands rows over one at a time instead of collecting them, so a long history need not fit in
// memory. The stop flag is looked at before each row; rows already passed to the callback are not
// taken back when it ends early.
bool HistoryStore::for_each(const HistoryFilter& filter,
                            const std::function<void(const StoredRead&)>& each,
                            const std::atomic<bool>* stop) const {
    if (!open_) return false;
    QSqlQuery q(QSqlDatabase::database(qt(connection_), false));
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(COLUMNS) +
              (filter.text.empty() ? QString() : QString::fromLatin1(MATCH)) +
              QStringLiteral(" ORDER BY id"));
    if (!filter.text.empty()) q.addBindValue(like_pattern(filter.text));
    if (!q.exec()) {
        error_ = error_of(q.lastError());
        return false;
    }
    while (q.next()) {
        if (stop && *stop) {
            error_ = "stopped";
            return false;
        }
        each(read_of(q));
    }
    // next() returns false both at the end of the rows and on an error in between; the last error
    // tells them apart, so a partial run is not reported as complete.
    if (q.lastError().isValid()) {
        error_ = error_of(q.lastError());
        return false;
    }
    return true;
}

bool HistoryStore::clear() {
    if (!open_) return false;
    QSqlQuery q(QSqlDatabase::database(qt(connection_), false));
    if (!q.exec(QStringLiteral("DELETE FROM reads"))) {
        error_ = error_of(q.lastError());
        return false;
    }
    return true;
}

std::filesystem::path default_history_path() { return default_data_path(HistoryStore::FILE_NAME); }

}  // namespace quorvel
