/*
 * Words a send failure for the user: a fixed sentence for its kind, then any detail in full-width
 * brackets.
 */
#include "output/sending/transport.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {

// A new failure kind needs a row here and a larger array size; without a row, its text would be
// the bracketed detail alone.
constexpr std::array<std::pair<SendFailureKind, const char*>, 6> FAILURE_TEXTS = {{
    {SendFailureKind::Unreachable, "送信先に接続できません"},
    {SendFailureKind::Credentials, "ユーザー名またはパスワード（トークン）が違います"},
    {SendFailureKind::Certificate, "送信先の証明書を確認できません"},
    {SendFailureKind::Rejected, "送信先が受け取りを拒否しました"},
    {SendFailureKind::Settings, "送信先の設定が正しくありません"},
    {SendFailureKind::Outbox, "送信待ちの保存ファイルを使えません"},
}};

}  // namespace

std::string failure_text(const SendFailure& failure) {
    std::string text;
    for (const auto& [kind, words] : FAILURE_TEXTS)
        if (kind == failure.kind) text = words;
    if (!failure.detail.empty()) text += "（" + failure.detail + "）";
    return text;
}

}  // namespace quorvel
