/*
 * Takes a picture of the desktop in the way the running session allows. On X11 the program hides
 * its windows, waits, joins the screens into one picture and hands that to a region picker. On
 * Wayland it asks the desktop portal over D-Bus and loads the file named in the answer. Other
 * sessions get a grabber that reports failure. The caller sees one interface and gets its result
 * through the done and failed callbacks.
 */
#include "app/screen_grabber.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "app/region_picker.h"
#include "app/ui_text.h"
#include "output/desktop_session.h"

namespace quorvel {

namespace {

// Long enough for the window manager to take Quorvel's window off the screen.
constexpr int HIDE_SETTLE_MS = 350;

// Every screen of the desktop in one picture.
QImage grab_desktop(QRect& geometry) {
    // The union of the screen rectangles can start at negative coordinates, when a screen lies
    // left of or above the primary one.
    geometry = QRect();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) geometry |= screen->geometry();
    QImage desktop(geometry.size(), QImage::Format_RGB32);
    // Screens of unequal size leave corners of the union uncovered; these stay black instead of
    // holding uninitialized pixels.
    desktop.fill(Qt::black);
    QPainter painter(&desktop);
    for (QScreen* screen : screens) {
        const QPixmap shot = screen->grabWindow(0);
        // Shifts each screen so that the union's corner is the origin: with screens at x = -1920
        // and x = 0, they are drawn at 0 and 1920. The target size is the screen's geometry, so a
        // shot with more pixels, from a scaled screen, is fitted to it.
        painter.drawPixmap(QRect(screen->geometry().topLeft() - geometry.topLeft(),
                                 screen->geometry().size()),
                           shot);
    }
    return desktop;
}

class X11ScreenGrabber final : public ScreenGrabber {
  public:
    void grab(QWidget& window, Done done, Failed failed) override {
        QWidget* top = window.window();
        // Every window of the program leaves the picture, the one of the last picture read too.
        QList<QPointer<QWidget>> hidden;
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->isVisible()) {
                // The list records just the windows that were visible, so that hidden ones are not
                // shown afterwards. QPointer turns null if a window is deleted during the wait.
                hidden << shown;
                shown->hide();
            }
        QTimer::singleShot(HIDE_SETTLE_MS, top, [hidden, done, failed] {
            QRect geometry;
            const QImage desktop = grab_desktop(geometry);
            // The windows come back before the result is checked, so they return after a failed
            // grab as well.
            for (const QPointer<QWidget>& shown : hidden)
                if (shown) shown->show();
            if (desktop.isNull() || geometry.isEmpty())
                return failed(Ui::tr("画面を取得できませんでした"));
            // Giving up in the picker is passed on as an empty text, which the interface defines
            // as cancelled by the user.
            new RegionPicker(desktop, geometry, done, [failed] { failed(QString()); });
        });
    }
};

// org.freedesktop.portal.Screenshot: the desktop asks the user, who may pick a region, and
// answers with the file of the picture on the request's Response signal.
class PortalScreenGrabber final : public QObject, public ScreenGrabber {
    Q_OBJECT
  public:
    void grab(QWidget&, Done done, Failed failed) override {
        // Kept as members because the answer comes in a later signal, after this call has
        // returned.
        done_ = std::move(done);
        failed_ = std::move(failed);
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The portal uses the token in the request's object path; a random number keeps separate
        // requests apart.
        const QString token =
            QStringLiteral("quorvel%1").arg(QRandomGenerator::global()->generate());
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                         {QStringLiteral("interactive"), true}};
        // The reply holds just the path of the request object. The picture itself comes with that
        // object's Response signal.
        const QDBusReply<QDBusObjectPath> reply = bus.call(call);
        if (!reply.isValid())
            return failed_(Ui::tr("画面を取得できませんでした（デスクトップのポータル: ") +
                           reply.error().message() + QLatin1Char(')'));
        bus.connect(QString(), reply.value().path(),
                    QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    this, SLOT(on_response(uint, QVariantMap)));
    }

  private slots:
    void on_response(uint response, const QVariantMap& results) {
        constexpr uint ANSWERED = 0;
        // Any code other than 0 is treated as a cancel and gives the empty text.
        if (response != ANSWERED) return failed_(QString());
        const QUrl uri(results.value(QStringLiteral("uri")).toString());
        // An image that is missing or cannot be decoded loads as a null picture, which is reported
        // as a failure.
        const QImage picture(uri.toLocalFile());
        if (picture.isNull()) return failed_(Ui::tr("画面を取得できませんでした"));
        done_(picture);
    }

  private:
    Done done_;
    Failed failed_;
};

class NoScreenGrabber final : public ScreenGrabber {
  public:
    void grab(QWidget&, Done, Failed failed) override {
        failed(Ui::tr("この画面環境では画面を取得できません"));
    }
};

}  // namespace

std::shared_ptr<ScreenGrabber> make_desktop_screen_grabber() {
    switch (desktop_session()) {
    case DesktopSession::X11: return std::make_shared<X11ScreenGrabber>();
    case DesktopSession::Wayland: return std::make_shared<PortalScreenGrabber>();
    case DesktopSession::Other: break;
    }
    return std::make_shared<NoScreenGrabber>();
}

}  // namespace quorvel

#include "screen_grabber.moc"
