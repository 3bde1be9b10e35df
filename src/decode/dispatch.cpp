#include "decode/dispatch.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "decode/opencv_barcode_adapter.h"
#include "decode/opencv_fallback_adapter.h"
#include "decode/read_screen.h"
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
    return {};
}

}  // namespace

AdapterTable default_adapters(const std::unique_ptr<OpenCvDetectors>& detectors) {
    AdapterTable table{};
#if QUORVEL_HAVE_ZXING
    adapter_of(table, AdapterId::ZXing) = {read_with_zxing, accept_zxing};
    adapter_of(table, AdapterId::Pdf417Decoder) = {read_with_pdf417_decoder, accept_pdf417_decoder};
    adapter_of(table, AdapterId::Regions) = {read_with_regions, accept_regions};
#endif
#if QUORVEL_HAVE_ZBAR
    adapter_of(table, AdapterId::ZBar) = {read_with_zbar, accept_zbar};
#endif
#if QUORVEL_HAVE_LIBDMTX
    adapter_of(table, AdapterId::Libdmtx) = {read_with_libdmtx, accept_libdmtx};
#endif
    adapter_of(table, AdapterId::OpenCvFallback) = {
        [&detectors](const FrameInput& in) { return read_with_opencv_fallback(in, existing(detectors)); },
        accept_opencv_fallback};
    adapter_of(table, AdapterId::OpenCvBarcode) = {
        [&detectors](const FrameInput& in) {
            return read_with_opencv_barcode(in, existing(detectors), second_look_for(in.flags));
        },
        accept_opencv_barcode};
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
            return f.ZBAR_AVAILABLE && f.LIBDMTX_AVAILABLE && detected_count == 0;
        case AdapterId::OpenCvFallback: return !f.ZBAR_AVAILABLE;
        case AdapterId::Pdf417Decoder:
            return f.PDF417_DECODER_AVAILABLE && input.code_types["PDF417"];
        case AdapterId::OpenCvBarcode:
            return input.barcode_detector_present &&
                   (input.code_types["PDF417"] || input.code_types["Aztec"]) &&
                   std::any_of(OPENCV_BARCODE_SYMBOLOGIES.begin(), OPENCV_BARCODE_SYMBOLOGIES.end(),
                               [&](std::string_view name) { return input.code_types[name]; });
        case AdapterId::Regions:  // it reads its regions with ZXing-C++
            return f.REGION_STAGE_AVAILABLE && f.ZXING_AVAILABLE;
    }
    return false;
}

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
        if (id == AdapterId::ZXing || id == AdapterId::ZBar) detected_count += outcome.read_count;
        emit({id, std::move(outcome)});
    }
}

namespace {

// ZXing-C++'s second looks at OpenCV's quadrilaterals read straightened regions, as the region
// stage does. A look that read a symbology the detector cannot decode (the Code-128 in whose bars
// it found an EAN, the ITF-14 beside the EAN-13 it read) is a read of the stage: it goes through
// the stage's screening and acceptance. A look that read EAN/UPC stays evidence for or against
// the detector's own text.
bool read_of_the_stage(const RawResult& look) {
    if (!look.evidence_only || look.data.empty()) return false;
    const std::optional<Symbology> symbology = symbology_of(look.type_name);
    return symbology && info(*symbology).family != Family::EanUpc;
}

AdapterReads stage_reads_among(const AdapterReads& reads) {
    AdapterReads stage{AdapterId::Regions, {}};
    if (reads.adapter != AdapterId::OpenCvBarcode) return stage;
    for (const RawResult& r : reads.outcome.results) {
        if (!read_of_the_stage(r)) continue;
        stage.outcome.results.push_back(r);
        stage.outcome.results.back().evidence_only = false;
    }
    stage.outcome.read_count = static_cast<int>(stage.outcome.results.size());
    return stage;
}

// Reads made only to check another engine's read (ZXing-C++ reading OpenCV's quadrilateral
// straightened) are sightings of their spot like any other: the agreement book weighs them for
// and against the texts read there, but never publishes them. A switched-off symbology is no
// evidence. The stage's reads among them are weighed as the stage's.
void record_evidence(const EngineOutcome& outcome, AcceptContext& ctx) {
    if (!ctx.agreement) return;
    const TimePoint now = ctx.clock.now();
    for (const RawResult& r : outcome.results) {
        if (!r.evidence_only || r.data.empty() || read_of_the_stage(r)) continue;
        const std::optional<Symbology> symbology = symbology_of(r.type_name);
        if (!symbology || !ctx.code_types.at(index_of(*symbology))) continue;
        Witness witness = ctx.witness;
        witness.engine = r.engine;
        ctx.agreement->record(Sighting{r.data, *symbology, r.polygon, witness}, now);
    }
}

}  // namespace

void accept_adapter_reads(const AdapterReads& r, const AdapterTable& adapters, AcceptContext& ctx) {
    if (r.outcome.failed) {
        diag("[エンジンエラー] " + std::string(adapter_name(r.adapter)) + ": " + r.outcome.failure);
        return;
    }
    const AcceptanceHalf& accept = adapter_of(adapters, r.adapter).accept;
    if (!accept) return;
    ctx.witness.engine = engine_of(r.adapter);
    ctx.witness.source = static_cast<int>(r.adapter);
    ctx.view = adapter_name(r.adapter);
    ctx.candidates.clear();
    record_evidence(r.outcome, ctx);
    try {
        if (ctx.screen)
            accept(ctx.screen->screen(r.adapter, r.outcome, ctx.frame_count, ctx.code_types,
                                      ctx.length_limits),
                   ctx);
        else
            accept(r.outcome, ctx);
    } catch (const std::exception& e) {
        diag("[検出エラー] " + std::string(adapter_name(r.adapter)) + ": " + e.what());
    } catch (...) {
        diag("[検出エラー] " + std::string(adapter_name(r.adapter)));
    }
    // The reads taken before a failure are still weighed and published.
    settle_candidates(ctx);
    if (const AdapterReads stage = stage_reads_among(r); !stage.outcome.results.empty())
        accept_adapter_reads(stage, adapters, ctx);
}

}  // namespace quorvel
