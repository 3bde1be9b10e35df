// quorvel-outbox-bench: what sending through the outbox costs. A real Mosquitto broker on
// 127.0.0.1 and a QoS 1 subscriber, both started here; the figures are printed.
//
//   quorvel-outbox-bench [--reads N] [--stations S]
//                        [--receiver PATH --database CONNINFO]   (the PostgreSQL receiving side)
#include <mosquitto.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <thread>

#include "fixtures/mosquitto_broker.h"
#include "fixtures/temp_dir.h"
#include "output/sending/make_transport.h"
#include "output/sending/read_message.h"
#include "output/sending/read_outbox.h"

namespace quorvel::bench {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::MosquittoBroker;
using testing::TopicRecorder;

// Both latency series use these two values, so they differ only in the path taken; the pauses
// alone make each series last at least 200 x 20 ms = 4 s.
constexpr int LATENCY_READS = 200;
constexpr auto LATENCY_SPACING = 20ms;

// Drops each read it is given, so the sink adds next to nothing to the measured publish calls.
class NoSink final : public ResultSink {
  public:
    void publish(const PublishedRead&) override {}
};

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy because it sorts. The index is cut down, not rounded or interpolated: for 200
// values the median is index 99 (from 99.5) and p95 is index 189 (from 189.05). No values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Checks the condition before the clock, so one that already holds succeeds at once. The limit can
// be overrun by one check and one sleep, and a time taken after the wait is only as fine as the
// poll interval.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit,
              std::chrono::milliseconds poll = 1ms) {
    const auto until = Steady::now() + limit;
    while (!done()) {
        if (Steady::now() > until) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// The parse result is a variant; std::get throws if it holds anything but a SendTarget.
SendTarget target_for(int port, const std::string& station) {
    return std::get<SendTarget>(
        parse_send_target("mqtt://127.0.0.1:" + std::to_string(port), station));
}

// The publisher is given the address of this object's own outbox, so a Station must stay where it
// was built; run() therefore holds its stations through unique_ptr. The publisher is built from
// the sink, which has to be declared before it.
struct Station {
    // The target is parsed once and stored in the factory by value, so each transport made from it
    // goes to the same broker under the same station name.
    Station(const std::filesystem::path& file, int port, const std::string& name,
            RetryPolicy retry = {})
        : outbox({file, name, [t = target_for(port, name)] { return make_transport(t); }, retry,
                  {}}) {
        publisher.set_auto_save(false);
        publisher.set_observer(&outbox);
    }
    NoSink sink;
    Publisher publisher{sink, CsvLog(".")};
    ReadOutbox outbox;
};

// Arrival time of each read (by its data text) at the subscriber.
std::map<std::string, Steady::time_point> arrivals_by_text(const TopicRecorder& recorder) {
    std::map<std::string, Steady::time_point> arrived;
    // The loop counts by messages but also indexes times, so times must not be the shorter list.
    // Taking it second means that, with a recorder that only appends, a read landing between the
    // two calls can only make times longer.
    const auto messages = recorder.messages();
    const auto times = recorder.arrivals();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Parsing without exceptions yields a discarded value for bad JSON, and contains() is
        // false on it. The direct series relies on this: its payload is bare text such as
        // "direct-7", which then serves as its own key.
        const auto json = nlohmann::json::parse(messages[i], nullptr, false);
        const std::string text =
            json.contains("text") ? json["text"].get<std::string>() : messages[i];
        // emplace keeps the first arrival of a text; QoS 1 may deliver a message twice, and the
        // later copy must not lengthen the latency.
        arrived.emplace(text, times[i]);
    }
    return arrived;
}

// Reads published one by one with a pause between: from the publish call to the subscriber.
std::vector<double> latencies(const std::function<void(const std::string&)>& publish,
                              const TopicRecorder& recorder, const std::string& prefix) {
    std::map<std::string, Steady::time_point> sent;
    for (int i = 0; i < LATENCY_READS; ++i) {
        // The prefix keeps the series apart, since one recorder collects the reads of both.
        const std::string text = prefix + std::to_string(i);
        // Taken before the call, so the time spent inside publish() is part of the latency.
        sent[text] = Steady::now();
        publish(text);
        std::this_thread::sleep_for(LATENCY_SPACING);
    }
    wait_for([&] { return arrivals_by_text(recorder).size() >= sent.size(); }, 30s);
    const auto arrived = arrivals_by_text(recorder);
    std::vector<double> values;
    // Reads without an arrival are left out, so the figures describe only those that reached the
    // subscriber.
    for (const auto& [text, at] : sent)
        if (const auto it = arrived.find(text); it != arrived.end())
            values.push_back(ms(it->second - at));
    return values;
}

// The same reads published straight through libmosquitto, QoS 1, without the outbox.
std::vector<double> direct_latencies(int port, const TopicRecorder& recorder) {
    // A null client id makes the library choose one, which it allows only with a clean session
    // (the true).
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    mosquitto_connect(client, "127.0.0.1", port, 30);
    // Starts the network thread; it carries the QoS 1 exchange while this thread sleeps between
    // reads.
    mosquitto_loop_start(client);
    const auto values = latencies(
        [&](const std::string& text) {
            mosquitto_publish(client, nullptr, "quorvel/direct/reads",
                              static_cast<int>(text.size()), text.data(), 1, false);
        },
        recorder, "direct-");
    // Disconnecting comes first because loop_stop without force waits for the network thread,
    // which ends only after a disconnect.
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    return values;
}

// The -tA flags make psql print the bare number, without header or alignment. Output that is not a
// number converts to 0.
long long rows_in(const std::string& database) {
    QProcess psql;
    psql.start("psql",
               {QString::fromStdString(database), "-tAc", "SELECT count(*) FROM quorvel_reads"});
    psql.waitForFinished(10000);
    return psql.readAllStandardOutput().trimmed().toLongLong();
}

// The receiving side alone: reads of `stations` stations published straight to the broker as
// fast as it takes them, stored by quorvel-receive into PostgreSQL.
// The receiver was started with the broker, so it has long subscribed.
void flood_into_database(int port, int reads, int stations, const std::string& database) {
    // The wait below looks at growth over this count, so rows already in the table are not taken
    // for new ones.
    const long long before = rows_in(database);
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    mosquitto_connect(client, "127.0.0.1", port, 30);
    mosquitto_loop_start(client);
    const auto started = Steady::now();
    for (int i = 0; i < reads; ++i) {
        const std::string station = "flood-" + std::to_string(i % stations);
        OutgoingRead read{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                          station, std::chrono::system_clock::now(), "QRCode",
                          "flood-" + std::to_string(i), std::nullopt};
        const std::string body = read_message_json(read);
        const std::string topic = "quorvel/" + station + "/reads";
        // Only MOSQ_ERR_NOMEM repeats the same message, after a pause of 1 ms; any other result
        // moves on to the next read.
        while (mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(body.size()),
                                 body.data(), 1, false) == MOSQ_ERR_NOMEM)
            std::this_thread::sleep_for(1ms);
    }
    // Each look starts psql: not too often.
    const bool all = wait_for([&] { return rows_in(database) - before >= reads; }, 600s, 100ms);
    // Runs from before the first publish until a look at the table sees the last row, so it
    // includes the publishing itself and up to one poll pause plus a psql run.
    const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
    std::printf("\nthe receiving side: %d reads of %d stations through one broker into PostgreSQL\n"
                "  (quorvel-receive, one row per read)  %7.0f reads/s%s\n",
                reads, stations, reads / seconds, all ? "" : " (not all within the limit)");
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

// Runs the sections in turn: latency, rate, backlog and, with a receiver, the database. A broker
// that does not start returns 1; a wait that runs out does not change the exit code.
int run(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    // Line buffering shows each figure as it is printed even when stdout is a pipe or a file; it
    // has to be set before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int reads = 5000;
    int stations = 1;
    std::string receiver_program, database;
    // Options are read in pairs, so a last option without a value is ignored: with "--reads 100
    // --stations", argc is 4, the loop stops at i = 3 and stations stays 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--reads") reads = std::atoi(argv[i + 1]);
        if (arg == "--stations") stations = std::atoi(argv[i + 1]);
        if (arg == "--receiver") receiver_program = argv[i + 1];
        if (arg == "--database") database = argv[i + 1];
    }
    mosquitto_lib_init();
    // Declared before the broker and the stations, so it is destroyed after them and outlives
    // their use of the files in it.
    testing::TempDir dir;
    MosquittoBroker broker(dir / "broker");
    if (!broker.start()) {
        std::fprintf(stderr, "no broker: %s\n", broker.problem().c_str());
        return 1;
    }
    TopicRecorder recorder(broker.port(), "quorvel/+/reads");
    // Declared outside the if because a QProcess kills its program when destroyed; the receiver
    // must live until the last section.
    QProcess receiver;
    if (!receiver_program.empty()) {
        receiver.setProcessChannelMode(QProcess::ForwardedChannels);
        receiver.start(
            QString::fromStdString(receiver_program),
            {"--broker", QString::fromStdString("mqtt://127.0.0.1:" + std::to_string(broker.port())),
             "--database", QString::fromStdString(database), "--client-id", "bench"});
    }

    std::printf("Sending through the outbox to a local Mosquitto broker (QoS 1), 127.0.0.1\n\n");
    {
        // The block ends this station and its outbox before the rate section starts.
        Station station(dir / "latency.sqlite", broker.port(), "latency");
        const auto outbox = latencies(
            [&](const std::string& text) {
                station.publisher._push_result(std::chrono::system_clock::now(), text, "QRCode", Symbology::QRCode);
            },
            recorder, "outbox-");
        const auto direct = direct_latencies(broker.port(), recorder);
        std::printf(
            "latency, publish call to subscriber, %d reads %lld ms apart (median / p95 ms):\n",
            LATENCY_READS, static_cast<long long>(LATENCY_SPACING.count()));
        std::printf("  straight through libmosquitto  %7.2f / %7.2f\n", percentile(direct, 0.5),
                    percentile(direct, 0.95));
        std::printf("  through the outbox             %7.2f / %7.2f\n", percentile(outbox, 0.5),
                    percentile(outbox, 0.95));
        // This is the difference of two medians, not the median of per-read differences: 3.2 ms
        // and 1.1 ms would print 2.1.
        std::printf("  added by the outbox (median)   %7.2f\n\n",
                    percentile(outbox, 0.5) - percentile(direct, 0.5));
    }

    // As fast as reads can be published: the cost on the publishing thread and the rate at
    // which they are confirmed.
    std::vector<std::unique_ptr<Station>> all;
    for (int s = 0; s < stations; ++s)
        all.push_back(std::make_unique<Station>(dir / ("station-" + std::to_string(s) + ".sqlite"),
                                                broker.port(), "station-" + std::to_string(s)));
    // The recorder still holds reads of the latency section, so the wait for the subscriber counts
    // from here.
    const std::size_t before = recorder.messages().size();
    std::vector<double> enqueue;
    const auto started = Steady::now();
    for (int i = 0; i < reads; ++i) {
        Station& station = *all[static_cast<std::size_t>(i % stations)];
        // The timed span covers building the text as well as the publish call, but not storing the
        // result.
        const auto t = Steady::now();
        station.publisher._push_result(std::chrono::system_clock::now(),
                                       "rate-" + std::to_string(i), "QRCode", Symbology::QRCode);
        enqueue.push_back(ms(Steady::now() - t));
    }
    // The three rates share one start, so each includes the phases before it: 5000 reads published
    // in 0.5 s and confirmed at 2 s give 10000 and 2500 reads/s.
    const auto published = Steady::now();
    const bool all_sent = wait_for(
        [&] {
            for (auto& station : all)
                if (station->outbox.state().outbox.waiting > 0) return false;
            return true;
        },
        600s);
    const auto confirmed = Steady::now();
    // The broker's confirmation to the sender does not say that the subscriber has the read, hence
    // a second wait. As it begins after the first, the subscriber's rate can never come out above
    // the confirmed rate.
    wait_for([&] { return recorder.messages().size() - before >= static_cast<std::size_t>(reads); },
             60s);
    const auto received = Steady::now();
    std::printf("%d reads from %d station(s), published as fast as they come:\n", reads, stations);
    std::printf("  into the outbox (publishing thread)  %7.2f ms median, %7.2f ms p99 per read\n",
                percentile(enqueue, 0.5), percentile(enqueue, 0.99));
    std::printf("  publishing rate                       %9.0f reads/s\n",
                reads / std::chrono::duration<double>(published - started).count());
    std::printf("  confirmed and out of the outbox       %9.0f reads/s%s\n",
                reads / std::chrono::duration<double>(confirmed - started).count(),
                all_sent ? "" : " (not all within the limit)");
    std::printf("  at the subscriber                     %9.0f reads/s\n",
                reads / std::chrono::duration<double>(received - started).count());
    // A backlog: reads made while the broker was away, sent once it is back.
    {
        MosquittoBroker later(dir / "later");
        // The station takes the port of a broker that is not running yet. Short retry times
        // replace the defaults because any pause before the outbox tries again counts in the
        // backlog's time.
        Station station(dir / "backlog.sqlite", later.port(), "backlog", RetryPolicy{20ms, 100ms});
        for (int i = 0; i < reads; ++i)
            station.publisher._push_result(std::chrono::system_clock::now(),
                                           "backlog-" + std::to_string(i), "QRCode", Symbology::QRCode);
        if (!later.start()) return 1;
        // The clock starts once the broker is up, so its start-up is left out but the outbox's
        // reconnecting is included.
        const auto back = Steady::now();
        const bool drained =
            wait_for([&] { return station.outbox.state().outbox.waiting == 0; }, 600s);
        std::printf("  a backlog of %d reads, sent once the broker is back %6.0f reads/s%s\n",
                    reads, reads / std::chrono::duration<double>(Steady::now() - back).count(),
                    drained ? "" : " (not all within the limit)");
    }
    if (!receiver_program.empty()) {
        flood_into_database(broker.port(), reads, stations, database);
        // Asks the receiver to end and gives it up to 5 s; if it is still running after that, the
        // QProcess destructor kills it.
        receiver.terminate();
        receiver.waitForFinished(5000);
    }
    return 0;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) { return quorvel::bench::run(argc, argv); }
