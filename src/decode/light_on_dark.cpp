#include "decode/light_on_dark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace quorvel {

namespace {

// The edges of a region that stand for its quiet zone: this share of its shorter side, at least
// two pixels.
constexpr double EDGE_BAND_SHARE = 0.05;
constexpr int MIN_EDGE_BAND_PX = 2;
// A region is light on dark when this share of its edge pixels is darker than its own midpoint
// between ink and paper: a quiet zone is one level, and symbols reaching the edge leave at most
// about half of it to the other side.
constexpr double DARK_EDGE_SHARE = 0.6;
// A bars region's quiet zone is at least this share of its width (ten modules of some 100).
constexpr double MIN_QUIET_ZONE_SHARE = 0.04;
// Below this difference of grey levels between its light and dark parts a region holds no symbol
// to invert.
constexpr double MIN_CONTRAST = 30;

// The frame is searched at about this width: a module of 2 pixels at 1080p is still an edge
// there, and the search costs a millisecond or two.
constexpr int SEARCH_WIDTH = 640;
// An edge is a morphological gradient of at least this many grey levels.
constexpr double EDGE_LEVELS = 40;
// A code is a patch where at least this share of the pixels around each is an edge.
constexpr double EDGE_DENSITY = 0.3;
constexpr int DENSITY_WINDOW_PX = 7;
// The smallest patch worth a read, in search pixels (a 21-module QR Code at 2 px a module is
// about 14 × 14 there).
constexpr int MIN_PATCH_SIDE = 10;
constexpr int MIN_PATCH_AREA = 120;
// The ring around a patch whose level decides, and the quiet zone a read is given: this share of
// the patch's shorter side, at least a few search pixels.
constexpr double RING_SHARE = 0.25;
constexpr int MIN_RING_PX = 3;
// The ring must lie this close to the patch's dark level, as a share of the way to its light one.
constexpr double RING_NEAR_DARK = 0.35;

struct Levels {
    double threshold = 0, dark = 0, light = 0;
};

Levels levels_of(const cv::Mat& grey) {
    Levels l;
    cv::Mat split;
    l.threshold = cv::threshold(grey, split, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    l.light = cv::mean(grey, split)[0];
    cv::bitwise_not(split, split);
    l.dark = cv::mean(grey, split)[0];
    return l;
}

cv::Rect grown(const cv::Rect& box, int by, const cv::Size& within) {
    return cv::Rect(box.x - by, box.y - by, box.width + 2 * by, box.height + 2 * by) &
           cv::Rect({0, 0}, within);
}

// Whether the ring between `box` and `box` grown by `by` is close to the patch's dark level.
bool dark_surroundings(const cv::Mat& small, const cv::Rect& box, int by) {
    const Levels inside = levels_of(small(box));
    if (inside.light - inside.dark < MIN_CONTRAST) return false;
    const cv::Rect outer = grown(box, by, small.size());
    cv::Mat ring(outer.size(), CV_8U, cv::Scalar(255));
    ring(box - outer.tl()).setTo(0);
    if (cv::countNonZero(ring) == 0) return false;
    const double around = cv::mean(small(outer), ring)[0];
    return around <= inside.dark + RING_NEAR_DARK * (inside.light - inside.dark);
}

// Whether the widest run along the middle of an upright bars region, leaving out the runs that
// reach its ends (whatever lies beyond the label), is dark: a quiet zone is ten modules and more,
// a bar or space four at most.
bool widest_run_dark(const cv::Mat& region, double threshold) {
    cv::Mat line;
    cv::reduce(region.rowRange(region.rows / 4, region.rows - region.rows / 4), line, 0,
               cv::REDUCE_AVG, CV_32F);
    // The widest run inside, and the widest one at an end: the quiet zone itself where the
    // region ends on it.
    std::array<int, 2> widest = {0, 0};
    std::array<bool, 2> dark = {false, false};
    const auto dark_at = [&](int x) { return line.at<float>(0, x) <= threshold; };
    int start = 0;
    for (int x = 1; x <= line.cols; ++x) {
        if (x < line.cols && dark_at(x) == dark_at(start)) continue;
        const std::size_t at_an_end = start == 0 || x == line.cols;
        if (x - start > widest[at_an_end]) {
            widest[at_an_end] = x - start;
            dark[at_an_end] = dark_at(start);
        }
        start = x;
    }
    const double quiet_zone = MIN_QUIET_ZONE_SHARE * line.cols;
    if (widest[0] >= quiet_zone) return dark[0];
    return widest[1] >= quiet_zone && dark[1];
}

}  // namespace

bool light_on_dark(const cv::Mat& region, bool bars) {
    if (region.empty() || region.type() != CV_8UC1) return false;
    const int band = std::max(
        MIN_EDGE_BAND_PX,
        static_cast<int>(std::lround(EDGE_BAND_SHARE * std::min(region.cols, region.rows))));
    if (2 * band >= region.cols || 2 * band >= region.rows) return false;
    const Levels l = levels_of(region);
    if (l.light - l.dark < MIN_CONTRAST) return false;
    if (bars) return widest_run_dark(region, l.threshold);
    cv::Mat edges(region.size(), CV_8U, cv::Scalar(255));
    edges(cv::Rect(band, band, region.cols - 2 * band, region.rows - 2 * band)).setTo(0);
    cv::Mat dark;
    cv::threshold(region, dark, l.threshold, 255, cv::THRESH_BINARY_INV);
    cv::bitwise_and(dark, edges, dark);
    return cv::countNonZero(dark) >= DARK_EDGE_SHARE * cv::countNonZero(edges);
}

cv::Mat inverted(const cv::Mat& image) {
    cv::Mat out;
    cv::bitwise_not(image, out);
    return out;
}

std::vector<cv::Rect> light_on_dark_places(const cv::Mat& frame) {
    if (frame.empty() || frame.type() != CV_8UC1) return {};
    const double scale = std::min(1.0, static_cast<double>(SEARCH_WIDTH) / frame.cols);
    cv::Mat small;
    cv::resize(frame, small, cv::Size(), scale, scale, cv::INTER_AREA);

    cv::Mat edges, density, patches;
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    cv::morphologyEx(small, edges, cv::MORPH_GRADIENT, cross);
    cv::threshold(edges, edges, EDGE_LEVELS, 1.0, cv::THRESH_BINARY);
    edges.convertTo(edges, CV_32F);
    cv::blur(edges, density, {DENSITY_WINDOW_PX, DENSITY_WINDOW_PX});
    cv::threshold(density, patches, EDGE_DENSITY, 255, cv::THRESH_BINARY);
    patches.convertTo(patches, CV_8U);
    cv::morphologyEx(patches, patches, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));

    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(patches, labels, stats, centroids, 8);
    std::vector<std::pair<int, cv::Rect>> found;  // area, box in frame pixels
    for (int i = 1; i < count; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH),
                           stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (std::min(box.width, box.height) < MIN_PATCH_SIDE ||
            stats.at<int>(i, cv::CC_STAT_AREA) < MIN_PATCH_AREA)
            continue;
        const int ring =
            std::max(MIN_RING_PX, static_cast<int>(RING_SHARE * std::min(box.width, box.height)));
        if (!dark_surroundings(small, box, ring)) continue;
        const cv::Rect outer = grown(box, ring, small.size());
        const cv::Rect in_frame =
            cv::Rect(
                cv::Point(static_cast<int>(outer.x / scale), static_cast<int>(outer.y / scale)),
                cv::Point(static_cast<int>(std::ceil(outer.br().x / scale)),
                          static_cast<int>(std::ceil(outer.br().y / scale)))) &
            cv::Rect({0, 0}, frame.size());
        found.emplace_back(stats.at<int>(i, cv::CC_STAT_AREA), in_frame);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<cv::Rect> places;
    for (const auto& [area, box] : found) {
        if (places.size() == MAX_LIGHT_ON_DARK_PLACES) break;
        places.push_back(box);
    }
    return places;
}

std::vector<RawResult> read_light_on_dark(const cv::Mat& frame, const ImageRead& read,
                                          const std::vector<RawResult>& read_already) {
    const auto holds_a_read = [&](const cv::Rect& place) {
        return std::any_of(read_already.begin(), read_already.end(), [&](const RawResult& r) {
            if (!r.polygon || r.polygon->empty()) return false;
            cv::Point2f middle(0, 0);
            for (const cv::Point2f& p : *r.polygon)
                middle += p / static_cast<float>(r.polygon->size());
            return place.contains(cv::Point(cvRound(middle.x), cvRound(middle.y)));
        });
    };
    std::vector<RawResult> found;
    for (const cv::Rect& place : light_on_dark_places(frame)) {
        if (holds_a_read(place)) continue;
        for (RawResult& r : read(inverted(frame(place)))) {
            if (r.polygon)
                for (cv::Point2f& p : *r.polygon) p += cv::Point2f(place.tl());
            found.push_back(std::move(r));
        }
    }
    return found;
}

}  // namespace quorvel
