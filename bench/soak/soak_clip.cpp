// Writes the soak test's camera clip: codes of several kinds appear in turn over a textured
// background, each for a few seconds, with empty scenes between them so that every appearance
// is a new read.
//
//   quorvel-soak-clip OUTPUT.avi SECONDS
#include <cstdio>
#include <cstdlib>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "fixtures/symbols.h"

namespace {

using quorvel::testing::Symbology;

constexpr double FRAMES_PER_SECOND = 10.0;
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int SHOWN_FRAMES = 30;  // 3 s with a code in view
constexpr int EMPTY_FRAMES = 20;  // 2 s without one

struct Appearance {
    Symbology symbology;
    std::string data;
    int module_px;
};

// Numbered so that the reads of one pass differ; a pass repeats when the clip starts again.
std::vector<Appearance> appearances(int count) {
    std::vector<Appearance> list;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        switch (i % 4) {
            case 0:
                list.push_back({Symbology::QRCode, std::string("SOAK QR ") + number, 6});
                break;
            case 1:
                list.push_back({Symbology::Code128, std::string("SOAK-") + number, 3});
                break;
            case 2:
                list.push_back({Symbology::DataMatrix, std::string("SOAK DM ") + number, 8});
                break;
            default:
                list.push_back({Symbology::EAN13, "59012341" + std::string(number), 4});
                break;
        }
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvel-soak-clip OUTPUT.avi SECONDS\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    const int count =
        std::max(1, static_cast<int>(seconds * FRAMES_PER_SECOND) / (SHOWN_FRAMES + EMPTY_FRAMES));
    cv::VideoWriter out(argv[1], cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), FRAMES_PER_SECOND,
                        cv::Size(WIDTH, HEIGHT));
    if (!out.isOpened()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const cv::Mat background = quorvel::testing::make_frame(WIDTH, HEIGHT);
    for (const Appearance& a : appearances(count)) {
        cv::Mat scene = background.clone();
        const cv::Mat symbol = quorvel::testing::render_symbol(a.symbology, a.data, a.module_px);
        quorvel::testing::place_symbol(scene, symbol, {WIDTH / 2.f, HEIGHT / 2.f});
        for (int f = 0; f < SHOWN_FRAMES; ++f) out.write(scene);
        for (int f = 0; f < EMPTY_FRAMES; ++f) out.write(background);
    }
    std::printf("%d appearances, %d frames\n", count, count * (SHOWN_FRAMES + EMPTY_FRAMES));
    return 0;
}
