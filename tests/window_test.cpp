// The window: its controls after construction, the settings bound to them, the wheel, starting
// a camera, publication into the results box and the table, the history clear, the save button,
// how the panels give way (sash, table columns, results box, button states), and the shipped
// program's silence, or its one line when there is no display.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableWidget>
#include <QTextCursor>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "app/display_check.h"
#include "fixtures/csv_reader.h"
#include "app/history_sheet.h"
#include "app/plain_text.h"
#include "app/wheel_scroller.h"
#include "results/settings.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono;

// Tests set the rig's clock to this moment so that expected texts can be written out in full:
// 2025-03-07 09:05:02 in lines and rows, scan_log_20250307.csv as the log's name. The same hours,
// minutes and seconds appear in the output as here, so a shift between clock and text would fail
// those comparisons.
const TimePoint READ_TIME = sys_days{year{2025} / 3 / 7} + hours(9) + minutes(5) + seconds(2);

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The records of a daily log, its byte-order mark left out; none when it is no valid CSV.
std::vector<CsvRecord> csv_rows(const std::filesystem::path& file) {
    // The mark is three bytes long. Left in place it would cling to the first header cell, and a
    // comparison with 日時 would fail although both look alike.
    std::string bytes = read_bytes(file);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    // An invalid file becomes an empty list, so the caller's comparison fails with both sides
    // printed and no empty optional is dereferenced.
    return read_csv(bytes).value_or(std::vector<CsvRecord>{});
}

// Builds one read as the decoder would report it, with the decoder's own label such as Code128. In
// queued_reads the outer list goes step by step and the inner list holds the reads of one step.
// Without a polygon the read carries no place in the frame.
RawResult read_of(std::string data, std::string label,
                  std::optional<Polygon> polygon = std::nullopt) {
    RawResult r;
    r.data = std::move(data);
    r.type_name = std::move(label);
    r.polygon = std::move(polygon);
    return r;
}

// The match is exact and the first hit wins. A missing or misspelt caption gives nullptr, which
// the caller has to check before using the label.
QLabel* label_with_text(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// Each cell of the row must hold an item, because item() gives null for a cell that was never
// filled and the text is read without a check.
QStringList row_texts(const QTableWidget& sheet, int row) {
    QStringList texts;
    for (int c = 0; c < sheet.columnCount(); ++c) texts << sheet.item(row, c)->text();
    return texts;
}

// Handling one event can queue others, such as a layout pass after a show, so the queue is run
// three times. It does not wait for timers that are not yet due.
void process_events() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(WindowTest, ConstructionBuildsEveryControlWithItsTextFontAndDefault) {
    WindowRig rig;
    EXPECT_EQ(rig.root.windowTitle(), QStringLiteral("Quorvel_1_3_1"));
    EXPECT_EQ(rig.root.size(), QSize(1200, 850));
    // Pane, box and column positions are settled by the layout, which runs once the window is
    // shown, so the geometry checks come after this and the event passes.
    rig.root.show();
    process_events();

    QSplitter& split = rig.app->main_frame();
    EXPECT_EQ(split.orientation(), Qt::Horizontal);
    EXPECT_EQ(split.handleWidth(), 5);
    ASSERT_EQ(split.count(), 2);
    EXPECT_EQ(split.sizes().at(0), 480);
    for (int i = 0; i < 2; ++i) {
        auto* pane = qobject_cast<QFrame*>(split.widget(i));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(pane->lineWidth(), 2);
    }

    struct Text {
        QWidget* widget;
        QString text;
        int points;
        bool bold;
    };
    const LeftPanel& l = rig.left();
    const RightPanel& r = rig.right();
    QWidget& root = rig.root;
    // Captions are looked up by their text, so a wrong caption shows up as a null widget in the
    // loop below, whose message names the text that was not found. Controls reached through a
    // panel's member have their text compared for real.
    const std::vector<Text> texts = {
        {label_with_text(root, QStringLiteral("カメラ画像")), QStringLiteral("カメラ画像"), 12,
         true},
        {l.start_button, QStringLiteral("スキャン開始"), 10, true},
        {l.stop_button, QStringLiteral("スキャン停止"), 10, true},
        {label_with_text(root, QStringLiteral("読取結果")), QStringLiteral("読取結果"), 12, true},
        {l.result_text, QString(), 10, false},
        {label_with_text(root, QStringLiteral("設定")), QStringLiteral("設定"), 12, true},
        {label_with_text(root, QStringLiteral("カメラID:")), QStringLiteral("カメラID:"), 10,
         false},
        {l.auto_save_check, QStringLiteral("読取結果を自動保存"), 10, false},
        {label_with_text(root, QStringLiteral("枠表示時間(秒):")),
         QStringLiteral("枠表示時間(秒):"), 10, false},
        {l.allow_duplicate_check, QStringLiteral("同一コードの連続読取を許可"), 10, false},
        {l.save_button, QStringLiteral("設定を保存"), 9, true},
        {r.code_group, QStringLiteral("読取対象コード"), 10, true},
        {label_with_text(root, QStringLiteral("1D:")), QStringLiteral("1D:"), 9, true},
        {label_with_text(root, QStringLiteral("2D:")), QStringLiteral("2D:"), 9, true},
        {r.select_all_button, QStringLiteral("全選択"), 8, false},
        {r.deselect_all_button, QStringLiteral("全解除"), 8, false},
        {label_with_text(root, QStringLiteral("スキャン履歴")), QStringLiteral("スキャン履歴"), 12,
         true},
        {r.clear_button, QStringLiteral("履歴クリア"), 10, true},
    };
    for (const Text& t : texts) {
        ASSERT_NE(t.widget, nullptr) << t.text.toStdString();
        // These four classes do not derive from one another, so one cast at most succeeds.
        // QAbstractButton covers push buttons and check boxes alike. A widget of another kind
        // would leave the text empty and fail against a non-empty expectation.
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(t.widget)) shown = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(t.widget)) shown = button->text();
        if (auto* group = qobject_cast<QGroupBox*>(t.widget)) shown = group->title();
        if (auto* box = qobject_cast<QPlainTextEdit*>(t.widget)) shown = box->toPlainText();
        EXPECT_EQ(shown, t.text);
        // font() gives what the program asked for, while QFontInfo further down gives the font the
        // system really found for it. Both are needed: a request for Arial alone does not show
        // that a suitable font is drawn.
        EXPECT_EQ(t.widget->font().pointSize(), t.points) << t.text.toStdString();
        EXPECT_EQ(t.widget->font().bold(), t.bold) << t.text.toStdString();
        // Arial, or its metric twin where Arial is not installed.
        EXPECT_TRUE(QFontInfo(t.widget->font()).family() == QStringLiteral("Arial") ||
                    QFontInfo(t.widget->font()).family() == QStringLiteral("Liberation Sans"))
            << QFontInfo(t.widget->font()).family().toStdString();
    }

    // Code-type check buttons: nine 1D left to right, then the two 2D; none for Aztec or PDF417.
    QStringList one_d, two_d;
    // Starting at -1 lets the first box stand at x 0. After that each x must be greater than the
    // last, so a box out of order or wrapped to the start of a second row would fail.
    int last_x = -1;
    // Slots 4 to 12 hold the 1D types and slots 0 and 1 the 2D ones. Slots 2 and 3 belong to types
    // without a box and are null, so a loop over the whole array has to test each pointer.
    for (std::size_t i : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
        QCheckBox* box = r.code_type_checks[i];
        ASSERT_NE(box, nullptr);
        EXPECT_GT(box->x(), last_x);
        last_x = box->x();
        EXPECT_EQ(box->font().pointSize(), 8);
        one_d << box->text();
    }
    for (std::size_t i : {0u, 1u}) two_d << r.code_type_checks[i]->text();
    EXPECT_EQ(one_d, QStringList({"EAN-13", "EAN-8", "UPC-A", "UPC-E", "Code-39", "Code-93",
                                  "Code-128", "Codabar", "ITF"}));
    EXPECT_EQ(two_d, QStringList({"QR Code", "Data Matrix"}));
    EXPECT_EQ(r.code_type_checks[2], nullptr);
    EXPECT_EQ(r.code_type_checks[3], nullptr);
    // The eleven code types, auto-save, repeats and one row per code, Full ASCII and keeping the
    // history, then sound, typing and
    // sending.
    EXPECT_EQ(rig.root.findChildren<QCheckBox*>().size(), 19);
    EXPECT_EQ(l.code39_full_ascii_check->text(), QStringLiteral("Code-39 Full ASCII"));
    EXPECT_FALSE(l.code39_full_ascii_check->isChecked());
    EXPECT_EQ(l.keep_history_check->text(), QStringLiteral("履歴を保存"));
    EXPECT_TRUE(l.keep_history_check->isChecked());

    for (auto [button, colour] :
         {std::pair{l.start_button, "#4CAF50"}, std::pair{l.stop_button, "#f44336"},
          std::pair{l.save_button, "#4CAF50"}, std::pair{r.clear_button, "#FF9800"}}) {
        // The style sheet is searched as plain, case-sensitive text. Changing the letter case of a
        // colour, or the space after the colon, fails here even though the button would look the
        // same.
        EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("background-color: ") + colour));
        EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("color: white")));
    }

    // Defaults and states.
    EXPECT_TRUE(l.start_button->isEnabled());
    EXPECT_FALSE(l.stop_button->isEnabled());
    EXPECT_EQ(l.camera_id_entry->text(), QStringLiteral("0"));
    EXPECT_TRUE(l.auto_save_check->isChecked());
    EXPECT_EQ(l.display_duration_entry->text(), QStringLiteral("1.0"));
    EXPECT_FALSE(l.allow_duplicate_check->isChecked());
    for (QCheckBox* box : r.code_type_checks) {
        if (!box) continue;
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    }

    // Preview box, results box, table.
    EXPECT_EQ(l.camera_frame->size(), QSize(384, 216));
    EXPECT_TRUE(l.camera_label->pixmap().isNull());
    EXPECT_TRUE(l.camera_label->styleSheet().contains(QStringLiteral("black")));
    // Its height of two lines, Japanese ones included: TheResultsBoxShowsTwoLinesOfJapaneseWhole.
    EXPECT_EQ(l.result_text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Breaking anywhere matters for codes without spaces: a long payload with no word boundary
    // still wraps within the width of the box.
    EXPECT_EQ(l.result_text->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(r.sheet->rowCount(), 0);
    ASSERT_EQ(r.sheet->columnCount(), 3);
    QStringList headers;
    for (int c = 0; c < 3; ++c) headers << r.sheet->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"日時", "読取データ", "コード種別"}));
    EXPECT_EQ(r.sheet->horizontalHeader()->height(), 30);
    EXPECT_EQ(r.sheet->columnWidth(0), 180);
    // The data column takes the width the other two leave: see TheCodeTypeColumnIsWhole….
    EXPECT_EQ(r.sheet->columnWidth(2), 150);
    EXPECT_TRUE(rig.app->status_line().text().isEmpty());
}

TEST(WindowTest, AllOffThenTickingEveryVisibleBoxLeavesAztecAndPdf417Off) {
    WindowRig rig;
    // Switching all off also reaches the two types without a box. That is why ticking the visible
    // boxes one by one afterwards leaves exactly those two off.
    rig.right().deselect_all_button->click();
    for (QCheckBox* box : rig.right().code_type_checks)
        if (box) {
            EXPECT_FALSE(box->isChecked());
            // click() toggles, so the box has to be off beforehand for the click to switch its
            // type on; the check above makes sure of that.
            box->click();
        }
    const CodeTypeSwitches& switches = rig.app->settings().code_types;
    for (std::size_t i = 0; i < DISPLAY_NAMES.size(); ++i)
        EXPECT_EQ(switches.at(i), DISPLAY_NAMES[i] != "Aztec" && DISPLAY_NAMES[i] != "PDF417")
            << DISPLAY_NAMES[i];

    // Select-all must bring back Aztec and PDF417 too, which no single box can do. The result
    // equals a default-built set of switches.
    rig.right().select_all_button->click();
    EXPECT_EQ(rig.app->settings().code_types, CodeTypeSwitches());
}

// Loading is the last step of construction and shows in the controls; edits reach the model at
// once, the auto-save switch included.
TEST(WindowTest, SettingsAreLoadedIntoTheControlsAndBoundBothWays) {
    TempDir settings_dir;
    write_bytes(settings_dir / "settings.json",
                R"({"camera_id": "2", "auto_save": false, "display_duration": "abc",)"
                R"( "allow_duplicate": true, "code_types": {"QR Code": false, "Aztec": false}})");
    // The callback changes the services before the window is built. The settings file is read
    // during construction, so a path set afterwards would come too late.
    WindowRig rig([&](AppServices& s) { s.settings_file = settings_dir / "settings.json"; });
    const LeftPanel& l = rig.left();
    EXPECT_EQ(l.camera_id_entry->text(), QStringLiteral("2"));
    EXPECT_FALSE(l.auto_save_check->isChecked());
    // A duration the window cannot use is replaced by the default, and the status line says so.
    EXPECT_EQ(l.display_duration_entry->text(), QStringLiteral("1.0"));
    EXPECT_TRUE(rig.app->status_line().text().contains(QStringLiteral("「abc」→ 既定値「1.0」")));
    EXPECT_TRUE(l.allow_duplicate_check->isChecked());
    EXPECT_FALSE(rig.right().code_type_checks[0]->isChecked());
    EXPECT_TRUE(rig.right().code_type_checks[1]->isChecked());
    // There is no box for Aztec, so its loaded value can only be seen in the model.
    EXPECT_FALSE(rig.app->settings().code_types["Aztec"]);

    // The full-width digit is kept in the settings as typed. Reading it as the number 1 happens
    // when scanning starts, as the camera source test shows.
    l.camera_id_entry->setText(QStringLiteral("１"));
    l.display_duration_entry->setText(QStringLiteral("2.5"));
    l.allow_duplicate_check->click();
    rig.right().code_type_checks[0]->click();
    EXPECT_EQ(rig.app->settings().camera_id, "１");
    EXPECT_EQ(rig.app->settings().display_duration, "2.5");
    EXPECT_FALSE(rig.app->settings().allow_duplicate);
    EXPECT_TRUE(rig.app->settings().code_types["QR Code"]);

    // Auto-save off as loaded: a read writes no CSV; ticked on, the next read does.
    rig.clock->set(READ_TIME);
    rig.camera->steady_frame = make_frame(640, 480);
    rig.queued_reads = {{read_of("ONE", "QR Code")}, {read_of("TWO", "QR Code")}};
    // start() also runs the first step, so the read ONE is already in the table when it returns.
    // That is why a single further step is enough to reach two rows below.
    rig.start();
    const auto csv = rig.dir / "scan_log_20250307.csv";
    EXPECT_FALSE(std::filesystem::exists(csv));
    // The switch was loaded as off, so this click turns it on. It takes effect with the next read,
    // without a restart of the scan.
    l.auto_save_check->click();
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_TRUE(std::filesystem::exists(csv));
    EXPECT_EQ(rig.right().sheet->rowCount(), 2);
}

// Sends the event to the native window, not to the widget, so that Qt itself finds the widget
// under the pointer as it does for a real wheel. The root must have been shown, because
// windowHandle() is null before. The delta is the wheel angle in eighths of a degree, 120 for one
// notch of a common wheel.
void wheel_over(QWidget& root, QWidget& over, int delta) {
    const QPoint at = over.mapTo(&root, over.rect().center());
    QWheelEvent event(QPointF(at), QPointF(root.mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(root.windowHandle(), &event);
}

TEST(WindowTest, WheelScrollsTheLeftPanelWhereverThePointerIs) {
    WindowRig rig;
    rig.root.resize(1200, 300);
    rig.root.show();
    process_events();
    QScrollBar* bar = rig.left().canvas->verticalScrollBar();
    const int step = bar->singleStep();
    // The cases start at 3 steps and are expected to end between 1 and 6. With 7 steps available,
    // neither end of the bar can cut a movement short and hide a wrong one.
    ASSERT_GE(bar->maximum(), 7 * step) << "the panel must be taller than its view";

    struct Case {
        int delta;
        QWidget* over;
        int units;
    };
    // A positive delta means up, so the bar's value falls: 240 gives -2 steps. Less than 120 on
    // its own moves nothing, as with 60 and -119. The cases share one rig and run in order, and
    // some aim at the right panel to show that the left one scrolls from there too.
    const std::vector<Case> cases = {
        {60, rig.left().camera_label, 0},    {120, rig.left().camera_label, -1},
        {-360, rig.left().camera_label, 3},  {240, rig.left().start_button, -2},
        {-120, rig.right().code_group, 1},   {120, rig.right().sheet, -1},
        {-119, rig.right().clear_button, 0},
    };
    for (const Case& c : cases) {
        bar->setValue(3 * step);
        process_events();
        wheel_over(rig.root, *c.over, c.delta);
        EXPECT_EQ(bar->value(), (3 + c.units) * step) << "delta " << c.delta;
    }

    // A touchpad's small steps add up.
    bar->setValue(3 * step);
    // The result is one step whether or not the -119 of the last case still counts. From nothing,
    // four times -30 makes -120. From -119, the first makes -149, which is one step, and the sum
    // of -239 stays short of a second.
    for (int i = 0; i < 4; ++i) wheel_over(rig.root, *rig.right().sheet, -30);
    EXPECT_EQ(bar->value(), 4 * step);
}

TEST(WindowTest, SmallWheelStepsAddUpToWholeStepsUntilTheWheelTurnsBack) {
    struct Case {
        std::vector<int> deltas;
        int steps;
    };
    // One step is 120 and its sign is the opposite of the delta's. Turning back drops what was
    // collected: in 90, -60, -60 the 90 is forgotten and -120 gives one step, where a plain sum of
    // -30 would give none. Twice -250 is -500, which is 4 steps with a rest of -20.
    const std::vector<Case> cases = {
        {{60}, 0},        {{60, 60}, -1},      {{30, 30, 30, 30, 30}, -1}, {{-40, -40, -40}, 1},
        {{100, -100}, 0}, {{90, -60, -60}, 1}, {{-250, -250}, 4},          {{120, 120, 120}, -3},
        {{-119}, 0},
    };
    for (const Case& c : cases) {
        // A fresh accumulator for each case keeps the rest of one case out of the next.
        WheelAccumulator wheel;
        int steps = 0;
        for (int delta : c.deltas) steps += wheel.steps_for(delta);
        EXPECT_EQ(steps, c.steps) << ::testing::PrintToString(c.deltas);
    }
}

TEST(WindowTest, StartParsesTheCameraSourceAndTriesDirectShowThenAnyBackEndForANumber) {
    TempDir dir;
    const std::string clip = (dir / "clip.avi").string();
    // The clip must exist, because a path is accepted as a video only when the file is there. Its
    // content does not matter, since the rig's scripted camera does the opening.
    write_bytes(clip, "a video as far as the field can tell");
    // opening_apis lists the back ends with which the scripted camera lets an open succeed. opens
    // and locations are the attempts expected, in order: the first by number and back end, the
    // second by path or address.
    struct Case {
        std::string typed;
        std::set<int> opening_apis;
        std::vector<std::pair<int, int>> opens;
        std::vector<std::string> locations;
        bool asks_capture_size;
        const char* box;  // text of the error box, or nullptr
    };
    // What is wrong with the field is said, in its own words.
    const char* EMPTY_BOX = "カメラIDが空です。カメラ番号、デバイスのパス (/dev/video0 など)、"
                            "動画ファイル、またはストリームのアドレスを入力してください。";
    const char* ABC_BOX = "カメラID「abc」はカメラ番号、デバイスのパス、既存の動画ファイル、"
                          "ストリームのアドレスのいずれでもありません。";
    const char* DECIMAL_BOX = "カメラID「1.0」はカメラ番号、デバイスのパス、既存の動画ファイル、"
                              "ストリームのアドレスのいずれでもありません。";
    const char* CAMERA_BOX = "カメラを開けませんでした。カメラIDを確認してください。";
    // A number is tried with DirectShow and, if that fails, with any back end; +2 opens at the
    // first try, so no second follows. Paths and addresses are tried once. Surrounding blanks, a
    // plus sign and full-width digits are accepted in a number, but 1.0 is refused. Refused text
    // never reaches the camera, while 0 and the phone address do and fail there, which gives the
    // other message.
    const std::vector<Case> cases = {
        {"１", {cv::CAP_ANY}, {{1, cv::CAP_DSHOW}, {1, cv::CAP_ANY}}, {}, true, nullptr},
        {" 1 ", {cv::CAP_ANY}, {{1, cv::CAP_DSHOW}, {1, cv::CAP_ANY}}, {}, true, nullptr},
        {"+2", {cv::CAP_DSHOW}, {{2, cv::CAP_DSHOW}}, {}, true, nullptr},
        {"/dev/video2", {cv::CAP_ANY}, {}, {"/dev/video2"}, true, nullptr},
        {"rtsp://cam/live", {cv::CAP_ANY}, {}, {"rtsp://cam/live"}, false, nullptr},
        {clip, {cv::CAP_ANY}, {}, {clip}, false, nullptr},
        {"abc", {cv::CAP_ANY}, {}, {}, false, ABC_BOX},
        {"", {cv::CAP_ANY}, {}, {}, false, EMPTY_BOX},
        {"1.0", {cv::CAP_ANY}, {}, {}, false, DECIMAL_BOX},
        {"0", {}, {{0, cv::CAP_DSHOW}, {0, cv::CAP_ANY}}, {}, false, CAMERA_BOX},
        {"http://phone:4747/video", {}, {}, {"http://phone:4747/video"}, false, CAMERA_BOX},
    };
    for (const Case& c : cases) {
        // Each case gets its own rig, so the recorded attempts and message boxes begin empty.
        WindowRig rig;
        rig.camera->opening_apis = c.opening_apis;
        rig.left().camera_id_entry->setText(QString::fromStdString(c.typed));
        rig.start();

        const bool started = c.box == nullptr;
        rig.camera->change([&](CameraScript& s) {
            EXPECT_EQ(s.opens, c.opens) << c.typed;
            EXPECT_EQ(s.opened_locations, c.locations) << c.typed;
            using Properties = std::vector<std::pair<int, double>>;
            // The lists are compared in order, width before height. The size is asked of devices
            // that opened, by number or by /dev path; files and streams are left at their own
            // size, and after a failed open nothing is set.
            const Properties capture_size = {{cv::CAP_PROP_FRAME_WIDTH, 1920},
                                             {cv::CAP_PROP_FRAME_HEIGHT, 1080}};
            EXPECT_EQ(s.properties_set, c.asks_capture_size ? capture_size : Properties{})
                << c.typed;
        });
        EXPECT_EQ(rig.app->is_scanning(), started) << c.typed;
        EXPECT_EQ(rig.left().start_button->isEnabled(), !started) << c.typed;
        EXPECT_EQ(rig.left().stop_button->isEnabled(), started) << c.typed;
        EXPECT_EQ(rig.app->frame_timer().isActive(), started) << c.typed;
        if (started) {
            EXPECT_TRUE(rig.boxes->shown.empty()) << c.typed;
        } else {
            // This has to be an ASSERT, because the lines after it read the first box and would go
            // past the end of an empty list.
            ASSERT_EQ(rig.boxes->shown.size(), 1u) << c.typed;
            EXPECT_EQ(rig.boxes->shown[0].kind, "error");
            EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("エラー"));
            EXPECT_EQ(rig.boxes->shown[0].text, QString::fromUtf8(c.box));
        }
    }
}

TEST(WindowTest, ClosingReleasesTheCameraAndSavesNothing) {
    WindowRig rig;
    rig.root.show();
    rig.start();
    ASSERT_TRUE(rig.app->is_scanning());
    rig.root.close();
    EXPECT_FALSE(rig.root.isVisible());
    EXPECT_FALSE(rig.app->is_scanning());
    // The release may come after close() has returned, so the test waits for it. A count of
    // exactly one also rules out a second release seen by then.
    EXPECT_TRUE(wait_until([&] { return rig.camera->releases == 1; }));
    // No settings file exists when this rig starts, so its absence here shows that closing wrote
    // none. Writing it is left to the save button.
    EXPECT_FALSE(std::filesystem::exists(rig.app->settings_file()));
}

TEST(WindowTest, AReadBecomesAResultLineAndAnAppendedSelectedRow) {
    WindowRig rig;
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("ABC", "QR Code")}, {read_of("DEF", "Code128")}};
    rig.start();
    const QTableWidget& sheet = *rig.right().sheet;
    EXPECT_EQ(rig.left().result_text->toPlainText(),
              QStringLiteral("[2025-03-07 09:05:02] QR Code: ABC\n"));
    ASSERT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(row_texts(sheet, 0), QStringList({"2025-03-07 09:05:02", "ABC", "QR Code"}));
    // Kept to tell appending from rebuilding: if the second read refilled the table, the first
    // cell would hold a new item and the pointer would differ.
    const QTableWidgetItem* first_row_item = sheet.item(0, 0);

    // One second later the second read is stamped 09:05:03, so the two lines can be told apart by
    // time as well as by data.
    rig.clock->advance(1.0);
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_EQ(
        rig.left().result_text->toPlainText(),
        QStringLiteral("[2025-03-07 09:05:02] QR Code: ABC\n[2025-03-07 09:05:03] Code-128: DEF\n"));
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.item(0, 0), first_row_item) << "the table was rebuilt, not appended to";
    // One row per code (the default): the row is under the code type's name, not ZXing-C++'s.
    EXPECT_EQ(row_texts(sheet, 1), QStringList({"2025-03-07 09:05:03", "DEF", "Code-128"}));
    const QList<QTableWidgetItem*> selected = sheet.selectedItems();
    // Three selected items are the three cells of one row. With the check below, this shows that
    // the newest row is selected whole and the earlier one no longer is.
    ASSERT_EQ(selected.size(), 3);
    for (const QTableWidgetItem* item : selected) EXPECT_EQ(item->row(), 1);
}

TEST(WindowTest, AppendingRowsScrollsToTheNewRowAndKeepsTheHorizontalPosition) {
    WindowRig rig;
    rig.root.show();
    process_events();
    QTableWidget& sheet = *rig.right().sheet;
    // A column this wide makes the table overflow sideways, without which the horizontal bar could
    // not be moved to 150.
    sheet.setColumnWidth(0, 2000);
    process_events();
    sheet.horizontalScrollBar()->setValue(150);
    // Rows are published directly, without a camera. Each text differs, so there are sixty
    // separate rows, more than the table can show at once.
    for (int i = 0; i < 60; ++i)
        rig.app->publish(
            {READ_TIME, "2025-03-07 09:05:02", "row " + std::to_string(i), "QR Code", {}});
    process_events();
    EXPECT_EQ(sheet.horizontalScrollBar()->value(), 150);
    EXPECT_GT(sheet.verticalScrollBar()->value(), 0);
    // The rectangle is in viewport coordinates, so a top of at least 0 and a bottom within the
    // height mean that row 59, the last of sixty, is wholly in view.
    const QRect last = sheet.visualItemRect(sheet.item(59, 0));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), sheet.viewport()->height());
}

TEST(WindowTest, RowsTheCsvCouldNotTakeWaitAndAreWrittenInOrderLater) {
    TempDir csv_parent;
    const auto folder = csv_parent / "logs";
    // A plain file under the folder's name makes writing a log below it fail with Not a directory.
    // Unlike removed write permission, this also stops a test run as root.
    write_bytes(folder, "a file where the log folder should be");
    WindowRig rig([&](AppServices& s) { s.csv_directory = folder; });
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("ABC", "QR Code")}, {read_of("DEF", "QR Code")}};
    rig.start();
    ASSERT_TRUE(rig.run_armed_step());

    const QLabel& status = rig.app->status_line();
    // Plain text keeps a path or system message that happens to look like markup from being
    // rendered as such.
    EXPECT_EQ(status.textFormat(), Qt::PlainText);
    EXPECT_EQ(status.text(), QStringLiteral("CSV保存エラー: ") +
                                 q((folder / "scan_log_20250307.csv").string()) +
                                 QStringLiteral(": フォルダではありません（Not a directory）"
                                                "（未保存 2 件。書き込めるようになり次第、順に保存"
                                                "します）"));
    EXPECT_EQ(rig.right().sheet->rowCount(), 2);
    EXPECT_TRUE(rig.boxes->shown.empty()) << "no box per read";
    EXPECT_TRUE(rig.app->is_scanning());

    // Writable again: the next read writes the waiting rows first, in their order.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    // The queue is replaced before the step, so this step brings the read GHI and with it the next
    // attempt to write.
    rig.queued_reads = {{read_of("GHI", "QR Code")}};
    ASSERT_TRUE(rig.run_armed_step());
    // The successful write also takes the error message away, so an empty status line means that
    // nothing is waiting any more.
    EXPECT_TRUE(status.text().isEmpty());
    // The header is written once, ahead of the rows that waited. The clock was never moved, so the
    // three rows carry the same time and their order can only come from the order of the reads.
    EXPECT_EQ(csv_rows(folder / "scan_log_20250307.csv"),
              (std::vector<std::vector<std::string>>{{"日時", "読取データ", "コード種別"},
                                                     {"2025-03-07 09:05:02", "ABC", "QR Code"},
                                                     {"2025-03-07 09:05:02", "DEF", "QR Code"},
                                                     {"2025-03-07 09:05:02", "GHI", "QR Code"}}));
}

TEST(WindowTest, RowsStillWaitingAtExitAreWrittenElsewhereAndTheUserIsToldWhere) {
    TempDir csv_parent;
    const auto folder = csv_parent / "logs";
    write_bytes(folder, "not a folder");
    const auto aside = csv_parent / "aside";
    WindowRig rig([&](AppServices& s) {
        s.csv_directory = folder;
        // The rows are to go here when the log folder still cannot be written at exit. The aside
        // folder does not exist yet, so it has to be created on the way.
        s.unsaved_rows_directory = aside;
    });
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("ABC", "QR Code")}};
    rig.start();
    // Without a row waiting, closing would have nothing to rescue and the checks below would prove
    // nothing.
    ASSERT_EQ(rig.app->publisher().rows_waiting(), 1u);

    // Called directly, without closing the window, to see the answer itself: true lets the window
    // close, false keeps it open.
    EXPECT_TRUE(rig.app->on_closing());
    ASSERT_EQ(rig.boxes->shown.size(), 1u);
    EXPECT_EQ(rig.boxes->shown[0].kind, "information");
    EXPECT_TRUE(rig.boxes->shown[0].text.contains(q(aside.string()))) << rig.boxes->shown[0].text.toStdString();
    EXPECT_EQ(csv_rows(aside / "scan_log_20250307.csv"),
              (std::vector<std::vector<std::string>>{{"日時", "読取データ", "コード種別"},
                                                     {"2025-03-07 09:05:02", "ABC", "QR Code"}}));
    EXPECT_EQ(rig.app->publisher().rows_waiting(), 0u);

    // Nowhere to write them: the user decides, and "no" keeps the window open.
    WindowRig stuck([&](AppServices& s) {
        s.csv_directory = folder;
        // folder is still a plain file, so a folder below it cannot be created either, and both
        // places for the row fail.
        s.unsaved_rows_directory = folder / "below a file";
    });
    stuck.clock->set(READ_TIME);
    stuck.queued_reads = {{read_of("ABC", "QR Code")}};
    stuck.start();
    stuck.boxes->answer_yes = false;
    EXPECT_FALSE(stuck.app->on_closing());
    ASSERT_EQ(stuck.boxes->shown.size(), 1u);
    EXPECT_EQ(stuck.boxes->shown[0].kind, "question");
    // After a no, nothing has been given up: the scan goes on and the row still waits, so a later
    // write can take it.
    EXPECT_TRUE(stuck.app->is_scanning());
    EXPECT_EQ(stuck.app->publisher().rows_waiting(), 1u);
}

TEST(WindowTest, TheCsvFolderChosenOrTypedTakesTheDailyLogAndIsSaved) {
    WindowRig rig;
    const auto folder = rig.dir / "logs";
    std::filesystem::create_directory(folder);
    const QLineEdit& entry = *rig.left().csv_folder_entry;
    EXPECT_TRUE(entry.text().isEmpty());
    EXPECT_EQ(entry.placeholderText(), QStringLiteral("作業フォルダ"));

    // This is the answer the rig gives in place of the folder dialog. An empty answer means that
    // the dialog was cancelled.
    rig.boxes->chosen_folder = q(folder.string());
    rig.left().csv_folder_button->click();
    EXPECT_EQ(entry.text(), q(folder.string()));
    rig.boxes->chosen_folder.clear();  // cancelled: the folder stays
    rig.left().csv_folder_button->click();
    EXPECT_EQ(entry.text(), q(folder.string()));

    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("IN-FOLDER", "QR Code")}, {read_of("IN-DEFAULT", "QR Code")}};
    rig.start();
    EXPECT_NE(read_bytes(folder / "scan_log_20250307.csv").find("IN-FOLDER"), std::string::npos);
    // The default place must be empty at this point. Otherwise the check for IN-DEFAULT at the end
    // would not show that the log moved there because the field was cleared.
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "scan_log_20250307.csv"));

    rig.left().save_button->click();
    EXPECT_NE(read_bytes(rig.dir / "settings.json").find("\"csv_folder\": "), std::string::npos);

    // An empty folder setting is the default place again.
    rig.left().csv_folder_entry->clear();
    // The scan has been running all along, so the cleared field takes effect with the next write
    // and not only with the next start.
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_NE(read_bytes(rig.dir / "scan_log_20250307.csv").find("IN-DEFAULT"), std::string::npos);
}

TEST(WindowTest, ClearHistoryAsksAndEmptiesOnlyTheHistory) {
    // Both answers go through the same steps. What a yes empties must stay after a no, and the
    // lines marked as untouched must hold for both.
    for (bool yes : {false, true}) {
        WindowRig rig;
        rig.clock->set(READ_TIME);
        rig.queued_reads = {{read_of("ABC", "QR Code", SQUARE_640)}};
        rig.start();
        ScanPipeline& pipeline = rig.app->pipeline();
        // Leaves one ITF candidate pending. It is not part of the history, so it must still be
        // there after a clear.
        pipeline.judge.itf._confirm_itf_detection("12345670", READ_TIME, 1);
        const auto csv = rig.dir / "scan_log_20250307.csv";
        // Taken after the first read was logged and before the clear, so the later comparison
        // covers a file that really holds a row.
        const std::string csv_before = read_bytes(csv);
        const long long frames = pipeline.frame_count;
        // There has to be an active detection first, or its disappearance after a yes would prove
        // nothing.
        ASSERT_EQ(pipeline.judge.registry.active_detections().size(), 1u);

        rig.boxes->answer_yes = yes;
        rig.right().clear_button->click();
        ASSERT_EQ(rig.boxes->shown.size(), 1u);
        EXPECT_EQ(rig.boxes->shown[0].kind, "question");
        EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("確認"));
        EXPECT_EQ(rig.boxes->shown[0].text,
                  QStringLiteral("履歴をすべてクリアしますか？\n"
                                 "保存された履歴も消去されます（日別のCSVファイルは残ります）。"));

        EXPECT_EQ(rig.right().sheet->rowCount(), yes ? 0 : 1);
        EXPECT_EQ(rig.left().result_text->toPlainText().isEmpty(), yes);
        EXPECT_EQ(pipeline.judge.registry.history_size(), yes ? 0u : 1u);
        EXPECT_EQ(pipeline.judge.registry.active_detections().size(), yes ? 0u : 1u);
        // Untouched either way.
        EXPECT_EQ(pipeline.judge.itf.itf_pending().size(), 1u);
        EXPECT_EQ(read_bytes(csv), csv_before);
        EXPECT_EQ(pipeline.frame_count, frames);
        EXPECT_TRUE(rig.app->is_scanning());
        EXPECT_TRUE(rig.app->frame_timer().isActive());

        // After a clear the same code is new again.
        rig.queued_reads = {{read_of("ABC", "QR Code")}};
        ASSERT_TRUE(rig.run_armed_step());
        // One row is right in both cases, for different reasons. After a no, the code is a repeat
        // and adds nothing to the row it has. After a yes, the table was empty and the code comes
        // in as a new one.
        EXPECT_EQ(rig.right().sheet->rowCount(), 1);
    }
}

TEST(WindowTest, SaveButtonSaysWhetherTheSettingsWereWritten) {
    {
        WindowRig rig;
        rig.left().camera_id_entry->setText(QStringLiteral("3"));
        rig.left().save_button->click();
        ASSERT_EQ(rig.boxes->shown.size(), 1u);
        EXPECT_EQ(rig.boxes->shown[0].kind, "information");
        EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("設定保存"));
        EXPECT_EQ(rig.boxes->shown[0].text, QStringLiteral("設定を保存しました。"));
        // Compared byte for byte with the document built from the model, so the file must hold the
        // settings in full, not just the edited field.
        EXPECT_EQ(read_bytes(rig.app->settings_file()), settings_document(rig.app->settings()));
        EXPECT_EQ(rig.app->settings().camera_id, "3");
    }
    {
        // A name so long that no temporary file can be made beside it: the save fails while the
        // old file stays readable and unchanged.
        TempDir settings_dir;
        // 250 characters fit the usual limit of 255 bytes for a file name but leave only 5 for
        // whatever a temporary name adds.
        const auto path = settings_dir / std::string(250, 's');
        write_bytes(path, "{}");
        WindowRig rig([&](AppServices& s) { s.settings_file = path; });
        // Drops boxes that construction may have shown, so the count below covers the save alone.
        rig.boxes->shown.clear();
        rig.left().save_button->click();
        ASSERT_EQ(rig.boxes->shown.size(), 1u);
        EXPECT_EQ(rig.boxes->shown[0].kind, "error");
        EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("エラー"));
        EXPECT_TRUE(
            rig.boxes->shown[0].text.startsWith(QStringLiteral("設定を保存できませんでした: ")));
        // The message must be longer than its fixed beginning, which means that a reason follows
        // it.
        EXPECT_GT(rig.boxes->shown[0].text.size(),
                  QStringLiteral("設定を保存できませんでした: ").size());
        EXPECT_EQ(read_bytes(path), "{}");
    }
}

TEST(WindowTest, ValuesThatCannotBeUsedAreMarkedWhereTypedAndNotSaved) {
    struct Case {
        const char* duration;
        const char* camera;
        std::vector<QString> named;  // the controls the refusal names
    };
    // Text that parses as a number is not enough: 0, -1, 1e9, inf and nan are refused as well as
    // abc and an empty field. The last case has both fields wrong and expects one box that names
    // both.
    const std::vector<Case> cases = {
        {"abc", "0", {QStringLiteral("枠表示時間(秒):")}},
        {"", "0", {QStringLiteral("枠表示時間(秒):")}},
        {"-1", "0", {QStringLiteral("枠表示時間(秒):")}},
        {"0", "0", {QStringLiteral("枠表示時間(秒):")}},
        {"1e9", "0", {QStringLiteral("枠表示時間(秒):")}},
        {"inf", "0", {QStringLiteral("枠表示時間(秒):")}},
        {"2.5", "xyz", {QStringLiteral("カメラID:")}},
        {"nan", "", {QStringLiteral("カメラID:"), QStringLiteral("枠表示時間(秒):")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.duration) + " / " + c.camera);
        WindowRig rig;
        rig.left().display_duration_entry->setText(QString::fromUtf8(c.duration));
        rig.left().camera_id_entry->setText(QString::fromUtf8(c.camera));
        // Where the duration is wrong, its caption stands last in the list, so the last entry is
        // enough to tell. New cases have to keep that order.
        const bool duration_bad = c.named.back() == QStringLiteral("枠表示時間(秒):");
        // Checked before the save button is pressed: the mark beside the field appears on typing,
        // not only when saving is refused.
        EXPECT_EQ(rig.left().display_duration_message->text().isEmpty(), !duration_bad);
        rig.left().save_button->click();
        ASSERT_EQ(rig.boxes->shown.size(), 1u);
        EXPECT_EQ(rig.boxes->shown[0].kind, "error");
        for (const QString& control : c.named)
            EXPECT_TRUE(rig.boxes->shown[0].text.contains(control))
                << rig.boxes->shown[0].text.toStdString();
        // One bad value holds back the whole document, so the usable 2.5 typed beside the camera
        // xyz is not saved either.
        EXPECT_FALSE(std::filesystem::exists(rig.app->settings_file()));
    }
    // Usable values clear the mark: full-width digits count as digits.
    WindowRig rig;
    rig.left().display_duration_entry->setText(QStringLiteral("abc"));
    rig.left().display_duration_entry->setText(QStringLiteral("２.５"));
    EXPECT_TRUE(rig.left().display_duration_message->text().isEmpty());
    rig.left().save_button->click();
    // The value is stored as typed, with its full-width digits, and not rewritten as 2.5.
    EXPECT_EQ(rig.app->settings().display_duration, "２.５");
    EXPECT_TRUE(std::filesystem::exists(rig.app->settings_file()));
}

TEST(WindowTest, AnUnreadableSettingsFileIsKeptAsideAndTheStatusLineSaysWhere) {
    TempDir settings_dir;
    const auto path = settings_dir / "settings.json";
    write_bytes(path, "{\"camera_id\": \"2\", oops");
    WindowRig rig([&](AppServices& s) { s.settings_file = path; });
    // None of the broken file is used: its camera_id of 2 could be made out, yet the settings are
    // the plain defaults.
    EXPECT_EQ(rig.app->settings(), Settings{});
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder held only the broken file, so whatever is found now is that file under its new
    // name. The name is looked up here and not assumed.
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(settings_dir.path()))
        aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_bytes(aside[0]), "{\"camera_id\": \"2\", oops");
    const QString status = rig.app->status_line().text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("設定ファイルを読み込めませんでした")));
    EXPECT_TRUE(status.contains(q(aside[0].filename().string()))) << status.toStdString();

    rig.left().save_button->click();
    // A successful save puts a good file in place again and takes the notice away, while the copy
    // set aside stays.
    EXPECT_TRUE(rig.app->status_line().text().isEmpty());
    EXPECT_EQ(read_bytes(path), settings_document(Settings{}));
    EXPECT_EQ(read_bytes(aside[0]), "{\"camera_id\": \"2\", oops") << "the old file is kept";
}

TEST(WindowTest, PayloadsShowAsPlainTextInFull) {
    // The zero byte is added as a character because a literal would end there when made into a
    // string. The literal is split before evil because the e would otherwise be read as one more
    // hex digit of the escape. The three bytes before it are U+202E, which reverses the direction
    // of the text after it.
    const std::string payload =
        std::string("<a href='x'>y</a><b>z") + '\0' + "after\xE2\x80\xAE" + "evil\r\nnext\x7F\tA\rB";
    WindowRig rig;
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of(payload, "QR Code")}};
    rig.start();
    // The zero byte, the delete character, the tab and the lone carriage return show as visible
    // marks, and the direction mark shows as its code point. The carriage return with line feed
    // becomes one real line break here, whereas in the table cell it becomes a mark so that the
    // row stays on one line.
    EXPECT_EQ(
        rig.left().result_text->toPlainText(),
        QStringLiteral("[2025-03-07 09:05:02] QR Code: <a href='x'>y</a><b>z\u2400after[U+202E]"
                       "evil\nnext\u2421\u2192A\u21B5B\n"));
    // Tab and line breaks as marks every font has; the history keeps the bytes for a copy.
    EXPECT_EQ(rig.right().sheet->item(0, 1)->text(),
              QStringLiteral("<a href='x'>y</a><b>z\u2400after[U+202E]evil\u21B5next\u2421"
                             "\u2192A\u21B5B"));
    // The role holds the payload before marks were put in, zero byte included, so a copy gives
    // back what was read and not what is shown.
    EXPECT_EQ(rig.right().sheet->item(0, 1)->data(PUBLISHED_TEXT_ROLE).toString().toStdString(),
              payload);
    // Invalid UTF-8 shows as a replacement character rather than vanishing.
    EXPECT_EQ(shown_text("a\xFF"
                         "b",
                         LineFeeds::Show),
              QStringLiteral("a\uFFFDb"));
}

// The colour that fills most of a widget as drawn: a button's background.
QColor main_colour(QWidget& widget) {
    // One fixed pixel format makes equal colours equal numbers, so they are counted together. The
    // widget draws itself into the image, so nothing has to be read from a screen.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    // The map is ordered by colour value and the first largest count wins, so a tie goes to the
    // lower value. The widget must have a size, since an empty image leaves nothing to pick from.
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// Adds up the differences of the three channels, giving 0 for equal colours and 765 between black
// and white.
int colour_distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

TEST(WindowTest, TheScanButtonsShowWhetherScanningIsOn) {
    WindowRig rig;
    rig.root.show();
    process_events();
    QPushButton& start = *rig.left().start_button;
    QPushButton& stop = *rig.left().stop_button;
    const QColor green(QStringLiteral("#4CAF50"));
    const QColor red(QStringLiteral("#f44336"));
    // Far apart: a user must see the difference at a glance, not guess it from a shade.
    constexpr int CLEARLY_DIFFERENT = 150;

    EXPECT_EQ(main_colour(start), green);
    // Each button is compared with its own active colour. The one that cannot be pressed must be
    // far from it, and the active one must match it exactly, so the two swap roles once scanning
    // starts.
    EXPECT_GT(colour_distance(main_colour(stop), red), CLEARLY_DIFFERENT);
    rig.start();
    process_events();
    EXPECT_GT(colour_distance(main_colour(start), green), CLEARLY_DIFFERENT);
    EXPECT_EQ(main_colour(stop), red);
}

TEST(WindowTest, TheSashSharesTheWidthFreely) {
    WindowRig rig;
    rig.root.show();
    process_events();
    QSplitter& split = rig.app->main_frame();
    // Qt gives each pane a handle, and handle 0 before the first pane stays hidden, so the sash
    // between the two panes is number 1.
    QSplitterHandle& sash = *split.handle(1);
    const int total = split.sizes()[0] + split.sizes()[1];

    // Dragged by the mouse, as a user does.
    auto drag_by = [&](int dx) {
        const QPointF from = sash.rect().center();
        const QPointF to = from + QPointF(dx, 0);
        // The buttons value is the state after the event: the left button is held through press
        // and move, and none is held after the release. Without it the move would not count as a
        // drag.
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, sash.mapToGlobal(at), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&sash, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        process_events();
    };
    // The steps add up from here: with 480 at the start, the left pane goes to 880, then 280, then
    // 1080. A minimum width on either pane within that range would stop the sash short and fail a
    // step.
    const int left = split.sizes()[0];
    drag_by(400);
    EXPECT_EQ(split.sizes()[0], left + 400);
    EXPECT_EQ(split.sizes()[0] + split.sizes()[1], total);
    drag_by(-600);
    EXPECT_EQ(split.sizes()[0], left - 200);
    // What no longer fits the narrow pane stays within reach.
    drag_by(800);
    EXPECT_EQ(split.sizes()[0], left + 600);
    QScrollArea* view = nullptr;
    // Climbs from the group through its parents to the nearest scroll area around it, and leaves
    // view null if there is none.
    for (QWidget* w = rig.right().code_group; w && !view; w = w->parentWidget())
        view = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(view, nullptr);
    QPushButton& all_off = *rig.right().deselect_all_button;
    view->ensureWidgetVisible(&all_off);
    process_events();
    // The button's rectangle is moved into viewport coordinates, since its own position is
    // relative to its parent. contains() then asks for the whole button, not just a corner.
    const QRect shown(all_off.mapTo(view->viewport(), QPoint(0, 0)), all_off.size());
    EXPECT_TRUE(view->viewport()->rect().contains(shown));
}

TEST(WindowTest, TheCodeTypeColumnIsWholeAtTheDefaultSizeWithoutAHorizontalScrollBar) {
    WindowRig rig;
    rig.root.show();
    process_events();
    QTableWidget& sheet = *rig.right().sheet;
    // With no rows there is no vertical scroll bar. With sixty there is one, and its width has to
    // come out of the data column or the code type column would be pushed out of view.
    for (int rows : {0, 60}) {
        // The same data is added each time and still has to give a new row, because the loop ends
        // only when the row count is reached.
        while (sheet.rowCount() < rows)
            add_to_sheet(sheet, "2025-03-07 09:05:02", "4901234567894", "EAN13");
        process_events();
        EXPECT_FALSE(sheet.horizontalScrollBar()->isVisible()) << rows << " rows";
        EXPECT_LE(sheet.columnViewportPosition(2) + sheet.columnWidth(2), sheet.viewport()->width())
            << rows << " rows";
    }
}

TEST(WindowTest, TheResultsBoxShowsFiveLinesOfJapaneseWhole) {
    WindowRig rig;
    rig.root.show();
    process_events();
    QPlainTextEdit& box = *rig.left().result_text;
    // Gives the lower edge of the last line in viewport coordinates. The events run first so that
    // the text just set has been laid out; the value also depends on scrolling, so the box must
    // stand at the top.
    const auto bottom_of_last_line = [&box] {
        process_events();
        QTextCursor end(box.document());
        end.movePosition(QTextCursor::End);
        return box.cursorRect(end).bottom();
    };
    // The lines contain Japanese because its glyphs can come from a taller font than Latin ones,
    // and a height worked out from Latin text alone could cut the last line.
    box.setPlainText(QStringLiteral("QR Code: 読取結果\nEAN13: 漢字かな\nITF: 三\nUPCA: 四\nQRCode: 五"));
    ASSERT_EQ(box.verticalScrollBar()->value(), 0);
    EXPECT_LT(bottom_of_last_line(), box.viewport()->height());

    box.appendPlainText(QStringLiteral("Code-128: 六行目"));
    // Appending may scroll the box to its end, which would bring the sixth line into view. Back at
    // the top, that line has to lie below the edge.
    box.verticalScrollBar()->setValue(0);
    EXPECT_GE(bottom_of_last_line(), box.viewport()->height()) << "five lines high, not six";
}

TEST(WindowTest, TheShippedProgramWritesNothingToItsStandardStreams) {
#if QUORVEL_DEBUG_MODE
    GTEST_SKIP() << "built with DEBUG_MODE on";
#endif
    const QString binary = QStringLiteral(QUORVEL_BINARY_DIR "/quorvel");
    ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();
    // The program runs in an empty folder of its own, so a file it writes to its working folder
    // can be noticed at the end.
    TempDir working;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display, so the test also runs on a machine without one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(q(working.path().string()));
    program.start(binary, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // False means that the 1.5 seconds passed with the program still running, which is what a
    // window waiting for its user should do.
    EXPECT_FALSE(program.waitForFinished(1500)) << "the program ended by itself";
    program.terminate();
    // Asking it to end is tried first; it is killed only if it has not gone after 5 seconds, so
    // that no process outlives the test.
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    // Both streams are read after the program has ended, so output written on the way out counts
    // too.
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
    EXPECT_TRUE(std::filesystem::is_empty(working.path())) << "nothing is written without a read";
}

TEST(WindowTest, WithoutADisplayTheProgramSaysSoInOneLineAndFails) {
    const QString binary = QStringLiteral(QUORVEL_BINARY_DIR "/quorvel");
    TempDir working;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With all three removed, the machine running the test cannot lend the program its own display
    // or a platform that needs none.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(q(working.path().string()));
    program.start(binary, {});
    ASSERT_TRUE(program.waitForFinished(10000));
    // Qt aborts the process when no platform can be loaded, which would count as a crash here. A
    // normal exit shows that the program found out first and ended on its own terms.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by a signal, not by a reason";
    EXPECT_NE(program.exitCode(), 0);
    const std::string error = program.readAllStandardError().toStdString();
    EXPECT_NE(error.find("no display found"), std::string::npos) << error;
    // One newline in all means one whole line: no further explanation from Qt and no missing line
    // end.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
}

TEST(WindowTest, ADisplayIsFoundWhereTheChosenPlatformNeedsOne) {
    struct Case {
        std::map<std::string, std::string> environment;
        bool found;
    };
    // The chosen platform decides which variable counts: xcb needs DISPLAY and is not helped by
    // WAYLAND_DISPLAY. offscreen and vnc need neither, options after a colon are ignored, and
    // wayland-egl counts as Wayland. In a list such as wayland;xcb one usable entry is enough.
    // Without a choice either variable will do, but an empty one does not count.
    const std::vector<Case> cases = {
        {{}, false},
        {{{"DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, false},
    };
    for (const Case& c : cases) {
        // Stands in for the real environment, so the cases do not depend on the machine. A
        // variable that is missing and one that is empty both come back as an empty string.
        const auto lookup = [&](const char* name) {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? std::string() : it->second;
        };
        const std::optional<std::string> reason = missing_display(lookup);
        EXPECT_EQ(!reason.has_value(), c.found) << ::testing::PrintToString(c.environment);
        if (reason) {
            // The reason has to be free of line breaks, because the program reports it as a single
            // line.
            EXPECT_EQ(reason->find('\n'), std::string::npos);
        }
    }
}

// A picture of the whole window for a person to look at.
TEST(WindowTest, SavesAPictureOfTheWindowWhileScanning) {
    WindowRig rig;
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{hold_up_qr_code(rig, "Quorvel")}, {read_of("4901234567894", "EAN13")}};
    rig.root.show();
    rig.start();
    // start() and the first of these steps use up the two queued reads, and the others run with
    // none left. The clock stands still, so the default display time of 1.0 second has not run out
    // when the preview is checked for green.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.run_armed_step());
    process_events();
    const QString path = QStringLiteral(QUORVEL_BINARY_DIR "/window.png");
    ASSERT_TRUE(rig.root.grab().save(path));
    // Reading the file back shows that a whole picture was saved. The sizes agree at a screen
    // scale of 1, since a grab is measured in device pixels.
    EXPECT_EQ(QImage(path).size(), rig.root.size());
    EXPECT_TRUE(has_green(rig.preview()));
}

}  // namespace
}  // namespace quorvel::testing
