#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "model/window_text.h"

namespace quorvel {

// The key typed after a read that goes into the focused window, as a hand scanner sends it.
enum class TypingSuffix { Enter, Tab, None };

struct TypingSuffixName {
    TypingSuffix suffix;
    std::string_view setting;  // as written in the settings file
    std::string_view shown;    // as the window's choice shows it, before translation
};

inline constexpr std::array<TypingSuffixName, 3> TYPING_SUFFIXES = {{
    {TypingSuffix::Enter, "enter", "Enter"},
    {TypingSuffix::Tab, "tab", "Tab"},
    {TypingSuffix::None, "none", QUORVEL_WINDOW_TEXT("quorvel::Ui", "なし")},
}};

inline std::optional<TypingSuffix> typing_suffix_named(std::string_view setting) {
    for (const TypingSuffixName& name : TYPING_SUFFIXES)
        if (name.setting == setting) return name.suffix;
    return std::nullopt;
}

inline std::string_view setting_name(TypingSuffix suffix) {
    for (const TypingSuffixName& name : TYPING_SUFFIXES)
        if (name.suffix == suffix) return name.setting;
    return TYPING_SUFFIXES.front().setting;
}

}  // namespace quorvel
