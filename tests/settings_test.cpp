#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "fixtures/temp_dir.h"
#include "results/settings.h"

namespace quorvel {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

const char* const DEFAULT_DOCUMENT =
    "{\n"
    "  \"camera_id\": \"0\",\n"
    "  \"auto_save\": true,\n"
    "  \"display_duration\": \"1.0\",\n"
    "  \"allow_duplicate\": false,\n"
    "  \"code_types\": {\n"
    "    \"QR Code\": true,\n"
    "    \"Data Matrix\": true,\n"
    "    \"Aztec\": true,\n"
    "    \"PDF417\": true,\n"
    "    \"EAN-13\": true,\n"
    "    \"EAN-8\": true,\n"
    "    \"UPC-A\": true,\n"
    "    \"UPC-E\": true,\n"
    "    \"Code-39\": true,\n"
    "    \"Code-93\": true,\n"
    "    \"Code-128\": true,\n"
    "    \"Codabar\": true,\n"
    "    \"ITF\": true\n"
    "  },\n"
    "  \"one_row_per_code\": true,\n"
    "  \"read_sound\": true,\n"
    "  \"type_into_focus\": false,\n"
    "  \"type_suffix\": \"enter\"\n"
    "}";

TEST(Settings, LoadAppliesKeysInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        std::string file;
        bool ok;
        std::function<void(Settings&)> expected_change;
    };
    const Case cases[] = {
        {"only allow_duplicate", R"({"allow_duplicate": true})", true,
         [](Settings& s) { s.allow_duplicate = true; }},
        {"camera_id as a number", R"({"camera_id": 1})", true, [](Settings& s) { s.camera_id = "1"; }},
        {"texts kept untested", R"({"camera_id": "abc", "display_duration": "abc"})", true,
         [](Settings& s) { s.camera_id = s.display_duration = "abc"; }},
        {"unknown code type names ignored",
         R"({"code_types": {"QR Code": false, "QRCODE": false, "qr code": false}})", true,
         [](Settings& s) { s.code_types.set("QR Code", false); }},
        {"integer switches", R"({"auto_save": 0, "code_types": {"ITF": 0, "Aztec": 5}})", true,
         [](Settings& s) {
             s.auto_save = false;
             s.code_types.set("ITF", false);
         }},
        {"bad auto_save after camera_id",
         R"({"camera_id": "2", "auto_save": "maybe", "display_duration": "3", "allow_duplicate": true})",
         false, [](Settings& s) { s.camera_id = "2"; }},
        {"code_types not an object", R"({"allow_duplicate": true, "code_types": []})", false,
         [](Settings& s) { s.allow_duplicate = true; }},
        {"invalid JSON", R"({"camera_id": "2",)", false, [](Settings&) {}},
        {"byte-order mark skipped", "\xEF\xBB\xBF{\"camera_id\": \"2\"}", true,
         [](Settings& s) { s.camera_id = "2"; }},
        {"not UTF-8", "{\"camera_id\": \"\xFF\"}", false, [](Settings&) {}},
        {"top level not an object", "[1, 2]", true, [](Settings&) {}},
        {"unknown keys ignored", R"({"volume": 11, "camera_id": "3"})", true,
         [](Settings& s) { s.camera_id = "3"; }},
        {"output keys after the others",
         R"({"read_sound": false, "type_into_focus": "on", "type_suffix": "tab"})", true,
         [](Settings& s) {
             s.read_sound = false;
             s.type_into_focus = true;
             s.type_suffix = TypingSuffix::Tab;
         }},
        {"unknown suffix stops the load", R"({"type_into_focus": true, "type_suffix": "F12"})",
         false, [](Settings& s) { s.type_into_focus = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_bytes(dir / "settings.json", c.file);
        Settings loaded;
        const SettingsIoResult result = load_settings(dir / "settings.json", loaded);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        Settings expected;
        c.expected_change(expected);
        EXPECT_EQ(loaded, expected);
    }
}

TEST(Settings, HostileFilesAreRefusedWithoutHangingOrCrashing) {
    // Deep enough to overflow the stack of anything that walks the value recursively.
    const std::string nested = std::string(80000, '[') + std::string(80000, ']');
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
    };
    const Case cases[] = {
        {"deep nesting in a text setting",
         [&](const auto& path) { write_bytes(path, "{\"camera_id\": " + nested + "}"); }},
        {"deep nesting in a switch",
         [&](const auto& path) {
             write_bytes(path, "{\"code_types\": {\"ITF\": " + nested + "}}");
         }},
        {"FIFO", [](const auto& path) { ::mkfifo(path.c_str(), 0644); }},
        {"folder", [](const auto& path) { std::filesystem::create_directory(path); }},
        {"too large",
         [](const auto& path) {
             write_bytes(path, "{\"camera_id\": \"2\"}" + std::string(2 * 1024 * 1024, ' '));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.prepare(dir / "settings.json");
        Settings loaded;
        const SettingsIoResult result = load_settings(dir / "settings.json", loaded);
        EXPECT_TRUE(result.file_found);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(loaded, Settings{});
    }
}

TEST(Settings, NoFileKeepsTheDefaultsAndWritesNothing) {
    TempDir dir;
    Settings loaded;
    const auto result = load_settings(dir / "settings.json", loaded);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.file_found);
    EXPECT_EQ(loaded, Settings{});
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Settings, SaveWritesTheFixedLayoutAndRoundTrips) {
    TempDir dir;
    const auto path = dir / "settings.json";
    ASSERT_TRUE(save_settings(path, Settings{}).ok);
    EXPECT_EQ(read_bytes(path), DEFAULT_DOCUMENT);
    ASSERT_TRUE(save_settings(path, Settings{}).ok);
    EXPECT_EQ(read_bytes(path), DEFAULT_DOCUMENT);  // saving twice gives the same bytes

    Settings changed;
    changed.camera_id = "カメラ\"1\"";
    changed.display_duration = "abc";
    changed.auto_save = false;
    changed.code_types.set("Aztec", false);
    changed.one_row_per_code = false;
    ASSERT_TRUE(save_settings(path, changed).ok);
    const std::string bytes = read_bytes(path);
    EXPECT_NE(bytes.find("\"camera_id\": \"カメラ\\\"1\\\"\","), std::string::npos);  // UTF-8, not escaped
    EXPECT_NE(bytes.find("    \"Aztec\": false,\n"), std::string::npos);
    Settings reloaded;
    ASSERT_TRUE(load_settings(path, reloaded).ok);
    EXPECT_EQ(reloaded, changed);
}

TEST(Settings, AFailedSaveLeavesTheOldFileIntact) {
    TempDir dir;
    const auto path = dir / "settings.json";
    write_bytes(path, "old content");
    // Tests run as root, which ignores permissions: use targets that cannot be written at all.
    std::filesystem::create_directory(dir / "blocked.json");
    const auto into_folder = save_settings(dir / "blocked.json", Settings{});
    EXPECT_FALSE(into_folder.ok);
    EXPECT_FALSE(into_folder.error.empty());

    write_bytes(dir / "plain", "a file where a folder would have to be made");
    const auto under_a_file = save_settings(dir / "plain" / "settings.json", Settings{});
    EXPECT_FALSE(under_a_file.ok);
    EXPECT_EQ(read_bytes(path), "old content");
    // No temporary files are left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 3);
}

TEST(Settings, TheFirstSaveMakesTheConfigurationFolder) {
    TempDir dir;
    const auto path = dir / "config" / "quorvel" / "settings.json";
    ASSERT_TRUE(save_settings(path, Settings{}).ok);
    EXPECT_EQ(read_bytes(path), DEFAULT_DOCUMENT);
}

TEST(Settings, TheCsvFolderFollowsTheCodeTypesOnlyWhenSet) {
    TempDir dir;
    const auto path = dir / "settings.json";
    Settings with_folder;
    with_folder.csv_folder = "/srv/scans/受付";
    ASSERT_TRUE(save_settings(path, with_folder).ok);
    std::string expected = DEFAULT_DOCUMENT;
    expected.insert(expected.size() - 2, ",\n  \"csv_folder\": \"/srv/scans/受付\"");
    EXPECT_EQ(read_bytes(path), expected);
    Settings reloaded;
    ASSERT_TRUE(load_settings(path, reloaded).ok);
    EXPECT_EQ(reloaded, with_folder);

    with_folder.csv_folder.clear();
    ASSERT_TRUE(save_settings(path, with_folder).ok);
    EXPECT_EQ(read_bytes(path), DEFAULT_DOCUMENT);
}

TEST(Settings, TheCameraKeysFollowTheOthersOnlyWhenSet) {
    TempDir dir;
    const auto path = dir / "settings.json";
    Settings chosen;
    chosen.camera_id = "/dev/video2";
    chosen.camera = {"USB カメラ", "/dev/video2", "usb-0000:00:14.0-1"};
    chosen.camera_mode = {1280, 720, 30, "MJPG"};
    // Written in the order of the controls, whatever order they were set in.
    chosen.camera_controls["USB カメラ"] = {{"focus", 40}, {"focus_auto", 0}};
    ASSERT_TRUE(save_settings(path, chosen).ok);
    std::string expected = DEFAULT_DOCUMENT;
    expected.replace(expected.find("\"0\""), 3, "\"/dev/video2\"");
    expected.insert(expected.size() - 2,
                    ",\n"
                    "  \"camera\": {\n"
                    "    \"name\": \"USB カメラ\",\n"
                    "    \"device\": \"/dev/video2\",\n"
                    "    \"bus_info\": \"usb-0000:00:14.0-1\"\n"
                    "  },\n"
                    "  \"camera_mode\": {\n"
                    "    \"width\": 1280,\n"
                    "    \"height\": 720,\n"
                    "    \"fps\": 30.0,\n"
                    "    \"pixel_format\": \"MJPG\"\n"
                    "  },\n"
                    "  \"camera_controls\": {\n"
                    "    \"USB カメラ\": {\n"
                    "      \"focus_auto\": 0,\n"
                    "      \"focus\": 40\n"
                    "    }\n"
                    "  }");
    EXPECT_EQ(read_bytes(path), expected);
    Settings reloaded;
    const SettingsIoResult loaded = load_settings(path, reloaded);
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.refused.empty());
    EXPECT_EQ(reloaded, chosen);

    // Nothing chosen: the layout without them, byte for byte.
    chosen.camera = {};
    chosen.camera_mode = {};
    chosen.camera_controls.clear();
    chosen.camera_id = "0";
    ASSERT_TRUE(save_settings(path, chosen).ok);
    EXPECT_EQ(read_bytes(path), DEFAULT_DOCUMENT);
}

TEST(Settings, TheReadOptionsFollowAllOtherKeysOnlyWhenSet) {
    TempDir dir;
    const auto path = dir / "settings.json";
    Settings chosen;
    chosen.reads.code39_full_ascii = true;
    chosen.reads.typed_group_separator = "|";
    ASSERT_TRUE(save_settings(path, chosen).ok);
    std::string expected = DEFAULT_DOCUMENT;
    expected.insert(expected.size() - 2,
                    ",\n"
                    "  \"reads\": {\n"
                    "    \"code39_full_ascii\": true,\n"
                    "    \"typed_group_separator\": \"|\",\n"
                    "    \"keep_history\": true\n"
                    "  }");
    EXPECT_EQ(read_bytes(path), expected);
    Settings reloaded;
    ASSERT_TRUE(load_settings(path, reloaded).ok);
    EXPECT_EQ(reloaded, chosen);

    // A member of the wrong type keeps its default, is named, and stops nothing after it.
    write_bytes(path, R"({"reads": {"code39_full_ascii": "yes", "keep_history": false}})");
    Settings odd;
    const SettingsIoResult loaded = load_settings(path, odd);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.refused.size(), 1u);
    EXPECT_EQ(loaded.refused[0].key, "reads.code39_full_ascii");
    EXPECT_FALSE(odd.reads.code39_full_ascii);
    EXPECT_FALSE(odd.reads.keep_history);

    chosen.reads = {};
    ASSERT_TRUE(save_settings(path, chosen).ok);
    EXPECT_EQ(read_bytes(path), DEFAULT_DOCUMENT);
}

TEST(Settings, CameraValuesThatCannotBeUsedKeepTheirDefaultsAndAreNamed) {
    struct Case {
        const char* name;
        std::string members;  // after "camera_id": "3"
        std::vector<std::string> refused_keys;
        std::function<void(const Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"camera not an object", R"("camera": "USB")", {"camera"},
         [](const Settings& s) { EXPECT_TRUE(s.camera.empty()); }},
        {"camera without name or node", R"("camera": {"bus_info": "usb-1"})", {"camera"},
         [](const Settings& s) { EXPECT_TRUE(s.camera.empty()); }},
        {"camera name a number", R"("camera": {"name": 5, "device": "/dev/video0"})", {"camera"},
         [](const Settings& s) { EXPECT_TRUE(s.camera.empty()); }},
        {"mode of negative width", R"("camera_mode": {"width": -1280, "height": 720})",
         {"camera_mode"}, [](const Settings& s) { EXPECT_EQ(s.camera_mode, VideoMode{}); }},
        {"mode as text", R"("camera_mode": "1280x720")", {"camera_mode"},
         [](const Settings& s) { EXPECT_EQ(s.camera_mode, VideoMode{}); }},
        {"mode of a huge width", R"("camera_mode": {"width": 99999999999, "height": 720})",
         {"camera_mode"}, [](const Settings& s) { EXPECT_EQ(s.camera_mode, VideoMode{}); }},
        {"mode of a five-letter format",
         R"("camera_mode": {"width": 640, "height": 480, "pixel_format": "MJPEG"})",
         {"camera_mode"}, [](const Settings& s) { EXPECT_EQ(s.camera_mode, VideoMode{}); }},
        {"controls: one unknown, one not a number, one kept",
         R"("camera_controls": {"Cam": {"focus": 10, "iris": 3, "zoom": "far"}, "Other": 7})",
         {"camera_controls / Cam / iris", "camera_controls / Cam / zoom",
          "camera_controls / Other"},
         [](const Settings& s) {
             EXPECT_EQ(s.camera_controls,
                       (std::map<std::string, std::map<std::string, int>>{{"Cam", {{"focus", 10}}}}));
         }},
        {"a good mode beside a bad camera",
         R"("camera": [], "camera_mode": {"width": 640, "height": 480, "fps": 15})", {"camera"},
         [](const Settings& s) { EXPECT_EQ(s.camera_mode, (VideoMode{640, 480, 15, ""})); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = dir / "settings.json";
        write_bytes(path, R"({"camera_id": "3", )" + c.members + R"(, "allow_duplicate": true})");
        Settings loaded;
        const SettingsIoResult result = load_settings(path, loaded);
        EXPECT_TRUE(result.ok) << c.name;
        std::vector<std::string> keys;
        for (const RefusedValue& r : result.refused) keys.push_back(r.key);
        EXPECT_EQ(keys, c.refused_keys) << c.name;
        // The keys around it are applied as ever.
        EXPECT_EQ(loaded.camera_id, "3") << c.name;
        EXPECT_TRUE(loaded.allow_duplicate) << c.name;
        c.check(loaded);
    }
}

TEST(Settings, AnUnreadableFileIsKeptAsideUnderAFreeName) {
    TempDir dir;
    const auto path = dir / "settings.json";
    const TimePoint now = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7};
    std::vector<std::filesystem::path> kept;
    for (const char* bytes : {"{ not json", "{\"auto_save\": \"maybe\"}"}) {
        write_bytes(path, bytes);
        const KeptAside aside = keep_settings_file_aside(path, now);
        ASSERT_FALSE(aside.path.empty()) << aside.error;
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(read_bytes(aside.path), bytes);
        kept.push_back(aside.path);
    }
    EXPECT_EQ(kept[0].filename(), "settings.json.unreadable-20250307-000000");
    EXPECT_EQ(kept[1].filename(), "settings.json.unreadable-20250307-000000-2");
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(Settings, LengthLimitsFollowAllOtherKeysOnlyWhenNarrowed) {
    TempDir dir;
    const auto path = dir / "settings.json";
    Settings chosen;
    chosen.length_limits.code39 = {4, 20};
    chosen.length_limits.itf = {14};
    ASSERT_TRUE(save_settings(path, chosen).ok);
    const std::string bytes = read_bytes(path);
    EXPECT_NE(bytes.find("  \"length_limits\": {\n    \"code39\": {\n      \"min\": 4,\n      \"max\": 20\n"),
              std::string::npos)
        << bytes;
    Settings reloaded;
    ASSERT_TRUE(load_settings(path, reloaded).ok);
    EXPECT_EQ(reloaded, chosen);

    // Each member that cannot be used keeps its default, is named, and stops nothing after it.
    write_bytes(path, R"({"length_limits": {"code39": {"min": 9, "max": 2},
                          "codabar": {"min": 5}, "itf": [14, 7]}, "one_row_per_code": false})");
    Settings odd;
    const SettingsIoResult loaded = load_settings(path, odd);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    std::vector<std::string> keys;
    for (const RefusedValue& r : loaded.refused) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"length_limits.code39", "length_limits.itf"}));
    EXPECT_EQ(odd.length_limits.code39, LengthRange{});
    EXPECT_EQ(odd.length_limits.codabar, (LengthRange{5, 48}));
    EXPECT_EQ(odd.length_limits.itf, LengthLimits{}.itf);
    EXPECT_FALSE(odd.one_row_per_code) << "a file that holds the key keeps its value";

    chosen.length_limits = {};
    ASSERT_TRUE(save_settings(path, chosen).ok);
    EXPECT_EQ(read_bytes(path).find("length_limits"), std::string::npos);
}

TEST(Settings, LengthLimitsTellWhichTextsMayBeLogged) {
    LengthLimits limits;
    limits.itf = {14};
    const struct {
        Symbology symbology;
        const char* text;
        bool allowed;
    } cases[] = {
        {Symbology::Code39, "A", false},        {Symbology::Code39, "AB", false},
        {Symbology::Code39, "AB1", true},       {Symbology::Codabar, "A12B", false},
        {Symbology::Codabar, "A123B", true},    {Symbology::Codabar, "123", true},
        {Symbology::ITF, "12345670", false},    {Symbology::ITF, "10012345678902", true},
        {Symbology::QRCode, "A", true},         {Symbology::EAN8, "1234", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(limits.allows(c.symbology, c.text), c.allowed) << c.text;
    EXPECT_FALSE(LengthLimits{}.allows(Symbology::Code39, std::string(49, 'A')));
}

}  // namespace
}  // namespace quorvel
