#pragma once

#include <filesystem>

namespace quorvel::corpus {

// Scenes of the kinds that lead engines into wrong reads: tilted and foreshortened ITF, busy
// code-free backgrounds, and every 1D symbology side by side. Writes NAME.png with NAME.txt
// (the expected text, empty for none) and, where other symbols share the scene, NAME.also
// (their texts, one a line: neither a miss nor a wrong read when published). Returns the number
// of scenes; throws when one cannot be written.
int write_confusion_scenes(const std::filesystem::path& dir, unsigned seed);

}  // namespace quorvel::corpus
