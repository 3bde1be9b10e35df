#pragma once

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace quorvel {

// The preview, the scan buttons, the results box with its status line and the settings, in a
// column that scrolls.
struct LeftPanel {
    QScrollArea* canvas = nullptr;
    QWidget* scrollable_frame = nullptr;
    QFrame* camera_frame = nullptr;
    QLabel* camera_label = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPlainTextEdit* result_text = nullptr;
    QLabel* status_line = nullptr;
    QLineEdit* camera_id_entry = nullptr;
    QCheckBox* auto_save_check = nullptr;
    QLineEdit* display_duration_entry = nullptr;
    QCheckBox* allow_duplicate_check = nullptr;
    QLineEdit* csv_folder_entry = nullptr;  // empty: the working directory
    QPushButton* csv_folder_button = nullptr;
    QPushButton* save_button = nullptr;
};

// The preview box's fixed size in pixels.
inline constexpr int CAMERA_DISPLAY_WIDTH = 384;
inline constexpr int CAMERA_DISPLAY_HEIGHT = 216;

// Builds the controls into `left_frame`; the caller connects them.
LeftPanel build_left_panel(QFrame& left_frame);

// The preview label as it is before the first picture and after a stop: black, empty.
void blank_preview(QLabel& camera_label);

}  // namespace quorvel
