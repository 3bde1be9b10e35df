#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scan/progress_line.h"
#include "scan/read_output.h"

namespace quorvel::scan {

enum class Stream { Out, Err };

// The lines of inputs read side by side, written in input order: the lines of input i go out
// once every input before it is finished, so the output is the same however many jobs read.
// The input next in line is written as it is read (a long video's reads come as they are made);
// the others are kept until their turn. Thread-safe.
class OrderedOutput {
  public:
    // `progress` (may be null) is cleared before other text and updated as inputs finish.
    OrderedOutput(LineWriter& out, std::FILE* errors, ProgressLine* progress = nullptr);

    // A line of input `index` (0, 1, ... in input order).
    void write(std::size_t index, Stream stream, std::string line);
    // Input `index` has no more lines; `codes` reads were made in it.
    void finish(std::size_t index, std::size_t codes);
    // A line of no input (a worker's status, the end of the run), written at once.
    void write_now(Stream stream, const std::string& line);
    // Takes the progress line off for good, before the run's last lines.
    void end_progress();

    bool failed() const;
    std::string error() const;

  private:
    struct Waiting {
        std::vector<std::pair<Stream, std::string>> lines;
        bool finished = false;
        std::size_t codes = 0;
    };
    void put_line(Stream stream, const std::string& line);
    void advance();

    LineWriter& out_;
    std::FILE* errors_;
    ProgressLine* progress_;
    mutable std::mutex mutex_;
    std::size_t next_ = 0;  // the first input not yet written whole
    std::map<std::size_t, Waiting> waiting_;
    std::size_t finished_ = 0;
    std::size_t codes_ = 0;
};

}  // namespace quorvel::scan
