/*
 * Cuts a frame step's input to its scan area and moves coordinates between the two pixel systems.
 * Everything going in is shifted by minus the crop's origin, every outline coming out by plus the
 * same origin: with the origin at (200, 100), a corner at (250, 130) is (50, 30) to the engines
 * and returns as (250, 130).
 */
#include "decode/area_crop.h"

#include <algorithm>

namespace quorvel {

namespace {

cv::Mat cropped(const cv::Mat& image, const cv::Rect& pixels) {
    // The processed frame may be empty and then passes through as it is.
    if (image.empty() || image.cols < pixels.br().x || image.rows < pixels.br().y) return image;
    // A copy of its own: worker processes and some engines want continuous rows.
    return image(pixels).clone();
}

}  // namespace

AreaCrop crop_to_scan_area(const FrameInput& input) {
    AreaCrop crop{input, {}};
    crop.input.scan_area.reset();
    if (!input.scan_area || input.frame.empty()) return crop;
    const cv::Rect pixels = scan_area_pixels(*input.scan_area, input.frame.size());
    crop.origin = pixels.tl();
    crop.input.frame = cropped(input.frame, pixels);
    crop.input.processed = cropped(input.processed, pixels);
    const cv::Point back = -crop.origin;
    for (Polygon& outline : crop.input.skip_outlines) move_outline(outline, back);
    auto& held = crop.input.held_spots;
    // The spots are tested while still in whole-frame pixels, as the rectangle is, so this has to
    // come before the shift below.
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const Polygon& spot) {
                                  return !cv::Rect2f(pixels).contains(centre_of(spot));
                              }),
               held.end());
    for (Polygon& spot : held) move_outline(spot, back);
    return crop;
}

ReadsEmitter AreaCrop::back_to_frame(const ReadsEmitter& emit) const {
    // A crop that begins at the frame's corner, or no crop at all, needs no shift.
    if (origin == cv::Point()) return emit;
    return [emit, origin = origin](AdapterReads reads) {
        for (RawResult& result : reads.outcome.results)
            if (result.polygon) move_outline(*result.polygon, origin);
        emit(std::move(reads));
    };
}

}  // namespace quorvel
