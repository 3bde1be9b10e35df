#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "results/settings.h"

namespace quorvel {

// The outline display time the window accepts, in seconds: long enough to be seen, short
// enough that an outline does not stay on a code that has gone.
inline constexpr double MIN_DISPLAY_DURATION_SECONDS = 0.1;
inline constexpr double MAX_DISPLAY_DURATION_SECONDS = 60.0;

// What is wrong with a typed display duration, in the window's words; nothing when usable.
std::optional<QString> display_duration_problem(const QString& typed);

// What is wrong with a typed camera source; nothing when usable.
std::optional<QString> camera_id_problem(const QString& typed);

// Every value of `settings` that cannot be used, one line each naming its control.
QStringList settings_problems(const Settings& settings);

// A value the window cannot use, as loaded, and the default that took its place.
struct ReplacedValue {
    QString control;  // as the window names it
    std::string key;  // as the settings file names it
    std::string value;
    std::string replacement;  // empty: the setting is left unset
};

// Replaces every value of `settings` that the window cannot use by its default.
std::vector<ReplacedValue> replace_unusable_values(Settings& settings);

}  // namespace quorvel
