// The "side-by-side" scenes: two EAN/UPC symbols printed in one row on one label, their bars
// touching or 1 to 5 modules apart, so that neither has a quiet zone on the side it shares with
// the other (a product code beside a price or a batch code, a sheet of shelf labels cut tight).
// 2 to 5 pixels a module, bars 30 to 70 % as tall as a symbol is wide, the label turned by up to
// 25° with mild perspective. Frames of stripes and print hold no code.
//
// Groups: pair_ean13, pair_upca, pair_ean8, pair_mixed (an EAN-13 and an EAN-8 in either order),
// none. Texts are drawn from the set's seed.
#include <ZXing/GTIN.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "corpus/scene_set.h"
#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

struct PairSet {
    unsigned seed;
    int per_kind, code_free;
};
const PairSet FIRST_SET{20261219, 12, 10};
const PairSet HELD_OUT_SET{5550123, 12, 10};

constexpr int MAX_GAP_MODULES = 5;
constexpr int LABEL_MARGIN_MODULES = 10;

struct Kind {
    const char* group;
    Symbology left, right;
};
constexpr Kind KINDS[] = {{"pair_ean13", Symbology::EAN13, Symbology::EAN13},
                          {"pair_upca", Symbology::UPCA, Symbology::UPCA},
                          {"pair_ean8", Symbology::EAN8, Symbology::EAN8},
                          {"pair_mixed", Symbology::EAN13, Symbology::EAN8}};

struct Code {
    std::string input, expected;
};

// A GTIN of the symbology's length with its check digit (libzint adds it itself). An EAN-13 never
// starts with 0, which would make it a UPC-A.
Code gtin(Symbology s, cv::RNG& rng) {
    const int length = s == Symbology::EAN13 ? 13 : s == Symbology::UPCA ? 12 : 8;
    std::string body;
    for (int i = 0; i < length - 1; ++i) body += static_cast<char>('0' + rng.uniform(0, 10));
    if (s == Symbology::EAN13) body[0] = static_cast<char>('1' + rng.uniform(0, 9));
    return {body, body + ZXing::GTIN::ComputeCheckDigit(body)};
}

class Writer {
  public:
    Writer(const std::filesystem::path& dir, const PairSet& set) : dir_(dir), rng_(set.seed) {
        std::filesystem::create_directories(dir);
    }

    int written() const { return written_; }

    void pair(const Kind& kind, int number) {
        const int module_px = rng_.uniform(2, 6);
        Symbology left = kind.left, right = kind.right;
        if (rng_.uniform(0, 2)) std::swap(left, right);
        const Code a = gtin(left, rng_), b = gtin(right, rng_);
        const cv::Mat first = ink_of(testing::render_symbol(left, a.input, module_px));
        const int height = std::max(30, static_cast<int>(first.cols * rng_.uniform(0.3, 0.7)));
        // Both symbols as tall as each other, bottoms in line, as printed on one label.
        const cv::Mat one = ink_of(testing::render_symbol(left, a.input, module_px, height));
        const cv::Mat two = ink_of(testing::render_symbol(right, b.input, module_px, height));
        const int gap = rng_.uniform(0, MAX_GAP_MODULES + 1) * module_px;
        const cv::Mat label = lay_out({one, two}, true, gap, LABEL_MARGIN_MODULES * module_px);
        shoot(numbered(kind.group, number), label, module_px,
              {{kind.group, a.expected}, {kind.group, b.expected}});
    }

    // Stripes of random widths beside lines of print: bars without a code.
    void code_free(int number) {
        const int module_px = rng_.uniform(2, 5);
        cv::Mat page(rng_.uniform(160, 400), rng_.uniform(500, 1100), CV_8UC1, cv::Scalar(255));
        for (int x = 0; x < page.cols / 2;) {
            const int w = rng_.uniform(1, 5) * module_px;
            if (rng_.uniform(0, 2))
                cv::rectangle(page, cv::Rect(x, 0, w, page.rows), cv::Scalar(0), cv::FILLED);
            x += w;
        }
        for (int y = 24; y < page.rows; y += 24)
            cv::putText(page, "LOT " + std::to_string(rng_.uniform(1000, 9999)) + " 0123 4567",
                        {page.cols / 2 + 10, y}, cv::FONT_HERSHEY_PLAIN, 1.2, cv::Scalar(0), 1);
        shoot(numbered("none", number), lay_out({page}, true, 0, 20), module_px, {});
    }

  private:
    void shoot(const std::string& name, const cv::Mat& label, int module_px,
               const std::vector<ExpectedCode>& expected) {
        cv::Mat scene = random_background(rng_);
        const double angle = (rng_.uniform(0, 2) ? 1 : -1) * rng_.uniform(0.0, 25.0);
        const double perspective = rng_.uniform(0, 2) ? rng_.uniform(0.0, 0.08) : 0.0;
        paste_on_quad(scene, label, place_in_frame(label.size(), angle, perspective, rng_));
        const Degradation d = random_degradation(rng_, module_px);
        degrade(scene, d, rng_);
        write_codes_scene(dir_, name, scene, d.jpeg_quality, expected);
        ++written_;
    }

    std::filesystem::path dir_;
    cv::RNG rng_;
    int written_ = 0;
};

int write_set(const std::filesystem::path& dir, const PairSet& set) {
    Writer w(dir, set);
    for (const Kind& kind : KINDS)
        for (int i = 0; i < set.per_kind; ++i) w.pair(kind, i);
    for (int i = 0; i < set.code_free; ++i) w.code_free(i);
    return w.written();
}

}  // namespace

int write_side_by_side_scenes(const std::filesystem::path& dir) {
    return write_set(dir, FIRST_SET);
}

int write_held_out_side_by_side_scenes(const std::filesystem::path& dir) {
    return write_set(dir, HELD_OUT_SET);
}

}  // namespace quorvel::corpus
