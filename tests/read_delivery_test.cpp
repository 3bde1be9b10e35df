// Where a new read goes besides the lists: a sound per new read, typing into the focused window
// (or the clipboard where that is not allowed), and copying history rows.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include "app/history_copy.h"
#include "output/typist.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

// Stands in for the real sound output: it makes no noise and counts calls, so a test can compare
// plays with the rows on the history sheet.
struct CountingSound final : ReadSound {
    void play() override { ++plays; }
    int plays = 0;
};

// Keeps each text and suffix in call order instead of pressing keys. The window list is left
// unnamed and dropped, so no test here checks which windows were passed.
struct RecordingTypist final : Typist {
    struct Typed {
        std::string text;
        TypingSuffix suffix;
        bool operator==(const Typed&) const = default;
    };
    void type(std::string text, TypingSuffix suffix, std::vector<WindowId>) override {
        typed.push_back({std::move(text), suffix});
    }
    std::vector<Typed> typed;
};

RawResult read_of(std::string data) {
    RawResult r;
    r.data = std::move(data);
    r.type_name = "QR Code";
    return r;
}

// Joins a window rig to the two recording outputs. The outputs are shared pointers, so the test
// still reads the same objects that the app services were given.
struct DeliveryRig {
    std::shared_ptr<CountingSound> sound = std::make_shared<CountingSound>();
    std::shared_ptr<RecordingTypist> typist = std::make_shared<RecordingTypist>();
    // Members are initialised in declaration order, and this hook reads sound and typist through
    // this, so both have to stay declared above rig.
    WindowRig rig{[this](AppServices& s) { s.delivery = {sound, typist}; }};

    // Runs one frame step per entry, each giving its reads.
    void read_frames(std::deque<std::vector<RawResult>> frames) {
        // Taken before the move on the next line, after which the size of frames can no longer be
        // relied on.
        const std::size_t steps = frames.size();
        rig.queued_reads = std::move(frames);
        rig.start();
        // Counts from 1 because start() already runs the first step: three entries mean start()
        // and then two armed steps.
        for (std::size_t i = 1; i < steps; ++i) {
            rig.clock->advance(0.2);
            // Fails when no step is waiting. A failing ASSERT returns from read_frames alone, so
            // the calling test still goes on to its own checks.
            ASSERT_TRUE(rig.run_armed_step());
        }
        rig.stop();
    }
};

TEST(ReadDelivery, OneSoundPerNewReadAndNoneForARepeatOrWhenSwitchedOff) {
    DeliveryRig on;
    EXPECT_TRUE(on.rig.left().read_sound_check->isChecked()) << "on by default";
    // ABC is new in the first frame, a repeat in the second, and a repeat beside the new DEF in
    // the third: two rows and two sounds from four reads.
    on.read_frames({{read_of("ABC")}, {read_of("ABC")}, {read_of("DEF"), read_of("ABC")}});
    EXPECT_EQ(on.rig.right().sheet->rowCount(), 2);
    EXPECT_EQ(on.sound->plays, 2);

    DeliveryRig off;
    // Switching the sound off must not touch the history, so the row is still expected below.
    off.rig.left().read_sound_check->setChecked(false);
    off.read_frames({{read_of("ABC")}});
    EXPECT_EQ(off.rig.right().sheet->rowCount(), 1);
    EXPECT_EQ(off.sound->plays, 0);
}

TEST(ReadDelivery, TypingIsOffByDefaultAndTypesEachNewReadWithTheChosenSuffix) {
    DeliveryRig off;
    EXPECT_FALSE(off.rig.left().type_into_focus_check->isChecked());
    off.read_frames({{read_of("ABC")}});
    EXPECT_TRUE(off.typist->typed.empty());

    DeliveryRig on;
    on.rig.left().type_into_focus_check->setChecked(true);
    on.rig.left().type_suffix_choice->setCurrentIndex(1);  // Tab
    // A line break or a control inside the data must not press a key of its own.
    on.read_frames({{read_of("ABC")}, {read_of("ABC")}, {read_of("商品\n42\x1b\t!")}});
    using Typed = RecordingTypist::Typed;
    // The repeated ABC is typed once. In the second text the line break, the escape and the tab
    // each become one blank, hence the two blanks before the exclamation mark.
    EXPECT_EQ(on.typist->typed, (std::vector<Typed>{{"ABC", TypingSuffix::Tab},
                                                    {"商品 42  !", TypingSuffix::Tab}}));
}

// GS1's group separator is typed as the configured text (nothing by default), never as a blank.
TEST(ReadDelivery, TheGroupSeparatorIsTypedAsTheConfiguredText) {
    // The literal is split after \x1d because a hex escape takes in all the hex digits that
    // follow, and would swallow the 21.
    const std::string gs1 = "10AB\x1d" "21XY\t";
    EXPECT_EQ(typed_text(gs1), "10AB21XY ");
    EXPECT_EQ(typed_text(gs1, "<GS>"), "10AB<GS>21XY ");
}

TEST(ReadDelivery, WhereNoProgramMayTypeIntoAnotherTheReadGoesToTheClipboardAndTheUserIsTold) {
    // Offscreen, like a Wayland session, has no way to type into another program.
    auto sound = std::make_shared<CountingSound>();
    // Replaces the sound alone and leaves the typist as the rig set it, so the read takes the
    // clipboard route instead of landing in a recorder.
    WindowRig rig([&](AppServices& s) { s.delivery.sound = sound; });
    rig.left().type_into_focus_check->setChecked(true);
    rig.queued_reads = {{read_of("A,B\n日本")}};
    rig.start();
    // Unlike typed text, the clipboard copy keeps its line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A,B\n日本"));
    EXPECT_FALSE(rig.app->status_line().text().isEmpty());
    EXPECT_TRUE(rig.app->status_line().text().contains(QStringLiteral("クリップボード")));
}

TEST(HistoryCopy, CtrlCTheMenuFormsAndDoubleClickCopyThePublishedTexts) {
    WindowRig rig;
    rig.root.show();
    const auto publish = [&](const std::string& data) {
        rig.app->publish({{}, "2025-03-07 09:05:02", data, "QR Code", {}});
    };
    publish("first");
    publish("second");
    // Holds a tab, quotes and a line break, the characters that would split or garble a
    // tab-separated row if copied bare.
    publish("tab\there \"q\"\nline");
    QTableWidget& sheet = *rig.right().sheet;
    sheet.clearSelection();
    // Lets the second selectRow add to the first instead of replacing it. The middle read stays
    // unselected and must be missing from both copies.
    sheet.setSelectionMode(QAbstractItemView::MultiSelection);
    sheet.selectRow(2);
    sheet.selectRow(0);

    QClipboard& clipboard = *QGuiApplication::clipboard();
    // The clipboard is shared by the whole process, so text left by an earlier test must not be
    // able to satisfy the check.
    clipboard.clear();
    QKeyEvent ctrl_c(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(&sheet, &ctrl_c);
    EXPECT_EQ(clipboard.text(), QStringLiteral("first\ntab\there \"q\"\nline"));

    // The field with special characters is wrapped in quotes and its inner quotes are doubled,
    // while plain fields stay bare.
    EXPECT_EQ(copied_rows(sheet, RowCopy::Rows),
              QStringLiteral("2025-03-07 09:05:02\tfirst\tQR Code\n"
                             "2025-03-07 09:05:02\t\"tab\there \"\"q\"\"\nline\"\tQR Code"));

    const QPoint cell = sheet.visualItemRect(sheet.item(1, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, cell, sheet.viewport()->mapToGlobal(cell),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent double_click(QEvent::MouseButtonDblClick, cell,
                             sheet.viewport()->mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
    // Qt's item views take a double click only on the cell that was last pressed, so the press has
    // to come first. Mouse events go to the viewport, the key event above to the sheet itself.
    QApplication::sendEvent(sheet.viewport(), &press);
    QApplication::sendEvent(sheet.viewport(), &double_click);
    EXPECT_EQ(clipboard.text(), QStringLiteral("second"));
}

}  // namespace
}  // namespace quorvel::testing
