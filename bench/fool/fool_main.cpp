// quorvel-fool: pictures built to fool a reader, and the judging of what the scan tool logged
// over them.
//
//   quorvel-fool write DIR SEED        writes a set (another seed: its held-out twin)
//   quorvel-fool tally DIR READS       judges the scan tool's --json lines READS over DIR
#include <cstdio>
#include <exception>
#include <string>

#include "fool/fool_sets.h"
#include "fool/fool_tally.h"

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "write" && argc == 4) {
            const int written =
                quorvel::fool::write_fool_set(argv[2], static_cast<unsigned>(std::stoul(argv[3])));
            std::printf("%d pictures written to %s\n", written, argv[2]);
            return 0;
        }
        if (command == "tally" && argc == 4) {
            std::fputs(quorvel::fool::tally_set(argv[2], argv[3]).c_str(), stdout);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-fool: %s\n", e.what());
        return 1;
    }
    std::fputs("usage: quorvel-fool write DIR SEED | quorvel-fool tally DIR READS.jsonl\n", stderr);
    return 2;
}
