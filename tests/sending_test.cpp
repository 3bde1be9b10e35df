// The parts of sending that need no receiver: the outbox file, the message, the target
// address, the retry policy and the settings object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/temp_dir.h"
#include "output/sending/outbox_location.h"
#include "output/sending/outbox_store.h"
#include "output/sending/read_message.h"
#include "output/sending/retry_policy.h"
#include "output/sending/send_target.h"
#include "results/settings.h"

namespace quorvel {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
using namespace std::chrono_literals;

const auto T0 = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'800'000'000'123));

TEST(Outbox, RowsLeaveOldestFirstOnlyWhenRemovedAndSurviveReopening) {
    TempDir dir;
    const auto path = dir / "data" / "outbox.sqlite";
    {
        OutboxStore store(path);
        for (int i = 0; i < 5; ++i)
            store.add("id-" + std::to_string(i), "body-" + std::to_string(i), T0 + i * 1s);
        // The same id twice is one read.
        store.add("id-0", "body-0", T0);
        const std::vector<OutboxRow> first = store.oldest(2);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0].id, "id-0");
        EXPECT_EQ(first[1].body, "body-1");
        store.remove(first[0].seq);
    }
    OutboxStore reopened(path);
    const OutboxSummary summary = reopened.summary();
    EXPECT_EQ(summary.waiting, 4u);
    EXPECT_EQ(summary.oldest, T0 + 1s);
    std::vector<std::string> ids;
    for (const OutboxRow& row : reopened.oldest(10)) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"id-1", "id-2", "id-3", "id-4"}));
    // Bytes of any value go through as they are.
    const std::string bytes("a\0b'\"; DROP TABLE reads;--", 26);
    reopened.add("x", bytes, T0);
    EXPECT_EQ(reopened.oldest(10).back().body, bytes);
}

TEST(Outbox, OneCourierHoldsTheLeaseUntilItRunsOut) {
    TempDir dir;
    OutboxStore a(dir / "outbox.sqlite");
    OutboxStore b(dir / "outbox.sqlite");
    EXPECT_TRUE(a.take_lease("a", T0, T0 + 60s));
    EXPECT_FALSE(b.take_lease("b", T0 + 1s, T0 + 61s));
    EXPECT_TRUE(a.take_lease("a", T0 + 2s, T0 + 62s));    // renewed
    EXPECT_TRUE(b.take_lease("b", T0 + 63s, T0 + 123s));  // a's ran out
    b.release_lease("b");
    EXPECT_TRUE(a.take_lease("a", T0 + 64s, T0 + 124s));
}

TEST(Outbox, ADamagedFileIsSetAsideAndNamedNeverOverwritten) {
    TempDir dir;
    const auto path = dir / "outbox.sqlite";
    write_bytes(path, std::string(4096, 'x'));
    std::filesystem::path aside;
    OutboxStore store(path, &aside);
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(read_bytes(aside), std::string(4096, 'x'));
    EXPECT_EQ(store.summary().waiting, 0u);
    EXPECT_NE(aside.filename().string().find("outbox.sqlite.damaged-"), std::string::npos);
}

TEST(Outbox, LivesBesideAPortableProgramElseInTheUsersDataFolder) {
    DataPlaceFacts facts{"/opt/q", true, false, std::nullopt, "/home/u"};
    EXPECT_EQ(outbox_path_for(facts), "/opt/q/outbox.sqlite");
    facts.installed = true;
    EXPECT_EQ(outbox_path_for(facts), "/home/u/.local/share/quorvel/outbox.sqlite");
    facts.xdg_data_home = "/data";
    EXPECT_EQ(outbox_path_for(facts), "/data/quorvel/outbox.sqlite");
    facts.xdg_data_home = "relative";
    EXPECT_EQ(outbox_path_for(facts), "/home/u/.local/share/quorvel/outbox.sqlite");
}

TEST(ReadMessage, CarriesTheSchemaFieldsAndBase64ForBytesThatAreNotUtf8) {
    struct Case {
        std::string label;
        std::optional<Symbology> type;
        std::string data;
        nlohmann::json symbology;
        std::string text;
        bool base64;
    };
    const Case cases[] = {
        {"QRCode", Symbology::QRCode, "https://example.org/ä", "QR Code", "https://example.org/ä",
         false},
        {"DATA_MATRIX", Symbology::DataMatrix, std::string("\xff\x00\x41", 3), "Data Matrix",
         "/wBB", true},
        {"EAN13", Symbology::EAN13, "4901234567894", "EAN-13", "4901234567894", false},
        {"DATABAR", std::nullopt, "0109501101530003", nullptr, "0109501101530003", false},
    };
    for (const Case& c : cases) {
        OutgoingRead read{"7f9c…", "desk-1", T0, c.label, c.data, std::nullopt, c.type};
        const auto json = nlohmann::json::parse(read_message_json(read));
        EXPECT_EQ(json["schema"], READ_MESSAGE_SCHEMA);
        EXPECT_EQ(json["id"], "7f9c…");
        EXPECT_EQ(json["station"], "desk-1");
        EXPECT_EQ(json["symbology"], c.symbology) << c.label;
        EXPECT_EQ(json["label"], c.label);
        EXPECT_EQ(json["text"], c.text) << c.label;
        EXPECT_EQ(json["text_base64"], c.base64) << c.label;
        EXPECT_FALSE(json.contains("gs1"));
    }
    OutgoingRead gs1{"id", "s", T0, "Code128", "0109501101530003", nlohmann::ordered_json::array()};
    gs1.gs1->push_back({{"ai", "01"}, {"name", "GTIN"}, {"value", "09501101530003"}});
    EXPECT_EQ(nlohmann::json::parse(read_message_json(gs1))["gs1"][0]["ai"], "01");
}

TEST(ReadMessage, TimeIsIso8601WithMillisecondsAndTheZoneOffset) {
    // The tests run with TZ=UTC.
    EXPECT_EQ(iso8601_local(T0), "2027-01-15T08:00:00.123+00:00");
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(iso8601_local(T0), "2027-01-15T17:00:00.123+09:00");
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(SendTarget, AddressesNameTheTransportAndRefuseWhatCannotBeUsed) {
    struct Case {
        const char* address;
        bool ok;
        SendKind kind;
        std::string host;
        int port;
        bool tls;
        std::string topic_or_url;
    };
    const Case cases[] = {
        {"mqtt://broker.local", true, SendKind::Mqtt, "broker.local", 1883, false,
         "quorvel/desk_1/reads"},
        {"mqtts://broker.local/lab/in", true, SendKind::Mqtt, "broker.local", 8883, true, "lab/in"},
        {"mqtt://10.0.0.2:1884/", true, SendKind::Mqtt, "10.0.0.2", 1884, false,
         "quorvel/desk_1/reads"},
        {"https://lims.example/api/reads", true, SendKind::Http, "lims.example", 0, true,
         "https://lims.example/api/reads"},
        {"mqtt://user:secret@broker", false, {}, {}, 0, false, {}},
        {"mqtt://broker/a/#", false, {}, {}, 0, false, {}},
        {"ftp://broker", false, {}, {}, 0, false, {}},
        {"", false, {}, {}, 0, false, {}},
        {"broker:1883", false, {}, {}, 0, false, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_send_target(c.address, "desk/1");
        ASSERT_EQ(std::holds_alternative<SendTarget>(parsed), c.ok) << c.address;
        if (!c.ok) {
            EXPECT_FALSE(std::get<std::string>(parsed).empty());
            continue;
        }
        const SendTarget& target = std::get<SendTarget>(parsed);
        EXPECT_EQ(target.kind, c.kind) << c.address;
        EXPECT_EQ(target.host, c.host) << c.address;
        EXPECT_EQ(target.tls, c.tls) << c.address;
        if (c.kind == SendKind::Mqtt) {
            EXPECT_EQ(target.port, c.port) << c.address;
            EXPECT_EQ(target.topic, c.topic_or_url) << c.address;
        } else {
            EXPECT_EQ(target.url, c.topic_or_url);
        }
    }
}

TEST(SendTarget, ASecretNeverTravelsUnencryptedBeyondThisMachine) {
    SendTarget target = std::get<SendTarget>(parse_send_target("mqtt://broker.lan", "s"));
    EXPECT_FALSE(secret_would_travel_in_clear(target));  // no secret
    target.secret = "pw";
    EXPECT_TRUE(secret_would_travel_in_clear(target));
    target.tls = true;
    EXPECT_FALSE(secret_would_travel_in_clear(target));
    SendTarget local = std::get<SendTarget>(parse_send_target("http://127.0.0.1:8080/r", "s"));
    local.secret = "token";
    EXPECT_FALSE(secret_would_travel_in_clear(local));
}

TEST(RetryPolicy, DoublesFromTheFirstWaitUpToTheLongest) {
    const RetryPolicy policy{500ms, 60s};
    EXPECT_EQ(policy.delay(0), 0ms);
    EXPECT_EQ(policy.delay(1), 500ms);
    EXPECT_EQ(policy.delay(2), 1000ms);
    EXPECT_EQ(policy.delay(8), 60s);
    EXPECT_EQ(policy.delay(1'000'000), 60s);
}

TEST(Settings, TheSendingObjectFollowsEveryOtherKeyOnlyWhenSetAndKeepsNoSecret) {
    TempDir dir;
    const auto path = dir / "settings.json";
    Settings chosen;
    chosen.csv_folder = "/logs";
    chosen.sending.on = true;
    chosen.sending.target = "mqtts://broker.lan/lab/reads";
    chosen.sending.user = "desk";
    ASSERT_TRUE(save_settings(path, chosen).ok);
    const std::string saved = read_bytes(path);
    EXPECT_LT(saved.find("\"csv_folder\""), saved.find("\"sending\""));
    EXPECT_NE(saved.find("  \"sending\": {\n    \"on\": true,\n    \"kind\": \"mqtt\",\n"),
              std::string::npos);
    EXPECT_EQ(saved.find("password"), std::string::npos);
    Settings reloaded;
    ASSERT_TRUE(load_settings(path, reloaded).ok);
    EXPECT_EQ(reloaded, chosen);

    chosen.sending = {};
    ASSERT_TRUE(save_settings(path, chosen).ok);
    EXPECT_EQ(read_bytes(path).find("sending"), std::string::npos);

    // A member that cannot be used keeps its default and is named; the rest still load.
    write_bytes(path, R"({"sending": {"on": "yes", "kind": "ftp", "target": "mqtt://b"}})");
    Settings refused_file;
    const SettingsIoResult loaded = load_settings(path, refused_file);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.refused.size(), 2u);
    EXPECT_FALSE(refused_file.sending.on);
    EXPECT_EQ(refused_file.sending.kind, "mqtt");
    EXPECT_EQ(refused_file.sending.target, "mqtt://b");
}

}  // namespace
}  // namespace quorvel
