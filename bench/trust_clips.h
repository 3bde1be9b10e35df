#pragma once
// The clips of the trust run: real photos and degraded generated symbols, each shown to the
// window as a webcam would show it, after a second of the desk without it.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::bench {

struct TrustClip {
    std::string name;
    std::string group;              // the photo's group ("ean13", "none", ...) or "made-" + type
    std::string expected;           // empty: the clip holds no code
    std::vector<std::string> also;  // other codes in the picture: neither right nor wrong
    std::filesystem::path path;
};

// The photos of the trust run, in name order, by a fixed rule: every EAN/UPC photo, and the first
// and every 6th after it (in name order) of each other group, the code-free one included.
std::vector<std::filesystem::path> chosen_photos(const std::filesystem::path& photo_folder);

// Writes a clip of each chosen photo and of each generated scene into `clip_folder`; a clip that
// an earlier run wrote whole there is played as it is. With `only` given, just the clips whose
// name holds it (their files keep the names a whole run gives them).
std::vector<TrustClip> write_trust_clips(const std::filesystem::path& photo_folder,
                                         const std::filesystem::path& clip_folder,
                                         const std::string& only = "");

}  // namespace quorvel::bench
