/*
 * Paints pictures that resemble bar codes: stripes, blinds, grids, keyboards and print.
 * `code_free_picture` picks a painter by pattern, and the painter takes its colours and sizes from
 * the caller's generator and returns a BGR picture of the requested size. The blurred and wavy
 * pictures start from plain stripes and distort them. The number and order of the random draws
 * decide the result, so changing them in one painter also changes later pictures from the same
 * generator.
 */
#include "fool/code_free_patterns.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace quorvel::fool {

namespace {

// Stripes: pitches from a fine print to a broad awning, as a webcam sees them at arm's length.
constexpr double PITCH_MIN_PX = 5, PITCH_MAX_PX = 48;
// Share of the pitch that is bar: at a pitch of 20 a duty of 0.2 gives a bar of 4 and a gap of 16.
constexpr double DUTY_MIN = 0.2, DUTY_MAX = 0.8;
// A patterned stripe repeats a few bars of their own widths, the most bar-like of fabrics.
constexpr int PATTERN_BARS_MIN = 2, PATTERN_BARS_MAX = 5;
constexpr int PATTERN_ELEMENT_MIN_PX = 2, PATTERN_ELEMENT_MAX_PX = 14;
// Of the pitch: blurred stripes keep their rhythm, not their edges.
constexpr double BLUR_OF_PITCH_MIN = 0.15, BLUR_OF_PITCH_MAX = 0.45;
// A shirt: stripes displaced by folds, darker in their troughs.
constexpr double WAVE_AMPLITUDE_MIN_PX = 5, WAVE_AMPLITUDE_MAX_PX = 40;
constexpr double WAVE_LENGTH_MIN_PX = 200, WAVE_LENGTH_MAX_PX = 900;
constexpr double FOLD_SHADE = 0.3;
// Blinds: slats with light falling across them, seen at an angle.
constexpr int SLAT_MIN_PX = 22, SLAT_MAX_PX = 70;
constexpr double BLINDS_NARROWING_MIN = 0.1, BLINDS_NARROWING_MAX = 0.4;
// Grids and grilles.
constexpr int GRID_PITCH_MIN_PX = 10, GRID_PITCH_MAX_PX = 60;
// Keyboards: key sizes from a laptop seen across the desk to one close up.
constexpr int KEY_MIN_PX = 28, KEY_MAX_PX = 90;
constexpr const char* KEY_LETTERS = "QWERTYUIOPASDFGHJKLZXCVBNM1234567890-=[];',./";
// Print: letters and the narrow glyphs that look most like bars.
constexpr const char* PRINT_GLYPHS = "abcdefghijklmnopqrstuvwxyzIl1|!ABCDEFGHIJKLMN0123456789 ";

cv::Scalar tinted(double grey, cv::RNG& rng) {
    return {std::clamp(grey + rng.uniform(-20.0, 20.0), 0.0, 255.0),
            std::clamp(grey + rng.uniform(-20.0, 20.0), 0.0, 255.0),
            std::clamp(grey + rng.uniform(-20.0, 20.0), 0.0, 255.0)};
}

// With the tint, dark stays at or below 110 and light at or above 130 in every channel, so ink
// from one is darker than ground from the other.
cv::Scalar dark(cv::RNG& rng) { return tinted(rng.uniform(10.0, 90.0), rng); }
cv::Scalar light(cv::RNG& rng) { return tinted(rng.uniform(150.0, 240.0), rng); }

// Vertical stripes across `size`: a regular pitch and duty, or a repeated group of bars.
cv::Mat stripes(cv::Size size, cv::RNG& rng, double pitch_max = PITCH_MAX_PX) {
    cv::Mat picture(size, CV_8UC3, light(rng));
    const cv::Scalar ink = dark(rng);
    std::vector<std::pair<int, int>> unit;  // bar width, gap after it
    if (rng.uniform(0, 3) == 0) {
        const int bars = rng.uniform(PATTERN_BARS_MIN, PATTERN_BARS_MAX + 1);
        for (int i = 0; i < bars; ++i)
            unit.push_back({rng.uniform(PATTERN_ELEMENT_MIN_PX, PATTERN_ELEMENT_MAX_PX + 1),
                            rng.uniform(PATTERN_ELEMENT_MIN_PX, PATTERN_ELEMENT_MAX_PX + 1)});
    } else {
        // Drawn evenly on a log scale, so a pitch from 5 to 10 is as likely as one from 20 to 40;
        // an even draw would favour broad stripes.
        const double pitch = std::exp(rng.uniform(std::log(PITCH_MIN_PX), std::log(pitch_max)));
        const double duty = rng.uniform(DUTY_MIN, DUTY_MAX);
        const int bar = std::max(1, static_cast<int>(std::lround(pitch * duty)));
        // The gap comes from the rounded pitch: 20.4 at duty 0.3 gives a bar of 6 and a gap of 20
        // - 6 = 14. Both are at least 1, so bars never merge.
        unit.push_back({bar, std::max(1, static_cast<int>(std::lround(pitch)) - bar)});
    }
    // The right edge is tested only between groups, so the last group may run past it; OpenCV
    // clips those bars.
    for (int x = rng.uniform(0, 20); x < size.width;)
        for (const auto& [bar, gap] : unit) {
            cv::rectangle(picture, cv::Rect(x, 0, bar, size.height), ink, cv::FILLED);
            x += bar + gap;
        }
    return picture;
}

// Upright stripes are the same in each row, so the first is enough. A bar has two edges: 128 edges
// across 1280 pixels give 2 * 1280 / 128 = 20. Counting at least 2 edges avoids dividing by zero
// and caps the result at the picture's width.
double mean_pitch(const cv::Mat& striped) {
    cv::Mat grey;
    cv::cvtColor(striped.row(0), grey, cv::COLOR_BGR2GRAY);
    const double middle = cv::mean(grey)[0];
    int edges = 0;
    for (int x = 1; x < grey.cols; ++x)
        edges += (grey.at<uchar>(0, x) < middle) != (grey.at<uchar>(0, x - 1) < middle);
    return 2.0 * grey.cols / std::max(edges, 2);
}

cv::Mat blurred_stripes(cv::Size size, cv::RNG& rng) {
    cv::Mat picture = stripes(size, rng);
    // Measured before the blur, while the edges are sharp. A mean pitch of 20 gives a sigma from 3
    // to 9.
    const double sigma = rng.uniform(BLUR_OF_PITCH_MIN, BLUR_OF_PITCH_MAX) * mean_pitch(picture);
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), sigma);
    return picture;
}

struct Wave {
    double amplitude, length, phase;
    double at(double t) const { return amplitude * std::sin(2 * CV_PI * t / length + phase); }
};

Wave random_wave(cv::RNG& rng) {
    return {rng.uniform(WAVE_AMPLITUDE_MIN_PX, WAVE_AMPLITUDE_MAX_PX),
            rng.uniform(WAVE_LENGTH_MIN_PX, WAVE_LENGTH_MAX_PX), rng.uniform(0.0, 2 * CV_PI)};
}

cv::Mat wavy_stripes(cv::Size size, cv::RNG& rng) {
    const cv::Mat flat = stripes(size, rng, 30);
    const Wave along = random_wave(rng), across = random_wave(rng), fold = random_wave(rng);
    cv::Mat map_x(size, CV_32FC1), map_y(size, CV_32FC1), shade(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // remap reads backwards: the maps hold, for each target pixel, the place in `flat` it
            // is taken from. Two waves of amplitude 40 shift that place by up to 80 sideways and
            // 0.3 * 40 = 12 up or down.
            map_x.at<float>(y, x) = static_cast<float>(x + along.at(y) + across.at(0.4 * x + y));
            map_y.at<float>(y, x) = static_cast<float>(y + 0.3 * across.at(x));
            const double trough = std::sin(2 * CV_PI * (x + 0.5 * along.at(y)) / fold.length);
            shade.at<cv::Vec3f>(y, x) =
                cv::Vec3f::all(static_cast<float>(1 - FOLD_SHADE * (0.5 + 0.5 * trough)));
        }
    cv::Mat picture;
    // Places beyond the edge are mirrored back in, so no black border shows. The picture then
    // becomes float to match the type of the shade it is multiplied by.
    cv::remap(flat, picture, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    picture.convertTo(picture, CV_32FC3);
    cv::multiply(picture, shade, picture);
    picture.convertTo(picture, CV_8UC3);
    return picture;
}

cv::Mat blinds(cv::Size size, cv::RNG& rng) {
    const bool vertical = rng.uniform(0, 2) == 0;
    // Vertical blinds are painted lying down with the sides swapped: for 1280 × 720 the slats fill
    // 720 × 1280, and the quarter turn below brings that back to 1280 × 720.
    const cv::Size upright = vertical ? cv::Size(size.height, size.width) : size;
    const int slat = rng.uniform(SLAT_MIN_PX, SLAT_MAX_PX + 1);
    const int gap = rng.uniform(1, std::max(2, slat / 6));
    const double top = rng.uniform(170.0, 250.0), bottom = top * rng.uniform(0.35, 0.8);
    cv::Mat slats(upright, CV_8UC3, dark(rng));
    for (int y = 0; y < upright.height; ++y) {
        // With a slat of 30 and a gap of 4, row 70 is row 2 of the third slat; rows 30 to 33 of
        // each period keep the dark ground.
        const int within = y % (slat + gap);
        if (within >= slat) continue;
        const double grey = top + (bottom - top) * within / slat;
        slats.row(y).setTo(cv::Scalar(grey, grey * 0.97, grey * 0.92));
    }
    if (vertical) cv::rotate(slats, slats, cv::ROTATE_90_CLOCKWISE);
    // Seen from one side: the far edge shorter.
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    // A narrowing of 0.4 at a height of 720 moves both right corners in by 144, leaving that edge
    // 432 tall. Replicating the border fills the wedges this opens with the nearest edge colours
    // instead of black.
    const float inset =
        static_cast<float>(rng.uniform(BLINDS_NARROWING_MIN, BLINDS_NARROWING_MAX)) * h / 2;
    const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Point2f to[] = {{0, 0}, {w, inset}, {w, h - inset}, {0, h}};
    cv::Mat picture;
    cv::warpPerspective(slats, picture, cv::getPerspectiveTransform(from, to), size,
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return picture;
}

cv::Mat grid(cv::Size size, cv::RNG& rng) {
    cv::Mat picture(size, CV_8UC3, light(rng));
    const cv::Scalar ink = dark(rng);
    const int pitch_x = rng.uniform(GRID_PITCH_MIN_PX, GRID_PITCH_MAX_PX + 1);
    // A square grid, or a grille: bars one way, thinner rails the other.
    const bool grille = rng.uniform(0, 2) == 0;
    const int pitch_y = grille ? rng.uniform(3 * pitch_x, 8 * pitch_x) : pitch_x;
    // Bars stay under two thirds of the pitch, which leaves a gap: a pitch of 10 allows 1 to 5.
    // For a grille, a bar of 3 or less gives a rail of 2.
    const int bar = rng.uniform(1, std::max(2, pitch_x * 2 / 3));
    const int rail = grille ? rng.uniform(2, std::max(3, bar)) : bar;
    for (int x = 0; x < size.width; x += pitch_x)
        cv::rectangle(picture, cv::Rect(x, 0, bar, size.height), ink, cv::FILLED);
    for (int y = 0; y < size.height; y += pitch_y)
        cv::rectangle(picture, cv::Rect(0, y, size.width, rail), ink, cv::FILLED);
    if (rng.uniform(0, 3) == 0)
        cv::GaussianBlur(picture, picture, cv::Size(0, 0), rng.uniform(0.5, 2.0));
    return picture;
}

cv::Mat keyboard(cv::Size size, cv::RNG& rng) {
    const bool dark_keys = rng.uniform(0, 2) == 0;
    const cv::Scalar frame =
        dark_keys ? tinted(rng.uniform(5.0, 30.0), rng) : tinted(rng.uniform(90.0, 150.0), rng);
    const cv::Scalar key =
        dark_keys ? tinted(rng.uniform(30.0, 70.0), rng) : tinted(rng.uniform(200.0, 245.0), rng);
    const cv::Scalar letter =
        dark_keys ? cv::Scalar::all(rng.uniform(190, 250)) : cv::Scalar::all(rng.uniform(10, 60));
    cv::Mat picture(size, CV_8UC3, frame);
    const int k = rng.uniform(KEY_MIN_PX, KEY_MAX_PX + 1);
    const int gap = rng.uniform(3, std::max(4, k / 5));
    const std::string letters = KEY_LETTERS;
    int row = 0;
    for (int y = gap; y + k < size.height; y += k + gap, ++row) {
        // Rows shift by a quarter key and start over after four: k = 40 gives 0, 10, 20, 30, then
        // 0.
        const int stagger = (row % 4) * k / 4;
        for (int x = gap + stagger; x + k < size.width; x += k + gap) {
            // Now and then a long key: space bar, shift, enter.
            const int width = rng.uniform(0, 12) == 0 ? k * rng.uniform(2, 6) : k;
            // The loop only makes sure that a normal key fits, so a long one can still overrun;
            // the rest of the row then stays bare.
            if (x + width >= size.width) break;
            cv::rectangle(picture, cv::Rect(x, y, width, k), key, cv::FILLED, cv::LINE_AA);
            const std::string glyph(1, letters[static_cast<std::size_t>(
                                           rng.uniform(0, static_cast<int>(letters.size())))]);
            cv::putText(picture, glyph, {x + k / 5, y + k * 2 / 3}, cv::FONT_HERSHEY_SIMPLEX,
                        k / 60.0, letter, std::max(1, k / 30), cv::LINE_AA);
            // The loop adds k + gap itself, so only the excess is added here: k = 40, width 120
            // and gap 5 move x by 80 + 45 = 125.
            x += width - k;
        }
    }
    return picture;
}

cv::Mat text(cv::Size size, cv::RNG& rng) {
    cv::Mat picture(size, CV_8UC3, light(rng));
    const cv::Scalar ink = dark(rng);
    const int fonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_PLAIN, cv::FONT_HERSHEY_DUPLEX,
                         cv::FONT_HERSHEY_COMPLEX, cv::FONT_HERSHEY_TRIPLEX};
    const int font = fonts[rng.uniform(0, 5)];
    const double scale = rng.uniform(0.5, 2.2);
    const int thickness = rng.uniform(1, 4);
    // Spacing grows with the letters: scale 1 gives 28 to 44 pixels. The smallest possible value,
    // 14, still moves the loop on.
    const int line_height = static_cast<int>(scale * rng.uniform(28.0, 45.0));
    const std::string glyphs = PRINT_GLYPHS;
    for (int y = line_height; y < size.height; y += line_height) {
        std::string line;
        for (int i = 0; i < 160; ++i)
            line +=
                glyphs[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(glyphs.size())))];
        cv::putText(picture, line, {rng.uniform(0, 30), y}, font, scale, ink, thickness,
                    cv::LINE_AA);
    }
    return picture;
}

}  // namespace

const std::vector<PatternKind>& pattern_kinds() {
    static const std::vector<PatternKind> kinds = {
        {"stripes", Pattern::Stripes},  {"blurred", Pattern::BlurredStripes},
        {"wavy", Pattern::WavyStripes}, {"blinds", Pattern::Blinds},
        {"grid", Pattern::Grid},        {"keyboard", Pattern::Keyboard},
        {"text", Pattern::Text},
    };
    return kinds;
}

cv::Mat code_free_picture(Pattern pattern, cv::Size size, cv::RNG& rng) {
    switch (pattern) {
        case Pattern::Stripes:
            return stripes(size, rng);
        case Pattern::BlurredStripes:
            return blurred_stripes(size, rng);
        case Pattern::WavyStripes:
            return wavy_stripes(size, rng);
        case Pattern::Blinds:
            return blinds(size, rng);
        case Pattern::Grid:
            return grid(size, rng);
        case Pattern::Keyboard:
            return keyboard(size, rng);
        case Pattern::Text:
            return text(size, rng);
    }
    // Reached only by a value outside the cases above, so that every path returns a picture.
    return stripes(size, rng);
}

}  // namespace quorvel::fool
