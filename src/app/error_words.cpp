#include "app/error_words.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {

// The first entry whose key the failure text contains gives its words. More particular texts
// come before the general ones they contain.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> WORDS = {{
    {"Read-only file system", "読み取り専用のドライブです"},
    {"Permission denied", "アクセスが許可されていません"},
    {"No space left on device", "ディスクの空き容量がありません"},
    {"Disk quota exceeded", "ディスクの使用量の上限を超えています"},
    {"No such file or directory", "ファイルまたはフォルダが見つかりません"},
    {"Not a directory", "フォルダではありません"},
    {"Is a directory", "ファイルではなくフォルダです"},
    {"File exists", "同じ名前のものがすでにあります"},
    {"Input/output error", "ドライブの読み書きに失敗しました"},
    {"File name too long", "ファイル名が長すぎます"},
    {"Too many open files", "開いているファイルが多すぎます"},
    {"parse_error", "JSONの書き方に誤りがあります"},
    {"type_error", "JSONの値の種類が違います"},
    {"is not a truth value", "オン・オフの値（true / false）ではありません"},
    {"is not one of enter, tab, none", "入力後のキーが enter / tab / none のどれでもありません"},
    {"is not an object", "値が { } で囲まれたオブジェクトではありません"},
    {"is not valid UTF-8", "UTF-8 の文字として読めない部分があります"},
    {"values nested deeper than", "値の入れ子が深すぎます"},
    {"not a regular file", "通常のファイルではありません"},
    {"larger than", "ファイルが大きすぎます"},
}};

}  // namespace

QString error_in_words(std::string_view detail) {
    const QString original =
        QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
    for (const auto& [key, words] : WORDS)
        if (detail.find(key) != std::string_view::npos)
            return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size())) +
                   QStringLiteral("（") + original + QStringLiteral("）");
    return original;
}

}  // namespace quorvel
