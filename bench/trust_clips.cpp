#include "trust_clips.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <future>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "fixtures/symbols.h"
#include "fool/code_free_patterns.h"
#include "fool/covered_labels.h"
#include "fool/linear_codes.h"
#include "live_window.h"
#include "scan/evaluation.h"
#include "scene_degradations.h"

namespace quorvel::bench {

namespace {

namespace fs = std::filesystem;
using testing::Symbology;

// The trust run is about EAN/UPC above all: every photo of these groups is shown.
const std::set<std::string> EVERY_PHOTO_OF = {"ean13", "ean8", "upca", "upce"};
constexpr std::size_t OTHER_GROUPS_EVERY_NTH = 6;

// The photos are 240-640 pixels; a webcam a hand's length from a label shows it larger. The
// scale that brings the long side near this is used, kept within the bounds below.
constexpr double PHOTO_LONG_SIDE_PX = 900;
constexpr double PHOTO_SCALE_MIN = 1.5;
constexpr double PHOTO_SCALE_MAX = 3.0;
constexpr double FRAME_FILL_MAX = 0.92;  // a picture never fills the frame to its edges

// A hand holding a label still is never quite still.
constexpr float WOBBLE_PX = 2.0f;
constexpr double WOBBLE_DEG = 0.4;
const cv::Point2f FRAME_MIDDLE(CLIP_SIZE.width / 2.f, CLIP_SIZE.height / 2.f);
constexpr double MADE_SCENE_ANGLE_DEG = 2.0;
constexpr std::size_t WOBBLE_SEEDS_FROM = 1000;  // apart from the noise seeds 1, 2, ...

enum class Degradation { Blur, Glare, Curved, Interlaced };

// Of a module: a blur wider than half a module erases what no reader would see.
constexpr double BLUR_SIGMA_MODULES = 0.4;
constexpr double GLARE_STRENGTH = 0.85;
constexpr double GLARE_RADIUS_OF_WIDTH = 0.3;
constexpr double CYLINDER_HALF_ANGLE_RAD = 0.9;
constexpr int INTERLACE_SHIFT_PX = 3;

struct MadeScene {
    const char* name;
    Symbology symbology;
    const char* payload;   // what libzint is given
    const char* expected;  // what a right row says
    int module_px;
    Degradation degradation;
};

// Four EAN/UPC numbers a type, one for each degradation, so that no clip's row can pass for
// another's; then one of the other families for each degradation.
const std::array<MadeScene, 20> MADE_SCENES = {{
    {"ean13-blur", Symbology::EAN13, "400638133393", "4006381333931", 4, Degradation::Blur},
    {"ean13-glare", Symbology::EAN13, "590123412345", "5901234123457", 4, Degradation::Glare},
    {"ean13-curved", Symbology::EAN13, "871234567890", "8712345678906", 4, Degradation::Curved},
    {"ean13-interlaced", Symbology::EAN13, "761234567890", "7612345678900", 4,
     Degradation::Interlaced},
    {"upca-blur", Symbology::UPCA, "03600029145", "036000291452", 4, Degradation::Blur},
    {"upca-glare", Symbology::UPCA, "01234567890", "012345678905", 4, Degradation::Glare},
    {"upca-curved", Symbology::UPCA, "07256610022", "072566100227", 4, Degradation::Curved},
    {"upca-interlaced", Symbology::UPCA, "07300012345", "073000123451", 4, Degradation::Interlaced},
    {"ean8-blur", Symbology::EAN8, "9638507", "96385074", 4, Degradation::Blur},
    {"ean8-glare", Symbology::EAN8, "5512345", "55123457", 4, Degradation::Glare},
    {"ean8-curved", Symbology::EAN8, "4012345", "40123455", 4, Degradation::Curved},
    {"ean8-interlaced", Symbology::EAN8, "2012345", "20123451", 4, Degradation::Interlaced},
    {"upce-blur", Symbology::UPCE, "0123456", "01234565", 4, Degradation::Blur},
    {"upce-glare", Symbology::UPCE, "0425261", "04252614", 4, Degradation::Glare},
    {"upce-curved", Symbology::UPCE, "0654321", "06543217", 4, Degradation::Curved},
    {"upce-interlaced", Symbology::UPCE, "0111115", "01111156", 4, Degradation::Interlaced},
    {"code128-blur", Symbology::Code128, "QUORVEL-TRUST-0815", "QUORVEL-TRUST-0815", 3,
     Degradation::Blur},
    {"qrcode-glare", Symbology::QRCode, "https://quorvel.example/trust/7",
     "https://quorvel.example/trust/7", 6, Degradation::Glare},
    {"datamatrix-curved", Symbology::DataMatrix, "QUORVEL DM 2718", "QUORVEL DM 2718", 8,
     Degradation::Curved},
    {"itf-interlaced", Symbology::ITF, "12345670", "12345670", 4, Degradation::Interlaced},
}};

// Pictures built to fool a reader, as the stills of bench-fool draw them, each from a seed of
// its own: code-free patterns that fill most of the frame, and linear symbols under a straight
// cover (a paper-coloured one leaves a part with a genuine quiet zone).
constexpr unsigned FOOL_SEED = 20261217;
const cv::Size FOOL_PATTERN_SIZE(1700, 940);
constexpr double FOOL_PATTERN_ANGLE_MAX_DEG = 20;
const std::array<fool::Pattern, 6> FOOL_PATTERNS = {
    fool::Pattern::Stripes, fool::Pattern::BlurredStripes, fool::Pattern::WavyStripes,
    fool::Pattern::Blinds,  fool::Pattern::Grid,           fool::Pattern::Keyboard};
struct CoveredClip {
    const char* kind;
    fool::Cover cover;
};
const std::array<CoveredClip, 5> FOOL_COVERED = {{{"ean13", fool::Cover::Paper},
                                                  {"upca", fool::Cover::Dark},
                                                  {"itf16", fool::Cover::Paper},
                                                  {"code39", fool::Cover::Dark},
                                                  {"codabar", fool::Cover::Middle}}};
constexpr int FOOL_MODULE_PX = 4;

std::string pattern_name(fool::Pattern pattern) {
    for (const fool::PatternKind& k : fool::pattern_kinds())
        if (k.pattern == pattern) return k.name;
    return "pattern";
}

std::string cover_name(fool::Cover cover) {
    for (const fool::CoverKind& k : fool::cover_kinds())
        if (k.cover == cover) return k.name;
    return "cover";
}

bool is_image(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Pastes `picture` with its middle at `middle`, turned by `angle_deg`; only the pixels it covers
// are computed, which keeps a clip of 120 full-size frames quick to write.
void paste_turned(cv::Mat& frame, const cv::Mat& picture, cv::Point2f middle, double angle_deg) {
    const cv::Point2f own_middle(picture.cols / 2.f, picture.rows / 2.f);
    cv::Mat m = cv::getRotationMatrix2D(own_middle, angle_deg, 1.0);
    m.at<double>(0, 2) += middle.x - own_middle.x;
    m.at<double>(1, 2) += middle.y - own_middle.y;
    const std::vector<cv::Point2f> corners = {
        {0, 0},
        {static_cast<float>(picture.cols), 0},
        {static_cast<float>(picture.cols), static_cast<float>(picture.rows)},
        {0, static_cast<float>(picture.rows)}};
    std::vector<cv::Point2f> placed;
    cv::transform(corners, placed, m);
    const cv::Rect covered = cv::boundingRect(placed) & cv::Rect(0, 0, frame.cols, frame.rows);
    if (covered.empty()) return;
    m.at<double>(0, 2) -= covered.x;
    m.at<double>(1, 2) -= covered.y;
    cv::Mat area = frame(covered);
    // Pixels the picture does not reach keep the scene.
    cv::warpAffine(picture, area, m, area.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

// Shows `picture` from the second second on, wobbling a little from frame to frame.
PaintFrame showing(const cv::Mat& picture, double angle_deg, unsigned seed, int interlace_px = 0) {
    return
        [picture, angle_deg, interlace_px, rng = cv::RNG(seed)](cv::Mat& frame, int index) mutable {
            if (index >= CODE_FREE_FRAMES) {
                const cv::Point2f shake(rng.uniform(-WOBBLE_PX, WOBBLE_PX),
                                        rng.uniform(-WOBBLE_PX, WOBBLE_PX));
                paste_turned(frame, picture, FRAME_MIDDLE + shake,
                             angle_deg + rng.uniform(-WOBBLE_DEG, WOBBLE_DEG));
            }
            interlace(frame, interlace_px);
        };
}

double photo_scale(const cv::Mat& photo) {
    const double scale = std::clamp(PHOTO_LONG_SIDE_PX / std::max(photo.cols, photo.rows),
                                    PHOTO_SCALE_MIN, PHOTO_SCALE_MAX);
    const double fits =
        FRAME_FILL_MAX * std::min(static_cast<double>(CLIP_SIZE.width) / photo.cols,
                                  static_cast<double>(CLIP_SIZE.height) / photo.rows);
    return std::min(scale, fits);
}

// The rendered symbol as a webcam sees it on a label with that defect.
cv::Mat degraded(const MadeScene& scene) {
    cv::Mat label = testing::render_symbol(scene.symbology, scene.payload, scene.module_px);
    switch (scene.degradation) {
        case Degradation::Blur:
            cv::GaussianBlur(label, label, cv::Size(0, 0), BLUR_SIGMA_MODULES * scene.module_px);
            break;
        case Degradation::Glare:
            add_glare(label, {0.35f * label.cols, 0.45f * label.rows},
                      GLARE_RADIUS_OF_WIDTH * label.cols, GLARE_STRENGTH);
            break;
        case Degradation::Curved:
            label = wrapped_on_cylinder(label, CYLINDER_HALF_ANGLE_RAD);
            break;
        case Degradation::Interlaced:
            break;  // the camera's doing: on the whole frame
    }
    cv::Mat bgr;
    cv::cvtColor(label, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

struct ClipRecipe {
    fs::path path;
    PaintFrame paint;
    unsigned noise_seed;
};

// A clip written whole by an earlier run into a kept folder: writing them all again takes minutes.
bool written_whole(const fs::path& path) {
    if (!fs::exists(path)) return false;
    cv::VideoCapture clip(path.string(), cv::CAP_ANY);
    return clip.isOpened() && static_cast<int>(clip.get(cv::CAP_PROP_FRAME_COUNT)) == CLIP_FRAMES;
}

// Every clip is written before any is played, so all cores may encode them.
void write_all(const std::vector<ClipRecipe>& recipes) {
    std::atomic<std::size_t> next{0};
    const auto writer = [&] {
        for (std::size_t i; (i = next++) < recipes.size();)
            if (!written_whole(recipes[i].path))
                write_clip(recipes[i].path, recipes[i].paint, recipes[i].noise_seed);
    };
    std::vector<std::future<void>> writers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        writers.push_back(std::async(std::launch::async, writer));
    for (auto& w : writers) w.get();
}

std::string file_safe(const std::string& name) {
    std::string safe = name;
    for (char& c : safe)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    return safe;
}

}  // namespace

std::vector<fs::path> chosen_photos(const fs::path& photo_folder) {
    std::vector<fs::path> photos;
    for (const auto& entry : fs::directory_iterator(photo_folder))
        if (entry.is_regular_file() && is_image(entry.path())) photos.push_back(entry.path());
    std::sort(photos.begin(), photos.end());
    std::map<std::string, std::size_t> seen_of_group;
    std::vector<fs::path> chosen;
    for (const fs::path& photo : photos) {
        const std::string group = scan::group_of(photo);
        const std::size_t nth = seen_of_group[group]++;
        if (EVERY_PHOTO_OF.contains(group) || nth % OTHER_GROUPS_EVERY_NTH == 0)
            chosen.push_back(photo);
    }
    return chosen;
}

std::vector<TrustClip> write_trust_clips(const fs::path& photo_folder, const fs::path& clip_folder,
                                         const std::string& only) {
    std::vector<TrustClip> clips;
    std::vector<ClipRecipe> recipes;
    // Each clip has a noise and a wobble of its own, the same in every run.
    const auto wobble_seed = [&] {
        return static_cast<unsigned>(WOBBLE_SEEDS_FROM + clips.size());
    };
    const auto add = [&](TrustClip clip, PaintFrame paint) {
        char number[8];
        std::snprintf(number, sizeof number, "%03zu-", clips.size());
        clip.path = clip_folder / (number + file_safe(clip.name) + ".avi");
        recipes.push_back({clip.path, std::move(paint), static_cast<unsigned>(clips.size() + 1)});
        clips.push_back(std::move(clip));
    };
    for (const fs::path& photo : chosen_photos(photo_folder)) {
        const auto expected = scan::expected_text_for(photo);
        if (!expected) continue;  // a photo that says nothing of itself cannot be judged
        cv::Mat picture = cv::imread(photo.string(), cv::IMREAD_COLOR);
        if (picture.empty()) throw std::runtime_error("cannot read " + photo.string());
        const double scale = photo_scale(picture);
        cv::resize(picture, picture, cv::Size(), scale, scale, cv::INTER_LINEAR);
        add({photo.stem().string(),
             scan::group_of(photo),
             *expected,
             scan::also_texts_for(photo),
             {}},
            showing(picture, 0.0, wobble_seed()));
    }
    for (const MadeScene& scene : MADE_SCENES) {
        const std::string name = std::string("made-") + scene.name;
        const int interlace_px =
            scene.degradation == Degradation::Interlaced ? INTERLACE_SHIFT_PX : 0;
        add({name, name.substr(0, name.find('-', name.find('-') + 1)), scene.expected, {}, {}},
            showing(degraded(scene), MADE_SCENE_ANGLE_DEG, wobble_seed(), interlace_px));
    }
    unsigned fool_seed = FOOL_SEED;
    for (const fool::Pattern pattern : FOOL_PATTERNS) {
        cv::RNG rng(fool_seed++);
        const cv::Mat picture = fool::code_free_picture(pattern, FOOL_PATTERN_SIZE, rng);
        const double angle = rng.uniform(-FOOL_PATTERN_ANGLE_MAX_DEG, FOOL_PATTERN_ANGLE_MAX_DEG);
        add({"fool-free-" + pattern_name(pattern), "fool-free", "", {}, {}},
            showing(picture, angle, wobble_seed()));
    }
    for (const CoveredClip& c : FOOL_COVERED) {
        cv::RNG rng(fool_seed++);
        const fool::Label label =
            fool::covered_label(fool::random_code(c.kind, rng), c.cover, FOOL_MODULE_PX, rng);
        add({"fool-covered-" + std::string(c.kind) + "-" + cover_name(c.cover),
             "fool-covered",
             label.expected,
             label.also,
             {}},
            showing(label.picture, MADE_SCENE_ANGLE_DEG, wobble_seed()));
    }
    std::vector<TrustClip> chosen;
    std::vector<ClipRecipe> chosen_recipes;
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name.find(only) != std::string::npos) {
            chosen.push_back(std::move(clips[i]));
            chosen_recipes.push_back(std::move(recipes[i]));
        }
    write_all(chosen_recipes);
    return chosen;
}

}  // namespace quorvel::bench
