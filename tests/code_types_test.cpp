/*
 * Checks which switch decides whether a code format is accepted, given the name an engine reports
 * for it. Names from a table are run against four settings: all off, all on, only the governing
 * switch on, and all but that one on. A name tied to the wrong switch fails one of the last two.
 * The second test pins the list of display names and the default state that the first one builds
 * on.
 */
#include <gtest/gtest.h>

#include "model/code_types.h"

namespace quorvel {
namespace {

// Only the last dotted part counts, and letter case matters: "a.b.Code-128" follows Code-128,
// while "code-39" has no switch.
struct FormatCase {
    const char* name;
    const char* governing_switch;  // nullptr: no switch governs the name
};

// Direct display names, engine names of both spellings, qualified texts, letter case, and
// names outside both tables.
const FormatCase FORMAT_CASES[] = {
    {"Code-39", "Code-39"},          {"ITF", "ITF"},
    {"I25", "ITF"},                  {"DataMatrix", "Data Matrix"},
    {"DATAMATRIX", "Data Matrix"},   {"MicroQRCode", "QR Code"},
    {"MicroPDF417", "PDF417"},       {"UPCA", "UPC-A"},
    {"BarcodeFormat.QRCode", "QR Code"}, {"zbar.ZBarSymbol.EAN13", "EAN-13"},
    {"a.b.Code-128", "Code-128"},    {"code-39", nullptr},
    {"CODE39X", nullptr},            {"Unknown", nullptr},
    {"QR CODE", nullptr},            {"DATA_MATRIX", nullptr},
    {"EAN_13", nullptr},             {"", nullptr},
};

TEST(CodeTypes, IsFormatEnabledFollowsTheGoverningSwitchOnly) {
    for (const auto& c : FORMAT_CASES) {
        SCOPED_TRACE(c.name);
        CodeTypeSwitches all_off;
        all_off.set_all(false);
        // A name without a switch passes even with everything off; switches can only hold back
        // formats they know.
        EXPECT_EQ(_is_format_enabled(all_off, c.name), c.governing_switch == nullptr);

        CodeTypeSwitches all_on;
        EXPECT_TRUE(_is_format_enabled(all_on, c.name));

        if (c.governing_switch) {
            // Only its own switch matters.
            CodeTypeSwitches only_own = all_off;
            only_own.set(c.governing_switch, true);
            EXPECT_TRUE(_is_format_enabled(only_own, c.name));
            CodeTypeSwitches all_but_own = all_on;
            all_but_own.set(c.governing_switch, false);
            EXPECT_FALSE(_is_format_enabled(all_but_own, c.name));
        }
    }
}

TEST(CodeTypes, ThirteenSwitchesInOrderAllOnByDefault) {
    ASSERT_EQ(DISPLAY_NAMES.size(), 13u);
    EXPECT_EQ(DISPLAY_NAMES.front(), "QR Code");
    EXPECT_EQ(DISPLAY_NAMES[3], "PDF417");
    EXPECT_EQ(DISPLAY_NAMES.back(), "ITF");
    CodeTypeSwitches switches;
    for (auto name : DISPLAY_NAMES) EXPECT_TRUE(switches[name]) << name;
    switches.set_all(false);
    for (auto name : DISPLAY_NAMES) EXPECT_FALSE(switches[name]) << name;
    // An unknown name reads as off here, whereas _is_format_enabled lets such a name through.
    EXPECT_FALSE(switches["Code39"]);  // not a display name
}

}  // namespace
}  // namespace quorvel
