#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/left_panel.h"
#include "capture/camera_choice.h"
#include "platform/video_devices.h"
#include "results/settings.h"

class QWidget;

namespace quorvel {

class CameraControlsDialog;

// The camera list beside the camera field, the modes of the camera the field names and the
// dialog of its controls. The field stays the one truth of what is opened: choosing from the
// list fills it, and typing in it works as it always did.
class CameraChooser {
  public:
    // `say` puts a text on the status line; an empty text clears it.
    CameraChooser(std::shared_ptr<VideoDevices> devices, Settings& model, const LeftPanel& left,
                  QWidget& dialog_parent, std::function<void(const QString&)> say);
    ~CameraChooser();

    // Reads the list of cameras again.
    void refresh();
    // After loading the settings: the remembered camera is looked for (the field follows it to
    // where it is now) and the remembered mode is checked against what it offers.
    void settings_loaded();
    // Before the field's camera is opened: false (and the status line says why) when the field
    // still names the remembered camera and that camera is not present.
    bool ready_to_open();
    // The listed device of `source` was opened: its remembered control values are applied.
    void camera_opened(const CameraSource& source);
    void open_controls_dialog();
    CameraControlsDialog* controls_dialog() const { return dialog_.get(); }

  private:
    void chosen(int index);
    void field_edited(const QString& text);
    void follow_field();
    void fill_modes(const std::optional<VideoDevice>& device);
    void mode_chosen(int index);
    // Follows the remembered camera to its node; false when it is absent.
    bool find_remembered();
    void set_field(const std::string& path);
    void note(const QString& text);
    std::optional<VideoDevice> field_device() const;
    std::optional<QString> why_no_device() const;

    std::shared_ptr<VideoDevices> devices_;
    Settings& model_;
    const LeftPanel& left_;
    QWidget& dialog_parent_;
    std::function<void(const QString&)> say_;
    std::vector<VideoDevice> listed_;
    std::vector<VideoMode> modes_;  // of the field's device, as the mode list shows them
    QStringList notes_;
    std::unique_ptr<CameraControlsDialog> dialog_;
};

}  // namespace quorvel
