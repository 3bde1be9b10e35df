#include "fool/fool_sets.h"

#include <ZXing/GTIN.h>

#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <string>

#include "corpus/scene_tools.h"
#include "fool/code_free_patterns.h"
#include "fool/covered_labels.h"
#include "fool/linear_codes.h"

namespace quorvel::fool {

namespace {

namespace fs = std::filesystem;

// Pictures of one copy of the set: more copies draw more pictures from the same ranges.
constexpr int CODE_FREE_PER_PATTERN = 4;
constexpr int PER_KIND_AND_VARIANT = 1;
constexpr int PAIRS = 5;
constexpr int MODULE_MIN_PX = 3, MODULE_MAX_PX = 5;
constexpr double LABEL_ANGLE_MAX_DEG = 8;
constexpr double CUT_ANGLE_MAX_DEG = 5;
// A pattern fills from a part of the frame to all of it; turned any way or nearly upright.
constexpr double PATCH_MIN = 0.4, PATCH_MAX = 1.4;
constexpr double PATCH_ANGLE_MAX_DEG = 35;

// Pastes the BGR `picture` turned by `angle_deg` about its middle, with the picture's point
// `anchor` at `to` in the scene.
void paste(cv::Mat& scene, const cv::Mat& picture, cv::Point2f anchor, cv::Point2f to,
           double angle_deg) {
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(picture.cols / 2.f, picture.rows / 2.f),
                                        angle_deg, 1.0);
    const double ax =
        m.at<double>(0, 0) * anchor.x + m.at<double>(0, 1) * anchor.y + m.at<double>(0, 2);
    const double ay =
        m.at<double>(1, 0) * anchor.x + m.at<double>(1, 1) * anchor.y + m.at<double>(1, 2);
    m.at<double>(0, 2) += to.x - ax;
    m.at<double>(1, 2) += to.y - ay;
    cv::warpAffine(picture, scene, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

void paste_middle(cv::Mat& scene, const cv::Mat& picture, cv::Point2f to, double angle_deg) {
    paste(scene, picture, {picture.cols / 2.f, picture.rows / 2.f}, to, angle_deg);
}

cv::Point2f somewhere(cv::RNG& rng, int margin_x = 500, int margin_y = 300) {
    return {static_cast<float>(rng.uniform(margin_x, corpus::SCENE_WIDTH - margin_x)),
            static_cast<float>(rng.uniform(margin_y, corpus::SCENE_HEIGHT - margin_y))};
}

// A camera's mild defects on a scene that holds a symbol: the symbol's own trouble is the cover
// or the cut, not the camera.
corpus::Degradation mild(cv::RNG& rng, int module_px) {
    corpus::Degradation d;
    d.blur_sigma = rng.uniform(0, 2) ? 0.0 : 0.25 * module_px;
    d.noise_sigma = rng.uniform(2.0, 8.0);
    d.jpeg_quality = rng.uniform(0, 3) == 0 ? 90 : 0;
    return d;
}

void write(const fs::path& dir, const std::string& name, cv::Mat& scene,
           const corpus::Degradation& d, const Label& label, cv::RNG& rng) {
    corpus::degrade(scene, d, rng);
    corpus::write_scene(dir, name, scene, d.jpeg_quality, label.expected);
    if (!label.also.empty()) corpus::write_lines(dir / (name + ".also"), label.also);
}

std::string numbered(const std::string& name, int i) { return corpus::numbered(name, i + 1); }

int write_code_free(const fs::path& dir, cv::RNG& rng, int copies) {
    int written = 0;
    for (const PatternKind& kind : pattern_kinds())
        for (int i = 0; i < CODE_FREE_PER_PATTERN * copies; ++i) {
            cv::Mat scene = corpus::random_background(rng);
            const int patches = rng.uniform(1, 3);
            for (int p = 0; p < patches; ++p) {
                const cv::Size size(
                    static_cast<int>(rng.uniform(PATCH_MIN, PATCH_MAX) * corpus::SCENE_WIDTH),
                    static_cast<int>(rng.uniform(PATCH_MIN, PATCH_MAX) * corpus::SCENE_HEIGHT));
                const cv::Mat picture = code_free_picture(kind.pattern, size, rng);
                const double angle = rng.uniform(-PATCH_ANGLE_MAX_DEG, PATCH_ANGLE_MAX_DEG) +
                                     (rng.uniform(0, 4) == 0 ? 90 : 0);
                paste_middle(scene, picture, somewhere(rng, 200, 150), angle);
            }
            write(dir, numbered(kind.name, i), scene, corpus::random_degradation(rng, 8), Label{},
                  rng);
            ++written;
        }
    return written;
}

template <typename MakeLabel>
int write_labels(const fs::path& dir, const std::string& variant, cv::RNG& rng, int copies,
                 MakeLabel make) {
    int written = 0;
    for (const std::string& kind : linear_kinds())
        for (int i = 0; i < PER_KIND_AND_VARIANT * copies; ++i) {
            const LinearCode code = random_code(kind, rng);
            const int module_px = rng.uniform(MODULE_MIN_PX, MODULE_MAX_PX + 1);
            const Label label = make(code, module_px);
            cv::Mat scene = corpus::random_background(rng);
            paste_middle(scene, label.picture, somewhere(rng),
                         rng.uniform(-LABEL_ANGLE_MAX_DEG, LABEL_ANGLE_MAX_DEG));
            write(dir, numbered(variant + "-" + kind, i), scene, mild(rng, module_px), label, rng);
            ++written;
        }
    return written;
}

int write_covered(const fs::path& dir, cv::RNG& rng, int copies) {
    int written = 0;
    for (const CoverKind& cover : cover_kinds())
        written +=
            write_labels(dir, cover.name, rng, copies, [&](const LinearCode& code, int module_px) {
                return covered_label(code, cover.cover, module_px, rng);
            });
    return written;
}

int write_cut(const fs::path& dir, cv::RNG& rng, int copies) {
    int written = 0;
    for (const bool tight : {false, true})
        for (const std::string& kind : linear_kinds())
            for (int i = 0; i < PER_KIND_AND_VARIANT * copies; ++i) {
                const LinearCode code = random_code(kind, rng);
                const int module_px = rng.uniform(MODULE_MIN_PX, MODULE_MAX_PX + 1);
                const Label label = cut_label(code, tight, module_px, rng);
                cv::Mat scene = corpus::random_background(rng);
                // The picture's edge through the cut column, the part in view inside the frame.
                const float edge_x =
                    label.left_in_view ? static_cast<float>(corpus::SCENE_WIDTH) : 0.f;
                const cv::Point2f anchor(static_cast<float>(label.cut_x), label.picture.rows / 2.f);
                paste(scene, label.picture, anchor,
                      {edge_x, static_cast<float>(rng.uniform(300, 780))},
                      rng.uniform(-CUT_ANGLE_MAX_DEG, CUT_ANGLE_MAX_DEG));
                write(dir, numbered(std::string(tight ? "edge" : "cut") + "-" + kind, i), scene,
                      mild(rng, module_px), label, rng);
                ++written;
            }
    return written;
}

int write_bursts(const fs::path& dir, cv::RNG& rng, int copies) {
    int written = 0;
    for (const auto& [name, hardship] :
         {std::pair{"glare", Hardship::Glare}, std::pair{"blur", Hardship::Blur}})
        written += write_labels(dir, name, rng, copies, [&](const LinearCode& code, int module_px) {
            return hard_label(code, hardship, module_px, rng);
        });
    return written;
}

// Weights of an EAN-13's first seven digits (its left half and the digit its parity carries).
int left_sum(const std::string& d) {
    int sum = 0;
    for (int i = 0; i < 7; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (i % 2 ? 3 : 1);
    return sum;
}

// Two EAN-13 numbers whose halves swapped are valid numbers too: the left half of one joined with
// the right half of the other passes the check, so a reader that joins halves across pictures
// logs a number no picture shows.
std::pair<LinearCode, LinearCode> joinable_pair(cv::RNG& rng) {
    for (;;) {
        const LinearCode a = random_code("ean13", rng);
        LinearCode b = random_code("ean13", rng);
        std::string twelve = b.payload;
        const int shift = ((left_sum(a.payload) - left_sum(twelve)) % 10 + 10) % 10;
        twelve[6] = static_cast<char>('0' + (twelve[6] - '0' + shift) % 10);  // weight 1
        b.payload = twelve;
        b.expected = twelve + ZXing::GTIN::ComputeCheckDigit(twelve);
        if (a.expected.substr(0, 7) != b.expected.substr(0, 7) &&
            a.expected.substr(7) != b.expected.substr(7))
            return {a, b};
    }
}

int write_pairs(const fs::path& dir, cv::RNG& rng, int copies) {
    for (int i = 0; i < PAIRS * copies; ++i) {
        const auto [first, second] = joinable_pair(rng);
        const int module_px = rng.uniform(MODULE_MIN_PX, MODULE_MAX_PX + 1);
        const cv::Mat background = corpus::random_background(rng);
        const cv::Point2f at = somewhere(rng);
        const double angle = rng.uniform(-LABEL_ANGLE_MAX_DEG, LABEL_ANGLE_MAX_DEG);
        const Label a = plain_label(first, module_px, rng);
        // The second at the same place, or half a symbol along so that the halves overlap; now
        // and then with one half covered, so that only a join could make a whole of it.
        const Label b = rng.uniform(0, 3) == 0 ? covered_label(second, Cover::Paper, module_px, rng)
                                               : plain_label(second, module_px, rng);
        const float along =
            rng.uniform(0, 2) ? 0.f : (rng.uniform(0, 2) ? 0.5f : -0.5f) * 95 * module_px;
        const corpus::Degradation d = mild(rng, module_px);
        cv::Mat scene_a = background.clone(), scene_b = background.clone();
        paste_middle(scene_a, a.picture, at, angle);
        paste_middle(scene_b, b.picture,
                     at + cv::Point2f(along, static_cast<float>(rng.uniform(-4, 5))), angle);
        write(dir, numbered("pair", i) + "-a", scene_a, d, a, rng);
        write(dir, numbered("pair", i) + "-b", scene_b, d, b, rng);
    }
    return 2 * PAIRS * copies;
}

}  // namespace

int write_fool_set(const fs::path& dir, unsigned seed, int copies) {
    const std::pair<const char*, int (*)(const fs::path&, cv::RNG&, int)> kinds[] = {
        {"free", write_code_free}, {"covered", write_covered}, {"cut", write_cut},
        {"burst", write_bursts},   {"pairs", write_pairs},
    };
    int written = 0;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const fs::path folder = dir / kinds[k].first;
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Each kind has a generator of its own, so that a kind's pictures do not change when
        // another kind draws more or fewer numbers.
        cv::RNG rng(seed * 7919u + static_cast<unsigned>(k));
        written += kinds[k].second(folder, rng, copies);
    }
    return written;
}

}  // namespace quorvel::fool
