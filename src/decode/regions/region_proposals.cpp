#include "decode/regions/region_proposals.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace quorvel {

namespace {

// The search runs on a copy reduced by a whole factor to at most this width, so its cost follows
// the frame's pixels through the reduction alone.
constexpr int SEARCH_WIDTH_PX = 960;
// A search image narrower or lower than this holds no region of the least area.
constexpr int MIN_SEARCH_SIDE_PX = 11;
// An edge is a gradient this many times the frame's median gradient (its noise and texture),
// and never weaker than EDGE_FLOOR. Gradients are |Sobel x| + |Sobel y| divided by
// GRADIENT_DIVISOR, so 8 bits hold them (black next to white gives about 255).
constexpr double EDGE_OVER_MEDIAN = 3.0;
constexpr double EDGE_FLOOR = 16;
constexpr double GRADIENT_DIVISOR = 8;
// Codes are where edges are dense: the share of edge pixels in a window of this side.
constexpr int DENSITY_WINDOW_PX = 9;
constexpr double MIN_EDGE_DENSITY = 0.3;
// Closing joins the bars of a code printed with wide modules into one region.
constexpr int CLOSING_KERNEL_PX = 5;
// Regions smaller than this (search pixels) hold no readable code; larger than the fraction of
// the frame, they are texture rather than a code.
constexpr int MIN_REGION_AREA_PX = 120;
constexpr double MAX_REGION_AREA_FRACTION = 0.4;
// Edges of bars share one direction: their structure tensor's coherence is high. A matrix code
// has as many edges one way as the other.
constexpr double BARS_MIN_COHERENCE = 0.45;
// Margins added around a region, as a fraction of its size: the quiet zone the engines look for.
constexpr double BARS_ACROSS_MARGIN = BARS_QUIET_ZONE_MARGIN;
constexpr double BARS_ALONG_MARGIN = 0.06;
constexpr double MATRIX_MARGIN = 0.1;
// A printed code is never much narrower across its bars than along them, nor a matrix code much
// longer than wide (rectangular Data Matrix reaches about 1:4); thinner dense-edge regions are
// lines and rows of text, which would take the places of codes in the ranking.
constexpr double BARS_MIN_ACROSS_OVER_ALONG = 0.5;
constexpr double MATRIX_MIN_SIDE_RATIO = 0.2;
// Two regions, one holding the other's centre, are the same when their areas differ by less.
constexpr double SAME_REGION_AREA_RATIO = 2.5;

// The search's images, kept from frame to frame: allocating them afresh costs more than
// filling them.
struct Scratch {
    cv::Mat small, gx, gy, ax, ay, magnitude, edges, density, mask, labels, stats, centroids;
};

double median_of(const cv::Mat& magnitude) {
    int histogram[256] = {};
    for (int r = 0; r < magnitude.rows; ++r) {
        const uchar* row = magnitude.ptr<uchar>(r);
        for (int c = 0; c < magnitude.cols; ++c) ++histogram[row[c]];
    }
    const long long half = static_cast<long long>(magnitude.total()) / 2;
    long long seen = 0;
    for (int b = 0; b < 256; ++b)
        if ((seen += histogram[b]) > half) return b + 0.5;
    return 255;
}

void find_edges(Scratch& s) {
    cv::Sobel(s.small, s.gx, CV_16S, 1, 0);
    cv::Sobel(s.small, s.gy, CV_16S, 0, 1);
    cv::convertScaleAbs(s.gx, s.ax, 1 / GRADIENT_DIVISOR);
    cv::convertScaleAbs(s.gy, s.ay, 1 / GRADIENT_DIVISOR);
    cv::add(s.ax, s.ay, s.magnitude);
    const double threshold = std::max(EDGE_FLOOR, EDGE_OVER_MEDIAN * median_of(s.magnitude));
    cv::threshold(s.magnitude, s.edges, threshold, 255, cv::THRESH_BINARY);
}

void find_dense_edges(Scratch& s) {
    cv::blur(s.edges, s.density, {DENSITY_WINDOW_PX, DENSITY_WINDOW_PX});
    cv::threshold(s.density, s.mask, MIN_EDGE_DENSITY * 255, 255, cv::THRESH_BINARY);
    static const cv::Mat closing =
        cv::getStructuringElement(cv::MORPH_RECT, {CLOSING_KERNEL_PX, CLOSING_KERNEL_PX});
    cv::morphologyEx(s.mask, s.mask, cv::MORPH_CLOSE, closing);
}

// Sums over one region's edge pixels: the structure tensor and the edge count.
struct RegionSums {
    double xx = 0, yy = 0, xy = 0;
    long long edges = 0;

    double coherence() const {
        const double energy = xx + yy;
        return energy > 0 ? std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / energy : 0;
    }
    // The direction most edges' gradients point along (across bars), in radians.
    double gradient_angle() const { return 0.5 * std::atan2(2 * xy, xx - yy); }
};

std::vector<RegionSums> sums_per_region(const Scratch& s, int count) {
    std::vector<RegionSums> sums(static_cast<std::size_t>(count));
    for (int r = 0; r < s.labels.rows; ++r) {
        const int* label = s.labels.ptr<int>(r);
        const short* gx = s.gx.ptr<short>(r);
        const short* gy = s.gy.ptr<short>(r);
        const uchar* edge = s.edges.ptr<uchar>(r);
        for (int c = 0; c < s.labels.cols; ++c) {
            if (label[c] == 0 || edge[c] == 0) continue;
            RegionSums& sum = sums[static_cast<std::size_t>(label[c])];
            const double x = gx[c], y = gy[c];
            sum.xx += x * x;
            sum.yy += y * y;
            sum.xy += x * y;
            ++sum.edges;
        }
    }
    return sums;
}

// The convex hull of one labelled region, in search pixels.
std::vector<cv::Point> hull_of(const cv::Mat& labels, int label, const cv::Rect& box) {
    const cv::Mat mask = labels(box) == label;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, box.tl());
    std::vector<cv::Point> points;
    for (const auto& c : contours) points.insert(points.end(), c.begin(), c.end());
    std::vector<cv::Point> hull;
    if (!points.empty()) cv::convexHull(points, hull);
    return hull;
}

// Corners in clockwise order (on screen), the one nearest the top-left first.
std::array<cv::Point2f, 4> clockwise(std::array<cv::Point2f, 4> corners) {
    cv::Point2f centre(0, 0);
    for (const auto& p : corners) centre += p * 0.25f;
    std::sort(corners.begin(), corners.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) <
               std::atan2(b.y - centre.y, b.x - centre.x);
    });
    const auto first = std::min_element(
        corners.begin(), corners.end(),
        [](const cv::Point2f& a, const cv::Point2f& b) { return a.x + a.y < b.x + b.y; });
    std::rotate(corners.begin(), first, corners.end());
    return corners;
}

std::array<cv::Point2f, 4> grown(const std::array<cv::Point2f, 4>& corners, double margin) {
    cv::Point2f centre(0, 0);
    for (const auto& p : corners) centre += p * 0.25f;
    std::array<cv::Point2f, 4> out;
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = centre + (corners[i] - centre) * static_cast<float>(1 + 2 * margin);
    return out;
}

// The smallest rotated rectangle around the hull. A matrix code in perspective keeps some of it
// once straightened, which the engines' own detectors take in their stride; a rectangle cannot
// cut off a corner, as a looser fit of four corners can.
// Nothing for a region too long and thin to be a matrix code.
std::optional<std::array<cv::Point2f, 4>> rectangle_of(const std::vector<cv::Point>& hull) {
    const cv::RotatedRect rect = cv::minAreaRect(hull);
    const float shorter = std::min(rect.size.width, rect.size.height);
    const float longer = std::max(rect.size.width, rect.size.height);
    if (shorter < MATRIX_MIN_SIDE_RATIO * longer) return std::nullopt;
    std::array<cv::Point2f, 4> box;
    rect.points(box.data());
    return clockwise(box);
}

// The rectangle along the bars' direction that holds the hull: across = the gradient direction.
// Nothing for a region too thin across its bars to be a code.
std::optional<std::array<cv::Point2f, 4>> bars_rectangle(const std::vector<cv::Point>& hull,
                                                         double angle) {
    const cv::Point2d across(std::cos(angle), std::sin(angle)), along(-across.y, across.x);
    double a0 = 1e18, a1 = -1e18, b0 = 1e18, b1 = -1e18;
    for (const cv::Point& p : hull) {
        const double a = p.x * across.x + p.y * across.y, b = p.x * along.x + p.y * along.y;
        a0 = std::min(a0, a), a1 = std::max(a1, a), b0 = std::min(b0, b), b1 = std::max(b1, b);
    }
    if (a1 - a0 < BARS_MIN_ACROSS_OVER_ALONG * (b1 - b0)) return std::nullopt;
    const double da = (a1 - a0) * BARS_ACROSS_MARGIN, db = (b1 - b0) * BARS_ALONG_MARGIN;
    a0 -= da, a1 += da, b0 -= db, b1 += db;
    auto at = [&](double a, double b) { return cv::Point2f(across * a + along * b); };
    return std::array<cv::Point2f, 4>{at(a0, b0), at(a1, b0), at(a1, b1), at(a0, b1)};
}

bool inside_any(const std::vector<Polygon>& skip, cv::Point2f p) {
    for (const Polygon& outline : skip)
        if (outline.size() >= 3 && cv::pointPolygonTest(outline, p, false) >= 0) return true;
    return false;
}

// Regions found on `grey` reduced by `factor`, in frame pixels.
std::vector<RegionProposal> propose_at(const cv::Mat& grey, int factor, Scratch& s) {
    if (grey.cols / factor < MIN_SEARCH_SIDE_PX || grey.rows / factor < MIN_SEARCH_SIDE_PX)
        return {};
    if (factor > 1)
        cv::resize(grey, s.small, {grey.cols / factor, grey.rows / factor}, 0, 0, cv::INTER_AREA);
    else
        grey.copyTo(s.small);

    find_edges(s);
    find_dense_edges(s);
    const int count =
        cv::connectedComponentsWithStats(s.mask, s.labels, s.stats, s.centroids, 8, CV_32S);
    const std::vector<RegionSums> sums = sums_per_region(s, count);
    const cv::Mat& labels = s.labels;
    const cv::Mat& stats = s.stats;
    const double max_area = MAX_REGION_AREA_FRACTION * static_cast<double>(s.small.total());

    std::vector<RegionProposal> proposals;
    for (int label = 1; label < count; ++label) {
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        if (area < MIN_REGION_AREA_PX || area > max_area) continue;
        const cv::Rect box(
            stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
            stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        const std::vector<cv::Point> hull = hull_of(labels, label, box);
        if (hull.size() < 3) continue;
        const RegionSums& s = sums[static_cast<std::size_t>(label)];

        RegionProposal p;
        p.kind = s.coherence() >= BARS_MIN_COHERENCE ? RegionKind::Bars : RegionKind::Matrix;
        const auto corners = p.kind == RegionKind::Bars ? bars_rectangle(hull, s.gradient_angle())
                                                        : rectangle_of(hull);
        if (!corners) continue;
        p.corners = p.kind == RegionKind::Bars ? *corners : grown(*corners, MATRIX_MARGIN);
        p.score = static_cast<double>(s.edges) / area;
        // Back to frame pixels: a search pixel covers `factor` frame pixels from its corner.
        for (cv::Point2f& c : p.corners)
            c = (c + cv::Point2f(0.5f, 0.5f)) * static_cast<float>(factor);
        proposals.push_back(p);
    }
    return proposals;
}

cv::Point2f centre_of(const RegionProposal& p) { return (p.corners[0] + p.corners[2]) * 0.5f; }

double area_of(const RegionProposal& p) {
    return cv::contourArea(std::vector<cv::Point2f>(p.corners.begin(), p.corners.end()));
}

}  // namespace

RegionProposal bars_region_around(const Polygon& outline, double across_margin) {
    RegionProposal p;
    p.kind = RegionKind::Bars;
    std::array<cv::Point2f, 4> c{};
    std::copy_n(outline.begin(), std::min<std::size_t>(4, outline.size()), c.begin());
    c = clockwise(c);
    // Barcodes are mostly longer across their bars than along them: the longer side is taken as
    // across, so the bars stand upright and get the width the engines need.
    if (cv::norm(c[1] - c[0]) < cv::norm(c[2] - c[1])) std::rotate(c.begin(), c.begin() + 1, c.end());
    const cv::Point2f across = (c[1] - c[0]) * static_cast<float>(across_margin);
    const cv::Point2f along = (c[3] - c[0]) * static_cast<float>(BARS_ALONG_MARGIN);
    p.corners = {c[0] - across - along, c[1] + across - along, c[2] + across + along,
                 c[3] - across + along};
    return p;
}

std::vector<RegionProposal> propose_regions(const cv::Mat& grey, const std::vector<Polygon>& skip,
                                            const std::vector<Polygon>& held) {
    if (grey.empty() || grey.type() != CV_8UC1) return {};
    thread_local Scratch scratch;
    // The finer search finds small codes; the coarser one finds large codes whole, where the
    // finer one sees wide bars and spaces as separate regions.
    const int factor = (grey.cols + SEARCH_WIDTH_PX - 1) / SEARCH_WIDTH_PX;
    std::vector<RegionProposal> found = propose_at(grey, factor, scratch);
    const std::vector<RegionProposal> coarse = propose_at(grey, 2 * factor, scratch);
    found.insert(found.end(), coarse.begin(), coarse.end());

    std::stable_sort(
        found.begin(), found.end(),
        [](const RegionProposal& a, const RegionProposal& b) { return a.score > b.score; });
    std::vector<RegionProposal> kept;
    for (const RegionProposal& p : found) {
        if (inside_any(skip, centre_of(p))) {
            const Polygon region(p.corners.begin(), p.corners.end());
            const bool holds_held = std::any_of(held.begin(), held.end(), [&](const Polygon& h) {
                return !h.empty() && inside_any({region}, centre_of(h));
            });
            if (!holds_held) continue;
        }
        // The same region seen at both scales is read once; a part of a larger one is read too,
        // since the larger one may hold clutter beside the code. So is a region one scale takes
        // for bars and the other for a matrix: the coarser search joins a label with the print
        // beside it, whose edges run every way, while the finer one still sees its bars.
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const RegionProposal& k) {
            const double ratio = area_of(k) / std::max(area_of(p), 1.0);
            return k.kind == p.kind && ratio < SAME_REGION_AREA_RATIO &&
                   ratio > 1 / SAME_REGION_AREA_RATIO &&
                   inside_any({Polygon(k.corners.begin(), k.corners.end())}, centre_of(p));
        });
        if (seen) continue;
        kept.push_back(p);
        if (kept.size() == MAX_REGION_PROPOSALS) break;
    }
    return kept;
}

}  // namespace quorvel
