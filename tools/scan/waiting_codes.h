#pragma once

#include <string>
#include <vector>

#include "judge/explanation.h"
#include "model/same_code.h"

namespace quorvel::scan {

// The codes of one picture that some read holds for more evidence and none has published yet:
// while any wait, another frame of the picture can still add a row.
class WaitingCodes {
  public:
    void note(const ReadExplanation& read);
    bool any() const { return !waiting_.empty(); }
    void clear() { waiting_.clear(); }

  private:
    std::vector<CodeKey> waiting_;
};

}  // namespace quorvel::scan
