/*
 * Picks the way reads are typed into other programs on this desktop. Only an X11 session in a
 * build with xdo support gets a typist; every other case returns null and leaves a translated
 * reason in why_not for the caller to show. The typist pastes through the GUI thread's clipboard
 * and posts its reports to the receiver's thread.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "output/clipboard_paste.h"
#include "output/desktop_session.h"
#include "output/typist.h"
#ifdef QUORVEL_HAVE_XDO
#include "output/x11_typist.h"
#endif

namespace quorvel {

std::shared_ptr<Typist> make_desktop_typist(QObject& receiver,
                                            std::function<void(const QString&)> report,
                                            QString& why_not) {
    switch (desktop_session()) {
    case DesktopSession::Wayland:
        why_not = QCoreApplication::translate(
            "quorvel::Ui",
            "Waylandでは他のアプリに入力できないため、読取データをクリップボードにコピーしました");
        return nullptr;
    case DesktopSession::Other:
        why_not = QCoreApplication::translate("quorvel::Ui",
                                              "この画面環境では他のアプリに入力できないため、"
                                              "読取データをクリップボードにコピーしました");
        return nullptr;
    case DesktopSession::X11: break;
    }
#ifdef QUORVEL_HAVE_XDO
    // The report callback holds this plain pointer, so the receiver has to outlive the typist's
    // last report. ReadDelivery declares its receiver before its typist and therefore destroys it
    // later.
    QObject* gui = &receiver;
    X11Typist::Options options;
    options.paste = gui_clipboard_paste(receiver);
    return std::make_shared<X11Typist>(
        std::string(),
        [gui, report](const std::string& what) {
            // The typist's reports are the window's texts, marked for translation where made.
            QMetaObject::invokeMethod(
                gui,
                [report, text = QCoreApplication::translate("quorvel::Ui", what.c_str())] {
                    report(text);
                },
                Qt::QueuedConnection);
        },
        std::move(options));
#else
    (void)receiver;
    (void)report;
    // Reached on X11 only, as the other sessions have already returned.
    why_not = QCoreApplication::translate("quorvel::Ui",
                                          "このビルドには他のアプリへの入力機能がないため、"
                                          "読取データをクリップボードにコピーしました");
    return nullptr;
#endif
}

}  // namespace quorvel
