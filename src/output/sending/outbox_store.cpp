/*
 * Keeps the queue of unsent reads in an SQLite file, through the one connection in db_. The
 * constructor opens the file, sets a damaged one aside and makes the tables. After that add()
 * appends, oldest() reads in order of seq without removing, and remove() deletes by seq. The lease
 * on draining the queue is a row in the same file, so separate programs see it. A statement that
 * fails to prepare or run throws OutboxError.
 */
#include "output/sending/outbox_store.h"

#include <sqlite3.h>

#include <memory>

#include "results/timestamp.h"

namespace quorvel {

namespace {

// The schema this program writes; a file with another is not taken for an outbox.
constexpr int SCHEMA_VERSION = 1;
// How long a connection waits for another (the courier, a scan run) to finish writing.
constexpr int BUSY_TIMEOUT_MS = 10000;

// AUTOINCREMENT never gives a seq out twice, so a late remove() cannot hit a newer row. UNIQUE on
// id lets add() ignore repeats, and the CHECK keeps courier to a single row, the one take_lease()
// competes for.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS reads (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    queued_ms INTEGER NOT NULL,
    body BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS courier (
    one INTEGER PRIMARY KEY CHECK (one = 1),
    holder TEXT NOT NULL,
    until_ms INTEGER NOT NULL
);
)sql";

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Whole milliseconds since 1970; a finer part is cut off, so a time read back may be slightly
// earlier than the one stored.
std::int64_t to_ms(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::system_clock::time_point from_ms(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

std::string damaged_name(const std::filesystem::path& path) {
    return path.filename().string() + ".damaged-" +
           format_local_time(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
}

// Only these two codes move a file aside. A locked file, a full disk or another schema version
// leaves it where it is.
bool is_damage(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; }

}  // namespace

// At most two attempts: damage found in the first moves the file away, and the second starts a
// fresh one. A failure in the second, or one that is not damage, goes to the caller.
OutboxStore::OutboxStore(const std::filesystem::path& path, std::filesystem::path* set_aside)
    : path_(path) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            open_schema();
            return;
        } catch (const OutboxError&) {
            // Read before the connection closes. The mask reduces an extended code to its primary
            // one: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11, SQLITE_CORRUPT.
            const int code = db_ ? sqlite3_extended_errcode(db_) & 0xff : SQLITE_CANTOPEN;
            // The destructor does not run when a constructor throws, so the connection is closed
            // here; the rename below also needs it closed.
            sqlite3_close(db_);
            db_ = nullptr;
            if (attempt > 0 || !is_damage(code)) throw;
        }
        // Never overwritten: what it holds may still be wanted, so it goes aside and is named.
        const std::filesystem::path aside = path.parent_path() / damaged_name(path);
        std::filesystem::rename(path, aside, ec);
        if (ec)
            throw OutboxError("the outbox " + path.string() +
                              " is damaged and cannot be "
                              "moved aside: " +
                              ec.message());
        // SQLite finds these by the database's name, so left behind they would be taken for the
        // fresh file's own.
        for (const char* suffix : {"-wal", "-shm"})
            std::filesystem::remove(path.string() + suffix, ec);
        if (set_aside) *set_aside = aside;
    }
}

OutboxStore::~OutboxStore() { sqlite3_close(db_); }

void OutboxStore::open_schema() {
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        throw OutboxError("cannot open the outbox " + path_.string() + ": " +
                          (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    // Set before the first statement, since the switch to WAL may already have to wait for another
    // connection.
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
    execute("PRAGMA journal_mode=WAL");
    // A read is in the outbox once add() returns, even across a power cut.
    execute("PRAGMA synchronous=FULL");
    Statement version(nullptr, sqlite3_finalize);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &raw, nullptr) != SQLITE_OK)
        throw OutboxError(sqlite3_errmsg(db_));
    version.reset(raw);
    // A new file has user_version 0, so 0 is accepted and the tables are made below.
    const int found = sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : 0;
    // Finalized before the writes below, so that no open read stands in their way.
    version.reset();
    if (found != 0 && found != SCHEMA_VERSION)
        throw OutboxError("the outbox " + path_.string() + " has schema version " +
                          std::to_string(found) + ", this program knows " +
                          std::to_string(SCHEMA_VERSION));
    execute(SCHEMA);
    execute(("PRAGMA user_version=" + std::to_string(SCHEMA_VERSION)).c_str());
}

void OutboxStore::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied because SQLite allocated it and it is freed before the throw.
        const std::string text = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw OutboxError("outbox " + path_.string() + ": " + text);
    }
}

namespace {

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw OutboxError(std::string("outbox: ") + sqlite3_errmsg(db));
    return Statement(raw, sqlite3_finalize);
}

void step_done(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw OutboxError(std::string("outbox: ") + sqlite3_errmsg(db));
}

}  // namespace

// A repeated id is no error: after add("a", x), add("a", y) keeps x and its place in the queue.
// Once the row is removed, the same id can enter again.
void OutboxStore::add(const std::string& id, const std::string& body,
                      std::chrono::system_clock::time_point queued) {
    Statement insert =
        prepare(db_, "INSERT OR IGNORE INTO reads (id, queued_ms, body) VALUES (?1, ?2, ?3)");
    sqlite3_bind_text(insert.get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.get(), 2, to_ms(queued));
    sqlite3_bind_blob(insert.get(), 3, body.data(), static_cast<int>(body.size()),
                      SQLITE_TRANSIENT);
    step_done(db_, insert.get());
}

std::vector<OutboxRow> OutboxStore::oldest(std::size_t limit) {
    Statement select =
        prepare(db_, "SELECT seq, id, body, queued_ms FROM reads ORDER BY seq LIMIT ?1");
    sqlite3_bind_int64(select.get(), 1, static_cast<sqlite3_int64>(limit));
    std::vector<OutboxRow> rows;
    int code;
    // The last code is kept because the loop ends on an error as well as at the last row; only
    // SQLITE_DONE means the list is whole.
    while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
        OutboxRow row;
        row.seq = sqlite3_column_int64(select.get(), 0);
        row.id = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
        const void* body = sqlite3_column_blob(select.get(), 2);
        // The length comes from SQLite, so zero bytes inside a body survive.
        row.body.assign(static_cast<const char*>(body),
                        static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 2)));
        row.queued = from_ms(sqlite3_column_int64(select.get(), 3));
        rows.push_back(std::move(row));
    }
    if (code != SQLITE_DONE) throw OutboxError(std::string("outbox: ") + sqlite3_errmsg(db_));
    return rows;
}

void OutboxStore::remove(std::int64_t seq) {
    Statement remove = prepare(db_, "DELETE FROM reads WHERE seq = ?1");
    sqlite3_bind_int64(remove.get(), 1, seq);
    step_done(db_, remove.get());
}

void OutboxStore::remove(const std::vector<std::int64_t>& seqs) {
    if (seqs.empty()) return;
    // Takes the write lock at once, so waiting for another writer happens here and not midway. The
    // rows go together or not at all, with one commit for the batch.
    execute("BEGIN IMMEDIATE");
    try {
        Statement remove = prepare(db_, "DELETE FROM reads WHERE seq = ?1");
        for (const std::int64_t seq : seqs) {
            sqlite3_bind_int64(remove.get(), 1, seq);
            step_done(db_, remove.get());
            // A statement that has been stepped must be reset before it takes a new value.
            sqlite3_reset(remove.get());
        }
        execute("COMMIT");
    } catch (const OutboxError&) {
        // Called directly, not through execute(), so that a failing rollback cannot replace the
        // error being rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The setting belongs to this connection alone; others on the same file keep FULL.
void OutboxStore::relax_durability() { execute("PRAGMA synchronous=NORMAL"); }

OutboxSummary OutboxStore::summary() {
    Statement select = prepare(db_, "SELECT COUNT(*), MIN(queued_ms) FROM reads");
    OutboxSummary summary;
    if (sqlite3_step(select.get()) != SQLITE_ROW)
        throw OutboxError(std::string("outbox: ") + sqlite3_errmsg(db_));
    summary.waiting = static_cast<std::size_t>(sqlite3_column_int64(select.get(), 0));
    // MIN gives NULL for an empty table, and `oldest` then stays empty.
    if (sqlite3_column_type(select.get(), 1) != SQLITE_NULL)
        summary.oldest = from_ms(sqlite3_column_int64(select.get(), 1));
    return summary;
}

// One statement both tests and takes, so two programs cannot both win. If A holds the lease until
// 1000, B asking at 900 or at 1000 changes no row and gets false; at 1001 it takes over. A itself
// can renew whenever it asks, even after expiry, if nobody else took it.
bool OutboxStore::take_lease(const std::string& holder, std::chrono::system_clock::time_point now,
                             std::chrono::system_clock::time_point until) {
    Statement take = prepare(db_, R"sql(
        INSERT INTO courier (one, holder, until_ms) VALUES (1, ?1, ?3)
        ON CONFLICT (one) DO UPDATE SET holder = ?1, until_ms = ?3
        WHERE courier.holder = ?1 OR courier.until_ms < ?2)sql");
    sqlite3_bind_text(take.get(), 1, holder.data(), static_cast<int>(holder.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(take.get(), 2, to_ms(now));
    sqlite3_bind_int64(take.get(), 3, to_ms(until));
    step_done(db_, take.get());
    return sqlite3_changes(db_) > 0;
}

// Matches on the holder, so a courier whose lease has passed to another deletes nothing.
void OutboxStore::release_lease(const std::string& holder) {
    Statement release = prepare(db_, "DELETE FROM courier WHERE holder = ?1");
    sqlite3_bind_text(release.get(), 1, holder.data(), static_cast<int>(holder.size()),
                      SQLITE_TRANSIENT);
    step_done(db_, release.get());
}

}  // namespace quorvel
