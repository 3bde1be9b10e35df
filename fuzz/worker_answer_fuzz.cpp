// Any bytes from a worker: the decoder refuses or accepts without touching memory it does not
// own, and what it accepts encodes and decodes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workers/wire_format.h"

namespace {

std::string_view body_of(const std::string& message) {
    return std::string_view(message).substr(quorvel::MESSAGE_HEADER_BYTES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)quorvel::announced_body_length(bytes);

    std::string error;
    const auto message = quorvel::decode_worker_message(bytes, error);
    if (!message) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    std::string encoded;
    if (message->answer)
        encoded = quorvel::encode_answer(*message->answer);
    else if (message->hello)
        encoded = quorvel::encode_hello(*message->hello);
    else
        std::abort();
    if (quorvel::announced_body_length(encoded) != encoded.size() - quorvel::MESSAGE_HEADER_BYTES)
        std::abort();

    const auto again = quorvel::decode_worker_message(body_of(encoded), error);
    if (!again) std::abort();
    const std::string re_encoded = again->answer ? quorvel::encode_answer(*again->answer)
                                                 : quorvel::encode_hello(*again->hello);
    if (re_encoded != encoded) std::abort();
    return 0;
}
