// The end of a run: unsaved settings, CSV rows still waiting, reads in flight, every window.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/barcode_scanner_app.h"
#include "app/error_words.h"
#include "app/plain_text.h"
#include "app/ui_text.h"
#include "app/window_state.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

constexpr std::chrono::milliseconds CLOSE_WAIT{3000};

QString text_of(const std::string& bytes) { return shown_text(bytes, LineFeeds::Show); }

}  // namespace

bool BarcodeScannerApp::on_closing() {
    if (settings_edited()) {
        switch (boxes_->ask_save_discard_cancel(
            Ui::tr("確認"),
            Ui::tr("設定が変更されていますが、保存されていません。終了する前に保存しますか？"))) {
            case SaveChoice::Cancel:
                return false;
            case SaveChoice::Save:
                if (!save_settings_now()) return false;
                break;
            case SaveChoice::Discard:
                break;
        }
    }
    if (publisher_.write_waiting_rows_now() > 0 && !put_waiting_rows_aside()) return false;
    stop_scanning();
    // Reads still in flight reach the history and the log; an engine that hangs is not waited
    // for longer than this.
    if (!loop_->finish_work(CLOSE_WAIT))
        diag_error("[終了] 読み取り中のステップを待たずに終了しました");
    // Rows of those reads that the log could not take go where the others went.
    if (publisher_.write_waiting_rows_now() > 0) put_waiting_rows_aside();
    save_window_state(root_, *main_frame_, state_file_);
    close_other_windows();
    return true;
}

void BarcodeScannerApp::close_other_windows() {
    // The picture window and any dialog left open would keep the program running unseen.
    picture_view_->close();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &root_ && window->isVisible()) window->close();
}

bool BarcodeScannerApp::put_waiting_rows_aside() {
    const std::size_t waiting = publisher_.rows_waiting();
    const std::optional<CsvWriteResult> failure =
        publisher_.write_waiting_rows_to(unsaved_rows_directory_);
    const QString folder = text_of(unsaved_rows_directory_.string());
    if (!failure) {
        boxes_->information(Ui::tr("CSV保存"),
                            Ui::tr("CSVファイルに書き込めなかった読取結果 %1 件を %2 "
                                   "に保存しました。")
                                .arg(waiting)
                                .arg(folder));
        return true;
    }
    return boxes_->ask_yes_no(
        Ui::tr("確認"),
        Ui::tr("CSVファイルに書き込めなかった読取結果が %1 件あり、%2 にも保存できません"
               "でした: %3。保存せずに終了しますか？")
            .arg(publisher_.rows_waiting())
            .arg(folder, error_in_words(failure->error)));
}

}  // namespace quorvel
