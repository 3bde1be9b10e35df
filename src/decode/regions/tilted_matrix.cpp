#include "decode/regions/tilted_matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace quorvel {

namespace {

using Quad = std::array<cv::Point2f, 4>;

// Pixels a module in the rough view straightened from an Aztec's finder alone.
constexpr double ROUGH_MODULE_PX = 4;
// The Aztec's finder: square rings one module wide round a dark module. Inside the dark blob of
// the symbol the light ring round the finder is the first outline, then every ring's, down to
// the centre: 4 outlines (compact) or 6 (full-range), the first 7 or 11 modules across.
constexpr std::size_t MIN_RING_OUTLINES = 4;
constexpr double COMPACT_FIRST_MODULES = 7, FULL_FIRST_MODULES = 11;
// The largest symbols, in modules across: compact 27, full-range 151.
constexpr double COMPACT_MAX_MODULES = 27, FULL_MAX_MODULES = 151;
// Nested outlines are one finder when each centre lies within this share of the outer one's
// size of the next, and every ring is as wide as the others within these shares of the median.
constexpr double MAX_CENTRE_SHIFT = 0.15;
constexpr double MIN_STEP_SHARE = 0.7, MAX_STEP_SHARE = 1.4;
// Quiet modules around the rough view's largest symbol.
constexpr double ROUGH_QUIET_MODULES = 2;
// A QR Code's finder: a dark square 7 modules across, a light one 5 across inside it and a dark
// one 3 across inside that; the sizes of the inner two to the outer one within these bounds.
constexpr double QR_LIGHT_SHARE_MIN = 0.55, QR_LIGHT_SHARE_MAX = 0.85;
constexpr double QR_CORE_SHARE_MIN = 0.28, QR_CORE_SHARE_MAX = 0.6;
constexpr double QR_FINDER_MODULES = 7;
// The three finders of one symbol differ in size by at most this factor, however it leans.
constexpr double QR_MAX_FINDER_RATIO = 2.5;
// The top-left finder's sides run towards the other two finders within this cosine; the angle
// between those two directions, leaning, stays within this cosine of a right angle.
constexpr double MIN_SIDE_ALIGNMENT = 0.9;
constexpr double MAX_CORNER_COS = 0.7;
// The fourth corner from the finders' sides strays at most this share of the symbol's side from
// where a parallelogram would put it.
constexpr double MAX_CORNER_STRAY = 0.6;
// At most this many QR Code finders are matched into symbols per region.
constexpr std::size_t MAX_QR_FINDERS = 12;
// A QR Code's rough view: its outline this many pixels across, with this share of it around.
constexpr double QR_ROUGH_SIDE_PX = 360;
constexpr double QR_ROUGH_MARGIN = 0.15;
// Modules are joined into the symbol's outline across gaps this many modules wide: the gaps
// between a symbol's dark modules close, its quiet zone (2 modules or more) stays open.
constexpr double JOIN_MODULES = 1.5;
// The centre of a symbol's rough view can be a light module: the symbol is the dark blob nearest
// to it within this many joins.
constexpr int CENTRE_SEARCH_JOINS = 2;
// A side of the outline is fitted through the outline's points this many join widths from the
// line between its corners; a fitted corner further than this many from the outline's extreme
// point is not trusted.
constexpr double SIDE_BAND_JOINS = 1.0;
constexpr double MAX_CORNER_SHIFT_JOINS = 4.0;
// Outlines with sides more unequal than this are no symbol seen straight.
constexpr double MAX_SIDE_RATIO = 1.8;
// The final view: the symbol's side this much enlarged from the frame, within these bounds, and
// a quiet zone of this share of it all round.
constexpr double FINAL_ENLARGEMENT = 1.5;
constexpr double MIN_FINAL_SIDE_PX = 240, MAX_FINAL_SIDE_PX = 640;
constexpr double FINAL_MARGIN = 0.12;
// At most this many Aztec finders are followed per region.
constexpr std::size_t MAX_AZTEC_FINDERS = 2;

double distance(cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); }

double mean_side(const Quad& q) {
    double side = 0;
    for (std::size_t i = 0; i < 4; ++i) side += distance(q[i], q[(i + 1) % 4]) / 4;
    return side;
}

Quad clockwise(Quad q) {
    cv::Point2f centre(0, 0);
    for (const cv::Point2f& p : q) centre += p * 0.25f;
    std::sort(q.begin(), q.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) <
               std::atan2(b.y - centre.y, b.x - centre.x);
    });
    return q;
}

Quad square(cv::Point2f centre, double side) {
    const float h = static_cast<float>(side / 2);
    return {centre + cv::Point2f(-h, -h), centre + cv::Point2f(h, -h), centre + cv::Point2f(h, h),
            centre + cv::Point2f(-h, h)};
}

cv::Matx33d homography(const Quad& from, const Quad& to) {
    return cv::Matx33d(cv::getPerspectiveTransform(from.data(), to.data()));
}

Quad mapped(const Quad& q, const cv::Matx33d& h) {
    std::vector<cv::Point2f> in(q.begin(), q.end()), out;
    cv::perspectiveTransform(in, out, cv::Mat(h));
    return {out[0], out[1], out[2], out[3]};
}

// The quadrilateral a closed outline follows: four corners when it has them, else the
// smallest turned rectangle round it.
Quad quad_of(const std::vector<cv::Point>& outline) {
    std::vector<cv::Point> corners;
    cv::approxPolyDP(outline, corners, 0.06 * cv::arcLength(outline, true), true);
    Quad q;
    if (corners.size() == 4 && cv::isContourConvex(corners)) {
        for (std::size_t i = 0; i < 4; ++i) q[i] = corners[i];
    } else {
        cv::minAreaRect(outline).points(q.data());
    }
    return clockwise(q);
}

// An Aztec finder: the quadrilateral of its first outline and how many modules that is across.
struct AztecFinder {
    Quad quad;
    cv::Point2f centre;
    double modules = COMPACT_FIRST_MODULES;
    double max_modules = COMPACT_MAX_MODULES;
};

struct Outline {
    cv::Point2f centre;
    double size = 0;  // the side of the square of its area, in pixels, as the edge lies
    int parent = -1, first_child = -1, next = -1;
    bool hole = false;
};

std::vector<Outline> outlines_of(const std::vector<std::vector<cv::Point>>& contours,
                                 const std::vector<cv::Vec4i>& hierarchy) {
    std::vector<Outline> out(contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i) {
        Outline& o = out[i];
        o.next = hierarchy[i][0];
        o.first_child = hierarchy[i][2];
        o.parent = hierarchy[i][3];
        int depth = 0;
        for (int p = o.parent; p >= 0; p = hierarchy[static_cast<std::size_t>(p)][3]) ++depth;
        o.hole = depth % 2 == 1;
        const cv::Moments m = cv::moments(contours[i]);
        if (std::abs(m.m00) <= 0) continue;
        o.centre = cv::Point2f(static_cast<float>(m.m10 / m.m00), static_cast<float>(m.m01 / m.m00));
        // A contour runs through the centres of the dark pixels at the edge: a dark shape is half
        // a pixel larger all round than its contour, a hole half a pixel smaller.
        o.size = std::sqrt(std::abs(m.m00)) + (o.hole ? -1.0 : 1.0);
    }
    return out;
}

// The outlines nested in `first` round one centre, outermost first.
std::vector<int> nested_chain(const std::vector<Outline>& outlines, int first) {
    std::vector<int> chain{first};
    for (int at = first;;) {
        const Outline& outer = outlines[static_cast<std::size_t>(at)];
        int best = -1;
        double best_shift = MAX_CENTRE_SHIFT * outer.size;
        for (int c = outer.first_child; c >= 0; c = outlines[static_cast<std::size_t>(c)].next) {
            const Outline& inner = outlines[static_cast<std::size_t>(c)];
            if (inner.size <= 0 || inner.size >= outer.size) continue;
            const double shift = distance(inner.centre, outer.centre);
            if (shift <= best_shift) best = c, best_shift = shift;
        }
        if (best < 0) return chain;
        chain.push_back(best);
        at = best;
    }
}

std::optional<AztecFinder> aztec_finder(const std::vector<Outline>& outlines,
                                        const std::vector<int>& chain,
                                        const std::vector<cv::Point>& first_contour) {
    if (chain.size() < MIN_RING_OUTLINES) return std::nullopt;
    // Ink spreads and blur fattens dark rings against light ones, so a ring's width is measured
    // from one outline to the next of the same colour: two rings, four modules.
    std::vector<double> steps;
    for (std::size_t k = 0; k + 2 < chain.size(); ++k)
        steps.push_back(outlines[static_cast<std::size_t>(chain[k])].size -
                        outlines[static_cast<std::size_t>(chain[k + 2])].size);
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const double step = sorted[sorted.size() / 2];
    if (step <= 0) return std::nullopt;
    for (const double s : steps)
        if (s < MIN_STEP_SHARE * step || s > MAX_STEP_SHARE * step) return std::nullopt;
    const double modules = outlines[static_cast<std::size_t>(chain[0])].size / (step / 4);
    const bool full = modules > (COMPACT_FIRST_MODULES + FULL_FIRST_MODULES) / 2;
    // A full-range finder has six outlines; a seventh ring would be none of Aztec's.
    if (modules < COMPACT_FIRST_MODULES - 2 || modules > FULL_FIRST_MODULES + 2) return std::nullopt;
    AztecFinder f;
    f.quad = quad_of(first_contour);
    f.centre = outlines[static_cast<std::size_t>(chain.back())].centre;
    f.modules = full ? FULL_FIRST_MODULES : COMPACT_FIRST_MODULES;
    f.max_modules = full ? FULL_MAX_MODULES : COMPACT_MAX_MODULES;
    return f;
}

// Aztec finders of an 8-bit grey image, largest first.
std::vector<AztecFinder> aztec_finders(const cv::Mat& grey) {
    cv::Mat dark;
    cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(dark, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    const std::vector<Outline> outlines = outlines_of(contours, hierarchy);
    std::vector<int> order;
    for (std::size_t i = 0; i < outlines.size(); ++i)
        if (outlines[i].hole && outlines[i].size > 0) order.push_back(static_cast<int>(i));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return outlines[static_cast<std::size_t>(a)].size >
               outlines[static_cast<std::size_t>(b)].size;
    });
    // The inner rings of a full-range finder look like a compact one's: outlines already in a
    // finder start none.
    std::vector<unsigned char> used(outlines.size(), 0);
    std::vector<AztecFinder> found;
    for (const int i : order) {
        if (used[static_cast<std::size_t>(i)]) continue;
        const std::vector<int> chain = nested_chain(outlines, i);
        const auto f = aztec_finder(outlines, chain, contours[static_cast<std::size_t>(i)]);
        if (!f) continue;
        for (const int c : chain) used[static_cast<std::size_t>(c)] = 1;
        found.push_back(*f);
        if (found.size() == MAX_AZTEC_FINDERS) break;
    }
    return found;
}

struct QrFinder {
    Quad quad;
    cv::Point2f centre;
    double size = 0;
};

// QR Code finders of an 8-bit grey image, largest first.
std::vector<QrFinder> qr_finders(const cv::Mat& grey) {
    cv::Mat dark;
    cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(dark, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    const std::vector<Outline> outlines = outlines_of(contours, hierarchy);
    std::vector<QrFinder> found;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const Outline& outer = outlines[i];
        if (outer.hole || outer.size < QR_FINDER_MODULES) continue;
        const std::vector<int> chain = nested_chain(outlines, static_cast<int>(i));
        if (chain.size() != 3) continue;
        const double light = outlines[static_cast<std::size_t>(chain[1])].size / outer.size;
        const double core = outlines[static_cast<std::size_t>(chain[2])].size / outer.size;
        if (light < QR_LIGHT_SHARE_MIN || light > QR_LIGHT_SHARE_MAX || core < QR_CORE_SHARE_MIN ||
            core > QR_CORE_SHARE_MAX)
            continue;
        found.push_back({quad_of(contours[i]), outer.centre, outer.size});
    }
    std::sort(found.begin(), found.end(),
              [](const QrFinder& a, const QrFinder& b) { return a.size > b.size; });
    if (found.size() > MAX_QR_FINDERS) found.resize(MAX_QR_FINDERS);
    return found;
}

cv::Point2f furthest_from(const Quad& q, cv::Point2f from) {
    return *std::max_element(q.begin(), q.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return distance(a, from) < distance(b, from);
    });
}

// The side of a finder that lies along the symbol's side through its corner `corner`: from that
// corner to the neighbouring corner further from `away`, the top-left finder's centre.
cv::Vec4f side_through(const Quad& q, cv::Point2f corner, cv::Point2f away) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (q[i] == corner) at = i;
    const cv::Point2f a = q[(at + 1) % 4], b = q[(at + 3) % 4];
    const cv::Point2f next = distance(a, away) > distance(b, away) ? a : b;
    const cv::Point2f d = next - corner;
    return {d.x, d.y, corner.x, corner.y};
}

std::optional<cv::Point2f> crossing(const cv::Vec4f& l1, const cv::Vec4f& l2) {
    const double det = l1[0] * l2[1] - l1[1] * l2[0];
    if (std::abs(det) < 1e-6) return std::nullopt;
    const double dx = l2[2] - l1[2], dy = l2[3] - l1[3];
    const double t = (dx * l2[1] - dy * l2[0]) / det;
    return cv::Point2f(static_cast<float>(l1[2] + t * l1[0]),
                       static_cast<float>(l1[3] + t * l1[1]));
}

// How nearly `v` runs along one of the sides of `q`: the cosine of the angle between them.
double along_sides(const Quad& q, cv::Point2f v) {
    double best = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const cv::Point2f side = q[i + 1] - q[i];
        best = std::max(best, std::abs(side.x * v.x + side.y * v.y) /
                                  (cv::norm(side) * cv::norm(v) + 1e-9));
    }
    return best;
}

// The symbol's quadrilateral from three finders: their corners furthest out are three of the
// symbol's, and the fourth is where the outer sides of the two finders beside the top-left one
// meet. Nothing unless the three make a right angle at one of them.
std::optional<Quad> qr_quad(const QrFinder& a, const QrFinder& b, const QrFinder& c) {
    const std::array<const QrFinder*, 3> f = {&a, &b, &c};
    // The top-left finder is the one from which both others lie along its own sides; from
    // either of the others, one lies along the symbol's diagonal. (The widest angle of the three
    // would not do: leaning, a symbol's right angles look anything from acute to obtuse.)
    std::size_t corner = 0;
    double best = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        const Quad& q = f[i]->quad;
        const cv::Point2f u = f[(i + 1) % 3]->centre - f[i]->centre,
                          v = f[(i + 2) % 3]->centre - f[i]->centre;
        const double aligned = along_sides(q, u) + along_sides(q, v);
        if (aligned > best) best = aligned, corner = i;
    }
    const cv::Point2f u = f[(corner + 1) % 3]->centre - f[corner]->centre,
                      v = f[(corner + 2) % 3]->centre - f[corner]->centre;
    const double cos = (u.x * v.x + u.y * v.y) / (cv::norm(u) * cv::norm(v) + 1e-9);
    if (best < 2 * MIN_SIDE_ALIGNMENT || std::abs(cos) > MAX_CORNER_COS) return std::nullopt;
    const QrFinder& tl = *f[corner];
    const QrFinder* tr = f[(corner + 1) % 3];
    const QrFinder* bl = f[(corner + 2) % 3];
    if (u.x * v.y - u.y * v.x < 0) std::swap(tr, bl);  // clockwise in image rows
    const cv::Point2f middle = (tr->centre + bl->centre) * 0.5f;
    const cv::Point2f c_tl = furthest_from(tl.quad, middle);
    const cv::Point2f c_tr = furthest_from(tr->quad, bl->centre);
    const cv::Point2f c_bl = furthest_from(bl->quad, tr->centre);
    // Short sides give a loose crossing; where it strays far from the parallelogram's corner,
    // that corner is nearer, and the outline measured later straightens what is left.
    const cv::Point2f parallelogram = c_tr + c_bl - c_tl;
    const auto c_br =
        crossing(side_through(tr->quad, c_tr, tl.centre), side_through(bl->quad, c_bl, tl.centre));
    const Quad quad{c_tl, c_tr, c_br ? *c_br : parallelogram, c_bl};
    if (distance(quad[2], parallelogram) > MAX_CORNER_STRAY * mean_side(quad))
        return Quad{c_tl, c_tr, parallelogram, c_bl};
    return quad;
}

struct QrSymbol {
    Quad quad;
    double modules = 0;  // across, from the finders' size
};

// Symbols of three finders each, largest first; a finder serves one symbol.
std::vector<QrSymbol> qr_symbols(const std::vector<QrFinder>& finders) {
    std::vector<QrSymbol> symbols;
    std::vector<unsigned char> used(finders.size(), 0);
    for (std::size_t i = 0; i < finders.size(); ++i)
        for (std::size_t j = i + 1; j < finders.size() && !used[i]; ++j)
            for (std::size_t k = j + 1; k < finders.size() && !used[i] && !used[j]; ++k) {
                if (used[k]) continue;
                const double sizes[] = {finders[i].size, finders[j].size, finders[k].size};
                if (*std::max_element(std::begin(sizes), std::end(sizes)) >
                    QR_MAX_FINDER_RATIO * *std::min_element(std::begin(sizes), std::end(sizes)))
                    continue;
                const auto q = qr_quad(finders[i], finders[j], finders[k]);
                if (!q) continue;
                used[i] = used[j] = used[k] = 1;
                const double finder = (sizes[0] + sizes[1] + sizes[2]) / 3;
                symbols.push_back({*q, QR_FINDER_MODULES * mean_side(*q) / finder});
            }
    return symbols;
}


// The line through the outline's points near the side from `a` to `b`, as a point and a
// direction; nothing when too few points lie along it.
std::optional<cv::Vec4f> side_line(const std::vector<cv::Point>& outline, cv::Point2f a,
                                   cv::Point2f b, double band) {
    const cv::Point2f along = b - a;
    const double length = distance(a, b);
    if (length <= 0) return std::nullopt;
    std::vector<cv::Point2f> near;
    for (const cv::Point& p : outline) {
        const cv::Point2f d = cv::Point2f(p) - a;
        const double t = (d.x * along.x + d.y * along.y) / (length * length);
        const double off = std::abs(d.x * along.y - d.y * along.x) / length;
        if (t > 0.1 && t < 0.9 && off <= band) near.push_back(cv::Point2f(p));
    }
    if (near.size() < 8) return std::nullopt;
    cv::Vec4f line;
    cv::fitLine(near, line, cv::DIST_HUBER, 0, 0.01, 0.01);
    return line;
}


// The symbol's final view: its quadrilateral in the frame warped to an upright square.
RectifiedRegion final_view(const cv::Mat& grey, const Quad& in_frame) {
    const double side = std::clamp(mean_side(in_frame) * FINAL_ENLARGEMENT, MIN_FINAL_SIDE_PX, MAX_FINAL_SIDE_PX);
    const double margin = FINAL_MARGIN * side;
    const int size = static_cast<int>(std::lround(side + 2 * margin));
    const cv::Point2f centre(static_cast<float>(size / 2.0), static_cast<float>(size / 2.0));
    const cv::Matx33d to_view = homography(in_frame, square(centre, side));
    RectifiedRegion out;
    cv::warpPerspective(grey, out.image, cv::Mat(to_view), {size, size}, cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    out.to_frame = to_view.inv();
    return out;
}

// A rough view, upright from its finder, and the symbol's outline measured in it: the final view
// when the outline is found, then the rough one, which still reads where the outline was
// measured wrong (a corner of the symbol lost in a dark background).
void add_straightened(const cv::Mat& grey, const RectifiedRegion& region,
                      const cv::Matx33d& to_rough, cv::Size rough_size, cv::Point2f rough_centre,
                      int join_px, std::vector<RectifiedRegion>& views) {
    RectifiedRegion rough;
    cv::warpPerspective(region.image, rough.image, cv::Mat(to_rough), rough_size, cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    rough.to_frame = region.to_frame * to_rough.inv();
    const std::vector<cv::Point2f> outline =
        upright_symbol_outline(rough.image, rough_centre, join_px);
    if (outline.size() == 4) {
        RectifiedRegion view = final_view(
            grey, mapped({outline[0], outline[1], outline[2], outline[3]}, rough.to_frame));
        // The engine's binariser works in blocks of a fixed size: a symbol of few pixels a module
        // in the frame, enlarged, can read only at half that size.
        RectifiedRegion half;
        cv::resize(view.image, half.image, {}, 0.5, 0.5, cv::INTER_AREA);
        half.to_frame = view.to_frame * cv::Matx33d(2, 0, 0.5, 0, 2, 0.5, 0, 0, 1);
        views.push_back(std::move(view));
        views.push_back(std::move(half));
    }
    views.push_back(std::move(rough));
}

}  // namespace

std::vector<cv::Point2f> upright_symbol_outline(const cv::Mat& grey, cv::Point2f centre,
                                                int join_px) {
    if (grey.empty() || grey.type() != CV_8UC1) return {};
    cv::Mat dark, joined;
    cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    const int join = std::max(3, join_px | 1);
    cv::morphologyEx(dark, joined, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {join, join}));
    cv::Mat labels;
    cv::connectedComponents(joined, labels, 8, CV_32S);
    // The centre itself can be a light module: the nearest dark pixel within a few joins.
    int label = 0;
    const cv::Point c(cvRound(centre.x), cvRound(centre.y));
    for (int r = 0; r <= CENTRE_SEARCH_JOINS * join && label == 0; ++r)
        for (int dy = -r; dy <= r && label == 0; ++dy)
            for (int dx = -r; dx <= r && label == 0; ++dx) {
                const cv::Point p = c + cv::Point(dx, dy);
                if (p.x >= 0 && p.y >= 0 && p.x < labels.cols && p.y < labels.rows)
                    label = labels.at<int>(p);
            }
    if (label == 0) return {};
    const cv::Mat blob = labels == label;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(blob, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty()) return {};
    const std::vector<cv::Point>& outline = *std::max_element(
        contours.begin(), contours.end(),
        [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // A symbol standing upright has its corners where the outline reaches furthest along the
    // diagonals.
    Quad extreme;
    const auto furthest = [&](auto score) {
        return cv::Point2f(*std::max_element(outline.begin(), outline.end(),
                                             [&](const cv::Point& a, const cv::Point& b) {
                                                 return score(a) < score(b);
                                             }));
    };
    extreme[0] = furthest([](const cv::Point& p) { return -p.x - p.y; });
    extreme[1] = furthest([](const cv::Point& p) { return p.x - p.y; });
    extreme[2] = furthest([](const cv::Point& p) { return p.x + p.y; });
    extreme[3] = furthest([](const cv::Point& p) { return -p.x + p.y; });
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double s = distance(extreme[i], extreme[(i + 1) % 4]);
        shortest = std::min(shortest, s);
        longest = std::max(longest, s);
    }
    if (shortest < 3 * join || longest > MAX_SIDE_RATIO * shortest) return {};
    // Corners of light modules are cut off by the extremes; the sides' lines meet where the
    // corner is.
    std::array<std::optional<cv::Vec4f>, 4> sides;
    for (std::size_t i = 0; i < 4; ++i)
        sides[i] = side_line(outline, extreme[i], extreme[(i + 1) % 4], SIDE_BAND_JOINS * join);
    std::vector<cv::Point2f> corners(extreme.begin(), extreme.end());
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& before = sides[(i + 3) % 4];
        const auto& after = sides[i];
        if (!before || !after) continue;
        const auto meet = crossing(*before, *after);
        if (meet && distance(*meet, extreme[i]) <= MAX_CORNER_SHIFT_JOINS * join)
            corners[i] = *meet;
    }
    std::vector<cv::Point2f> hull;
    cv::convexHull(corners, hull);
    if (hull.size() != 4) return {};
    return corners;
}

std::vector<RectifiedRegion> tilted_symbols(const cv::Mat& grey, const RectifiedRegion& region,
                                            bool aztec, bool qr) {
    std::vector<RectifiedRegion> views;
    const cv::Mat& image = region.image;
    if (image.empty() || image.type() != CV_8UC1) return views;
    if (aztec) {
        for (const AztecFinder& f : aztec_finders(image)) {
            const double module_in_region = mean_side(f.quad) / f.modules;
            if (module_in_region <= 0) continue;
            // As far as the largest symbol reaches, or the region does.
            double reach = 0;
            for (const cv::Point2f corner :
                 {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(image.cols), 0),
                  cv::Point2f(0, static_cast<float>(image.rows)),
                  cv::Point2f(static_cast<float>(image.cols), static_cast<float>(image.rows))})
                reach = std::max(reach, distance(corner, f.centre) / module_in_region);
            const double half = std::min(f.max_modules / 2, reach) + ROUGH_QUIET_MODULES;
            const int size = static_cast<int>(std::lround(2 * half * ROUGH_MODULE_PX));
            const cv::Point2f centre(static_cast<float>(size / 2.0), static_cast<float>(size / 2.0));
            const cv::Matx33d to_rough =
                homography(f.quad, square(centre, f.modules * ROUGH_MODULE_PX));
            add_straightened(grey, region, to_rough, {size, size}, centre,
                             static_cast<int>(JOIN_MODULES * ROUGH_MODULE_PX), views);
        }
    }
    if (qr) {
        for (const QrSymbol& symbol : qr_symbols(qr_finders(image))) {
            const int size =
                static_cast<int>(std::lround(QR_ROUGH_SIDE_PX * (1 + 2 * QR_ROUGH_MARGIN)));
            const cv::Point2f centre(static_cast<float>(size / 2.0), static_cast<float>(size / 2.0));
            const cv::Matx33d to_rough = homography(symbol.quad, square(centre, QR_ROUGH_SIDE_PX));
            const double module = QR_ROUGH_SIDE_PX / std::max(symbol.modules, QR_FINDER_MODULES);
            add_straightened(grey, region, to_rough, {size, size}, centre,
                             static_cast<int>(JOIN_MODULES * module), views);
        }
    }
    return views;
}

}  // namespace quorvel
