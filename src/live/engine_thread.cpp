/*
 * Runs engine jobs on a worker thread and posts their results to the GUI thread. run() puts a job
 * in a one-place slot and wakes serve(), which takes it out and runs it. read_for_gui() blocks its
 * calling thread while the read runs, queues each batch of reads on the receiver's thread, then
 * queues one last call with any failure and the end.
 */
#include "live/engine_thread.h"

#include <exception>
#include <utility>

namespace quorvel {

EngineThread::EngineThread() : thread_([this] { serve(); }) {}

EngineThread::~EngineThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void EngineThread::run(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    wake_.notify_all();
}

void EngineThread::serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || job_; });
            // Quitting wins over a job still waiting in the slot, which is dropped unrun.
            if (quit_) return;
            job = std::exchange(job_, nullptr);
        }
        // Runs with the mutex free, so run() can fill the slot meanwhile. An exception escaping
        // the job would end the process.
        job();
    }
}

void read_for_gui(QObject& receiver, const std::function<void(const ReadsEmitter&)>& read,
                  const GuiHandOver& hand_over) {
    std::string failure;
    try {
        read([&receiver, hand_over](AdapterReads reads) {
            QMetaObject::invokeMethod(
                &receiver,
                [hand_over, reads = std::move(reads)] {
                    try {
                        hand_over.accept(reads);
                    } catch (const std::exception& e) {
                        hand_over.failed(e.what());
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    QMetaObject::invokeMethod(
        &receiver,
        [hand_over, failure] {
            if (!failure.empty()) hand_over.failed(failure);
            hand_over.ended();
        },
        Qt::QueuedConnection);
}

}  // namespace quorvel
