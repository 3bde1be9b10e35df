#include "output/desktop_session.h"

#include <QGuiApplication>

namespace quorvel {

DesktopSession desktop_session() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("wayland")) return DesktopSession::Wayland;
    if (platform != QLatin1String("xcb")) return DesktopSession::Other;
    // Under XWayland, X11 typing and screen grabs reach only the other X11 programs.
    if (qgetenv("XDG_SESSION_TYPE") == "wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return DesktopSession::Wayland;
    return DesktopSession::X11;
}

}  // namespace quorvel
