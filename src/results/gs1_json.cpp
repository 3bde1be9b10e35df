/*
 * Parses scanned data as GS1 and adds the outcome to a record under one of two keys, so a reader
 * can tell success from failure by which is there.
 */
#include "results/gs1_json.h"

#include <nlohmann/json.hpp>

#include "results/gs1.h"

namespace quorvel {

void add_gs1_json(const std::string& data, nlohmann::ordered_json& record) {
    const Gs1Reading reading = parse_gs1(data);
    // Fields read before the error are not passed on.
    if (!reading.ok()) {
        record["gs1_error"] = reading.error;
        return;
    }
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const Gs1Field& f : reading.fields) {
        nlohmann::ordered_json field;
        field["ai"] = f.ai;
        field["name"] = f.name;
        field["value"] = f.value;
        if (!f.decimal.empty()) field["decimal"] = f.decimal;
        fields.push_back(std::move(field));
    }
    record["gs1"] = std::move(fields);
}

}  // namespace quorvel
