#include "decode/regions/matrix_neighbours.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "decode/preprocess.h"

namespace quorvel {

namespace {

// Each symbol read is painted over and the region read again at most this many times.
constexpr int REREADS = 3;
// A painted symbol grows by this share of its size, so that none of its edges is left to be
// taken for part of a neighbour.
constexpr float PAINT_GROWTH = 0.08f;
// The paper's brightness: this share of the region's pixels is darker. The ink's: this share
// is darker still.
constexpr double PAPER_SHARE = 0.95;
constexpr double INK_SHARE = 0.02;
// Modules are told from paper halfway between the two; where they differ by less than this,
// there is no print to split.
constexpr int MIN_INK_CONTRAST = 48;
// Modules are joined into blobs across gaps narrower than this many modules; symbols printed
// two modules apart or more stay apart.
constexpr double JOIN_MODULES = 1.5;
// A blob is symbol-sized from this many modules on its shorter side (the smallest Data Matrix
// has 10, a rectangular one 8).
constexpr double MIN_SYMBOL_MODULES = 7;
// A blob read on its own keeps this much of its surroundings and gets this much paper around it.
constexpr double BLOB_MARGIN_MODULES = 0.5;
constexpr double QUIET_ZONE_MODULES = 4;
// A blob the engine cannot read is read again steepened by an unsharp mask this wide: narrow
// enough to part the modules of a symbol two or three pixels a module; and if that fails, this
// much enlarged.
constexpr double BLOB_CRISP_SIGMA_PX = 1.5;
constexpr float BLOB_ENLARGEMENT = 2;
// A matrix symbol is square or a rectangle up to 1:3 (Data Matrix 16 × 48); longer blobs are
// lines of print, which are no symbols and not worth an engine call each.
constexpr double MAX_SYMBOL_ASPECT = 3.2;
// A matrix symbol is about half ink; a word of print, whose letters join into a blob of symbol
// size, is far less.
constexpr double MIN_SYMBOL_INK = 0.4;
constexpr double MAX_SYMBOL_INK = 0.75;
// Runs shorter than this are edge noise, not modules.
constexpr int MIN_RUN_PX = 2;

unsigned char level_below(const cv::Mat& grey, double share) {
    cv::Mat hist;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&grey, 1, channels, cv::Mat(), hist, 1, bins, ranges);
    const double wanted = share * static_cast<double>(grey.total());
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += hist.at<float>(level);
        if (seen >= wanted) return static_cast<unsigned char>(level);
    }
    return 255;
}

void paint_over(cv::Mat& image, const Polygon& outline, unsigned char level) {
    if (outline.size() < 3) return;
    const cv::Point2f centre = centre_of(outline);
    std::vector<cv::Point> grown;
    for (const cv::Point2f& p : outline) {
        const cv::Point2f q = centre + (p - centre) * (1 + 2 * PAINT_GROWTH);
        grown.emplace_back(cvRound(q.x), cvRound(q.y));
    }
    cv::fillConvexPoly(image, grown, cv::Scalar(level));
}

unsigned char paper_level(const cv::Mat& grey) { return level_below(grey, PAPER_SHARE); }

// Clears what dark reaches the region's edge: the background around a label, which would join
// every symbol on it into one blob and whose runs are no modules, or a symbol cut off, which no
// engine reads.
void clear_edge(cv::Mat& dark) {
    cv::Mat labels;
    const int count = cv::connectedComponents(dark, labels, 8, CV_32S);
    std::vector<unsigned char> at_edge(static_cast<std::size_t>(count), 0);
    const auto mark = [&](int y, int x) { at_edge[static_cast<std::size_t>(labels.at<int>(y, x))] = 1; };
    for (int x = 0; x < dark.cols; ++x) {
        mark(0, x);
        mark(dark.rows - 1, x);
    }
    for (int y = 0; y < dark.rows; ++y) {
        mark(y, 0);
        mark(y, dark.cols - 1);
    }
    at_edge[0] = 0;
    for (int y = 0; y < dark.rows; ++y) {
        unsigned char* row = dark.ptr<unsigned char>(y);
        const int* label = labels.ptr<int>(y);
        for (int x = 0; x < dark.cols; ++x)
            if (at_edge[static_cast<std::size_t>(label[x])]) row[x] = 0;
    }
}

// The bounding boxes of the blobs of a binary image.
std::vector<cv::Rect> blob_boxes(const cv::Mat& binary) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    std::vector<cv::Rect> boxes;
    for (int label = 1; label < count; ++label)
        boxes.emplace_back(stats.at<int>(label, cv::CC_STAT_LEFT),
                           stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH),
                           stats.at<int>(label, cv::CC_STAT_HEIGHT));
    return boxes;
}

// Boxes that overlap joined into one, until none does. A region of print holds hundreds of
// boxes: each pass finds the overlaps of boxes sorted from the left, joins each group at once,
// and the next pass looks again at what the joined boxes now cover.
std::vector<cv::Rect> join_overlapping(std::vector<cv::Rect> boxes) {
    for (std::size_t before = 0; boxes.size() != before;) {
        before = boxes.size();
        std::sort(boxes.begin(), boxes.end(),
                  [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
        std::vector<std::size_t> group(boxes.size());
        for (std::size_t i = 0; i < group.size(); ++i) group[i] = i;
        const auto root = [&](std::size_t i) {
            while (group[i] != i) i = group[i] = group[group[i]];
            return i;
        };
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size() && boxes[j].x < boxes[i].br().x; ++j)
                if ((boxes[i] & boxes[j]).area() > 0) group[root(j)] = root(i);
        std::vector<cv::Rect> joined;
        std::vector<std::ptrdiff_t> slot(boxes.size(), -1);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const std::size_t r = root(i);
            if (slot[r] < 0) {
                slot[r] = static_cast<std::ptrdiff_t>(joined.size());
                joined.push_back(boxes[i]);
            } else {
                joined[static_cast<std::size_t>(slot[r])] |= boxes[i];
            }
        }
        boxes = std::move(joined);
    }
    return boxes;
}

// Places a read made in `image` at `offset` within the region.
void shift(std::vector<RawResult>& reads, cv::Point2f offset) {
    for (RawResult& r : reads)
        if (r.polygon)
            for (cv::Point2f& p : *r.polygon) p += offset;
}

void count_runs(const cv::Mat& dark, std::vector<int>& counts) {
    for (int y = 0; y < dark.rows; ++y) {
        const unsigned char* row = dark.ptr<unsigned char>(y);
        int run = 1;
        for (int x = 1; x <= dark.cols; ++x) {
            if (x < dark.cols && row[x] == row[x - 1]) {
                ++run;
                continue;
            }
            if (run >= MIN_RUN_PX) ++counts[static_cast<std::size_t>(run)];
            run = 1;
        }
    }
}

// The most common length of the runs of one colour along the rows and the columns: one module.
double module_px(const cv::Mat& dark) {
    std::vector<int> counts(static_cast<std::size_t>(std::max(dark.cols, dark.rows)) + 1, 0);
    count_runs(dark, counts);
    count_runs(dark.t(), counts);
    const auto peak = std::max_element(counts.begin(), counts.end());
    return *peak > 0 ? static_cast<double>(peak - counts.begin()) : 0;
}

// Adds what `reads` found that `all` lacks; returns how many.
std::size_t add_new(std::vector<RawResult>& all, std::vector<RawResult> reads) {
    std::size_t added = 0;
    for (RawResult& r : reads) {
        const bool known = std::any_of(all.begin(), all.end(), [&](const RawResult& a) {
            return a.data == r.data && a.type_name == r.type_name;
        });
        if (known) continue;
        all.push_back(std::move(r));
        ++added;
    }
    return added;
}

bool read_inside(const std::vector<RawResult>& all, const cv::Rect& blob) {
    return std::any_of(all.begin(), all.end(), [&](const RawResult& r) {
        if (!r.polygon || r.polygon->empty()) return false;
        const cv::Point2f centre = centre_of(*r.polygon);
        return blob.contains(cv::Point(cvRound(centre.x), cvRound(centre.y)));
    });
}

}  // namespace

SymbolBlobs symbol_blobs(const cv::Mat& region) {
    if (region.empty() || region.type() != CV_8UC1) return {};
    // Halfway between ink and paper rather than a split of the whole histogram: a region can
    // hold more background than label, and a blurred symbol more grey than black or white.
    const int paper = level_below(region, PAPER_SHARE), ink = level_below(region, INK_SHARE);
    if (paper - ink < MIN_INK_CONTRAST) return {};
    cv::Mat dark;
    cv::threshold(region, dark, (paper + ink) / 2, 255, cv::THRESH_BINARY_INV);
    clear_edge(dark);
    const double module = module_px(dark);
    if (module < MIN_RUN_PX) return {};
    const int join = std::max(3, cvRound(JOIN_MODULES * module));
    cv::Mat joined;
    cv::morphologyEx(dark, joined, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {join, join}));
    // Islands of modules inside a symbol's box belong to it.
    std::vector<cv::Rect> boxes = join_overlapping(blob_boxes(joined));
    const double min_side = MIN_SYMBOL_MODULES * module;
    std::erase_if(boxes, [&](const cv::Rect& b) {
        const int shorter = std::min(b.width, b.height), longer = std::max(b.width, b.height);
        if (shorter < min_side || longer > MAX_SYMBOL_ASPECT * shorter) return true;
        const double ink = cv::countNonZero(dark(b)) / static_cast<double>(b.area());
        return ink < MIN_SYMBOL_INK || ink > MAX_SYMBOL_INK;
    });
    if (boxes.size() < 2) return {};
    std::sort(boxes.begin(), boxes.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
    const int margin = cvRound(BLOB_MARGIN_MODULES * module);
    for (cv::Rect& b : boxes) {
        b.x -= margin;
        b.y -= margin;
        b.width += 2 * margin;
        b.height += 2 * margin;
        b &= cv::Rect(0, 0, region.cols, region.rows);
    }
    return {boxes, module};
}

std::vector<RawResult> read_matrix_neighbours(const cv::Mat& region, const ZxingEngine& zxing,
                                              const ZxingRead& read,
                                              const std::function<bool(const cv::Mat&)>& afford) {
    std::vector<RawResult> all = zxing(region, read);
    // Only matrix symbols are looked for again: a linear read's outline covers a few rows of its
    // bars, and what painting it leaves would read as a part of it.
    ZxingRead again_read = read;
    std::erase_if(again_read.formats, is_linear);
    if (again_read.formats.empty()) return all;
    const auto is_matrix = [](const RawResult& r) { return !is_linear(r.type_name); };
    const unsigned char paper = paper_level(region);

    cv::Mat painted;
    for (int again = 0; again < REREADS && std::any_of(all.begin(), all.end(), is_matrix);
         ++again) {
        if (painted.empty()) painted = region.clone();
        for (const RawResult& r : all)
            if (r.polygon && is_matrix(r)) paint_over(painted, *r.polygon, paper);
        if (!afford(painted) || add_new(all, zxing(painted, again_read)) == 0) break;
    }

    const SymbolBlobs blobs = symbol_blobs(region);
    const int quiet = cvRound(QUIET_ZONE_MODULES * blobs.module_px);
    for (const cv::Rect& blob : blobs.boxes) {
        if (read_inside(all, blob)) continue;
        cv::Mat alone;
        cv::copyMakeBorder(region(blob), alone, quiet, quiet, quiet, quiet, cv::BORDER_CONSTANT,
                           cv::Scalar(paper));
        if (!afford(alone)) break;
        const cv::Point2f offset(static_cast<float>(blob.x - quiet),
                                 static_cast<float>(blob.y - quiet));
        std::vector<RawResult> reads = zxing(alone, again_read);
        if (reads.empty()) {
            // A small blurred symbol's modules run together until its edges are steepened.
            const cv::Mat steep = crisp(alone, BLOB_CRISP_SIGMA_PX);
            if (!afford(steep)) break;
            reads = zxing(steep, again_read);
        }
        if (reads.empty()) {
            cv::Mat larger;
            cv::resize(alone, larger, {}, BLOB_ENLARGEMENT, BLOB_ENLARGEMENT, cv::INTER_LINEAR);
            if (!afford(larger)) break;
            reads = zxing(larger, again_read);
            for (RawResult& r : reads)
                if (r.polygon)
                    for (cv::Point2f& p : *r.polygon) p *= 1 / BLOB_ENLARGEMENT;
        }
        shift(reads, offset);
        add_new(all, std::move(reads));
    }
    return all;
}

}  // namespace quorvel
