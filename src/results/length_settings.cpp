/*
 * Reads and writes the length limits in the settings document. Reading checks each member on its
 * own, so one bad member does not stop the others; whatever is refused goes into the list with its
 * dotted key and the JSON found there. RANGES drives both directions for the min/max members,
 * while the ITF lengths, a set of values, are handled apart.
 */
#include "results/length_settings.h"

#include <nlohmann/json.hpp>

#include "results/camera_settings.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* LIMITS_KEY = "length_limits";
constexpr std::size_t LONGEST = 255;  // no linear symbol in view holds more

// Ties a JSON key to the field it fills through a pointer to member, so another range needs only a
// new entry in RANGES.
struct RangeMember {
    const char* key;
    LengthRange LengthLimits::*range;
};
constexpr RangeMember RANGES[] = {{"code39", &LengthLimits::code39},
                                  {"codabar", &LengthLimits::codabar}};

bool whole_in(const Json& value, std::size_t low, std::size_t high) {
    return value.is_number_unsigned() && value.get<std::size_t>() >= low &&
           value.get<std::size_t>() <= high;
}

void apply_range(const Json& limits, const RangeMember& member, LengthLimits& into,
                 std::vector<RefusedValue>& refused) {
    const auto it = limits.find(member.key);
    if (it == limits.end()) return;
    const std::string key = std::string(LIMITS_KEY) + "." + member.key;
    // Changes go to a copy that is stored only after every check, so a bad max does not leave a
    // new min behind. A missing min or max keeps its current value: {"min": 60} against a current
    // max of 48 is refused as 60 > 48.
    LengthRange range = into.*member.range;
    if (!it->is_object()) return refused.push_back({key, it->dump()});
    if (const auto min = it->find("min"); min != it->end()) {
        if (!whole_in(*min, 1, LONGEST)) return refused.push_back({key, it->dump()});
        range.min = min->get<std::size_t>();
    }
    if (const auto max = it->find("max"); max != it->end()) {
        if (!whole_in(*max, 1, LONGEST)) return refused.push_back({key, it->dump()});
        range.max = max->get<std::size_t>();
    }
    if (range.min > range.max) return refused.push_back({key, it->dump()});
    into.*member.range = range;
}

void apply_itf(const Json& limits, LengthLimits& into, std::vector<RefusedValue>& refused) {
    const auto it = limits.find("itf");
    if (it == limits.end()) return;
    // The choice is measured against the default set, not the current one, so limits narrowed
    // earlier do not restrict what can be chosen now.
    const LengthLimits defaults;
    std::set<std::size_t> lengths;
    // An empty list is refused, as is a list with a single unusable length; repeated lengths
    // collapse in the set.
    bool usable = it->is_array() && !it->empty();
    if (usable)
        for (const Json& length : *it) {
            // Only the lengths the ITF form test lets by can be chosen.
            if (!length.is_number_unsigned() || !defaults.itf.contains(length.get<std::size_t>())) {
                usable = false;
                break;
            }
            lengths.insert(length.get<std::size_t>());
        }
    if (!usable) return refused.push_back({std::string(LIMITS_KEY) + ".itf", it->dump()});
    into.itf = std::move(lengths);
}

}  // namespace

void apply_length_limits(const Json& document, LengthLimits& limits,
                         std::vector<RefusedValue>& refused) {
    // find() gives end() for a document that is not an object, so such a document changes nothing.
    const auto it = document.find(LIMITS_KEY);
    if (it == document.end()) return;
    if (!it->is_object()) return refused.push_back({LIMITS_KEY, it->dump()});
    for (const RangeMember& member : RANGES) apply_range(*it, member, limits, refused);
    apply_itf(*it, limits, refused);
}

void write_length_limits(const LengthLimits& limits, Json& document) {
    if (limits == LengthLimits{}) return;
    Json written = Json::object();
    for (const RangeMember& member : RANGES) {
        const LengthRange& range = limits.*member.range;
        written[member.key] = Json{{"min", range.min}, {"max", range.max}};
    }
    written["itf"] = Json(limits.itf);
    document[LIMITS_KEY] = std::move(written);
}

}  // namespace quorvel
