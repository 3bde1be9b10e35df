/*
 * Derives both worker paths from the program's folder and checks the disk to choose one; the
 * installed path is chosen only if it is a regular file and none lies beside the program.
 */
#include "platform/program_layout.h"

#include <system_error>

// QUORVEL_WORKER_DIR_FROM_PROGRAM comes from the build, which installs the worker there.

namespace quorvel {

namespace {

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

ProgramLayout program_layout(const std::filesystem::path& program_dir) {
    return {
        program_dir / WORKER_PROGRAM_NAME,
        (program_dir / QUORVEL_WORKER_DIR_FROM_PROGRAM / WORKER_PROGRAM_NAME).lexically_normal()};
}

bool is_installed_layout(const std::filesystem::path& program_dir) {
    const ProgramLayout layout = program_layout(program_dir);
    return !is_file(layout.beside) && is_file(layout.installed);
}

std::filesystem::path find_worker_program(const std::filesystem::path& program_dir) {
    const ProgramLayout layout = program_layout(program_dir);
    return is_installed_layout(program_dir) ? layout.installed : layout.beside;
}

}  // namespace quorvel
