#include "app/quick_looker.h"

#include <exception>
#include <string>

#include "decode/scan_pipeline.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

QuickLooker::QuickLooker(ScanPipeline& pipeline, std::function<CapturedFrame()> newest_frame)
    : pipeline_(pipeline), newest_frame_(std::move(newest_frame)) {
    thread_ = std::thread([this] { run_thread(); });
}

QuickLooker::~QuickLooker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void QuickLooker::arm() {
    armed_ = true;
    try_start();
}

void QuickLooker::disarm() { armed_ = false; }

void QuickLooker::frame_arrived() { try_start(); }

void QuickLooker::try_start() {
    if (!armed_ || busy_) return;
    const CapturedFrame frame = newest_frame_();
    if (frame.sequence == 0 || frame.sequence == last_sequence_) return;
    last_sequence_ = frame.sequence;
    busy_ = true;
    {
        std::lock_guard lock(mutex_);
        job_.emplace(pipeline_.make_quick_look(frame.image), ++looks_started_);
    }
    wake_.notify_all();
}

void QuickLooker::run_thread() {
    for (;;) {
        std::pair<FrameInput, long long> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || job_.has_value(); });
            if (quit_) return;
            job = std::move(*job_);
            job_.reset();
        }
        const long long look = job.second;
        try {
            pipeline_.read_quick_look(job.first, [this, look](AdapterReads reads) {
                QMetaObject::invokeMethod(
                    &gui_,
                    [this, look, reads = std::move(reads)] {
                        try {
                            pipeline_.accept_quick_look(reads, look);
                        } catch (const std::exception& e) {
                            diag(std::string("[クイック検出エラー] ") + e.what());
                        }
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception& e) {
            diag(std::string("[クイック検出エラー] ") + e.what());
        } catch (...) {
            diag("[クイック検出エラー] unknown failure");
        }
        QMetaObject::invokeMethod(
            &gui_, [this] { look_ended(); }, Qt::QueuedConnection);
    }
}

void QuickLooker::look_ended() {
    busy_ = false;
    ++looks_ended_;
    try_start();
}

}  // namespace quorvel
