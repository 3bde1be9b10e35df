#pragma once
// The processes this one started (the engine workers), as /proc lists them.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel::bench {

inline std::vector<long> child_processes() {
    std::vector<long> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (long pid; in >> pid;) pids.push_back(pid);
    }
    return pids;
}

inline std::filesystem::path proc_file(long pid, const char* name) {
    return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

}  // namespace quorvel::bench
