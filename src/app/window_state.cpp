/*
 * Keeps the window's size, place, maximised flag and splitter positions between runs in an INI
 * file. Saving and restoring share the key names below, so a renamed key loses what was stored
 * under the old one. Restoring works in a fixed order: size first, then the place, which is
 * checked against that size, then the maximised state, and the panes last, once the event loop
 * runs.
 */
#include "app/window_state.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

constexpr const char* STATE_FILE_NAME = "window_state.ini";
constexpr const char* WIDTH_KEY = "window/width";
constexpr const char* HEIGHT_KEY = "window/height";
constexpr const char* X_KEY = "window/x";
constexpr const char* Y_KEY = "window/y";
constexpr const char* MAXIMISED_KEY = "window/maximised";
constexpr const char* PANES_KEY = "window/panes";
// What the window leaves of the screen's free height for the title bar and the frame.
constexpr int DECORATION_PX = 60;
constexpr int SIDE_MARGIN_PX = 20;

QString qt_path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

std::filesystem::path window_state_path(const std::filesystem::path& settings_file) {
    // Only the file name is replaced: "conf/a.json" gives "conf/window_state.ini".
    return settings_file.parent_path() / STATE_FILE_NAME;
}

QRect free_screen_of(const QWidget& root) {
    // Without any screen the result is an empty rectangle, which the functions below take as
    // "unknown": no size limit and no check of the place.
    const QScreen* screen = root.screen() ? root.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize fitting_size(QRect free) {
    if (free.isEmpty()) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // A free area of 1920 × 1040 allows a window of 1900 × 980.
    return {free.width() - SIDE_MARGIN_PX, free.height() - DECORATION_PX};
}

void restore_window_state(QWidget& root, QSplitter& panes, const std::filesystem::path& file,
                          QSize size, QRect free) {
    root.resize(size);
    std::error_code ec;
    // The error code keeps exists() from throwing; a path that cannot be examined counts as no
    // file, and the window keeps `size`.
    if (!std::filesystem::exists(file, ec)) return;
    const QSettings state(qt_path(file), QSettings::IniFormat);
    const QSize fitting = fitting_size(free);
    const QSize stored(state.value(QLatin1String(WIDTH_KEY)).toInt(),
                       state.value(QLatin1String(HEIGHT_KEY)).toInt());
    // Missing or unreadable numbers come back as 0, which makes the size empty and leaves `size`
    // in force. Each side is limited by itself: 2400 × 900 stored, with 1900 × 980 fitting, gives
    // 1900 × 900.
    if (stored.isValid() && !stored.isEmpty()) root.resize(stored.boundedTo(fitting));
    const QPoint place(state.value(QLatin1String(X_KEY), -1).toInt(),
                       state.value(QLatin1String(Y_KEY), -1).toInt());
    // A place on a screen that is no longer there would hide the window.
    if (state.contains(QLatin1String(X_KEY)) &&
        (free.isEmpty() || free.contains(QRect(place, root.size()))))
        root.move(place);
    // Added to the flags already set. The size given before stays the one to return to when the
    // user restores the window.
    if (state.value(QLatin1String(MAXIMISED_KEY)).toBool())
        root.setWindowState(root.windowState() | Qt::WindowMaximized);
    // A list whose length differs from the number of panes is passed over. The timer has the
    // splitter as its context, so the call is dropped if the splitter is destroyed first, and the
    // captured reference is not used after that.
    QList<int> sizes;
    for (const QVariant& width : state.value(QLatin1String(PANES_KEY)).toList())
        sizes << width.toInt();
    // Once the window has its size: set before, the splitter would share it out again.
    if (sizes.size() == panes.count())
        QTimer::singleShot(0, &panes, [&panes, sizes] { panes.setSizes(sizes); });
}

void save_window_state(const QWidget& root, const QSplitter& panes,
                       const std::filesystem::path& file) {
    QSettings state(qt_path(file), QSettings::IniFormat);
    // The size it has when not maximised, so that it comes back to it when the user restores.
    const QRect normal = root.isMaximized() ? root.normalGeometry() : root.geometry();
    state.setValue(QLatin1String(WIDTH_KEY), normal.width());
    state.setValue(QLatin1String(HEIGHT_KEY), normal.height());
    state.setValue(QLatin1String(X_KEY), root.pos().x());
    state.setValue(QLatin1String(Y_KEY), root.pos().y());
    state.setValue(QLatin1String(MAXIMISED_KEY), root.isMaximized());
    QVariantList sizes;
    for (int width : panes.sizes()) sizes << width;
    state.setValue(QLatin1String(PANES_KEY), sizes);
    // Writes the file now; otherwise that could wait for the destructor, after the status check,
    // and a failed write would go unlogged.
    state.sync();
    if (state.status() != QSettings::NoError)
        diag("[終了] ウィンドウの状態を保存できませんでした: " + file.string());
}

}  // namespace quorvel
