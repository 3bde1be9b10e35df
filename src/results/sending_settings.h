#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace quorvel {

struct RefusedValue;
struct Settings;

// Where reads are sent beyond this machine. Saved as one object, "sending", after every other
// key and only when it differs from these defaults, so a file of a user who never sends keeps
// the older layout. The password or token is never here: it lives in the desktop's keyring.
struct SendingSettings {
    bool on = false;            // off by default
    std::string kind = "mqtt";  // "mqtt" or "http"
    std::string target;         // mqtt://host[:port][/topic], mqtts://…, http(s)://…
    std::string user;           // MQTT user name
    std::string station;        // the name reads carry; empty: this machine's host name
    std::string ca_file;        // empty: the system's certificate authorities
    std::string token_header = "Authorization";  // HTTP: the header that carries the token

    bool operator==(const SendingSettings&) const = default;
};

inline constexpr const char* SENDING_KINDS[] = {"mqtt", "http"};

// Reading never fails: a member that cannot be used keeps its default and is named in `refused`.
void apply_sending_keys(const nlohmann::ordered_json& document, Settings& settings,
                        std::vector<RefusedValue>& refused);
void write_sending_keys(const Settings& settings, nlohmann::ordered_json& document);

}  // namespace quorvel
