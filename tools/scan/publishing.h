#pragma once

#include <memory>
#include <string>
#include <variant>

#include "output/sending/read_outbox.h"
#include "scan/scan_options.h"

namespace quorvel::scan {

// The outbox of a --publish run: the file the window uses (or --outbox), the target of the
// address, the secret from QUORVEL_SEND_SECRET or the keyring. Reads still waiting from an
// earlier run go first. Needs a QCoreApplication. The error is for standard error.
std::variant<std::unique_ptr<ReadOutbox>, std::string> open_publishing(const ScanOptions& options);

// The end of a run: waits up to --publish-wait for the outbox to empty. Returns the line to
// print when reads still wait, or nothing when all were sent.
std::optional<std::string> finish_publishing(ReadOutbox& outbox, const ScanOptions& options);

}  // namespace quorvel::scan
