#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "results/ui_language.h"

class QTranslator;

namespace quorvel {

// The window's texts and Qt's own (the buttons of standard message boxes, the edit menus of
// text boxes) in one language, installed on the running application for as long as this
// lives. The window's texts are written in Japanese, so Japanese needs only Qt's catalogue;
// English needs the program's own, which the build puts into the program itself.
class UiTranslations {
  public:
    explicit UiTranslations(UiLanguage language);
    ~UiTranslations();
    UiTranslations(const UiTranslations&) = delete;
    UiTranslations& operator=(const UiTranslations&) = delete;

    // The language the window's texts are in: the one asked for, or Japanese when its catalogue
    // is missing.
    UiLanguage language() const { return language_; }
    // Whether the program's own catalogue was found (always for Japanese). Without Qt's, the
    // standard buttons stay English: a missing package, not worth a message.
    bool complete() const { return complete_; }

  private:
    UiLanguage language_;
    bool complete_ = true;
    std::vector<std::unique_ptr<QTranslator>> installed_;
};

// The language the settings file asks for, read before the window is built; Japanese when the
// file is missing, unreadable or names no known language (the window says so once it has
// loaded the file itself).
UiLanguage ui_language_in(const std::filesystem::path& settings_file);

// One of the window's texts (its Japanese source) in `language`, whichever language runs now:
// for a note about the chosen language written in that language.
QString text_in(UiLanguage language, const char* source);

}  // namespace quorvel
