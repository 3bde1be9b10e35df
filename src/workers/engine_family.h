#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/dispatch.h"

namespace quorvel {

// The engines that run in a worker process of their own. A worker serves the engine halves of
// every adapter of its family, one call after another.
enum class EngineFamily { ZXing, ZBar, Libdmtx, OpenCv, Regions };
inline constexpr std::array<EngineFamily, 5> ENGINE_FAMILIES = {
    EngineFamily::ZXing, EngineFamily::ZBar, EngineFamily::Libdmtx, EngineFamily::OpenCv,
    EngineFamily::Regions};

// ZXing-C++ also carries the PDF417 decoder, which is built on it; OpenCV's two detectors share
// one worker. The region stage has a worker of its own, so it reads beside the others.
EngineFamily family_of(AdapterId adapter);

// The family's name on the worker's command line ("zbar").
std::string_view family_argument(EngineFamily family);
std::optional<EngineFamily> family_from_argument(std::string_view argument);

// The family's name as the user knows the engine ("ZBar").
std::string_view family_display_name(EngineFamily family);

// The status line shown when the family was switched off for the rest of the run.
std::string disabled_status_text(EngineFamily family);

// The status line shown when the worker program is not where it was looked for, so that the
// engines of `families` are off.
std::string missing_program_status_text(const std::filesystem::path& program,
                                        const std::vector<EngineFamily>& families);

}  // namespace quorvel
