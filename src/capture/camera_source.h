#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What the user names as the camera: a camera number (0 is the first camera, /dev/video0 on
// Linux), a device path, a video file, or the address of a network stream.
struct CameraSource {
    enum class Kind { Number, Device, File, Stream };

    Kind kind = Kind::Number;
    int number = 0;        // Kind::Number
    std::string location;  // the path or address of the other kinds, as typed (blanks trimmed)

    // A file is played once, at its own frame rate; the others deliver for as long as they live.
    bool is_file() const { return kind == Kind::File; }
    // The number, or the path or address, for messages.
    std::string describe() const;

    bool operator==(const CameraSource&) const = default;
};

// Parses the text typed into the camera field (UTF-8), with blanks around it ignored:
// - an integer (optional sign, any Unicode decimal digits, "１" is 1) that fits an int;
// - a stream address: rtsp://, rtsps://, rtmp://, http://, https://, udp:// or tcp:// and more;
// - a device path under /dev/;
// - the path of an existing regular file.
// Nothing for anything else.
std::optional<CameraSource> parse_camera_source(std::string_view typed);

}  // namespace quorvel
