#pragma once

namespace quorvel::scan {

// What a run found that decides its exit status.
struct RunFindings {
    bool reads_lost = false;  // to an engine failure, cut to fit, or no worker program
    bool unreadable = false;  // an input, the output or the CSV log could not be read or written
    bool reads_wait = false;  // reads sent with --publish still wait in the outbox
    bool any_read = false;    // a code was read in some input (an evaluation counts as answered)
    bool no_code_ok = false;  // --no-code-ok
};

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_SOME_UNREADABLE = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_READS_LOST = 3;
inline constexpr int EXIT_NO_CODE = 4;
inline constexpr int EXIT_READS_WAIT = 5;

// The first status of the table whose condition holds; 0 when none does. Usage errors (2) end
// the run before it starts and are not decided here.
int exit_status(const RunFindings& findings);

// The table as --help prints it.
extern const char* const EXIT_STATUS_HELP;

}  // namespace quorvel::scan
