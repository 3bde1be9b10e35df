// The "anywhere" scenes: a code of each symbology placed at random anywhere in a 1920 × 1080
// frame (corners included), 2 to 6 pixels a module, turned by any angle, in perspective, on
// textured or cluttered backgrounds, with blur, noise, low contrast and JPEG drawn at random from
// a fixed seed; frames with several codes; frames with no code but the same clutter.
//
// Scenes of several codes write NAME.codes beside NAME.txt: a line per code, its group (the
// symbology), a tab and its expected text.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "corpus/scene_set.h"
#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

constexpr int SCENES_WITH_SEVERAL_CODES = 8;
constexpr int CODES_PER_BUSY_SCENE = 3;
constexpr int SCENES_WITHOUT_CODE = 10;

struct Payload {
    std::string group;
    Symbology symbology;
    std::string input;     // what libzint encodes
    std::string expected;  // what a reader reports (check digits added, Codabar without A/B)
    bool linear;
};

// Texts differ from the basic set's, so nothing learnt there carries over.
const std::vector<Payload> PAYLOADS = {
    {"qrcode", Symbology::QRCode, "QV-ANY-7731 https://example.org/a",
     "QV-ANY-7731 https://example.org/a", false},
    {"datamatrix", Symbology::DataMatrix, "LOT 55-A17 EXP 2027", "LOT 55-A17 EXP 2027", false},
    {"aztec", Symbology::Aztec, "TKT 0042 SEAT 17C", "TKT 0042 SEAT 17C", false},
    {"pdf417", Symbology::PDF417, "ANYWHERE STACK 0815", "ANYWHERE STACK 0815", false},
    {"ean13", Symbology::EAN13, "871125300120", "8711253001202", true},
    {"ean8", Symbology::EAN8, "7351353", "73513537", true},
    {"upca", Symbology::UPCA, "04210000526", "042100005264", true},
    {"upce", Symbology::UPCE, "0654321", "06543217", true},
    {"code39", Symbology::Code39, "ANY-39 X7", "ANY-39 X7", true},
    {"code93", Symbology::Code93, "ANY93Q2", "ANY93Q2", true},
    {"code128", Symbology::Code128, "Any-128/q7", "Any-128/q7", true},
    {"codabar", Symbology::Codabar, "A90317B", "90317", true},
    {"itf", Symbology::ITF, "00123456789050", "00123456789050", true},
};

// The held-out set: other texts, another seed, more scenes, looked at only to check that what
// was tuned on the first set holds.
const std::vector<Payload> HELD_OUT_PAYLOADS = {
    {"qrcode", Symbology::QRCode, "QV-HELD 2026/12 shelf B4", "QV-HELD 2026/12 shelf B4", false},
    {"datamatrix", Symbology::DataMatrix, "SN 7Q-22041 REV C", "SN 7Q-22041 REV C", false},
    {"aztec", Symbology::Aztec, "BOARDING 1127 GATE 9", "BOARDING 1127 GATE 9", false},
    {"pdf417", Symbology::PDF417, "HELD OUT STACK 4421", "HELD OUT STACK 4421", false},
    {"ean13", Symbology::EAN13, "590123412345", "5901234123457", true},
    {"ean8", Symbology::EAN8, "5512345", "55123457", true},
    {"upca", Symbology::UPCA, "01234567890", "012345678905", true},
    {"upce", Symbology::UPCE, "0425261", "04252614", true},
    {"code39", Symbology::Code39, "HELD-39 B2", "HELD-39 B2", true},
    {"code93", Symbology::Code93, "HELD93B", "HELD93B", true},
    {"code128", Symbology::Code128, "Held-128/b2", "Held-128/b2", true},
    {"codabar", Symbology::Codabar, "A40156B", "40156", true},
    {"itf", Symbology::ITF, "00012345678905", "00012345678905", true},
};

struct AnywhereSet {
    unsigned seed;
    const std::vector<Payload>& payloads;
    int scenes_per_symbology;
};
const AnywhereSet FIRST_SET{1215, PAYLOADS, 10};
const AnywhereSet HELD_OUT_SET{4711, HELD_OUT_PAYLOADS, 15};

// Module sizes the scenes draw from: down to 2 px, where a frame still resolves every module.
constexpr std::array<int, 4> MODULE_PX = {2, 3, 4, 6};

cv::Mat render(const Payload& p, int module_px, cv::RNG& rng) {
    // Bars as tall as 40 to 80 % of the symbol's width, as printed labels are.
    const cv::Mat probe = testing::render_symbol(p.symbology, p.input, module_px);
    const int height = static_cast<int>(probe.cols * rng.uniform(0.25, 0.5));
    return p.linear ? testing::render_symbol(p.symbology, p.input, module_px, std::max(height, 30))
                    : probe;
}

// Where the symbol's corners go: turned by any angle about a random centre that keeps it in the
// frame (a quarter of the scenes in a corner), each corner moved for perspective.
std::array<cv::Point2f, 4> random_placement(cv::Size symbol, cv::RNG& rng, cv::Size frame,
                                            const std::vector<cv::Rect>& taken) {
    const double angle = rng.uniform(0.0, 2 * CV_PI);
    const double perspective = rng.uniform(0, 3) == 0 ? 0.0 : rng.uniform(0.0, 0.18);
    std::array<cv::Point2f, 4> corners = turned_corners(symbol, angle, perspective, rng);
    cv::Rect2f extent = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    const float margin = 4;
    const float min_x = -extent.x + margin,
                max_x = frame.width - (extent.x + extent.width) - margin;
    const float min_y = -extent.y + margin,
                max_y = frame.height - (extent.y + extent.height) - margin;
    cv::Point2f centre;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (rng.uniform(0, 4) == 0) {  // a corner of the frame
            centre = {rng.uniform(0, 2) ? max_x : min_x, rng.uniform(0, 2) ? max_y : min_y};
        } else {
            centre = {rng.uniform(min_x, std::max(min_x + 1, max_x)),
                      rng.uniform(min_y, std::max(min_y + 1, max_y))};
        }
        const cv::Rect box(cv::Point(centre + extent.tl()), cv::Size(extent.size()));
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const cv::Rect& t) { return (t & box).area() > 0; }))
            break;
    }
    for (auto& p : corners) p += centre;
    return corners;
}

int write_scenes(const std::filesystem::path& dir, const AnywhereSet& set) {
    std::filesystem::create_directories(dir);
    cv::RNG rng(set.seed);
    int written = 0;
    for (const Payload& p : set.payloads) {
        for (int i = 0; i < set.scenes_per_symbology; ++i) {
            const int module_px = MODULE_PX[static_cast<std::size_t>(i % MODULE_PX.size())];
            cv::Mat scene = random_background(rng);
            const cv::Mat symbol = render(p, module_px, rng);
            paste_on_quad(scene, symbol, random_placement(symbol.size(), rng, scene.size(), {}));
            const Degradation d = random_degradation(rng, module_px);
            degrade(scene, d, rng);
            write_codes_scene(dir, numbered(p.group, i), scene, d.jpeg_quality,
                              {{p.group, p.expected}});
            ++written;
        }
    }
    for (int i = 0; i < SCENES_WITH_SEVERAL_CODES; ++i) {
        cv::Mat scene = random_background(rng);
        std::vector<cv::Rect> taken;
        std::vector<ExpectedCode> expected;
        int smallest_module = 6;
        for (int k = 0; k < CODES_PER_BUSY_SCENE; ++k) {
            const Payload& p = set.payloads[static_cast<std::size_t>(
                rng.uniform(0, static_cast<int>(set.payloads.size())))];
            if (std::any_of(expected.begin(), expected.end(),
                            [&](const ExpectedCode& e) { return e.group == p.group; }))
                continue;
            const int module_px = MODULE_PX[static_cast<std::size_t>(rng.uniform(1, 4))];
            smallest_module = std::min(smallest_module, module_px);
            const cv::Mat symbol = render(p, module_px, rng);
            taken.push_back(paste_on_quad(
                scene, symbol, random_placement(symbol.size(), rng, scene.size(), taken)));
            expected.push_back({p.group, p.expected});
        }
        const Degradation d = random_degradation(rng, smallest_module);
        degrade(scene, d, rng);
        write_codes_scene(dir, numbered("several", i), scene, d.jpeg_quality, expected);
        ++written;
    }
    for (int i = 0; i < SCENES_WITHOUT_CODE; ++i) {
        cv::Mat scene = random_background(rng);
        const Degradation d = random_degradation(rng, 4);
        degrade(scene, d, rng);
        write_codes_scene(dir, numbered("none", i), scene, d.jpeg_quality, {});
        ++written;
    }
    return written;
}

}  // namespace

int write_anywhere_scenes(const std::filesystem::path& dir) { return write_scenes(dir, FIRST_SET); }

int write_held_out_anywhere_scenes(const std::filesystem::path& dir) {
    return write_scenes(dir, HELD_OUT_SET);
}

}  // namespace quorvel::corpus
