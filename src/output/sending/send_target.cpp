/*
 * Turns one address into a send target, or into a message saying why it cannot be used. Checks
 * common to all schemes come first, then the scheme picks the MQTT or the HTTP branch, each with
 * its own rules for user name and path. The secret is not filled in here; the caller adds it
 * before asking whether it would travel unencrypted.
 */
#include "output/sending/send_target.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace quorvel {

namespace {

// Only the name "localhost" and literal IP addresses are recognised. No name is looked up, so
// another name for this machine counts as remote.
bool is_loopback(const std::string& host) {
    if (host == "localhost") return true;
    const QHostAddress address(QString::fromStdString(host));
    return !address.isNull() && address.isLoopback();
}

}  // namespace

// "line/1+a" gives "quorvel/line_1_a/reads"; an empty name gives "quorvel/station/reads", so no
// level of the topic is left empty.
std::string default_topic(std::string_view station) {
    std::string name(station);
    for (char& c : name)
        if (c == '+' || c == '#' || c == '/') c = '_';
    if (name.empty()) name = "station";
    return "quorvel/" + name + "/reads";
}

std::variant<SendTarget, std::string> parse_send_target(std::string_view address,
                                                        std::string_view station) {
    const QString text = QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()));
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty()) return std::string("送信先が空です");
    if (!url.isValid() || url.host().isEmpty())
        return std::string("送信先のアドレスを読めません: ") + std::string(address);
    if (!url.password().isEmpty())
        return std::string("パスワードはアドレスに書かず、パスワード欄に入力してください");
    SendTarget target;
    // The user is kept apart from the address because secret_key() joins the two again: two users
    // of one broker get separate keyring entries.
    target.address = url.toString(QUrl::RemoveUserInfo).toStdString();
    target.user = url.userName().toStdString();
    const QString scheme = url.scheme().toLower();
    if (scheme == "mqtt" || scheme == "mqtts") {
        target.kind = SendKind::Mqtt;
        target.tls = scheme == "mqtts";
        target.host = url.host().toStdString();
        // A port in the address wins; otherwise TLS decides between 8883 and 1883.
        target.port = url.port(target.tls ? MQTTS_PORT : MQTT_PORT);
        // Leading slashes belong to the URL, not the topic: "//a/b" gives "a/b", and a lone "/"
        // leaves nothing, which selects the default topic.
        QString topic = url.path();
        while (topic.startsWith('/')) topic.remove(0, 1);
        // A '#' starts a URL's fragment, a '?' its query: neither belongs in a topic.
        if (topic.contains('+') || url.hasFragment() || url.hasQuery())
            return std::string("トピックに + や # や ? は使えません: ") + std::string(address);
        target.topic = topic.isEmpty() ? default_topic(station) : topic.toStdString();
        return target;
    }
    if (scheme == "http" || scheme == "https") {
        target.kind = SendKind::Http;
        if (!target.user.empty())
            return std::string("HTTP の送信先にはユーザー名を書けません（トークンを使います）");
        target.url = url.toString().toStdString();
        target.host = url.host().toStdString();
        target.tls = scheme == "https";
        return target;
    }
    return std::string("送信先は mqtt://、mqtts://、http:// か https:// で始めてください");
}

// True only when a secret is set, TLS is off and the host is not this machine; with no secret yet
// in the target it is false.
bool secret_would_travel_in_clear(const SendTarget& target) {
    return !target.secret.empty() && !target.tls && !is_loopback(target.host);
}

}  // namespace quorvel
