#pragma once

#include <mutex>

#include "workers/worker_frame_reader.h"

namespace quorvel {

// One pool of engine workers read through by several threads (the window's frame steps and its
// picture reader): each frame waits until the pool is through with the one before it. Install
// with `pipeline.set_frame_reader(std::ref(turns))`.
class WorkerTurns {
  public:
    explicit WorkerTurns(WorkerFrameReader& workers) : workers_(workers) {}
    WorkerTurns(const WorkerTurns&) = delete;
    WorkerTurns& operator=(const WorkerTurns&) = delete;

    void operator()(const FrameInput& input, const AdapterTable& adapters,
                    const ReadsEmitter& hand_on) {
        const std::lock_guard turn(mutex_);
        workers_(input, adapters, hand_on);
    }

  private:
    WorkerFrameReader& workers_;
    std::mutex mutex_;
};

}  // namespace quorvel
