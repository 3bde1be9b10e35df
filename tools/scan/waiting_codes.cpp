/*
 * Updates the list of waiting codes from the decision made on each read.
 */
#include "scan/waiting_codes.h"

#include <algorithm>

namespace quorvel::scan {

void WaitingCodes::note(const ReadExplanation& read) {
    if (!read.symbology) return;
    const CodeKey key = code_key(*read.symbology, read.text);
    const auto found = std::find(waiting_.begin(), waiting_.end(), key);
    switch (read.decision) {
        case Decision::Hold:
            // A code held repeatedly is stored once, so a single erase on Publish or Repeat is
            // enough to stop it waiting.
            if (found == waiting_.end()) waiting_.push_back(key);
            break;
        case Decision::Publish:
        case Decision::Repeat:
            if (found != waiting_.end()) waiting_.erase(found);
            break;
        case Decision::Drop: break;  // a dropped read waits for nothing
    }
}

}  // namespace quorvel::scan
