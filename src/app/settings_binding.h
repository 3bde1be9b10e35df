#pragma once

#include <functional>

#include "app/left_panel.h"
#include "app/right_panel.h"
#include "results/settings.h"

namespace quorvel {

// Binds the settings model to its controls both ways: an edit or a click updates the model at
// once, and `show_model` puts values set by the program (all-on, all-off, loading) into the
// controls. `on_change` runs after every change of the model from a control.
class SettingsBinding {
  public:
    // `running`: the language the window was built in; another choice shows after a restart.
    SettingsBinding(Settings& model, const LeftPanel& left, const RightPanel& right,
                    std::function<void()> on_change, UiLanguage running = UiLanguage::Japanese);

    void show_model();
    void set_all_code_types(bool on);

  private:
    void show_language_note();

    Settings& model_;
    const LeftPanel& left_;
    const RightPanel& right_;
    std::function<void()> on_change_;
    UiLanguage running_;
};

}  // namespace quorvel
