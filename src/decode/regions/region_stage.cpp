#include "decode/regions/region_stage.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <optional>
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

// A matrix region the engine could not read is read once more steepened by an unsharp mask about
// a module wide once enlarged.
constexpr double REGION_CRISP_SIGMA_PX = 3.0;

// A bars region with a band of rows this share of its height that no read covers has room for
// another symbol stacked beside those read (labels one above the other, bars parallel), which
// ZBar, with its own binarisation, is asked to read too.
constexpr double STACK_FREE_SHARE = 0.2;

// The share of the straightened region's height in the widest band of rows that no read's
// outline reaches.
double widest_free_band(const std::vector<RawResult>& reads, int rows) {
    std::vector<std::pair<float, float>> covered;
    for (const RawResult& r : reads)
        if (r.polygon && !r.polygon->empty()) {
            const auto [low, high] = std::minmax_element(
                r.polygon->begin(), r.polygon->end(),
                [](const cv::Point2f& a, const cv::Point2f& b) { return a.y < b.y; });
            covered.emplace_back(low->y, high->y);
        }
    std::sort(covered.begin(), covered.end());
    float free_from = 0, widest = 0;
    for (const auto& [top, bottom] : covered) {
        widest = std::max(widest, top - free_from);
        free_from = std::max(free_from, bottom);
    }
    widest = std::max(widest, static_cast<float>(rows) - free_from);
    return rows > 0 ? widest / static_cast<float>(rows) : 0;
}

// ZBar's read of a squeezed region: its outline is the upright box of the points where its scan
// lines decoded the symbol, and each line stands for a band of the region's rows, so the box
// spans its lines' bands. ZBar gives some reads (an ITF decoded in one direction only) as the
// single point where decoding ended; the lines mirrored give the other end.
std::vector<RawResult> zbar_read_of_lines(const cv::Mat& lines,
                                          const RegionEngines::ZbarEngine& zbar) {
    std::vector<RawResult> reads = zbar(lines);
    std::optional<std::vector<RawResult>> mirrored;
    for (RawResult& r : reads) {
        if (!r.polygon || r.polygon->size() != 4) continue;
        Polygon& box = *r.polygon;  // left top, right top, right bottom, left bottom
        if (box[0].x == box[1].x) {
            if (!mirrored) {
                cv::Mat flipped;
                cv::flip(lines, flipped, 1);
                mirrored = zbar(continuous(flipped));
            }
            for (const RawResult& m : *mirrored) {
                if (m.data != r.data || m.type_name != r.type_name || !m.polygon) continue;
                for (const cv::Point2f& p : *m.polygon) {
                    const float x = static_cast<float>(lines.cols - 1) - p.x;
                    box[0].x = box[3].x = std::min(box[0].x, x);
                    box[1].x = box[2].x = std::max(box[1].x, x);
                }
                break;
            }
        }
        box[0].y -= 0.5f, box[1].y -= 0.5f, box[2].y += 0.5f, box[3].y += 0.5f;
    }
    return reads;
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
    for (const RegionProposal& proposal :
         propose_regions(grey, input.skip_outlines, input.held_spots)) {
        const RectifiedRegion region = rectify_region(grey, proposal);
        if (region.image.empty()) continue;
        if (!afford(region.image)) break;

        const std::size_t before = outcome.results.size();
        const auto unread = [&] { return outcome.results.size() == before; };
        std::vector<RawResult> reads =
            proposal.kind == RegionKind::Matrix
                ? read_matrix_neighbours(region.image, engines.zxing, read, afford)
                : engines.zxing(region.image, read);
        const bool room_for_more =
            widest_free_band(reads, region.image.rows) >= STACK_FREE_SHARE;
        keep(std::move(reads), Engine::ZXing, region, outcome.results);
        if (unread() && proposal.kind == RegionKind::Matrix) {
            const cv::Mat stretched = crisp(region.image, REGION_CRISP_SIGMA_PX);
            if (afford(stretched))
                keep(engines.zxing(stretched, read), Engine::ZXing, region, outcome.results);
        }
        if (unread() && stack_wanted && proposal.kind == RegionKind::Bars)
            if (const auto level = rows_levelled(region); level && afford(level->image))
                keep(engines.zxing(level->image, stack_read), Engine::ZXing, *level,
                     outcome.results);
        if ((unread() || room_for_more) && zbar_wanted && proposal.kind == RegionKind::Bars) {
            const Squeezed lines = squeezed(region.image, ZBAR_LINES);
            if (afford(lines.image)) {
                const std::size_t from = outcome.results.size();
                keep(unsqueezed(zbar_read_of_lines(continuous(lines.image), engines.zbar),
                                lines.line_height),
                     Engine::ZBar, region, outcome.results);
                mark_quiet_zones(grey, outcome.results, from);
            }
        }
    }
    outcome.read_count = static_cast<int>(outcome.results.size());
    return outcome;
}

}  // namespace quorvel
