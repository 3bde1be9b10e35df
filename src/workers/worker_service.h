#pragma once

#include "platform/channel.h"
#include "platform/shared_memory.h"
#include "workers/engine_family.h"

namespace quorvel {

// The environment switch that lets a worker honour injected faults. Tests set it; the shipped
// program never does.
inline constexpr const char* WORKER_FAULTS_VARIABLE = "QUORVEL_WORKER_FAULTS";

// The worker's life: says hello, then answers each request on `channel` by running the engine
// half of the requested adapter (of `family` only) over the frame in `memory`, until the main
// process closes the channel. Returns the process's exit status.
int serve_engine_family(EngineFamily family, Channel channel, SharedMemory memory,
                        bool faults_allowed);

}  // namespace quorvel
