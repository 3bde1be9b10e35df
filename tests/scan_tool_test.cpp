// quorvel-scan as a user runs it: the real program as a child process, on folders of images
// rendered here, judged by its standard output, standard error and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/code_types.h"
#include "fixtures/run_program.h"
#include "fixtures/symbols.h"
#include "fixtures/temp_dir.h"
#include "results/csv_log.h"
#include "judge/read_screen.h"
#include "scan/evaluation.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

const std::string SCAN_TOOL = QUORVEL_BINARY_DIR "/quorvel-scan";

// Half-size frames: every tool run decodes each image several times with every engine. Four
// pixels per module is what ZXing-C++ needs for ITF and OpenCV's detector for QR Code here.
constexpr int FRAME_WIDTH = 960;
constexpr int FRAME_HEIGHT = 540;
const cv::Point2f FRAME_CENTRE{FRAME_WIDTH / 2.f, FRAME_HEIGHT / 2.f};
constexpr int MODULE_PX = 4;

const std::string EAN13_DATA = "4901234567894";
const std::string QR_DATA = "quorvel scan tool";
const std::string ITF_DATA = "12345670";

ProgramRun scan(const std::vector<std::string>& args) { return run_program(SCAN_TOOL, args); }

// A camera-like frame holding one symbol; `placed` receives where it was put.
cv::Mat scene(Symbology symbology, const std::string& data, cv::Point2f centre = FRAME_CENTRE,
              Polygon* placed = nullptr) {
    cv::Mat frame = make_frame(FRAME_WIDTH, FRAME_HEIGHT);
    const Polygon where = place_symbol(frame, render_symbol(symbology, data, MODULE_PX), centre);
    if (placed) *placed = where;
    return frame;
}

cv::Mat empty_scene() { return make_frame(FRAME_WIDTH, FRAME_HEIGHT); }

fs::path write_image(const fs::path& path, const cv::Mat& image) {
    fs::create_directories(path.parent_path());
    if (!cv::imwrite(path.string(), image))
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string tab_line(const fs::path& path, const std::string& label, const std::string& data) {
    return path.string() + "\t" + label + "\t" + data;
}

std::vector<nlohmann::json> json_lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    for (const std::string& line : split_lines(out)) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The read records of --json output: every line but the records that close an input.
std::vector<nlohmann::json> json_reads(const std::string& out) {
    std::vector<nlohmann::json> reads = json_lines(out);
    std::erase_if(reads, [](const nlohmann::json& line) { return line.contains("done"); });
    return reads;
}

// The record that closes an input read to its end.
std::string done_record(const fs::path& path, int reads) {
    return nlohmann::ordered_json{{"path", path.string()}, {"done", true}, {"reads", reads}}.dump();
}

// "YYYY-MM-DD HH:MM:SS" local time back to the instant it names.
TimePoint parse_timestamp(const std::string& text) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    if (in.fail()) throw std::runtime_error("not a timestamp: " + text);
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

// The rows of the reference symbols: one code is one row under its code type's display name,
// whichever engines read it (ZXing-C++ names its formats "QRCode", "EAN13", ZBar "QR Code").
const std::vector<std::string> EAN13_LABELS = {"EAN-13"};
const std::vector<std::string> QR_LABELS = {"QR Code"};
const std::vector<std::string> CODE128_LABELS = {"Code-128"};

std::vector<std::string> lines_for(const fs::path& path, const std::vector<std::string>& labels,
                                   const std::string& data) {
    std::vector<std::string> lines;
    for (const auto& label : labels) lines.push_back(tab_line(path, label, data));
    return lines;
}

TEST(ScanTool, OneRowPerLabelGivesEachEnginesLabel) {
    TempDir dir;
    const auto image = write_image(dir / "q.png", scene(Symbology::QRCode, QR_DATA));
    const ProgramRun run = scan({"--one-row-per-label", image.string()});
    EXPECT_THAT(split_lines(run.out),
                ElementsAreArray(lines_for(image, {"QRCode", "QR Code"}, QR_DATA)))
        << run.out;
}

// Each read's decision and evidence: the row's read and the engines behind it, and the repeats
// and held reads that became no row.
TEST(ScanTool, ExplainSaysWhatBecameOfEachReadAndWhy) {
    TempDir dir;
    const auto image = write_image(dir / "e.png", scene(Symbology::EAN13, EAN13_DATA));
    const ProgramRun run = scan({"--explain", image.string()});
    EXPECT_THAT(split_lines(run.out), ElementsAreArray(lines_for(image, EAN13_LABELS, EAN13_DATA)));
    std::vector<std::string> published, other;
    for (const std::string& line : split_lines(run.err)) {
        ASSERT_TRUE(line.starts_with("explain\t" + image.string() + "\tframe ")) << line;
        (line.find("\tpublish\t") != std::string::npos ? published : other).push_back(line);
    }
    ASSERT_THAT(published, SizeIs(1)) << run.err;
    EXPECT_THAT(published[0], HasSubstr("\t" + EAN13_DATA + "\t2 views: ")) << run.err;
    // An EAN-13 waits for its second sighting, and later frames' reads are repeats.
    EXPECT_THAT(run.err, HasSubstr("\thold (second-sighting)\t"));
    EXPECT_THAT(run.err, HasSubstr("\trepeat\t"));
}

TEST(ScanTool, FolderGivesOneLinePerReadInSortedPathOrder) {
    TempDir dir;
    // Written out of order, and with a sub-folder that sorts between the two files.
    const auto last = write_image(dir / "z.png", scene(Symbology::EAN13, EAN13_DATA));
    const auto middle = write_image(dir / "m" / "q.png", scene(Symbology::QRCode, QR_DATA));
    write_image(dir / "a.png", empty_scene());
    write_bytes(dir / "a.txt", "a sidecar is not an input\n");

    const ProgramRun run = scan({dir.path().string()});

    std::vector<std::string> expected = lines_for(middle, QR_LABELS, QR_DATA);
    for (const auto& line : lines_for(last, EAN13_LABELS, EAN13_DATA)) expected.push_back(line);
    EXPECT_THAT(split_lines(run.out), ElementsAreArray(expected)) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
}

// A user without a camera is sent to the sample folder: every picture there gives the text
// written beside it (the Full ASCII Code-39 with Full ASCII switched on).
TEST(ScanTool, EverySamplePictureGivesTheTextBesideIt) {
    const fs::path samples = fs::path(QUORVEL_SOURCE_DIR) / "samples";
    const ProgramRun run = scan({"--code39-full-ascii", samples.string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    bool any = false;
    for (const auto& entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() != ".png") continue;
        any = true;
        fs::path sidecar = entry.path();
        std::ifstream in(sidecar.replace_extension(".txt"), std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(in), {}};
        const auto gives_it = [&](const std::string& line) {
            return line.starts_with(entry.path().string() + "\t") &&
                   line.ends_with("\t" + expected);
        };
        const auto lines = split_lines(run.out);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), gives_it))
            << entry.path() << " should give \"" << expected << "\"\n"
            << run.out;
    }
    EXPECT_TRUE(any) << "no sample pictures in " << samples;
}

TEST(ScanTool, WithOneRowPerCodeEverySamplePictureIsOneLine) {
    const fs::path samples = fs::path(QUORVEL_SOURCE_DIR) / "samples";
    const ProgramRun run = scan({"--one-row-per-code", "--code39-full-ascii", samples.string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::map<std::string, std::string> label_of;
    for (const auto& line : split_lines(run.out)) {
        const auto tab = line.find('\t');
        const auto second = line.find('\t', tab + 1);
        EXPECT_TRUE(label_of.emplace(line.substr(0, tab), line.substr(tab + 1, second - tab - 1))
                        .second)
            << "two lines for one picture:\n" << run.out;
    }
    for (const auto& [path, label] : label_of)
        EXPECT_TRUE(display_name_index(label)) << path << ": " << label << " is no display name";
    EXPECT_EQ(label_of.size(), 9u) << run.out;
}

// GS1 data stays as read in the data; --json adds its fields, or says why it is not valid.
TEST(ScanTool, JsonGivesTheFieldsOfGs1DataBesideTheDataAsRead) {
    const fs::path samples = fs::path(QUORVEL_SOURCE_DIR) / "samples";
    const ProgramRun run = scan({"--json", "--one-row-per-code", (samples / "gs1-128.png").string(),
                                 (samples / "gs1-qr-code.png").string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const auto lines = json_reads(run.out);
    ASSERT_THAT(lines, SizeIs(2)) << run.out;
    const auto& first = lines[0];
    EXPECT_EQ(first["data"], "0109501101530003172612311012345");
    EXPECT_EQ(first["gs1"],
              nlohmann::json::parse(R"([{"ai":"01","name":"GTIN","value":"09501101530003"},
                  {"ai":"17","name":"USE BY or EXPIRY","value":"261231"},
                  {"ai":"10","name":"BATCH/LOT","value":"12345"}])"));
    EXPECT_EQ(lines[1]["gs1"][2]["value"], "SN12345");

    // A plain QR Code holding digits is not GS1 data.
    TempDir dir;
    const auto plain = write_image(dir / "p.png", scene(Symbology::QRCode, "0109501101530003"));
    const ProgramRun plain_run = scan({"--json", plain.string()});
    for (const auto& line : split_lines(plain_run.out))
        EXPECT_FALSE(nlohmann::json::parse(line).contains("gs1")) << line;
}

TEST(ScanTool, Code39FullAsciiOnlyWhenSwitchedOn) {
    const fs::path sample = fs::path(QUORVEL_SOURCE_DIR) / "samples" / "code-39-full-ascii.png";
    for (const auto& [args, text] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--one-row-per-code"}, "L+O+T-7+A/O+B"},
             {{"--one-row-per-code", "--code39-full-ascii"}, "Lot-7a/b"}}) {
        std::vector<std::string> all = args;
        all.push_back(sample.string());
        const ProgramRun run = scan(all);
        EXPECT_THAT(split_lines(run.out),
                    ElementsAre(tab_line(sample, "Code-39", text)))
            << run.out;
    }
}

// The tool's own error lines; libraries may add theirs (libpng names what it disliked).
std::vector<std::string> tool_errors(const std::string& err) {
    std::vector<std::string> lines;
    for (const auto& line : split_lines(err))
        if (line.starts_with("quorvel-scan: ")) lines.push_back(line);
    return lines;
}

TEST(ScanTool, UnreadableFilesAndMissingPathAreOneErrorLineEachAndTheRunGoesOn) {
    TempDir dir;
    // One file an image reader takes and then chokes on, one that no reader recognises.
    write_bytes(dir / "w.png", "\x89PNG\r\n\x1a\n not really a picture\0\xff"s);
    write_bytes(dir / "x.png", "plain garbage bytes\n");
    const auto good = write_image(dir / "y.png", scene(Symbology::EAN13, EAN13_DATA));
    const fs::path missing = dir / "no-such-image.png";

    const ProgramRun run = scan({dir.path().string(), missing.string()});

    const auto errors = tool_errors(run.err);
    ASSERT_THAT(errors, SizeIs(3)) << run.err;
    EXPECT_THAT(errors[0], HasSubstr((dir / "w.png").string()));
    EXPECT_THAT(errors[1], HasSubstr((dir / "x.png").string()));
    EXPECT_THAT(errors[2], HasSubstr(missing.string()));
    EXPECT_THAT(split_lines(run.out), ElementsAreArray(lines_for(good, EAN13_LABELS, EAN13_DATA)));
    EXPECT_EQ(run.exit_status, 1);
}

TEST(ScanTool, BadUsageExitsTwoBeforeScanning) {
    TempDir dir;
    const std::string folder = dir.path().string();
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-option", folder},
        {"--frames", "0", folder},
        {"--frames", "three", folder},
        {"--noisy-burst=seven", folder},
        {"--without", "zbar,nosuchengine", folder},
        {"--scan-area", "0.5,0,0.6,1", folder},
        {"--scan-area", "0.1,0.2,0.3", folder},
        {"--csv-report", (dir / "r.csv").string(), folder},
        {"--json"},
        {"--jobs", "0", folder},
        {"--jobs", "two", folder},
        {"--jobs", "-1", folder},
        {"--jobs", "2x", folder},
        {"--jobs"},
        {"--shard", "0/2", folder},
        {"--shard", "3/2", folder},
        {"--shard", "1/0", folder},
        {"--shard", "2", folder},
        {"--shard", "1/2/3", folder},
        {"--shard", "a/b", folder},
        {"--shard", "/2", folder},
        {"-0", folder},  // a NUL-separated work list, but no work list
        {"-", folder, "-"},
        {"--resume", (dir / "r.jsonl").string(), "--expect", folder},
        {"--resume", (dir / "r.jsonl").string(), "--continuous", folder},
        {"--resume", (dir / "r.jsonl").string(), "--camera", "0"},
        {"--shard", "1/2", "--camera", "0"},
        {"-x", folder},
    };
    for (const auto& args : cases) {
        const ProgramRun run = scan(args);
        const std::string what = ::testing::PrintToString(args);
        EXPECT_EQ(run.exit_status, 2) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_THAT(run.err, HasSubstr("usage:")) << what;
    }
}

TEST(ScanTool, JsonLinesCarryThePolygonInFramePixels) {
    TempDir dir;
    // Off-centre, so a polygon in some other coordinate system would not land there.
    Polygon placed;
    const auto image = write_image(
        dir / "qr.png",
        scene(Symbology::QRCode, QR_DATA, {FRAME_WIDTH * 0.25f, FRAME_HEIGHT * 0.3f}, &placed));

    const ProgramRun run = scan({"--json", image.string()});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    const auto lines = json_reads(run.out);
    ASSERT_THAT(lines, SizeIs(QR_LABELS.size())) << run.out;
    const std::regex timestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    for (const auto& line : lines) {
        std::vector<std::string> members;
        for (const auto& [key, value] : line.items()) members.push_back(key);
        EXPECT_THAT(members, UnorderedElementsAre("path", "frame", "time", "label", "data",
                                                  "engine", "polygon"));
        EXPECT_EQ(line["path"], image.string());
        EXPECT_GE(line["frame"].get<int>(), 0);
        EXPECT_LT(line["frame"].get<int>(), 3);
        EXPECT_TRUE(std::regex_match(line["time"].get<std::string>(), timestamp)) << line["time"];
        EXPECT_EQ(line["data"], QR_DATA);
        // The adapter that published the read, so an evaluation can say which path a text took.
        EXPECT_FALSE(line["engine"].get<std::string>().empty()) << line.dump();
        ASSERT_TRUE(line["polygon"].is_array()) << line.dump();
        ASSERT_THAT(line["polygon"], SizeIs(4)) << line.dump();
        for (const auto& point : line["polygon"]) {
            ASSERT_THAT(point, SizeIs(2));
            const cv::Point2f p(point[0].get<float>(), point[1].get<float>());
            EXPECT_TRUE(near_polygon(placed, p)) << line.dump();
        }
    }

    // Read inside a scan area that starts away from the corner: the same polygons, and an area
    // beside the code reads nothing.
    const ProgramRun inside = scan({"--json", "--scan-area", "0.1,0.1,0.4,0.5", image.string()});
    ASSERT_EQ(inside.exit_status, 0) << inside.err;
    const auto inside_lines = json_reads(inside.out);
    ASSERT_THAT(inside_lines, SizeIs(QR_LABELS.size())) << inside.out;
    for (const auto& line : inside_lines)
        for (const auto& point : line["polygon"])
            EXPECT_TRUE(near_polygon(placed, {point[0].get<float>(), point[1].get<float>()}))
                << line.dump();
    const ProgramRun beside = scan({"--json", "--scan-area", "0.6,0,0.4,1", image.string()});
    EXPECT_EQ(beside.exit_status, 4) << beside.err;  // no code in any input
    EXPECT_EQ(beside.out, done_record(image, 0) + "\n");
}

TEST(ScanTool, ControlBytesInDataAreEscapedOntoOneLine) {
    TempDir dir;
    const std::string payload = "t\tn\nz\0b\\r\r."s;
    const auto image = write_image(dir / "c.png", scene(Symbology::Code128, payload));

    const ProgramRun tab_run = scan({image.string()});
    EXPECT_EQ(tab_run.exit_status, 0) << tab_run.err;
    EXPECT_THAT(split_lines(tab_run.out),
                ElementsAreArray(lines_for(image, CODE128_LABELS, R"(t\tn\nz\x00b\\r\r.)")));

    // JSON carries the bytes themselves.
    const ProgramRun json_run = scan({"--json", image.string()});
    EXPECT_EQ(json_run.exit_status, 0) << json_run.err;
    const auto reads = json_reads(json_run.out);
    EXPECT_THAT(reads, SizeIs(CODE128_LABELS.size()));
    for (const auto& read : reads) EXPECT_EQ(read["data"].get<std::string>(), payload);
}

// One row of the summary table: images, reads, misses, false reads.
std::vector<int> summary_counts(const std::string& out, const std::string& group) {
    for (const std::string& line : split_lines(out)) {
        std::istringstream row(line);
        std::string name;
        std::vector<int> counts(4);
        if (row >> name && name == group && row >> counts[0] >> counts[1] >> counts[2] >> counts[3])
            return counts;
    }
    return {};
}

TEST(ScanTool, ExpectCountsPassesMissesAndFalseReads) {
    TempDir dir;
    struct Image {
        const char* name;
        cv::Mat picture;
        std::string sidecar;
        const char* verdict;
    };
    const std::vector<Image> images = {
        {"ean-hit", scene(Symbology::EAN13, EAN13_DATA), EAN13_DATA, "PASS"},
        {"ean-miss", empty_scene(), EAN13_DATA, "FAIL"},
        // A UPC-A that an engine reports as a 13-digit EAN-13 is still the expected text.
        {"upc-hit", scene(Symbology::UPCA, "01234567890"), "012345678905", "PASS"},
        {"none-clean", empty_scene(), "", "PASS"},
        {"none-coded", scene(Symbology::QRCode, QR_DATA), "", "FALSE READ"},
    };
    for (const auto& image : images) {
        write_image(dir / (std::string(image.name) + ".png"), image.picture);
        write_bytes(dir / (std::string(image.name) + ".txt"), image.sidecar);
    }
    const fs::path report = dir / "report.csv";

    const ProgramRun run = scan({"--expect", "--csv-report", report.string(), dir.path().string()});

    EXPECT_EQ(run.exit_status, 0) << run.err;  // a miss is not an error
    EXPECT_EQ(run.err, "");
    std::map<std::string, std::string> verdicts;
    const std::regex verdict_line(R"((PASS|FAIL|FALSE READ)\t(.*)\t\d+\.\d ms)");
    for (const std::string& line : split_lines(run.out)) {
        std::smatch m;
        if (std::regex_match(line, m, verdict_line)) verdicts[fs::path(m[2]).stem()] = m[1];
    }
    for (const auto& image : images) EXPECT_EQ(verdicts[image.name], image.verdict) << image.name;

    EXPECT_THAT(summary_counts(run.out, "ean"), ElementsAre(2, 1, 1, 0)) << run.out;
    EXPECT_THAT(summary_counts(run.out, "upc"), ElementsAre(1, 1, 0, 0)) << run.out;
    EXPECT_THAT(summary_counts(run.out, "none"), ElementsAre(2, 0, 0, 1)) << run.out;
    EXPECT_THAT(summary_counts(run.out, "TOTAL"), ElementsAre(5, 2, 1, 1)) << run.out;

    // The report has a row per image, in the order the images were read.
    const auto rows = split_lines(read_bytes(report));
    ASSERT_THAT(rows, SizeIs(images.size() + 1));
    for (const auto& image : images) {
        const std::string row_start = (dir / image.name).string() + ".png,";
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& r) { return r.starts_with(row_start); });
        ASSERT_NE(row, rows.end()) << image.name;
        EXPECT_THAT(*row, HasSubstr(","s + image.verdict + ",")) << image.name;
    }
    EXPECT_TRUE(std::is_sorted(rows.begin() + 1, rows.end()));
}

// Engines spell one code in several ways; the judge counts each spelling as the code and any
// other text as a wrong one.
TEST(ScanTool, TheJudgeTakesEverySpellingOfACodeAndNothingElse) {
    struct Case {
        const char* read;
        const char* expected;
        bool matches;
    };
    const Case cases[] = {
        {"ANY-39 X7", "ANY-39 X7", true},
        {"-39 X7", "ANY-39 X7", false},
        {"0036000291452", "036000291452", true},  // UPC-A as EAN-13
        {"036000291452", "0036000291452", true},  // and the other way round
        {"1036000291452", "036000291452", false},
        {"0065100004327", "06543217", true},  // UPC-E written out as EAN-13 ...
        {"065100004327", "06543217", true},   // ... and as UPC-A
        {"01234565", "01234565", true},
        {"0012345000065", "01234565", true},  // last digit 5 to 9: four zeros before it
        {"0012000003455", "01234505", true},  // 0 to 2: the digit, four zeros, three digits
        {"012300000455", "01234535", true},   // 3: three digits, five zeros, two digits
        {"012340000055", "01234545", true},   // 4: four digits, five zeros, one digit
        {"0012000003455", "01234565", false},
        {"A90317B", "90317", true},  // Codabar with start and stop characters
        {"A6166075374152C", "6166075374152", true},  // a Codabar of 13 digits is no EAN-13
        {"A080639689782D", "080639689782", true},
        {"A90317", "90317", false},
        {"E90317E", "90317", false},
        {"", "90317", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorvel::scan::read_matches(c.read, c.expected), c.matches)
            << c.read << " for " << c.expected;
}

// A noisy burst shows a still as a hand-held camera would, shaken and noisy, yet a seed always
// gives the same frames, so that a run can be repeated.
TEST(ScanTool, ANoisyBurstShakesItsFramesTheSameWayForTheSameSeed) {
    TempDir dir;
    const auto image = write_image(dir / "qr.png", scene(Symbology::QRCode, QR_DATA));
    // The polygons in frame pixels show where the frame put the symbol.
    const auto reads = [&](const std::string& option) {
        const ProgramRun run = scan({"--json", "--frames", "1", option, image.string()});
        EXPECT_EQ(run.exit_status, 0) << option << "\n" << run.err;
        std::vector<nlohmann::json> lines = json_reads(run.out);
        for (nlohmann::json& line : lines) {
            EXPECT_EQ(line["data"], QR_DATA) << option;
            line.erase("time");  // the clock's, not the frame's
        }
        return lines;
    };

    const auto first = reads("--noisy-burst=11");
    const auto again = reads("--noisy-burst=11");
    const auto other_seed = reads("--noisy-burst=12");

    EXPECT_FALSE(first.empty());
    EXPECT_EQ(again, first);
    EXPECT_NE(other_seed, first);
}

TEST(ScanTool, ItfInAStillImageIsConfirmedWithinTheDefaultBurst) {
    TempDir dir;
    const auto image = write_image(dir / "itf.png", scene(Symbology::ITF, ITF_DATA));
    // A frame is one sighting however many images, engines and regions read the symbol, so the
    // third frame confirms it, inside the confirmation second.
    struct Case {
        std::vector<std::string> args;
        std::vector<int> confirmed_at;  // frame index of each ITF read
    };
    const std::vector<Case> cases = {
        {{}, {2}},
        {{"--without", "zbar"}, {2}},
        {{"--without", "zbar,regions"}, {2}},
        {{"--without", "zbar", "--frames", "2"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--json", image.string()});
        const ProgramRun run = scan(args);
        const std::string what = ::testing::PrintToString(c.args);
        // No read at all in a run is status 4.
        EXPECT_EQ(run.exit_status, c.confirmed_at.empty() ? 4 : 0) << what << run.err;
        std::vector<int> frames;
        for (const auto& read : json_reads(run.out)) {
            EXPECT_EQ(read["data"], ITF_DATA) << what;
            EXPECT_EQ(read["label"], "ITF") << what;
            frames.push_back(read["frame"]);
        }
        EXPECT_THAT(frames, ElementsAreArray(c.confirmed_at)) << what << run.out;
    }
}

// The default reads a still cheapest first and stops where the cheap read explains the picture;
// it must give the rows the full treatment gives, a code that only the full treatment finds
// (a linear code turned out of the whole-frame read's reach, beside one it reads) included.
TEST(ScanTool, TheCheapestFirstGivesWhatTheFullTreatmentGives) {
    TempDir dir;
    cv::Mat qr_and_turned_bars = scene(Symbology::QRCode, QR_DATA, {240, 270});
    place_symbol(qr_and_turned_bars, render_symbol(Symbology::Code39, "TURNED 39", MODULE_PX),
                 {680, 270}, 35);
    cv::Mat qr_and_ean = scene(Symbology::QRCode, QR_DATA, {240, 270});
    place_symbol(qr_and_ean, render_symbol(Symbology::EAN13, EAN13_DATA.substr(0, 12), MODULE_PX),
                 {680, 270});
    write_image(dir / "1-qr.png", scene(Symbology::QRCode, QR_DATA));
    write_image(dir / "2-ean13.png", scene(Symbology::EAN13, EAN13_DATA.substr(0, 12)));
    write_image(dir / "3-itf.png", scene(Symbology::ITF, ITF_DATA));
    write_image(dir / "4-qr-and-turned-bars.png", qr_and_turned_bars);
    write_image(dir / "5-qr-and-ean.png", qr_and_ean);
    write_image(dir / "6-nothing.png", empty_scene());

    const ProgramRun full = scan({"--thorough", dir.path().string()});
    const ProgramRun cheapest_first = scan({dir.path().string()});
    ASSERT_EQ(full.exit_status, 0) << full.err;
    EXPECT_EQ(cheapest_first.exit_status, 0) << cheapest_first.err;
    EXPECT_THAT(full.out, HasSubstr("TURNED 39"));
    EXPECT_EQ(cheapest_first.out, full.out);
}

// Busy loops on every processor, twice over, for as long as the object lives.
class BusyLoops {
  public:
    BusyLoops() {
        const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_) spin = spin + 1;
            });
    }
    ~BusyLoops() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

TEST(ScanTool, TheSameAnswerUnderLoadAndInAnyArgumentOrder) {
    TempDir dir;
    // A full-size frame with a small Data Matrix in its centre: the crop reads of the cascade
    // see what the whole-frame reads may not.
    cv::Mat small_dm = make_frame();
    place_symbol(small_dm, render_symbol(Symbology::DataMatrix, "SMALL DM 4711", 2), {960, 540});
    const std::vector<fs::path> images = {
        write_image(dir / "a-small-dm.png", small_dm),
        write_image(dir / "b-itf.png", scene(Symbology::ITF, ITF_DATA)),
        write_image(dir / "c-ean.png", scene(Symbology::EAN13, EAN13_DATA)),
        write_image(dir / "d-qr.png", scene(Symbology::QRCode, QR_DATA)),
        write_image(dir / "e-none.png", empty_scene()),
    };
    std::vector<std::string> forward, backward;
    for (const fs::path& p : images) forward.push_back(p.string());
    backward.assign(forward.rbegin(), forward.rend());

    const ProgramRun quiet = scan(forward);
    ProgramRun loaded;
    {
        BusyLoops busy;
        loaded = scan(forward);
    }
    const ProgramRun reversed = scan(backward);

    ASSERT_EQ(quiet.exit_status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_FALSE(quiet.out.empty());
    EXPECT_EQ(loaded.out, quiet.out);
    EXPECT_EQ(loaded.err, quiet.err);
    EXPECT_EQ(loaded.exit_status, quiet.exit_status);
    // Each image gets the same reads wherever it stands in the list.
    std::vector<std::string> quiet_lines = split_lines(quiet.out);
    std::vector<std::string> reversed_lines = split_lines(reversed.out);
    std::sort(quiet_lines.begin(), quiet_lines.end());
    std::sort(reversed_lines.begin(), reversed_lines.end());
    EXPECT_EQ(reversed_lines, quiet_lines);
    EXPECT_EQ(reversed.exit_status, 0);
}

TEST(ScanTool, LogDirectoryGetsTheSameBytesAsTheSharedCsvWriter) {
    TempDir dir;
    // The same symbol twice (each image starts afresh, so both are logged) and a payload the CSV
    // must quote and keep from being run as a formula.
    write_image(dir / "in" / "a.png", scene(Symbology::EAN13, EAN13_DATA));
    write_image(dir / "in" / "b.png", scene(Symbology::EAN13, EAN13_DATA));
    write_image(dir / "in" / "c.png", scene(Symbology::Code128, "=SUM(1,2) \"q\""));
    const fs::path log_dir = dir / "log";
    fs::create_directories(log_dir);

    const ProgramRun run = scan({"--json", "--log", log_dir.string(), (dir / "in").string()});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto reads = json_reads(run.out);
    ASSERT_THAT(reads, SizeIs(2 * EAN13_LABELS.size() + CODE128_LABELS.size())) << run.out;

    const fs::path replay_dir = dir / "replay";
    fs::create_directories(replay_dir);
    const CsvLog replay(replay_dir);
    for (const auto& read : reads)
        ASSERT_TRUE(replay
                        .save_to_csv(parse_timestamp(read["time"]), read["data"].get<std::string>(),
                                     read["label"].get<std::string>())
                        .ok);

    ASSERT_THAT(files_in(log_dir), SizeIs(1));
    EXPECT_EQ(files_in(log_dir), files_in(replay_dir));
    const std::string logged = read_bytes(log_dir / files_in(log_dir).front());
    EXPECT_EQ(logged, read_bytes(replay_dir / files_in(replay_dir).front()));
    // One byte-order mark and one header, however many images the run appended.
    EXPECT_THAT(logged, ::testing::StartsWith("\xEF\xBB\xBF"));
    EXPECT_THAT(split_lines(logged), SizeIs(reads.size() + 1));
}

TEST(ScanTool, ALogThatCannotBeWrittenIsReportedForEveryRead) {
    TempDir dir;
    const auto image = write_image(dir / "in" / "ean-a.png", scene(Symbology::EAN13, EAN13_DATA));
    write_bytes(dir / "in" / "ean-a.txt", EAN13_DATA);
    const fs::path file_not_folder = dir / "log";
    write_bytes(file_not_folder, "");

    // Scanning and evaluating publish the same read, so both must report the lost row: one line
    // as it fails, and the count of rows never written at the end.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--expect"}}) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--log", file_not_folder.string(), image.string()});
        const ProgramRun run = scan(args);
        const std::string what = ::testing::PrintToString(mode);
        EXPECT_EQ(run.exit_status, 1) << what << run.err;
        const auto errors = tool_errors(run.err);
        EXPECT_THAT(errors, SizeIs(EAN13_LABELS.size() + 1)) << what << run.err;
        for (const auto& line : errors) EXPECT_THAT(line, HasSubstr("CSV log")) << what;
        EXPECT_THAT(errors.back(), HasSubstr("1 row could not be written")) << what;
    }
}

TEST(ScanTool, FilesThatAreNeitherPictureNorVideoAreSaidTheSameWayNamedOrFound) {
    TempDir dir;
    write_image(dir / "in" / "a.png", empty_scene());
    write_bytes(dir / "in" / "a.txt", "");  // a's expected text: no code
    write_bytes(dir / "in" / "notes.txt", "a text file\n");
    write_bytes(dir / "in" / "zero.bin", "");
    write_bytes(dir / "named.txt", "a text file\n");

    const ProgramRun run = scan({(dir / "in").string(), (dir / "named.txt").string()});
    const std::string in = (dir / "in").string();
    EXPECT_EQ(run.err, "quorvel-scan: " + in + "/notes.txt: skipped: not a picture or video\n"
                       "quorvel-scan: " + in + "/zero.bin: skipped: empty file\n"
                       "quorvel-scan: " + (dir / "named.txt").string() +
                           ": skipped: not a picture or video\n"
                       "quorvel-scan: 3 of 4 inputs skipped: neither a picture nor a video\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_status, 1);
}

TEST(ScanTool, CopiedWithoutItsWorkerItSaysOnceWhereItLookedAndWhatToDo) {
    TempDir dir;
    fs::copy_file(SCAN_TOOL, dir / "quorvel-scan");
    const auto image = write_image(dir / "a.png", scene(Symbology::QRCode, QR_DATA));
    const ProgramRun run = run_program((dir / "quorvel-scan").string(), {image.string()});
    EXPECT_EQ(run.exit_status, 3);
    const auto lines = split_lines(run.err);
    ASSERT_THAT(lines, SizeIs(1)) << run.err;
    EXPECT_THAT(lines[0], HasSubstr((dir / "quorvel-worker").string()));
    EXPECT_THAT(lines[0], HasSubstr("--in-process"));

    const ProgramRun in_process =
        run_program((dir / "quorvel-scan").string(), {"--in-process", image.string()});
    EXPECT_EQ(in_process.exit_status, 0) << in_process.err;
    EXPECT_THAT(split_lines(in_process.out), ElementsAreArray(lines_for(image, QR_LABELS, QR_DATA)));
}

TEST(ScanTool, AnOutputThatCannotBeWrittenIsReportedAndFailsTheRun) {
    TempDir dir;
    const auto image = write_image(dir / "ean.png", scene(Symbology::EAN13, EAN13_DATA));

    // /dev/full opens like any file and refuses every write, as a full disk does.
    const ProgramRun run =
        run_program("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", SCAN_TOOL, image.string()});

    EXPECT_EQ(run.exit_status, 1) << run.err;
    const auto errors = tool_errors(run.err);
    ASSERT_THAT(errors, SizeIs(1)) << run.err;
    EXPECT_THAT(errors[0], HasSubstr("standard output could not be written"));
}

TEST(ScanTool, ATerminationRequestEndsARunBlockedOnAFifo) {
    TempDir dir;
    // A video read from a FIFO nobody writes to blocks for ever, and the video library goes back
    // to its blocked read when a signal interrupts it; the request must still end the run.
    const fs::path fifo = dir / "stuck.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening the FIFO to write returns once the run has opened it to read, so the request comes
    // while the run is blocked reading it. The outer timeout kills the whole group at 60 s.
    const char* script =
        "\"$0\" \"$1\" >/dev/null 2>&1 & scan=$!\n"
        "exec 3>\"$1\"; sleep 1; kill -TERM $scan; wait $scan; echo $?";
    const ProgramRun run = run_program("/usr/bin/timeout", {"-s", "KILL", "60", "/bin/sh", "-c",
                                                            script, SCAN_TOOL, fifo.string()});
    EXPECT_EQ(run.out, std::to_string(128 + SIGTERM) + "\n");
}

// A clip to play as the camera: `empty` frames without a code, then the EAN-13 held up, shaking by
// a pixel, to the end; every frame differs from the last, as a camera's do.
fs::path write_clip(const fs::path& path, double fps, int empty, int frames) {
    cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(FRAME_WIDTH, FRAME_HEIGHT));
    if (!writer.isOpened()) throw std::runtime_error("cannot write " + path.string());
    const cv::Mat symbol = render_symbol(Symbology::EAN13, EAN13_DATA, MODULE_PX);
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame = make_frame(FRAME_WIDTH, FRAME_HEIGHT, 100 + i);
        if (i >= empty)
            place_symbol(frame, symbol, FRAME_CENTRE + cv::Point2f(static_cast<float>(i % 3), 0));
        writer.write(frame);
    }
    return path;
}

// The camera is read by the window's live loop: the code held in a clip is published once, from
// a frame that shows it, and the clip's end ends the run.
TEST(ScanToolCamera, ACodeHeldInAClipIsReadOnceAndTheClipsEndEndsTheRun) {
    TempDir dir;
    // Half a second without the code, then five and a half with it: room for a first look on a
    // crowded machine before the clip ends.
    constexpr int EMPTY = 15;
    constexpr int FRAMES = 180;
    const fs::path clip = write_clip(dir / "held.avi", 30, EMPTY, FRAMES);
    const ProgramRun run = scan({"--json", "--explain", "--camera", clip.string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::vector<nlohmann::json> reads = json_reads(run.out);
    ASSERT_THAT(reads, SizeIs(1)) << run.out;
    const nlohmann::json& read = reads.front();
    EXPECT_EQ(read["path"], "camera:" + clip.string());
    EXPECT_EQ(read["data"], EAN13_DATA);
    EXPECT_THAT(EAN13_LABELS, ::testing::Contains(read["label"].get<std::string>()));
    EXPECT_GE(read["frame"].get<long long>(), EMPTY) << "read before the code was in view";
    EXPECT_LT(read["frame"].get<long long>(), FRAMES);
    EXPECT_FALSE(read["engine"].get<std::string>().empty());
    // Every line on standard error explains a read of the clip; one of them is its publication.
    int published = 0;
    for (const std::string& line : split_lines(run.err)) {
        EXPECT_THAT(line, ::testing::StartsWith("explain\tcamera:" + clip.string() + "\t"));
        if (line.find("\tpublish") != std::string::npos) ++published;
    }
    EXPECT_EQ(published, 1) << run.err;
}

// Ctrl-C ends a camera run as it ends any other: the step and look running end, the reads so far
// are out, and the status says what was found.
TEST(ScanToolCamera, AnInterruptEndsTheRunWithTheReadsSoFar) {
    TempDir dir;
    // Two minutes at 5 frames a second: the run outlives the test's patience unless the
    // interrupt ends it.
    const fs::path clip = write_clip(dir / "long.avi", 5, 5, 600);
    const fs::path out = dir / "out.jsonl";
    // The engines of the quick looks alone, so that the step running at the interrupt ends well
    // within the grace an interrupt gives, however busy the machine.
    const char* script =
        "\"$0\" --json --without zbar,dmtx,pdf417,regions --camera \"$1\" >\"$2\" 2>/dev/null &"
        " scan=$!\n"
        "i=0; while [ ! -s \"$2\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
        "kill -INT $scan; wait $scan; echo $?";
    const ProgramRun run =
        run_program("/usr/bin/timeout", {"-s", "KILL", "60", "/bin/sh", "-c", script, SCAN_TOOL,
                                         clip.string(), out.string()});
    EXPECT_EQ(run.out, "0\n");
    const std::vector<nlohmann::json> reads = json_reads(read_bytes(out));
    ASSERT_THAT(reads, SizeIs(1));
    EXPECT_EQ(reads.front()["data"], EAN13_DATA);
}

TEST(ScanTool, StandardOutputCarriesOnlyTheToolsLinesOnTheOpenCvFallbackPath) {
    TempDir dir;
    // Without ZBar the OpenCV QR detector runs on every frame, and Debian's build prints a line
    // to standard output each time; without ZXing-C++ nothing here decodes a QR Code.
    const auto ean = write_image(dir / "ean.png", scene(Symbology::EAN13, EAN13_DATA));
    write_image(dir / "qr.png", scene(Symbology::QRCode, QR_DATA));

    const ProgramRun run = scan({"--without", "zbar,zxing", dir.path().string()});

    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(split_lines(run.out), ElementsAreArray(lines_for(ean, {"EAN-13"}, EAN13_DATA)))
        << run.out;
}

// ---- Many inputs: jobs side by side, shards, work lists, resuming, exit statuses ----

// A folder with codes, a picture without one and a file that is no picture, and a path that
// does not exist: what a batch over real photos meets.
struct MixedInputs {
    TempDir dir;
    fs::path folder = dir / "in";
    fs::path missing = dir / "in-missing.png";

    MixedInputs() {
        write_image(folder / "a-ean.png", scene(Symbology::EAN13, EAN13_DATA));
        write_image(folder / "b-none.png", empty_scene());
        write_image(folder / "c-qr.png", scene(Symbology::QRCode, QR_DATA));
        write_bytes(folder / "d-junk.png", "plain garbage bytes\n");
        write_image(folder / "e-code128.png", scene(Symbology::Code128, "BATCH 42"));
        write_image(folder / "f-itf.png", scene(Symbology::ITF, ITF_DATA));
    }
    std::vector<std::string> args(std::vector<std::string> options) const {
        options.insert(options.end(), {folder.string(), missing.string()});
        return options;
    }
};

// --json lines without the clock's time, which is the only thing two runs may differ in.
std::vector<std::string> json_without_time(const std::string& out) {
    std::vector<std::string> lines;
    for (nlohmann::json line : json_lines(out)) {
        line.erase("time");
        lines.push_back(line.dump());
    }
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(ScanToolBatch, AnyNumberOfJobsGivesTheSameLinesInInputOrder) {
    const MixedInputs inputs;
    const ProgramRun one = scan(inputs.args({"--jobs", "1"}));
    const ProgramRun three = scan(inputs.args({"--jobs", "3"}));

    // Every code, input by input; the errors in input order too.
    std::vector<std::string> paths;
    for (const std::string& line : split_lines(one.out))
        paths.push_back(line.substr(0, line.find('\t')));
    EXPECT_THAT(paths, SizeIs(4)) << one.out;
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << one.out;
    const auto errors = tool_errors(one.err);
    ASSERT_THAT(errors, SizeIs(2)) << one.err;
    EXPECT_THAT(errors[0], HasSubstr("d-junk.png"));
    EXPECT_THAT(errors[1], HasSubstr(inputs.missing.string()));
    EXPECT_EQ(one.exit_status, 1);

    EXPECT_EQ(three.out, one.out);
    EXPECT_EQ(three.err, one.err);
    EXPECT_EQ(three.exit_status, one.exit_status);

    // With --json, each input read to its end closes with its count of reads, after its last
    // read; the two that could not be read have no closing record.
    const ProgramRun json_three = scan(inputs.args({"--json", "--jobs", "3"}));
    std::vector<std::string> closed;
    std::string closed_path;
    for (const auto& line : json_lines(json_three.out)) {
        EXPECT_NE(line["path"], closed_path) << "a record after its input was closed";
        if (!line.contains("done")) continue;
        closed_path = line["path"];
        closed.push_back(fs::path(closed_path).filename().string() + " " + line["reads"].dump());
    }
    EXPECT_THAT(closed, ElementsAre("a-ean.png 1", "b-none.png 0", "c-qr.png 1", "e-code128.png 1",
                                    "f-itf.png 1"))
        << json_three.out;
}

TEST(ScanToolBatch, AnEvaluationHasTheSameFiguresForAnyNumberOfJobs) {
    TempDir dir;
    const std::vector<std::pair<std::string, cv::Mat>> images = {
        {"ean-hit", scene(Symbology::EAN13, EAN13_DATA)},
        {"ean-miss", empty_scene()},
        {"none-clean", empty_scene()},
        {"none-coded", scene(Symbology::QRCode, QR_DATA)},
        {"qr-hit", scene(Symbology::QRCode, QR_DATA)},
    };
    for (const auto& [name, picture] : images) {
        write_image(dir / (name + ".png"), picture);
        write_bytes(dir / (name + ".txt"), name.starts_with("none") ? ""
                                           : name.starts_with("qr") ? QR_DATA
                                                                    : EAN13_DATA);
    }
    // The verdicts without their times, and the figures of every acceptance run.
    const auto answer = [&](const std::string& jobs) {
        const ProgramRun run =
            scan({"--expect", "--compare-rules", "--jobs", jobs, dir.path().string()});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        std::vector<std::string> lines;
        bool figures = false;
        for (const std::string& line : split_lines(run.out)) {
            figures = figures || line.starts_with("rules ");
            if (figures)
                lines.push_back(line);
            else if (line.starts_with("PASS") || line.starts_with("FAIL") ||
                     line.starts_with("FALSE"))
                lines.push_back(line.substr(0, line.rfind('\t')));
        }
        return lines;
    };
    const auto one = answer("1");
    EXPECT_THAT(one, SizeIs(images.size() + 1 + 2 + SCREEN_RULES.size()));
    EXPECT_EQ(answer("3"), one);
}

TEST(ScanToolBatch, TheShardsTogetherAreTheWholeRunEachInputOnce) {
    const MixedInputs inputs;
    const ProgramRun whole = scan(inputs.args({"--json"}));
    const ProgramRun first = scan(inputs.args({"--json", "--shard", "1/2"}));
    const ProgramRun second = scan(inputs.args({"--json", "--shard", "2/2"}));

    std::vector<std::string> merged = json_without_time(first.out);
    for (const std::string& line : json_without_time(second.out)) merged.push_back(line);
    EXPECT_EQ(sorted(merged), sorted(json_without_time(whole.out)));
    EXPECT_FALSE(first.out.empty());
    EXPECT_FALSE(second.out.empty());
    // The errors are split the same way: each input's in one shard.
    std::vector<std::string> errors = tool_errors(first.err);
    for (const std::string& line : tool_errors(second.err)) errors.push_back(line);
    EXPECT_EQ(sorted(errors), sorted(tool_errors(whole.err)));
}

// Runs the tool with standard input read from `input`.
ProgramRun scan_with_input(const std::string& input, const fs::path& scratch,
                           const std::vector<std::string>& args) {
    const fs::path file = scratch / "standard-input";
    write_bytes(file, input);
    std::vector<std::string> all = {"-c", "list=$1; shift; exec \"$0\" \"$@\" <\"$list\"",
                                    SCAN_TOOL, file.string()};
    all.insert(all.end(), args.begin(), args.end());
    return run_program("/bin/sh", all);
}

TEST(ScanToolBatch, AWorkListOnStandardInputTakesThePlaceOfItsDash) {
    TempDir dir;
    const auto a = write_image(dir / "1" / "a.png", scene(Symbology::EAN13, EAN13_DATA));
    const auto b = write_image(dir / "2" / "b.png", scene(Symbology::QRCode, QR_DATA));
    const auto c = write_image(dir / "3" / "c.png", scene(Symbology::Code128, "LIST C"));
    const auto d = write_image(dir / "4" / "d.png", scene(Symbology::Code128, "LIST D"));
    // Listed out of sorted order: a list is read in its own order, in place of the "-".
    std::vector<std::string> expected = lines_for(a, EAN13_LABELS, EAN13_DATA);
    for (const auto& line : lines_for(c, CODE128_LABELS, "LIST C")) expected.push_back(line);
    for (const auto& line : lines_for(b, QR_LABELS, QR_DATA)) expected.push_back(line);
    for (const auto& line : lines_for(d, CODE128_LABELS, "LIST D")) expected.push_back(line);

    struct Case {
        std::string list;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {c.string() + "\n" + b.string() + "\n", {}},
        {c.string() + "\r\n\n" + b.string(), {}},  // CR LF, an empty line, no last line break
        {c.string() + '\0' + b.string() + '\0', {"-0"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = k.options;
        args.insert(args.end(), {a.string(), "-", d.string()});
        const ProgramRun run = scan_with_input(k.list, dir.path(), args);
        const std::string what = ::testing::PrintToString(k.list);
        EXPECT_EQ(run.exit_status, 0) << what << run.err;
        EXPECT_THAT(split_lines(run.out), ElementsAreArray(expected)) << what;
    }
}

TEST(ScanToolBatch, AResumedRunSkipsAnsweredInputsAndReadsTheCutOffOneAgain) {
    TempDir dir;
    const auto a = write_image(dir / "in" / "a.png", scene(Symbology::EAN13, EAN13_DATA));
    const auto b = write_image(dir / "in" / "b.png", scene(Symbology::QRCode, QR_DATA));
    const auto c = write_image(dir / "in" / "c.png", empty_scene());
    // An earlier run answered a (with a text no engine reads here, to show it is not read
    // again), wrote b's first read, and was cut off in the middle of the next line.
    const std::string answered =
        nlohmann::ordered_json{
            {"path", a.string()}, {"frame", 1}, {"label", "EAN-13"}, {"data", "WRITTEN BEFORE"}}
            .dump() +
        "\n" + done_record(a, 1) + "\n";
    const std::string cut_off =
        nlohmann::ordered_json{{"path", b.string()}, {"frame", 0}, {"data", "CUT OFF"}}.dump() +
        "\n{\"path\":\"" + b.string() + "\",\"fra";
    const fs::path file = dir / "reads.jsonl";
    write_bytes(file, answered + cut_off);

    const ProgramRun run = scan({"--resume", file.string(), "--jobs", "2", (dir / "in").string()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(tool_errors(run.err),
                ElementsAre(HasSubstr(std::to_string(cut_off.size()) +
                                      " bytes after the last finished input")))
        << run.err;
    const std::string after = read_bytes(file);
    ASSERT_TRUE(after.starts_with(answered)) << after;
    std::vector<std::string> rest;
    for (const auto& line : json_lines(after.substr(answered.size())))
        rest.push_back(fs::path(line["path"]).filename().string() + " " +
                       (line.contains("done") ? "done " + line["reads"].dump()
                                              : line["data"].get<std::string>()));
    EXPECT_THAT(rest, ElementsAre("b.png " + QR_DATA, "b.png done 1", "c.png done 0")) << after;

    // All answered: nothing read, nothing written, and the earlier reads still count.
    const ProgramRun again = scan({"--resume", file.string(), (dir / "in").string()});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(read_bytes(file), after);

    // A file that is not there yet is made, with the JSON Lines a --json run writes.
    const fs::path fresh = dir / "new" / "reads.jsonl";
    fs::create_directories(fresh.parent_path());
    const ProgramRun started = scan({"--resume", fresh.string(), a.string(), c.string()});
    EXPECT_EQ(started.exit_status, 0) << started.err;
    const ProgramRun plain = scan({"--json", a.string(), c.string()});
    EXPECT_EQ(json_without_time(read_bytes(fresh)), json_without_time(plain.out));
}

TEST(ScanToolBatch, AResumeFileThatCannotBeTrustedIsLeftAsItIs) {
    TempDir dir;
    const auto image = write_image(dir / "a.png", scene(Symbology::EAN13, EAN13_DATA));
    fs::create_directories(dir / "a-folder");
    struct Case {
        const char* name;
        std::string content;  // none: the name is a folder
    };
    const std::vector<Case> cases = {
        {"a-folder", ""},
        // Another program's file: nothing of it may be cut as if it were a cut-off input.
        {"log.csv", "time,data,type\n2026-01-01,4901234567894,EAN-13\n"},
        {"other.jsonl", "{\"path\":\"x\",\"done\":true,\"reads\":0}\n{\"id\":7}\n"},
        {"garbled.jsonl",
         "{\"path\":\"x\",\"done\":true,\"reads\":0}\nnot json\n{\"path\":\"x\"}\n"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        if (!fs::is_directory(file)) write_bytes(file, c.content);
        const ProgramRun run = scan({"--resume", file.string(), image.string()});
        EXPECT_EQ(run.exit_status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_THAT(tool_errors(run.err), ElementsAre(HasSubstr(file.string())))
            << c.name << run.err;
        if (!fs::is_directory(file)) {
            EXPECT_EQ(read_bytes(file), c.content) << c.name;
        }
    }
}

TEST(ScanToolBatch, ARunWithoutASingleCodeEndsWithFourUnlessThatIsAllRight) {
    TempDir dir;
    const auto none = write_image(dir / "none.png", empty_scene());
    write_bytes(dir / "none.txt", "");  // its expected text: no code
    const auto ean = write_image(dir / "ean.png", scene(Symbology::EAN13, EAN13_DATA));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {{none.string()}, 4},
        {{"--json", none.string()}, 4},
        {{"--no-code-ok", none.string()}, 0},
        {{none.string(), ean.string()}, 0},
        // An evaluation answers with its figures.
        {{"--expect", none.string()}, 0},
        // An input that could not be read comes first.
        {{none.string(), (dir / "missing.png").string()}, 1},
    };
    for (const Case& c : cases) {
        const ProgramRun run = scan(c.args);
        EXPECT_EQ(run.exit_status, c.status) << ::testing::PrintToString(c.args) << run.err;
    }
}

// Runs the tool with standard error on a terminal (a pseudo-terminal made by script(1)) and
// standard output in a file; returns what reached the terminal.
std::string terminal_of_run(const fs::path& scratch, const std::vector<std::string>& args) {
    std::string command = "'" + SCAN_TOOL + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + (scratch / "out").string() + "'";
    return run_program("/usr/bin/script", {"-qec", command, "/dev/null"}).out;
}

TEST(ScanToolBatch, AProgressLineOnlyOnATerminalAndGoneBeforeTheEnd) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c"})
        paths.push_back(write_image(dir / "in" / (std::string(name) + ".png"),
                                    scene(Symbology::QRCode, QR_DATA))
                            .string());

    const std::string terminal = terminal_of_run(dir.path(), paths);
    EXPECT_THAT(terminal, HasSubstr("\r3/3 files, 3 codes, ")) << terminal;
    EXPECT_THAT(terminal, Not(HasSubstr("\n"))) << terminal;
    EXPECT_TRUE(terminal.ends_with("\r\033[K")) << terminal;  // cleared before the end
    EXPECT_THAT(split_lines(read_bytes(dir / "out")), SizeIs(3));

    std::vector<std::string> quiet = paths;
    quiet.insert(quiet.begin(), "--quiet");
    EXPECT_EQ(terminal_of_run(dir.path(), quiet), "");
    // Standard error that is no terminal gets no progress.
    EXPECT_EQ(scan(paths).err, "");
}

}  // namespace
}  // namespace quorvel::testing
