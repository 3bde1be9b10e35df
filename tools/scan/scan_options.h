#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "capture/camera_source.h"
#include "judge/read_screen.h"
#include "decode/still_burst.h"
#include "model/scan_area.h"
#include "scan/shard.h"

namespace quorvel::scan {

struct ScanOptions {
    std::vector<std::string> paths;
    std::optional<CameraSource> camera;  // --camera SOURCE
    int frames_per_image = STILL_BURST_FRAMES;  // --frames N: a still image is a camera held still
    // --noisy-burst[=SEED]: each frame of a still's burst shaken and given fresh sensor noise
    // from this seed (1 when none is given); none: identical frames
    std::optional<std::uint64_t> noisy_burst_seed;
    bool continuous = false;          // keep repeats and ITF counts across images
    // --thorough: every still gets the whole burst through every engine and the region stage,
    // whatever its first cheap read found
    bool thorough = false;
    bool json = false;                // JSON Lines instead of tab-separated lines
    bool code39_full_ascii = false;   // Code-39 read as Full ASCII
    bool expect = false;              // read-rate evaluation against NAME.txt sidecars
    bool in_process = false;          // engines in this process instead of worker processes
    bool engine_logs = false;         // keep the engines' and OpenCV's own messages on stderr
    // One row per physical code, under its display name (the default, as in the window);
    // --one-row-per-label: one row per engine label and text
    std::optional<bool> one_row_per_code;
    bool explain = false;             // --explain: each read's decision and evidence on stderr
    std::optional<std::string> settings_file;
    std::optional<std::string> log_dir;
    std::optional<std::string> csv_report;
    std::set<std::string> without;    // engines run as if absent
    std::optional<ScanArea> scan_area;  // --scan-area L,T,W,H: only this part of each frame
    unsigned rules = ALL_SCREEN_RULES;  // --rules: the screening rules in force
    bool compare_rules = false;       // with --expect: figures for each rule switched off alone
    // --publish ADDRESS: every read also goes through the outbox to a broker or web address
    std::optional<std::string> publish;
    std::optional<std::string> station;       // --station NAME (default: the host name)
    std::optional<std::string> outbox;        // --outbox FILE (default: the user's outbox)
    std::optional<std::string> publish_user;  // --publish-user NAME (MQTT)
    std::optional<std::string> publish_ca;    // --publish-ca FILE
    int publish_wait_seconds = 10;            // --publish-wait S: how long the end of a run waits
    // --jobs N: inputs read side by side, each job with its own engines (default: one per core)
    std::optional<unsigned> jobs;
    bool nul_separated = false;       // -0: the work list "-" is NUL-separated
    std::optional<Shard> shard;       // --shard K/N: only every Nth input, from the Kth
    // --resume FILE: JSON Lines appended to FILE; inputs it already answers are skipped
    std::optional<std::string> resume;
    bool quiet = false;               // --quiet: no progress line
    bool no_code_ok = false;          // --no-code-ok: a run without a single read ends with 0
};

struct UsageError {
    std::string message;
};

// Engine names accepted by --without.
inline const std::set<std::string> ENGINE_NAMES = {"zbar",   "zxing",          "dmtx",
                                                    "pdf417", "opencv-barcode", "regions"};

std::variant<ScanOptions, UsageError> parse_scan_options(const std::vector<std::string>& args);

extern const char* const USAGE;

}  // namespace quorvel::scan
