// The camera list beside the camera field, its modes, the camera's own controls and a preview
// that grows with the window, through the real window and a fake device list.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/camera_chooser.h"
#include "app/camera_controls_dialog.h"
#include "app/preview.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

// Several passes, because handling one event, such as a resize, can post others, such as layout
// requests.
void process_events() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A built-in camera at 0 and a USB one at 2.
std::shared_ptr<FakeVideoDevices> two_cameras() {
    // The bus position tells the two apart even when the nodes are renumbered. The gap at 1 gives
    // the tests a number that belongs to no listed camera.
    auto devices = std::make_shared<FakeVideoDevices>();
    devices->add_webcam("Integrated Camera", "/dev/video0", "usb-0000:00:14.0-5", 0);
    devices->add_webcam("USB Camera", "/dev/video2", "usb-0000:00:14.0-1", 2);
    return devices;
}

// The window over `devices`, with `settings` (JSON) in its settings file when given.
std::unique_ptr<WindowRig> window_with(std::shared_ptr<FakeVideoDevices> devices,
                                       const std::string& settings = {}) {
    // The settings file is written inside the callback, so it is there when the window loads its
    // settings. The device list is shared, not copied: a test can add a camera or refuse a value
    // while the window is running.
    return std::make_unique<WindowRig>([&](AppServices& s) {
        s.video_devices = devices;
        if (!settings.empty()) write_bytes(s.settings_file, settings);
    });
}

QStringList items(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
}

// The field and the remembered device both name /dev/video2, while the name and bus position
// identify the camera itself. The tests pair this with lists in which that node is gone or belongs
// to another camera.
const char* const MOVED_CAMERA_SETTINGS =
    R"({"camera_id": "/dev/video2", "camera": {"name": "USB Camera", "device": "/dev/video2",
        "bus_info": "usb-0000:00:14.0-1"}})";

TEST(WindowCamerasTest, TheListShowsCamerasByNameChoosingOneFillsTheFieldAndItsModesAreAsked) {
    auto devices = two_cameras();
    auto rig = window_with(devices);
    const LeftPanel& l = rig->left();
    EXPECT_EQ(items(*l.camera_choice), QStringList({"Integrated Camera", "USB Camera"}));
    EXPECT_EQ(l.camera_choice->currentIndex(), 0) << "the field's 0 is the built-in camera";

    // Qt emits activated only for a choice by the user, not for setCurrentIndex(), so the test
    // emits it itself.
    emit l.camera_choice->activated(1);
    EXPECT_EQ(l.camera_id_entry->text(), QStringLiteral("/dev/video2"));
    EXPECT_EQ(rig->app->settings().camera,
              (ChosenCamera{"USB Camera", "/dev/video2", "usb-0000:00:14.0-1"}));
    EXPECT_TRUE(l.camera_mode_choice->isEnabled());
    // Entry 0 is the camera's default and stands for no chosen mode; the listed modes follow from
    // index 1, larger sizes first and faster rates first within a size.
    EXPECT_EQ(items(*l.camera_mode_choice),
              QStringList({"1920 × 1080 (既定)", "1920 × 1080, 30 fps", "1920 × 1080, 5 fps",
                           "1280 × 720, 30 fps", "640 × 480, 30 fps"}));
    // Index 3 is "1280 × 720, 30 fps". The pixel format is part of the stored mode although the
    // entry's text does not show it.
    emit l.camera_mode_choice->activated(3);
    EXPECT_EQ(rig->app->settings().camera_mode, (VideoMode{1280, 720, 30, "MJPG"}));

    rig->start();
    ASSERT_TRUE(rig->app->is_scanning());
    rig->camera->change([](CameraScript& s) {
        EXPECT_EQ(s.opened_locations, std::vector<std::string>{"/dev/video2"});
        const std::vector<std::pair<int, double>> asked = {
            {cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G')},
            {cv::CAP_PROP_FRAME_WIDTH, 1280},
            {cv::CAP_PROP_FRAME_HEIGHT, 720},
            {cv::CAP_PROP_FPS, 30}};
        // Compared as a sequence: format first, then width, height and rate. Properties set after
        // these four are not looked at.
        EXPECT_EQ(std::vector(s.properties_set.begin(), s.properties_set.begin() + 4), asked);
    });
    rig->stop();

    // Saved, and found again by the next start of the program.
    l.save_button->click();
    // A second window gets the very bytes the first one saved, so this covers writing and reading
    // together.
    auto again = window_with(devices, read_bytes(rig->app->settings_file()));
    EXPECT_EQ(again->left().camera_id_entry->text(), QStringLiteral("/dev/video2"));
    EXPECT_EQ(again->left().camera_choice->currentText(), QStringLiteral("USB Camera"));
    EXPECT_EQ(again->left().camera_mode_choice->currentText(),
              QStringLiteral("1280 × 720, 30 fps"));

    // Typed by hand, the field is what it always was: the choice is forgotten.
    l.camera_id_entry->selectAll();
    // Real key presses replace the selected text, as a user's typing would; setText() would not
    // emit textEdited.
    QTest::keyClicks(l.camera_id_entry, QStringLiteral("1"));
    EXPECT_TRUE(rig->app->settings().camera.empty());
    // The cameras are at 0 and 2, so 1 matches no entry. The list shows no selection, and without
    // a listed camera there are no modes to offer.
    EXPECT_EQ(l.camera_choice->currentIndex(), -1);
    EXPECT_FALSE(l.camera_mode_choice->isEnabled());
}

TEST(WindowCamerasTest, ARememberedCameraIsFollowedToItsNewNodeAndAnAbsentOneIsSaidNotReplaced) {
    auto moved = std::make_shared<FakeVideoDevices>();
    moved->add_webcam("Integrated Camera", "/dev/video0", "usb-0000:00:14.0-5", 0);
    // Same name and bus position as remembered, but at node 4 instead of 2.
    moved->add_webcam("USB Camera", "/dev/video4", "usb-0000:00:14.0-1", 4);
    auto rig = window_with(moved, MOVED_CAMERA_SETTINGS);
    // The field is already corrected when the window opens, before any start, and no message is
    // shown for it.
    EXPECT_EQ(rig->left().camera_id_entry->text(), QStringLiteral("/dev/video4"));
    EXPECT_TRUE(rig->app->status_line().text().isEmpty());
    rig->start();
    rig->camera->change([](CameraScript& s) {
        EXPECT_EQ(s.opened_locations, std::vector<std::string>{"/dev/video4"});
    });
    rig->stop();

    auto absent = std::make_shared<FakeVideoDevices>();
    // The built-in camera now sits at the remembered node. Going by the path alone would open it
    // in place of the missing USB camera.
    absent->add_webcam("Integrated Camera", "/dev/video2", "usb-0000:00:14.0-5", 2);
    auto without = window_with(absent, MOVED_CAMERA_SETTINGS);
    const QString status = without->app->status_line().text();
    EXPECT_TRUE(status.contains(QStringLiteral("「USB Camera」"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("見つかりません"))) << status.toStdString();
    // The field keeps the saved path although the camera is absent, so the start below has to
    // refuse in spite of a path that exists in the list.
    EXPECT_EQ(without->left().camera_id_entry->text(), QStringLiteral("/dev/video2"));
    without->start();
    EXPECT_FALSE(without->app->is_scanning());
    without->camera->change([](CameraScript& s) {
        EXPECT_TRUE(s.opened_locations.empty()) << "another camera at its old node was opened";
        EXPECT_TRUE(s.opens.empty());
    });

    // Plugged in again: Start finds it, opens it and the status line is clear.
    absent->add_webcam("USB Camera", "/dev/video6", "usb-0000:00:14.0-1", 6);
    // Start looks at the devices afresh: the camera is recognised at its third node, /dev/video6,
    // without the user choosing it again.
    without->start();
    EXPECT_TRUE(without->app->is_scanning());
    without->camera->change([](CameraScript& s) {
        EXPECT_EQ(s.opened_locations, std::vector<std::string>{"/dev/video6"});
    });
    EXPECT_TRUE(without->app->status_line().text().isEmpty());
}

TEST(WindowCamerasTest, WhereNoDeviceIsListedTheNewControlsAreOffAndSayWhy) {
    TempDir dir;
    const std::string clip = (dir / "clip.avi").string();
    // The content need not be real video, since this window is never started; the path only has to
    // lead to a file.
    write_bytes(clip, "a video file");
    auto no_list = std::make_shared<FakeVideoDevices>();
    no_list->has_list = false;
    struct Case {
        const char* name;
        std::shared_ptr<FakeVideoDevices> devices;
        std::string field;
        QString reason;
    };
    // Each case pairs a field text with a piece of the tooltip that explains it. "7" has the form
    // of a camera number, but the list holds only 0 and 2.
    const std::vector<Case> cases = {
        {"a system without a list", no_list, "0", QStringLiteral("この環境では")},
        {"a video file", two_cameras(), clip, QStringLiteral("動画ファイル")},
        {"a stream", two_cameras(), "rtsp://192.168.1.5/live", QStringLiteral("ストリーム")},
        {"a number not listed", two_cameras(), "7", QStringLiteral("一覧にありません")},
    };
    for (const Case& c : cases) {
        auto rig = window_with(c.devices);
        const LeftPanel& l = rig->left();
        l.camera_id_entry->setText(QString::fromStdString(c.field));
        // The casts give both pointers one type, which the braced list needs for its type to be
        // deduced.
        for (QWidget* off : {static_cast<QWidget*>(l.camera_mode_choice),
                             static_cast<QWidget*>(l.camera_settings_button)}) {
            EXPECT_FALSE(off->isEnabled()) << c.name;
            EXPECT_TRUE(off->toolTip().contains(c.reason))
                << c.name << ": " << off->toolTip().toStdString();
        }
        // The list itself stays usable for a file, a stream or an unlisted number, so a camera can
        // still be picked from it; it is off only where there is no list.
        EXPECT_EQ(l.camera_choice->isEnabled(), c.devices->has_list) << c.name;
    }
    // The field works as it always did.
    auto rig = window_with(no_list);
    rig->start();
    EXPECT_TRUE(rig->app->is_scanning());
    rig->camera->change([](CameraScript& s) { EXPECT_FALSE(s.opens.empty()); });
}

TEST(WindowCamerasTest, TheCameraSettingsShowWhatTheCameraHasApplyLiveAndAreRememberedByName) {
    auto devices = two_cameras();
    auto rig = window_with(devices);
    // click() has to return with the dialog still open, which a dialog run with exec() would not
    // allow.
    rig->left().camera_settings_button->click();
    CameraControlsDialog* dialog = rig->app->camera_chooser().controls_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->editor(CameraControlId::Zoom), nullptr) << "a control the camera lacks";
    EXPECT_EQ(dialog->editor(CameraControlId::Exposure), nullptr);
    // qobject_cast gives null for a missing editor as well as for one of another widget type, so
    // the assertion below checks both.
    auto* autofocus = qobject_cast<QCheckBox*>(dialog->editor(CameraControlId::AutoFocus));
    auto* focus = qobject_cast<QSpinBox*>(dialog->editor(CameraControlId::Focus));
    auto* brightness = qobject_cast<QSpinBox*>(dialog->editor(CameraControlId::Brightness));
    ASSERT_TRUE(autofocus && focus && brightness);
    EXPECT_TRUE(autofocus->isChecked());
    EXPECT_FALSE(focus->isEnabled()) << "focus is the camera's while autofocus is on";

    // Autofocus goes off first, because the focus editor is disabled until then.
    autofocus->setChecked(false);
    EXPECT_TRUE(focus->isEnabled());
    focus->setValue(40);
    using Set = std::tuple<std::string, CameraControlId, int>;
    // Each edit reaches the device at once, one set per change and in the order made, though no
    // scan is running.
    EXPECT_EQ(devices->sets, (std::vector<Set>{{"/dev/video0", CameraControlId::AutoFocus, 0},
                                               {"/dev/video0", CameraControlId::Focus, 40}}));
    // Values are kept under the camera's name, not its node, so they would still apply after the
    // node changes.
    const std::map<std::string, int> remembered = {{"focus_auto", 0}, {"focus", 40}};
    EXPECT_EQ(rig->app->settings().camera_controls.at("Integrated Camera"), remembered);

    devices->refuse_sets = "Device or resource busy";
    // A refused value is reported in the dialog and not remembered; otherwise it would be sent
    // again each time the camera is opened.
    brightness->setValue(200);
    EXPECT_TRUE(dialog->message().contains(QStringLiteral("Device or resource busy")));
    EXPECT_EQ(rig->app->settings().camera_controls.at("Integrated Camera"), remembered);
    devices->refuse_sets.reset();

    // Opened again later, the camera gets them back, in the order of the controls.
    devices->sets.clear();
    rig->start();
    // Autofocus has to come before focus, as the focus is the camera's own while autofocus is on.
    // The refused brightness is absent.
    const std::vector<Set> applied = {{"/dev/video0", CameraControlId::AutoFocus, 0},
                                      {"/dev/video0", CameraControlId::Focus, 40}};
    EXPECT_EQ(devices->sets, applied);
    // And again when it comes back after it was lost.
    devices->sets.clear();
    // A read that throws stands for a lost camera. Reopening takes its own time, so the test waits
    // for the first set instead of expecting it at once.
    rig->camera->change([](CameraScript& s) { s.reads = {CameraRead::throws()}; });
    ASSERT_TRUE(wait_until([&] { return !devices->sets.empty(); }));
    EXPECT_EQ(devices->sets, applied);
    rig->stop();

    // The button is found by its text, so a change to that wording leaves nothing clicked and the
    // checks below fail.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("既定値に戻す")) button->click();
    // Resetting removes the camera's whole entry instead of storing the defaults as chosen values,
    // while the editors go back to what the camera calls default.
    EXPECT_EQ(rig->app->settings().camera_controls.count("Integrated Camera"), 0u);
    EXPECT_TRUE(autofocus->isChecked());
    EXPECT_EQ(focus->value(), 0);
}

TEST(WindowCamerasTest, CameraValuesFromTheFileThatCannotBeUsedGetTheDefaultAndAStatusLine) {
    struct Case {
        const char* name;
        std::string settings;
        QString said;
    };
    // 1024 × 768 is well formed but not among the camera's modes, "big" is not an object at all,
    // and focus 999 stands beside a brightness that is in range.
    const std::vector<Case> cases = {
        {"a mode the camera lacks", R"({"camera_mode": {"width": 1024, "height": 768}})",
         QStringLiteral("1024 × 768")},
        {"a mode that is no mode", R"({"camera_mode": "big"})", QStringLiteral("camera_mode")},
        {"a control out of range",
         R"({"camera_controls": {"Integrated Camera": {"focus": 999, "brightness": 100}}})",
         QStringLiteral("999")},
    };
    for (const Case& c : cases) {
        auto devices = two_cameras();
        auto rig = window_with(devices, c.settings);
        // Controls are checked against the camera when it is opened.
        rig->start();
        // Read after the start, so one check serves both the modes and the controls, whichever
        // point the message came from.
        const QString status = rig->app->status_line().text();
        EXPECT_TRUE(status.contains(c.said)) << c.name << ": " << status.toStdString();
        // Whatever was wrong, no mode remains chosen, which the mode list shows as its entry 0.
        EXPECT_EQ(rig->app->settings().camera_mode, VideoMode{}) << c.name;
        EXPECT_EQ(rig->left().camera_mode_choice->currentIndex(), 0) << c.name;
        for (const auto& [path, id, value] : devices->sets)
            EXPECT_NE(value, 999) << c.name << ": a value out of range was set";
    }
}

TEST(WindowCamerasTest, ThePreviewGrowsWithTheWindowAtSixteenByNineWithLegibleOverlays) {
    WindowRig rig;
    rig.queued_reads = {{hold_up_qr_code(rig, "Quorvel")}};
    rig.clock->set(std::chrono::system_clock::now());
    // Long enough for the result of the single read to stay on the preview while all four window
    // sizes are tried.
    rig.left().display_duration_entry->setText(QStringLiteral("60"));
    rig.root.show();
    process_events();
    rig.start();
    ASSERT_TRUE(rig.run_armed_step());

    struct Case {
        QSize window;
        int min_width;  // of the preview
        const char* picture;
    };
    // The last case repeats the first after two larger windows, so a preview that grows but never
    // shrinks back fails.
    const std::vector<Case> cases = {{{1200, 850}, 384, "window-default.png"},
                                     {{1920, 1080}, 650, "window-large.png"},
                                     {{1500, 900}, 500, nullptr},
                                     {{1200, 850}, 384, nullptr}};
    for (const Case& c : cases) {
        rig.root.resize(c.window);
        process_events();
        const QSize box = rig.left().camera_frame->size();
        if (c.window == QSize(1200, 850))
            EXPECT_EQ(box, QSize(384, 216));
        else
            EXPECT_GE(box.width(), c.min_width) << c.window.width();
        // Half a pixel allows for rounding to whole pixels only: a width of 650 asks for 365.625,
        // so 366 passes and 365 does not.
        EXPECT_NEAR(box.height(), box.width() * 9.0 / 16.0, 0.5) << c.window.width();
        const QImage shown = rig.next_preview();
        // The picture is made at the size of its frame, so its overlays are not scaled afterwards;
        // the green check confirms that they are still drawn.
        EXPECT_EQ(shown.size(), box) << c.window.width();
        EXPECT_TRUE(has_green(shown)) << c.window.width();
        if (c.picture) {
            ASSERT_TRUE(rig.root.grab().save(QStringLiteral(QUORVEL_BINARY_DIR "/") + c.picture));
        }
    }
    // The texts grow with the preview, within bounds.
    EXPECT_EQ(preview_text_pixels(384), 13);
    EXPECT_EQ(preview_text_pixels(768), 26);
    EXPECT_EQ(preview_text_pixels(3000), MAX_PREVIEW_TEXT_PIXELS);
}

}  // namespace
}  // namespace quorvel::testing
