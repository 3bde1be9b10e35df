#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/dispatch.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"
#include "workers/engine_family.h"

namespace quorvel {

// Every message is a 4-byte body length followed by the body; the body's first byte says what
// it is. A worker says hello once when it is ready, then answers each request in order.
inline constexpr std::size_t MESSAGE_HEADER_BYTES = 4;
inline constexpr std::uint32_t PROTOCOL_VERSION = 4;

// Bounds on what the main process accepts from a worker. Real symbols stay far below them;
// anything beyond is a protocol failure, i.e. that adapter failed for the frame.
inline constexpr std::size_t MAX_PAYLOAD_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_TYPE_NAME_BYTES = 64;
inline constexpr std::size_t MAX_POLYGON_POINTS = 64;
inline constexpr std::size_t MAX_RESULTS = 256;
inline constexpr std::size_t MAX_FAILURE_TEXT_BYTES = 1024;
inline constexpr int MAX_READ_COUNT = 1 << 20;
inline constexpr std::size_t MAX_RESULT_BYTES =
    4 + MAX_PAYLOAD_BYTES + 4 + MAX_TYPE_NAME_BYTES + 5 + 5 + MAX_POLYGON_POINTS * 8 + 4;
inline constexpr std::size_t MAX_ANSWER_BYTES =
    64 + MAX_FAILURE_TEXT_BYTES + MAX_RESULTS * MAX_RESULT_BYTES;
inline constexpr std::size_t MAX_SKIP_OUTLINES = 64;
// A request carries at most MAX_SKIP_OUTLINES outlines on show and as many held places.
inline constexpr std::size_t MAX_REQUEST_BYTES =
    1024 + 2 * MAX_SKIP_OUTLINES * (4 + MAX_POLYGON_POINTS * 8);

// Test-only misbehaviour a worker shows instead of answering, honoured only by a worker started
// with QUORVEL_WORKER_FAULTS=1 in its environment. The shipped program never asks for one.
enum class WorkerFault : std::uint8_t {
    None,
    Abort,
    Segfault,
    Hang,
    HugePayload,      // claims (and sends) a payload of 1 MiB
    TruncatedFields,  // a well-framed answer whose inner lengths run past its end
    Spin,             // computes forever without answering
};

// Where one image lies in the shared block, and its geometry.
struct ImageRef {
    std::uint64_t offset = 0;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t type = 0;
    std::uint64_t step = 0;
};

// One engine-half call. Everything of FrameInput but the pixels, which are in shared memory.
struct WorkerRequest {
    std::uint64_t sequence = 0;
    AdapterId adapter = AdapterId::ZXing;
    WorkerFault fault = WorkerFault::None;
    long long frame_count = 0;
    CodeTypeSwitches code_types;
    EngineFlags flags;
    bool barcode_detector_present = false;
    bool quick_look = false;
    ImageRef frame;
    ImageRef processed;
    std::uint64_t memory_size = 0;  // bytes of the shared block the images lie in
    std::vector<Polygon> skip_outlines;  // at most MAX_SKIP_OUTLINES are sent
    std::vector<Polygon> held_spots;     // as many at most
};

struct WorkerAnswer {
    std::uint64_t sequence = 0;
    EngineOutcome outcome;
};

struct WorkerHello {
    std::uint32_t version = 0;
    EngineFamily family = EngineFamily::ZBar;
};

// Whole messages, header included.
std::string encode_request(const WorkerRequest& request);
std::string encode_answer(const WorkerAnswer& answer);
std::string encode_hello(const WorkerHello& hello);

// The body length announced at the start of `buffer`, or nothing while fewer than
// MESSAGE_HEADER_BYTES have arrived.
std::optional<std::size_t> announced_body_length(std::string_view buffer);

// Decoders take a body (without its header). They return nothing and say why in `error` when
// any length, count or value is out of bounds or the body does not end where it should.
std::optional<WorkerRequest> decode_request(std::string_view body, std::string& error);

struct WorkerMessage {
    std::optional<WorkerHello> hello;
    std::optional<WorkerAnswer> answer;
};
std::optional<WorkerMessage> decode_worker_message(std::string_view body, std::string& error);

// Makes an outcome fit the bounds above, so an honest worker never breaks the protocol: the
// results that do not fit are cut, and `failure` (with `failed` unchanged) says how many.
EngineOutcome bounded_outcome(EngineOutcome outcome);

}  // namespace quorvel
