#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace quorvel {

// A read waiting to be sent: its place in the queue, its id and the message as it will go.
struct OutboxRow {
    std::int64_t seq = 0;  // order of arrival; rows leave oldest first
    std::string id;
    std::string body;
    std::chrono::system_clock::time_point queued;
};

struct OutboxSummary {
    std::size_t waiting = 0;
    std::optional<std::chrono::system_clock::time_point> oldest;  // when the oldest was queued
};

class OutboxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The local SQLite outbox: one row per read, written durably (WAL, synchronous=FULL) before it is
// sent, removed only once the receiver confirmed it. Several connections (the window's, its
// courier's, a quorvel-scan run's) may use one file at once; one object is one connection and
// belongs to one thread.
class OutboxStore {
  public:
    // Opens or creates the file (and its folder). A file that is not an outbox of this program
    // is renamed aside ("outbox.sqlite.damaged-YYYYMMDD-HHMMSS") and a fresh one made; `set_aside`
    // then names it. Throws OutboxError when no outbox can be opened.
    explicit OutboxStore(const std::filesystem::path& path,
                         std::filesystem::path* set_aside = nullptr);
    ~OutboxStore();
    OutboxStore(const OutboxStore&) = delete;
    OutboxStore& operator=(const OutboxStore&) = delete;

    // Durable when it returns. Throws OutboxError (a full disk, a read-only folder).
    void add(const std::string& id, const std::string& body,
             std::chrono::system_clock::time_point queued);
    std::vector<OutboxRow> oldest(std::size_t limit);
    void remove(std::int64_t seq);
    // Removes several rows in one transaction.
    void remove(const std::vector<std::int64_t>& seqs);
    // For a connection that only removes rows: a removal lost to a power cut sends a read once
    // more (the receiver knows it by its id), never loses one, so it need not wait for the disk.
    void relax_durability();
    OutboxSummary summary();

    // Only one courier drains a file at a time, or two programs would send the same rows side by
    // side, out of order. Takes (or renews) the lease for `holder` until `until`; false while
    // another holder's lease runs.
    bool take_lease(const std::string& holder, std::chrono::system_clock::time_point now,
                    std::chrono::system_clock::time_point until);
    void release_lease(const std::string& holder);

    const std::filesystem::path& path() const { return path_; }

  private:
    void open_schema();
    void execute(const char* sql);

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

}  // namespace quorvel
