#include "results/settings_location.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "platform/program_layout.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::write_bytes;

TEST(SettingsLocation, PortableBesideTheProgramInstalledInTheUsersConfigurationFolder) {
    const std::filesystem::path program_dir = "/opt/quorvel";
    const std::filesystem::path beside = program_dir / "settings.json";
    struct Case {
        const char* what;
        bool writable;
        bool installed;
        std::optional<std::string> xdg_config_home;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"portable folder", true, false, "/home/u/.cfg", "/home/u", beside},
        {"installed, run by a user who may write its folder (root)", true, true, std::nullopt,
         "/root", "/root/.config/quorvel/settings.json"},
        {"read-only folder, XDG_CONFIG_HOME set", false, false, "/home/u/.cfg", "/home/u",
         "/home/u/.cfg/quorvel/settings.json"},
        {"relative XDG_CONFIG_HOME is ignored", false, true, "cfg", "/home/u",
         "/home/u/.config/quorvel/settings.json"},
        {"empty XDG_CONFIG_HOME is ignored", false, true, "", "/home/u",
         "/home/u/.config/quorvel/settings.json"},
        {"no home at all", false, true, std::nullopt, std::nullopt, beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            settings_path_for({program_dir, c.writable, c.installed, c.xdg_config_home, c.home}),
            c.expected);
    }
}

TEST(SettingsLocation, TheHistoryFollowsTheSettingsIntoTheUsersDataFolder) {
    const std::filesystem::path program_dir = "/opt/quorvel";
    struct Case {
        const char* what;
        bool writable;
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"portable folder", true, "/home/u/.data", "/home/u", program_dir / "history.sqlite"},
        {"XDG_DATA_HOME set", false, "/home/u/.data", "/home/u",
         "/home/u/.data/quorvel/history.sqlite"},
        {"relative XDG_DATA_HOME is ignored", false, "data", "/home/u",
         "/home/u/.local/share/quorvel/history.sqlite"},
        {"no home at all", false, std::nullopt, std::nullopt, program_dir / "history.sqlite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsPlaceFacts facts{program_dir, c.writable, !c.writable, std::nullopt, c.home};
        facts.xdg_data_home = c.xdg_data_home;
        EXPECT_EQ(data_path_for(facts, "history.sqlite"), c.expected);
    }
}

TEST(ProgramLayout, TheWorkerBesideTheProgramWinsOverTheInstalledOne) {
    TempDir prefix;
    const auto bin = prefix / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(prefix / "lib" / "quorvel");
    const auto installed = prefix.path() / "lib" / "quorvel" / WORKER_PROGRAM_NAME;

    // Neither: the message about a missing worker names the folder of the program.
    EXPECT_EQ(find_worker_program(bin), bin / WORKER_PROGRAM_NAME);
    EXPECT_FALSE(is_installed_layout(bin));

    write_bytes(installed, "worker");
    EXPECT_EQ(find_worker_program(bin), installed);
    EXPECT_TRUE(is_installed_layout(bin));

    write_bytes(bin / WORKER_PROGRAM_NAME, "worker");
    EXPECT_EQ(find_worker_program(bin), bin / WORKER_PROGRAM_NAME);
    EXPECT_FALSE(is_installed_layout(bin));
}

}  // namespace
}  // namespace quorvel
