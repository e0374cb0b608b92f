// The folders the game uses: portable beside the program, or installed with the
// player's files under the XDG data home and the installed tree left alone.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include "game/settings/settings.h"
#include "platform/sys/paths.h"
#include "support/child_process.h"
#include "support/test_game.h"

namespace fs = std::filesystem;

TEST(PlayerDataHome, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/home", "/home/p", "/data/home/morvane"},
        {"/data/home//", "/home/p", "/data/home/morvane"},
        {"", "/home/p", "/home/p/.local/share/morvane"},               // empty counts as unset
        {"relative/dir", "/home/p", "/home/p/.local/share/morvane"},   // so does a relative one
        {nullptr, "/home/p/", "/home/p/.local/share/morvane"},
        {nullptr, "/", "/.local/share/morvane"},
        {"/", nullptr, "/morvane"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {nullptr, "nohome", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerDataHome(c.xdg, c.home), c.expected)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

// The choice is made where permissions apply (as nobody when the tests run as root):
// only a Save/ folder this user can write keeps the player's files beside the program.
TEST(ChooseGamePaths, PortableOnlyWhenSaveBesideTheProgramIsWritable) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool portable;
    };
    const Case cases[] = {
        {"a writable Save/",
         [](const std::string& p) {
             fs::create_directory(p + "/Save");
             fs::permissions(p + "/Save", fs::perms::all);
         },
         true},
        {"no Save/", [](const std::string&) {}, false},
        {"a read-only Save/",
         [](const std::string& p) {
             fs::create_directory(p + "/Save");
             fs::permissions(p + "/Save", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
         },
         false},
        {"a file named Save", [](const std::string& p) { std::ofstream(p + "/Save") << "not a folder"; }, false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        fs::permissions(dir.path(), fs::perms::all);
        const std::string program = dir.path() + "/lib/morvane";
        fs::create_directories(program);
        fs::permissions(program, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        c.make(program);
        const ChildRun run = RunUnprivileged([&] {
            setenv("XDG_DATA_HOME", (dir.path() + "/xdg").c_str(), 1);
            const GamePaths p = ChooseGamePaths(program, false);
            return std::string(p.portable ? "portable " : "installed ") + p.playerFolder;
        });
        if (!run.started) GTEST_SKIP() << "cannot run a child without root's rights";
        EXPECT_EQ(run.output, c.portable ? "portable " + program : "installed " + dir.path() + "/xdg/morvane")
            << c.name;
    }
}

TEST(ChooseGamePaths, AnInstalledGameWithNoHomeSaysWhy) {
    TempFolder dir;
    setenv("XDG_DATA_HOME", "", 1);
    unsetenv("HOME");
    try {
        ChooseGamePaths(dir.path(), false);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     ("no folder for the player's files: " + dir.path() +
                      "/Save cannot be written and neither XDG_DATA_HOME nor HOME names an absolute folder")
                         .c_str());
    }
}

// An installed game: the first run writes the defaults into the player's folder, the
// program folder gets nothing, and the player's own file is what later starts read.
TEST(ChooseGamePaths, InstalledSettingsLiveInThePlayersFolder) {
    TempFolder home;
    setenv("XDG_DATA_HOME", "", 1);
    setenv("HOME", home.path().c_str(), 1);
    TestGame t;
    t.platform.paths = ChooseGamePaths(t.folder.path(), true);
    ASSERT_FALSE(t.platform.paths.portable);
    const std::string player = home.path() + "/.local/share/morvane";
    EXPECT_EQ(t.platform.paths.playerFolder, player);
    EXPECT_EQ(t.platform.paths.programFolder, t.folder.path());
    EXPECT_EQ(t.platform.paths.contentFolder, t.folder.path());

    ImpostazioneGrafiche(t.g());
    ConfigTasti(t.g());
    WriteMissingSettings(t.g());   // as the end of start-up does, once the content has loaded
    EXPECT_EQ(home.Read(".local/share/morvane/Save/ImpGrafiche.txt"), FormatGameSettings(DefaultGameSettings()));
    EXPECT_EQ(home.Read(".local/share/morvane/Save/Tasti.txt"), FormatKeyBindings(DefaultKeyBindings()));
    EXPECT_TRUE(fs::is_empty(t.folder.path()));

    GameSettings mine = DefaultGameSettings();
    mine.viewDistance = 9;
    WriteGameSettingsFile(player + "/Save/ImpGrafiche.txt", mine);
    ImpostazioneGrafiche(t.g());
    EXPECT_EQ(t.g().settings.viewDistance, 9);
    EXPECT_EQ(t.g().PlayerPath("\\Screenshots"), player + "/Screenshots");
}

TEST(PlayerFileForName, ABareNameGoesToThePlayersFolderAPathAsGiven) {
    TempFolder dir;
    const GamePaths p = PortablePaths(dir.path());
    EXPECT_EQ(PlayerFileForName(p, "\\Recordings", "bug.txt"), dir.path() + "/Recordings/bug.txt");
    EXPECT_TRUE(fs::is_directory(dir.path() + "/Recordings"));
    EXPECT_EQ(PlayerFileForName(p, "\\Recordings", "./bug.txt"), "./bug.txt");
    EXPECT_EQ(PlayerFileForName(p, "\\Screenshots", "/tmp/a.png"), "/tmp/a.png");
}

// An installed game plays the player's data/ folder when it holds content (a Meshes
// folder in any case), else its own; --data names the content whatever the mode.
TEST(ChooseGamePaths, TheContentIsTheDataOptionThePlayersDataFolderOrTheDemo) {
    TempFolder home, program;
    setenv("XDG_DATA_HOME", (home.path() + "/xdg").c_str(), 1);
    const std::string data = home.path() + "/xdg/morvane/data";
    const struct {
        const char* make;
        const char* option;
        std::string content, from;
    } cases[] = {
        {nullptr, "", program.path(), "the content beside the program"},
        {"data/meshes/x.x", "", data, "the player's data folder"},
        {"data/Textures/x.tga", "", program.path(),
         "the content beside the program: " + data + " holds no game data (no Meshes folder)"},
        {"data/meshes/x.x", "other", home.path() + "/other", "--data"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home.path() + "/xdg");
        if (c.make) home.Write(std::string("xdg/morvane/") + c.make, "");
        home.Write("other/MESHES/x.x", "");
        const GamePaths p = ChooseGamePaths(program.path(), false, *c.option ? home.path() + "/" + c.option : "");
        EXPECT_EQ(p.contentFolder, c.content) << (c.make ? c.make : "no data folder");
        EXPECT_EQ(p.contentFrom, c.from) << (c.make ? c.make : "no data folder");
    }
    try {
        ChooseGamePaths(program.path(), false, home.path() + "/xdg");
        FAIL() << "a folder without content was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "--data " + home.path() + "/xdg holds no game data (no Meshes folder)");
    }
}
