// quorvel-receive: gathers the reads of many stations from an MQTT broker into PostgreSQL,
// one row per read id.
#include <mosquitto.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "receive/reads_table.h"

namespace quorvel::receive {
namespace {

constexpr const char* USAGE =
    "usage: quorvel-receive --broker mqtt[s]://host[:port][/topic] --database CONNINFO\n"
    "                       [--user NAME] [--ca FILE] [--client-id ID]\n"
    "\n"
    "Subscribes with QoS 1 to the topic (default quorvel/+/reads: every station) and stores every\n"
    "read in the table quorvel_reads of the PostgreSQL database CONNINFO (a libpq connection\n"
    "string such as \"dbname=quorvel\"), once per read id. The broker keeps the session of the\n"
    "client id (default quorvel-receive) while the receiver is away. The broker password comes\n"
    "from QUORVEL_RECEIVE_SECRET, the database's from PGPASSWORD or ~/.pgpass.\n";
constexpr int KEEPALIVE_SECONDS = 30;

// An empty host or database marks a required option as not given; run() checks for that after
// parsing. The other defaults are usable as they stand.
struct Options {
    std::string host;
    int port = 0;
    bool tls = false;
    std::string topic = "quorvel/+/reads";
    std::string database;
    std::string user;
    std::string ca_file;
    std::string client_id = "quorvel-receive";
};

// Splits the address from the outside in: scheme, topic, port, and what remains is the host. With
// scheme mqtts and the rest host/a/b the result is TLS, port 8883, host "host" and topic "a/b".
bool parse_broker(const std::string& address, Options& options) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string::npos) return false;
    const std::string scheme = address.substr(0, scheme_end);
    if (scheme != "mqtt" && scheme != "mqtts") return false;
    options.tls = scheme == "mqtts";
    std::string rest = address.substr(scheme_end + 3);
    // The topic is cut off before the port is looked for, since a colon inside the topic would
    // otherwise be taken for the port's. Only the first slash separates; a slash with nothing
    // behind it keeps the default topic.
    if (const auto slash = rest.find('/'); slash != std::string::npos) {
        if (slash + 1 < rest.size()) options.topic = rest.substr(slash + 1);
        rest.resize(slash);
    }
    options.port = options.tls ? 8883 : 1883;
    // atoi gives 0 for text that is no number, which the final check on the port rejects.
    if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
        options.port = std::atoi(rest.c_str() + colon + 1);
        rest.resize(colon);
    }
    options.host = rest;
    return !options.host.empty() && options.port > 0;
}

// The state handed to the mosquitto callbacks as their void pointer. It holds references, so the
// table and options in run() must outlive the client loop.
struct Receiver {
    ReadsTable& table;
    const Options& options;
    unsigned long long stored = 0;
};

// Runs after every connection attempt the broker answers, reconnects included, so the subscription
// is renewed each time. Subscribing has to wait for this answer, because mosquitto_connect returns
// before it arrives.
void on_connect(mosquitto* client, void* self, int rc) {
    auto& receiver = *static_cast<Receiver*>(self);
    if (rc != 0) {
        std::fprintf(stderr, "quorvel-receive: the broker refused: %s\n",
                     mosquitto_connack_string(rc));
        return;
    }
    mosquitto_subscribe(client, nullptr, receiver.options.topic.c_str(), 1);
}

void on_message(mosquitto*, void* self, const mosquitto_message* message) {
    auto& receiver = *static_cast<Receiver*>(self);
    // The payload carries its own length and belongs to mosquitto only for the duration of the
    // callback, hence the copy. QoS 1 may deliver a message twice; store() reports the repeat as
    // success, so it counts in stored too.
    const std::string text(static_cast<const char*>(message->payload),
                           static_cast<std::size_t>(message->payloadlen));
    if (const auto failure = receiver.table.store(text))
        std::fprintf(stderr, "quorvel-receive: %s: not stored: %s\n", message->topic,
                     failure->c_str());
    else
        ++receiver.stored;
}

int run(int argc, char** argv) {
    Options options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // Every option but help takes a value. A last argument without one ends the parsing, and
        // the check for host and database below decides whether the run can start.
        if (!has_value) break;
        const std::string& value = args[++i];
        if (arg == "--broker" && !parse_broker(value, options)) {
            std::fprintf(stderr, "quorvel-receive: cannot read the broker address %s\n",
                         value.c_str());
            return 2;
        }
        if (arg == "--database") options.database = value;
        if (arg == "--user") options.user = value;
        if (arg == "--ca") options.ca_file = value;
        if (arg == "--client-id") options.client_id = value;
    }
    if (options.host.empty() || options.database.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // The database is opened before the broker is contacted, so a run that cannot store anything
    // takes no messages out of the kept session.
    ReadsTable table(options.database);
    if (table.problem()) {
        std::fprintf(stderr, "quorvel-receive: database: %s\n", table.problem()->c_str());
        return 1;
    }
    Receiver receiver{table, options};
    mosquitto_lib_init();
    // A session of its own that the broker keeps: reads sent while the receiver is away wait.
    mosquitto* client = mosquitto_new(options.client_id.c_str(), false, &receiver);
    // May be null when the variable is unset; mosquitto then sends the user name without a
    // password.
    const char* secret = std::getenv("QUORVEL_RECEIVE_SECRET");
    if (!options.user.empty()) mosquitto_username_pw_set(client, options.user.c_str(), secret);
    if (options.tls) {
        if (options.ca_file.empty())
            mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            mosquitto_tls_set(client, options.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    mosquitto_connect_callback_set(client, on_connect);
    mosquitto_message_callback_set(client, on_message);
    // Waits 1 second before the first retry and backs off exponentially up to 60.
    mosquitto_reconnect_delay_set(client, 1, 60, true);
    int rc = mosquitto_connect(client, options.host.c_str(), options.port, KEEPALIVE_SECONDS);
    if (rc != MOSQ_ERR_SUCCESS)
        std::fprintf(stderr, "quorvel-receive: %s:%d: %s; retrying\n", options.host.c_str(),
                     options.port, mosquitto_strerror(rc));
    // Reconnects by itself; ends only on a fatal error (or a signal).
    rc = mosquitto_loop_forever(client, -1, 1);
    std::fprintf(stderr, "quorvel-receive: stopped: %s\n", mosquitto_strerror(rc));
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    // The loop has no normal end, so coming back from it counts as a failure.
    return 1;
}

}  // namespace
}  // namespace quorvel::receive

int main(int argc, char** argv) { return quorvel::receive::run(argc, argv); }
