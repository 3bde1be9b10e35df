#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "output/sending/send_target.h"
#include "output/sending/transport.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace quorvel {

// Reads to a web address: one POST of the message per read, in order, through Qt Network. A
// read leaves the outbox at a 2xx answer. Certificates are checked against the system's
// authorities (or the chosen CA file); the token, when there is one, goes in its header only
// over HTTPS (or to this machine). Must be used from a thread with a Qt event dispatcher (the
// courier's QThread); the calls run a local event loop until the answer or the time-out.
class HttpTransport final : public Transport {
  public:
    struct Timing {
        std::chrono::milliseconds request{10000};  // the whole exchange, from connect to answer
    };
    explicit HttpTransport(SendTarget target) : HttpTransport(std::move(target), Timing{}) {}
    HttpTransport(SendTarget target, Timing timing);
    ~HttpTransport() override;

    std::optional<SendFailure> send(const std::vector<OutboxRow>& rows,
                                    const std::function<void(const OutboxRow&)>& confirmed,
                                    const std::atomic<bool>& stop) override;
    std::optional<SendFailure> check(const std::atomic<bool>& stop) override;
    std::string describe() const override { return target_.url; }

  private:
    struct Answer;
    Answer exchange(const std::string& method, const std::string& id, const std::string& body,
                    const std::atomic<bool>& stop);
    QNetworkRequest request_for(const std::string& id) const;

    SendTarget target_;
    Timing timing_;
    std::unique_ptr<QNetworkAccessManager> manager_;  // made in the thread that uses it
};

}  // namespace quorvel
