// The "angles" scenes: one Aztec or QR Code per 1920 × 1080 frame, photographed at 30 to 60°
// from its face, so that the symbol is foreshortened one way and narrower at its far edge; half
// of them also turned by any angle in its own plane. Several sizes (compact and full-range Aztec,
// QR Code versions 1 to 8) and 3 to 9 pixels a module before the tilt. Frames of targets,
// checkerboards and module-like noise at the same angles hold no code.
//
// Groups: aztec, qrcode, none. Texts are drawn from the set's seed and start with the set's
// prefix, so no text of one set is met in the other.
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

struct AngleSet {
    unsigned seed;
    std::string prefix;
    int per_symbology, code_free;
};
const AngleSet FIRST_SET{20261218, "AN", 24, 10};
const AngleSet HELD_OUT_SET{918273, "TW", 24, 10};

// The camera's tilt away from the symbol's face, in degrees.
constexpr double MIN_TILT_DEG = 30, MAX_TILT_DEG = 60;
// Focal lengths of webcams at full HD, in pixels: a short one (wide angle, held close) makes the
// far edge markedly narrower than the near one.
constexpr double MIN_FOCAL_PX = 900, MAX_FOCAL_PX = 1700;
// The narrowest a module may come out across the tilt, in pixels; below this no reader can.
constexpr double MIN_FORESHORTENED_MODULE_PX = 2.4;
// Lengths of the texts, which set the symbols' sizes (from a compact Aztec of one or two layers
// and a QR Code version 1 to a full-range Aztec and version 7 or 8).
constexpr int TEXT_LENGTHS[] = {6, 14, 28, 50, 90};

std::string random_text(cv::RNG& rng, int count) {
    static const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789 -./";
    std::string out;
    for (int i = 0; i < count; ++i)
        out += alphabet[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(alphabet.size())))];
    // A reader may trim spaces at the ends.
    out.back() = 'Z';
    return out;
}

// The corners of a `size` picture centred on the origin, turned by `turn_deg` in its plane, then
// seen by a camera of focal length `focal` tilted by `tilt_deg` about an axis at `axis_deg`.
std::array<cv::Point2f, 4> tilted_corners(cv::Size size, double turn_deg, double tilt_deg,
                                          double axis_deg, double focal) {
    const double w = size.width / 2.0, h = size.height / 2.0;
    const double turn = turn_deg * CV_PI / 180, tilt = tilt_deg * CV_PI / 180,
                 axis = axis_deg * CV_PI / 180;
    const std::array<cv::Point2d, 4> flat = {cv::Point2d(-w, -h), cv::Point2d(w, -h),
                                             cv::Point2d(w, h), cv::Point2d(-w, h)};
    std::array<cv::Point2f, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d p(flat[i].x * std::cos(turn) - flat[i].y * std::sin(turn),
                            flat[i].x * std::sin(turn) + flat[i].y * std::cos(turn));
        // Along the tilt axis (u) and across it (v); the plane leans back across it.
        const double u = p.x * std::cos(axis) + p.y * std::sin(axis);
        const double v = -p.x * std::sin(axis) + p.y * std::cos(axis);
        const double v_seen = v * std::cos(tilt), depth = focal + v * std::sin(tilt);
        const double k = focal / depth;
        out[i] = cv::Point2f(static_cast<float>(k * (u * std::cos(axis) - v_seen * std::sin(axis))),
                             static_cast<float>(k * (u * std::sin(axis) + v_seen * std::cos(axis))));
    }
    return out;
}

// A picture that is no code but has what a finder looks for: nested squares or rings, a
// checkerboard, or square dots at random.
cv::Mat decoy(cv::RNG& rng, int module_px) {
    const int modules = rng.uniform(21, 45);
    cv::Mat card(modules * module_px, modules * module_px, CV_8UC1, cv::Scalar(255));
    const cv::Point centre(card.cols / 2, card.rows / 2);
    switch (rng.uniform(0, 3)) {
        case 0:  // a target: rings or squares one module wide round a dot
            for (int r = modules / 2; r > 0; r -= 2) {
                const int px = r * module_px;
                if (rng.uniform(0, 2))
                    cv::circle(card, centre, px, cv::Scalar(0), cv::FILLED);
                else
                    cv::rectangle(card, cv::Rect(centre.x - px, centre.y - px, 2 * px, 2 * px),
                                  cv::Scalar(0), cv::FILLED);
                const int inner = px - module_px;
                cv::rectangle(card,
                              cv::Rect(centre.x - inner, centre.y - inner, 2 * inner, 2 * inner),
                              cv::Scalar(255), cv::FILLED);
            }
            break;
        case 1:  // a checkerboard
            for (int y = 0; y < modules; ++y)
                for (int x = (y % 2); x < modules; x += 2)
                    cv::rectangle(card, cv::Rect(x * module_px, y * module_px, module_px, module_px),
                                  cv::Scalar(0), cv::FILLED);
            break;
        default:  // modules at random
            for (int y = 0; y < modules; ++y)
                for (int x = 0; x < modules; ++x)
                    if (rng.uniform(0, 2))
                        cv::rectangle(card,
                                      cv::Rect(x * module_px, y * module_px, module_px, module_px),
                                      cv::Scalar(0), cv::FILLED);
            break;
    }
    return card;
}

class Writer {
  public:
    Writer(const std::filesystem::path& dir, const AngleSet& set)
        : dir_(dir), set_(set), rng_(set.seed) {
        std::filesystem::create_directories(dir);
    }

    int written() const { return written_; }

    void code(Symbology symbology, const std::string& group, int number) {
        const int length = TEXT_LENGTHS[rng_.uniform(0, static_cast<int>(std::size(TEXT_LENGTHS)))];
        const std::string text = set_.prefix + " " + random_text(rng_, length);
        const double tilt = rng_.uniform(MIN_TILT_DEG, MAX_TILT_DEG);
        const int module_px = std::max(
            rng_.uniform(3, 10),
            static_cast<int>(std::ceil(MIN_FORESHORTENED_MODULE_PX / std::cos(tilt * CV_PI / 180))));
        const cv::Mat ink = ink_of(testing::render_symbol(symbology, text, module_px));
        shoot(numbered(group, number), ink, module_px, tilt, {{group, text}});
    }

    void code_free(int number) {
        const double tilt = rng_.uniform(MIN_TILT_DEG, MAX_TILT_DEG);
        const int module_px = rng_.uniform(4, 9);
        shoot(numbered("none", number), decoy(rng_, module_px), module_px, tilt, {});
    }

  private:
    // The picture on a white card with a quiet zone of 2 to 4 modules, tilted, turned half the
    // time, on a random background, degraded as a camera would.
    void shoot(const std::string& name, const cv::Mat& picture, int module_px, double tilt,
               const std::vector<ExpectedCode>& expected) {
        const cv::Mat card = lay_out({picture}, true, 0, rng_.uniform(2, 5) * module_px);
        const double turn = rng_.uniform(0, 2) ? rng_.uniform(0.0, 360.0) : rng_.uniform(-8.0, 8.0);
        const auto corners = fit_in_frame(
            tilted_corners(card.size(), turn, tilt, rng_.uniform(0.0, 180.0),
                           rng_.uniform(MIN_FOCAL_PX, MAX_FOCAL_PX)),
            rng_);
        cv::Mat scene = random_background(rng_);
        paste_on_quad(scene, card, corners);
        const Degradation d = random_degradation(rng_, module_px / 2);
        degrade(scene, d, rng_);
        write_codes_scene(dir_, name, scene, d.jpeg_quality, expected);
        ++written_;
    }

    std::filesystem::path dir_;
    const AngleSet& set_;
    cv::RNG rng_;
    int written_ = 0;
};

int write_set(const std::filesystem::path& dir, const AngleSet& set) {
    Writer w(dir, set);
    for (int i = 0; i < set.per_symbology; ++i) {
        w.code(Symbology::Aztec, "aztec", i);
        w.code(Symbology::QRCode, "qrcode", i);
    }
    for (int i = 0; i < set.code_free; ++i) w.code_free(i);
    return w.written();
}

}  // namespace

int write_angle_scenes(const std::filesystem::path& dir) { return write_set(dir, FIRST_SET); }

int write_held_out_angle_scenes(const std::filesystem::path& dir) {
    return write_set(dir, HELD_OUT_SET);
}

}  // namespace quorvel::corpus
