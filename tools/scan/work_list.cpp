/*
 * Splits a stream into paths and splices them into the argument list where "-" stands, keeping the
 * order of both.
 */
#include "scan/work_list.h"

namespace quorvel::scan {

std::vector<std::string> read_work_list(std::istream& in, bool nul_separated) {
    std::vector<std::string> paths;
    for (std::string entry; std::getline(in, entry, nul_separated ? '\0' : '\n');) {
        // With NUL separators a trailing CR is kept as part of the path.
        if (!nul_separated && entry.ends_with('\r')) entry.pop_back();
        if (!entry.empty()) paths.push_back(std::move(entry));
    }
    return paths;
}

std::vector<std::string> with_work_list(const std::vector<std::string>& paths, std::istream& in,
                                        bool nul_separated) {
    std::vector<std::string> all;
    for (const std::string& path : paths) {
        if (path != WORK_LIST_PATH) {
            all.push_back(path);
            continue;
        }
        // The first "-" reads the stream to its end, so a second one adds nothing. A "-" inside
        // the list is kept as an ordinary path, not expanded.
        for (std::string& listed : read_work_list(in, nul_separated))
            all.push_back(std::move(listed));
    }
    return all;
}

}  // namespace quorvel::scan
