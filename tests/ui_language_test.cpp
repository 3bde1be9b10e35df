// The display language: its setting, the window built in English, the restart note, Qt's own
// buttons, and the CSV log that stays the same in every language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QXmlStreamReader>
#include <chrono>

#include "app/translations.h"
#include "results/settings.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono;

// Built from sys_days, so it is 09:05:02 UTC on 7 March 2025. Both CSV runs set their clock to it,
// which makes their rows comparable byte for byte, and its day is the 20250307 in the log's file
// name, so the two must change together.
const TimePoint READ_TIME = sys_days{year{2025} / 3 / 7} + hours(9) + minutes(5) + seconds(2);

// findChildren goes through all descendants, not just direct children, and the text must match in
// full: a label reading "Settings:" would not count as "Settings".
bool has_label(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text) return true;
    return false;
}

TEST(UiLanguageSettingsTest, EnglishIsSavedLastAndJapaneseLeavesTodaysFileAsItWas) {
    Settings defaults;
    // The default language is left out instead of being written as "ja", so saving without
    // touching the language adds no key.
    EXPECT_EQ(settings_document(defaults).find("ui_language"), std::string::npos);

    Settings english;
    english.sending.on = true;  // the key goes after every other, the last object included
    english.ui_language = UiLanguage::English;
    const std::string document = settings_document(english);
    // The ending fixes both order and layout: the last object closes with two spaces and a comma,
    // then comes the key, and nothing follows the final brace.
    EXPECT_TRUE(document.ends_with("  },\n  \"ui_language\": \"en\"\n}")) << document;
    Settings loaded;
    std::vector<RefusedValue> refused;
    apply_settings_bytes(document, loaded, &refused);
    EXPECT_EQ(loaded, english);
    EXPECT_TRUE(refused.empty());

    Settings japanese;
    // An explicit "ja" gives settings equal to the defaults, so the next save drops the key again.
    apply_settings_bytes(R"({"ui_language": "ja"})", japanese, &refused);
    EXPECT_EQ(japanese, defaults);
    EXPECT_EQ(settings_document(japanese), settings_document(defaults));
}

TEST(UiLanguageSettingsTest, AnUnknownLanguageFallsBackToJapaneseAndIsNamed) {
    // An unknown code, the right code in the wrong case, an empty string and three values that are
    // no strings. Each is raw JSON, quotes included, so the same text can be spliced into the
    // document and compared with what was refused.
    for (const std::string value : {R"("fr")", R"("EN")", R"("")", "5", "null", R"(["en"])"}) {
        Settings settings;
        settings.ui_language = UiLanguage::English;  // as a file that said so earlier would
        std::vector<RefusedValue> refused;
        apply_settings_bytes(R"({"camera_id": "2", "ui_language": )" + value + "}", settings,
                             &refused);
        // The rest of the file still counts.
        EXPECT_EQ(settings.camera_id, "2") << value;
        // Exactly one refusal is expected, holding the value as the file spelled it: "fr" keeps
        // its quotes, while 5 has none.
        EXPECT_EQ(refused, (std::vector<RefusedValue>{{"ui_language", value}})) << value;
    }
    // The start-up reads the same: Japanese, and the window names the value once it is up.
    WindowRig probe;
    // The rig already exists when this file is written, so load_settings() has to be called below
    // for the window to see it.
    write_bytes(probe.dir / "settings.json", R"({"ui_language": "fr"})");
    EXPECT_EQ(ui_language_in(probe.dir / "settings.json"), UiLanguage::Japanese);
    EXPECT_EQ(ui_language_in(probe.dir / "missing.json"), UiLanguage::Japanese);
    probe.app->load_settings();
    const QString status = probe.app->status_line().text();
    EXPECT_TRUE(status.contains(QStringLiteral("ui_language = \"fr\""))) << status.toStdString();
    EXPECT_EQ(probe.left().ui_language_choice->currentText(), QStringLiteral("日本語"));
}

TEST(UiLanguageWindowTest, TheWindowInEnglishSpeaksEnglishButKeepsItsOwnNames) {
    qt_application();
    // In place before the rig builds its widgets and, being declared first, destroyed after them.
    const UiTranslations translations(UiLanguage::English);
    ASSERT_TRUE(translations.complete()) << "the English catalogue is not built into the program";
    // As the program starts: the settings file chose the language the window runs in.
    WindowRig rig([](AppServices& s) {
        // The callback runs while the services are being set up. The file feeds the settings the
        // window loads, and ui_language is the language it runs in; both have to say English here.
        write_bytes(s.settings_file, R"({"ui_language": "en"})");
        s.ui_language = ui_language_in(s.settings_file);
    });
    ASSERT_EQ(rig.app->settings().ui_language, UiLanguage::English);
    const LeftPanel& l = rig.left();
    EXPECT_EQ(l.start_button->text(), QStringLiteral("Start scan"));
    EXPECT_EQ(l.save_button->text(), QStringLiteral("Save settings"));
    EXPECT_EQ(l.camera_refresh_button->text(), QStringLiteral("Refresh"));
    EXPECT_EQ(l.keep_history_check->text(), QStringLiteral("Keep history"));
    EXPECT_EQ(l.type_suffix_choice->itemText(2), QStringLiteral("None"));
    EXPECT_EQ(rig.right().code_group->title(), QStringLiteral("Codes to read"));
    EXPECT_EQ(rig.right().sheet->horizontalHeaderItem(2)->text(), QStringLiteral("Code type"));
    EXPECT_TRUE(has_label(rig.root, QStringLiteral("Settings")));
    EXPECT_TRUE(has_label(rig.root, QStringLiteral("Display language:")));
    // The system's own names stay as they are.
    EXPECT_EQ(rig.root.windowTitle(), QStringLiteral("Quorvel_1_3_1"));
    EXPECT_EQ(l.code39_full_ascii_check->text(), QStringLiteral("Code-39 Full ASCII"));

    // A message, and a message box of Qt's own.
    l.save_button->click();
    // An assertion that ends the test, because back() on an empty list is undefined.
    ASSERT_FALSE(rig.boxes->shown.empty());
    EXPECT_EQ(rig.boxes->shown.back().title, QStringLiteral("Save settings"));
    EXPECT_EQ(rig.boxes->shown.back().text, QStringLiteral("The settings were saved."));
    // The box is never shown: constructing it already creates the standard buttons with their
    // texts. The "&" in the expected text marks the keyboard shortcut.
    QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));

    // Back to Japanese: said in Japanese, for after the restart.
    EXPECT_EQ(l.ui_language_choice->currentText(), QStringLiteral("English"));
    // isHidden() looks at the note's own state. isVisible() would also be false merely because the
    // window has not been shown.
    EXPECT_TRUE(l.ui_language_note->isHidden());
    l.ui_language_choice->setCurrentIndex(0);
    EXPECT_FALSE(l.ui_language_note->isHidden());
    EXPECT_EQ(l.ui_language_note->text(), QStringLiteral("再起動後に切り替わります"));
    // The setting changes at once, although the window goes on in English; only the note tells the
    // user so.
    EXPECT_EQ(rig.app->settings().ui_language, UiLanguage::Japanese);
}

TEST(UiLanguageWindowTest, ChoosingEnglishIsNotedInEnglishAndSavedForTheNextStart) {
    qt_application();
    const UiTranslations translations(UiLanguage::Japanese);
    ASSERT_TRUE(translations.complete());
    QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    // Only the start is compared, since Qt's Japanese button texts carry the shortcut letter after
    // the word.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")))
        << "Qt's Japanese translations (qt6-translations-l10n) are missing";

    WindowRig rig;
    const LeftPanel& l = rig.left();
    EXPECT_EQ(l.start_button->text(), QStringLiteral("スキャン開始"));
    EXPECT_TRUE(l.ui_language_note->isHidden());
    l.ui_language_choice->setCurrentIndex(1);
    EXPECT_FALSE(l.ui_language_note->isHidden());
    // The note speaks the language just chosen, not the one the window runs in, so the person who
    // wants that language can read it.
    EXPECT_EQ(l.ui_language_note->text(), QStringLiteral("Takes effect after a restart"));
    // The window itself stays Japanese until then.
    EXPECT_EQ(l.start_button->text(), QStringLiteral("スキャン開始"));
    l.save_button->click();
    // Read back through the function the start-up uses, and then as raw bytes, so that both the
    // meaning and the spelling in the file are checked.
    EXPECT_EQ(ui_language_in(rig.dir / "settings.json"), UiLanguage::English);
    EXPECT_NE(read_bytes(rig.dir / "settings.json").find("\"ui_language\": \"en\""),
              std::string::npos);
}

// The daily CSV a read writes while the window runs in `language`.
std::string csv_written_in(UiLanguage language) {
    // Lives only as long as this call, so the second language does not run on top of the first
    // one's translations.
    const UiTranslations translations(language);
    WindowRig rig([&](AppServices& s) { s.ui_language = language; });
    rig.clock->set(READ_TIME);
    RawResult read;
    read.data = "ABC-123";
    read.type_name = "QR Code";
    rig.queued_reads = {{read}};
    const auto csv = rig.dir / "scan_log_20250307.csv";
    rig.start();
    // Stops at the first step after which the log exists. The limit of five makes a log that never
    // appears fail the test instead of hanging it.
    for (int step = 0; step < 5 && !std::filesystem::exists(csv); ++step) rig.run_armed_step();
    rig.stop();
    return read_bytes(csv);
}

TEST(UiLanguageWindowTest, TheCsvIsTheSameInEveryLanguage) {
    qt_application();
    const std::string japanese = csv_written_in(UiLanguage::Japanese);
    const std::string english = csv_written_in(UiLanguage::English);
    // Two empty logs would also be equal, so the header, its CRLF and the row are checked first;
    // only then does comparing the two languages mean anything.
    EXPECT_NE(japanese.find("日時,読取データ,コード種別\r\n"), std::string::npos) << japanese;
    EXPECT_NE(japanese.find(",ABC-123,QR Code"), std::string::npos) << japanese;
    EXPECT_EQ(english, japanese);
}

// Each translation keeps the numbered places of its source, or a value would go missing or
// land in the wrong place.
TEST(UiLanguageCatalogueTest, EveryTranslationKeepsThePlacesOfItsValues) {
    QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/translations/quorvel_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    const QRegularExpression place(QStringLiteral("%\\d+"));
    // A set ignores order and repetition: "%2 of %1" has the same places as "%1: %2", but dropping
    // %2 or adding %3 is caught.
    const auto places = [&](const QString& text) {
        QSet<QString> found;
        for (const auto& match : place.globalMatch(text)) found << match.captured();
        return found;
    };
    // Kept across loop turns, because a translation is compared with the source element read
    // before it.
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QStringLiteral("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QStringLiteral("translation")) {
            // Called this way, readElementText() raises a reader error on a child element, such as
            // a plural form, and the check after the loop reports it.
            const QString translation = xml.readElementText();
            ++messages;
            EXPECT_FALSE(translation.isEmpty()) << source.toStdString();
            EXPECT_EQ(places(translation), places(source)) << source.toStdString();
            // What the built catalogue gives for it.
            EXPECT_EQ(text_in(UiLanguage::English, source.toUtf8().constData()), translation)
                << source.toStdString();
        }
    }
    // atEnd() is also true after an error, so a file broken halfway would otherwise pass on the
    // messages read up to there.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Guards against a file without messages, for which no check in the loop would have run.
    EXPECT_GT(messages, 0);
}

}  // namespace
}  // namespace quorvel::testing
