/*
 * Merges the lines of several inputs into one ordered output, with one mutex held for the whole of
 * each public call. Lines of input next_ go straight out, while those of later inputs collect in
 * waiting_ until finish() lets advance() move on. Every index must be finished once, since an
 * unfinished one holds back the lines of all that follow it.
 */
#include "scan/ordered_output.h"

namespace quorvel::scan {

OrderedOutput::OrderedOutput(LineWriter& out, std::FILE* errors, ProgressLine* progress)
    : out_(out), errors_(errors), progress_(progress) {}

void OrderedOutput::write(std::size_t index, Stream stream, std::string line) {
    const std::lock_guard lock(mutex_);
    if (index == next_) {
        put_line(stream, line);
    } else {
        waiting_[index].lines.emplace_back(stream, std::move(line));
    }
}

void OrderedOutput::finish(std::size_t index, std::size_t codes) {
    const std::lock_guard lock(mutex_);
    // This creates the entry if the input kept no lines, so that advance() can find it finished
    // and step past it.
    Waiting& input = waiting_[index];
    input.finished = true;
    input.codes = codes;
    ++finished_;
    codes_ += codes;
    advance();
    if (progress_) progress_->update(finished_, codes_);
}

void OrderedOutput::advance() {
    // With next_ at 0 and input 1 already finished, finishing 0 also writes the lines of 1 and
    // leaves next_ at 2.
    for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
        for (const auto& [stream, line] : it->second.lines) put_line(stream, line);
        if (!it->second.finished) {
            // Its next lines are written as they come.
            it->second.lines.clear();
            return;
        }
        waiting_.erase(it);
        ++next_;
    }
}

void OrderedOutput::write_now(Stream stream, const std::string& line) {
    const std::lock_guard lock(mutex_);
    put_line(stream, line);
}

void OrderedOutput::end_progress() {
    const std::lock_guard lock(mutex_);
    if (progress_) progress_->clear();
    // With the pointer null, a later finish() cannot draw the line again.
    progress_ = nullptr;
}

void OrderedOutput::put_line(Stream stream, const std::string& line) {
    if (progress_) progress_->clear();
    if (stream == Stream::Out) {
        out_.write(line);
    } else {
        std::fprintf(errors_, "%s\n", line.c_str());
        std::fflush(errors_);
    }
}

bool OrderedOutput::failed() const {
    const std::lock_guard lock(mutex_);
    return out_.failed();
}

std::string OrderedOutput::error() const {
    const std::lock_guard lock(mutex_);
    return out_.error();
}

}  // namespace quorvel::scan
