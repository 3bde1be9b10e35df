#pragma once

#include <filesystem>

namespace quorvel {

inline constexpr const char* WORKER_PROGRAM_NAME = "quorvel-worker";

// Where the engine worker lies relative to the folder of the program that starts it. A build
// folder or a portable copy keeps every program in one folder; an installed program keeps the
// window and the scan tool on the PATH and the worker in a private folder beside them
// (bin/ and lib/quorvel/), so the worker is found without any environment variable.
struct ProgramLayout {
    std::filesystem::path beside;     // the worker in the program's own folder
    std::filesystem::path installed;  // the worker in the installed private folder
};

ProgramLayout program_layout(const std::filesystem::path& program_dir);

// The first worker that exists, beside the program before the installed folder; the one beside
// the program when neither does, so that a message can name where it was expected.
std::filesystem::path find_worker_program(const std::filesystem::path& program_dir);

// Whether the program runs from its installed layout: no worker beside it, one in the installed
// folder.
bool is_installed_layout(const std::filesystem::path& program_dir);

}  // namespace quorvel
