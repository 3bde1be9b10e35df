/*
 * Builds a form from the controls the device reports and sends an edit to the camera as soon as it
 * is made. The constructor reads the controls, build_rows turns them into editors, and
 * show_activity then sets which rows are enabled. User edits pass through apply, which hands a
 * value to the remember callback once the camera has taken it. The reset button writes the
 * defaults and afterwards clears what was remembered. Initial values are set before the signals
 * are connected, so opening the dialog writes nothing to the camera.
 */
#include "app/camera_controls_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "app/ui_text.h"
#include "app/widget_style.h"
#include "capture/camera_controls.h"

namespace quorvel {

namespace {

constexpr int BODY_POINTS = 10;
constexpr int SLIDER_MIN_WIDTH = 200;
const QString ERROR_TEXT = QStringLiteral("color: #c62828;");

// The length is passed along because a string_view need not end in a null character.
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CameraControlsDialog::CameraControlsDialog(VideoDevices& devices, std::string path,
                                           const std::string& name, Remember remember,
                                           QWidget* parent)
    : QDialog(parent), devices_(devices), path_(std::move(path)), remember_(std::move(remember)) {
    setWindowTitle(Ui::tr("カメラ設定 - ") + to_qstring(name));
    setFont(ui_font(BODY_POINTS));
    // This copy is read once. Its defaults serve reset_all later, while its values and active
    // flags stay as they were at opening.
    controls_ = devices_.controls(path_);
    build_rows();
    // Needs the rows that build_rows has just registered.
    show_activity();
}

void CameraControlsDialog::build_rows() {
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);
    for (const CameraControl& control : controls_) {
        const CameraControlId id = control.id;
        auto* label = new QLabel(Ui::tr(name_of(id).shown.data()), this);
        // The editor holds the value and is what reset_all and editor() look up; the field is what
        // the form row shows. They differ for an integer, whose field also contains the slider.
        QWidget* editor = nullptr;
        QWidget* field = nullptr;
        switch (control.kind) {
            case CameraControl::Kind::Boolean: {
                auto* box = new QCheckBox(this);
                box->setChecked(control.value != 0);
                connect(box, &QCheckBox::toggled, this,
                        [this, id](bool on) { apply(id, on ? 1 : 0); });
                editor = field = box;
                break;
            }
            case CameraControl::Kind::Menu: {
                auto* choice = new QComboBox(this);
                for (const auto& [value, item] : control.menu) {
                    choice->addItem(to_qstring(item), value);
                    // count() - 1 is the item just added. If no item carries the current value,
                    // the box stays on its first item.
                    if (value == control.value) choice->setCurrentIndex(choice->count() - 1);
                }
                // activated comes from the user's choice and not from setCurrentIndex, so
                // reset_all has to write menu values itself. The value sent is the item's data,
                // not its position: with items for 1 and 3, picking the second gives index 1 but
                // sends 3.
                connect(choice, &QComboBox::activated, this, [this, id, choice](int index) {
                    apply(id, choice->itemData(index).toInt());
                });
                editor = field = choice;
                break;
            }
            case CameraControl::Kind::Integer: {
                field = new QWidget(this);
                auto* row = new QHBoxLayout(field);
                row->setContentsMargins(0, 0, 0, 0);
                auto* slider = new QSlider(Qt::Horizontal, field);
                auto* number = new QSpinBox(field);
                // The range goes in before the value. Both widgets start with 0 to 99 and would
                // clamp a value of 5000 to 99.
                slider->setRange(control.minimum, control.maximum);
                slider->setSingleStep(control.step);
                slider->setValue(control.value);
                slider->setMinimumWidth(SLIDER_MIN_WIDTH);
                number->setRange(control.minimum, control.maximum);
                // The step governs the arrows and the wheel; a typed number between two steps is
                // still sent as typed.
                number->setSingleStep(control.step);
                number->setValue(control.value);
                row->addWidget(slider, 1);
                row->addWidget(number);
                // The slider follows the number and the number the slider; the camera takes
                // the number.
                connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
                // The two connections do not loop, because setting an unchanged value emits
                // nothing. Dragging the slider to 40 sets the number to 40, the number sets the
                // slider to the 40 it already has, and apply runs once.
                connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
                connect(number, &QSpinBox::valueChanged, this,
                        [this, id](int value) { apply(id, value); });
                editor = number;
                break;
            }
        }
        form->addRow(label, field);
        editors_[id] = editor;
        // Label and field are greyed out together; disabling an integer's container disables the
        // slider and number inside it.
        rows_[id] = {label, field};
    }
    if (controls_.empty())
        column->addWidget(new QLabel(Ui::tr("このカメラには設定できる項目がありません。"), this));
    message_ = new QLabel(this);
    message_->setStyleSheet(ERROR_TEXT);
    message_->setWordWrap(true);
    column->addWidget(message_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* reset = buttons->addButton(Ui::tr("既定値に戻す"), QDialogButtonBox::ResetRole);
    QPushButton* close = buttons->addButton(Ui::tr("閉じる"), QDialogButtonBox::RejectRole);
    reset->setEnabled(!controls_.empty());
    connect(reset, &QPushButton::clicked, this, [this] { reset_all(); });
    // Closing undoes nothing, since values were sent to the camera as they were changed.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);
}

// set_control returns a failure text, or nothing when the camera took the value. A refused value
// is reported and not remembered.
void CameraControlsDialog::apply(CameraControlId id, int value) {
    if (const auto failure = devices_.set_control(path_, id, value)) {
        message_->setText(
            Ui::tr("%1 を設定できませんでした: %2")
                .arg(Ui::tr(name_of(id).shown.data()), QString::fromStdString(*failure)));
        return;
    }
    message_->clear();
    remember_(std::string(name_of(id).key), value);
    // The value just set may be an automatic switch that changes which other controls are active.
    show_activity();
}

// The order matters: moving a check box or number to its default runs apply, which remembers that
// default as if the user had chosen it. The final loop must therefore come last to forget it
// again.
void CameraControlsDialog::reset_all() {
    message_->clear();
    for (const CameraControl& control : controls_) {
        QWidget* editor = editors_[control.id];
        if (auto* box = qobject_cast<QCheckBox*>(editor))
            box->setChecked(control.default_value != 0);
        if (auto* number = qobject_cast<QSpinBox*>(editor)) number->setValue(control.default_value);
        // A menu says nothing when set by the program; neither does an editor already at the
        // default: the camera is told here.
        if (auto* choice = qobject_cast<QComboBox*>(editor))
            choice->setCurrentIndex(choice->findData(control.default_value));
        if (const auto failure = devices_.set_control(path_, control.id, control.default_value))
            message_->setText(Ui::tr("%1 を既定値に戻せませんでした: %2")
                                  .arg(Ui::tr(name_of(control.id).shown.data()),
                                       QString::fromStdString(*failure)));
    }
    // The camera's defaults are not remembered as the user's choice.
    for (const CameraControl& control : controls_)
        remember_(std::string(name_of(control.id).key), std::nullopt);
    // Menus and editors already at their default did not pass through apply, so the rows are
    // brought up to date here.
    show_activity();
}

// A value that an automatic switch overrides is greyed out while the switch is on, as the
// camera reports it.
void CameraControlsDialog::show_activity() {
    // The device is asked again because the active flags in controls_ date from the opening. An id
    // without a row yields an empty list and changes nothing.
    for (const CameraControl& now : devices_.controls(path_))
        for (QWidget* widget : rows_[now.id]) widget->setEnabled(now.active);
}

QWidget* CameraControlsDialog::editor(CameraControlId id) const {
    // find rather than [] keeps the lookup const and adds no entry; a control the camera lacks
    // gives null.
    const auto it = editors_.find(id);
    return it == editors_.end() ? nullptr : it->second;
}

QString CameraControlsDialog::message() const { return message_->text(); }

}  // namespace quorvel
