#pragma once

namespace quorvel {

// What kind of desktop the window runs on, as far as reaching other programs goes.
enum class DesktopSession {
    X11,      // programs may type into each other and grab the screen
    Wayland,  // only through the desktop's own portals, with the user's consent
    Other,    // no desktop to reach (offscreen, or an unknown platform)
};

// Decided from the platform Qt runs on; a program on XWayland is still in a Wayland session.
DesktopSession desktop_session();

}  // namespace quorvel
