#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/clock.h"
#include "results/stored_read.h"

namespace quorvel {

// Which stored reads a search keeps: those whose time text, data or label holds `text`
// (letter case of A–Z ignored). An empty text keeps every read.
struct HistoryFilter {
    std::string text;
};

// The lasting history: every read published while "履歴を保存" is on, in an SQLite file of its
// own. Written ahead (WAL), so a crash mid-write loses at most the read being written; a file
// that is not a sound database is set aside under another name, never overwritten. Used on one
// thread.
class HistoryStore {
  public:
    // The database file's name in the data folder.
    static constexpr const char* FILE_NAME = "history.sqlite";

    explicit HistoryStore(std::string connection_name = "quorvel-history");
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    struct Opened {
        bool ok = false;
        std::string error;                // why the history cannot be kept, when not ok
        std::filesystem::path set_aside;  // where a damaged file was moved, if one was
    };
    // Opens the file, creating it (and its folder) when absent.
    Opened open(const std::filesystem::path& file, TimePoint now);
    // Opens a file that another connection keeps, only to read it (an export on a thread of its
    // own): nothing is checked, created or set aside. False when it cannot be read.
    bool open_to_read(const std::filesystem::path& file);
    bool is_open() const { return open_; }
    const std::string& last_error() const { return error_; }

    // Keeps a read; its id, or nothing on failure (last_error says why).
    std::optional<std::int64_t> add(const StoredRead& read);
    // Keeps many reads in one transaction (filling a history for a benchmark or an import).
    bool add_all(const std::vector<StoredRead>& reads);

    std::int64_t count(const HistoryFilter& filter) const;
    // At most `limit` matching reads older than `before_id` (0: the newest), the newest of
    // them, returned oldest first: the page above the rows already shown.
    std::vector<StoredRead> newest(const HistoryFilter& filter, std::int64_t before_id,
                                   int limit) const;
    // The reads with these ids, oldest first.
    std::vector<StoredRead> with_ids(const std::vector<std::int64_t>& ids) const;
    // Every matching read, oldest first; false when the query failed or `stop` was set.
    bool for_each(const HistoryFilter& filter, const std::function<void(const StoredRead&)>& each,
                  const std::atomic<bool>* stop = nullptr) const;

    // Removes every stored read.
    bool clear();

  private:
    bool prepare_schema();
    void close();

    std::string connection_;
    bool open_ = false;
    mutable std::string error_;
};

// The data folder's history file: beside the program when it runs from its build folder (as
// the settings file is), else in $XDG_DATA_HOME/quorvel/ (~/.local/share/quorvel/).
std::filesystem::path default_history_path();

}  // namespace quorvel
