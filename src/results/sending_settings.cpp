/*
 * Loads and saves the "sending" object member by member. Unlike a value that is refused as a
 * whole, each member here stands alone: a bad one is added to the refused list under its own name
 * and the others still apply. The text members share one table for both directions, while the
 * switch "on" is handled separately because it is a boolean.
 */
#include "results/sending_settings.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <nlohmann/json.hpp>

#include "results/settings.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

const char* const SENDING_KEY = "sending";

struct TextMember {
    const char* name;
    std::string SendingSettings::*member;
};
constexpr std::array<TextMember, 6> TEXT_MEMBERS = {{
    {"kind", &SendingSettings::kind},
    {"target", &SendingSettings::target},
    {"user", &SendingSettings::user},
    {"station", &SendingSettings::station},
    {"ca_file", &SendingSettings::ca_file},
    {"token_header", &SendingSettings::token_header},
}};

// Compares the text itself, letter case included: "http" is known, "HTTP" is not.
bool known_kind(const std::string& kind) {
    return std::find(std::begin(SENDING_KINDS), std::end(SENDING_KINDS), kind) !=
           std::end(SENDING_KINDS);
}

}  // namespace

void apply_sending_keys(const Json& document, Settings& settings,
                        std::vector<RefusedValue>& refused) {
    const auto it = document.find(SENDING_KEY);
    if (it == document.end()) return;
    // Without an object there are no members to try, so the whole value is refused in one entry.
    if (!it->is_object()) {
        refused.push_back({SENDING_KEY, it->dump()});
        return;
    }
    SendingSettings& sending = settings.sending;
    if (const auto on = it->find("on"); on != it->end()) {
        if (on->is_boolean())
            sending.on = on->get<bool>();
        else
            refused.push_back({std::string(SENDING_KEY) + " / on", on->dump()});
    }
    for (const auto& [name, member] : TEXT_MEMBERS) {
        const auto value = it->find(name);
        if (value == it->end()) continue;
        // The type test must come first, since get<std::string> throws on any other type. Only
        // "kind" is limited to a list: "ftp" there is refused as "sending / kind", while "target"
        // takes any string.
        if (!value->is_string() ||
            (member == &SendingSettings::kind && !known_kind(value->get<std::string>()))) {
            refused.push_back({std::string(SENDING_KEY) + " / " + name, value->dump()});
            continue;
        }
        sending.*member = value->get<std::string>();
    }
}

void write_sending_keys(const Settings& settings, Json& document) {
    // One changed member is enough to write the object, and then all seven members are written,
    // defaults included.
    if (settings.sending == SendingSettings{}) return;
    Json sending = Json::object();
    sending["on"] = settings.sending.on;
    for (const auto& [name, member] : TEXT_MEMBERS) sending[name] = settings.sending.*member;
    document[SENDING_KEY] = std::move(sending);
}

}  // namespace quorvel
