#pragma once

#include <string>
#include <vector>

namespace quorvel::bench {

// The trust run of the live benchmark: clips of real photos and degraded generated symbols played
// to the real window, every row of its CSV log judged against the clip's code. `args` follow
// --trust: [PHOTO_FOLDER] [--clips CLIP_FOLDER]. Returns the exit status.
int run_trust_bench(const std::vector<std::string>& args);

}  // namespace quorvel::bench
