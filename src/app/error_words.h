#pragma once

#include <QString>
#include <string_view>

namespace quorvel {

// A failure text of the operating system, the JSON reader or the settings loader in Japanese
// words, with the original text after them in brackets for whoever needs the detail. A text
// this does not know is shown as it is.
QString error_in_words(std::string_view detail);

}  // namespace quorvel
