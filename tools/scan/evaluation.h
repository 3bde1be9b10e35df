#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::scan {

enum class Verdict { Pass, Fail, FalseRead };

// A published text and the engine path (adapter) that published it.
struct PublishedText {
    std::string data;
    std::string engine;
};

// How one image fared against its expected text.
struct ImageOutcome {
    std::string path;
    std::string group;
    std::string expected;      // empty: the image holds no code
    std::vector<std::string> also;       // other codes in the picture: neither hit nor wrong
    std::vector<std::string> published;  // every published data text
    std::vector<std::string> engines_read_expected;  // engine paths that published the code
    std::vector<std::string> wrong_engines;          // engine path of each wrong text
    double milliseconds = 0;
    bool read_expected = false;
    int false_reads = 0;
    Verdict verdict = Verdict::Fail;
};

// The expected text of NAME.ext, from NAME.txt beside it; nothing when there is no sidecar.
std::optional<std::string> expected_text_for(const std::filesystem::path& image);

// The other codes of NAME.ext, one a line in NAME.also beside it; none without that file.
std::vector<std::string> also_texts_for(const std::filesystem::path& image);

// The file name up to its first "-", or the folder's name when it has none.
std::string group_of(const std::filesystem::path& image);


// A read matches its expected text exactly, or as another engine spells the same code: an EAN/UPC
// number as UPC-A, as the EAN-13 of "0" and it, or a UPC-E written out; a Codabar text with its
// start and stop characters.
bool read_matches(const std::string& data, const std::string& expected);

ImageOutcome judge(const std::filesystem::path& image, const std::string& expected,
                   const std::vector<std::string>& also,
                   const std::vector<PublishedText>& published, double milliseconds);

std::string verdict_line(const ImageOutcome& outcome);

// Per group and in total: images, reads, misses, false reads, read rate, median and 95th
// percentile time per image.
std::string summary_table(const std::vector<ImageOutcome>& outcomes);

// One line of figures for a whole run: read rate, wrong texts (and per 100 codes), code-free
// images with a read; then the same split by the engine path that published.
std::string figures_line(const std::string& name, const std::vector<ImageOutcome>& outcomes);
std::string figures_header();

// The per-image rows as CSV.
std::string csv_report(const std::vector<ImageOutcome>& outcomes);

}  // namespace quorvel::scan
