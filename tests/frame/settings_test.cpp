#include <gtest/gtest.h>
#include <filesystem>
#include "game/settings/settings.h"
#include "support/test_game.h"

static std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

TEST(GameSettingsFile, WritesTheExactFormatAndReadsItBack) {
    GameSettings s;
    s.widthOffset = 256;
    s.heightOffset = -384;
    s.colorDepth32 = true;
    s.viewDistance = 5;
    s.audioQuality = 2;
    s.volumetricShadows = true;
    const std::string text = FormatGameSettings(s);
    EXPECT_EQ(text, Lines({" 256 ", "-384 ", "True", "False", "False", " 5 ", " 2 ", "False", "False", "True"}));
    GameSettings back = ParseGameSettings(text, "f");
    EXPECT_EQ(FormatGameSettings(back), text);
}

TEST(GameSettingsFile, ConvertsLikeTheOriginalRuntime) {
    GameSettings s = ParseGameSettings(
        Lines({"  -224  ", "\t-168", "TRUE", "false", "-1", " 2.5 ", "1.5", "0", " fAlSe ", "3.7"}) + "extra line\r\n",
        "f");
    EXPECT_EQ(s.widthOffset, -224);
    EXPECT_EQ(s.heightOffset, -168);
    EXPECT_TRUE(s.colorDepth32);
    EXPECT_FALSE(s.hardwareDevice);
    EXPECT_TRUE(s.antialiasing);        // -1 is True
    EXPECT_EQ(s.viewDistance, 2);       // halves go to even
    EXPECT_EQ(s.audioQuality, 2);
    EXPECT_FALSE(s.effectsDisabled);
    EXPECT_FALSE(s.audio3DDisabled);
    EXPECT_TRUE(s.volumetricShadows);   // any non-zero number
}

TEST(GameSettingsFile, BadFilesNameTheLineAndTheProblem) {
    struct Case { std::string text; std::string expected; };
    const std::string good = Lines({"0", "0", "True", "True", "False", "5", "0", "False", "False"});
    const Case cases[] = {
        {Lines({"0", "0", "True", "True", "False", "40000", "0", "False", "False", "False"}),
         "f line 6: overflow: 40000 is not a 16-bit integer"},
        {Lines({"0", "0", "True", "True", "False", "5", "256", "False", "False", "False"}),
         "f line 7: overflow: 256 is not a byte (0 to 255)"},
        {Lines({"0", "0", "True", "True", "False", "", "0", "False", "False", "False"}),
         "f line 6: type mismatch: \"\" is not a number"},
        {Lines({"0", "0", "Yes", "True", "False", "5", "0", "False", "False", "False"}),
         "f line 3: type mismatch: \"Yes\" is neither True, False nor a number"},
        {good, "f line 10: input past end of file: the file has 9 lines, 10 are needed"},
    };
    for (const Case& c : cases) {
        try {
            ParseGameSettings(c.text, "f");
            ADD_FAILURE() << "no error for: " << c.expected;
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
}

TEST(KeyBindingsFile, DefaultsRoundTripInFileOrder) {
    const std::string text = FormatKeyBindings(DefaultKeyBindings());
    EXPECT_EQ(text, Lines({" 200 ", " 208 ", " 203 ", " 205 ", " 157 ", " 0 ", " 1 ", " 2 ", " 25 ", " 63 ", " 66 "}));
    KeyBindings k = ParseKeyBindings(text, "k");
    EXPECT_EQ(k.pauseKey, 25);
    EXPECT_EQ(k.fireRightButton, 0);
    EXPECT_EQ(k.bulletTimeButton, 2);
    EXPECT_EQ(FormatKeyBindings(k), text);
}

TEST(KeyBindingsFile, RejectsValuesOutsideAByte) {
    for (const char* bad : {"256", "-1", "x"}) {
        std::string text = Lines({"200", bad, "203", "205", "157", "0", "1", "2", "25", "63", "66"});
        EXPECT_THROW(ParseKeyBindings(text, "k"), SettingsError) << bad;
    }
    EXPECT_THROW(ParseKeyBindings(Lines({"200", "208"}), "k"), SettingsError);
}

TEST(SettingsFiles, MissingFileGetsDefaultsAndMalformedFileIsLeftAlone) {
    TempFolder dir;
    const std::string path = GameSettingsPath(dir.path());
    GameSettings s = ReadGameSettingsFile(path);
    EXPECT_EQ(FormatGameSettings(s), FormatGameSettings(DefaultGameSettings()));
    EXPECT_EQ(dir.Read("Save/ImpGrafiche.txt"), FormatGameSettings(DefaultGameSettings()));

    const std::string broken = "0\r\n0\r\n";
    dir.Write("Save/ImpGrafiche.txt", broken);
    EXPECT_THROW(ReadGameSettingsFile(path), SettingsError);
    EXPECT_EQ(dir.Read("Save/ImpGrafiche.txt"), broken);
}

TEST(SettingsFiles, SaveReplacesTheFileAndLeavesNoTemporaryBehind) {
    TempFolder dir;
    const std::string path = KeyBindingsPath(dir.path());
    dir.Write("Save/Tasti.txt", "old");
    KeyBindings k = DefaultKeyBindings();
    k.jumpKey = 57;
    WriteKeyBindingsFile(path, k);
    EXPECT_EQ(ReadKeyBindingsFile(path).jumpKey, 57);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() + "/Save")) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
    // A folder that cannot be written keeps the old file and says why.
    std::filesystem::permissions(dir.path() + "/Save", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access((dir.path() + "/Save").c_str(), W_OK) != 0) {   // root may write anyway
        EXPECT_THROW(WriteKeyBindingsFile(path, DefaultKeyBindings()), SettingsError);
        EXPECT_EQ(ReadKeyBindingsFile(path).jumpKey, 57);
    }
    std::filesystem::permissions(dir.path() + "/Save", std::filesystem::perms::owner_all);
}

TEST(KeyNames, LastEntryDownWins) {
    KeyState k{};
    EXPECT_EQ(LookUpKeyName(k), "");
    k[57] = 0x80;   // Space has no name
    EXPECT_EQ(LookUpKeyName(k), "");
    k[29] = k[157] = 0x80;
    EXPECT_EQ(LookUpKeyName(k), "CTRL");
    k = {};
    k[16] = k[30] = 0x80;
    EXPECT_EQ(LookUpKeyName(k), "a");
    k = {};
    k[41] = 0x80;
    EXPECT_EQ(LookUpKeyName(k), "\\");
    k[13] = 0x80;
    EXPECT_EQ(LookUpKeyName(k), "\\");   // 41 comes after 13 in the table
    k[41] = 0;
    EXPECT_EQ(LookUpKeyName(k), "\xC3\xAC");
    EXPECT_EQ(LookUpMouseButtonName({0x80, 0, 0x80, 0}), "Tasto Rotella");
    EXPECT_EQ(LookUpMouseButtonName({0, 0, 0, 0}), "");
}
