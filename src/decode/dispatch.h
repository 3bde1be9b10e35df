#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "decode/frame_input.h"
#include "decode/opencv_detectors.h"
#include "judge/read.h"
#include "model/raw_result.h"

namespace quorvel {

// The adapters in dispatch order. The fallback stands in place of ZBar and libdmtx. The region
// stage comes last: its reads only add to what the others found.
enum class AdapterId { ZXing, ZBar, Libdmtx, OpenCvFallback, Pdf417Decoder, OpenCvBarcode, Regions };
inline constexpr std::array<AdapterId, 7> DISPATCH_ORDER = {
    AdapterId::ZXing,          AdapterId::ZBar,          AdapterId::Libdmtx,
    AdapterId::OpenCvFallback, AdapterId::Pdf417Decoder, AdapterId::OpenCvBarcode,
    AdapterId::Regions};

std::string_view adapter_name(AdapterId id);

// The view of a held place read again straightened, beside the adapters' own views.
inline constexpr int HELD_PLACE_VIEW = static_cast<int>(DISPATCH_ORDER.size());
// The engine an adapter reads with first (the fallback and the region stage read with two).
Engine engine_of(AdapterId id);

// Turns a frame into raw results; pure, so it may run in any thread or process.
using EngineHalf = std::function<EngineOutcome(const FrameInput&)>;
// An adapter: its engine half reads a frame (in any process), its typing half turns the
// engine's results into reads for the judge, with the engine's spellings and rules.
struct Adapter {
    EngineHalf read;
    ReadTyper type;
};
using AdapterTable = std::array<Adapter, DISPATCH_ORDER.size()>;

inline Adapter& adapter_of(AdapterTable& table, AdapterId id) {
    return table[static_cast<std::size_t>(id)];
}
inline const Adapter& adapter_of(const AdapterTable& table, AdapterId id) {
    return table[static_cast<std::size_t>(id)];
}

// The adapters compiled into this build. The OpenCV ones use whatever `detectors` holds when
// they run (they fail while it holds nothing).
AdapterTable default_adapters(const std::unique_ptr<OpenCvDetectors>& detectors);

// Raw results of one adapter for one frame.
struct AdapterReads {
    AdapterId adapter;
    EngineOutcome outcome;
};
using FrameReads = std::vector<AdapterReads>;

// Receives one adapter's raw results, in dispatch order, as soon as that adapter and every
// adapter before it have answered. Called once for every adapter that dispatch calls.
using ReadsEmitter = std::function<void(AdapterReads)>;

// Whether dispatch calls `id` for this frame, given the raw read count of ZXing-C++ and ZBar
// so far (libdmtx runs only while it is 0).
bool dispatch_calls(AdapterId id, const FrameInput& input, int detected_count);

// Runs an engine half, turning any exception into a failed outcome.
EngineOutcome run_engine_half(const EngineHalf& half, const FrameInput& input);

// The engine halves of a frame in dispatch order, in this thread, each adapter's results
// emitted as soon as its engine half returns.
void read_frame(const FrameInput& input, const AdapterTable& adapters, const ReadsEmitter& emit);

}  // namespace quorvel
