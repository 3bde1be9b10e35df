#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/barcode_scanner_app.h"
#include "app/display_check.h"
#include "app/root_window.h"
#include "app/translations.h"
#include "app/widget_style.h"
#include "decode/engine_flags.h"
#include "diagnostics/diagnostic_log.h"
#include "results/history/history_store.h"
#include "results/settings.h"

namespace {

#if QUORVEL_DEBUG_MODE
constexpr bool DEBUG_MODE = true;
#else
constexpr bool DEBUG_MODE = false;
#endif

constexpr int DEFAULT_FONT_POINTS = 10;

}  // namespace

int main(int argc, char* argv[]) {
    // Said before output is silenced: without a display the toolkit would end the process with
    // no word of why.
    if (const auto reason = quorvel::missing_display()) {
        std::fprintf(stderr, "quorvel: %s\n", reason->c_str());
        return EXIT_FAILURE;
    }
    // Silenced before anything else runs, so libraries that print on loading are silenced too.
    if (DEBUG_MODE)
        quorvel::set_diagnostics_enabled(true);
    else
        quorvel::silence_standard_streams();
    quorvel::diag("[起動] アプリケーション開始");

    // Which engines this run has is settled before the window exists and never changes.
    const quorvel::EngineFlags flags = quorvel::probe_engines();

    QApplication application(argc, argv);
    QApplication::setFont(quorvel::ui_font(DEFAULT_FONT_POINTS));

    quorvel::AppServices services;
    services.settings_file = quorvel::default_settings_path();
    // Installed before any widget exists: every text of the window is made in this language.
    const quorvel::UiTranslations translations(quorvel::ui_language_in(services.settings_file));
    services.ui_language = translations.language();

    quorvel::RootWindow root;
    services.flags = flags;
    services.history_file = quorvel::default_history_path();
    services.engine_workers = true;
    quorvel::BarcodeScannerApp scanner(root, std::move(services));
    // The close box and Ctrl+Q end the run, whatever other window of the program is open.
    root.set_close_handler([&scanner] {
        if (!scanner.on_closing()) return false;
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return true;
    });
    root.show();
    return QApplication::exec();
}
