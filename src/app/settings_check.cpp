/*
 * Judges the two typed settings that can be unusable, the camera source and the outline display
 * time. One function per setting returns the problem in words, or nothing when the value can be
 * used. `settings_problems` only reports and is used before a save, while
 * `replace_unusable_values` puts defaults in and is used after loading. Both go through the same
 * two functions, so loading and saving agree on what is usable.
 */
#include "app/settings_check.h"

#include <cmath>

#include "app/text_parsing.h"
#include "app/ui_text.h"
#include "capture/camera_source.h"

namespace quorvel {

namespace {

QString to_qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives "0.1～60" with the present limits.
QString seconds_range() {
    return Ui::tr("%1～%2").arg(MIN_DISPLAY_DURATION_SECONDS).arg(MAX_DISPLAY_DURATION_SECONDS);
}

}  // namespace

std::optional<QString> display_duration_problem(const QString& typed) {
    const std::optional<double> seconds = parse_float_text(typed);
    // `parse_float_text` accepts "inf" and "nan" and turns "1e400" into infinity, so the finite
    // check is needed; NaN would pass both comparisons below. "0.05" gets past here and fails the
    // range, while 0.1 and 60 themselves are allowed.
    if (!seconds || !std::isfinite(*seconds))
        return Ui::tr("%1の秒数を入力してください").arg(seconds_range());
    if (*seconds < MIN_DISPLAY_DURATION_SECONDS || *seconds > MAX_DISPLAY_DURATION_SECONDS)
        return Ui::tr("%1秒の範囲で入力してください").arg(seconds_range());
    return std::nullopt;
}

std::optional<QString> camera_id_problem(const QString& typed) {
    if (parse_camera_source(typed.toStdString())) return std::nullopt;
    return Ui::tr(
        "カメラ番号、デバイス(/dev/video0 "
        "など)、動画ファイル、ストリームのアドレスを入力してください");
}

QStringList settings_problems(const Settings& settings) {
    QStringList problems;
    const auto check = [&](const QString& control, const std::string& value, auto problem_of) {
        const QString typed = to_qstring(value);
        if (const std::optional<QString> problem = problem_of(typed))
            problems << Ui::tr("%1 「%2」: %3").arg(control, typed, *problem);
    };
    check(Ui::tr("カメラID:"), settings.camera_id, camera_id_problem);
    check(Ui::tr("枠表示時間(秒):"), settings.display_duration, display_duration_problem);
    return problems;
}

std::vector<ReplacedValue> replace_unusable_values(Settings& settings) {
    const Settings defaults;
    struct Checked {
        const char* control;
        const char* key;
        std::string Settings::*value;
        std::optional<QString> (*problem)(const QString&);
    };
    // The labels are only marked for translation here and translated when a replacement is
    // reported.
    const Checked checked[] = {
        {QT_TRANSLATE_NOOP("quorvel::Ui", "カメラID:"), "camera_id", &Settings::camera_id,
         camera_id_problem},
        {QT_TRANSLATE_NOOP("quorvel::Ui", "枠表示時間(秒):"), "display_duration",
         &Settings::display_duration, display_duration_problem},
    };
    std::vector<ReplacedValue> replaced;
    for (const Checked& c : checked) {
        std::string& value = settings.*c.value;
        if (!c.problem(to_qstring(value))) continue;
        // Records the old value before the next line overwrites it, as `value` refers to the
        // setting itself.
        replaced.push_back({Ui::tr(c.control), c.key, value, defaults.*c.value});
        value = defaults.*c.value;
    }
    return replaced;
}

}  // namespace quorvel
