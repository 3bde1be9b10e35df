#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

enum class SendKind { Mqtt, Http };

// Where reads go, as given by one address: mqtt://host[:port][/topic], mqtts://… (TLS),
// http://… or https://…. User names may be in the address; passwords and tokens never are.
struct SendTarget {
    SendKind kind = SendKind::Mqtt;
    std::string address;  // as given, for messages and for the keyring entry
    // MQTT
    std::string host;
    int port = 0;
    bool tls = false;
    std::string topic;  // default quorvel/<station>/reads
    // HTTP
    std::string url;
    std::string token_header = "Authorization";
    // Both
    std::string user;     // MQTT user name
    std::string ca_file;  // empty: the system's certificate authorities
    std::string secret;   // the password or token, from the keyring; never saved in a file
};

inline constexpr int MQTT_PORT = 1883;
inline constexpr int MQTTS_PORT = 8883;

// The target an address names, or why it cannot be used (in the user's words).
std::variant<SendTarget, std::string> parse_send_target(std::string_view address,
                                                        std::string_view station);

// The topic of a station's reads: "quorvel/<station>/reads", with the characters MQTT keeps for
// wildcards and levels ('+', '#', '/') in the name replaced by '_'.
std::string default_topic(std::string_view station);

// Whether sending the secret there would put it on the network unencrypted.
bool secret_would_travel_in_clear(const SendTarget& target);

}  // namespace quorvel
