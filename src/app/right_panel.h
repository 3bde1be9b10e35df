#pragma once

#include <array>

#include "model/code_types.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QTableWidget;

namespace quorvel {

// The code-type check buttons with all-on and all-off, the history table and its clear button.
struct RightPanel {
    QGroupBox* code_group = nullptr;
    // Indexed like DISPLAY_NAMES; "Aztec" and "PDF417" have no check button (null).
    std::array<QCheckBox*, DISPLAY_NAMES.size()> code_type_checks{};
    QPushButton* select_all_button = nullptr;
    QPushButton* deselect_all_button = nullptr;
    QTableWidget* sheet = nullptr;
    QPushButton* clear_button = nullptr;
};

// Builds the controls into `right_frame`; the caller connects them.
RightPanel build_right_panel(QFrame& right_frame);

}  // namespace quorvel
