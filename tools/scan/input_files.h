#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::scan {

enum class InputKind { Image, Video, Missing };

struct InputFile {
    std::filesystem::path path;
    InputKind kind;
};

// Files named on the command line and those found in named folders (recursively, sorted by path).
// Images are recognised by their extension; any other file is offered to the video reader.
std::vector<InputFile> expand_inputs(const std::vector<std::string>& paths, bool images_only);

bool is_image_file(const std::filesystem::path& path);

}  // namespace quorvel::scan
