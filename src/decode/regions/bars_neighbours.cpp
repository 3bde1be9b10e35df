#include "decode/regions/bars_neighbours.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace quorvel {

namespace {

// The region is painted and read again at most this many times.
constexpr int REREADS = 2;
// The paper's brightness: this share of the region's pixels is darker.
constexpr double PAPER_SHARE = 0.95;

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

}  // namespace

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
