#include "decode/quiet_zone.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "model/symbology.h"

namespace quorvel {

namespace {

// An engine places a symbol's ends to within a module or so: the margin is looked at from this
// far beyond them.
constexpr double END_SLACK_MODULES = 1.5;
// Bars fainter than this (grey levels between the darkest bar and the lightest space) say nothing.
constexpr int MIN_CONTRAST = 20;
// Lines looked along, as shares of the outline's extent across them; most must show the margin.
constexpr std::array<double, 3> LINES = {0.25, 0.5, 0.75};
constexpr int LINES_NEEDED = 2;
// A read of a single line may be a chord across a turned symbol, which leaves the symbol through
// its top and bottom and so sees white beyond its ends: the outline must reach across the bars
// for this many modules.
constexpr double MIN_ACROSS_MODULES = 2.0;
// An outline that gives less than a pixel a module is not the extent of the bars (ZBar now and
// then places a read at a single point).
constexpr double MIN_MODULE_PX = 1.0;

// One line of the picture as a row of pixels: a row, or a column turned into one.
bool margin_on_line(const cv::Mat& line, int start, int end, double module_px, double modules) {
    const int reach = static_cast<int>(std::ceil(modules * module_px));
    const int slack = static_cast<int>(std::ceil(END_SLACK_MODULES * module_px));
    if (start - reach < 0 || end + reach >= line.cols || end <= start) return false;
    double low = 0, high = 0;
    cv::minMaxLoc(line.colRange(start, end + 1), &low, &high);
    if (high - low < MIN_CONTRAST) return false;
    const double middle = (low + high) / 2;
    const auto clear = [&](int from, int to) {
        if (to <= from) return true;
        double darkest = 0;
        cv::minMaxLoc(line.colRange(from, to), &darkest);
        return darkest > middle;
    };
    return clear(start - reach, start - slack) && clear(end + slack + 1, end + reach + 1);
}

constexpr double ITF_MODULES_PER_DIGIT = 8.0;
constexpr double ITF_MODULES_FIXED = 8.5;

}  // namespace

bool is_short_itf(const RawResult& read) {
    return read.symbology == Symbology::ITF && read.data.size() < SHORT_ITF_BELOW;
}

double itf_modules(std::size_t digits) {
    return ITF_MODULES_PER_DIGIT * static_cast<double>(digits) + ITF_MODULES_FIXED;
}

bool has_quiet_zone(const cv::Mat& grey, const Polygon& outline, double module_px, double modules) {
    if (grey.empty() || outline.empty() || module_px < MIN_MODULE_PX) return false;
    const cv::Rect box = cv::boundingRect(outline);
    const bool along_rows = box.width >= box.height;
    if (std::min(box.width, box.height) < MIN_ACROSS_MODULES * module_px) return false;
    int passed = 0;
    for (double share : LINES) {
        if (along_rows) {
            const int y = box.y + static_cast<int>(share * (box.height - 1));
            if (y < 0 || y >= grey.rows) continue;
            passed += margin_on_line(grey.row(y), box.x, box.x + box.width - 1, module_px, modules);
        } else {
            const int x = box.x + static_cast<int>(share * (box.width - 1));
            if (x < 0 || x >= grey.cols) continue;
            const cv::Mat column = grey.col(x).t();
            passed += margin_on_line(column, box.y, box.y + box.height - 1, module_px, modules);
        }
    }
    return passed >= LINES_NEEDED;
}

}  // namespace quorvel
