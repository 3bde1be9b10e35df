/*
 * Runs the decoders of one engine family in a loop fed by a channel. After a hello, each framed
 * request is received and decoded, its two images are viewed inside the shared memory, the adapter
 * it names is run, and the answer goes back under the request's own sequence number. Requests are
 * handled one after another, so the mapping, the adapter table and the body buffer carry over from
 * one to the next. A request that decodes but cannot be run is answered with a message and the
 * loop goes on; a channel that fails, or a body that is too long or undecodable, ends it.
 */
#include "workers/worker_service.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <string>
#include <thread>

#include "decode/dispatch.h"
#include "workers/shared_frame.h"
#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif
#include "workers/wire_bytes.h"
#include "workers/wire_format.h"

namespace quorvel {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_PROTOCOL = 2;
constexpr std::size_t HUGE_PAYLOAD_BYTES = 1024 * 1024;

// Misbehaviour for tests of the watchdog: each of these must cost only this engine's calls.
void misbehave(WorkerFault fault, const WorkerRequest& request, Channel& channel) {
    switch (fault) {
        case WorkerFault::None:
            return;
        case WorkerFault::Abort:
            std::abort();
        case WorkerFault::Segfault: {
            // Volatile keeps the compiler from dropping the write; should the write return all the
            // same, the raise below delivers the signal.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            std::raise(SIGSEGV);
            return;
        }
        case WorkerFault::Hang:
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        case WorkerFault::Spin: {
            // The volatile counter gives the endless loop a visible effect, without which the
            // compiler may assume that it ends.
            volatile std::uint64_t turns = 0;
            for (;;) turns = turns + 1;
        }
        case WorkerFault::HugePayload: {
            WorkerAnswer answer{request.sequence, {}};
            answer.outcome.read_count = 1;
            answer.outcome.results.push_back(RawResult{std::string(HUGE_PAYLOAD_BYTES, 'A'),
                                                       "QRCode", std::nullopt, std::nullopt, 0});
            // Sent directly, so this text does not pass through bounded_outcome as the results of
            // run_request do.
            channel.send_all(encode_answer(answer));
            return;
        }
        case WorkerFault::TruncatedFields: {
            // Well framed, but the payload's stated length runs past the end of the body.
            ByteWriter body;
            body.put(std::uint8_t{2});
            body.put(request.sequence);
            body.put(std::uint8_t{0});
            body.put_bytes("");
            body.put(std::int32_t{1});
            body.put(std::uint32_t{1});
            // Claims 1000 bytes where the 5 of "short" follow. The header below still states the
            // true body size, so the receiver gets a whole message.
            body.put(std::uint32_t{1000});
            body.bytes() += "short";
            ByteWriter message;
            message.put(static_cast<std::uint32_t>(body.bytes().size()));
            channel.send_all(message.bytes() + body.bytes());
            return;
        }
    }
}

EngineOutcome run_request(const WorkerRequest& request, EngineFamily family, SharedMemory& memory,
                          const AdapterTable& adapters) {
    if (family_of(request.adapter) != family)
        return EngineOutcome{{}, 0, true, "request for another engine's worker"};
    // The mapping grows before the views are taken from it; a request that fits the current size
    // skips this.
    if (request.memory_size > memory.size() && !memory.reserve(request.memory_size))
        return EngineOutcome{{}, 0, true, "shared frame could not be mapped"};
    auto frame = view_image(memory, request.frame);
    auto processed = view_image(memory, request.processed);
    if (!frame || !processed) return EngineOutcome{{}, 0, true, "frame outside the shared block"};
    FrameInput input{*frame,
                     *processed,
                     request.frame_count,
                     request.code_types,
                     request.flags,
                     request.barcode_detector_present,
                     request.skip_outlines,
                     request.quick_look};
    input.held_spots = request.held_spots;
    return bounded_outcome(run_engine_half(adapter_of(adapters, request.adapter).read, input));
}

}  // namespace

int serve_engine_family(EngineFamily family, Channel channel, SharedMemory memory,
                        bool faults_allowed) {
    // The workers run side by side on every core already; OpenCV's own thread pool would only
    // make them compete.
    cv::setNumThreads(1);
    std::unique_ptr<OpenCvDetectors> detectors;
    // Stays null for the other families. Declared before the adapter table made from it, so it is
    // destroyed after the table.
    if (family == EngineFamily::OpenCv) detectors = create_opencv_detectors();
#if QUORVEL_HAVE_ZBAR
    // ZBar's four decodes are the longest call of a frame; split them over two threads.
    if (family == EngineFamily::ZBar) set_zbar_passes_side_by_side(true);
#endif
    const AdapterTable adapters = default_adapters(detectors);

    if (channel.send_all(encode_hello({PROTOCOL_VERSION, family})) != IoResult::Ok) return EXIT_OK;
    std::string body;
    for (;;) {
        char header[MESSAGE_HEADER_BYTES];
        if (channel.receive_exact(header, sizeof header) != IoResult::Ok) return EXIT_OK;
        const std::size_t length = *announced_body_length(std::string_view(header, sizeof header));
        // Checked before the resize, so an announced length cannot make the worker allocate more
        // than the limit; a length equal to the limit passes.
        if (length > MAX_REQUEST_BYTES) return EXIT_PROTOCOL;
        body.resize(length);
        if (channel.receive_exact(body.data(), length) != IoResult::Ok) return EXIT_OK;
        std::string error;
        const auto request = decode_request(body, error);
        if (!request) return EXIT_PROTOCOL;

        // Without the switch, a request that carries a fault is run like any other. The faults
        // that return have already sent what they send, so the loop continues without a second
        // answer.
        if (faults_allowed && request->fault != WorkerFault::None) {
            misbehave(request->fault, *request, channel);
            continue;
        }
        WorkerAnswer answer{request->sequence, run_request(*request, family, memory, adapters)};
        if (channel.send_all(encode_answer(answer)) != IoResult::Ok) return EXIT_OK;
    }
}

}  // namespace quorvel
