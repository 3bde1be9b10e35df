// The "glare" scenes: EAN-13, UPC-A, QR Code and Code-128 on glossy labels that reflect a lamp:
// a bright spot, a band across the bars, or a fainter band along them, of several sizes and
// strengths, clipped where the camera saturates; 3 to 6 pixels a module, turned a little, with
// the ordinary camera faults drawn at random from a fixed seed; frames with glare and no code.
//
// Every glare leaves the code readable in principle: a saturated core never covers the full
// height of the bars, a band along them only brightens them, and on a QR Code it takes less than
// its error correction restores.
#include <ZXing/GTIN.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "corpus/scene_set.h"
#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

constexpr int SCENES_WITHOUT_CODE = 8;

struct Payload {
    std::string group;
    Symbology symbology;
    std::string input;
    std::string expected;
    bool linear;
};

std::string with_check_digit(const std::string& digits) {
    return digits + ZXing::GTIN::ComputeCheckDigit(digits);
}

const std::vector<Payload>& first_payloads() {
    static const std::vector<Payload> payloads = {
        {"ean13", Symbology::EAN13, "590123412345", with_check_digit("590123412345"), true},
        {"upca", Symbology::UPCA, "01234567890", with_check_digit("01234567890"), true},
        {"qrcode", Symbology::QRCode, "GLARE-QR 1187 shelf", "GLARE-QR 1187 shelf", false},
        {"code128", Symbology::Code128, "Glare-128/x4", "Glare-128/x4", true},
    };
    return payloads;
}

// Other texts, looked at only to check that what was tuned on the first set holds.
const std::vector<Payload>& held_out_payloads() {
    static const std::vector<Payload> payloads = {
        {"ean13", Symbology::EAN13, "761234567890", with_check_digit("761234567890"), true},
        {"upca", Symbology::UPCA, "03600029145", with_check_digit("03600029145"), true},
        {"qrcode", Symbology::QRCode, "SHINE QR 5523 bin", "SHINE QR 5523 bin", false},
        {"code128", Symbology::Code128, "Shine-128/k9", "Shine-128/k9", true},
    };
    return payloads;
}

struct GlareSet {
    unsigned seed;
    const std::vector<Payload>& payloads;
    int scenes_per_symbology;
};

constexpr std::array<int, 4> MODULE_PX = {3, 4, 5, 6};

enum class Glare { Spot, BandAcross, BandAlong };
constexpr std::array<Glare, 3> GLARES = {Glare::Spot, Glare::BandAcross, Glare::BandAlong};

// The light a glare adds, in grey levels, over a `size` picture of the symbol: a Gaussian spot,
// or a band whose profile across it is Gaussian. `strength` 1 adds a full scale at its centre.
cv::Mat glare_light(cv::Size size, Glare kind, bool linear, cv::RNG& rng) {
    cv::Mat light(size, CV_32F);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const float side = std::min(w, h);
    float strength = static_cast<float>(rng.uniform(0.6, 1.6));
    // Sizes as shares of the bars' height (linear) or the symbol's side (QR Code).
    float sigma = 0;
    // Away from a QR Code's finder patterns, which its error correction does not restore.
    const float from = linear ? 0.3f : 0.4f;
    cv::Point2f centre(rng.uniform(from, 1 - from) * w, rng.uniform(0.35f, 0.65f) * h);
    float angle = 0;  // of the band's direction, radians from the horizontal
    switch (kind) {
        case Glare::Spot:
            sigma = side * (linear ? rng.uniform(0.1f, 0.3f) : rng.uniform(0.03f, 0.06f));
            break;
        case Glare::BandAcross:
            sigma = side * (linear ? rng.uniform(0.05f, 0.15f) : rng.uniform(0.01f, 0.02f));
            angle = static_cast<float>(rng.uniform(-0.4, 0.4));
            break;
        case Glare::BandAlong:  // along the bars: it may brighten them, never wipe them out
            sigma = (linear ? w : side) * rng.uniform(0.04f, 0.12f);
            angle = static_cast<float>(CV_PI / 2 + rng.uniform(-0.3, 0.3));
            strength = static_cast<float>(rng.uniform(0.3, 0.6));
            break;
    }
    const cv::Point2f along(std::cos(angle), std::sin(angle));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const cv::Point2f d =
                cv::Point2f(static_cast<float>(x), static_cast<float>(y)) - centre;
            const float distance = kind == Glare::Spot ? std::hypot(d.x, d.y)
                                                       : std::abs(d.x * along.y - d.y * along.x);
            light.at<float>(y, x) =
                255.f * strength * std::exp(-0.5f * distance * distance / (sigma * sigma));
        }
    return light;
}

// Adds `light` (symbol pixels) to the scene where the symbol was pasted on `to`, clipping as a
// camera does.
void shine(cv::Mat& scene, const cv::Mat& light, const std::array<cv::Point2f, 4>& to) {
    const float w = static_cast<float>(light.cols), h = static_cast<float>(light.rows);
    const std::array<cv::Point2f, 4> from = {cv::Point2f(0, 0), cv::Point2f(w, 0),
                                             cv::Point2f(w, h), cv::Point2f(0, h)};
    cv::Mat warped;
    cv::warpPerspective(light, warped, cv::getPerspectiveTransform(from.data(), to.data()),
                        scene.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    cv::Mat added;
    cv::cvtColor(warped, added, cv::COLOR_GRAY2BGR);
    cv::Mat sum;
    scene.convertTo(sum, CV_32FC3);
    sum += added;
    sum.convertTo(scene, CV_8UC3);  // saturates at 255
}

std::array<cv::Point2f, 4> placement(cv::Size symbol, cv::RNG& rng) {
    const double angle = rng.uniform(-0.5, 0.5) + (rng.uniform(0, 4) == 0 ? CV_PI / 2 : 0.0);
    const double perspective = rng.uniform(0, 3) == 0 ? rng.uniform(0.0, 0.1) : 0.0;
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

// Camera faults milder than the other sets': glare already costs the code most of its contrast.
Degradation mild_degradation(cv::RNG& rng, int module_px) {
    Degradation d = random_degradation(rng, module_px);
    d.contrast = std::max(d.contrast, 0.7);
    return d;
}

int write_scenes(const std::filesystem::path& dir, const GlareSet& set) {
    std::filesystem::create_directories(dir);
    cv::RNG rng(set.seed);
    int written = 0;
    for (const Payload& p : set.payloads) {
        for (int i = 0; i < set.scenes_per_symbology; ++i) {
            const int module_px = MODULE_PX[static_cast<std::size_t>(i % MODULE_PX.size())];
            cv::Mat scene = random_background(rng);
            const cv::Mat probe = testing::render_symbol(p.symbology, p.input, module_px);
            const cv::Mat symbol =
                p.linear ? testing::render_symbol(
                               p.symbology, p.input, module_px,
                               std::max(30, static_cast<int>(probe.cols * rng.uniform(0.3, 0.5))))
                         : probe;
            const std::array<cv::Point2f, 4> to = placement(symbol.size(), rng);
            paste_on_quad(scene, symbol, to);
            const Degradation d = mild_degradation(rng, module_px);
            degrade(scene, d, rng);
            const Glare kind = GLARES[static_cast<std::size_t>(i % GLARES.size())];
            shine(scene, glare_light(symbol.size(), kind, p.linear, rng), to);
            write_codes_scene(dir, numbered(p.group, i), scene, d.jpeg_quality,
                              {{p.group, p.expected}});
            ++written;
        }
    }
    // Glare on print and stripes with no code.
    for (int i = 0; i < SCENES_WITHOUT_CODE; ++i) {
        cv::Mat scene = random_background(rng);
        const cv::Point at(rng.uniform(200, 1300), rng.uniform(200, 600));
        for (int k = 0; k < 12; ++k)
            cv::rectangle(scene, cv::Rect(at.x + k * 22, at.y, 8 + (k % 3) * 4, 260),
                          cv::Scalar::all(30), cv::FILLED);
        const cv::Size patch(400, 300);
        const std::array<cv::Point2f, 4> to = {
            cv::Point2f(at), cv::Point2f(at) + cv::Point2f(400, 0),
            cv::Point2f(at) + cv::Point2f(400, 300), cv::Point2f(at) + cv::Point2f(0, 300)};
        const Degradation d = mild_degradation(rng, 4);
        degrade(scene, d, rng);
        shine(scene,
              glare_light(patch, GLARES[static_cast<std::size_t>(i % GLARES.size())], true, rng),
              to);
        write_codes_scene(dir, numbered("none", i), scene, d.jpeg_quality, {});
        ++written;
    }
    return written;
}

}  // namespace

int write_glare_scenes(const std::filesystem::path& dir) {
    return write_scenes(dir, {3373, first_payloads(), 12});
}

int write_held_out_glare_scenes(const std::filesystem::path& dir) {
    return write_scenes(dir, {8821, held_out_payloads(), 16});
}

}  // namespace quorvel::corpus
