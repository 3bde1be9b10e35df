#pragma once

#include <functional>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <vector>

#include "model/raw_result.h"

// Codes printed light on dark. Every engine looks for dark marks on light paper, so a symbol
// whose surroundings are darker than its light parts is given to them inverted. The decision is
// taken place by place from the levels around each symbol, never by reading a whole frame twice.

namespace quorvel {

// At most this many places of a frame are read inverted: each costs the engines a read of it.
inline constexpr std::size_t MAX_LIGHT_ON_DARK_PLACES = 4;

// Whether the quiet zone of the symbol the 8-bit grey `region` holds lies on the dark side of its
// levels: for a matrix, the region's edges; for upright `bars`, the widest run across the bars
// short of the region's ends (the region may reach past a dark label onto a light table).
bool light_on_dark(const cv::Mat& region, bool bars = false);

// The 8-bit `image` with dark and light swapped.
cv::Mat inverted(const cv::Mat& image);

// Places of the 8-bit grey `frame` that look like a code printed light on dark: a patch of dense
// edges whose surroundings are about as dark as its darkest parts. Upright boxes in frame pixels,
// quiet zone included, largest first.
std::vector<cv::Rect> light_on_dark_places(const cv::Mat& frame);

// Reads every light-on-dark place of the grey `frame` inverted with `read`, whose positions are
// in pixels of the image it was given; the results' positions are the frame's. A place holding
// the middle of a symbol the engine already read there, `read_already`, is not read again: its
// edges and dark finder parts only looked like a light-on-dark symbol's.
using ImageRead = std::function<std::vector<RawResult>(const cv::Mat& grey)>;
std::vector<RawResult> read_light_on_dark(const cv::Mat& frame, const ImageRead& read,
                                          const std::vector<RawResult>& read_already = {});

}  // namespace quorvel
