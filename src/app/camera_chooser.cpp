/*
 * Keeps the camera list, the camera ID field, the mode list and the settings model in step. The
 * field is the hub: picking from the list writes the device's path into it, and a change of its
 * text runs follow_field(), which selects the matching list entry, refills the modes and enables
 * or disables the settings button. The model's camera_id is only read here, so it has to hold the
 * new text before follow_field() runs. Messages gather in notes_ and go out as one joined line
 * through say_.
 */
#include "app/camera_chooser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "app/camera_controls_dialog.h"
#include "app/ui_text.h"
#include "capture/camera_controls.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// The texts are looked up when the function is called, so they come from the catalogue installed
// by then; a namespace constant would be built before main() could install one.
QString no_list() {
    return Ui::tr(
        "この環境ではカメラの一覧、解像度、カメラ設定を利用できません。"
        "カメラIDに番号などを入力してください。");
}
QString no_source() { return Ui::tr("一覧からカメラを選ぶか、カメラIDを入力してください。"); }
QString from_file() { return Ui::tr("動画ファイルには解像度とカメラ設定がありません。"); }
QString from_stream() { return Ui::tr("ストリームの解像度とカメラ設定は送り手の側で決まります。"); }
QString not_listed() {
    return Ui::tr("カメラIDのカメラが一覧にありません。「更新」で一覧を読み直せます。");
}
QString no_modes() { return Ui::tr("このカメラは解像度の一覧を返しません。"); }
QString no_controls() { return Ui::tr("このカメラには設定できる項目がありません。"); }
QString default_mode() { return Ui::tr("1920 × 1080 (既定)"); }
QString choose() { return Ui::tr("カメラを選択"); }
QString none_found() { return Ui::tr("カメラが見つかりません"); }
// Rates as cameras state them (30000/1001) and as a file holds them differ in the last places.
constexpr double SAME_FPS = 0.01;

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A wanted mode without a pixel format matches an offered one in any format. For the rate,
// 30000/1001 (29.97003) matches a stored 29.97, while 30 does not, being 0.03 away.
bool same_mode(const VideoMode& offered, const VideoMode& wanted) {
    return offered.width == wanted.width && offered.height == wanted.height &&
           std::fabs(offered.fps - wanted.fps) < SAME_FPS &&
           (wanted.pixel_format.empty() || offered.pixel_format == wanted.pixel_format);
}

}  // namespace

CameraChooser::CameraChooser(std::shared_ptr<VideoDevices> devices, Settings& model,
                             const LeftPanel& left, QWidget& dialog_parent,
                             std::function<void(const QString&)> say)
    : devices_(std::move(devices)),
      model_(model),
      left_(left),
      dialog_parent_(dialog_parent),
      say_(std::move(say)) {
    QComboBox* list = left_.camera_choice;
    QObject::connect(list, &QComboBox::activated, list, [this](int index) { chosen(index); });
    QObject::connect(left_.camera_refresh_button, &QPushButton::clicked,
                     left_.camera_refresh_button, [this] { refresh(); });
    // textEdited comes only from the user's typing, not from setText(), so a path written by
    // set_field() does not make field_edited() forget the camera just stored.
    QObject::connect(left_.camera_id_entry, &QLineEdit::textEdited, left_.camera_id_entry,
                     [this](const QString& text) { field_edited(text); });
    // After the settings binding: the model holds the new text when the list follows it.
    QObject::connect(left_.camera_id_entry, &QLineEdit::textChanged, left_.camera_id_entry,
                     [this] { follow_field(); });
    QObject::connect(left_.camera_mode_choice, &QComboBox::activated, left_.camera_mode_choice,
                     [this](int index) { mode_chosen(index); });
    QObject::connect(left_.camera_settings_button, &QPushButton::clicked,
                     left_.camera_settings_button, [this] { open_controls_dialog(); });
    // Without a device list the ID field stays usable; refresh() below still runs, to give the
    // mode list and the settings button their state and tooltips.
    if (!devices_->available()) {
        for (QWidget* w :
             {static_cast<QWidget*>(list), static_cast<QWidget*>(left_.camera_refresh_button)}) {
            w->setEnabled(false);
            w->setToolTip(no_list());
        }
    }
    refresh();
}

CameraChooser::~CameraChooser() = default;

void CameraChooser::refresh() {
    // The entries of the list are added in the order of listed_, so chosen() can use a list index
    // directly as an index into it.
    listed_ = devices_->available() ? devices_->list() : std::vector<VideoDevice>{};
    {
        const QSignalBlocker quiet(left_.camera_choice);
        left_.camera_choice->clear();
        for (const VideoDevice& device : listed_) {
            QString shown = to_qstring(device.name);
            // Two cameras of one model are told apart by their nodes.
            if (std::count_if(listed_.begin(), listed_.end(),
                              [&](const VideoDevice& d) { return d.name == device.name; }) > 1)
                shown += QStringLiteral(" (%1)").arg(to_qstring(device.path));
            // The path goes in as item data because follow_field() finds the entry by it; the
            // shown text may carry a suffix.
            left_.camera_choice->addItem(shown, to_qstring(device.path));
        }
        left_.camera_choice->setPlaceholderText(listed_.empty() ? none_found() : choose());
    }
    follow_field();
}

// Notes about the earlier settings are dropped first. The list has to be read before
// find_remembered(), which searches it.
void CameraChooser::settings_loaded() {
    notes_.clear();
    say_({});
    refresh();
    find_remembered();
    follow_field();
}

// Reads the list anew, since a camera may have been plugged in or removed since the last look.
// False means that the remembered camera is absent and a note says so.
bool CameraChooser::ready_to_open() {
    refresh();
    return find_remembered();
}

// False only when a remembered camera, whose path still stands in the field, is not among the
// listed ones. With nothing remembered, no device list or another text in the field there is
// nothing to look for, and the answer is true.
bool CameraChooser::find_remembered() {
    if (model_.camera.empty() || !devices_->available()) return true;
    // A field typed by hand since is what the user wants opened.
    if (left_.camera_id_entry->text().trimmed() != to_qstring(model_.camera.path)) return true;
    const std::optional<VideoDevice> found = find_camera(listed_, model_.camera);
    // Built before the result is known: when the camera is back, the same text is needed to take
    // the earlier note out of notes_.
    const QString absent =
        Ui::tr(
            "前回選んだカメラ「%1」(%2) が見つかりません。カメラを接続して「更新」を"
            "押すか、一覧から選んでください。")
            .arg(to_qstring(model_.camera.name), to_qstring(model_.camera.path));
    if (!found) {
        note(absent);
        return false;
    }
    if (notes_.removeAll(absent) > 0) say_(notes_.join(QLatin1Char(' ')));
    if (found->path != model_.camera.path) {
        diag("[カメラ] " + model_.camera.name + " は " + model_.camera.path + " から " +
             found->path + " に移りました");
        // The remembered path and the field change together. If only one did, the next call would
        // take the field for one typed by hand and stop looking for the camera. For example, a
        // camera remembered at /dev/video0 and found at /dev/video2 leaves both at /dev/video2.
        model_.camera = chosen_from(*found);
        set_field(found->path);
    }
    return true;
}

void CameraChooser::chosen(int index) {
    if (index < 0 || index >= static_cast<int>(listed_.size())) return;
    const VideoDevice device = listed_[static_cast<std::size_t>(index)];
    notes_.clear();
    say_({});
    // Camera and mode are set before the field, because a changed text runs follow_field() at
    // once; with the old mode still in the model, fill_modes() could report it as missing from the
    // new camera.
    model_.camera = chosen_from(device);
    // Another camera starts from its own default mode.
    model_.camera_mode = {};
    set_field(device.path);
    // Picking the camera already in the field leaves its text as it was, so textChanged stays
    // silent; this call then shows the mode that was just reset.
    follow_field();
}

void CameraChooser::field_edited(const QString& text) {
    // What was said of the camera in the field no longer stands.
    notes_.clear();
    say_({});
    // Spaces around the same path do not count as a different camera.
    if (!model_.camera.empty() && text.trimmed() != to_qstring(model_.camera.path))
        model_.camera = {};
}

void CameraChooser::set_field(const std::string& path) {
    left_.camera_id_entry->setText(to_qstring(path));
}

// Empty both when the text does not parse as a source and when no listed device matches it.
std::optional<VideoDevice> CameraChooser::field_device() const {
    const std::optional<CameraSource> source = parse_camera_source(model_.camera_id);
    if (!source) return std::nullopt;
    return device_of_source(listed_, *source);
}

// Goes from the most general reason to the most specific; empty when the field's source is a
// listed device.
std::optional<QString> CameraChooser::why_no_device() const {
    if (!devices_->available()) return no_list();
    const std::optional<CameraSource> source = parse_camera_source(model_.camera_id);
    if (!source) return no_source();
    if (source->kind == CameraSource::Kind::File) return from_file();
    if (source->kind == CameraSource::Kind::Stream) return from_stream();
    if (!device_of_source(listed_, *source)) return not_listed();
    return std::nullopt;
}

void CameraChooser::follow_field() {
    const std::optional<VideoDevice> device = field_device();
    {
        const QSignalBlocker quiet(left_.camera_choice);
        // Index -1 leaves no entry selected, as for a file, a stream or an unlisted camera.
        left_.camera_choice->setCurrentIndex(
            device ? left_.camera_choice->findData(to_qstring(device->path)) : -1);
    }
    fill_modes(device);
    QPushButton* settings = left_.camera_settings_button;
    const std::optional<QString> reason = why_no_device();
    const bool has_controls = device && !devices_->controls(device->path).empty();
    settings->setEnabled(has_controls);
    settings->setToolTip(reason ? *reason : has_controls ? QString() : no_controls());
}

// May change the model: a stored mode that the device does not offer is noted and reset to the
// default.
void CameraChooser::fill_modes(const std::optional<VideoDevice>& device) {
    QComboBox* choice = left_.camera_mode_choice;
    const QSignalBlocker quiet(choice);
    choice->clear();
    modes_ = device ? offered_modes(devices_->modes(device->path)) : std::vector<VideoMode>{};
    // With no modes to compare against, the stored mode is shown but kept, so a camera that is
    // unplugged for a while does not lose its setting.
    if (modes_.empty()) {
        const VideoMode& kept = model_.camera_mode;
        choice->addItem(kept.width > 0 ? to_qstring(describe_mode(kept)) : default_mode());
        choice->setEnabled(false);
        choice->setToolTip(device ? no_modes() : why_no_device().value_or(QString()));
        return;
    }
    choice->setEnabled(true);
    choice->setToolTip({});
    choice->addItem(default_mode());
    for (const VideoMode& mode : modes_) choice->addItem(to_qstring(describe_mode(mode)));
    if (model_.camera_mode.width <= 0) return;
    const auto offered = std::find_if(modes_.begin(), modes_.end(), [&](const VideoMode& m) {
        return same_mode(m, model_.camera_mode);
    });
    if (offered != modes_.end()) {
        // Entry 0 is the default, so modes_[2] is entry 3; mode_chosen() takes the 1 off again.
        choice->setCurrentIndex(static_cast<int>(offered - modes_.begin()) + 1);
        return;
    }
    // The device is present here, since modes_ is filled only when there is one.
    note(Ui::tr("解像度 %1 はカメラ「%2」にないため、既定の 1920 × 1080 を使います。")
             .arg(to_qstring(describe_mode(model_.camera_mode)), to_qstring(device->name)));
    model_.camera_mode = {};
}

// Entry 0 or an index out of range stores an empty mode, which stands for the default.
void CameraChooser::mode_chosen(int index) {
    model_.camera_mode = index > 0 && index <= static_cast<int>(modes_.size())
                             ? modes_[static_cast<std::size_t>(index - 1)]
                             : VideoMode{};
}

// Sends the remembered control values to the camera just opened. They are kept by device name, so
// two cameras of one model share them, and remembered keys that the device does not offer stay
// untouched.
void CameraChooser::camera_opened(const CameraSource& source) {
    const std::optional<VideoDevice> device = device_of_source(listed_, source);
    if (!device) return;
    const auto remembered = model_.camera_controls.find(device->name);
    if (remembered == model_.camera_controls.end()) return;
    // A reference into the model, so erasing a value below also removes it from the settings.
    std::map<std::string, int>& values = remembered->second;
    for (const CameraControl& control : devices_->controls(device->path)) {
        const CameraControlName& name = name_of(control.id);
        const auto it = values.find(std::string(name.key));
        if (it == values.end()) continue;
        if (!takes_value(control, it->second)) {
            note(Ui::tr("カメラ「%1」の%2の値 %3 は使えない値 (%4～%5) のため、カメラの"
                        "既定値のままにします。")
                     .arg(to_qstring(device->name), Ui::tr(name.shown.data()))
                     .arg(it->second)
                     .arg(control.minimum)
                     .arg(control.maximum));
            values.erase(it);
            continue;
        }
        // A value that could not be set stays remembered and is tried again at the next opening;
        // only values the control does not take are erased.
        if (const auto failure = devices_->set_control(device->path, control.id, it->second))
            note(Ui::tr("カメラ「%1」の%2を設定できませんでした: %3")
                     .arg(to_qstring(device->name), Ui::tr(name.shown.data()),
                          QString::fromStdString(*failure)));
    }
}

void CameraChooser::open_controls_dialog() {
    const std::optional<VideoDevice> device = field_device();
    if (!device) return;
    const std::string camera = device->name;
    // Held in dialog_, so that it outlives this call; opening the dialog again replaces the
    // previous one. The callback has its own copy of the camera's name for the same reason.
    dialog_ = std::make_unique<CameraControlsDialog>(
        *devices_, device->path, camera,
        [this, camera](const std::string& key, std::optional<int> value) {
            if (value) {
                model_.camera_controls[camera][key] = *value;
                return;
            }
            // No value means that the control is no longer remembered. The camera's entry goes
            // with its last control, so no empty map stays in the settings.
            const auto it = model_.camera_controls.find(camera);
            if (it == model_.camera_controls.end()) return;
            it->second.erase(key);
            if (it->second.empty()) model_.camera_controls.erase(it);
        },
        &dialog_parent_);
    dialog_->open();
}

// A text already noted is not added twice, as when the same absent camera is looked for again, but
// the whole joined line is passed on each time.
void CameraChooser::note(const QString& text) {
    if (!notes_.contains(text)) notes_ << text;
    say_(notes_.join(QLatin1Char(' ')));
}

}  // namespace quorvel
