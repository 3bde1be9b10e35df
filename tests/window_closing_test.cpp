// The window as a user ends a run and meets it again: quitting closes every window of the
// program, unsaved settings are offered for saving, the window fits a 1366 × 768 screen and
// comes back at the size it was left at, odd settings are named and replaced, the CSV file's
// place is shown, and the status line tells information from faults.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <opencv2/imgcodecs.hpp>

#include "window_rig.h"

namespace quorvel::testing {
namespace {

// Each test builds a WindowRig, acts on the widgets of its window and checks what a user or the
// disk would see: visible windows, recorded message boxes, the status line, files in temporary
// folders. The boxes answer by script, so an answer must be set before the click or close that
// asks for it, and the recorded list is cleared where a later check concerns new boxes only. Tests
// about an earlier run either write its file before the rig is built or let one rig close and
// build a second on the same path. The constant is 09:00 on 7 March 2025, the date the CSV file
// name is expected to carry.
const TimePoint READ_TIME =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + std::chrono::hours(9);

// Shortcuts reach only the active window, so a test that sends keys calls this first. A failed
// ASSERT here leaves this helper alone; the calling test carries on with the failure recorded.
void show_active(WindowRig& rig) {
    rig.root.show();
    QApplication::setActiveWindow(&rig.root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.root));
}

// Qt lists hidden top-level widgets too, hence the filter. The list covers the whole process
// rather than one rig, so a window another test left visible would be counted.
std::vector<QWidget*> visible_windows() {
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown.push_back(w);
    return shown;
}

TEST(WindowClosing, CtrlQClosesThePictureWindowAndEveryOtherWindowOfTheProgram) {
    WindowRig rig;
    show_active(rig);
    const auto file = rig.dir / "blank.png";
    ASSERT_TRUE(cv::imwrite(file.string(), make_frame(320, 240)));
    rig.app->read_picture_file(QString::fromStdString(file.string()));
    // The wait runs the event loop, so the picture window may appear after the call above has
    // returned. Sixty seconds is only the upper limit; the wait ends as soon as the view is
    // visible.
    ASSERT_TRUE(
        wait_until([&] { return rig.app->picture_view().isVisible(); }, std::chrono::seconds(60)));
    QWidget dialog(&rig.root, Qt::Dialog);  // as a dialog of the window left open
    dialog.show();

    // Showing the dialog can take the activation away, and Ctrl+Q is to be tried on the main
    // window.
    QApplication::setActiveWindow(&rig.root);
    QTest::keyClick(&rig.root, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(visible_windows().empty());
    EXPECT_TRUE(rig.boxes->shown.empty()) << "nothing was changed, nothing to ask";
}

TEST(WindowClosing, EditedSettingsAreOfferedForSavingAndCancelKeepsTheWindow) {
    // For each answer: whether the window goes away, and whether a settings file exists
    // afterwards. Only Save leaves a file, and only Cancel leaves the window.
    struct Case {
        SaveChoice answer;
        bool closes;
        bool saved;
    };
    for (const Case& c :
         {Case{SaveChoice::Cancel, false, false}, Case{SaveChoice::Discard, true, false},
          Case{SaveChoice::Save, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A new rig per answer brings a new temporary folder, so a file written for one answer
        // cannot satisfy the check for another.
        WindowRig rig;
        rig.root.show();
        EXPECT_FALSE(rig.app->settings_edited());
        // setText emits textChanged but not textEdited, so the edit has to be noticed without any
        // key press.
        rig.left().camera_id_entry->setText(QStringLiteral("2"));
        EXPECT_TRUE(rig.app->settings_edited());
        rig.boxes->save_answer = c.answer;
        rig.root.close();
        // Stops here when no question came, because the next lines index the first entry.
        ASSERT_FALSE(rig.boxes->shown.empty());
        EXPECT_EQ(rig.boxes->shown[0].kind, "save question");
        EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("確認"));
        EXPECT_EQ(rig.root.isVisible(), !c.closes);
        EXPECT_EQ(std::filesystem::exists(rig.app->settings_file()), c.saved);
    }
    // Saved, then closed: nothing to ask.
    WindowRig rig;
    rig.root.show();
    rig.left().camera_id_entry->setText(QStringLiteral("2"));
    rig.left().save_button->click();
    // Saving shows a box of its own; it is dropped so that the last check sees only what closing
    // asks.
    rig.boxes->shown.clear();
    rig.root.close();
    EXPECT_FALSE(rig.root.isVisible());
    EXPECT_TRUE(rig.boxes->shown.empty());
}

// Odd values are replaced by the defaults the message names, and those replacements are not
// edits of the user's: quitting asks nothing.
TEST(WindowClosing, OddSettingsAreNamedReplacedAndNeverCountAsEdits) {
    // Every fragment in "said" must occur in the status line; "expected" turns default settings
    // into those the window should hold after loading.
    struct Case {
        const char* file;
        std::vector<QString> said;
        std::function<void(Settings&)> expected;
    };
    // Two outcomes are covered. A display duration of "999" is replaced alone: it becomes "1.0"
    // and the camera id "2" from the same file is kept. In the other three cases the expected
    // settings stay untouched defaults, so even the valid camera id, and read_sound in the second
    // case, are given up. The last text breaks off after a comma and cannot be parsed.
    const std::vector<Case> cases = {
        {R"({"camera_id": "2", "display_duration": "999"})",
         {QStringLiteral("枠表示時間(秒): 「999」→ 既定値「1.0」")},
         [](Settings& s) { s.camera_id = "2"; }},
        {R"({"camera_id": "2", "read_sound": false, "type_suffix": "space"})",
         {QStringLiteral("入力後のキーが enter / tab / none のどれでもありません"),
          QStringLiteral("既定値を使います")},
         [](Settings&) {}},
        {R"({"camera_id": "2", "auto_save": "maybe"})",
         {QStringLiteral("オン・オフの値（true / false）ではありません")},
         [](Settings&) {}},
        {R"({"camera_id": "2",)",
         {QStringLiteral("JSONの書き方に誤りがあります")},
         [](Settings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir settings_dir;
        // The file must be there before the rig is built, since the window reads its settings
        // while it is constructed.
        write_bytes(settings_dir / "settings.json", c.file);
        WindowRig rig([&](AppServices& s) { s.settings_file = settings_dir / "settings.json"; });
        Settings expected;
        c.expected(expected);
        EXPECT_EQ(rig.app->settings(), expected);
        // The field must show the replacement too; an entry still showing "999" would differ from
        // the settings in use.
        EXPECT_EQ(rig.left().display_duration_entry->text(),
                  QString::fromStdString(expected.display_duration));
        const QString status = rig.app->status_line().text();
        for (const QString& words : c.said)
            EXPECT_TRUE(status.contains(words)) << status.toStdString();
        EXPECT_TRUE(rig.app->status_line().styleSheet().contains(QStringLiteral("#c62828")));
        EXPECT_FALSE(rig.app->settings_edited());
        rig.root.show();
        rig.root.close();
        EXPECT_FALSE(rig.root.isVisible());
        EXPECT_TRUE(rig.boxes->shown.empty());
    }
}

TEST(WindowClosing, FitsA1366By768ScreenWithSaveInViewAndComesBackAsItWasLeft) {
    // Declared outside both rigs so that the state file outlives the first one. Each rig still has
    // its own folder for settings, so only the window state passes between them.
    TempDir state_dir;
    const auto small_screen = [&](AppServices& s) {
        s.free_screen = [] { return QRect(0, 0, 1366, 768); };
        s.state_file = state_dir / "window_state.ini";
    };
    int left_pane = 0;
    {
        WindowRig rig(small_screen);
        rig.root.show();
        // Lets the pending show and layout events run, so that the sizes measured next are the
        // settled ones.
        QCoreApplication::processEvents();
        EXPECT_LE(rig.root.width(), 1366);
        // With 40 pixels set aside, the window may be at most 728 high.
        EXPECT_LE(rig.root.frameGeometry().height(), 768 - 40) << "room for a title bar";
        EXPECT_LE(rig.root.minimumSizeHint().height(), 600);
        // "設定を保存" is in view without scrolling, whatever the scroll position.
        QPushButton& save = *rig.left().save_button;
        // isVisible() stays true for a button that lies outside the visible area, so its rectangle
        // is also mapped into the window and must fit there completely.
        EXPECT_TRUE(save.isVisible());
        const QRect in_root(save.mapTo(&rig.root, QPoint(0, 0)), save.size());
        EXPECT_TRUE(rig.root.rect().contains(in_root));
        // Several lines of results, and a history with room for rows.
        const int line = rig.left().result_text->fontMetrics().lineSpacing();
        EXPECT_GE(rig.left().result_text->viewport()->height(), 4 * line);
        EXPECT_GE(rig.right().sheet->viewport()->height(), 10 * line);

        rig.root.resize(1000, 600);
        rig.app->main_frame().setSizes({600, 360});
        QCoreApplication::processEvents();
        // The splitter fits the requested 600 and 360 to the width it really has, so the resulting
        // size is kept. The second window is compared with this value exactly, while the request
        // is only checked to within 20 pixels.
        left_pane = rig.app->main_frame().sizes().at(0);
        EXPECT_NEAR(left_pane, 600, 20);
        rig.root.close();
        EXPECT_TRUE(std::filesystem::exists(state_dir / "window_state.ini"));
        EXPECT_FALSE(std::filesystem::exists(rig.app->settings_file()))
            << "the window's state is not a setting";
    }
    WindowRig rig(small_screen);
    rig.root.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.root.size(), QSize(1000, 600));
    EXPECT_EQ(rig.app->main_frame().sizes().at(0), left_pane);
}

TEST(WindowClosing, TodaysCsvFileIsShownAndAMissingFolderIsMadeOnlyWhenTheUserSaysSo) {
    WindowRig rig;
    // Set before the folder, so that the label is worked out for 7 March: the path must end in
    // scan_log_20250307.csv.
    rig.clock->set(READ_TIME);
    // Neither "logs" nor the folder inside it exists yet, so a yes has to create both levels. The
    // Japanese name also checks that the path survives the trip through the text field.
    const auto folder = rig.dir / "logs" / "今日";
    rig.left().csv_folder_entry->setText(QString::fromStdString(folder.string()));
    EXPECT_EQ(rig.left().csv_file_label->text(),
              QStringLiteral("今日のファイル: ") +
                  QString::fromStdString((folder / "scan_log_20250307.csv").string()));

    // A refusal has to stop the whole save: first the question, then the error, with neither the
    // folder nor the settings file written.
    rig.boxes->answer_yes = false;
    rig.left().save_button->click();
    ASSERT_EQ(rig.boxes->shown.size(), 2u);
    EXPECT_EQ(rig.boxes->shown[0].kind, "question");
    EXPECT_EQ(rig.boxes->shown[1].kind, "error");
    EXPECT_TRUE(rig.boxes->shown[1].text.contains(QStringLiteral("設定を保存しませんでした")));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(std::filesystem::exists(rig.app->settings_file()));

    rig.boxes->answer_yes = true;
    rig.boxes->shown.clear();
    rig.left().save_button->click();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::exists(rig.app->settings_file()));
    ASSERT_FALSE(rig.boxes->shown.empty());
    // The last box is checked, because the question about the folder comes before it.
    EXPECT_EQ(rig.boxes->shown.back().text, QStringLiteral("設定を保存しました。"));
}

TEST(WindowClosing, InformationIsNeutralAndGoesFaultsAreRedAndStay) {
    WindowRig rig;
    rig.app->show_status(StatusSource::Picture, QStringLiteral("4 件読み取りました: 画面"),
                         StatusKind::Information);
    EXPECT_EQ(rig.app->status_line().text(), QStringLiteral("4 件読み取りました: 画面"));
    EXPECT_FALSE(rig.app->status_line().styleSheet().contains(QStringLiteral("#c62828")));
    // Without a kind the message counts as a fault, which is what turns the line red.
    rig.app->show_status(StatusSource::CsvLog, QStringLiteral("CSV保存エラー"));
    EXPECT_TRUE(rig.app->status_line().styleSheet().contains(QStringLiteral("#c62828")));
    // Equality rather than containment: the wait ends only when nothing of the note stands beside
    // the fault. The limit is the note's lifetime plus two seconds.
    EXPECT_TRUE(wait_until([&] { return rig.app->status_line().text() == "CSV保存エラー"; },
                           std::chrono::milliseconds(StatusLine::INFORMATION_MS + 2000)))
        << "the note went, the fault stayed";
    // A fault goes only when its own source clears it. Text and style must both be empty then, so
    // the earlier note has not come back.
    rig.app->clear_status(StatusSource::CsvLog);
    EXPECT_TRUE(rig.app->status_line().text().isEmpty());
    EXPECT_TRUE(rig.app->status_line().styleSheet().isEmpty());
}

// With a row in the sheet the same button asks first, as the keyboard tests check; without rows
// there is nothing to lose.
TEST(WindowClosing, AnEmptyHistoryIsClearedWithoutAQuestion) {
    WindowRig rig;
    rig.right().clear_button->click();
    EXPECT_TRUE(rig.boxes->shown.empty());
}

}  // namespace
}  // namespace quorvel::testing
