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

// One Aztec or QR Code of several sizes photographed at 30 to 60°, some turned; frames of
// targets, checkerboards and module-like noise with no code.
int write_angle_scenes(const std::filesystem::path& dir);
// The same kinds of scene with another seed and other texts.
int write_held_out_angle_scenes(const std::filesystem::path& dir);

// Two EAN-13, UPC-A or EAN-8 symbols in one row, touching or 1 to 5 modules apart; frames of
// stripes and print with no code.
int write_side_by_side_scenes(const std::filesystem::path& dir);
// The same kinds of scene with another seed.
int write_held_out_side_by_side_scenes(const std::filesystem::path& dir);

// Every symbology printed light on dark, several sizes, some turned, on dark and ordinary
// backgrounds; dark frames with light print and no code.
int write_light_on_dark_scenes(const std::filesystem::path& dir);
// The same kinds of scene with another seed and other texts.
int write_held_out_light_on_dark_scenes(const std::filesystem::path& dir);

// EAN-13, UPC-A, QR Code and Code-128 under glare spots and bands of several sizes and strengths;
// frames with glare and no code.
int write_glare_scenes(const std::filesystem::path& dir);
// The same kinds of scene with another seed and other texts.
int write_held_out_glare_scenes(const std::filesystem::path& dir);

}  // namespace quorvel::corpus
