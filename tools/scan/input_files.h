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
// Images are recognised by their extension; any other file is offered to the video reader. In a
// folder, NAME.txt and NAME.also beside another file NAME.* are that file's expected texts and
// are left out; every other file is an input, as it would be if named.
std::vector<InputFile> expand_inputs(const std::vector<std::string>& paths, bool images_only);

bool is_image_file(const std::filesystem::path& path);

}  // namespace quorvel::scan
