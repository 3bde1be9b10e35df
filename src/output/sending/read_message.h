#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/symbology.h"

namespace quorvel {

// The version of the message's JSON shape; a receiver reads "schema" first. A field is only
// ever added under the same version; renaming or retyping one makes a new version.
inline constexpr int READ_MESSAGE_SCHEMA = 1;

// One read as it leaves this station.
struct OutgoingRead {
    std::string id;       // a UUID, made once when the read enters the outbox
    std::string station;  // the name of this station
    std::chrono::system_clock::time_point time;
    std::string label;  // the code type label, as in the history and the CSV log
    std::string data;   // the read's bytes, as published
    // GS1 Application Identifiers, where the read was parsed as GS1 data (an array of
    // {"ai", "name", "value"} objects); absent otherwise.
    std::optional<nlohmann::ordered_json> gs1;
    // The code type its adapter typed it as; none for a type no switch governs.
    std::optional<Symbology> symbology = std::nullopt;
};

// The message: {"schema", "id", "station", "time", "symbology", "label", "text", "text_base64"
// and, where parsed, "gs1"}. "time" is ISO 8601 in local time with its offset and milliseconds;
// "symbology" the display name of its code type, null when no switch governs it; "text" the data as UTF-8, or, where the bytes are not valid UTF-8, their Base64
// with "text_base64" true.
std::string read_message_json(const OutgoingRead& read);

// "2026-12-17T16:05:09.120+09:00".
std::string iso8601_local(std::chrono::system_clock::time_point time);

}  // namespace quorvel
