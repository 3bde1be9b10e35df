#pragma once

#include <optional>
#include <string>

struct pg_conn;

namespace quorvel::receive {

// The PostgreSQL table every station's reads are gathered in, one row per read id: a message
// that arrives twice (MQTT QoS 1 may deliver again) is stored once.
class ReadsTable {
  public:
    // `conninfo` is a libpq connection string ("dbname=quorvel host=…"); the password comes from
    // PGPASSWORD or ~/.pgpass as for any libpq program. Makes the table when it is missing.
    explicit ReadsTable(const std::string& conninfo);
    ~ReadsTable();
    ReadsTable(const ReadsTable&) = delete;
    ReadsTable& operator=(const ReadsTable&) = delete;

    // Nothing when the connection could be made and the table is there.
    const std::optional<std::string>& problem() const { return problem_; }

    // Stores one message (the read's JSON). Returns the failure, or nothing when it is stored or
    // was stored before. A message that is not a read of schema 1 is refused with its reason.
    std::optional<std::string> store(const std::string& message);

  private:
    pg_conn* connection_ = nullptr;
    std::optional<std::string> problem_;
};

}  // namespace quorvel::receive
