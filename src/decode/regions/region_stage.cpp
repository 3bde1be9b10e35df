#include "decode/regions/region_stage.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "decode/preprocess.h"
#include "decode/quiet_zone.h"
#include "decode/regions/matrix_neighbours.h"
#include "decode/regions/region_proposals.h"
#include "decode/regions/region_rectify.h"

namespace quorvel {

namespace {

// ZBar scans every line of an image. Bars look the same all along, so a region squeezed to this
// many lines reads as well, with noise averaged away, at a fraction of the cost.
constexpr int ZBAR_LINES = 64;

// A matrix region the engine could not read is read once more with its contrast stretched and
// its edges steepened (an unsharp mask about a module wide once enlarged): small matrix codes
// come out of the camera blurred and flat, and the engine's binariser gives up on them.
constexpr double CRISP_SIGMA_PX = 3.0;
constexpr double CRISP_AMOUNT = 1.5;

cv::Mat crisp(const cv::Mat& grey) {
    cv::Mat stretched, blurred, out;
    cv::normalize(grey, stretched, 0, 255, cv::NORM_MINMAX);
    cv::GaussianBlur(stretched, blurred, {0, 0}, CRISP_SIGMA_PX);
    cv::addWeighted(stretched, 1 + CRISP_AMOUNT, blurred, -CRISP_AMOUNT, 0, out);
    return out;
}

// ZBar checks no quiet zone. A short ITF it read in a region is marked where its ends show one,
// looked at along the bars of the frame straightened around the read: the region itself ends
// where the bars do.
constexpr double QUIET_ZONE_SLACK_MODULES = 3.0;

void mark_quiet_zones(const cv::Mat& grey, std::vector<RawResult>& found, std::size_t from) {
    for (std::size_t i = from; i < found.size(); ++i) {
        RawResult& r = found[i];
        if (r.engine != Engine::ZBar || !is_short_itf(r) || !r.polygon || r.polygon->size() != 4)
            continue;
        const double modules = itf_modules(r.data.size());
        const RectifiedRegion around = rectify_region(
            grey, bars_region_around(*r.polygon,
                                     (ITF_QUIET_ZONE_MODULES + QUIET_ZONE_SLACK_MODULES) / modules));
        if (around.image.empty()) continue;
        const Polygon inside = to_frame_pixels(*r.polygon, around.to_frame.inv());
        const cv::Rect box = cv::boundingRect(inside);
        r.quiet_zone = has_quiet_zone(around.image, inside, box.width / modules,
                                      ITF_QUIET_ZONE_MODULES);
    }
}

bool already_found(const std::vector<RawResult>& found, const RawResult& r) {
    return std::any_of(found.begin(), found.end(), [&](const RawResult& f) {
        return f.data == r.data && f.type_name == r.type_name;
    });
}

// Results of one engine call on a straightened region, placed in the frame.
void keep(std::vector<RawResult> results, Engine engine, const RectifiedRegion& region,
          std::vector<RawResult>& found) {
    for (RawResult& r : results) {
        if (already_found(found, r)) continue;
        if (r.polygon) r.polygon = to_frame_pixels(*r.polygon, region.to_frame);
        r.engine = engine;
        found.push_back(std::move(r));
    }
}

}  // namespace

EngineOutcome read_regions(const FrameInput& input, const RegionEngines& engines) {
    EngineOutcome outcome;
    const ZxingFormatSet formats = zxing_format_set(input.code_types);
    if (formats.empty() || input.frame.empty() || !engines.zxing) return outcome;
    const bool zbar_wanted = engines.zbar && std::any_of(formats.begin(), formats.end(), is_linear);
    // Linear formats are never read with down-scaling (the engine aborts on a linear symbol found
    // at two scales); the regions are brought to a good size here instead.
    const ZxingRead read{REGION_ZXING_READ, formats, true, false, ZxingBinariser::EngineDefault};
    // A stack in perspective keeps sloping rows once straightened, which its engine cannot follow.
    // Its start and stop patterns make it a bars region; print, a matrix one, is not tried.
    const bool stack_wanted = input.code_types["PDF417"];
    const ZxingRead stack_read{REGION_ZXING_READ, {"PDF417"}, true, false,
                               ZxingBinariser::EngineDefault};

    const cv::Mat grey = to_grey(input.frame);
    // Every engine call spends the pixels it reads from the frame's budget.
    double budget = REGION_PIXEL_BUDGET;
    const auto afford = [&budget](const cv::Mat& image) {
        budget -= static_cast<double>(image.total());
        return budget >= 0;
    };
    for (const RegionProposal& proposal : propose_regions(grey, input.skip_outlines, input.held_spots)) {
        const RectifiedRegion region = rectify_region(grey, proposal);
        if (region.image.empty()) continue;
        if (!afford(region.image)) break;

        const std::size_t before = outcome.results.size();
        const auto unread = [&] { return outcome.results.size() == before; };
        keep(proposal.kind == RegionKind::Matrix
                 ? read_matrix_neighbours(region.image, engines.zxing, read, afford)
                 : engines.zxing(region.image, read),
             Engine::ZXing, region, outcome.results);
        if (unread() && proposal.kind == RegionKind::Matrix) {
            const cv::Mat stretched = crisp(region.image);
            if (afford(stretched))
                keep(engines.zxing(stretched, read), Engine::ZXing, region, outcome.results);
        }
        if (unread() && stack_wanted && proposal.kind == RegionKind::Bars)
            if (const auto level = rows_levelled(region); level && afford(level->image))
                keep(engines.zxing(level->image, stack_read), Engine::ZXing, *level,
                     outcome.results);
        if (unread() && zbar_wanted && proposal.kind == RegionKind::Bars) {
            const Squeezed lines = squeezed(region.image, ZBAR_LINES);
            if (afford(lines.image)) {
                const std::size_t from = outcome.results.size();
                keep(unsqueezed(engines.zbar(continuous(lines.image)), lines.line_height),
                     Engine::ZBar, region, outcome.results);
                mark_quiet_zones(grey, outcome.results, from);
            }
        }
    }
    outcome.read_count = static_cast<int>(outcome.results.size());
    return outcome;
}

}  // namespace quorvel
