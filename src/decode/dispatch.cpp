/*
 * Decides which adapters run on a frame and runs their engine halves one after another in the
 * calling thread. The table pairs each adapter with its two halves; read_frame walks the dispatch
 * order, asks dispatch_calls about each adapter, runs it through run_engine_half and emits the
 * outcome before the next one starts. The raw read counts of ZXing-C++ and ZBar feed back into
 * dispatch_calls, so both must stand before libdmtx in the order.
 */
#include "decode/dispatch.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "decode/opencv_barcode_adapter.h"
#include "decode/opencv_fallback_adapter.h"
#include "diagnostics/diagnostic_log.h"
#include "model/symbology.h"

#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif
#if QUORVEL_HAVE_LIBDMTX
#include "decode/libdmtx_adapter.h"
#endif
#if QUORVEL_HAVE_ZXING
#include "decode/pdf417_adapter.h"
#include "decode/regions/region_adapter.h"
#include "decode/regions/second_look.h"
#include "decode/zxing_adapter.h"
#endif

namespace quorvel {

Engine engine_of(AdapterId id) {
    switch (id) {
        case AdapterId::ZXing: return Engine::ZXing;
        case AdapterId::ZBar: return Engine::ZBar;
        case AdapterId::Libdmtx: return Engine::Libdmtx;
        case AdapterId::OpenCvFallback: return Engine::OpenCvQr;
        case AdapterId::Pdf417Decoder: return Engine::Pdf417Decoder;
        case AdapterId::OpenCvBarcode: return Engine::OpenCvBarcode;
        case AdapterId::Regions: return Engine::ZXing;
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // warn when a new adapter is left out.
    return Engine::ZXing;
}

std::string_view adapter_name(AdapterId id) {
    switch (id) {
        case AdapterId::ZXing: return "zxing";
        case AdapterId::ZBar: return "zbar";
        case AdapterId::Libdmtx: return "dmtx";
        case AdapterId::OpenCvFallback: return "opencv-fallback";
        case AdapterId::Pdf417Decoder: return "pdf417";
        case AdapterId::OpenCvBarcode: return "opencv-barcode";
        case AdapterId::Regions: return "regions";
    }
    return "unknown";
}

namespace {

// Checked at each call rather than when the table is built, so the table may be made before the
// detectors exist. Until then the throw becomes a failed outcome in run_engine_half and the other
// adapters still run.
OpenCvDetectors& existing(const std::unique_ptr<OpenCvDetectors>& detectors) {
    if (!detectors) throw std::logic_error("the OpenCV detectors are not initialised");
    return *detectors;
}

// ZXing-C++'s look at the places where OpenCV's barcode detector read something.
SecondLook second_look_for([[maybe_unused]] const EngineFlags& flags) {
#if QUORVEL_HAVE_ZXING
    if (flags.ZXING_AVAILABLE)
        return [](const cv::Mat& grey, const Polygon& outline, const CodeTypeSwitches& code_types) {
            return second_look(grey, outline, code_types, zxing_engine());
        };
#endif
    // An empty function: OpenCV's barcode adapter then gets no second look to call.
    return {};
}

}  // namespace

AdapterTable default_adapters(const std::unique_ptr<OpenCvDetectors>& detectors) {
    // Adapters left out of the build keep empty functions here, which run_engine_half answers with
    // an empty outcome.
    AdapterTable table{};
#if QUORVEL_HAVE_ZXING
    adapter_of(table, AdapterId::ZXing) = {read_with_zxing, type_zxing_reads};
    adapter_of(table, AdapterId::Pdf417Decoder) = {read_with_pdf417_decoder, type_pdf417_decoder_reads};
    adapter_of(table, AdapterId::Regions) = {read_with_regions, type_region_reads};
#endif
#if QUORVEL_HAVE_ZBAR
    adapter_of(table, AdapterId::ZBar) = {read_with_zbar, type_zbar_reads};
#endif
#if QUORVEL_HAVE_LIBDMTX
    adapter_of(table, AdapterId::Libdmtx) = {read_with_libdmtx, type_libdmtx_reads};
#endif
    // The lambdas hold a reference to the caller's unique_ptr, not to the detectors in it.
    // Detectors set or replaced later are therefore seen at the next call, but the pointer object
    // must outlive the table and each copy of it.
    adapter_of(table, AdapterId::OpenCvFallback) = {
        [&detectors](const FrameInput& in) { return read_with_opencv_fallback(in, existing(detectors)); },
        type_opencv_fallback_reads};
    adapter_of(table, AdapterId::OpenCvBarcode) = {
        [&detectors](const FrameInput& in) {
            return read_with_opencv_barcode(in, existing(detectors), second_look_for(in.flags));
        },
        type_opencv_barcode_reads};
    return table;
}

bool dispatch_calls(AdapterId id, const FrameInput& input, int detected_count) {
    // A quick look is ZXing-C++'s whole-frame read and, where it runs at all, OpenCV's barcode
    // detector (a few milliseconds more): an EAN/UPC code then has the two agreeing sightings
    // it needs on the first frame that shows it.
    if (input.quick_look && id != AdapterId::ZXing && id != AdapterId::OpenCvBarcode) return false;
    const EngineFlags& f = input.flags;
    switch (id) {
        case AdapterId::ZXing: return f.ZXING_AVAILABLE;
        case AdapterId::ZBar: return f.ZBAR_AVAILABLE;
        case AdapterId::Libdmtx:
            // With ZBar missing, the fallback below takes the place of both. Otherwise one earlier
            // read is enough to skip libdmtx: ZXing-C++ finding 0 and ZBar 2 gives a count of 2,
            // so it is not called.
            return f.ZBAR_AVAILABLE && f.LIBDMTX_AVAILABLE && detected_count == 0;
        case AdapterId::OpenCvFallback: return !f.ZBAR_AVAILABLE;
        case AdapterId::Pdf417Decoder:
            return f.PDF417_DECODER_AVAILABLE && input.code_types["PDF417"];
        case AdapterId::OpenCvBarcode:
            // The switches are tested twice: PDF417 or Aztec must be on, and so must at least one
            // symbology the detector is listed for.
            return input.barcode_detector_present &&
                   (input.code_types["PDF417"] || input.code_types["Aztec"]) &&
                   std::any_of(OPENCV_BARCODE_SYMBOLOGIES.begin(), OPENCV_BARCODE_SYMBOLOGIES.end(),
                               [&](std::string_view name) { return input.code_types[name]; });
        case AdapterId::Regions:  // it reads its regions with ZXing-C++
            return f.REGION_STAGE_AVAILABLE && f.ZXING_AVAILABLE;
    }
    return false;
}

// A missing half is no failure: it gives an outcome with no results and the failed mark unset. An
// exception gives no results, a count of 0, the failed mark and the exception's text.
EngineOutcome run_engine_half(const EngineHalf& half, const FrameInput& input) {
    try {
        if (!half) return {};
        return half(input);
    } catch (const std::exception& e) {
        return EngineOutcome{{}, 0, true, e.what()};
    } catch (...) {
        return EngineOutcome{{}, 0, true, "unknown failure"};
    }
}

void read_frame(const FrameInput& input, const AdapterTable& adapters, const ReadsEmitter& emit) {
    int detected_count = 0;
    for (AdapterId id : DISPATCH_ORDER) {
        if (!dispatch_calls(id, input, detected_count)) continue;
        EngineOutcome outcome = run_engine_half(adapter_of(adapters, id).read, input);
        // Read before the outcome is moved into emit. A failed engine adds 0, so when both fail
        // libdmtx may still run.
        if (id == AdapterId::ZXing || id == AdapterId::ZBar) detected_count += outcome.read_count;
        emit({id, std::move(outcome)});
    }
}

}  // namespace quorvel
