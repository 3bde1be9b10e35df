#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

#include "decode/regions/region_rectify.h"

namespace quorvel {

// Aztec and QR Code symbols seen at an angle: the engine's own detector extrapolates from the
// finder at the symbol's centre (Aztec) or corners (QR Code) and loses the outer modules once
// the far edge is markedly narrower than the near one. Here the finder is found first (the
// Aztec's nested rings, the QR Code's three finder squares), the region straightened from it,
// and the symbol's own outline then measured in that view to straighten it whole.
//
// Straightened views of the symbols found in the matrix `region` of the 8-bit `grey` frame, each
// upright with a quiet zone, warped once from the frame; best first. `aztec` and `qr` say which
// finders to look for.
std::vector<RectifiedRegion> tilted_symbols(const cv::Mat& grey, const RectifiedRegion& region,
                                            bool aztec, bool qr);

// The corners (clockwise from the top-left as it lies) of the symbol round `centre` in an image
// where it stands roughly upright: the outline of its modules closed across gaps of `join_px`,
// each side fitted as a line through the outline's points along it. Nothing when no outline of
// four sides is found round `centre`.
std::vector<cv::Point2f> upright_symbol_outline(const cv::Mat& grey, cv::Point2f centre,
                                                int join_px);

}  // namespace quorvel
