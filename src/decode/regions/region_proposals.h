#pragma once

#include <array>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <vector>

#include "model/raw_result.h"

namespace quorvel {

// What a region looks like it holds: bars (linear codes and stacked ones such as PDF417), whose
// edges share one direction, or a matrix (QR Code, Data Matrix, Aztec), whose edges run both ways.
enum class RegionKind { Bars, Matrix };

// A place in the frame worth a closer read. The corners, in frame pixels, are the region's
// top-left, top-right, bottom-right and bottom-left once straightened; for bars, "across" (left to
// right) crosses the bars, so the straightened bars stand upright.
struct RegionProposal {
    RegionKind kind = RegionKind::Matrix;
    std::array<cv::Point2f, 4> corners;
    double score = 0;  // higher is read first
};

// At most this many proposals per frame: each costs engine reads.
inline constexpr std::size_t MAX_REGION_PROPOSALS = 8;

// A bars region around the quadrilateral (frame pixels) an engine gave for a barcode, grown on
// each side by `across_margin` of its width across the bars (the quiet zone the engines look
// for, or the rest of a symbol the engine found only part of). Its longer side is taken as
// across the bars.
inline constexpr double BARS_QUIET_ZONE_MARGIN = 0.12;
RegionProposal bars_region_around(const Polygon& outline,
                                  double across_margin = BARS_QUIET_ZONE_MARGIN);

// Dense-edge regions of an 8-bit grey frame, best first. A region whose centre lies inside one
// of `skip` (outlines of codes already read) is left out, unless it holds the centre of one of
// `held` (places where a read waits for another sighting): a label of several symbols is one
// region, and once one of them is read the others would never be seen again.
std::vector<RegionProposal> propose_regions(const cv::Mat& grey, const std::vector<Polygon>& skip,
                                            const std::vector<Polygon>& held = {});

}  // namespace quorvel
