#include "decode/regions/bars_neighbours.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "decode/regions/region_rectify.h"

namespace quorvel {

namespace {

// The region is painted and read again at most this many times.
constexpr int REREADS = 2;
// The paper's brightness: this share of the region's pixels is darker.
constexpr double PAPER_SHARE = 0.95;
// Bars of one symbol: EAN-8, then EAN-13 and UPC-A.
constexpr int SYMBOL_BARS[] = {22, 30};
// The pair is read on the region squeezed to this many lines: bars look the same all along, so
// noise averages away, at a fraction of the cost.
constexpr int SPLIT_LINES = 48;
// The row's bars are told from paper by the middle rows of the region, this share of them, where
// the bars are whole; and halfway between the darkest and the lightest column there.
constexpr double MIDDLE_ROWS = 0.5;
// Bars further apart than this many times the median bar width belong to different stretches:
// a pair in one row is one stretch.
constexpr double STRETCH_GAP_BARS = 4;
constexpr int MIN_CONTRAST = 40;

unsigned char paper_level(const cv::Mat& grey) {
    cv::Mat hist;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&grey, 1, channels, cv::Mat(), hist, 1, bins, ranges);
    const double wanted = PAPER_SHARE * static_cast<double>(grey.total());
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += hist.at<float>(level);
        if (seen >= wanted) return static_cast<unsigned char>(level);
    }
    return 255;
}

bool is_linear_read(const RawResult& r) {
    return is_linear(r.type_name) && r.polygon && !r.polygon->empty();
}

// The columns a linear read's bars stand in, from its first bar's left edge to its last bar's
// right edge.
cv::Range columns_of(const RawResult& r, int width) {
    const auto [left, right] = std::minmax_element(
        r.polygon->begin(), r.polygon->end(),
        [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    const int from = std::clamp(cvFloor(left->x), 0, width);
    const int to = std::clamp(cvCeil(right->x) + 1, from, width);
    return {from, to};
}

bool known(const std::vector<RawResult>& all, const RawResult& r) {
    return std::any_of(all.begin(), all.end(), [&](const RawResult& a) {
        return a.data == r.data && a.type_name == r.type_name;
    });
}

// The dark runs of the middle of an image of upright bars, as [first column, last column + 1).
std::vector<cv::Range> bars_of(const cv::Mat& region) {
    const int rows = std::max(1, static_cast<int>(region.rows * MIDDLE_ROWS));
    cv::Mat profile;
    cv::reduce(region.rowRange((region.rows - rows) / 2, (region.rows + rows) / 2), profile, 0,
               cv::REDUCE_AVG, CV_32F);
    double darkest = 0, lightest = 0;
    cv::minMaxLoc(profile, &darkest, &lightest);
    std::vector<cv::Range> bars;
    if (lightest - darkest < MIN_CONTRAST) return bars;
    const float split = static_cast<float>((darkest + lightest) / 2);
    const float* p = profile.ptr<float>(0);
    for (int x = 0; x < profile.cols;) {
        if (p[x] >= split) {
            ++x;
            continue;
        }
        const int from = x;
        while (x < profile.cols && p[x] < split) ++x;
        bars.emplace_back(from, x);
    }
    return bars;
}

// The columns of each symbol a stretch of bars holds, from its first bar to its last: a stretch
// of one symbol's bars, or of two symbols' in one row, parted after the first's last bar.
std::vector<cv::Range> symbols_in(const std::vector<cv::Range>& bars) {
    std::vector<cv::Range> out;
    if (bars.size() < 2) return out;
    std::vector<int> widths;
    for (const cv::Range& b : bars) widths.push_back(b.size());
    std::nth_element(widths.begin(), widths.begin() + static_cast<long>(widths.size() / 2),
                     widths.end());
    const double gap_limit = STRETCH_GAP_BARS * std::max(1, widths[widths.size() / 2]);
    for (std::size_t from = 0; from < bars.size();) {
        std::size_t to = from + 1;
        while (to < bars.size() && bars[to].start - bars[to - 1].end <= gap_limit) ++to;
        const int count = static_cast<int>(to - from);
        const int start = bars[from].start, end = bars[to - 1].end;
        for (const int first : SYMBOL_BARS) {
            if (count == first) out.emplace_back(start, end);
            for (const int second : SYMBOL_BARS) {
                const std::size_t at = from + static_cast<std::size_t>(first) - 1;
                if (count == first + second) {
                    out.emplace_back(start, bars[at].end);
                    out.emplace_back(bars[at + 1].start, end);
                } else if (count == first + second - 1) {
                    // Touching: the first's last bar and the second's first are one.
                    const int middle = (bars[at].start + bars[at].end) / 2;
                    out.emplace_back(start, middle);
                    out.emplace_back(middle, end);
                }
            }
        }
        from = to;
    }
    return out;
}

}  // namespace

std::vector<RawResult> read_split_pair(const cv::Mat& region, const ZxingEngine& zxing,
                                       const ZxingRead& read,
                                       const std::function<bool(const cv::Mat&)>& afford) {
    std::vector<RawResult> found;
    ZxingRead pair_read = read;
    std::erase_if(pair_read.formats, [](std::string_view f) {
        return f != "EAN13" && f != "EAN8" && f != "UPCA";
    });
    if (region.empty() || pair_read.formats.empty()) return found;
    const std::vector<cv::Range> symbols = symbols_in(bars_of(region));
    if (symbols.empty()) return found;
    const Squeezed lines = squeezed(region, SPLIT_LINES);
    const cv::Scalar paper(paper_level(region));
    for (const cv::Range& keep : symbols) {
        cv::Mat alone(lines.image.size(), lines.image.type(), paper);
        lines.image.colRange(keep).copyTo(alone.colRange(keep));
        if (!afford(alone)) break;
        for (RawResult& r : unsqueezed(zxing(alone, pair_read), lines.line_height))
            if (!known(found, r)) found.push_back(std::move(r));
    }
    return found;
}

std::vector<RawResult> read_beside_bars(const cv::Mat& region, const std::vector<RawResult>& reads,
                                        const ZxingEngine& zxing, const ZxingRead& read,
                                        const std::function<bool(const cv::Mat&)>& afford) {
    std::vector<RawResult> added;
    if (region.empty() || !std::any_of(reads.begin(), reads.end(), is_linear_read)) return added;
    ZxingRead again = read;
    std::erase_if(again.formats, [](std::string_view f) { return !is_linear(f); });
    if (again.formats.empty()) return added;
    const cv::Scalar paper(paper_level(region));
    cv::Mat painted = region.clone();
    std::vector<RawResult> to_paint(reads);
    for (int pass = 0; pass < REREADS; ++pass) {
        for (const RawResult& r : to_paint)
            if (is_linear_read(r)) {
                const cv::Range cols = columns_of(r, painted.cols);
                if (!cols.empty()) painted.colRange(cols).setTo(paper);
            }
        if (!afford(painted)) break;
        std::vector<RawResult> fresh;
        for (RawResult& r : zxing(painted, again))
            if (!known(reads, r) && !known(added, r)) fresh.push_back(std::move(r));
        if (fresh.empty()) break;
        added.insert(added.end(), fresh.begin(), fresh.end());
        to_paint = std::move(fresh);
    }
    return added;
}

}  // namespace quorvel
