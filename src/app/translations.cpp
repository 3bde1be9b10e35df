/*
 * Finds the translation catalogues for a language, installs them in the running application and
 * takes them out again on destruction. One table maps a language to its Qt locale and to the
 * program's own catalogue; both the installing object and the one-off text lookup go through it.
 * Qt's catalogue is optional, while a missing own catalogue turns the reported language back to
 * Japanese.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/ui_text.h"
#include "diagnostics/diagnostic_log.h"
#include "results/settings.h"

namespace quorvel {

namespace {

// Where the build puts the program's catalogues among its resources.
const QString OWN_CATALOGUES = QStringLiteral(":/i18n");

struct LanguageFiles {
    UiLanguage language;
    QLocale::Language qt_language;
    const char* own;  // the program's catalogue; none for the language its texts are written in
};

constexpr LanguageFiles LANGUAGE_FILES[] = {
    {UiLanguage::Japanese, QLocale::Japanese, nullptr},
    {UiLanguage::English, QLocale::English, "quorvel_en"},
};

const LanguageFiles& files_of(UiLanguage language) {
    for (const LanguageFiles& files : LANGUAGE_FILES)
        if (files.language == language) return files;
    // A language without a row gets the first one, so the Japanese row, which needs no catalogue,
    // has to stay first.
    return LANGUAGE_FILES[0];
}

std::unique_ptr<QTranslator> own_catalogue(const LanguageFiles& files) {
    if (!files.own) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(files.own), OWN_CATALOGUES)) return nullptr;
    return translator;
}

}  // namespace

UiTranslations::UiTranslations(UiLanguage language) : language_(language) {
    const LanguageFiles& files = files_of(language);
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QLocale(files.qt_language), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installed_.push_back(std::move(qt));
    if (files.own) {
        auto own = own_catalogue(files);
        complete_ = own != nullptr;
        if (own) {
            installed_.push_back(std::move(own));
        } else {
            // The texts stay in the language they are written in, and the window says what
            // runs.
            diag(std::string("[言語] 翻訳ファイルが見つかりません: ") + files.own);
            language_ = UiLanguage::Japanese;
        }
    }
    // Qt asks the translator installed last first, so the program's own catalogue takes precedence
    // over Qt's. Qt gets plain pointers only; installed_ keeps the ownership.
    for (const auto& translator : installed_) QCoreApplication::installTranslator(translator.get());
}

UiTranslations::~UiTranslations() {
    for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
}

UiLanguage ui_language_in(const std::filesystem::path& settings_file) {
    Settings settings;
    quorvel::load_settings(settings_file, settings);
    return settings.ui_language;
}

QString text_in(UiLanguage language, const char* source) {
    // This catalogue is asked directly and not installed, so the running language stays untouched.
    // An empty answer means it lacks the text, and the source itself is returned.
    const auto catalogue = own_catalogue(files_of(language));
    if (catalogue) {
        const QString translated = catalogue->translate("quorvel::Ui", source);
        if (!translated.isEmpty()) return translated;
    }
    return QString::fromUtf8(source);
}

}  // namespace quorvel
