#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "decode/dispatch.h"

namespace quorvel {

// A thread of its own for the live loop's engine work. The GUI thread hands it one job at a
// time, and the next only once the last has said on the GUI thread that it ended. The
// destructor waits for a job still running.
class EngineThread {
  public:
    EngineThread();
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    void run(std::function<void()> job);

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool quit_ = false;
    std::thread thread_;  // last: it starts serving once everything above exists
};

// What a streaming read hands to the GUI thread, each called there through `receiver`: every
// adapter's reads in the order emitted, the read's or an acceptance's failure, and the end.
struct GuiHandOver {
    std::function<void(const AdapterReads&)> accept;
    std::function<void(const std::string&)> failed;
    std::function<void()> ended;
};

// Runs `read` in this thread and hands what it emits, a failure and its end to the GUI thread.
void read_for_gui(QObject& receiver, const std::function<void(const ReadsEmitter&)>& read,
                  const GuiHandOver& hand_over);

}  // namespace quorvel
