/*
 * Reduces what a run found to one process exit status. exit_status() returns at the first row of
 * EXIT_RULES whose condition holds, so the order of the rows decides and not the size of the
 * numbers: lost reads together with an unreadable input give 3, not 1.
 */
#include "scan/exit_status.h"

#include <array>

namespace quorvel::scan {

namespace {

// The conditions capture nothing, so they convert to plain function pointers and the table can be
// constexpr.
struct ExitRule {
    int status;
    bool (*applies)(const RunFindings&);
};

// In order of precedence.
constexpr std::array<ExitRule, 4> EXIT_RULES = {{
    {EXIT_READS_LOST, [](const RunFindings& f) { return f.reads_lost; }},
    {EXIT_SOME_UNREADABLE, [](const RunFindings& f) { return f.unreadable; }},
    {EXIT_READS_WAIT, [](const RunFindings& f) { return f.reads_wait; }},
    {EXIT_NO_CODE, [](const RunFindings& f) { return !f.any_read && !f.no_code_ok; }},
}};

}  // namespace

int exit_status(const RunFindings& findings) {
    for (const ExitRule& rule : EXIT_RULES)
        if (rule.applies(findings)) return rule.status;
    return EXIT_DONE;
}

// Written by hand in the order of EXIT_RULES, so a change to the rows has to be repeated here.
const char* const EXIT_STATUS_HELP =
    "Exit status, the first that applies:\n"
    "  3  reads were lost to an engine failure, or the worker program is missing\n"
    "  1  an input (or the output, or the CSV log) could not be read or written\n"
    "  2  bad usage (nothing was read)\n"
    "  5  reads wait in the outbox (--publish; the next run sends them first)\n"
    "  4  no code in any input: not one read in the whole run (not with --expect, whose\n"
    "     answer is its figures; --no-code-ok makes it 0)\n"
    "  0  done\n";

}  // namespace quorvel::scan
