/*
 * Sends rows as MQTT messages and reports those the broker acknowledges. send() and check() both
 * start in connect(), which reuses a live connection or builds a new client and turns the network
 * loop until the broker answers. The callbacks fire inside library calls made here and only record
 * what happened; the methods read that state after each turn. loop_failure() turns a library code
 * into a SendFailure, and close() drops the client together with its unfinished batch.
 */
#include "output/sending/mqtt_transport.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

// How long one turn of the network loop may block: the stop flag is seen this often.
constexpr int LOOP_SLICE_MS = 50;

// CONNACK codes that say the credentials were refused, in MQTT 3.1.1 and 5.
const std::set<int> CREDENTIAL_REFUSALS = {
    CONNACK_REFUSED_BAD_USERNAME_PASSWORD, CONNACK_REFUSED_NOT_AUTHORIZED,
    MQTT_RC_BAD_USERNAME_OR_PASSWORD, MQTT_RC_NOT_AUTHORIZED, MQTT_RC_BAD_AUTHENTICATION_METHOD};

// mosquitto_lib_init() is not thread-safe and must come before other library calls; call_once
// makes transports built at the same time wait for the first.
void initialise_library() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

MqttTransport::MqttTransport(SendTarget target, Timing timing)
    : target_(std::move(target)), timing_(timing) {
    initialise_library();
}

MqttTransport::~MqttTransport() { close(); }

std::string MqttTransport::describe() const {
    return std::string(target_.tls ? "mqtts://" : "mqtt://") + target_.host + ":" +
           std::to_string(target_.port) + " " + target_.topic;
}

// Nested to reach the private members through `self`. These only take notes: closing from here
// would destroy the client inside its own loop.
struct MqttTransport::Callbacks {
    static void connected(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
        auto& me = *static_cast<MqttTransport*>(self);
        if (rc == 0) {
            me.connected_ = true;
            return;
        }
        const SendFailureKind kind = CREDENTIAL_REFUSALS.contains(rc) ? SendFailureKind::Credentials
                                                                      : SendFailureKind::Rejected;
        me.connect_failure_ = SendFailure{kind, mosquitto_reason_string(rc)};
    }
    static void disconnected(mosquitto*, void* self, int, const mosquitto_property*) {
        static_cast<MqttTransport*>(self)->connected_ = false;
    }
    static void published(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
        static_cast<MqttTransport*>(self)->answers_[mid] = reason;
    }
    static void logged(mosquitto*, void* self, int, const char* text) {
        // OpenSSL's reason comes in the library's log only ("certificate verify failed").
        if (text && std::strstr(text, "OpenSSL Error"))
            static_cast<MqttTransport*>(self)->last_tls_error_ = text;
    }
};

// Does nothing without a client, so a second call is harmless. connect_failure_ and
// last_tls_error_ stay as they are until connect() resets them.
void MqttTransport::close() {
    if (!client_) return;
    if (connected_) {
        mosquitto_disconnect(client_);
        // One turn without waiting lets the DISCONNECT go out before the client is destroyed.
        mosquitto_loop(client_, 0, 1);
    }
    mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    pending_.clear();
    answers_.clear();
}

// The order matters: a refusal the broker gave wins over the loop error that follows it, and once
// a TLS error was logged, a failing code such as MOSQ_ERR_ERRNO counts as Certificate too. The
// result is empty only for success, which send() relies on when it dereferences it.
std::optional<SendFailure> MqttTransport::loop_failure(int rc) {
    if (rc == MOSQ_ERR_SUCCESS) return std::nullopt;
    if (connect_failure_) return connect_failure_;
    if (rc == MOSQ_ERR_TLS || !last_tls_error_.empty())
        return SendFailure{SendFailureKind::Certificate,
                           last_tls_error_.empty() ? mosquitto_strerror(rc) : last_tls_error_};
    if (rc == MOSQ_ERR_ERRNO)
        return SendFailure{SendFailureKind::Unreachable, std::strerror(errno)};
    return SendFailure{SendFailureKind::Unreachable, mosquitto_strerror(rc)};
}

// An empty result means connected. connected_ is tested again after the turn because the
// disconnected callback may clear it during that turn.
std::optional<SendFailure> MqttTransport::connect(const std::atomic<bool>& stop) {
    // A connection that died while idle shows at the next turn of the loop.
    if (client_ && connected_ && mosquitto_loop(client_, 0, 1) == MOSQ_ERR_SUCCESS && connected_)
        return std::nullopt;
    close();
    connect_failure_.reset();
    last_tls_error_.clear();
    // Tested before a client exists, so a target refused here opens no connection.
    if (secret_would_travel_in_clear(target_))
        return SendFailure{SendFailureKind::Settings,
                           "パスワードは暗号化された接続（mqtts://）でのみ送ります"};
    // No client id and a clean start: the broker carries nothing over from an earlier connection.
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) return SendFailure{SendFailureKind::Unreachable, "out of memory"};
    // Only MQTT 5 has reason codes in its PUBACK, which send() needs to tell a refusal from a
    // receipt.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(client_, &Callbacks::connected);
    mosquitto_disconnect_v5_callback_set(client_, &Callbacks::disconnected);
    mosquitto_publish_v5_callback_set(client_, &Callbacks::published);
    mosquitto_log_callback_set(client_, &Callbacks::logged);
    if (!target_.user.empty() || !target_.secret.empty())
        mosquitto_username_pw_set(client_, target_.user.empty() ? nullptr : target_.user.c_str(),
                                  target_.secret.empty() ? nullptr : target_.secret.c_str());
    if (target_.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (target_.ca_file.empty())
            rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            rc = mosquitto_tls_set(client_, target_.ca_file.c_str(), nullptr, nullptr, nullptr,
                                   nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return SendFailure{SendFailureKind::Certificate,
                               target_.ca_file + ": " + mosquitto_strerror(rc)};
        // The broker's name must match its certificate.
        mosquitto_tls_insecure_set(client_, false);
    }
    int rc = mosquitto_connect_async(client_, target_.host.c_str(), target_.port,
                                     timing_.keepalive_seconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::optional<SendFailure> failure = loop_failure(rc);
        // The name lookup failed; this message names the host and replaces what loop_failure()
        // made of the code.
        if (rc == MOSQ_ERR_EAI)
            failure = SendFailure{SendFailureKind::Unreachable,
                                  "ホスト名 " + target_.host + " が見つかりません"};
        close();
        return failure;
    }
    const auto until = Clock::now() + timing_.connect;
    while (!connected_) {
        rc = mosquitto_loop(client_, LOOP_SLICE_MS, 1);
        std::optional<SendFailure> failure = loop_failure(rc);
        // A refusal noted by the callback counts even when the turn itself reported success.
        if (!failure && connect_failure_) failure = connect_failure_;
        if (!failure && Clock::now() > until)
            failure = SendFailure{SendFailureKind::Unreachable, "接続がタイムアウトしました"};
        if (!failure && stop) failure = SendFailure{SendFailureKind::Unreachable, "stopped"};
        if (failure) {
            close();
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<SendFailure> MqttTransport::check(const std::atomic<bool>& stop) {
    return connect(stop);
}

// The library pings only from within its loop, so with the default keep-alive of 30 s this must be
// called more often than that. A failed turn just closes; the next send() or check() connects
// anew.
void MqttTransport::idle() {
    if (client_ && connected_ && mosquitto_loop(client_, 0, 1) != MOSQ_ERR_SUCCESS) close();
}

// Hands over the batch first, then waits for the answers. An empty result does not mean that all
// rows went: if rows[2] of five fails to publish, rows 0 and 1 are waited for, and rows 2 to 4 are
// never confirmed.
std::optional<SendFailure> MqttTransport::send(
    const std::vector<OutboxRow>& rows, const std::function<void(const OutboxRow&)>& confirmed,
    const std::atomic<bool>& stop) {
    if (auto failure = connect(stop)) return failure;
    // Both maps are keyed by message id and refer to this call's rows; entries from an earlier
    // batch could confirm the wrong one.
    pending_.clear();
    answers_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int mid = 0;
        const int rc = mosquitto_publish_v5(client_, &mid, target_.topic.c_str(),
                                            static_cast<int>(rows[i].body.size()),
                                            rows[i].body.data(), 1, false, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            const SendFailure failure =
                rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_OVERSIZE_PACKET
                    ? SendFailure{SendFailureKind::Rejected, mosquitto_strerror(rc)}
                    : *loop_failure(rc);
            if (i == 0) {
                close();
                return failure;
            }
            break;  // the rows already handed over are waited for; the rest go next time
        }
        pending_[mid] = static_cast<int>(i);
    }
    // PUBACKs come in the order of publication; each row leaves as its own arrives.
    auto last_progress = Clock::now();
    while (!pending_.empty()) {
        const int rc = mosquitto_loop(client_, LOOP_SLICE_MS, 1);
        // Answers are handled before rc is looked at, so rows acknowledged in the very turn that
        // lost the connection are still confirmed.
        for (auto it = answers_.begin(); it != answers_.end(); it = answers_.erase(it)) {
            const auto row = pending_.find(it->first);
            if (row == pending_.end()) continue;
            if (it->second >= MQTT_RC_UNSPECIFIED) {
                // Built before close(), which clears answers_ and with it the entry `it` points
                // to.
                const SendFailure failure{SendFailureKind::Rejected,
                                          mosquitto_reason_string(it->second)};
                close();
                return failure;
            }
            confirmed(rows[static_cast<std::size_t>(row->second)]);
            pending_.erase(row);
            last_progress = Clock::now();
        }
        std::optional<SendFailure> failure = loop_failure(rc);
        if (!failure && !connected_)
            failure = SendFailure{SendFailureKind::Unreachable, "接続が切れました"};
        // Measured from the last confirmed row, not from the start: with the default 10 s, PUBACKs
        // arriving 9 s apart keep a long batch alive, while 11 s of silence ends it.
        if (!failure && Clock::now() - last_progress > timing_.ack)
            failure = SendFailure{SendFailureKind::Unreachable, "受信確認（PUBACK）が届きません"};
        if (!failure && stop) failure = SendFailure{SendFailureKind::Unreachable, "stopped"};
        if (failure) {
            close();
            return failure;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel
