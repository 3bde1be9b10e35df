/*
 * Turns a decision into its fixed name, and an engine list with its witness count into one line of
 * text, keeping no state.
 */
#include "judge/explanation.h"

#include <array>
#include <utility>

namespace quorvel {

std::string_view decision_name(Decision decision) {
    static constexpr std::array<std::pair<Decision, std::string_view>, 4> NAMES = {{
        {Decision::Publish, "publish"},
        {Decision::Repeat, "repeat"},
        {Decision::Hold, "hold"},
        {Decision::Drop, "drop"},
    }};
    for (const auto& [d, name] : NAMES)
        if (d == decision) return name;
    // Reached only by a value that has no entry in the table above.
    return "?";
}

std::string why_text(const std::vector<Engine>& engines, int witnesses) {
    // Without engines the text is empty whatever the witness count.
    if (engines.empty()) return {};
    std::string text = "読み取り: ";
    for (std::size_t i = 0; i < engines.size(); ++i) {
        if (i > 0) text += ", ";
        text += engine_name(engines[i]);
    }
    return text + "（" + std::to_string(witnesses) + "視点）";
}

}  // namespace quorvel
