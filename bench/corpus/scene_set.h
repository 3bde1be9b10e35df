#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel::corpus {

// One set of scenes the corpus generator can write: NAME.png|jpg with NAME.txt beside it holding
// the expected text (empty: no code). Returns the number of scenes written; throws on failure.
struct SceneSet {
    std::string_view name;
    int (*write)(const std::filesystem::path& dir);
};

// Codes of every symbology anywhere in the frame, small, turned any way, in perspective, on
// busy backgrounds, degraded; several codes in one frame.
int write_anywhere_scenes(const std::filesystem::path& dir);
// The same kind of scenes with other texts, another seed and 15 codes of each symbology.
int write_held_out_anywhere_scenes(const std::filesystem::path& dir);

// Several codes close together: same-symbology neighbours turned together, shipping labels,
// 2 × 2 sheets of 2D codes, short ITF, EAN-13 pairs; frames of dense print with no code.
int write_multi_scenes(const std::filesystem::path& dir);
// The same kinds of scene with another seed and other texts.
int write_held_out_multi_scenes(const std::filesystem::path& dir);

}  // namespace quorvel::corpus
