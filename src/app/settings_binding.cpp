/*
 * Keeps the settings model and the panel controls in step. The constructor connects each control
 * to a handler that writes one field of the model and then calls `on_change_`; `show_model` goes
 * the other way and sets the controls from the model. Setting a control fires the same handlers,
 * so `show_model` works from a copy and puts that copy back at the end. A change made by the
 * program therefore has to reach the model first and be shown afterwards.
 */
#include "app/settings_binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/translations.h"

namespace quorvel {

namespace {

// The explicit length keeps a NUL inside the text from cutting it short.
QString to_qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The model and both panels are held by reference and the handlers capture `this`, while each
// connection ends with its control, not with the binding. All of them must therefore be alive
// whenever a control can still send a signal.
SettingsBinding::SettingsBinding(Settings& model, const LeftPanel& left, const RightPanel& right,
                                 std::function<void()> on_change, UiLanguage running)
    : model_(model),
      left_(left),
      right_(right),
      on_change_(std::move(on_change)),
      running_(running) {
    // `textChanged` fires for `setText` as well as for typing, so these handlers also run during
    // `show_model`.
    auto bind_text = [this](QLineEdit* entry, std::string Settings::*member) {
        QObject::connect(entry, &QLineEdit::textChanged, entry,
                         [this, member](const QString& text) {
                             model_.*member = text.toStdString();
                             on_change_();
                         });
    };
    auto bind_switch = [this](QCheckBox* box, bool Settings::*member) {
        QObject::connect(box, &QCheckBox::toggled, box, [this, member](bool on) {
            model_.*member = on;
            on_change_();
        });
    };
    bind_text(left_.camera_id_entry, &Settings::camera_id);
    bind_switch(left_.auto_save_check, &Settings::auto_save);
    bind_text(left_.display_duration_entry, &Settings::display_duration);
    bind_switch(left_.allow_duplicate_check, &Settings::allow_duplicate);
    bind_switch(left_.one_row_per_code_check, &Settings::one_row_per_code);
    bind_switch(left_.read_sound_check, &Settings::read_sound);
    auto bind_read_switch = [this](QCheckBox* box, bool ReadOptions::*member) {
        QObject::connect(box, &QCheckBox::toggled, box, [this, member](bool on) {
            model_.reads.*member = on;
            on_change_();
        });
    };
    bind_read_switch(left_.code39_full_ascii_check, &ReadOptions::code39_full_ascii);
    bind_read_switch(left_.keep_history_check, &ReadOptions::keep_history);
    bind_switch(left_.type_into_focus_check, &Settings::type_into_focus);
    // The index is used directly in `TYPING_SUFFIXES`, so the entries of the choice must stand in
    // the order of that table. Qt reports -1 when nothing is selected, which must not reach the
    // table.
    QObject::connect(left_.type_suffix_choice, &QComboBox::currentIndexChanged,
                     left_.type_suffix_choice, [this](int index) {
                         if (index < 0 || index >= static_cast<int>(TYPING_SUFFIXES.size())) return;
                         model_.type_suffix = TYPING_SUFFIXES[static_cast<std::size_t>(index)].suffix;
                         on_change_();
                     });
    QObject::connect(left_.ui_language_choice, &QComboBox::currentIndexChanged,
                     left_.ui_language_choice, [this](int index) {
                         if (index < 0 || index >= static_cast<int>(UI_LANGUAGES.size())) return;
                         model_.ui_language =
                             UI_LANGUAGES[static_cast<std::size_t>(index)].language;
                         // Before `on_change_`, so the note already fits the new choice when the
                         // callback runs.
                         show_language_note();
                         on_change_();
                     });
    bind_text(left_.csv_folder_entry, &Settings::csv_folder);
    // The position of a box is also the position of its code type in the model. Empty places are
    // skipped without being closed up, or the later boxes would switch the wrong type.
    for (std::size_t i = 0; i < right_.code_type_checks.size(); ++i) {
        QCheckBox* box = right_.code_type_checks[i];
        if (!box) continue;
        QObject::connect(box, &QCheckBox::toggled, box, [this, i](bool on) {
            model_.code_types.set_at(i, on);
            on_change_();
        });
    }
}

// `on_change_` can run many times in here: once for each control whose value really changes, and
// once more at the end.
void SettingsBinding::show_model() {
    // Copied first: each control writes its value back into the model while it is set.
    const Settings shown = model_;
    left_.camera_id_entry->setText(to_qstring(shown.camera_id));
    left_.auto_save_check->setChecked(shown.auto_save);
    left_.display_duration_entry->setText(to_qstring(shown.display_duration));
    left_.allow_duplicate_check->setChecked(shown.allow_duplicate);
    left_.one_row_per_code_check->setChecked(shown.one_row_per_code);
    left_.read_sound_check->setChecked(shown.read_sound);
    left_.code39_full_ascii_check->setChecked(shown.reads.code39_full_ascii);
    left_.keep_history_check->setChecked(shown.reads.keep_history);
    left_.type_into_focus_check->setChecked(shown.type_into_focus);
    // A suffix that is not in the table leaves the choice as it stands; the model still keeps its
    // own value through the assignment further down.
    for (std::size_t i = 0; i < TYPING_SUFFIXES.size(); ++i)
        if (TYPING_SUFFIXES[i].suffix == shown.type_suffix)
            left_.type_suffix_choice->setCurrentIndex(static_cast<int>(i));
    for (std::size_t i = 0; i < UI_LANGUAGES.size(); ++i)
        if (UI_LANGUAGES[i].language == shown.ui_language)
            left_.ui_language_choice->setCurrentIndex(static_cast<int>(i));
    left_.csv_folder_entry->setText(to_qstring(shown.csv_folder));
    for (std::size_t i = 0; i < right_.code_type_checks.size(); ++i)
        if (QCheckBox* box = right_.code_type_checks[i]) box->setChecked(shown.code_types.at(i));
    // Undoes whatever the controls wrote back. A text with invalid UTF-8, for instance, comes back
    // from its entry with replacement characters, and the model would no longer hold what was
    // loaded.
    model_ = shown;
    show_language_note();
    // Needed even though the handlers call it too: when every control already showed its value,
    // none of them fired.
    on_change_();
}

// Compares with the language the window was built in, so choosing that one again hides the note.
void SettingsBinding::show_language_note() {
    const bool differs = model_.ui_language != running_;
    // In the language chosen, which the user can read whichever language runs now.
    left_.ui_language_note->setText(
        differs ? text_in(model_.ui_language,
                          QT_TRANSLATE_NOOP("quorvel::Ui", "再起動後に切り替わります"))
                : QString());
    left_.ui_language_note->setVisible(differs);
}

// The model is changed before the boxes, since `show_model` ends by restoring the model it started
// from.
void SettingsBinding::set_all_code_types(bool on) {
    model_.code_types.set_all(on);
    show_model();
}

}  // namespace quorvel
