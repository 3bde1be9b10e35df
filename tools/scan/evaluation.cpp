/*
 * Scores the texts published for pictures against the texts expected of them. expected_text_for()
 * and also_texts_for() load the sidecars, judge() turns them and the published texts into one
 * ImageOutcome, and the table, figures and CSV functions work from lists of those outcomes alone.
 * An empty expected text means a picture without a code, and this convention runs through the
 * judging and the counting. Nothing is kept between calls.
 */
#include "scan/evaluation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "model/gtin.h"
#include "model/same_code.h"
#include "results/csv_log.h"

namespace quorvel::scan {

namespace {


std::string verdict_text(Verdict v) {
    switch (v) {
        case Verdict::Pass: return "PASS";
        case Verdict::Fail: return "FAIL";
        case Verdict::FalseRead: return "FALSE READ";
    }
    // Reached only by a value outside the enum; with no default label, compilers can warn when a
    // new verdict has no case.
    return "?";
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = fraction * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(rank));
    const auto hi = static_cast<std::size_t>(std::ceil(rank));
    return values[lo] + (values[hi] - values[lo]) * (rank - static_cast<double>(lo));
}

// Running counts for one group or for the whole run. Code-free images count in images, false_reads
// and times but not in with_code, so reads + misses equals with_code and may be less than images.
struct Tally {
    int images = 0, with_code = 0, reads = 0, misses = 0, false_reads = 0;
    std::vector<double> times;

    void add(const ImageOutcome& o) {
        ++images;
        if (!o.expected.empty()) {
            ++with_code;
            o.read_expected ? ++reads : ++misses;
        }
        false_reads += o.false_reads;
        times.push_back(o.milliseconds);
    }
};

std::string tally_row(const std::string& name, const Tally& t) {
    char rate[16] = "-";
    // A group without codes keeps "-", which avoids a division by zero and does not pass for a
    // rate of 0%.
    if (t.with_code > 0) std::snprintf(rate, sizeof rate, "%.1f%%", 100.0 * t.reads / t.with_code);
    char line[256];
    // The name is padded to 14 characters but not cut to them; snprintf ends the whole row at 255
    // characters.
    std::snprintf(line, sizeof line, "%-14s %7d %6d %7d %6d %8s %9.1f %9.1f", name.c_str(), t.images,
                  t.reads, t.misses, t.false_reads, rate, percentile(t.times, 0.5),
                  percentile(t.times, 0.95));
    return line;
}

}  // namespace

std::optional<std::string> expected_text_for(const std::filesystem::path& image) {
    std::filesystem::path sidecar = image;
    sidecar.replace_extension(".txt");
    // Binary mode keeps the bytes as they are, so a line break at the end of the sidecar is part
    // of the expected text. An empty sidecar gives an empty string (no code in the picture), which
    // differs from the nullopt of a missing one.
    std::ifstream in(sidecar, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> also_texts_for(const std::filesystem::path& image) {
    std::filesystem::path sidecar = image;
    sidecar.replace_extension(".also");
    std::ifstream in(sidecar, std::ios::binary);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) texts.push_back(line);
    return texts;
}

std::string group_of(const std::filesystem::path& image) {
    const std::string name = image.filename().string();
    const auto dash = name.find('-');
    // "ean13-004.png" belongs to "ean13". A leading dash would give an empty group, so "-004.png"
    // falls back to its folder's name, and to "." when the path has no folder part.
    if (dash != std::string::npos && dash > 0) return name.substr(0, dash);
    const std::string folder = image.parent_path().filename().string();
    return folder.empty() ? "." : folder;
}

bool read_matches(const std::string& data, const std::string& expected) {
    if (data == expected) return true;
    // A number of 8, 12 or 13 digits may be an EAN/UPC or the text of a Codabar.
    const std::string product = as_gtin13(expected);
    // The empty check matters: two texts that are not product numbers would otherwise match
    // through their equal, empty results.
    if (!product.empty() && as_gtin13(data) == product) return true;
    // A Codabar with its start and stop characters.
    return !expected.empty() && codabar_without_guards(data) == expected;
}

// Judges each distinct published text once: it is the expected code, one of the also codes, or a
// false read. Two spellings of the expected code are two texts here, but both match and neither
// counts as wrong. A text that matches only an also code changes nothing, so a picture whose own
// code was not read still fails.
ImageOutcome judge(const std::filesystem::path& image, const std::string& expected,
                   const std::vector<std::string>& also,
                   const std::vector<PublishedText>& published, double milliseconds) {
    ImageOutcome o;
    o.path = image.string();
    o.group = group_of(image);
    o.expected = expected;
    o.also = also;
    o.milliseconds = milliseconds;
    const auto add_once = [](std::vector<std::string>& list, const std::string& item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    };
    // One symbol published by two engines under two labels is one read.
    std::map<std::string, std::vector<std::string>> engines_of;
    for (const PublishedText& p : published) {
        o.published.push_back(p.data);
        add_once(engines_of[p.data], p.engine);
    }
    for (const auto& [data, engines] : engines_of) {
        if (!expected.empty() && read_matches(data, expected)) {
            o.read_expected = true;
            for (const std::string& e : engines) add_once(o.engines_read_expected, e);
        } else if (std::none_of(also.begin(), also.end(),
                                [&](const std::string& a) { return read_matches(data, a); })) {
            ++o.false_reads;
            // One engine for each wrong text, the first that published it, so the wrong counts
            // split by engine add up to false_reads.
            o.wrong_engines.push_back(engines.front());
        }
    }
    // Reading the expected code passes even when wrong texts were published too; those still show
    // in false_reads. With nothing wrong and nothing expected, silence is the right answer and
    // passes.
    if (o.read_expected)
        o.verdict = Verdict::Pass;
    else if (o.false_reads > 0)
        o.verdict = Verdict::FalseRead;
    else
        o.verdict = expected.empty() ? Verdict::Pass : Verdict::Fail;
    return o;
}

std::string verdict_line(const ImageOutcome& o) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f ms", o.milliseconds);
    return verdict_text(o.verdict) + "\t" + o.path + "\t" + time;
}

std::string summary_table(const std::vector<ImageOutcome>& outcomes) {
    std::map<std::string, Tally> groups;
    Tally total;
    for (const auto& o : outcomes) {
        groups[o.group].add(o);
        total.add(o);
    }
    std::string table =
        "group           images  reads  misses  false  rate     p50 ms    p95 ms\n";
    // The map is ordered by name, so the rows come in the same order whatever order the images
    // had.
    for (const auto& [name, tally] : groups) table += tally_row(name, tally) + "\n";
    table += tally_row("TOTAL", total) + "\n";
    return table;
}

std::string figures_header() {
    return "rules                      codes   read   rate  wrong  /100 codes  code-free w/ read"
           "  | by engine path: read rate, wrong texts";
}

// The wrong texts of code-free pictures count as well, but are set against the number of codes: 40
// codes, 30 read and 6 wrong texts give 75.0% and 15.0 per 100 codes. A code that two engines read
// counts once in read and once for each engine, so the engines' rates can add up to more than
// 100%.
std::string figures_line(const std::string& name, const std::vector<ImageOutcome>& outcomes) {
    int codes = 0, read = 0, wrong = 0, code_free = 0, code_free_read = 0;
    std::map<std::string, std::pair<int, int>> by_engine;  // engine → (codes read, wrong texts)
    for (const ImageOutcome& o : outcomes) {
        wrong += o.false_reads;
        for (const std::string& e : o.wrong_engines) ++by_engine[e].second;
        if (o.expected.empty()) {
            ++code_free;
            if (o.false_reads > 0) ++code_free_read;
            continue;
        }
        ++codes;
        if (o.read_expected) ++read;
        for (const std::string& e : o.engines_read_expected) ++by_engine[e].first;
    }
    // Gives 0 for a run without codes, where there is nothing to divide by.
    const auto percent = [&](int n) { return codes > 0 ? 100.0 * n / codes : 0.0; };
    char line[256];
    std::snprintf(line, sizeof line, "%-24s %7d %6d %5.1f%% %6d %11.1f %11d/%d  |", name.c_str(),
                  codes, read, percent(read), wrong, percent(wrong), code_free_read, code_free);
    std::string text = line;
    for (const auto& [engine, counts] : by_engine) {
        // The buffer can be used again because text already holds a copy of the first part.
        std::snprintf(line, sizeof line, " %s %.1f%% %d;", engine.c_str(), percent(counts.first),
                      counts.second);
        text += line;
    }
    return text;
}

std::string csv_report(const std::vector<ImageOutcome>& outcomes) {
    std::string csv = "path,group,expected,verdict,read_expected,false_reads,milliseconds,published\r\n";
    for (const auto& o : outcomes) {
        std::string published;
        for (const auto& p : o.published) published += (published.empty() ? "" : "|") + p;
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.2f", o.milliseconds);
        // The path, group and texts can hold commas or quotes and go through csv_field; the
        // verdict and the counts cannot.
        csv += csv_field(o.path) + "," + csv_field(o.group) + "," + csv_field(o.expected) + "," +
               verdict_text(o.verdict) + "," + (o.read_expected ? "1" : "0") + "," +
               std::to_string(o.false_reads) + "," + ms + "," + csv_field(published) + "\r\n";
    }
    return csv;
}

}  // namespace quorvel::scan
