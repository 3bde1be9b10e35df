// The window's "送信" section: off by default, every new read sent to a real broker once it is
// on, a connection test in Japanese, the waiting count, and a password that lives in the
// keyring, never in the settings file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include "app/sending_section.h"
#include "fixtures/mosquitto_broker.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

// These tests run the sending section against a Mosquitto broker they start themselves, with the
// keyring replaced by a map in memory. The store is shared between test and window, so a test can
// look into it, make it refuse writes and hand it to a second window. SendingRig joins it to a
// WindowRig, fills in the address and feeds frames through a scan. Messages and connection answers
// come some time after the action that causes them, so the tests wait for them and call refresh()
// where labels and status line must be brought up to date.
struct MemorySecrets final : SecretStore {
    // An unknown key gives an empty result with no problem reported, so a password that was never
    // stored is not a fault.
    Read read(const std::string& key) override {
        ++reads;
        const auto it = stored.find(key);
        if (it == stored.end()) return {};
        return {it->second, {}};
    }
    // Returns nothing on success and otherwise the text for the user. A refused write leaves an
    // older secret under the key as it was.
    std::optional<std::string> write(const std::string& key, const std::string& secret) override {
        if (!available)
            return "パスワードを保存できるキーリングがありません（no secret service）。"
                   "パスワードは保存されず、このセッションの間だけ使われます";
        stored[key] = secret;
        return std::nullopt;
    }
    std::map<std::string, std::string> stored;
    // Affects writing only; secrets already stored can still be read.
    bool available = true;
    int reads = 0;
};

RawResult qr(std::string data) {
    RawResult r;
    r.data = std::move(data);
    r.type_name = "QR Code";
    return r;
}

struct SendingRig {
    // Must stay declared before the rig: members are built in this order, and the rig's
    // initializer hands this pointer to the window.
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    WindowRig rig{[this](AppServices& s) { s.secrets = secrets; }};
    SendingSection& section() { return rig.app->sending_section(); }

    void turn_on(const std::string& target, const std::string& station = "desk-1") {
        section().station_entry().setText(QString::fromStdString(station));
        section().target_entry().setText(QString::fromStdString(target));
        // setText does not emit editingFinished, so it is emitted by hand, as if the user had left
        // the field. The box is ticked last, when station and address are in place.
        section().target_entry().editingFinished();
        section().on_check().setChecked(true);
    }
    // One inner list per decoded frame. start() already runs the first step, so the loop begins at
    // 1: three frames need two further steps, each with the clock moved on by 0.2 seconds.
    void read(std::deque<std::vector<RawResult>> frames) {
        // Taken before the move, which leaves the parameter's contents unspecified.
        const std::size_t steps = frames.size();
        rig.queued_reads = std::move(frames);
        rig.start();
        for (std::size_t i = 1; i < steps; ++i) {
            rig.clock->advance(0.2);
            ASSERT_TRUE(rig.run_armed_step());
        }
        rig.stop();
    }
};

TEST(WindowSending, OffByDefaultAndTheSettingsFileKeepsItsLayout) {
    SendingRig s;
    EXPECT_FALSE(s.section().on_check().isChecked());
    EXPECT_EQ(s.section().waiting_label().text(), QStringLiteral("送信はオフです"));
    s.read({{qr("ABC")}});
    // A read was made, yet no outbox object or file exists: while sending is off, nothing is kept
    // for later either.
    EXPECT_EQ(s.section().outbox(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(s.rig.dir / "outbox.sqlite"));
    s.rig.left().save_button->click();
    EXPECT_EQ(read_bytes(s.rig.dir / "settings.json").find("sending"), std::string::npos);
}

TEST(WindowSending, EveryNewReadReachesTheBrokerAndTheTestSaysSoInJapanese) {
    SendingRig s;
    MosquittoBroker broker(s.rig.dir / "broker");
    ASSERT_TRUE(broker.start()) << broker.problem();
    // Listening starts before the first read. The topic contains the station name "desk-1", the
    // default that turn_on() enters.
    TopicRecorder receiver(broker.port(), "quorvel/desk-1/reads");
    const std::string address = "mqtt://127.0.0.1:" + std::to_string(broker.port());
    s.turn_on(address);
    s.section().test_button().click();
    // The button is enabled again when the test has finished, so this marks the moment the answer
    // can be read.
    ASSERT_TRUE(wait_until([&] { return s.section().test_button().isEnabled(); }));
    EXPECT_EQ(s.section().test_answer().text().toStdString(),
              "接続できました: " + address + " quorvel/desk-1/reads");

    // "ABC" in two frames running is one new read, so three frames give two messages.
    s.read({{qr("ABC")}, {qr("ABC")}, {qr("日本 DEF")}});
    ASSERT_TRUE(wait_until([&] { return receiver.unique_ids().size() == 2; }));
    const auto first = nlohmann::json::parse(receiver.messages().at(0));
    EXPECT_EQ(first["text"], "ABC");
    EXPECT_EQ(first["label"], "QR Code");
    EXPECT_EQ(nlohmann::json::parse(receiver.messages().at(1))["text"], "日本 DEF");
    // Arrival at the receiver and the sender's own count are separate moments, so the label gets
    // its own wait, refreshed in each round.
    ASSERT_TRUE(wait_until([&] {
        s.section().refresh();
        return s.section().waiting_label().text() == QStringLiteral("送信待ち: 0 件");
    }));

    // The broker goes away: the reads wait, and the status line says how many and since when.
    broker.stop();
    s.read({{qr("GHI")}});
    ASSERT_TRUE(wait_until([&] {
        s.section().refresh();
        return s.rig.app->status_line().text().contains(QStringLiteral("送信待ち: 1 件"));
    }));
    const QString status = s.rig.app->status_line().text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("送信できません: 送信先に接続できません")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral(" から）"))) << status.toStdString();
    EXPECT_TRUE(s.section().waiting_label().text().startsWith(QStringLiteral("送信待ち: 1 件（")));

    s.section().test_button().click();
    ASSERT_TRUE(wait_until([&] { return s.section().test_button().isEnabled(); }));
    EXPECT_TRUE(s.section().test_answer().text().startsWith(
        QStringLiteral("接続できませんでした: 送信先に接続できません")));
}

TEST(WindowSending, ThePasswordGoesToTheKeyringNeverToTheSettingsFile) {
    SendingRig s;
    // The test waits for no connection; only the address matters, as it becomes part of the
    // keyring key.
    s.turn_on("mqtt://127.0.0.1:1/lab");
    s.section().user_entry().setText(QStringLiteral("desk"));
    s.section().secret_entry().setText(QStringLiteral("s3cret-horse"));
    s.rig.left().save_button->click();
    const std::string saved = read_bytes(s.rig.dir / "settings.json");
    EXPECT_EQ(saved.find("s3cret-horse"), std::string::npos);
    // Finding the target proves that the sending settings were written, so the missing password is
    // not just the result of a missing section.
    EXPECT_NE(saved.find("\"target\": \"mqtt://127.0.0.1:1/lab\""), std::string::npos);
    // The key is the address, a space and the user name, so another user or broker has an entry of
    // its own.
    EXPECT_EQ(s.secrets->stored.at("mqtt://127.0.0.1:1/lab desk"), "s3cret-horse");

    // The next start reads it back from the keyring.
    auto secrets = s.secrets;
    WindowRig again([&](AppServices& services) {
        services.settings_file = s.rig.dir / "settings.json";
        services.secrets = secrets;
    });
    EXPECT_TRUE(again.app->sending_section().on_check().isChecked());
    EXPECT_EQ(again.app->sending_section().secret_entry().text(), QStringLiteral("s3cret-horse"));

    // Without a keyring the user is told, and still nothing reaches the file.
    s.secrets->available = false;
    s.section().secret_entry().setText(QStringLiteral("other"));
    s.rig.left().save_button->click();
    EXPECT_TRUE(s.rig.app->status_line().text().contains(
        QStringLiteral("パスワードを保存できるキーリングがありません")));
    EXPECT_EQ(read_bytes(s.rig.dir / "settings.json").find("other"), std::string::npos);
}

TEST(WindowSending, AnAddressThatCannotBeUsedIsNamedBesideIt) {
    SendingRig s;
    s.section().kind_choice().setCurrentIndex(1);  // HTTP
    s.turn_on("mqtt://broker.lan");
    s.section().refresh();
    EXPECT_TRUE(s.rig.app->status_line().text().contains(
        QStringLiteral("HTTP の送信先は http:// か https:// で始めてください")));
    // The box is ticked, but an address that does not fit the kind opens no outbox.
    EXPECT_EQ(s.section().outbox(), nullptr);
}

}  // namespace
}  // namespace quorvel::testing
