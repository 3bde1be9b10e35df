/*
 * Draws synthetic scenes in three families (posed ITF-14 symbols, code-free textures, and a grid
 * of 1D symbols) and writes each with the text a reader should report. The three writers run
 * twice, with a separate random generator for each set. Within a set one generator passes by
 * reference through all of them, so an added pose, texture or draw changes the scenes that follow
 * it. Each writer paints a scene, softens it with blur and noise, saves it and returns how many it
 * wrote.
 */
#include "corpus/confusion_scenes.h"

#include <ZXing/GTIN.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

// Several textures use literal coordinates that fit this size, such as the pivot (960, 540) in
// blurred_bars, so a change here has to be carried over to them.
constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr unsigned SECOND_SET_SEED = 0x5eed2u;

// Within this namespace the bare name finds this wrapper first, so the call below needs its
// corpus:: qualifier to reach the shared writer.
void write_scene(const std::filesystem::path& dir, const std::string& name, const cv::Mat& scene,
                 const std::string& expected, const std::vector<std::string>& also = {}) {
    corpus::write_scene(dir, name, scene, 0, expected);
    if (!also.empty()) write_lines(dir / (name + ".also"), also);
}

// The upper bound of uniform is excluded, so each draw gives 0 to 9. Leading zeros survive because
// the number stays a string.
std::string random_digits(cv::RNG& rng, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + rng.uniform(0, 10));
    return digits;
}

// The GTIN check digit weights the digits 3, 1, 3, ... from the right and fills the sum up to a
// multiple of ten: 01234500006 sums to 45, so its check digit is 5.
std::string with_check_digit(const std::string& digits) {
    return digits + ZXing::GTIN::ComputeCheckDigit(digits);
}

// The symbol warped onto a quadrilateral around `centre`: turned by `angle_deg`, the edge at
// the far end of `axis` (0: top, 1: right) shortened by `narrowing` of its length.
void place_foreshortened(cv::Mat& scene, const cv::Mat& symbol, cv::Point2f centre,
                         double angle_deg, double narrowing, int axis) {
    const float w = static_cast<float>(symbol.cols), h = static_cast<float>(symbol.rows);
    // The corners run top left, top right, bottom right, bottom left about the origin, so that the
    // turn below pivots on the symbol's middle.
    std::array<cv::Point2f, 4> to = {cv::Point2f(-w / 2, -h / 2), cv::Point2f(w / 2, -h / 2),
                                     cv::Point2f(w / 2, h / 2), cv::Point2f(-w / 2, h / 2)};
    // Both ends of the edge move in by half the narrowing: at 0.3 a 400 px top edge loses 60 px at
    // each end and keeps 280 px.
    const float inset_x = static_cast<float>(narrowing) * w / 2;
    const float inset_y = static_cast<float>(narrowing) * h / 2;
    if (axis == 0) {
        to[0].x += inset_x;
        to[1].x -= inset_x;
    } else {
        to[1].y += inset_y;
        to[2].y -= inset_y;
    }
    // The turn comes after the narrowing, so the shortened edge turns with the symbol. As y points
    // down, a positive angle turns it counter-clockwise on screen.
    const double a = angle_deg * CV_PI / 180.0;
    for (cv::Point2f& p : to)
        p = centre + cv::Point2f(static_cast<float>(p.x * std::cos(a) + p.y * std::sin(a)),
                                 static_cast<float>(-p.x * std::sin(a) + p.y * std::cos(a)));
    paste_on_quad(scene, symbol, to);
}

void soften(cv::Mat& scene, cv::RNG& rng, double blur_sigma, double noise_sigma) {
    // A zero kernel size makes OpenCV derive the kernel from sigma, which must then be positive,
    // hence the test. Noise is added after the blur so that it stays sharp.
    if (blur_sigma > 0) cv::GaussianBlur(scene, scene, cv::Size(0, 0), blur_sigma);
    add_noise(scene, rng, noise_sigma);
}

struct ItfPose {
    // Becomes part of the file name, so it must be unique within its table. The number in a tilt
    // name drops the sign: tilt-14 is turned by -14 degrees.
    const char* name;
    // The angle is in degrees and the narrowing is a fraction of the edge; at 0 the axis has no
    // effect.
    double angle, narrowing;
    int axis, module_px;
};

constexpr ItfPose ITF_POSES[] = {
    {"tilt-8", 8, 0, 0, 4},         {"tilt-22", 22, 0, 0, 4},
    {"tilt-37", 37, 0, 0, 3},       {"tilt-55", 55, 0, 0, 4},
    {"persp-top", 0, 0.3, 0, 4},    {"persp-side", 0, 0.35, 1, 4},
    {"persp-tilt", 15, 0.25, 0, 3}, {"persp-strong", -10, 0.45, 1, 4},
};

// Poses of the second set, none of them one of the first: a rule that only holds for the
// first set's angles shows here.
constexpr ItfPose ITF_POSES_B[] = {
    {"tilt-14", -14, 0, 0, 4},    {"tilt-29", 29, 0, 0, 3},       {"tilt-44", -44, 0, 0, 4},
    {"persp-top", 5, 0.38, 0, 3}, {"persp-tilt", -25, 0.2, 1, 4}, {"persp-steep", 33, 0.3, 0, 4},
};

// ITF-14 numbers turned and foreshortened: ZBar reads parts of such symbols.
template <std::size_t N>
int write_itf_scenes(const std::filesystem::path& dir, const std::string& prefix,
                     const ItfPose (&poses)[N], cv::RNG& rng) {
    int written = 0;
    for (const ItfPose& p : poses) {
        // Thirteen digits and the check digit make fourteen, an even count, which ITF needs
        // because it encodes digits in pairs.
        const std::string data = with_check_digit(random_digits(rng, 13));
        cv::Mat scene = testing::make_frame(WIDTH, HEIGHT, rng.next());
        const cv::Point2f centre(static_cast<float>(rng.uniform(760, 1160)),
                                 static_cast<float>(rng.uniform(440, 640)));
        place_foreshortened(scene, testing::render_symbol(Symbology::ITF, data, p.module_px),
                            centre, p.angle, p.narrowing, p.axis);
        soften(scene, rng, 0.8, 4);
        write_scene(dir, prefix + p.name, scene, data);
        ++written;
    }
    return written;
}

// Backgrounds with lines, grains and print but no code.
using Texture = void (*)(cv::Mat&, cv::RNG&);

void wood_grain(cv::Mat& s, cv::RNG& rng) {
    const double f = rng.uniform(0.04, 0.09);
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) {
            // The inner sine bends the grain by shifting its phase by up to 6 radians. As v stays
            // within -1 and 1, blue spans 30 to 90, green 60 to 140 and red 90 to 190, so no
            // channel overflows.
            const double v = std::sin(x * f + 6 * std::sin(y * 0.004 + x * 0.001));
            s.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(60 + 30 * v),
                                              static_cast<uchar>(100 + 40 * v),
                                              static_cast<uchar>(140 + 50 * v));
        }
}

void uneven_stripes(cv::Mat& s, cv::RNG& rng) {
    s.setTo(cv::Scalar::all(225));
    // Steps of 3 to 13 px and widths of 1 to 6 px let neighbouring bars merge, giving barcode-like
    // stripes that encode nothing.
    for (int x = rng.uniform(100, 300); x < s.cols - 100; x += rng.uniform(3, 14))
        cv::rectangle(s, cv::Rect(x, 200, rng.uniform(1, 7), 680), cv::Scalar::all(25),
                      cv::FILLED);
}

void bricks(cv::Mat& s, cv::RNG& rng) {
    s.setTo(cv::Scalar(170, 170, 175));
    const int bh = rng.uniform(40, 70), bw = bh * 2 + rng.uniform(0, 30);
    for (int row = 0, y = 0; y < s.rows; ++row, y += bh)
        for (int x = (row % 2) * bw / 2 - bw; x < s.cols; x += bw)
            cv::rectangle(s, cv::Rect(x + 3, y + 3, bw - 6, bh - 6),
                          cv::Scalar(40 + rng.uniform(0, 30), 60 + rng.uniform(0, 30),
                                     150 + rng.uniform(0, 50)),
                          cv::FILLED);
}

void printed_digits(cv::Mat& s, cv::RNG& rng) {
    s.setTo(cv::Scalar::all(235));
    for (int y = 60; y < s.rows; y += 46)
        cv::putText(s, random_digits(rng, 24) + " " + random_digits(rng, 8), {40, y},
                    cv::FONT_HERSHEY_SIMPLEX, 1.4, cv::Scalar::all(20), 3);
}

void woven(cv::Mat& s, cv::RNG& rng) {
    const double f = rng.uniform(0.2, 0.5);
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) {
            // The product of the sines stays within -1 and 1, so the grey runs from 38 to 218
            // without wrapping.
            const double v = std::sin(x * f) * std::sin(y * f * 1.3);
            s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(128 + 90 * v));
        }
}

void keyboard(cv::Mat& s, cv::RNG& rng) {
    s.setTo(cv::Scalar::all(40));
    // The row's start is drawn anew for each row, which staggers the keys; the gaps between them
    // are 12 px both ways.
    for (int y = 150; y < 950; y += 90)
        for (int x = 80 + rng.uniform(0, 40); x < 1840; x += 88)
            cv::rectangle(s, cv::Rect(x, y, 76, 78), cv::Scalar::all(200), cv::FILLED);
}

void blurred_bars(cv::Mat& s, cv::RNG& rng) {
    uneven_stripes(s, rng);
    // The stripes end short of the frame's edges, so replicating the border fills the corners that
    // the rotation uncovers with the plain light background instead of black wedges.
    cv::warpAffine(s, s, cv::getRotationMatrix2D({960, 540}, rng.uniform(-30, 30), 1.0), s.size(),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::GaussianBlur(s, s, cv::Size(0, 0), 1.5);
}

void halftone(cv::Mat& s, cv::RNG& rng) {
    s.setTo(cv::Scalar::all(245));
    const int step = rng.uniform(9, 15);
    // Integer division cuts the frame into five columns and three rows of zones, and the dot
    // radius steps from 1 to 5 between them: at (1600, 800) it is 1 + (4 + 2) % 5 = 2.
    for (int y = 0; y < s.rows; y += step)
        for (int x = 0; x < s.cols; x += step)
            cv::circle(s, {x, y}, 1 + (x * 5 / s.cols + y * 3 / s.rows) % 5, cv::Scalar::all(20),
                       cv::FILLED);
}

const std::pair<const char*, Texture> TEXTURES[] = {
    {"wood", wood_grain},
    {"stripes", uneven_stripes},
    {"bricks", bricks},
    {"digits", printed_digits},
    {"woven", woven},
    {"keys", keyboard},
    {"bars-blurred", blurred_bars},
    {"halftone", halftone},
};

int write_code_free_scenes(const std::filesystem::path& dir, const std::string& prefix,
                           cv::RNG& rng) {
    int written = 0;
    for (const auto& [name, texture] : TEXTURES) {
        // This constructor leaves the pixels unset, so every texture has to paint the whole frame
        // before anything else is drawn.
        cv::Mat scene(HEIGHT, WIDTH, CV_8UC3);
        texture(scene, rng);
        soften(scene, rng, 0.7, 5);
        write_scene(dir, prefix + name, scene, "");
        ++written;
    }
    return written;
}

// A UPC-E number ("0" and six digits) and the UPC-A number it stands for, which gives its
// check digit.
struct UpcE {
    const char* digits;
    const char* upca;
};
// The two numbers expand by different UPC-E rules. A last digit of 6 goes to the end after four
// zeros (0 12345 0000 6), while a 1 moves up behind the first two digits (0 65 1 0000 432).
constexpr UpcE UPCE_A = {"0123456", "01234500006"};
constexpr UpcE UPCE_B = {"0654321", "06510000432"};

// Every 1D symbology in one scene, one of them the code sought and the others beside it.
// `shuffle` places the symbols in another order on the grid for every scene; all of them are
// turned alike by up to `max_turn_deg`.
int write_side_by_side_scenes(const std::filesystem::path& dir, const std::string& prefix,
                              const UpcE& upce, bool shuffle, double max_turn_deg, cv::RNG& rng) {
    struct Linear {
        const char* name;
        Symbology symbology;
        // An empty expected text means that the reader reports the input unchanged, which
        // expected_of resolves.
        std::string input, expected;
    };
    const std::string ean13 = random_digits(rng, 12), ean8 = random_digits(rng, 7),
                      upca = "0" + random_digits(rng, 10), itf = random_digits(rng, 13);
    // The check digit comes from the expanded UPC-A number, not from the seven short digits:
    // 0123456 is expected as 01234565.
    const std::string upce_check(1, ZXing::GTIN::ComputeCheckDigit(std::string(upce.upca)));
    const std::string code39 = "SIDE-" + random_digits(rng, 4);
    const std::string codabar = random_digits(rng, 6);
    const Linear symbols[] = {
        {"ean13", Symbology::EAN13, ean13, with_check_digit(ean13)},
        {"ean8", Symbology::EAN8, ean8, with_check_digit(ean8)},
        {"upca", Symbology::UPCA, upca, with_check_digit(upca)},
        {"upce", Symbology::UPCE, upce.digits, upce.digits + upce_check},
        {"code39", Symbology::Code39, code39, code39},
        {"code93", Symbology::Code93, "SIDE93" + random_digits(rng, 3), ""},
        {"code128", Symbology::Code128, "Side-" + random_digits(rng, 5), ""},
        {"codabar", Symbology::Codabar, "A" + codabar + "B", codabar},
        {"itf", Symbology::ITF, with_check_digit(itf), with_check_digit(itf)},
    };
    const auto expected_of = [](const Linear& l) { return l.expected.empty() ? l.input : l.expected; };
    int written = 0;
    // Each symbol is the target once. All scenes of a set share the same payloads, while
    // background, turn and, with shuffle, the order change.
    for (std::size_t target = 0; target < std::size(symbols); ++target) {
        cv::Mat scene = testing::make_frame(WIDTH, HEIGHT, rng.next());
        std::vector<std::string> also;
        const double turn = rng.uniform(-max_turn_deg, max_turn_deg);
        std::vector<int> place(std::size(symbols));
        for (std::size_t i = 0; i < place.size(); ++i) place[i] = static_cast<int>(i);
        // Passing rng keeps the shuffle on this set's generator instead of OpenCV's global one.
        if (shuffle) cv::randShuffle(place, 1.0, &rng);
        for (std::size_t i = 0; i < std::size(symbols); ++i) {
            // Place 5 is column 2, row 1, so its centre is (1600, 540). The grid holds nine
            // symbols; a tenth would land at y = 1260, below the frame.
            const cv::Point2f cell(320.0f + 640.0f * static_cast<float>(place[i] % 3),
                                   180.0f + 360.0f * static_cast<float>(place[i] / 3));
            const cv::Mat symbol =
                testing::render_symbol(symbols[i].symbology, symbols[i].input, 3, 140);
            // Symbols wider than 600 px shrink to stay inside their 640 px cell, so one of 750 px
            // gets 0.8; narrower ones are never enlarged.
            const double fit = std::min(1.0, 600.0 / symbol.cols);
            testing::place_symbol(scene, symbol, cell, turn, fit);
            if (i != target) also.push_back(expected_of(symbols[i]));
        }
        soften(scene, rng, 0.6, 4);
        write_scene(dir, prefix + symbols[target].name, scene, expected_of(symbols[target]), also);
        ++written;
    }
    return written;
}

}  // namespace

int write_confusion_scenes(const std::filesystem::path& dir, unsigned seed) {
    cv::RNG rng(seed);
    int written = write_itf_scenes(dir, "itfpose-", ITF_POSES, rng);
    written += write_code_free_scenes(dir, "texture-", rng);
    written += write_side_by_side_scenes(dir, "side-", UPCE_A, false, 6.0, rng);
    // A second set from another seed, with other poses, payloads and layouts, for checking
    // that a screening rule holds beyond the scenes it was measured on.
    cv::RNG rng_b(seed ^ SECOND_SET_SEED);
    // The separate prefix keeps the sets apart on disk, since pose names such as persp-tilt occur
    // in both tables.
    written += write_itf_scenes(dir, "itfpose-b-", ITF_POSES_B, rng_b);
    written += write_code_free_scenes(dir, "texture-b-", rng_b);
    written += write_side_by_side_scenes(dir, "side-b-", UPCE_B, true, 12.0, rng_b);
    return written;
}

}  // namespace quorvel::corpus
