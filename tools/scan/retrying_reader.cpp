#include "scan/retrying_reader.h"

#include <algorithm>

namespace quorvel::scan {

namespace {

bool any_failed(const FrameReads& reads) {
    return std::any_of(reads.begin(), reads.end(),
                       [](const AdapterReads& r) { return r.outcome.failed; });
}

}  // namespace

void RetryingReader::operator()(const FrameInput& input, const AdapterTable& adapters,
                                const ReadsEmitter& emit) const {
    FrameReads reads = collect_reads(inner_, input, adapters);
    if (any_failed(reads)) reads = collect_reads(inner_, input, adapters);
    for (AdapterReads& r : reads) {
        // A failed outcome carries its failure; a kept one may say what was cut from it.
        if (r.outcome.failed || !r.outcome.failure.empty())
            report_(r.adapter, r.outcome.failure.empty() ? "failed" : r.outcome.failure);
        emit(std::move(r));
    }
}

}  // namespace quorvel::scan
