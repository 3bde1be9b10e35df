/*
 * Builds the left pane's widgets and lays them out, and hands their pointers back in a LeftPanel.
 * One build function per section fills its share of the struct and appends to a shared column, so
 * the order of the calls is the order on screen. That column sits in a scroll area, while the save
 * row goes into the outer layout beneath it. Qt's parent tree owns the widgets, so the pointers
 * are valid only as long as the frame lives. No signals are connected here; only starting states
 * are set, such as the disabled stop button.
 */
#include "app/left_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/ui_text.h"
#include "app/widget_style.h"
#include "model/typing_suffix.h"
#include "results/ui_language.h"

namespace quorvel {

namespace {

constexpr int BODY_POINTS = 10;
constexpr int SAVE_BUTTON_POINTS = 9;
constexpr int MESSAGE_POINTS = 9;
// Goes to coloured_button for the start, stop and save buttons alike, so a change here affects the
// three together.
constexpr int SCAN_BUTTON_CHARS = 12;
// The camera field takes device paths and stream addresses: it grows with the pane from this.
constexpr int CAMERA_ID_CHARS = 12;
constexpr int CAMERA_NAME_CHARS = 8;
constexpr int DURATION_CHARS = 5;
constexpr int CSV_FOLDER_CHARS = 20;
// Sets the visible height of the results box, not a limit on its text: older lines stay reachable
// by scrolling.
constexpr int RESULT_LINES = 5;
// One wheel unit of the left panel, in pixels.
constexpr int SCROLL_STEP_PX = 20;
const QString BLACK_BACKGROUND = QStringLiteral("background-color: black;");
const QString ERROR_TEXT = QStringLiteral("color: #c62828;");

// Shared by the three section headings, so they keep the same distance from what surrounds them.
const Spacing HEADING_SPACING{10, 5, 0};

// The font is set before the width is taken, because width_in_chars is handed the line itself.
// setFixedWidth pins both minimum and maximum, so a field that should grow must have its maximum
// lifted afterwards, as the camera field does.
QLineEdit* entry(int chars, QWidget* parent) {
    auto* line = new QLineEdit(parent);
    line->setFont(ui_font(BODY_POINTS));
    line->setFixedWidth(width_in_chars(*line, chars));
    return line;
}

QCheckBox* check(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setFont(ui_font(BODY_POINTS));
    return box;
}

// Fills the camera_* frame and label and the scan_area_* members. The label sits inside a black
// frame, so a picture smaller than the frame is shown with black around it.
void build_preview(QVBoxLayout& column, QWidget* frame, LeftPanel& panel) {
    panel.camera_frame = new QFrame(frame);
    // A fixed size keeps the layout from stretching or squeezing the box; any other size has to be
    // set on the frame explicitly.
    panel.camera_frame->setFixedSize(CAMERA_DISPLAY_WIDTH, CAMERA_DISPLAY_HEIGHT);
    panel.camera_frame->setStyleSheet(BLACK_BACKGROUND);
    auto* inside = new QVBoxLayout(panel.camera_frame);
    // The style's default margins would otherwise eat into the 384 x 216 pixels meant for the
    // picture.
    inside->setContentsMargins(0, 0, 0, 0);
    panel.camera_label = new QLabel(panel.camera_frame);
    panel.camera_label->setAlignment(Qt::AlignCenter);
    blank_preview(*panel.camera_label);
    // With an alignment given, the layout leaves the label at its own size hint in the middle
    // instead of stretching it over the frame. The label's edges therefore follow the picture it
    // holds.
    inside->addWidget(panel.camera_label, 0, Qt::AlignCenter);
    add_to_column(column, panel.camera_frame, {5, 5, 10});

    // The scan area is dragged on the preview itself; this row says so and clears it.
    auto* area_row = new QWidget(frame);
    auto* area = new QHBoxLayout(area_row);
    area->setContentsMargins(5, 0, 5, 0);
    area->setSpacing(10);
    panel.scan_area_hint =
        new QLabel(Ui::tr("プレビュー上をドラッグして読取範囲を指定"), area_row);
    panel.scan_area_hint->setFont(ui_font(MESSAGE_POINTS));
    panel.scan_area_clear_button = new QPushButton(Ui::tr("読取範囲を解除"), area_row);
    panel.scan_area_clear_button->setFont(ui_font(BODY_POINTS));
    // No area is set at the start, so there is nothing to clear yet.
    panel.scan_area_clear_button->setEnabled(false);
    // The stretch gives the hint the spare width, which pushes the clear button to the right edge.
    area->addWidget(panel.scan_area_hint, 1);
    area->addWidget(panel.scan_area_clear_button);
    add_to_column(column, area_row, {0, 5, 10}, true);
}

// Makes two rows: start and stop for the camera, then the three ways to read a still picture. The
// start and stop pointers are also what the F5 and Shift+F5 shortcuts go through.
void build_scan_buttons(QVBoxLayout& column, QWidget* frame, LeftPanel& panel) {
    auto* row = new QWidget(frame);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(5, 0, 5, 0);
    buttons->setSpacing(10);
    const QFont font = ui_font(BODY_POINTS, true);
    panel.start_button =
        coloured_button(Ui::tr("スキャン開始"), font, GREEN, SCAN_BUTTON_CHARS, row);
    panel.stop_button = coloured_button(Ui::tr("スキャン停止"), font, RED, SCAN_BUTTON_CHARS, row);
    // Start and stop begin in opposite states, as no scan is running yet; while stop is disabled
    // its shortcut does nothing either.
    panel.stop_button->setEnabled(false);
    buttons->addWidget(panel.start_button);
    buttons->addWidget(panel.stop_button);
    add_to_column(column, row, {10, 10, 0});

    // Codes that are already on the screen or in a picture.
    auto* picture_row = new QWidget(frame);
    auto* picture_buttons = new QHBoxLayout(picture_row);
    picture_buttons->setContentsMargins(5, 0, 5, 0);
    picture_buttons->setSpacing(10);
    const QFont body = ui_font(BODY_POINTS);
    panel.picture_button = new QPushButton(Ui::tr("画像から読み取り…"), picture_row);
    panel.screen_button = new QPushButton(Ui::tr("画面から読み取り…"), picture_row);
    panel.paste_button = new QPushButton(Ui::tr("貼り付けた画像を読み取り"), picture_row);
    for (QPushButton* button : {panel.picture_button, panel.screen_button, panel.paste_button}) {
        button->setFont(body);
        picture_buttons->addWidget(button);
    }
    add_to_column(column, picture_row, {0, 10, 0});
}

// The results box is a frame drawn by box_frame around a frameless text widget, with a one pixel
// margin so that the text does not paint over the border.
void build_results(QVBoxLayout& column, QWidget* frame, LeftPanel& panel) {
    add_to_column(column, text_label(Ui::tr("読取結果"), heading_font(), frame), HEADING_SPACING);
    auto* box_frame = new QFrame(frame);
    box_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box_frame->setLineWidth(1);
    // Fixed in height, so spare room in a tall window goes to the stretch at the end of the column
    // and not to this box.
    box_frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* inside = new QVBoxLayout(box_frame);
    inside->setContentsMargins(1, 1, 1, 1);
    panel.result_text = new QPlainTextEdit(box_frame);
    panel.result_text->setFont(ui_font(BODY_POINTS));
    panel.result_text->setFrameStyle(QFrame::NoFrame);
    panel.result_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a word when it has to: a long payload without spaces, such as a web address,
    // still wraps instead of running out of the box sideways.
    panel.result_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A bar that came and went would change the width the text wraps at, and the lines would jump.
    panel.result_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A record of what was read: selectable and copyable, never typed into; Tab moves on.
    panel.result_text->setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags itself; in the other order
    // selection by keyboard would be lost.
    panel.result_text->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                               Qt::TextSelectableByKeyboard);
    panel.result_text->setTabChangesFocus(true);
    // The document keeps its margin on both the top and the bottom, hence the doubling. With a
    // margin of 4 and a line height of 16 the box becomes 16 * 5 + 8 = 88 pixels high. The font
    // has to be set by now, as the line height comes from it.
    const int margins = static_cast<int>(panel.result_text->document()->documentMargin()) * 2;
    panel.result_text->setFixedHeight(line_height(panel.result_text->font()) * RESULT_LINES +
                                      margins);
    inside->addWidget(panel.result_text);
    add_to_column(column, box_frame, {5, 5, 10}, true);
}

// Each settings_row call starts a new line in `area`, and `row` is reused to point at the current
// one. A stretch at the end of a row packs its controls to the left; rows without one have a
// widget that takes the spare width.
void build_settings(QVBoxLayout& column, QWidget* frame, LeftPanel& panel) {
    add_to_column(column, text_label(Ui::tr("設定"), heading_font(), frame), HEADING_SPACING);
    auto* area_frame = new QFrame(frame);
    area_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    area_frame->setLineWidth(1);
    area_frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* area = new QVBoxLayout(area_frame);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);

    QHBoxLayout* row = settings_row(*area);
    row->addWidget(text_label(Ui::tr("カメラID:"), ui_font(BODY_POINTS), area_frame));
    panel.camera_id_entry = entry(CAMERA_ID_CHARS, area_frame);
    panel.camera_id_entry->setMinimumWidth(panel.camera_id_entry->width());
    // entry() pinned the width; lifting the maximum lets the field grow, while the minimum stays
    // at CAMERA_ID_CHARS.
    panel.camera_id_entry->setMaximumWidth(QWIDGETSIZE_MAX);
    // Stretch 2 here against 1 for the camera list gives the field the larger share of a wide
    // pane; the refresh button has none and keeps its size.
    row->addWidget(panel.camera_id_entry, 2);
    panel.camera_choice = new QComboBox(area_frame);
    panel.camera_choice->setFont(ui_font(BODY_POINTS));
    // A long camera name must not widen the pane.
    panel.camera_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The size policy above takes the width from this count and not from the items, so a longer
    // name is cut short in the closed box.
    panel.camera_choice->setMinimumContentsLength(CAMERA_NAME_CHARS);
    row->addWidget(panel.camera_choice, 1);
    panel.camera_refresh_button = new QPushButton(Ui::tr("更新"), area_frame);
    panel.camera_refresh_button->setFont(ui_font(BODY_POINTS));
    row->addWidget(panel.camera_refresh_button);

    row = settings_row(*area);
    row->addWidget(text_label(Ui::tr("解像度:"), ui_font(BODY_POINTS), area_frame));
    // Left empty, like camera_choice: the entries depend on the cameras present and are filled in
    // by the caller.
    panel.camera_mode_choice = new QComboBox(area_frame);
    panel.camera_mode_choice->setFont(ui_font(BODY_POINTS));
    row->addWidget(panel.camera_mode_choice);
    panel.camera_settings_button = new QPushButton(Ui::tr("カメラ設定…"), area_frame);
    panel.camera_settings_button->setFont(ui_font(BODY_POINTS));
    row->addWidget(panel.camera_settings_button);
    row->addStretch();

    row = settings_row(*area);
    panel.auto_save_check = check(Ui::tr("読取結果を自動保存"), area_frame);
    row->addWidget(panel.auto_save_check);
    row->addStretch();

    row = settings_row(*area);
    row->addWidget(text_label(Ui::tr("枠表示時間(秒):"), ui_font(BODY_POINTS), area_frame));
    panel.display_duration_entry = entry(DURATION_CHARS, area_frame);
    row->addWidget(panel.display_duration_entry);
    panel.display_duration_message = text_label(QString(), ui_font(MESSAGE_POINTS), area_frame);
    panel.display_duration_message->setStyleSheet(ERROR_TEXT);
    // The message wraps and takes the rest of the row, so a long one grows downwards instead of
    // widening the pane.
    panel.display_duration_message->setWordWrap(true);
    row->addWidget(panel.display_duration_message, 1);

    row = settings_row(*area);
    panel.allow_duplicate_check = check(Ui::tr("同一コードの連続読取を許可"), area_frame);
    row->addWidget(panel.allow_duplicate_check);
    row->addStretch();

    // Started from the applications menu the working directory is the home folder: a folder of
    // its own keeps the daily logs together.
    row = settings_row(*area);
    row->addWidget(text_label(Ui::tr("CSV保存先:"), ui_font(BODY_POINTS), area_frame));
    panel.csv_folder_entry = entry(CSV_FOLDER_CHARS, area_frame);
    // Shown only while the field is empty, which is when the working directory is used.
    panel.csv_folder_entry->setPlaceholderText(Ui::tr("作業フォルダ"));
    row->addWidget(panel.csv_folder_entry);
    panel.csv_folder_button = new QPushButton(Ui::tr("参照..."), area_frame);
    panel.csv_folder_button->setFont(ui_font(BODY_POINTS));
    row->addWidget(panel.csv_folder_button);
    row->addStretch();
    row = settings_row(*area);
    panel.csv_file_label = text_label(QString(), ui_font(MESSAGE_POINTS), area_frame);
    panel.csv_file_label->setWordWrap(true);
    panel.csv_file_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored drops the label's minimum width. A long path without spaces has no place to wrap and
    // would otherwise force the row wider than the pane, which has no horizontal scroll bar.
    panel.csv_file_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(panel.csv_file_label, 1);
    panel.csv_open_button = new QPushButton(Ui::tr("フォルダを開く"), area_frame);
    panel.csv_open_button->setFont(ui_font(BODY_POINTS));
    row->addWidget(panel.csv_open_button);

    row = settings_row(*area);
    panel.one_row_per_code_check = check(Ui::tr("1つのコードを1行で記録"), area_frame);
    row->addWidget(panel.one_row_per_code_check);
    row->addStretch();

    row = settings_row(*area);
    // The name of a symbology, the same in every language, so it bypasses Ui::tr.
    panel.code39_full_ascii_check = check(QStringLiteral("Code-39 Full ASCII"), area_frame);
    row->addWidget(panel.code39_full_ascii_check);
    panel.keep_history_check = check(Ui::tr("履歴を保存"), area_frame);
    row->addWidget(panel.keep_history_check);
    row->addStretch();

    row = settings_row(*area);
    panel.read_sound_check = check(Ui::tr("読取時に音を鳴らす"), area_frame);
    row->addWidget(panel.read_sound_check);
    row->addStretch();

    row = settings_row(*area);
    panel.type_into_focus_check = check(Ui::tr("フォーカス中のウィンドウに入力"), area_frame);
    row->addWidget(panel.type_into_focus_check);
    row->addWidget(text_label(Ui::tr("入力後のキー:"), ui_font(BODY_POINTS), area_frame));
    panel.type_suffix_choice = new QComboBox(area_frame);
    panel.type_suffix_choice->setFont(ui_font(BODY_POINTS));
    // Index i in the box is entry i of the table. Sorting the box or putting an extra item in
    // front would break that match.
    for (const TypingSuffixName& name : TYPING_SUFFIXES)
        panel.type_suffix_choice->addItem(Ui::tr(name.shown.data()));
    row->addWidget(panel.type_suffix_choice);
    row->addStretch();

    row = settings_row(*area);
    row->addWidget(text_label(Ui::tr("表示言語:"), ui_font(BODY_POINTS), area_frame));
    panel.ui_language_choice = new QComboBox(area_frame);
    panel.ui_language_choice->setFont(ui_font(BODY_POINTS));
    // These names are not translated, so users can find their own language whatever the window is
    // shown in. The length is passed along, so the conversion does not depend on a terminating
    // null.
    for (const UiLanguageName& name : UI_LANGUAGES)
        panel.ui_language_choice->addItem(
            QString::fromUtf8(name.shown.data(), static_cast<qsizetype>(name.shown.size())));
    row->addWidget(panel.ui_language_choice);
    panel.ui_language_note = text_label(QString(), ui_font(MESSAGE_POINTS), area_frame);
    // A hidden widget takes no room in the layout, so the row looks as if the note were not there
    // until it is shown.
    panel.ui_language_note->hide();
    row->addWidget(panel.ui_language_note);
    row->addStretch();

    add_to_column(column, area_frame, {5, 10, 10}, true);
}

// Takes the outer layout, not the scrolling column, and parents the button to the pane itself.
void build_save_row(QVBoxLayout& outer, QWidget* frame, LeftPanel& panel) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    panel.save_button = coloured_button(Ui::tr("設定を保存"), ui_font(SAVE_BUTTON_POINTS, true),
                                        GREEN, SCAN_BUTTON_CHARS, frame);
    row->addWidget(panel.save_button);
    row->addStretch();
    // The row was made without a parent; addLayout hands it to `outer`, which then owns it.
    outer.addLayout(row);
}

}  // namespace

// clear() drops both picture and text. The style is set again each time, so the result does not
// depend on how the label was styled before.
void blank_preview(QLabel& camera_label) {
    camera_label.clear();
    camera_label.setStyleSheet(BLACK_BACKGROUND);
}

// The frame must not have a layout yet, as Qt refuses a second one; call this once per frame.
LeftPanel build_left_panel(QFrame& left_frame) {
    LeftPanel panel;
    auto* outer = new QVBoxLayout(&left_frame);
    outer->setContentsMargins(0, 0, 0, 0);

    panel.canvas = new QScrollArea(&left_frame);
    panel.canvas->setFrameStyle(QFrame::NoFrame);
    // Makes the column follow the width of the view. Since the horizontal bar is off, anything
    // wider than the view would be cut off out of reach, which is why long names and paths above
    // are kept from setting the width.
    panel.canvas->setWidgetResizable(true);
    panel.canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panel.canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel.canvas->verticalScrollBar()->setSingleStep(SCROLL_STEP_PX);
    outer->addWidget(panel.canvas);

    // Has no parent until setWidget below hands it to the scroll area.
    panel.scrollable_frame = new QWidget;
    auto* column = new QVBoxLayout(panel.scrollable_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    add_to_column(*column, text_label(Ui::tr("カメラ画像"), heading_font(), panel.scrollable_frame),
                  HEADING_SPACING);
    build_preview(*column, panel.scrollable_frame, panel);
    build_scan_buttons(*column, panel.scrollable_frame, panel);
    build_results(*column, panel.scrollable_frame, panel);
    build_settings(*column, panel.scrollable_frame, panel);
    // Takes the spare height of a tall window, so the sections stay together at the top.
    column->addStretch();

    // Called once the column has its layout and contents: Qt does not show a scroll area's widget
    // whose layout is added later.
    panel.canvas->setWidget(panel.scrollable_frame);
    // This and setWidget both have to come before the loop below. findChildren sees only
    // descendants of left_frame, so buttons not yet attached to it would be missed.
    build_save_row(*outer, &left_frame, panel);
    // Enter presses the focused button as Space does, for every button of the panel (outside a
    // dialog the toolkit leaves that off).
    for (QPushButton* button : left_frame.findChildren<QPushButton*>()) button->setAutoDefault(true);
    return panel;
}

}  // namespace quorvel
