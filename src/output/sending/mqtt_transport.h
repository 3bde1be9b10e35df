#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "output/sending/send_target.h"
#include "output/sending/transport.h"

struct mosquitto;

namespace quorvel {

// Reads to an MQTT broker through libmosquitto: MQTT 5, QoS 1, a read leaves the outbox at its
// PUBACK (a PUBACK with a failure reason, such as "not authorized", is a refusal). The
// connection stays open between batches; any failure closes it, so that no message the library
// still holds is sent behind the courier's back.
class MqttTransport final : public Transport {
  public:
    struct Timing {
        std::chrono::milliseconds connect{5000};  // TCP, TLS and CONNACK
        std::chrono::milliseconds ack{10000};     // with no PUBACK for this long, give up
        int keepalive_seconds = 30;
    };
    explicit MqttTransport(SendTarget target) : MqttTransport(std::move(target), Timing{}) {}
    MqttTransport(SendTarget target, Timing timing);
    ~MqttTransport() override;

    std::optional<SendFailure> send(const std::vector<OutboxRow>& rows,
                                    const std::function<void(const OutboxRow&)>& confirmed,
                                    const std::atomic<bool>& stop) override;
    std::optional<SendFailure> check(const std::atomic<bool>& stop) override;
    std::string describe() const override;
    // Answers the broker's keep-alive while no read is sent.
    void idle() override;

  private:
    std::optional<SendFailure> connect(const std::atomic<bool>& stop);
    void close();
    std::optional<SendFailure> loop_failure(int rc);

    // The library's callbacks, run inside its network loop on the caller's thread.
    struct Callbacks;
    friend struct Callbacks;

    SendTarget target_;
    Timing timing_;
    mosquitto* client_ = nullptr;
    bool connected_ = false;
    std::optional<SendFailure> connect_failure_;
    std::map<int, int> pending_;  // message id → index of the row in the batch
    std::map<int, int> answers_;  // message id → PUBACK reason code
    std::string last_tls_error_;  // the library's own words on a failed handshake
};

}  // namespace quorvel
