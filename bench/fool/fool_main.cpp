// quorvel-fool: pictures built to fool a reader, and the judging of what the scan tool logged
// over them.
//
//   quorvel-fool write DIR SEED [COPIES]   writes a set (another seed: its held-out twin);
//                                         COPIES (default 1) times as many pictures
//   quorvel-fool tally DIR READS       judges the scan tool's --json lines READS over DIR
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "fool/fool_sets.h"
#include "fool/fool_tally.h"

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "write" && (argc == 4 || argc == 5)) {
            const int copies = argc == 5 ? std::stoi(argv[4]) : 1;
            if (copies < 1) throw std::invalid_argument("COPIES must be at least 1");
            const int written = quorvel::fool::write_fool_set(
                argv[2], static_cast<unsigned>(std::stoul(argv[3])), copies);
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
    std::fputs("usage: quorvel-fool write DIR SEED [COPIES] | quorvel-fool tally DIR READS.jsonl\n",
               stderr);
    return 2;
}
