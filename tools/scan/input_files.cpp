/*
 * Turns the paths a user gave into a flat list of inputs, each marked as image, video or missing.
 * A folder is walked completely, then filtered and sorted, while a path that is no folder becomes
 * one entry as it stands. The kind comes from the extension alone; no file is opened here.
 */
#include "scan/input_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string_view>

namespace quorvel::scan {

namespace {

constexpr std::array<std::string_view, 12> IMAGE_EXTENSIONS = {
    ".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".pgm", ".ppm", ".pbm", ".pnm", ".webp", ".jp2"};

// The expected texts of an evaluation lie beside their picture as NAME.txt and NAME.also: part
// of that input, not inputs of their own.
constexpr std::array<std::string_view, 2> SIDECAR_EXTENSIONS = {".txt", ".also"};

std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative char values, hence the unsigned char; ".JPG" then matches
    // ".jpg".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& ext) {
    return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

bool is_image_file(const std::filesystem::path& path) {
    return listed(IMAGE_EXTENSIONS, lower_extension(path));
}

std::vector<InputFile> expand_inputs(const std::vector<std::string>& paths, bool images_only) {
    std::vector<InputFile> inputs;
    for (const std::string& text : paths) {
        const std::filesystem::path path(text);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::vector<std::filesystem::path> found;
            std::set<std::filesystem::path> described;  // folder/stem of every non-sidecar
            // The error_code forms keep an unreadable folder from throwing; an error while
            // advancing ends the walk with what was found so far.
            for (auto it = std::filesystem::recursive_directory_iterator(
                     path, std::filesystem::directory_options::skip_permission_denied, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                found.push_back(it->path());
                if (!listed(SIDECAR_EXTENSIONS, lower_extension(it->path())))
                    described.insert(it->path().parent_path() / it->path().stem());
            }
            // Filtered only after the walk, because a sidecar can turn up before its picture. With
            // x.png, x.txt and notes.txt, x.txt goes because x.png put "x" in described, and
            // notes.txt stays unless images_only is set.
            std::erase_if(found, [&](const std::filesystem::path& p) {
                if (images_only && !is_image_file(p)) return true;
                return listed(SIDECAR_EXTENSIONS, lower_extension(p)) &&
                       described.contains(p.parent_path() / p.stem());
            });
            // Directory order is unspecified. Only this folder's files are sorted, so the order of
            // the given paths is kept.
            std::sort(found.begin(), found.end());
            for (auto& p : found)
                inputs.push_back({p, is_image_file(p) ? InputKind::Image : InputKind::Video});
        } else if (std::filesystem::exists(path, ec)) {
            // images_only does not apply to a file that was named itself.
            inputs.push_back({path, is_image_file(path) ? InputKind::Image : InputKind::Video});
        } else {
            // Kept as an entry so that the caller can report it in its turn.
            inputs.push_back({path, InputKind::Missing});
        }
    }
    return inputs;
}

}  // namespace quorvel::scan
