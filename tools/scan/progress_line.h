#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace quorvel::scan {

// "12/340 files, 5 codes, 2.3 files/s, 2:25 left": the rate and the time left once a file is done.
std::string progress_text(std::size_t done, std::size_t total, std::size_t codes, double seconds);

// One line on a terminal, drawn over itself with a carriage return as the run goes on. Whoever
// writes other text on that terminal clears it first; the next update draws it again.
class ProgressLine {
  public:
    ProgressLine(std::FILE* terminal, std::size_t total);

    // Draws the line, at most every tenth of a second but always for the last file.
    void update(std::size_t done, std::size_t codes);
    // Takes the line off the terminal; nothing when it is not drawn.
    void clear();

  private:
    using Clock = std::chrono::steady_clock;
    std::FILE* terminal_;
    std::size_t total_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point drawn_at_{};
    bool drawn_ = false;
};

}  // namespace quorvel::scan
