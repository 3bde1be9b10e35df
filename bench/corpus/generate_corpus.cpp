// Writes the synthetic evaluation corpus: every symbology rendered by libzint into 1920 × 1080
// scenes under controlled distortions, plus scenes without a code. NAME.png|jpg holds the scene
// and NAME.txt the expected text (empty: no code). A fixed seed makes every run identical.
//
//   quorvel-corpus OUTPUT_DIR          the basic set
//   quorvel-corpus OUTPUT_DIR SET      one of the further sets below
#include <ZXing/GTIN.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "corpus/confusion_scenes.h"
#include "corpus/scene_set.h"
#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"
#include "model/gtin.h"
#include "scan/evaluation.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

constexpr unsigned SEED = 20261215;

// The digit that completes an EAN/UPC number.
char gtin_check_digit(const std::string& digits) { return ZXing::GTIN::ComputeCheckDigit(digits); }

// UPC-E "0" + six digits, expanded to UPC-A for its check digit.
std::string upce_expected(const std::string& six) {
    return "0" + six + gtin_check_digit(upce_written_out("0" + six));
}

struct Symbol {
    std::string group;
    Symbology symbology;
    std::string input;     // what libzint encodes
    std::string expected;  // what a reader should report
    int module_px;
};

std::vector<Symbol> symbols() {
    return {
        {"qrcode", Symbology::QRCode, "https://example.com/q/CORPUS-0001",
         "https://example.com/q/CORPUS-0001", 7},
        {"datamatrix", Symbology::DataMatrix, "CORPUS DM 0042", "CORPUS DM 0042", 9},
        {"aztec", Symbology::Aztec, "Aztec corpus 77", "Aztec corpus 77", 7},
        {"pdf417", Symbology::PDF417, "PDF417 CORPUS LINE", "PDF417 CORPUS LINE", 4},
        {"ean13", Symbology::EAN13, "590123412345",
         "590123412345" + std::string(1, gtin_check_digit("590123412345")), 4},
        {"ean8", Symbology::EAN8, "9638507",
         "9638507" + std::string(1, gtin_check_digit("9638507")), 5},
        {"upca", Symbology::UPCA, "03600029145",
         "03600029145" + std::string(1, gtin_check_digit("03600029145")), 4},
        {"upce", Symbology::UPCE, "0123456", upce_expected("123456"), 5},
        {"code39", Symbology::Code39, "CORPUS-39", "CORPUS-39", 4},
        {"code93", Symbology::Code93, "CORPUS93", "CORPUS93", 4},
        {"code128", Symbology::Code128, "Corpus-128", "Corpus-128", 4},
        {"codabar", Symbology::Codabar, "A40156B", "40156", 4},
        {"itf", Symbology::ITF, "12345678901231", "12345678901231", 4},
    };
}

// One scene: where the symbol goes and what happens to the picture.
struct Distortion {
    std::string name;
    double angle = 0;
    double scale = 1;
    cv::Point2f centre{960, 540};
    double perspective = 0;  // fraction by which the top edge is narrowed
    double blur_sigma = 0;
    double noise_sigma = 0;
    bool uneven_light = false;
    double contrast = 1;   // 1: unchanged
    int jpeg_quality = 0;  // 0: PNG
};

const std::vector<Distortion> DISTORTIONS = {
    {"clean"},
    {"corner", 0, 1, {330, 250}},
    {"small", 0, 0.55},
    {"tilt-12", 12},
    {"rotated-75", 75},
    {"perspective", 0, 1, {960, 540}, 0.25},
    {"blur", 0, 1, {960, 540}, 0, 2.2},
    {"noise", 0, 1, {1400, 700}, 0, 0, 18},
    {"uneven-light", 0, 1, {960, 540}, 0, 0, 0, true},
    {"low-contrast-jpeg", 0, 1, {960, 540}, 0, 0, 3, false, 0.35, 30},
};

void apply_perspective(cv::Mat& scene, const cv::Mat& symbol, const Distortion& d) {
    const float w = static_cast<float>(symbol.cols), h = static_cast<float>(symbol.rows);
    const float inset = static_cast<float>(d.perspective) * w / 2;
    const cv::Point2f origin = d.centre - cv::Point2f(w / 2, h / 2);
    paste_on_quad(scene, symbol,
                  {origin + cv::Point2f(inset, 0), origin + cv::Point2f(w - inset, 0),
                   origin + cv::Point2f(w, h), origin + cv::Point2f(0, h)});
}

void finish(cv::Mat& scene, const Distortion& d, cv::RNG& rng) {
    if (d.blur_sigma > 0) cv::GaussianBlur(scene, scene, cv::Size(0, 0), d.blur_sigma);
    if (d.uneven_light) light_ramp(scene, 0.35, 0.9, 0);  // dark on the left, bright on the right
    lower_contrast(scene, d.contrast);
    if (d.noise_sigma > 0) add_noise(scene, rng, d.noise_sigma);
}

int generate(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    cv::RNG rng(SEED);
    int written = 0;
    for (const Symbol& s : symbols()) {
        const cv::Mat symbol = testing::render_symbol(s.symbology, s.input, s.module_px);
        for (const Distortion& d : DISTORTIONS) {
            cv::Mat scene = testing::make_frame(1920, 1080, rng.next());
            if (d.perspective > 0)
                apply_perspective(scene, symbol, d);
            else
                testing::place_symbol(scene, symbol, d.centre, d.angle, d.scale);
            finish(scene, d, rng);
            write_scene(dir, s.group + "-" + d.name, scene, d.jpeg_quality, s.expected);
            ++written;
        }
    }
    // Scenes with no code: the distortions alone, and printed text with stripes that look like
    // bars.
    for (const Distortion& d : DISTORTIONS) {
        cv::Mat scene = testing::make_frame(1920, 1080, rng.next());
        for (int i = 0; i < 12; ++i)
            cv::rectangle(scene, cv::Rect(600 + i * 22, 380, 8 + (i % 3) * 4, 300),
                          cv::Scalar::all(30), cv::FILLED);
        cv::putText(scene, "QUORVEL 2026 SAMPLE", {300, 900}, cv::FONT_HERSHEY_SIMPLEX, 2.5,
                    cv::Scalar::all(20), 5);
        finish(scene, d, rng);
        write_scene(dir, "none-" + d.name, scene, d.jpeg_quality, "");
        ++written;
    }
    written += write_confusion_scenes(dir, SEED + 1);
    std::printf("%d scenes written to %s\n", written, dir.string().c_str());
    return 0;
}

// Further sets, one line each; each file says what its scenes hold.
const SceneSet FURTHER_SETS[] = {
    {"anywhere", write_anywhere_scenes},
    {"anywhere-held-out", write_held_out_anywhere_scenes},
    {"multi", write_multi_scenes},
    {"multi-held-out", write_held_out_multi_scenes},
};

int generate_set(const std::filesystem::path& dir, std::string_view name) {
    for (const SceneSet& set : FURTHER_SETS) {
        if (set.name != name) continue;
        std::printf("%d scenes written to %s\n", set.write(dir), dir.string().c_str());
        return 0;
    }
    std::fprintf(stderr, "quorvel-corpus: no scene set named %s\n", std::string(name).c_str());
    return 2;
}

}  // namespace
}  // namespace quorvel::corpus

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: quorvel-corpus OUTPUT_DIR [SET]\n");
        return 2;
    }
    try {
        if (argc == 3) return quorvel::corpus::generate_set(argv[1], argv[2]);
        return quorvel::corpus::generate(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-corpus: %s\n", e.what());
        return 1;
    }
}
