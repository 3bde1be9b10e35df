/*
 * Reads and writes the options under the "reads" object. A missing member keeps the value the
 * caller passed in, and one of the wrong type is refused by itself without affecting the rest.
 */
#include "results/read_options.h"

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* READS_KEY = "reads";
constexpr const char* FULL_ASCII_KEY = "code39_full_ascii";
constexpr const char* SEPARATOR_KEY = "typed_group_separator";
constexpr const char* KEEP_HISTORY_KEY = "keep_history";

// Only true and false are taken; 1 or "true" is refused under its full key, such as
// reads.keep_history, and the option stays unchanged.
void apply_switch(const Json& reads, const char* key, bool& value,
                  std::vector<RefusedValue>& refused) {
    const auto it = reads.find(key);
    if (it == reads.end()) return;
    if (it->is_boolean())
        value = it->get<bool>();
    else
        refused.push_back({std::string(READS_KEY) + "." + key, it->dump()});
}

}  // namespace

void apply_read_options(const Json& document, ReadOptions& options,
                        std::vector<RefusedValue>& refused) {
    const auto reads = document.find(READS_KEY);
    if (reads == document.end()) return;
    if (!reads->is_object()) {
        refused.push_back({READS_KEY, reads->dump()});
        return;
    }
    apply_switch(*reads, FULL_ASCII_KEY, options.code39_full_ascii, refused);
    apply_switch(*reads, KEEP_HISTORY_KEY, options.keep_history, refused);
    if (const auto it = reads->find(SEPARATOR_KEY); it != reads->end()) {
        // Any string is accepted, the empty one included; its content is not checked here.
        if (it->is_string())
            options.typed_group_separator = it->get<std::string>();
        else
            refused.push_back({std::string(READS_KEY) + "." + SEPARATOR_KEY, it->dump()});
    }
}

void write_read_options(const ReadOptions& options, Json& document) {
    // With all options at their defaults the document is left untouched; if one differs, all three
    // are written, so the saved object does not depend on later defaults.
    if (options == ReadOptions{}) return;
    Json reads = Json::object();
    reads[FULL_ASCII_KEY] = options.code39_full_ascii;
    reads[SEPARATOR_KEY] = options.typed_group_separator;
    reads[KEEP_HISTORY_KEY] = options.keep_history;
    document[READS_KEY] = std::move(reads);
}

}  // namespace quorvel
