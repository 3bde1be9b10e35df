// The "light-on-dark" scenes: a code of each symbology printed light on a dark ground (white
// print on a black label, a code etched into dark metal or shown on a dark screen), 3 to 8 pixels
// a module, half of them turned by any angle, on dark plain, grained or cluttered backgrounds and
// on ordinary ones, with blur, noise, low contrast and JPEG drawn at random from a fixed seed;
// dark frames with light print and no code.
#include <ZXing/GTIN.h>

#include <algorithm>
#include <array>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "corpus/scene_set.h"
#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

constexpr int SCENES_WITHOUT_CODE = 10;

struct Payload {
    std::string group;
    Symbology symbology;
    std::string input;     // what libzint encodes
    std::string expected;  // what a reader reports
    bool linear;
};

std::string with_check_digit(const std::string& digits) {
    return digits + ZXing::GTIN::ComputeCheckDigit(digits);
}

const std::vector<Payload>& first_payloads() {
    static const std::vector<Payload> payloads = {
        {"qrcode", Symbology::QRCode, "QV-DARK 0451 light print", "QV-DARK 0451 light print",
         false},
        {"datamatrix", Symbology::DataMatrix, "DARK DM 3302", "DARK DM 3302", false},
        {"aztec", Symbology::Aztec, "NEG AZTEC 9921", "NEG AZTEC 9921", false},
        {"pdf417", Symbology::PDF417, "LIGHT ON DARK 3141", "LIGHT ON DARK 3141", false},
        {"ean13", Symbology::EAN13, "400638133393", with_check_digit("400638133393"), true},
        {"ean8", Symbology::EAN8, "9638507", with_check_digit("9638507"), true},
        {"upca", Symbology::UPCA, "03600029145", with_check_digit("03600029145"), true},
        {"upce", Symbology::UPCE, "0654321", "06543217", true},
        {"code39", Symbology::Code39, "NEG-39 A1", "NEG-39 A1", true},
        {"code93", Symbology::Code93, "NEG93A", "NEG93A", true},
        {"code128", Symbology::Code128, "Neg-128/a1", "Neg-128/a1", true},
        {"codabar", Symbology::Codabar, "A31117B", "31117", true},
        {"itf", Symbology::ITF, "00123456789050", "00123456789050", true},
    };
    return payloads;
}

// Other texts, looked at only to check that what was tuned on the first set holds.
const std::vector<Payload>& held_out_payloads() {
    static const std::vector<Payload> payloads = {
        {"qrcode", Symbology::QRCode, "QV-NIGHT 7702 white on black",
         "QV-NIGHT 7702 white on black", false},
        {"datamatrix", Symbology::DataMatrix, "INV DM 8812 B", "INV DM 8812 B", false},
        {"aztec", Symbology::Aztec, "NIGHT AZ 5501", "NIGHT AZ 5501", false},
        {"pdf417", Symbology::PDF417, "HELD DARK STACK 2718", "HELD DARK STACK 2718", false},
        {"ean13", Symbology::EAN13, "871125300120", with_check_digit("871125300120"), true},
        {"ean8", Symbology::EAN8, "7351353", with_check_digit("7351353"), true},
        {"upca", Symbology::UPCA, "04210000526", with_check_digit("04210000526"), true},
        {"upce", Symbology::UPCE, "0425261", "04252614", true},
        {"code39", Symbology::Code39, "INV-39 B7", "INV-39 B7", true},
        {"code93", Symbology::Code93, "INV93B", "INV93B", true},
        {"code128", Symbology::Code128, "Inv-128/b7", "Inv-128/b7", true},
        {"codabar", Symbology::Codabar, "A77901B", "77901", true},
        {"itf", Symbology::ITF, "00012345678905", "00012345678905", true},
    };
    return payloads;
}

struct LightOnDarkSet {
    unsigned seed;
    const std::vector<Payload>& payloads;
    int scenes_per_symbology;
};

constexpr std::array<int, 4> MODULE_PX = {3, 4, 6, 8};

// The symbol as printed light on dark: its quiet zone is the dark ground, its bars or modules
// the light print, neither at the ends of the scale.
cv::Mat light_on_dark_symbol(const Payload& p, int module_px, cv::RNG& rng) {
    const cv::Mat probe = testing::render_symbol(p.symbology, p.input, module_px);
    const int height = static_cast<int>(probe.cols * rng.uniform(0.25, 0.5));
    const cv::Mat symbol =
        p.linear ? testing::render_symbol(p.symbology, p.input, module_px, std::max(height, 30))
                 : probe;
    const double ground = rng.uniform(10.0, 60.0), print = rng.uniform(180.0, 245.0);
    cv::Mat out;
    symbol.convertTo(out, CV_8U, -(print - ground) / 255.0, print);
    return out;
}

// A scene-sized background, two thirds of them darkened to a dark table, cloth or screen.
cv::Mat background(cv::RNG& rng) {
    cv::Mat scene = random_background(rng);
    if (rng.uniform(0, 3) != 0) scene.convertTo(scene, -1, rng.uniform(0.12, 0.4), 0);
    return scene;
}

std::array<cv::Point2f, 4> placement(cv::Size symbol, cv::RNG& rng) {
    const bool turned = rng.uniform(0, 2) == 0;
    const double angle = turned ? rng.uniform(0.0, 2 * CV_PI) : rng.uniform(-0.17, 0.17);
    const double perspective = rng.uniform(0, 3) == 0 ? rng.uniform(0.0, 0.12) : 0.0;
    std::array<cv::Point2f, 4> corners = turned_corners(symbol, angle, perspective, rng);
    const cv::Rect2f extent =
        cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    const float margin = 20;
    const float min_x = -extent.x + margin, max_x = SCENE_WIDTH - extent.br().x - margin;
    const float min_y = -extent.y + margin, max_y = SCENE_HEIGHT - extent.br().y - margin;
    const cv::Point2f centre(rng.uniform(min_x, std::max(min_x + 1, max_x)),
                             rng.uniform(min_y, std::max(min_y + 1, max_y)));
    for (auto& c : corners) c += centre;
    return corners;
}

int write_scenes(const std::filesystem::path& dir, const LightOnDarkSet& set) {
    std::filesystem::create_directories(dir);
    cv::RNG rng(set.seed);
    int written = 0;
    for (const Payload& p : set.payloads) {
        for (int i = 0; i < set.scenes_per_symbology; ++i) {
            const int module_px = MODULE_PX[static_cast<std::size_t>(i % MODULE_PX.size())];
            cv::Mat scene = background(rng);
            const cv::Mat symbol = light_on_dark_symbol(p, module_px, rng);
            paste_on_quad(scene, symbol, placement(symbol.size(), rng));
            const Degradation d = random_degradation(rng, module_px);
            degrade(scene, d, rng);
            write_codes_scene(dir, numbered(p.group, i), scene, d.jpeg_quality,
                              {{p.group, p.expected}});
            ++written;
        }
    }
    // Dark frames with light print and light stripes, but no code.
    for (int i = 0; i < SCENES_WITHOUT_CODE; ++i) {
        cv::Mat scene = random_background(rng);
        scene.convertTo(scene, -1, rng.uniform(0.12, 0.4), 0);
        const cv::Scalar light = cv::Scalar::all(rng.uniform(170, 240));
        const cv::Point stripes(rng.uniform(100, 1400), rng.uniform(100, 700));
        for (int k = 0; k < 10; ++k)
            cv::rectangle(scene, cv::Rect(stripes.x + k * 20, stripes.y, 6 + (k % 3) * 4, 220),
                          light, cv::FILLED);
        cv::putText(scene, "QUORVEL NIGHT 2026", {rng.uniform(50, 900), rng.uniform(850, 1000)},
                    cv::FONT_HERSHEY_SIMPLEX, 2.2, light, 4);
        const Degradation d = random_degradation(rng, 4);
        degrade(scene, d, rng);
        write_codes_scene(dir, numbered("none", i), scene, d.jpeg_quality, {});
        ++written;
    }
    return written;
}

}  // namespace

int write_light_on_dark_scenes(const std::filesystem::path& dir) {
    return write_scenes(dir, {5501, first_payloads(), 8});
}

int write_held_out_light_on_dark_scenes(const std::filesystem::path& dir) {
    return write_scenes(dir, {9907, held_out_payloads(), 10});
}

}  // namespace quorvel::corpus
