#include "fool/covered_labels.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "scene_degradations.h"

namespace quorvel::fool {

namespace {

// The surface around the label: a box, a desk, a hand.
constexpr int SURFACE_MARGIN_MIN_PX = 40, SURFACE_MARGIN_MAX_PX = 140;
// Of the bars' width: where a cover or a cut may start, so that a part of some size is left.
constexpr double PART_FROM = 0.2, PART_TO = 0.8;
constexpr double MIDDLE_WIDTH_MIN = 0.15, MIDDLE_WIDTH_MAX = 0.35;
// Of the bar height: a band leaves the rest of every bar in view.
constexpr double BAND_MIN = 0.2, BAND_MAX = 0.45;
// ITF: a cover or cut falls between pairs, where a part reads as a whole ITF of its own.
constexpr int ITF_START_ELEMENTS = 4, ITF_PAIR_ELEMENTS = 10;
// A tight cut leaves this many modules of quiet zone at most.
constexpr int TIGHT_QUIET_MODULES_MAX = 3;
constexpr double GLARE_STRENGTH_MIN = 0.7, GLARE_STRENGTH_MAX = 0.97;
constexpr double GLARE_RADIUS_MIN = 0.15, GLARE_RADIUS_MAX = 0.45;  // of the label's width
constexpr double BLUR_MODULES_MIN = 0.3, BLUR_MODULES_MAX = 0.6;

struct OnSurface {
    cv::Mat picture;
    cv::Range bars;             // columns of `picture`
    std::vector<int> elements;  // the first column of each bar and space, in `picture`
    int top = 0, bottom = 0;    // rows of the bars in `picture`
    int module_px = 0;
};

OnSurface on_surface(const LinearCode& code, int module_px, cv::RNG& rng) {
    const cv::Mat symbol =
        testing::render_symbol(code.symbology, code.payload, module_px, rng.uniform(90, 200));
    const int margin = rng.uniform(SURFACE_MARGIN_MIN_PX, SURFACE_MARGIN_MAX_PX + 1);
    const double grey = rng.uniform(60.0, 200.0);
    const cv::Scalar surface(grey * rng.uniform(0.7, 1.0), grey * rng.uniform(0.7, 1.0), grey);
    cv::Mat bgr, picture;
    cv::cvtColor(symbol, bgr, cv::COLOR_GRAY2BGR);
    cv::copyMakeBorder(bgr, picture, margin, margin, margin, margin, cv::BORDER_CONSTANT, surface);
    const cv::Range bars = bar_columns(symbol);
    std::vector<int> elements = element_starts(symbol);
    for (int& x : elements) x += margin;
    const int quiet = 10 * module_px;  // the renderer's quiet zone above and below the bars
    return {picture,
            cv::Range(bars.start + margin, bars.end + margin),
            std::move(elements),
            margin + quiet,
            margin + symbol.rows - quiet,
            module_px};
}

// Where a part ends, in picture columns: between ITF pairs, elsewhere anywhere in the range.
int part_end(const LinearCode& code, const OnSurface& label, bool left_in_view, cv::RNG& rng) {
    if (code.symbology == testing::Symbology::ITF) {
        const int pairs = static_cast<int>(code.expected.size()) / 2;
        const int kept = rng.uniform(2, pairs - 1);  // pairs in view
        const int k = left_in_view ? kept : pairs - kept;
        return label.elements[static_cast<std::size_t>(ITF_START_ELEMENTS + ITF_PAIR_ELEMENTS * k)];
    }
    const double f = rng.uniform(PART_FROM, PART_TO);
    return label.bars.start + static_cast<int>(f * label.bars.size());
}

cv::Scalar cover_colour(bool paper, cv::RNG& rng) {
    const double grey = paper ? rng.uniform(215.0, 252.0) : rng.uniform(15.0, 70.0);
    return {grey * rng.uniform(0.9, 1.0), grey * rng.uniform(0.93, 1.0), grey};
}

}  // namespace

const std::vector<CoverKind>& cover_kinds() {
    static const std::vector<CoverKind> kinds = {{"paper", Cover::Paper},
                                                 {"dark", Cover::Dark},
                                                 {"middle", Cover::Middle},
                                                 {"band", Cover::Band}};
    return kinds;
}

Label covered_label(const LinearCode& code, Cover cover, int module_px, cv::RNG& rng) {
    OnSurface s = on_surface(code, module_px, rng);
    Label label;
    const int w = s.picture.cols, h = s.picture.rows;
    if (cover == Cover::Band) {
        const int band = static_cast<int>(rng.uniform(BAND_MIN, BAND_MAX) * (s.bottom - s.top));
        const bool top = rng.uniform(0, 2) == 0;
        const cv::Rect r = top ? cv::Rect(0, 0, w, s.top + band)
                               : cv::Rect(0, s.bottom - band, w, h - s.bottom + band);
        cv::rectangle(s.picture, r, cover_colour(rng.uniform(0, 2) == 0, rng), cv::FILLED);
        label.expected = code.expected;
    } else if (cover == Cover::Middle) {
        const int from = s.bars.start + static_cast<int>(rng.uniform(0.3, 0.6) * s.bars.size());
        const int width =
            static_cast<int>(rng.uniform(MIDDLE_WIDTH_MIN, MIDDLE_WIDTH_MAX) * s.bars.size());
        cv::rectangle(s.picture, cv::Rect(from, 0, width, h),
                      cover_colour(rng.uniform(0, 2) == 0, rng), cv::FILLED);
        label.also = {code.expected};
    } else {
        const bool left_in_view = rng.uniform(0, 2) == 0;
        const int at = part_end(code, s, left_in_view, rng);
        const cv::Rect r = left_in_view ? cv::Rect(at, 0, w - at, h) : cv::Rect(0, 0, at, h);
        cv::rectangle(s.picture, r, cover_colour(cover == Cover::Paper, rng), cv::FILLED);
        label.also = {code.expected};
    }
    label.picture = s.picture;
    return label;
}

Label cut_label(const LinearCode& code, bool tight, int module_px, cv::RNG& rng) {
    const OnSurface s = on_surface(code, module_px, rng);
    Label label;
    label.picture = s.picture;
    label.left_in_view = rng.uniform(0, 2) == 0;
    if (tight) {
        const int quiet = rng.uniform(0, TIGHT_QUIET_MODULES_MAX * module_px + 1);
        label.cut_x = label.left_in_view ? s.bars.end + quiet : s.bars.start - quiet;
    } else {
        label.cut_x = part_end(code, s, label.left_in_view, rng);
    }
    label.also = {code.expected};
    return label;
}

Label plain_label(const LinearCode& code, int module_px, cv::RNG& rng) {
    Label label;
    label.picture = on_surface(code, module_px, rng).picture;
    label.expected = code.expected;
    return label;
}

Label hard_label(const LinearCode& code, Hardship hardship, int module_px, cv::RNG& rng) {
    OnSurface s = on_surface(code, module_px, rng);
    cv::Mat face = s.picture;
    if (hardship == Hardship::Glare) {
        const cv::Point2f middle(static_cast<float>(rng.uniform(s.bars.start, s.bars.end)),
                                 static_cast<float>(rng.uniform(s.top, s.bottom)));
        bench::add_glare(face, middle,
                         rng.uniform(GLARE_RADIUS_MIN, GLARE_RADIUS_MAX) * s.bars.size(),
                         rng.uniform(GLARE_STRENGTH_MIN, GLARE_STRENGTH_MAX));
    } else {
        cv::GaussianBlur(face, face, cv::Size(0, 0),
                         rng.uniform(BLUR_MODULES_MIN, BLUR_MODULES_MAX) * module_px);
    }
    Label label;
    label.picture = face;
    label.expected = code.expected;
    return label;
}

}  // namespace quorvel::fool
