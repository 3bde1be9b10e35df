/*
 * Stores JSON read messages as rows of one PostgreSQL table through libpq. The constructor
 * connects and creates the table and index where absent, leaving any error in problem_, which the
 * caller has to check before storing. store() then validates a message, binds its fields to a
 * prepared list of parameters and inserts it, with the read id as the key that turns a repeated
 * message into a no-op.
 */
#include "receive/reads_table.h"

#include <libpq-fe.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

namespace quorvel::receive {

namespace {

constexpr const char* CREATE_TABLE = R"sql(
CREATE TABLE IF NOT EXISTS quorvel_reads (
    id uuid PRIMARY KEY,
    station text NOT NULL,
    time timestamptz NOT NULL,
    symbology text,
    label text NOT NULL,
    text text NOT NULL,
    text_base64 boolean NOT NULL,
    gs1 jsonb,
    message jsonb NOT NULL,
    received timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS quorvel_reads_station_time ON quorvel_reads (station, time);
)sql";

// Parameters only: no text of a message ever becomes part of the statement.
constexpr const char* INSERT_READ = R"sql(
INSERT INTO quorvel_reads (id, station, time, symbology, label, text, text_base64, gs1, message)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
ON CONFLICT (id) DO NOTHING
)sql";

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A missing key and a value that is not a string look the same to the caller: both give an empty
// string.
std::string text_or_empty(const nlohmann::json& message, const char* key) {
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

ReadsTable::ReadsTable(const std::string& conninfo) {
    connection_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(connection_) != CONNECTION_OK) {
        problem_ = PQerrorMessage(connection_);
        return;
    }
    // "already exists, skipping" on every start says nothing.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    const Result created(PQexec(connection_, CREATE_TABLE), PQclear);
    if (PQresultStatus(created.get()) != PGRES_COMMAND_OK) problem_ = PQerrorMessage(connection_);
}

// Also needed after a failed connect, since libpq hands out a connection object even then.
ReadsTable::~ReadsTable() { PQfinish(connection_); }

std::optional<std::string> ReadsTable::store(const std::string& message_text) {
    // With exceptions turned off, a syntax error yields a discarded value, which the next line
    // tests.
    const auto message = nlohmann::json::parse(message_text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return "not JSON";
    if (message.value("schema", 0) != 1) return "not a read of schema 1";
    const std::string id = text_or_empty(message, "id");
    const std::string station = text_or_empty(message, "station");
    const std::string time = text_or_empty(message, "time");
    if (id.empty() || station.empty() || time.empty()) return "id, station or time missing";
    const std::string symbology = text_or_empty(message, "symbology");
    const std::string label = text_or_empty(message, "label");
    const std::string text = text_or_empty(message, "text");
    const std::string base64 = message.value("text_base64", false) ? "true" : "false";
    const std::string gs1 = message.contains("gs1") ? message["gs1"].dump() : std::string();
    // These are pointers into the strings above, which must live until the last insert. A null
    // pointer becomes SQL NULL, used for the nullable symbology and gs1; label and text are NOT
    // NULL columns and go in as empty strings.
    const std::array<const char*, 9> values = {
        id.c_str(),          station.c_str(),
        time.c_str(),        symbology.empty() ? nullptr : symbology.c_str(),
        label.c_str(),       text.c_str(),
        base64.c_str(),      gs1.empty() ? nullptr : gs1.c_str(),
        message_text.c_str()};
    // All values travel as text, and with no types given the server derives uuid, timestamptz,
    // boolean and jsonb from the columns.
    const Result inserted(PQexecParams(connection_, INSERT_READ, static_cast<int>(values.size()),
                                       nullptr, values.data(), nullptr, nullptr, 0),
                          PQclear);
    if (PQresultStatus(inserted.get()) == PGRES_COMMAND_OK) return std::nullopt;
    std::string error = PQerrorMessage(connection_);
    // A dropped connection is tried once more; libpq keeps the parameters.
    if (PQstatus(connection_) == CONNECTION_BAD) {
        // The first insert may have been committed before the connection broke; repeating it does
        // no harm, because ON CONFLICT skips an id already present.
        PQreset(connection_);
        const Result again(PQexecParams(connection_, INSERT_READ, static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0),
                           PQclear);
        if (PQresultStatus(again.get()) == PGRES_COMMAND_OK) return std::nullopt;
        error = PQerrorMessage(connection_);
    }
    return error;
}

}  // namespace quorvel::receive
