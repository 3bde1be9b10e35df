/*
 * Shows the full path of the current CSV file on a label and opens a folder through the desktop,
 * using error codes so that path lookups report failure without throwing.
 */
#include "app/csv_place.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include "app/ui_text.h"
#include "results/csv_log.h"

namespace quorvel {

namespace {
QString qt_path(const std::filesystem::path& path) {
    return QString::fromStdString(path.lexically_normal().string());
}
}  // namespace

void show_csv_place(QLabel& label, const CsvLog& log, TimePoint now) {
    std::error_code ec;
    std::filesystem::path file = std::filesystem::absolute(log.file_for(now), ec);
    // If the path cannot be made absolute, it is shown as the log gives it.
    if (ec) file = log.file_for(now);
    label.setText(Ui::tr("今日のファイル: ") + qt_path(file));
    label.setToolTip(label.text());
}

QString open_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // A relative folder is resolved against the working directory, because the file URL below
    // needs a full path.
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (!std::filesystem::is_directory(absolute, ec))
        return Ui::tr("フォルダがありません: ") + qt_path(absolute);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qt_path(absolute))))
        return Ui::tr("フォルダを開けませんでした: ") + qt_path(absolute);
    return {};
}

}  // namespace quorvel
