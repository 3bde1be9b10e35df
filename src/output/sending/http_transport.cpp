/*
 * Sends outbox rows to a web address, one POST per row, and can probe the address with a HEAD.
 * Both go through exchange, which makes Qt's asynchronous request a blocking call by running a
 * local event loop, and then through failure_of, which sorts the outcome into the kinds of failure
 * a sender reports. A row is confirmed only after a 2xx answer, and the first failure ends the
 * batch.
 */
#include "output/sending/http_transport.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace quorvel {

namespace {

// How often a waiting request looks at the stop flag.
constexpr int STOP_POLL_MS = 50;
// How much of a refusing answer's body is quoted to the user.
constexpr qsizetype QUOTED_BODY_BYTES = 200;

bool is_success(int status) { return status >= 200 && status < 300; }

}  // namespace

struct HttpTransport::Answer {
    int status = 0;  // 0: no HTTP answer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    std::string error_text;
    std::string body;
};

HttpTransport::HttpTransport(SendTarget target, Timing timing)
    : target_(std::move(target)), timing_(timing) {}

HttpTransport::~HttpTransport() = default;

QNetworkRequest HttpTransport::request_for(const std::string& id) const {
    QNetworkRequest request(QUrl(QString::fromStdString(target_.url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // A receiver can drop a read it already has, whichever way it knows it.
    if (!id.empty()) request.setRawHeader("Idempotency-Key", QByteArray::fromStdString(id));
    if (!target_.secret.empty())
        request.setRawHeader(QByteArray::fromStdString(target_.token_header),
                             QByteArray::fromStdString(target_.secret));
    // Qt counts this in milliseconds without any data moving, not over the whole request; when it
    // runs out, the reply is aborted and finishes with an error.
    request.setTransferTimeout(static_cast<int>(timing_.request.count()));
    if (!target_.ca_file.empty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Replaces the system's certificates rather than adding to them: with a CA file set, a
        // server is accepted only if its chain leads to a certificate in that file.
        ssl.setCaCertificates(
            QSslCertificate::fromPath(QString::fromStdString(target_.ca_file), QSsl::Pem));
        request.setSslConfiguration(ssl);
    }
    return request;
}

HttpTransport::Answer HttpTransport::exchange(const std::string& method, const std::string& id,
                                              const std::string& body,
                                              const std::atomic<bool>& stop) {
    // Made at the first request, so that it belongs to the thread that sends, and kept so that
    // later requests can reuse its open connections.
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    const QNetworkRequest request = request_for(id);
    QNetworkReply* reply =
        method == "POST"
            ? manager_->post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size())))
            : manager_->head(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    // Aborting makes the reply emit finished, which ends the loop below; a stop is thus noticed
    // within about 50 ms instead of after the full time-out.
    QObject::connect(&poll, &QTimer::timeout, reply, [&] {
        if (stop) reply->abort();
    });
    poll.start(STOP_POLL_MS);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // never quit.
    if (!reply->isFinished()) loop.exec();
    Answer answer;
    // Without an HTTP answer the attribute is empty and converts to 0, the value failure_of takes
    // for no status.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.error_text = reply->errorString().toStdString();
    answer.body = reply->read(QUOTED_BODY_BYTES).toStdString();
    reply->deleteLater();
    return answer;
}

namespace {

// The order of the tests matters. Refused credentials and a failed handshake come first, so they
// count even when any status will do. The status is then judged before the error, because Qt also
// reports an error for 4xx and 5xx answers. For a POST, 503 gives Unreachable and 422 gives
// Rejected; for a probe, 404 is no failure but 401 still is.
std::optional<SendFailure> failure_of(int status, QNetworkReply::NetworkError error,
                                      const std::string& error_text, const std::string& body,
                                      bool any_status_will_do) {
    if (status == 401 || status == 403 || error == QNetworkReply::AuthenticationRequiredError)
        return SendFailure{SendFailureKind::Credentials, "HTTP " + std::to_string(status)};
    if (error == QNetworkReply::SslHandshakeFailedError)
        return SendFailure{SendFailureKind::Certificate, error_text};
    if (status != 0) {
        if (is_success(status) || any_status_will_do) return std::nullopt;
        const std::string words =
            "HTTP " + std::to_string(status) + (body.empty() ? "" : ": " + body);
        // A receiver that is down or busy will take the read later; one that refuses it says why.
        if (status >= 500 || status == 408 || status == 429)
            return SendFailure{SendFailureKind::Unreachable, words};
        return SendFailure{SendFailureKind::Rejected, words};
    }
    // No status at all: the host was not reached, the request timed out, or a stop aborted it.
    return SendFailure{SendFailureKind::Unreachable, error_text};
}

}  // namespace

std::optional<SendFailure> HttpTransport::send(
    const std::vector<OutboxRow>& rows, const std::function<void(const OutboxRow&)>& confirmed,
    const std::atomic<bool>& stop) {
    if (secret_would_travel_in_clear(target_))
        return SendFailure{SendFailureKind::Settings,
                           "トークンは暗号化された接続（https://）でのみ送ります"};
    // Going strictly in order lets the courier resume at the row that failed. If the third of five
    // rows gets a 503, two are confirmed and leave the outbox, and the next attempt begins with
    // the third.
    for (const OutboxRow& row : rows) {
        if (stop) return SendFailure{SendFailureKind::Unreachable, "stopped"};
        // The row's id goes along each time, so a row sent again because its answer was lost
        // carries the same Idempotency-Key.
        const Answer answer = exchange("POST", row.id, row.body, stop);
        if (auto failure =
                failure_of(answer.status, answer.error, answer.error_text, answer.body, false))
            return failure;
        confirmed(row);
    }
    return std::nullopt;
}

std::optional<SendFailure> HttpTransport::check(const std::atomic<bool>& stop) {
    if (secret_would_travel_in_clear(target_))
        return SendFailure{SendFailureKind::Settings,
                           "トークンは暗号化された接続（https://）でのみ送ります"};
    // Any answer shows that the address is reached and trusted; only a refused token counts.
    const Answer answer = exchange("HEAD", {}, {}, stop);
    return failure_of(answer.status, answer.error, answer.error_text, {}, true);
}

}  // namespace quorvel
