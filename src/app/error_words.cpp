/*
 * Puts Japanese words before a technical failure text by searching it for known fragments in a
 * fixed table. The table's strings are merely marked for translation; the lookup happens at each
 * call, so the words follow the translator installed at that time.
 */
#include "app/error_words.h"

#include <array>
#include <utility>

#include "app/ui_text.h"

namespace quorvel {

namespace {

// The first entry whose key the failure text contains gives its words. More particular texts
// come before the general ones they contain.
constexpr std::array<std::pair<std::string_view, const char*>, 20> WORDS = {{
    {"Read-only file system", QT_TRANSLATE_NOOP("quorvel::Ui", "読み取り専用のドライブです")},
    {"Permission denied", QT_TRANSLATE_NOOP("quorvel::Ui", "アクセスが許可されていません")},
    {"No space left on device", QT_TRANSLATE_NOOP("quorvel::Ui", "ディスクの空き容量がありません")},
    {"Disk quota exceeded",
     QT_TRANSLATE_NOOP("quorvel::Ui", "ディスクの使用量の上限を超えています")},
    {"No such file or directory",
     QT_TRANSLATE_NOOP("quorvel::Ui", "ファイルまたはフォルダが見つかりません")},
    {"Not a directory", QT_TRANSLATE_NOOP("quorvel::Ui", "フォルダではありません")},
    {"Is a directory", QT_TRANSLATE_NOOP("quorvel::Ui", "ファイルではなくフォルダです")},
    {"File exists", QT_TRANSLATE_NOOP("quorvel::Ui", "同じ名前のものがすでにあります")},
    {"Input/output error", QT_TRANSLATE_NOOP("quorvel::Ui", "ドライブの読み書きに失敗しました")},
    {"File name too long", QT_TRANSLATE_NOOP("quorvel::Ui", "ファイル名が長すぎます")},
    {"Too many open files", QT_TRANSLATE_NOOP("quorvel::Ui", "開いているファイルが多すぎます")},
    {"parse_error", QT_TRANSLATE_NOOP("quorvel::Ui", "JSONの書き方に誤りがあります")},
    {"type_error", QT_TRANSLATE_NOOP("quorvel::Ui", "JSONの値の種類が違います")},
    {"is not a truth value",
     QT_TRANSLATE_NOOP("quorvel::Ui", "オン・オフの値（true / false）ではありません")},
    {"is not one of enter, tab, none",
     QT_TRANSLATE_NOOP("quorvel::Ui", "入力後のキーが enter / tab / none のどれでもありません")},
    {"is not an object",
     QT_TRANSLATE_NOOP("quorvel::Ui", "値が { } で囲まれたオブジェクトではありません")},
    {"is not valid UTF-8",
     QT_TRANSLATE_NOOP("quorvel::Ui", "UTF-8 の文字として読めない部分があります")},
    {"values nested deeper than", QT_TRANSLATE_NOOP("quorvel::Ui", "値の入れ子が深すぎます")},
    {"not a regular file", QT_TRANSLATE_NOOP("quorvel::Ui", "通常のファイルではありません")},
    {"larger than", QT_TRANSLATE_NOOP("quorvel::Ui", "ファイルが大きすぎます")},
}};

}  // namespace

QString error_in_words(std::string_view detail) {
    const QString original =
        QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
    // The search is case-sensitive and stops at the first hit: "open a.csv: Permission denied"
    // passes the first entry, matches the second and comes out as its words with the whole text in
    // brackets. Both arguments go into one arg call, so a "%1" inside the original text is not
    // replaced. The array size must equal the number of entries, since a left-over empty key would
    // match any text.
    for (const auto& [key, words] : WORDS)
        if (detail.find(key) != std::string_view::npos)
            return Ui::tr("%1（%2）").arg(Ui::tr(words), original);
    // An empty text contains none of the keys and comes back empty.
    return original;
}

}  // namespace quorvel
