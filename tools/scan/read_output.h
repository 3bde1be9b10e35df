#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "results/publication.h"

namespace quorvel::scan {

// Tab, CR, LF and backslash as \t \r \n \\, other control bytes as \xHH, so a read is one line.
std::string escape_field(std::string_view text);

// One read as the tool prints it.
struct ToolRead {
    std::string path;
    long long frame = 0;  // index of the frame within its input
    PublishedRead read;
    std::string engine;   // the adapter that published it
};

std::string tab_line(const ToolRead& r);
std::string json_line(const ToolRead& r);
// The --json record of reads lost to a failure in one frame of one input.
std::string lost_line(const std::string& path, long long frame, const std::string& engine,
                      const std::string& why);

// The --json record that closes an input read to its end, with the number of its reads: an input
// without codes and one cut off mid-write are told apart by it.
std::string done_line(const std::string& path, std::size_t reads);

// Collects what the pipeline publishes for the input being scanned.
class CollectingSink final : public ResultSink {
  public:
    void publish(const PublishedRead& read) override { reads.push_back({path, frame, read, {}}); }
    void csv_written(const CsvWriteResult& result) override {
        if (!result.ok) csv_errors.push_back(result.file.string() + ": " + result.error);
    }

    std::string path;
    long long frame = 0;
    std::vector<ToolRead> reads;
    std::vector<std::string> csv_errors;
};

// The tool's own output channel: whole lines only, flushed line by line. A failed write (output
// redirected to a full disk) is remembered, so that the reads lost with it do not go unreported.
class LineWriter {
  public:
    explicit LineWriter(std::FILE* out) : out_(out) {}
    void write(const std::string& line);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }  // the first failure's text

  private:
    std::FILE* out_;
    std::string error_;
};

}  // namespace quorvel::scan
