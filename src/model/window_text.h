#pragma once

// Marks a text of the window that is kept in a table outside the window's code, where Qt is not
// at hand. The text stays as written; the window shows it through Qt's translation system under
// the context given (always "quorvel::Ui"), and lupdate collects it through this macro, which
// the build names to lupdate as an alias of QT_TRANSLATE_NOOP.
#define QUORVEL_WINDOW_TEXT(context, text) text
