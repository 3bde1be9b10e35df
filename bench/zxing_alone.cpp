// ZXing-C++ alone, in this process, over still photos: ReadBarcodes with its default options
// (every format) on each image, judged as `quorvel-scan --expect` judges its reads (NAME.txt and
// NAME.also beside each image). The yardstick `make bench-batch` sets beside quorvel-scan.
//
//   quorvel-zxing-alone PATH...        (images, or folders searched as quorvel-scan searches them)
//
// Prints the photos per second over the whole run (loading each image included, as a tool run
// loads it) and quorvel-scan's figures line. ZXing-C++ 1.4 stops the process on some pictures
// (an assertion in its results' comparison): each image is read in a forked child, and one
// whose child dies counts as read with nothing, named on standard error and in the count of
// crashes. Exit status: 0, 1 when an image could not be read, has no expected text beside it or
// crashed the reader, 2 for bad usage.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "scan/evaluation.h"
#include "scan/input_files.h"

namespace {

using namespace quorvel::scan;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every text ZXing-C++ reads in the image with its default options.
std::vector<PublishedText> zxing_reads_here(const cv::Mat& image) {
    const ZXing::ImageView view(
        image.data, image.cols, image.rows,
        image.channels() == 1 ? ZXing::ImageFormat::Lum : ZXing::ImageFormat::BGR,
        static_cast<int>(image.step));
    std::vector<PublishedText> texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view))
        if (result.isValid()) texts.push_back({result.text(), "zxing-alone"});
    return texts;
}

// The same in a forked child, its texts sent back NUL-terminated over a pipe; nothing when the
// child does not end normally.
std::optional<std::vector<PublishedText>> zxing_reads(const cv::Mat& image) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe for the reading child");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("the reading child could not be started");
    if (child == 0) {
        close(ends[0]);
        std::string out;
        for (const PublishedText& t : zxing_reads_here(image)) out += t.data + '\0';
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t n = write(ends[1], out.data() + at, out.size() - at);
            if (n <= 0) _exit(1);
            at += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string in;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) in.append(buffer, n);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::vector<PublishedText> texts;
    for (std::size_t at = 0; at < in.size();) {
        const std::size_t end = in.find('\0', at);
        texts.push_back({in.substr(at, end - at), "zxing-alone"});
        at = end + 1;
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvel-zxing-alone PATH...\n");
        return 2;
    }
    int status = 0;
    try {
        const auto inputs = expand_inputs(std::vector<std::string>(argv + 1, argv + argc), true);
        std::vector<ImageOutcome> outcomes;
        int crashes = 0;
        const auto start = Clock::now();
        for (const InputFile& input : inputs) {
            const auto expected = expected_text_for(input.path);
            if (input.kind != InputKind::Image || !expected) {
                std::fprintf(
                    stderr, "%s: %s\n", input.path.c_str(),
                    input.kind != InputKind::Image ? "not an image" : "no expected text beside it");
                status = 1;
                continue;
            }
            const auto image_start = Clock::now();
            // Grey or three channels, as ZXing-C++ takes them; an unreadable file reads nothing.
            const cv::Mat image = cv::imread(input.path.string(), cv::IMREAD_COLOR);
            std::vector<PublishedText> texts;
            if (image.empty()) {
                std::fprintf(stderr, "%s: the image could not be read\n", input.path.c_str());
                status = 1;
            } else if (auto read = zxing_reads(image)) {
                texts = std::move(*read);
            } else {
                std::fprintf(stderr, "%s: ZXing-C++ stopped the reading process\n",
                             input.path.c_str());
                ++crashes;
                status = 1;
            }
            outcomes.push_back(judge(input.path, *expected, also_texts_for(input.path), texts,
                                     ms_since(image_start)));
        }
        const double seconds = ms_since(start) / 1000.0;
        std::printf("images %zu, %.1f s, photos per second %.2f, crashes %d\n", outcomes.size(),
                    seconds, seconds > 0 ? static_cast<double>(outcomes.size()) / seconds : 0.0,
                    crashes);
        std::printf("%s\n%s\n", figures_header().c_str(),
                    figures_line("zxing alone", outcomes).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-zxing-alone: %s\n", e.what());
        return 1;
    }
    return status;
}
