#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// A read as the lasting history keeps it.
struct StoredRead {
    std::int64_t id = 0;         // its place in the history: larger is newer
    std::string timestamp_text;  // "YYYY-MM-DD HH:MM:SS", as published
    std::string data;            // as published (the CSV log's data)
    std::string label;
    bool gs1 = false;  // an engine read the data as GS1

    bool operator==(const StoredRead&) const = default;
};

}  // namespace quorvel
