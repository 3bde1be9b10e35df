// Loading and saving the settings file from the window, and telling the user what happened.
#include <QLineEdit>
#include <QStringList>

#include "app/barcode_scanner_app.h"
#include "app/camera_chooser.h"
#include "app/error_words.h"
#include "app/plain_text.h"
#include "app/sending_section.h"
#include "app/settings_binding.h"
#include "app/settings_check.h"
#include "app/ui_text.h"

namespace quorvel {

namespace {

// Text from the settings file or the file system goes through here before it stands in a message.
QString text_of(const std::string& bytes) { return shown_text(bytes, LineFeeds::Show); }

}  // namespace

// The order matters: the model is settled first (read, reset if the read failed, unusable values
// replaced), then shown by both bindings, and only then copied as the state that later edits are
// measured against.
void BarcodeScannerApp::load_settings() {
    const SettingsIoResult loaded = quorvel::load_settings(settings_file_, settings_);
    // What the message below promises: a file that failed part-way leaves nothing of its own.
    if (!loaded.ok && loaded.file_found) settings_ = Settings{};
    const std::vector<ReplacedValue> replaced = replace_unusable_values(settings_);
    binding_->show_model();
    sending_->show_model();
    use_scan_area();
    show_duration_check();
    chooser_->settings_loaded();
    // Values the program replaced are not edits of the user's: only a change from here on is.
    loaded_settings_ = settings_;
    // Shown before the check for a failed file: a message about the file itself uses the same
    // status source, and `StatusLine` keeps one message per source, so the graver one wins.
    show_replaced_values(loaded.refused, replaced);
    // A missing file is not a failure to report: the window goes on with the values in the model.
    if (loaded.ok || !loaded.file_found) return;
    // Never replaced unseen by the next save: the file goes aside and the user is told where.
    const KeptAside kept = keep_settings_file_aside(settings_file_, clock_->now());
    // An empty path means the file could not be put aside and still lies where the next save
    // writes, so the flag makes `save_settings_now` ask before it is replaced.
    if (kept.path.empty()) {
        settings_file_unreadable_ = true;
        show_status(StatusSource::Settings,
                    Ui::tr("設定ファイルを読み込めませんでした: %1。既定値を使います。"
                           "保存するとこのファイルは置き換えられます。")
                        .arg(error_in_words(loaded.error)));
        return;
    }
    show_status(StatusSource::Settings,
                Ui::tr("設定ファイルを読み込めませんでした: %1。既定値を使います。"
                       "元のファイルは %2 として残しました。")
                    .arg(error_in_words(loaded.error), text_of(kept.path.filename().string())));
}

// `replaced` holds values that were loaded but that the window cannot use, `refused` those the
// loader turned down. Both go into one message, since a second one from the same source would take
// the place of the first.
void BarcodeScannerApp::show_replaced_values(const std::vector<RefusedValue>& refused,
                                             const std::vector<ReplacedValue>& replaced) {
    if (refused.empty() && replaced.empty()) return;
    QStringList values;
    for (const ReplacedValue& value : replaced)
        values << Ui::tr("%1 「%2」→ 既定値「%3」")
                      .arg(value.control, text_of(value.value), text_of(value.replacement));
    for (const RefusedValue& value : refused)
        values << Ui::tr("%1 = %2（未設定に戻しました）")
                      .arg(text_of(value.key), text_of(value.value));
    show_status(StatusSource::Settings,
                Ui::tr("設定ファイルの次の値は使えないため、既定値に置き換えました: ") +
                    values.join(QStringLiteral(", ")));
}

void BarcodeScannerApp::on_save_settings() { save_settings_now(); }

// Returns true only once the file is written. The checks run before the write, so a refusal at any
// of them leaves the file on disk as it was; a CSV folder created on the way stays, though, even
// if a later step fails.
bool BarcodeScannerApp::save_settings_now() {
    const QStringList problems = settings_problems(settings_);
    if (!problems.isEmpty()) {
        boxes_->error(Ui::tr("エラー"),
                      Ui::tr("次の値は使えないため、設定を保存しませんでした。\n") +
                          problems.join(QLatin1Char('\n')));
        return false;
    }
    // No message here: `csv_folder_ready` has already told the user why it said no.
    if (!csv_folder_ready()) return false;
    if (settings_file_unreadable_ &&
        !boxes_->ask_yes_no(Ui::tr("確認"),
                            Ui::tr("読み込めなかった設定ファイル %1 を置き換えますか？")
                                .arg(text_of(settings_file_.string()))))
        return false;
    const SettingsIoResult result = quorvel::save_settings(settings_file_, settings_);
    if (!result.ok) {
        boxes_->error(Ui::tr("エラー"),
                      Ui::tr("設定を保存できませんでした: ") + error_in_words(result.error));
        return false;
    }
    // Only after the file is written, so that a failed save does not touch the keyring.
    sending_->settings_saved();
    settings_file_unreadable_ = false;
    // What was just saved becomes the new state to measure edits against.
    loaded_settings_ = settings_;
    clear_status(StatusSource::Settings);
    boxes_->information(Ui::tr("設定保存"), Ui::tr("設定を保存しました。"));
    return true;
}

// An empty setting passes, an existing folder passes, anything else of that name is refused, and a
// missing folder is created if the user agrees.
bool BarcodeScannerApp::csv_folder_ready() {
    if (settings_.csv_folder.empty()) return true;
    const std::filesystem::path folder(settings_.csv_folder);
    // With an error code the file system calls do not throw. A path that cannot be examined
    // answers false to both questions below and is treated as a missing folder.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    const QString shown = text_of(settings_.csv_folder);
    if (std::filesystem::exists(folder, ec)) {
        boxes_->error(
            Ui::tr("エラー"),
            Ui::tr("CSV保存先 %1 はフォルダではないため、設定を保存しませんでした。").arg(shown));
        return false;
    }
    if (!boxes_->ask_yes_no(
            Ui::tr("確認"),
            Ui::tr("CSV保存先のフォルダ %1 はありません。作成しますか？").arg(shown))) {
        boxes_->error(
            Ui::tr("エラー"),
            Ui::tr("CSV保存先のフォルダ %1 がないため、設定を保存しませんでした。").arg(shown));
        return false;
    }
    // `create_directories` also returns false when there was nothing left to create, for example
    // because the folder appeared while the question was open. Only a set `ec` is a failure.
    if (!std::filesystem::create_directories(folder, ec) && ec) {
        boxes_->error(Ui::tr("エラー"), Ui::tr("CSV保存先のフォルダ %1 を作成できませんでした: %2")
                                            .arg(shown, error_in_words(ec.message())));
        return false;
    }
    refresh_csv_place();
    return true;
}

}  // namespace quorvel
