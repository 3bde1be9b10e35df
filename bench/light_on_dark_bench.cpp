// What reading codes printed light on dark costs a frame that shows none: the search for
// light-on-dark places that every whole-frame engine read runs, and the inverted reads of the
// places it finds, as ZXing-C++'s first read makes them (every format switched on).
//
//   quorvel-light-bench PATH...     one line per folder (or image): frames, frames with a place,
//                                   places, and the processor time of the search alone and of the
//                                   search with its reads (median, 95th percentile, maximum)
//
// Single-threaded, as in the engines' workers: the times are the processor time of one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "decode/light_on_dark.h"
#include "decode/preprocess.h"
#include "decode/zxing_cascade.h"
#include "model/code_types.h"
#include "platform/cpu_time.h"

namespace {

using namespace quorvel;

std::vector<std::filesystem::path> images_in(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> found;
    const auto is_image = [](const std::filesystem::path& p) {
        const std::string ext = p.extension().string();
        return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
    };
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file() && is_image(entry.path())) found.push_back(entry.path());
    } else if (is_image(path)) {
        found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

double ms_since(std::chrono::nanoseconds start) {
    return std::chrono::duration<double, std::milli>(thread_cpu_time() - start).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvel-light-bench PATH...\n");
        return 2;
    }
    cv::setNumThreads(1);
    ZxingFormatSet matrix, linear;
    for (std::string_view f : zxing_format_set(CodeTypeSwitches{}))
        (is_linear(f) ? linear : matrix).push_back(f);
    const ZxingEngine zxing = zxing_engine();
    const ImageRead read_both = [&](const cv::Mat& image) {
        std::vector<RawResult> found =
            zxing(image, {WHOLE_FRAME_READ, matrix, true, true, ZxingBinariser::EngineDefault});
        for (RawResult& r :
             zxing(image, {WHOLE_FRAME_READ, linear, true, false, ZxingBinariser::EngineDefault}))
            found.push_back(std::move(r));
        return found;
    };
    std::printf("%-40s %7s %9s %7s  %-24s %-24s\n", "path", "frames", "w/ place", "places",
                "search ms (med p95 max)", "with reads ms (med p95 max)");
    for (int i = 1; i < argc; ++i) {
        std::vector<double> search, with_reads;
        int frames = 0, with_place = 0, places = 0;
        for (const auto& path : images_in(argv[i])) {
            const cv::Mat image = cv::imread(path.string(), cv::IMREAD_COLOR);
            if (image.empty()) continue;
            const cv::Mat grey = to_grey(image);
            ++frames;
            auto start = thread_cpu_time();
            const std::size_t found = light_on_dark_places(grey).size();
            search.push_back(ms_since(start));
            places += static_cast<int>(found);
            with_place += found > 0;
            start = thread_cpu_time();
            read_light_on_dark(grey, read_both);
            with_reads.push_back(ms_since(start));
        }
        std::printf("%-40s %7d %9d %7d  %6.1f %6.1f %6.1f     %6.1f %6.1f %6.1f\n",
                    std::filesystem::path(argv[i]).filename().string().c_str(), frames, with_place,
                    places, percentile(search, 0.5), percentile(search, 0.95),
                    percentile(search, 1.0), percentile(with_reads, 0.5),
                    percentile(with_reads, 0.95), percentile(with_reads, 1.0));
    }
    return 0;
}
