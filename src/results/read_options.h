#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "results/camera_settings.h"

namespace quorvel {

// How reads are taken as data and kept: the settings object "reads".
struct ReadOptions {
    // "Code-39 Full ASCII": "+A" is "a", "%U" NUL and so on, for every engine alike.
    bool code39_full_ascii = false;
    // Typed in place of the GS1 group separator when a read is typed into another window;
    // empty: nothing is typed for it.
    std::string typed_group_separator;
    // "履歴を保存": reads are kept in the lasting history.
    bool keep_history = true;

    bool operator==(const ReadOptions&) const = default;
};

// The object "reads" is written only when a value differs from its default, after the other
// keys. Reading never fails: a member that cannot be used keeps its default and is named in
// `refused`.
void apply_read_options(const nlohmann::ordered_json& document, ReadOptions& options,
                        std::vector<RefusedValue>& refused);
void write_read_options(const ReadOptions& options, nlohmann::ordered_json& document);

}  // namespace quorvel
