/*
 * Judges logged reads against a set of labelled pictures and formats the result as a text table
 * with lists of findings. The pictures are gathered first into a map keyed by normalised path; the
 * JSON lines are then hung on them as rows, and only after that is each picture judged, since a
 * picture without rows is itself a result. Judging adds to one tally per kind and group and to
 * findings shared by the whole set. The group tallies are summed into kind totals, and those into
 * the last line of the table.
 */
#include "fool/fool_tally.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "scan/evaluation.h"
#include "scan/read_output.h"

namespace quorvel::fool {

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string label, data, engine;
};

struct Picture {
    fs::path path;
    std::string kind, group, expected;
    std::vector<std::string> also;
    std::vector<Row> rows;
};

// Units differ: wrong_rows counts rows, twice counts codes, the rest count pictures. A picture
// with only `also` texts is in neither codes nor code_free, so those two need not add up to
// pictures.
struct Tally {
    int pictures = 0, codes = 0, read = 0, wrong_rows = 0, code_free = 0, code_free_with_rows = 0,
        twice = 0;
};

bool is_picture(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".png" || ext == ".jpg";
}

// Both the folder walk and the logged paths go through here, so two spellings of one file meet in
// the map.
fs::path key(const fs::path& p) { return fs::weakly_canonical(p); }

std::map<fs::path, Picture> pictures_under(const fs::path& set_dir) {
    std::map<fs::path, Picture> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(set_dir)) {
        if (!entry.is_regular_file() || !is_picture(entry.path())) continue;
        const auto expected = scan::expected_text_for(entry.path());
        // A missing expected text leaves the picture out, and its rows are then ignored; an empty
        // one keeps it in.
        if (!expected) continue;
        Picture p;
        p.path = entry.path();
        p.kind = entry.path().parent_path().filename().string();
        p.group = scan::group_of(entry.path());
        p.expected = *expected;
        p.also = scan::also_texts_for(entry.path());
        pictures.emplace(key(entry.path()), std::move(p));
    }
    return pictures;
}

int read_rows(const fs::path& reads, std::map<fs::path, Picture>& pictures) {
    std::ifstream in(reads, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + reads.string());
    int lost = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // A malformed line throws and ends the whole tally instead of being skipped.
        const auto j = nlohmann::json::parse(line);
        // Tested before `path` is looked up, so a lost read counts whether or not its picture is
        // in the set.
        if (j.contains("lost")) {
            ++lost;
            continue;
        }
        if (j.contains("done")) continue;  // the record closing an input
        const auto found = pictures.find(key(j.at("path").get<std::string>()));
        if (found == pictures.end()) continue;
        found->second.rows.push_back({j.at("label").get<std::string>(),
                                      j.at("data").get<std::string>(),
                                      j.value("engine", std::string())});
    }
    return lost;
}

struct Findings {
    std::vector<std::string> wrong, twice;
};

std::string row_text(const Row& r) {
    return scan::escape_field(r.label) + " " + scan::escape_field(r.data) + " (" + r.engine + ")";
}

void judge(const Picture& p, Tally& t, Findings& f) {
    ++t.pictures;
    const bool code_free = p.expected.empty() && p.also.empty();
    if (!p.expected.empty()) ++t.codes;
    if (code_free) {
        ++t.code_free;
        if (!p.rows.empty()) ++t.code_free_with_rows;
    }
    std::vector<std::string> codes = p.also;
    // The expected text goes first: a row matching it and an `also` text is credited to it, and
    // index 0 can stand for a right read.
    if (!p.expected.empty()) codes.insert(codes.begin(), p.expected);
    std::vector<std::vector<const Row*>> rows_of(codes.size());
    bool read = false;
    for (const Row& r : p.rows) {
        const auto code = std::find_if(codes.begin(), codes.end(), [&](const std::string& c) {
            return scan::read_matches(r.data, c);
        });
        if (code == codes.end()) {
            ++t.wrong_rows;
            f.wrong.push_back(p.path.string() + "\t" + row_text(r) + "\texpected " +
                              (p.expected.empty() ? "no row" : scan::escape_field(p.expected)));
            continue;
        }
        // With no expected text, the first code is an `also` text, and matching that is not a
        // right read.
        if (!p.expected.empty() && code == codes.begin()) read = true;
        rows_of[static_cast<std::size_t>(code - codes.begin())].push_back(&r);
    }
    if (read) ++t.read;
    for (const auto& rows : rows_of) {
        // Counts codes, not extra rows: three rows of one code add 1 to twice, and at most 1 to
        // read. Repeats of an `also` text count too.
        if (rows.size() < 2) continue;
        ++t.twice;
        std::string line = p.path.string() + "\t";
        for (const Row* r : rows) line += row_text(*r) + (r == rows.back() ? "" : " | ");
        f.twice.push_back(line);
    }
}

std::string tally_line(const std::string& kind, const std::string& group, const Tally& t) {
    char rate[16] = "-";
    // Without codes the rate stays "-", which avoids a division by zero; 3 read of 4 gives
    // "75.0%".
    if (t.codes > 0) std::snprintf(rate, sizeof rate, "%.1f%%", 100.0 * t.read / t.codes);
    char free[16] = "-";
    if (t.code_free > 0)
        std::snprintf(free, sizeof free, "%d/%d", t.code_free_with_rows, t.code_free);
    char line[256];
    std::snprintf(line, sizeof line, "%-8s %-10s %8d %6d %6d %7s %7d %10s %7d\n", kind.c_str(),
                  group.c_str(), t.pictures, t.codes, t.read, rate, t.wrong_rows, free, t.twice);
    return line;
}

void add(Tally& to, const Tally& t) {
    to.pictures += t.pictures;
    to.codes += t.codes;
    to.read += t.read;
    to.wrong_rows += t.wrong_rows;
    to.code_free += t.code_free;
    to.code_free_with_rows += t.code_free_with_rows;
    to.twice += t.twice;
}

}  // namespace

std::string tally_set(const fs::path& set_dir, const fs::path& reads) {
    std::map<fs::path, Picture> pictures = pictures_under(set_dir);
    const int lost = read_rows(reads, pictures);
    // Kinds in the order the set is written; groups in name order.
    const std::vector<std::string> kind_order = {"free", "covered", "cut", "burst", "pairs"};
    std::map<std::string, std::map<std::string, Tally>> by_kind;
    Findings findings;
    for (const auto& [path, picture] : pictures)
        judge(picture, by_kind[picture.kind][picture.group], findings);
    // The column widths here mirror the format in tally_line; change both together.
    std::string text =
        "kind     group      pictures  codes   read    rate   wrong  code-free   twice\n"
        "                                                       rows  with rows  logged\n";
    Tally all;
    // A folder name not in kind_order gets no line and is not in ALL, though its findings are
    // still listed below.
    for (const std::string& kind : kind_order) {
        const auto groups = by_kind.find(kind);
        if (groups == by_kind.end()) continue;
        Tally total;
        for (const auto& [group, t] : groups->second) {
            text += tally_line(kind, group, t);
            add(total, t);
        }
        text += tally_line(kind, "TOTAL", total);
        add(all, total);
    }
    text += tally_line("ALL", "", all);
    if (lost > 0) text += "reads lost to an engine failure: " + std::to_string(lost) + "\n";
    text += "wrong rows: " + std::to_string(findings.wrong.size()) + "\n";
    for (const std::string& w : findings.wrong) text += "  " + w + "\n";
    text += "codes logged twice: " + std::to_string(findings.twice.size()) + "\n";
    for (const std::string& w : findings.twice) text += "  " + w + "\n";
    return text;
}

}  // namespace quorvel::fool
