#pragma once

#include <QCoreApplication>

namespace quorvel {

// The window's texts are written in Japanese, as the program shows them by default, and go
// through Qt's translation system under this one context: `Ui::tr("…")` in code, and
// QT_TRANSLATE_NOOP("quorvel::Ui", "…") in tables that are translated where they are shown.
// lupdate collects them into translations/quorvel_en.ts.
struct Ui {
    Q_DECLARE_TR_FUNCTIONS(quorvel::Ui)
};

}  // namespace quorvel
