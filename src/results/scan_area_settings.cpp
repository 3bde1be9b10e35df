/*
 * Carries the optional scan area between the settings and one nested JSON object. A single table
 * of key names and member pointers drives both reading and writing, so the two directions agree on
 * the keys. On load the shares go into a local area first and reach the settings only once the
 * whole object has passed its checks.
 */
#include "results/scan_area_settings.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "diagnostics/diagnostic_log.h"
#include "results/settings.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* SCAN_AREA_KEY = "scan_area";

struct ShareMember {
    const char* name;
    double ScanArea::*member;
};
// The order here is the order of the keys in the file, and also the order in which a missing or
// non-numeric share is found: only the first problem is reported.
constexpr std::array<ShareMember, 4> SHARE_MEMBERS = {{
    {"left", &ScanArea::left},
    {"top", &ScanArea::top},
    {"width", &ScanArea::width},
    {"height", &ScanArea::height},
}};

// The area the object holds, or why it holds none.
std::string read_area(const Json& object, ScanArea& area) {
    if (!object.is_object()) return "オブジェクトではありません";
    for (const auto& [name, member] : SHARE_MEMBERS) {
        const auto it = object.find(name);
        if (it == object.end()) return std::string("\"") + name + "\" がありません";
        if (!it->is_number()) return std::string("\"") + name + "\" が数値ではありません";
        // Integers pass the check too, so a hand-written 1 is read as 1.0.
        area.*member = it->get<double>();
    }
    // The shares are judged together, which is possible only after all four are read. An empty
    // string returned from here means the area can be used.
    if (auto problem = scan_area_problem(area)) return *problem;
    return {};
}

}  // namespace

void apply_scan_area_keys(const Json& document, Settings& settings,
                          std::vector<RefusedValue>& refused) {
    const auto it = document.find(SCAN_AREA_KEY);
    if (it == document.end()) return;
    ScanArea area;
    if (const std::string problem = read_area(*it, area); !problem.empty()) {
        diag("[設定] 読取範囲を使えません（" + problem + "）: " + it->dump());
        refused.push_back({std::string(SCAN_AREA_KEY) + "（" + problem + "）", it->dump()});
        return;
    }
    // Reached only with a complete area, so a refused object leaves the earlier value untouched.
    settings.scan_area = area;
}

void write_scan_area_keys(const Settings& settings, Json& document) {
    if (!settings.scan_area) return;
    Json area = Json::object();
    for (const auto& [name, member] : SHARE_MEMBERS) area[name] = (*settings.scan_area).*member;
    document[SCAN_AREA_KEY] = std::move(area);
}

}  // namespace quorvel
