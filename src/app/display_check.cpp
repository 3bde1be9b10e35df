#include "app/display_check.h"

#include <QtGlobal>
#include <array>
#include <cstdlib>
#include <string_view>

namespace quorvel {

namespace {

// Qt's platforms that draw through a display server, and the variable that names the server.
struct ServerPlatform {
    std::string_view name;
    const char* variable;
};
constexpr std::array<ServerPlatform, 2> SERVER_PLATFORMS = {{
    {"xcb", "DISPLAY"},
    {"wayland", "WAYLAND_DISPLAY"},
}};

// Qt takes the first platform of a ";" list that starts; "name:options" carries options.
bool platform_can_start(std::string_view platform, const EnvironmentLookup& environment) {
    platform = platform.substr(0, platform.find(':'));
    for (const ServerPlatform& server : SERVER_PLATFORMS)
        if (platform.starts_with(server.name)) return !environment(server.variable).empty();
    // offscreen, minimal, vnc, linuxfb, eglfs, …: no display server involved.
    return true;
}

}  // namespace

std::string process_environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::optional<std::string> missing_display(const EnvironmentLookup& environment) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    const std::string platforms = environment("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        for (const ServerPlatform& server : SERVER_PLATFORMS)
            if (!environment(server.variable).empty()) return std::nullopt;
        return "no display found (DISPLAY and WAYLAND_DISPLAY are not set): start it in a "
               "graphical session";
    }
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        if (platform_can_start(rest.substr(0, end), environment)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return "no display found for QT_QPA_PLATFORM=" + platforms +
           ": start it in a graphical session";
#else
    (void)environment;
    return std::nullopt;  // Windows and macOS always have their desktop.
#endif
}

}  // namespace quorvel
