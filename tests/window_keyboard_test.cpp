// The window used from the keyboard: Tab order, Enter on buttons, shortcuts, read-only views.
// Qt's own texts in Japanese and English are tested with the display language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <vector>

#include "app/history_keeper.h"
#include "app/history_sheet.h"
#include "app/sending_section.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

// The tests press keys through QTest and check where the focus goes, what the widgets hold and
// which message boxes were recorded. Most keys are sent to the widget Qt reports as focused, as a
// real keyboard would do, so a wrong focus shows up instead of being hidden by naming the target.
// That widget is null while no window of the program has the focus, which is why each test shows
// and activates its window before it sets a focus or sends a key. Scans started by a key run on
// the rig's scripted camera and are stopped before the rig goes.
QWidget* focused() { return QApplication::focusWidget(); }

// In a window that is not active, setFocus() only marks the widget for later and the application
// has no focus widget, so activation must come first.
void show_active(WindowRig& rig) {
    rig.root.show();
    QApplication::setActiveWindow(&rig.root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.root));
}

TEST(WindowKeyboardTest, TabWalksEveryControlInOrderAndNeverTypesIntoTheResults) {
    // A listed camera in the field: its mode list and its settings are enabled too.
    auto cameras = std::make_shared<FakeVideoDevices>();
    cameras->add_webcam("USB Camera", "/dev/video0", "usb-1", 0);
    // The camera list is handed over before the window is built, so the camera is already listed
    // when the walk begins.
    WindowRig rig([&](AppServices& s) { s.video_devices = cameras; });
    show_active(rig);
    const LeftPanel& l = rig.left();
    const RightPanel& r = rig.right();
    // "スキャン停止" is disabled while idle, so Tab passes it by.
    std::vector<QWidget*> expected = {l.picture_button,
                                      l.screen_button,
                                      l.paste_button,
                                      l.result_text,
                                      l.camera_id_entry,
                                      l.camera_choice,
                                      l.camera_refresh_button,
                                      l.camera_mode_choice,
                                      l.camera_settings_button,
                                      l.auto_save_check,
                                      l.display_duration_entry,
                                      l.allow_duplicate_check,
                                      l.csv_folder_entry,
                                      l.csv_folder_button,
                                      l.csv_open_button,
                                      l.one_row_per_code_check,
                                      l.code39_full_ascii_check,
                                      l.keep_history_check,
                                      l.read_sound_check,
                                      l.type_into_focus_check,
                                      l.type_suffix_choice,
                                      l.ui_language_choice,
                                      l.save_button};
    // The section gives its own chain, so the walk checks where it sits between the save button
    // and the code type boxes, and that Tab follows the order it states.
    for (QWidget* w : rig.app->sending_section().focus_chain()) expected.push_back(w);
    // The boxes are stored by display index, while Tab follows the order of the two button lists.
    // Each name is therefore looked up; the dereference needs every listed name to have an index.
    for (std::string_view name : ONE_D_CHECK_BUTTONS)
        expected.push_back(r.code_type_checks[*display_name_index(name)]);
    for (std::string_view name : TWO_D_CHECK_BUTTONS)
        expected.push_back(r.code_type_checks[*display_name_index(name)]);
    // The start button comes last because the walk begins on it: reaching it again proves that the
    // chain is a closed circle without extra stops.
    for (QWidget* w : std::initializer_list<QWidget*>{
             r.select_all_button, r.deselect_all_button, &rig.app->history().search_field(),
             &rig.app->history().export_button(), r.sheet, r.clear_button, l.start_button})
        expected.push_back(w);

    // Some text is put in first, so that a typed character or an inserted tab would show as a
    // difference afterwards.
    l.result_text->setPlainText(QStringLiteral("[2025-03-07 09:05:02] ITF: 12345678901231\n"));
    l.start_button->setFocus();
    for (QWidget* next : expected) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        // Stops at the first wrong stop, since every later one would be out of step as well. The
        // message names both widgets by class and text.
        ASSERT_EQ(focused(), next) << "after Tab, expected " << next->metaObject()->className()
                                   << " \"" << next->property("text").toString().toStdString()
                                   << "\", got " << focused()->metaObject()->className() << " \""
                                   << focused()->property("text").toString().toStdString() << "\"";
        // Typing happens while the results box has the focus. The next round then sends Tab from
        // the same box, where an editable text field would insert it instead of moving on.
        if (next == l.result_text) QTest::keyClicks(l.result_text, QStringLiteral("x1"));
    }
    EXPECT_EQ(l.result_text->toPlainText(),
              QStringLiteral("[2025-03-07 09:05:02] ITF: 12345678901231\n"));
    // The focus is back on the start button here, so one step backwards must land on the control
    // listed just before it.
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), r.clear_button) << "Shift+Tab walks back";
}

TEST(WindowKeyboardTest, EnterAndKeypadEnterPressTheFocusedButton) {
    WindowRig rig;
    show_active(rig);
    rig.left().save_button->setFocus();
    // A plain QPushButton in a window that is not a dialog answers to Space but not to Return, so
    // the window has to add this itself.
    QTest::keyClick(rig.left().save_button, Qt::Key_Return);
    ASSERT_EQ(rig.boxes->shown.size(), 1u);
    EXPECT_EQ(rig.boxes->shown[0].text, QStringLiteral("設定を保存しました。"));

    rig.boxes->answer_yes = false;
    // Clearing an empty history asks nothing, so a row is needed for the question to appear. The
    // answer is no, which leaves the row in place.
    add_to_sheet(*rig.right().sheet, "2025-03-07 09:05:02", "ABC", "QR Code");
    rig.right().clear_button->setFocus();
    // Qt gives the keypad key its own code, Key_Enter, distinct from Key_Return; handling only one
    // would leave the other dead.
    QTest::keyClick(rig.right().clear_button, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(rig.boxes->shown.size(), 2u);
    EXPECT_EQ(rig.boxes->shown[1].kind, "question");

    // The picture buttons too: with no picture on the clipboard, the status line says so.
    QGuiApplication::clipboard()->clear();
    rig.left().paste_button->setFocus();
    QTest::keyClick(rig.left().paste_button, Qt::Key_Return);
    EXPECT_EQ(rig.app->status_line().text(), QStringLiteral("クリップボードに画像がありません"));

    rig.left().start_button->setFocus();
    QTest::keyClick(rig.left().start_button, Qt::Key_Return);
    EXPECT_TRUE(rig.app->is_scanning());
    rig.stop();
}

TEST(WindowKeyboardTest, ShiftF10OpensTheContextMenuOfTheFocusedControl) {
    WindowRig rig;
    show_active(rig);
    add_to_sheet(*rig.right().sheet, "2025-03-07 09:05:02", "ABC", "QR Code");
    rig.right().sheet->setFocus();
    QString first_item;
    // The menu runs its own loop and is gone when it returns: look at it from there.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // value(0) gives null for an empty menu, where at(0) would be out of range. With no
            // menu or no items the text stays empty and the comparison below fails.
            first_item = menu->actions().value(0) ? menu->actions().at(0)->text() : QString();
            menu->close();
        }
    });
    QTest::keyClick(rig.right().sheet, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(first_item, QStringLiteral("データをコピー"));
}

TEST(WindowKeyboardTest, ShortcutsStartStopSaveAndQuit) {
    WindowRig rig;
    show_active(rig);
    rig.right().sheet->setFocus();  // wherever the focus is
    QTest::keyClick(focused(), Qt::Key_F5);
    EXPECT_TRUE(rig.app->is_scanning());
    QTest::keyClick(focused(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_FALSE(rig.app->is_scanning());
    QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
    // Exactly one box: starting and stopping the scan showed none, and saving showed its
    // confirmation.
    ASSERT_EQ(rig.boxes->shown.size(), 1u);
    EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("設定保存"));
    EXPECT_EQ(rig.left().start_button->toolTip(), QStringLiteral("スキャン開始 (F5)"));
    // The scripted boxes answer a save question with Cancel unless told otherwise, so an
    // unexpected question would keep the window open and fail the check.
    QTest::keyClick(focused(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(rig.root.isVisible());
}

TEST(WindowKeyboardTest, HistoryCellsCannotBeEditedAndTheResultsBoxIsReadOnly) {
    WindowRig rig;
    show_active(rig);
    RawResult read;
    read.data = "ABC";
    read.type_name = "QR Code";
    rig.queued_reads = {{read}};
    // Returns after the first step has ended, so the queued read is already in the sheet.
    rig.start();
    QTableWidget& sheet = *rig.right().sheet;
    ASSERT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.editTriggers(), QAbstractItemView::NoEditTriggers);
    sheet.setFocus();
    sheet.setCurrentCell(0, 1);
    // F2, typing over a cell and confirming with Return are the keyboard's ways into a cell
    // editor. Column 1 holds the data, which must come through unchanged.
    QTest::keyClick(&sheet, Qt::Key_F2);
    QTest::keyClicks(&sheet, QStringLiteral("typed"));
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.item(0, 1)->text(), QStringLiteral("ABC"));
    EXPECT_TRUE(rig.left().result_text->isReadOnly());
    rig.stop();
}

}  // namespace
}  // namespace quorvel::testing
