// Reads sent through the outbox to a real Mosquitto broker and a small local web server, both
// started by the tests on 127.0.0.1.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <nlohmann/json.hpp>

#include "fixtures/mosquitto_broker.h"
#include "output/sending/make_transport.h"
#include "output/sending/read_outbox.h"
#include "window_rig.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;
using testing::TempDir;
using testing::TopicRecorder;
using testing::wait_until;

// The MQTT targets below name no topic, so this must equal the one derived from the station name
// "desk-1"; a mismatch would leave the receivers waiting for messages.
const std::string TOPIC = "quorvel/desk-1/reads";

// Discards what is published; the tests look at the reads that reach the outbox through the
// publisher's observer.
class NoSink final : public ResultSink {
  public:
    void publish(const PublishedRead&) override {}
};

// The publication path of a program: a publisher whose reads also go to an outbox.
struct Station {
    // The factory captures the target by value because the outbox keeps it and may call it after
    // the caller's reference is gone. The retry times are fractions of a second, so many tries fit
    // into the waits of these tests.
    Station(const std::filesystem::path& outbox_path, const SendTarget& target)
        : outbox(ReadOutbox::Config{outbox_path,
                                    "desk-1",
                                    [target] { return make_transport(target); },
                                    RetryPolicy{50ms, 300ms},
                                    {}}) {
        publisher.set_auto_save(false);
        publisher.set_observer(&outbox);
    }
    // Each read's data is its number, so the order is seen in what arrives.
    void publish(int first, int count) {
        for (int i = first; i < first + count; ++i)
            publisher._push_result(std::chrono::system_clock::now(), std::to_string(i), "QRCode", Symbology::QRCode);
    }
    // Waits until nothing is left to send and returns false when the limit passes first.
    bool all_sent(std::chrono::milliseconds limit = 15s) {
        return wait_until(
            [&] {
                // One snapshot serves both tests, so the counts belong to the same moment. Both
                // must be zero: a read still held in memory is not among those waiting in the
                // outbox.
                const ReadOutbox::State s = outbox.state();
                return s.outbox.waiting == 0 && s.held_in_memory == 0;
            },
            limit);
    }

    NoSink sink;
    Publisher publisher{sink, CsvLog(".")};
    ReadOutbox outbox;
};

SendTarget mqtt_target(int port, const std::string& scheme = "mqtt",
                       const std::string& host = "127.0.0.1") {
    // std::get throws if the address was parsed into something other than a target, so a bad
    // address stops the test here and not in a later wait.
    return std::get<SendTarget>(
        parse_send_target(scheme + "://" + host + ":" + std::to_string(port), "desk-1"));
}

// The data of every read a de-duplicating receiver keeps, in order of first arrival.
std::vector<std::string> kept_texts(const std::vector<std::string>& messages) {
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (const std::string& message : messages) {
        const auto json = nlohmann::json::parse(message);
        // A message may be delivered more than once, and insert reports true for the first arrival
        // of an id alone. Ids a, b, a with texts 0, 1, 0 give 0, 1.
        if (seen.insert(json["id"].get<std::string>()).second)
            texts.push_back(json["text"].get<std::string>());
    }
    return texts;
}

// The texts that publish(first, count) sends, in order: numbers(5, 3) gives "5", "6", "7".
std::vector<std::string> numbers(int first, int count) {
    std::vector<std::string> texts;
    for (int i = first; i < first + count; ++i) texts.push_back(std::to_string(i));
    return texts;
}

class BrokerSending : public ::testing::Test {
  protected:
    // The Qt application has to exist before a test body creates its sockets and servers.
    void SetUp() override { testing::qt_application(); }
    TempDir dir;
};

TEST_F(BrokerSending, EveryReadArrivesOnceInOrderAndLeavesTheOutbox) {
    MosquittoBroker broker(dir / "broker");
    ASSERT_TRUE(broker.start()) << broker.problem();
    // Subscribed before anything is published, since a broker passes ordinary messages on to the
    // subscribers it has at that time.
    TopicRecorder receiver(broker.port(), TOPIC);
    ASSERT_TRUE(receiver.subscribed());
    Station station(dir / "outbox.sqlite", mqtt_target(broker.port()));
    station.publish(0, 200);
    ASSERT_TRUE(station.all_sent());
    // An empty outbox shows that the broker has the reads, not that the receiver does, so the
    // receiver is waited for separately. Unique ids are counted because a message may come twice.
    ASSERT_TRUE(wait_until([&] { return receiver.unique_ids().size() == 200; }));
    EXPECT_EQ(kept_texts(receiver.messages()), numbers(0, 200));
    const auto first = nlohmann::json::parse(receiver.messages().front());
    EXPECT_EQ(first["station"], "desk-1");
    EXPECT_EQ(first["symbology"], "QR Code");
    EXPECT_EQ(station.outbox.state().sent, 200u);
    EXPECT_FALSE(station.outbox.state().problem);
}

TEST_F(BrokerSending, ReadsWaitWhileTheBrokerIsDownSurviveARestartAndArriveInOrder) {
    MosquittoBroker broker(dir / "broker");
    ASSERT_TRUE(broker.start()) << broker.problem();
    // The receiver's subscription outlives the broker's restarts, so nothing sent while it
    // reconnects is missed.
    TopicRecorder receiver(broker.port(), TOPIC, {}, {}, "receiver");
    ASSERT_TRUE(receiver.subscribed());
    // Stopped after the subscription is in place, so the broker knows the receiver when it
    // returns.
    broker.stop();
    const auto outbox = dir / "outbox.sqlite";
    {
        // The inner block ends this station before the next one opens the same outbox file, as a
        // restart of the program would.
        Station before(outbox, mqtt_target(broker.port()));
        before.publish(0, 5);
        // A reported problem shows that sending was really tried and failed; without this wait the
        // count below could be taken before the first try.
        ASSERT_TRUE(wait_until([&] { return before.outbox.state().problem.has_value(); }));
        const ReadOutbox::State waiting = before.outbox.state();
        EXPECT_EQ(waiting.outbox.waiting, 5u);
        EXPECT_NE(waiting.problem->find("送信先に接続できません"), std::string::npos)
            << *waiting.problem;
    }
    // The program ends and starts again; its reads are still there, the new ones go behind.
    Station after(outbox, mqtt_target(broker.port()));
    after.publish(5, 3);
    // The 5 reads from the first station and the 3 new ones; the broker is still down, so none can
    // have left.
    EXPECT_EQ(after.outbox.state().outbox.waiting, 8u);
    ASSERT_TRUE(broker.start()) << broker.problem();
    ASSERT_TRUE(after.all_sent());
    // The recorder keeps what it has received throughout the test, so these are running totals: 8
    // here, and 12 after the second outage.
    ASSERT_TRUE(wait_until([&] { return receiver.unique_ids().size() == 8; }));
    EXPECT_EQ(kept_texts(receiver.messages()), numbers(0, 8));

    // The broker goes away in mid-run and comes back on the same port.
    broker.stop();
    // Numbers continue at 8, so the final comparison with 0 to 11 shows a gap, a repeat or a swap
    // across both outages.
    after.publish(8, 4);
    ASSERT_TRUE(wait_until([&] { return after.outbox.state().problem.has_value(); }));
    EXPECT_EQ(after.outbox.state().outbox.waiting, 4u);
    ASSERT_TRUE(broker.start()) << broker.problem();
    ASSERT_TRUE(after.all_sent());
    ASSERT_TRUE(wait_until([&] { return receiver.unique_ids().size() == 12; }));
    EXPECT_EQ(kept_texts(receiver.messages()), numbers(0, 12));
}

TEST_F(BrokerSending, AWrongPasswordSaysSoAndLosesNothing) {
    MosquittoBroker::Options with_password;
    with_password.user = "desk";
    with_password.password = "right horse battery";
    MosquittoBroker broker(dir / "broker", with_password);
    ASSERT_TRUE(broker.start()) << broker.problem();
    SendTarget target = mqtt_target(broker.port());
    target.user = "desk";
    target.secret = "wrong";
    {
        Station station(dir / "outbox.sqlite", target);
        station.publish(0, 3);
        ASSERT_TRUE(wait_until([&] { return station.outbox.state().problem.has_value(); }));
        // Mosquitto answers "Not authorized"; other brokers "Bad user name or password".
        EXPECT_EQ(station.outbox.state().problem->rfind(
                      "ユーザー名またはパスワード（トークン）が違います（", 0),
                  0u)
            << *station.outbox.state().problem;
        // Being refused must not use up the reads: the three are still in the file for the next
        // station.
        EXPECT_EQ(station.outbox.state().outbox.waiting, 3u);
    }
    TopicRecorder receiver(broker.port(), TOPIC, "desk", "right horse battery");
    target.secret = "right horse battery";
    // Opens the same outbox file and publishes nothing itself, so the three reads that arrive are
    // those left from the refused attempts.
    Station fixed(dir / "outbox.sqlite", target);
    ASSERT_TRUE(fixed.all_sent());
    ASSERT_TRUE(wait_until([&] { return receiver.unique_ids().size() == 3; }));
    EXPECT_EQ(kept_texts(receiver.messages()), numbers(0, 3));
}

// Takes the two ways a certificate can fail, an unknown issuer and a wrong name, and then shows
// that trusting the broker's certificate releases the reads that waited.
TEST_F(BrokerSending, AnUntrustedCertificateSaysSoAndLosesNothing) {
    MosquittoBroker::Options with_tls;
    with_tls.tls = true;
    MosquittoBroker broker(dir / "broker", with_tls);
    ASSERT_TRUE(broker.start()) << broker.problem();
    // The broker's certificate is its own: the system's authorities do not vouch for it.
    const SendTarget untrusted = mqtt_target(broker.port(), "mqtts");
    {
        Station station(dir / "outbox.sqlite", untrusted);
        station.publish(0, 2);
        ASSERT_TRUE(wait_until([&] { return station.outbox.state().problem.has_value(); }));
        // Copied once, so that both checks look at the same message even if a retry changes the
        // state in between.
        const std::string problem = *station.outbox.state().problem;
        EXPECT_EQ(problem.rfind("送信先の証明書を確認できません", 0), 0u) << problem;
        EXPECT_NE(problem.find("certificate verify failed"), std::string::npos) << problem;
        EXPECT_EQ(station.outbox.state().outbox.waiting, 2u);
    }
    // Trusted, but reached under a name its certificate does not carry.
    with_tls.certificate_name = "elsewhere.invalid";
    MosquittoBroker elsewhere(dir / "elsewhere", with_tls);
    ASSERT_TRUE(elsewhere.start()) << elsewhere.problem();
    SendTarget wrong_name = mqtt_target(elsewhere.port(), "mqtts");
    // Names the broker's own certificate as the authority, so the issuer is accepted and the name
    // is left as the reason to refuse: the connection goes to 127.0.0.1.
    wrong_name.ca_file = elsewhere.certificate().string();
    {
        // Uses an outbox file of its own, so this read does not join the two still waiting in
        // outbox.sqlite.
        Station station(dir / "elsewhere.sqlite", wrong_name);
        station.publish(0, 1);
        ASSERT_TRUE(wait_until([&] { return station.outbox.state().problem.has_value(); }));
        EXPECT_EQ(station.outbox.state().problem->rfind("送信先の証明書を確認できません", 0), 0u)
            << *station.outbox.state().problem;
        EXPECT_EQ(station.outbox.state().outbox.waiting, 1u);
    }
    SendTarget trusted = untrusted;
    trusted.ca_file = broker.certificate().string();
    // Goes back to the first outbox file; the two reads refused earlier are the ones counted as
    // sent below.
    Station station(dir / "outbox.sqlite", trusted);
    ASSERT_TRUE(station.all_sent()) << station.outbox.state().problem.value_or("");
    EXPECT_EQ(station.outbox.state().sent, 2u);
}

// A web server that answers each POST with the next status of its script (200 when it runs
// out) and keeps every request.
class LittleWebServer {
  public:
    LittleWebServer() {
        // Port 0 lets the system pick a free port, which url() then asks the server for.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(*socket); });
                // The server owns its sockets until it is destroyed; this frees each one once its
                // connection has closed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/reads";
    }
    // The script is taken from the front, one status for each complete request. Bodies and heads
    // are filled together, so the same index in both belongs to one request.
    std::deque<int> statuses;
    std::vector<std::string> bodies;
    std::vector<std::string> heads;

  private:
    void read(QTcpSocket& socket) {
        // A request can arrive in pieces, so the bytes are gathered per socket and the method
        // returns until the whole request is there.
        QByteArray& buffer = buffers_[&socket];
        buffer += socket.readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        // Header names are case-insensitive, hence toLower. The name with its colon is 15
        // characters long, and trimmed also removes the carriage return that splitting at the
        // newline leaves. Without such a header the length stays 0.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line between head and body: with a head of 100 bytes and a stated
        // length of 50, the request is complete at 154 bytes.
        if (buffer.size() < end + 4 + length) return;
        heads.push_back(head.toStdString());
        bodies.push_back(buffer.mid(end + 4, length).toStdString());
        // This ends the life of the string that buffer refers to, so the head and body are copied
        // out first and buffer is not used below.
        buffers_.erase(&socket);
        const int status = statuses.empty() ? 200 : statuses.front();
        if (!statuses.empty()) statuses.pop_front();
        // The stated length of 2 is that of "ok". The connection closes after each answer, so a
        // request never shares its socket with the next; disconnectFromHost still lets the pending
        // bytes go out.
        socket.write("HTTP/1.1 " + QByteArray::number(status) +
                     " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        socket.disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

TEST_F(BrokerSending, HttpPostsEachReadInOrderAndRetriesUntilA2xx) {
    LittleWebServer server;
    // Read 0 takes 503, 503 and 200, read 1 takes 500 and 200, and reads 2 and 3 get the default
    // 200. That makes 3 + 2 + 1 + 1 = 7 requests for 4 reads.
    server.statuses = {503, 503, 200, 500, 200};
    SendTarget target = std::get<SendTarget>(parse_send_target(server.url(), "desk-1"));
    target.secret = "Bearer t0ken";
    Station station(dir / "outbox.sqlite", target);
    station.publish(0, 4);
    ASSERT_TRUE(station.all_sent());
    // Repeats are dropped by id, so this also requires a retry to carry the id of its first try.
    EXPECT_EQ(kept_texts(server.bodies), numbers(0, 4));
    EXPECT_EQ(server.bodies.size(), 7u);  // two 503 and one 500 sent a read again
    // Looks at all the requests, retries included, so a repeat that left out the token or the key
    // would fail.
    for (const std::string& head : server.heads) {
        EXPECT_NE(head.find("Authorization: Bearer t0ken"), std::string::npos);
        EXPECT_NE(head.find("Content-Type: application/json"), std::string::npos);
        EXPECT_NE(head.find("Idempotency-Key: "), std::string::npos);
    }
}

TEST_F(BrokerSending, HttpARefusedTokenSaysSoAndLosesNothing) {
    LittleWebServer server;
    // Long enough that the script does not run out during the wait, as the server would then
    // answer 200 and accept the reads.
    server.statuses = std::deque<int>(1000, 401);
    Station station(dir / "outbox.sqlite",
                    std::get<SendTarget>(parse_send_target(server.url(), "desk-1")));
    station.publish(0, 2);
    ASSERT_TRUE(wait_until([&] { return station.outbox.state().problem.has_value(); }));
    // The status code is the whole detail here, so the full message is compared and not just its
    // beginning.
    EXPECT_EQ(*station.outbox.state().problem,
              "ユーザー名またはパスワード（トークン）が違います（HTTP 401）");
    EXPECT_EQ(station.outbox.state().outbox.waiting, 2u);
}

}  // namespace
}  // namespace quorvel
