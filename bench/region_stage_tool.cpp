// The region stage alone, in this process, for tuning and for its time figures.
//
//   quorvel-region-stage read PATH...     reads each image (folders: every image in them) with
//                                         the stage alone; one line per image, a total per group
//   quorvel-region-stage time PATH...     the stage's time per frame at 720p, 1080p and 4K over
//                                         the images, each scaled to fill the frame size
//   quorvel-region-stage show OUT PATH... writes each straightened region to OUT and prints how
//                                         long each step took
//   quorvel-region-stage tally [--list] SCAN.jsonl PATH...
//                                         judges the reads of `quorvel-scan --json` the same way;
//                                         --list adds a line per missed code and per wrong text
//                                         with what was published and by which engine path
//
// Images with NAME.txt beside them are judged against its text (empty: no code). The stage runs
// single-threaded, as in its worker, so its time is the processor time of one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "decode/engine_flags.h"
#include "decode/regions/region_adapter.h"
#include "decode/regions/region_proposals.h"
#include "decode/regions/region_rectify.h"
#include "decode/zxing_cascade.h"
#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif
#include "decode/preprocess.h"
#include "platform/cpu_time.h"
#include "scan/evaluation.h"

namespace quorvel::bench {
namespace {

namespace fs = std::filesystem;
// Processor time of this thread: the machine may be busy with other work.
struct Clock {
    using time_point = std::chrono::nanoseconds;
    static time_point now() { return thread_cpu_time(); }
};

const std::vector<std::string> IMAGE_EXTENSIONS = {".png", ".jpg", ".jpeg", ".bmp"};

struct FrameSize {
    const char* name;
    cv::Size size;
};
const FrameSize FRAME_SIZES[] = {
    {"720p", {1280, 720}}, {"1080p", {1920, 1080}}, {"4K", {3840, 2160}}};
constexpr int TIMED_RUNS_PER_IMAGE = 2;

std::vector<fs::path> images_in(const std::vector<std::string>& paths) {
    std::vector<fs::path> out;
    auto is_image = [](const fs::path& p) {
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        return std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), ext) !=
               IMAGE_EXTENSIONS.end();
    };
    for (const std::string& p : paths) {
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file() && is_image(e.path())) out.push_back(e.path());
        } else if (is_image(p)) {
            out.emplace_back(p);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

FrameInput input_for(const cv::Mat& frame) {
    FrameInput in;
    in.frame = frame;
    in.frame_count = 1;
    in.flags = probe_engines();
    return in;
}

double milliseconds_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double fraction) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(fraction * static_cast<double>(v.size() - 1) + 0.5)];
}

// The codes an image holds: NAME.codes (a line per code: group, tab, text) when present, else
// NAME.txt (empty: no code) with the group from the file name. Nothing without a sidecar.
struct ExpectedCode {
    std::string group, text;
};

std::optional<std::vector<ExpectedCode>> expected_for(const fs::path& image) {
    fs::path codes = image, sidecar = image;
    std::ifstream list(codes.replace_extension(".codes"), std::ios::binary);
    std::vector<ExpectedCode> out;
    for (std::string line; std::getline(list, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    if (!out.empty()) return out;
    std::ifstream in(sidecar.replace_extension(".txt"), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (!text.empty()) out.push_back({scan::group_of(image), text});
    return out;
}

struct Tally {
    int codes = 0, read = 0, wrong = 0, code_free_scenes = 0, code_free_reads = 0,
        code_free_scenes_read = 0;
    std::vector<double> times;
};

// Wrong texts are also given per this many codes, about the size of a scene set.
constexpr double WRONG_PER_CODES = 300;

// "text [engine, engine]" for each distinct published text.
std::string texts_with_engines(const std::vector<scan::PublishedText>& reads) {
    std::map<std::string, std::vector<std::string>> engines;
    for (const scan::PublishedText& r : reads) {
        auto& e = engines[r.data];
        if (!r.engine.empty() && std::find(e.begin(), e.end(), r.engine) == e.end())
            e.push_back(r.engine);
    }
    std::string out;
    for (const auto& [data, names] : engines) {
        out += (out.empty() ? "" : "; ") + data;
        if (names.empty()) continue;
        out += " [";
        for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
        out += "]";
    }
    return out.empty() ? "nothing" : out;
}

// Figures per group (symbology) and in total; with `list`, a line per missed code and per wrong
// text, naming what was published and by which engine path.
class Judge {
  public:
    // Returns a one-word verdict for the image's line.
    std::string add(const fs::path& image, const std::vector<scan::PublishedText>& reads,
                    double ms) {
        const auto expected = expected_for(image);
        if (!expected) return "?";
        std::vector<std::string> distinct;
        for (const scan::PublishedText& r : reads) distinct.push_back(r.data);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        const std::string scene = image.filename().string();
        int wrong = 0, read = 0;
        for (const std::string& data : distinct) {
            if (std::any_of(expected->begin(), expected->end(), [&](const ExpectedCode& e) {
                    return scan::read_matches(data, e.text);
                }))
                continue;
            ++wrong;
            std::vector<scan::PublishedText> same;
            for (const scan::PublishedText& r : reads)
                if (r.data == data) same.push_back(r);
            list_.push_back("WRONG\t" + scene + "\t" + texts_with_engines(same));
        }
        for (const ExpectedCode& e : *expected) {
            const bool hit =
                std::any_of(distinct.begin(), distinct.end(),
                            [&](const std::string& d) { return scan::read_matches(d, e.text); });
            read += hit;
            for (Tally* t : {&groups_[e.group], &total_}) {
                ++t->codes;
                t->read += hit;
            }
            if (!hit)
                list_.push_back("MISS\t" + scene + "\t" + e.text +
                                "\tpublished: " + texts_with_engines(reads));
        }
        for (Tally* t : {&groups_[scan::group_of(image)], &total_}) {
            t->times.push_back(ms);
            if (expected->empty()) {
                ++t->code_free_scenes;
                t->code_free_reads += wrong;
                t->code_free_scenes_read += wrong > 0;
            } else {
                t->wrong += wrong;
            }
        }
        if (expected->empty()) return wrong ? "FALSE" : "none";
        return read == static_cast<int>(expected->size()) ? "READ" : read ? "PART" : "MISS";
    }

    // The last two columns come after the earlier ones, which scripts read by position.
    void print(bool list) const {
        std::printf("\n%-16s %6s %6s %7s %6s %9s %9s %8s %8s %9s %9s\n", "group", "codes", "read",
                    "rate", "wrong", "no-code", "no-code", "mean ms", "p95 ms", "wrong per",
                    "no-code");
        std::printf("%-16s %6s %6s %7s %6s %9s %9s %8s %8s %9.0f %9s\n", "", "", "", "", "texts",
                    "scenes", "reads", "", "", WRONG_PER_CODES, "w/ read");
        for (const auto& [name, t] : groups_) row(name, t);
        row("TOTAL", total_);
        if (!list) return;
        std::printf("\n");
        for (const std::string& line : list_) std::printf("%s\n", line.c_str());
    }

  private:
    static void row(const std::string& name, const Tally& t) {
        double mean = 0;
        for (double v : t.times) mean += v / static_cast<double>(t.times.size());
        std::printf("%-16s %6d %6d %6.1f%% %6d %9d %9d %8.1f %8.1f %9.1f %9d\n", name.c_str(),
                    t.codes, t.read, t.codes ? 100.0 * t.read / t.codes : 0.0, t.wrong,
                    t.code_free_scenes, t.code_free_reads, mean, percentile(t.times, 0.95),
                    t.codes ? WRONG_PER_CODES * t.wrong / t.codes : 0.0, t.code_free_scenes_read);
    }

    std::map<std::string, Tally> groups_;
    Tally total_;
    std::vector<std::string> list_;
};

int read_images(const std::vector<fs::path>& images) {
    Judge judge;
    for (const fs::path& path : images) {
        const cv::Mat frame = cv::imread(path.string(), cv::IMREAD_COLOR);
        if (frame.empty()) continue;
        const Clock::time_point t0 = Clock::now();
        const EngineOutcome outcome = read_with_regions(input_for(frame));
        const double ms = milliseconds_since(t0);
        std::vector<scan::PublishedText> reads;
        std::string texts;
        for (const RawResult& r : outcome.results) {
            reads.push_back({r.data, "regions"});
            texts += " [" + r.type_name + "] " + r.data;
        }
        const std::string verdict = judge.add(path, reads, ms);
        std::printf("%s\t%s\t%.1f ms\t%s\n", verdict.c_str(), path.string().c_str(), ms,
                    texts.c_str());
    }
    judge.print(false);
    return 0;
}

// Judges the JSON Lines of `quorvel-scan --json` (path and data of every published read) against
// the sidecars of the images under `folder`.
int tally_scan(const fs::path& jsonl, const std::vector<fs::path>& images, bool list) {
    std::map<std::string, std::vector<scan::PublishedText>> reads;
    std::ifstream in(jsonl);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", jsonl.string().c_str());
        return 1;
    }
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("path") && j.contains("data"))
            reads[fs::path(j["path"].get<std::string>()).lexically_normal().string()].push_back(
                {j["data"].get<std::string>(), j.value("engine", std::string())});
    }
    Judge judge;
    for (const fs::path& path : images) judge.add(path, reads[path.lexically_normal().string()], 0);
    judge.print(list);
    return 0;
}

int time_stage(const std::vector<fs::path>& images) {
    std::printf("%-6s %7s %9s %9s %12s\n", "size", "frames", "mean ms", "p95 ms", "ms/megapixel");
    for (const FrameSize& size : FRAME_SIZES) {
        std::vector<double> times;
        for (const fs::path& path : images) {
            cv::Mat frame = cv::imread(path.string(), cv::IMREAD_COLOR);
            if (frame.empty()) continue;
            cv::resize(frame, frame, size.size, 0, 0, cv::INTER_LINEAR);
            const FrameInput in = input_for(frame);
            for (int i = 0; i < TIMED_RUNS_PER_IMAGE; ++i) {
                const Clock::time_point t0 = Clock::now();
                const EngineOutcome outcome = read_with_regions(in);
                times.push_back(milliseconds_since(t0));
            }
        }
        double mean = 0;
        for (double t : times) mean += t / static_cast<double>(times.size());
        std::printf("%-6s %7zu %9.1f %9.1f %12.2f\n", size.name, times.size(), mean,
                    percentile(times, 0.95), mean / (size.size.area() / 1e6));
    }
    return 0;
}

int show_regions(const fs::path& out, const std::vector<fs::path>& images) {
    fs::create_directories(out);
    const ZxingEngine zxing = zxing_engine();
    for (const fs::path& path : images) {
        const cv::Mat frame = cv::imread(path.string(), cv::IMREAD_COLOR);
        if (frame.empty()) continue;
        const cv::Mat grey = to_grey(frame);
        Clock::time_point t0 = Clock::now();
        const auto proposals = propose_regions(grey, {});
        std::printf("%s: proposals %.1f ms\n", path.filename().string().c_str(),
                    milliseconds_since(t0));
        int i = 0;
        for (const RegionProposal& p : proposals) {
            t0 = Clock::now();
            const RectifiedRegion region = rectify_region(grey, p);
            const double rectify_ms = milliseconds_since(t0);
            if (region.image.empty()) continue;
            const ZxingRead read{1, zxing_format_set(CodeTypeSwitches{}), true, false,
                                 ZxingBinariser::EngineDefault};
            t0 = Clock::now();
            const auto zx = zxing(region.image, read);
            const double zxing_ms = milliseconds_since(t0);
            double zbar_ms = 0;
            std::size_t zb = 0;
#if QUORVEL_HAVE_ZBAR
            t0 = Clock::now();
            zb = scan_with_zbar(region.image).size();
            zbar_ms = milliseconds_since(t0);
#endif
            std::printf(
                "  %d %s score %.2f at (%.0f,%.0f) %dx%d: rectify %.1f, zxing %.1f (%zu), zbar "
                "%.1f (%zu)\n",
                i, p.kind == RegionKind::Bars ? "bars" : "matrix", p.score, p.corners[0].x,
                p.corners[0].y, region.image.cols, region.image.rows, rectify_ms, zxing_ms,
                zx.size(), zbar_ms, zb);
            cv::imwrite(
                (out / (path.stem().string() + "-" + std::to_string(i++) + ".png")).string(),
                region.image);
        }
    }
    return 0;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
    using namespace quorvel::bench;
    const std::string mode = argc > 1 ? argv[1] : "";
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    const bool list = mode == "tally" && !args.empty() && args.front() == "--list";
    if (list) args.erase(args.begin());
    const bool takes_first = mode == "show" || mode == "tally";
    if (args.size() < (takes_first ? 2u : 1u) ||
        (mode != "read" && mode != "time" && mode != "show" && mode != "tally")) {
        std::fprintf(stderr,
                     "usage: quorvel-region-stage read|time PATH...\n"
                     "       quorvel-region-stage show OUT PATH...\n"
                     "       quorvel-region-stage tally [--list] SCAN.jsonl PATH...\n");
        return 2;
    }
    cv::setNumThreads(1);
    const auto images =
        images_in(std::vector<std::string>(args.begin() + (takes_first ? 1 : 0), args.end()));
    if (mode == "show") return show_regions(args.front(), images);
    if (mode == "tally") return tally_scan(args.front(), images, list);
    return mode == "read" ? read_images(images) : time_stage(images);
}
