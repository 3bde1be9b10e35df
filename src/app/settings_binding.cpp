#include "app/settings_binding.h"

#include <QCheckBox>
#include <QLineEdit>

namespace quorvel {

namespace {

QString to_qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SettingsBinding::SettingsBinding(Settings& model, const LeftPanel& left, const RightPanel& right,
                                 std::function<void()> on_change)
    : model_(model), left_(left), right_(right), on_change_(std::move(on_change)) {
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
    bind_text(left_.csv_folder_entry, &Settings::csv_folder);
    for (std::size_t i = 0; i < right_.code_type_checks.size(); ++i) {
        QCheckBox* box = right_.code_type_checks[i];
        if (!box) continue;
        QObject::connect(box, &QCheckBox::toggled, box, [this, i](bool on) {
            model_.code_types.set_at(i, on);
            on_change_();
        });
    }
}

void SettingsBinding::show_model() {
    // Copied first: each control writes its value back into the model while it is set.
    const Settings shown = model_;
    left_.camera_id_entry->setText(to_qstring(shown.camera_id));
    left_.auto_save_check->setChecked(shown.auto_save);
    left_.display_duration_entry->setText(to_qstring(shown.display_duration));
    left_.allow_duplicate_check->setChecked(shown.allow_duplicate);
    left_.csv_folder_entry->setText(to_qstring(shown.csv_folder));
    for (std::size_t i = 0; i < right_.code_type_checks.size(); ++i)
        if (QCheckBox* box = right_.code_type_checks[i]) box->setChecked(shown.code_types.at(i));
    model_ = shown;
    on_change_();
}

void SettingsBinding::set_all_code_types(bool on) {
    model_.code_types.set_all(on);
    show_model();
}

}  // namespace quorvel
