#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/video_devices.h"

class QLabel;
class QWidget;

namespace quorvel {

// The controls a camera offers (focus, exposure, brightness, zoom and their automatic switches),
// read from the device and applied to it as they are moved. Every value the user sets is handed
// to `remember` under the control's key; "既定値に戻す" hands over nothing for each, to forget it.
class CameraControlsDialog final : public QDialog {
  public:
    using Remember = std::function<void(const std::string& key, std::optional<int> value)>;

    CameraControlsDialog(VideoDevices& devices, std::string path, const std::string& name,
                         Remember remember, QWidget* parent);

    // The widget of each control the camera has, by control: a QCheckBox, a QComboBox, or a
    // QSpinBox beside its slider.
    QWidget* editor(CameraControlId id) const;
    // The failure of the last value the camera refused; empty after one it took.
    QString message() const;

  private:
    void build_rows();
    void apply(CameraControlId id, int value);
    void reset_all();
    void show_activity();

    VideoDevices& devices_;
    std::string path_;
    Remember remember_;
    std::vector<CameraControl> controls_;
    std::map<CameraControlId, QWidget*> editors_;
    std::map<CameraControlId, std::vector<QWidget*>> rows_;
    QLabel* message_ = nullptr;
};

}  // namespace quorvel
