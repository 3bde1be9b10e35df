#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quorvel {

// Adds GS1 data to a JSON record: "gs1", its fields in order (ai, name, value, and "decimal"
// where the identifier implies a decimal point), or "gs1_error", the reason the data is not
// valid GS1 (the record's data stays as read).
void add_gs1_json(const std::string& data, nlohmann::ordered_json& record);

}  // namespace quorvel
