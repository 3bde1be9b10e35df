#pragma once

#include <QString>
#include <string_view>

namespace quorvel {

// Whether a line feed stays a line break (the results box) or is shown as "↵" (a table cell, the
// preview); a tab shows as "→" in both.
enum class LineFeeds { Keep, Show };

// Decoded bytes as text that a plain-text widget shows in full and in order: invalid UTF-8 shows
// as U+FFFD, other C0 controls and DEL as their control pictures (NUL as "␀"), and other invisible
// controls that could hide or reorder what follows (C1 controls, bidi marks, embeddings,
// overrides and isolates, line and paragraph separators) as "[U+XXXX]".
QString shown_text(std::string_view bytes, LineFeeds line_feeds);

}  // namespace quorvel
