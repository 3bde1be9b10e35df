#pragma once

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace quorvel {

// The preview, the scan buttons, the results box and the settings, in a column that scrolls.
struct LeftPanel {
    QScrollArea* canvas = nullptr;
    QWidget* scrollable_frame = nullptr;
    QFrame* camera_frame = nullptr;
    QLabel* camera_label = nullptr;
    // Under the preview: how to drag a scan area on it, and "読取範囲を解除" (enabled while one
    // is set).
    QLabel* scan_area_hint = nullptr;
    QPushButton* scan_area_clear_button = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* picture_button = nullptr;  // reads an image file
    QPushButton* screen_button = nullptr;   // reads the screen or a region of it
    QPushButton* paste_button = nullptr;    // reads an image on the clipboard (also Ctrl+V)
    QPlainTextEdit* result_text = nullptr;
    QLineEdit* camera_id_entry = nullptr;
    // Beside it: the cameras present by name, a refresh, the modes of the camera in the field
    // and a dialog of its controls.
    QComboBox* camera_choice = nullptr;
    QPushButton* camera_refresh_button = nullptr;
    QComboBox* camera_mode_choice = nullptr;
    QPushButton* camera_settings_button = nullptr;
    QCheckBox* auto_save_check = nullptr;
    QLineEdit* display_duration_entry = nullptr;
    // Beside the entry: what is wrong with the typed duration, empty while it is usable.
    QLabel* display_duration_message = nullptr;
    QCheckBox* allow_duplicate_check = nullptr;
    QCheckBox* one_row_per_code_check = nullptr;
    QCheckBox* code39_full_ascii_check = nullptr;  // "Code-39 Full ASCII"
    QCheckBox* keep_history_check = nullptr;       // "履歴を保存"
    QCheckBox* read_sound_check = nullptr;
    QCheckBox* type_into_focus_check = nullptr;
    QComboBox* type_suffix_choice = nullptr;  // one entry per TYPING_SUFFIXES, in order
    // One entry per UI_LANGUAGES, in order, each named in its own language; beside it a note,
    // in the chosen language, while the choice differs from the language the window runs in.
    QComboBox* ui_language_choice = nullptr;
    QLabel* ui_language_note = nullptr;
    QLineEdit* csv_folder_entry = nullptr;  // empty: the working directory
    QPushButton* csv_folder_button = nullptr;
    QLabel* csv_file_label = nullptr;  // today's file, in full
    QPushButton* csv_open_button = nullptr;
    // Under the scrolling column, so it is in view at any window height.
    QPushButton* save_button = nullptr;
};

// The preview box's size in the window's default layout; it grows with a wider left pane.
inline constexpr int CAMERA_DISPLAY_WIDTH = 384;
inline constexpr int CAMERA_DISPLAY_HEIGHT = 216;

// Builds the controls into `left_frame`; the caller connects them.
LeftPanel build_left_panel(QFrame& left_frame);

// The preview label as it is before the first picture and after a stop: black, empty.
void blank_preview(QLabel& camera_label);

}  // namespace quorvel
