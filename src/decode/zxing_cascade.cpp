/*
 * Runs up to six engine reads over one frame and ends with the first that finds something, going
 * from the whole frame to smaller, more enlarged centre crops. A Cascade object made for a single
 * call holds the result list that the reads share: read 1 fills it in two halves, and each later
 * read clears it first. Outlines are turned into frame pixels as they are stored, so finish() only
 * counts the list and moves it out. The frame counter decides which crop reads are tried.
 */
#include "decode/zxing_cascade.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "decode/preprocess.h"

namespace quorvel {

namespace {

// 5 × 5 Gaussian before Otsu; σ 0 lets OpenCV derive it from the size.
const cv::Size OTSU_BLUR_KERNEL{5, 5};

template <std::size_t N>
ZxingFormatSet intersect(const ZxingFormatSet& formats,
                         const std::array<std::string_view, N>& with) {
    ZxingFormatSet out;
    for (std::string_view f : formats)
        if (std::find(with.begin(), with.end(), f) != with.end()) out.push_back(f);
    return out;
}

// Where an engine image lies in the frame: positions there are divided by `scale` and moved by
// the crop's top-left corner.
struct Placement {
    cv::Point origin{0, 0};
    double scale = 1.0;
};
const Placement WHOLE_FRAME{};

// Divides before adding, because the origin is already in frame pixels. In a 640 × 480 frame the
// 60 % crop starts at (128, 96) and is enlarged twice, so (100, 40) in the engine image becomes
// (178, 116).
void map_to_frame(RawResult& result, const Placement& where) {
    if (!result.polygon) return;
    for (cv::Point2f& p : *result.polygon) {
        p.x = static_cast<float>(p.x / where.scale + where.origin.x);
        p.y = static_cast<float>(p.y / where.scale + where.origin.y);
    }
}

cv::Mat enlarge(const cv::Mat& image, double scale, int interpolation) {
    cv::Mat out;
    cv::resize(image, out, cv::Size(), scale, scale, interpolation);
    return out;
}

class Cascade {
  public:
    Cascade(const FrameInput& input, const ZxingEngine& engine) : input_(input), engine_(engine) {}

    EngineOutcome run() {
        const ZxingFormatSet formats = zxing_format_set(input_.code_types);
        // ZXing-C++ takes an empty format set as all formats, so no read may be made with nothing
        // switched on; the checks on the narrowed sets below have the same reason.
        if (formats.empty() || input_.frame.empty()) return {};

        if (read_whole_frame(formats) || input_.quick_look) return finish();

        const ZxingFormatSet dense = intersect(formats, DENSE_FORMATS);
        // Multiples of 3 try this crop and multiples of 5 the next one: frame 9 tries the first,
        // frame 10 the second, frame 15 both unless the first finds something, frame 7 neither.
        if (input_.frame_count % DENSE_CROP_EVERY_N_FRAMES == 0 && !dense.empty() &&
            read_dense_crop(dense))
            return finish();

        const ZxingFormatSet super_zoom = intersect(formats, SUPER_ZOOM_FORMATS);
        if (input_.frame_count % SUPER_ZOOM_EVERY_N_FRAMES == 0 && !super_zoom.empty())
            read_super_zoom_crop(super_zoom);
        return finish();
    }

  private:
    // Reads 1 to 3 on the colour frame. Read 1 lets the engine down-scale, but only for the
    // matrix formats: linear ones get the same read without it.
    bool read_whole_frame(const ZxingFormatSet& formats) {
        ZxingFormatSet matrix, linear;
        for (std::string_view f : formats) (is_linear(f) ? linear : matrix).push_back(f);
        results_.clear();
        // Both halves run even when the first finds something, and add() keeps what is held, so a
        // QR code and an EAN-13 in one frame are both returned.
        if (!matrix.empty())
            add(input_.frame, WHOLE_FRAME,
                {WHOLE_FRAME_READ, matrix, true, true, ZxingBinariser::EngineDefault});
        if (!linear.empty())
            add(input_.frame, WHOLE_FRAME,
                {WHOLE_FRAME_READ, linear, true, false, ZxingBinariser::EngineDefault});
        if (!results_.empty()) return true;
        if (input_.quick_look) return false;

        if (call(input_.frame, WHOLE_FRAME,
                 {WHOLE_FRAME_PLAIN_READ, formats, true, false, ZxingBinariser::EngineDefault}))
            return true;
        return call(
            input_.frame, WHOLE_FRAME,
            {WHOLE_FRAME_LOCAL_AVERAGE_READ, formats, true, false, ZxingBinariser::LocalAverage});
    }

    // Reads 4 and 5: the centre 60 % of the grey frame, enlarged twice, sharpened or binarised.
    bool read_dense_crop(const ZxingFormatSet& dense) {
        const cv::Mat grey = to_grey(input_.frame);
        const cv::Rect crop = centre_crop(grey.size(), DENSE_CROP_FRACTION);
        // A frame side of one pixel gives a crop side of 0, and cv::resize throws on an empty
        // image.
        if (crop.empty()) return false;
        const Placement where{crop.tl(), DENSE_CROP_SCALE};
        const cv::Mat enlarged = enlarge(grey(crop), DENSE_CROP_SCALE, cv::INTER_CUBIC);

        if (call(sharpen(enlarged), where,
                 {DENSE_CROP_SHARPENED_READ, dense, true, false, ZxingBinariser::LocalAverage}))
            return true;

        cv::Mat blurred;
        // Starts again from the enlarged crop, not the sharpened one, so that edges exaggerated by
        // sharpening do not reach the threshold. The blur keeps the size, so `where` still fits.
        cv::GaussianBlur(enlarged, blurred, OTSU_BLUR_KERNEL, 0);
        return call(otsu_binarise(blurred), where,
                    {DENSE_CROP_OTSU_READ, dense, true, false, ZxingBinariser::GlobalHistogram});
    }

    // Read 6: the centre 30 % of the colour frame, enlarged four times, grey, strong CLAHE.
    bool read_super_zoom_crop(const ZxingFormatSet& super_zoom) {
        const cv::Rect crop = centre_crop(input_.frame.size(), SUPER_ZOOM_CROP_FRACTION);
        if (crop.empty()) return false;
        const cv::Mat enlarged =
            enlarge(input_.frame(crop), SUPER_ZOOM_CROP_SCALE, cv::INTER_LANCZOS4);
        const cv::Mat contrast = apply_clahe(to_grey(enlarged), SUPER_ZOOM_CLAHE_CLIP_LIMIT);
        return call(contrast, {crop.tl(), SUPER_ZOOM_CROP_SCALE},
                    {SUPER_ZOOM_READ, super_zoom, true, false, ZxingBinariser::LocalAverage});
    }

    // One engine call whose results replace those of the read before.
    bool call(const cv::Mat& image, const Placement& where, const ZxingRead& read) {
        results_.clear();
        return add(image, where, read);
    }

    // One engine call whose results join those already held (the two halves of read 1).
    bool add(const cv::Mat& image, const Placement& where, const ZxingRead& read) {
        std::vector<RawResult> found = engine_(image, read);
        for (RawResult& r : found) {
            map_to_frame(r, where);
            r.pass = read.read;
            results_.push_back(std::move(r));
        }
        // Moving the elements out leaves the vector's length, so this still tells whether this
        // call found anything, whatever results_ held before.
        return !found.empty();
    }

    EngineOutcome finish() {
        EngineOutcome outcome;
        // Counted before the move, which empties the list.
        outcome.read_count = static_cast<int>(results_.size());
        outcome.results = std::move(results_);
        return outcome;
    }

    // References, not copies: both must outlive the object, which holds because run_zxing_cascade
    // builds and uses it within one expression.
    const FrameInput& input_;
    const ZxingEngine& engine_;
    std::vector<RawResult> results_;
};

}  // namespace

bool is_linear(std::string_view format) {
    for (const ZxingFormatRow& row : ZXING_FORMAT_TABLE)
        if (row.format == format) return row.linear;
    return false;
}

ZxingFormatSet zxing_format_set(const CodeTypeSwitches& code_types) {
    ZxingFormatSet formats;
    // The views point at the table's string literals, so the set stays valid after the switches
    // are gone.
    for (const ZxingFormatRow& row : ZXING_FORMAT_TABLE)
        if (code_types[row.display_name]) formats.push_back(row.format);
    return formats;
}

cv::Rect centre_crop(cv::Size frame_size, double fraction) {
    const int height = static_cast<int>(frame_size.height * fraction);
    const int width = static_cast<int>(frame_size.width * fraction);
    return {(frame_size.width - width) / 2, (frame_size.height - height) / 2, width, height};
}

EngineOutcome run_zxing_cascade(const FrameInput& input, const ZxingEngine& engine) {
    return Cascade(input, engine).run();
}

}  // namespace quorvel
