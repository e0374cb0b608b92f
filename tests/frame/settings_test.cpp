/*
 * Checks how the graphics settings and the key bindings are turned into text and back, and how
 * their files under Save/ are read, created and saved. The first tests hand text straight to the
 * parse and format functions; the later ones go through the path-based readers and writers in a
 * temporary folder. Bad input and failed saves arrive as SettingsError, whose message is mostly
 * compared word for word. Tests that apply to both files loop over kSettingsFiles, and those that
 * depend on file permissions read in an unprivileged child, because root passes over file modes.
 * One test apart from these covers the display names of keys and mouse buttons.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include "game/settings/settings.h"
#include "platform/sys/files.h"
#include "support/child_process.h"
#include "support/peak_memory.h"
#include "support/test_game.h"

// Ends each line with CR LF, the last one too, so the text has exactly as many line ends as items.
static std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// Numbers are written with a trailing space and, unless negative, a leading one: 256 becomes " 256
// " while -384 becomes "-384 ". Booleans have no spaces around them. The way back is checked by
// formatting again, which compares all ten lines at once.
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
    // Blanks and tabs around a value are skipped, the case of True and False does not matter, and
    // an eleventh line is ignored.
    GameSettings s = ParseGameSettings(
        Lines({"  -224  ", "\t-168", "TRUE", "false", "-1", " 2.5 ", "1.5", "0", " fAlSe ", "3.7"}) +
            "extra line\r\n",
        "f");
    EXPECT_EQ(s.widthOffset, -224);
    EXPECT_EQ(s.heightOffset, -168);
    EXPECT_TRUE(s.colorDepth32);
    EXPECT_FALSE(s.hardwareDevice);
    EXPECT_TRUE(s.antialiasing);    // -1 is True
    EXPECT_EQ(s.viewDistance, 2);   // halves go to even
    // 1.5 also gives 2. Together with 2.5 above this pins the rounding: halves rounded up would
    // turn 2.5 into 3, and cutting off the fraction would turn 1.5 into 1.
    EXPECT_EQ(s.audioQuality, 2);
    EXPECT_FALSE(s.effectsDisabled);
    EXPECT_FALSE(s.audio3DDisabled);
    EXPECT_TRUE(s.volumetricShadows);   // any non-zero number
}

TEST(GameSettingsFile, BadFilesNameTheLineAndTheProblem) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Nine lines on purpose, one short of the ten needed: used alone, it is the case that runs
    // past the end of the file.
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
        // The exception is caught by hand because the whole message is compared, not just its
        // type. ADD_FAILURE is reached only if the parser accepts the text.
        try {
            ParseGameSettings(c.text, "f");
            ADD_FAILURE() << "no error for: " << c.expected;
        } catch (const SettingsError& e) { EXPECT_EQ(std::string(e.what()), c.expected); }
    }
}

TEST(KeyBindingsFile, DefaultsRoundTripInFileOrder) {
    const std::string text = FormatKeyBindings(DefaultKeyBindings());
    EXPECT_EQ(text,
              Lines({" 200 ", " 208 ", " 203 ", " 205 ", " 157 ", " 0 ", " 1 ", " 2 ", " 25 ", " 63 ", " 66 "}));
    // Each default value occurs once in the file, so these three checks tie a field to its line: 0
    // is the sixth line, 2 the eighth, 25 the ninth.
    KeyBindings k = ParseKeyBindings(text, "k");
    EXPECT_EQ(k.pauseKey, 25);
    EXPECT_EQ(k.fireRightButton, 0);
    EXPECT_EQ(k.bulletTimeButton, 2);
    EXPECT_EQ(FormatKeyBindings(k), text);
}

TEST(KeyBindingsFile, RejectsValuesOutsideAByte) {
    for (const char* bad : {"256", "-1", "x"}) {
        // The bad value takes the second of eleven lines, so the line count is right and only the
        // value can be refused: one above the byte range, one below it, and one that is no number.
        std::string text = Lines({"200", bad, "203", "205", "157", "0", "1", "2", "25", "63", "66"});
        EXPECT_THROW(ParseKeyBindings(text, "k"), SettingsError) << bad;
    }
    EXPECT_THROW(ParseKeyBindings(Lines({"200", "208"}), "k"), SettingsError);
}

TEST(SettingsFiles, MissingFileGetsDefaultsAndMalformedFileIsLeftAlone) {
    TempFolder dir;
    const std::string path = GameSettingsPath(dir.path());
    // Reading a file that does not exist returns the defaults and also writes them to disk.
    GameSettings s = ReadGameSettingsFile(path);
    EXPECT_EQ(FormatGameSettings(s), FormatGameSettings(DefaultGameSettings()));
    EXPECT_EQ(dir.Read("Save/ImpGrafiche.txt"), FormatGameSettings(DefaultGameSettings()));

    // Two lines of ten: the read must throw and must not put the defaults in place of what the
    // player has there.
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
    // Counts whatever is in Save/ after the save; a second entry would be a temporary file left
    // behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() + "/Save")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // A folder that cannot be written keeps the old file and says why.
    std::filesystem::permissions(dir.path() + "/Save",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access((dir.path() + "/Save").c_str(), W_OK) != 0) {   // root may write anyway
        EXPECT_THROW(WriteKeyBindingsFile(path, DefaultKeyBindings()), SettingsError);
        EXPECT_EQ(ReadKeyBindingsFile(path).jumpKey, 57);
    }
    // Write permission comes back because nothing inside the folder could be deleted without it.
    std::filesystem::permissions(dir.path() + "/Save", std::filesystem::perms::owner_all);
}

// A settings file the player keeps elsewhere and links into Save/ stays linked, and
// the file saved keeps its permissions; still through a temporary file beside it.
TEST(SettingsFiles, SaveWritesThroughLinksAndKeepsTheFileMode) {
    namespace fs = std::filesystem;
    TempFolder dir;
    const std::string path = KeyBindingsPath(dir.path());
    KeyBindings k = DefaultKeyBindings();
    k.jumpKey = 57;
    // setUp prepares the path to be saved and returns the real file the bytes should end up in;
    // mode is what that file must have after the save.
    const struct {
        const char* name;
        std::function<std::string()> setUp;
        mode_t mode;
    } cases[] = {
        {"a plain file", [&] { return dir.Write("Save/Tasti.txt", "old"); }, 0640},
        {"a relative link",
         [&] {
             const std::string target = dir.Write("mine/Tasti.txt", "old");
             // A relative link is resolved from the folder that holds it, so from Save/ this leads
             // to mine/Tasti.txt.
             fs::create_symlink("../mine/Tasti.txt", path);
             return target;
         },
         0600},
        {"two links, the second absolute",
         [&] {
             const std::string target = dir.Write("mine/deep/Tasti.txt", "old");
             fs::create_symlink(target, dir.path() + "/mine/hop");
             fs::create_symlink(dir.path() + "/mine/hop", path);
             return target;
         },
         0604},
        {"a link to a file not there yet",
         [&] {
             // The link points to a file that does not exist, so there is no old mode to keep and
             // the save has to create the target at the far end of the link.
             fs::create_directories(dir.path() + "/mine");
             fs::create_symlink("../mine/New.txt", path);
             return dir.path() + "/mine/New.txt";
         },
         0644},
    };
    for (const auto& c : cases) {
        // The cases share one temporary folder, so both subfolders are cleared first. remove_all
        // deletes a link itself, not what it points to.
        fs::remove_all(dir.path() + "/Save");
        fs::remove_all(dir.path() + "/mine");
        fs::create_directories(dir.path() + "/Save");
        const std::string target = c.setUp();
        if (fs::exists(target)) fs::permissions(target, static_cast<fs::perms>(c.mode));
        // Noted before the save, so one comparison covers both kinds of case: a link must still be
        // a link, and a plain file must not have become one.
        const bool linked = fs::is_symlink(path);
        WriteKeyBindingsFile(path, k);
        EXPECT_EQ(fs::is_symlink(path), linked) << c.name;
        // Read takes a path relative to the temporary folder, so the folder's own path and the
        // slash after it are cut off.
        EXPECT_EQ(dir.Read(target.substr(dir.path().size() + 1)), FormatKeyBindings(k)) << c.name;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0) << c.name;
        // The mask 07777 drops the file type bits from st_mode and leaves the permissions.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        // Looks in the folders of the link and of its target alike, since the temporary file could
        // have been left in either; folders a case did not make are passed over.
        for (const char* folder : {"/Save", "/mine", "/mine/deep"}) {
            if (!fs::is_directory(dir.path() + folder)) continue;
            for (auto& e : fs::directory_iterator(dir.path() + folder))
                EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos)
                    << c.name << ": " << e.path();
        }
    }
    // A loop of links is no file to save: said, and nothing is written.
    fs::remove_all(dir.path() + "/Save");
    fs::create_directories(dir.path() + "/Save");
    // The link names itself: Tasti.txt, seen from Save/, is the link again, so following it never
    // reaches a file.
    fs::create_symlink("Tasti.txt", path);
    try {
        WriteKeyBindingsFile(path, k);
        ADD_FAILURE() << "a loop of links was saved";
    } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot save " + path + ": Too many levels of symbolic links");
    }
    // is_symlink looks at the link without following it, so it works on a loop and shows that the
    // save did not replace it.
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST(KeyNames, LastEntryDownWins) {
    // All keys start up; 0x80 marks one as down. When several are down one name is returned, and a
    // key without a name gives the empty string, as if none were down.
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
    // With 41 released, 13 is still down and its name shows; the two bytes are the UTF-8 form of
    // ì.
    EXPECT_EQ(LookUpKeyName(k), "\xC3\xAC");
    EXPECT_EQ(LookUpMouseButtonName({0x80, 0, 0x80, 0}), "Tasto Rotella");
    EXPECT_EQ(LookUpMouseButtonName({0, 0, 0, 0}), "");
}

namespace {
// The player's own settings, unlike the defaults in every line that matters.
const std::string kPlayersGraphics =
    " 256 \r\n 256 \r\nFalse\r\nFalse\r\nTrue\r\n 9 \r\n 1 \r\nTrue\r\nTrue\r\nFalse\r\n";
// The first seven lines differ from the defaults and the last four are the same, so a file
// overwritten with defaults cannot pass for the player's.
const std::string kPlayersKeys =
    " 17 \r\n 31 \r\n 30 \r\n 32 \r\n 57 \r\n 1 \r\n 0 \r\n 2 \r\n 25 \r\n 63 \r\n 66 \r\n";

// What a test needs to treat both settings files alike. players refers to one of the strings
// above, which must stay defined before the table so that they are built first.
struct SettingsFileKind {
    const char* file;
    const std::string& players;
    std::string defaults;
    // Reads the file below folder and returns the result formatted as text, which gives two
    // different settings types one signature. A plain function pointer suffices because the
    // lambdas in the table capture nothing.
    std::string (*read)(const std::string& folder);
};
const SettingsFileKind kSettingsFiles[] = {
    {"Save/ImpGrafiche.txt", kPlayersGraphics, FormatGameSettings(DefaultGameSettings()),
     [](const std::string& folder) { return FormatGameSettings(ReadGameSettingsFile(GameSettingsPath(folder))); }},
    {"Save/Tasti.txt", kPlayersKeys, FormatKeyBindings(DefaultKeyBindings()),
     [](const std::string& folder) { return FormatKeyBindings(ReadKeyBindingsFile(KeyBindingsPath(folder))); }},
};

// Reads one settings file in a child without root's rights and returns what came of it as text. An
// exception cannot cross from one process to another, so the child turns it into "error: " and its
// message, and a success into "read: " and the settings.
std::string ReadInChild(const SettingsFileKind& kind, const std::string& folder) {
    const ChildRun run = RunUnprivileged([&] {
        try {
            return "read: " + kind.read(folder);
        } catch (const SettingsError& e) { return std::string("error: ") + e.what(); }
    });
    // Callers look for exactly this text to skip the test; a child that started but did not finish
    // gives another text, which makes their checks fail.
    if (!run.started) return "no child";
    if (!run.finished) return "child did not finish: " + run.output;
    return run.output;
}
}   // namespace

// Only a file that does not exist may get the defaults: the player's file is never
// replaced because it could not be read. The reads run where permissions apply.
TEST(SettingsFiles, AFileThatCannotBeReadIsLeftByteForByte) {
    for (const SettingsFileKind& kind : kSettingsFiles) {
        TempFolder dir;
        const std::string path = dir.Write(kind.file, kind.players);
        namespace fs = std::filesystem;
        // Mode 0755: the child may run as another user and has to get through this folder to reach
        // Save/.
        fs::permissions(dir.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
        fs::permissions(dir.path() + "/Save", fs::perms::all);   // the old file could be replaced
        // No permissions at all, not even for the owner, while Save/ stays writable: a reader that
        // took this for a missing file would be able to overwrite it.
        fs::permissions(path, fs::perms::none);
        const std::string result = ReadInChild(kind, dir.path());
        if (result == "no child") GTEST_SKIP() << "cannot run a child without root's rights";
        EXPECT_EQ(result.rfind("error: cannot read " + path + ": Permission denied", 0), 0u) << result;
        // The test itself reads the file next, and needs the owner's read permission unless it
        // runs as root.
        fs::permissions(path, fs::perms::owner_read);
        EXPECT_EQ(dir.Read(kind.file), kind.players) << kind.file;
    }
}

TEST(SettingsFiles, AMissingFileInAFolderThatCannotBeWrittenRunsOnDefaults) {
    for (const SettingsFileKind& kind : kSettingsFiles) {
        TempFolder dir;
        namespace fs = std::filesystem;
        fs::create_directory(dir.path() + "/Save");
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // Nobody has write permission here, so the defaults can be used but not saved.
        fs::permissions(dir.path() + "/Save", fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
        const std::string result = ReadInChild(kind, dir.path());
        if (result == "no child") GTEST_SKIP() << "cannot run a child without root's rights";
        // The warning and the "read: " text arrive in the same output, so each is searched for
        // instead of comparing the whole.
        EXPECT_NE(result.find("is missing and cannot be written (Permission denied): using the default"),
                  std::string::npos)
            << result;
        EXPECT_NE(result.find("read: " + kind.defaults), std::string::npos) << result;
        EXPECT_FALSE(fs::exists(dir.path() + "/" + kind.file));
        fs::permissions(dir.path() + "/Save", fs::perms::owner_all);
    }
}

// Something else where the file should be is named as what it is; a FIFO is not
// opened (it would block until a writer came).
TEST(SettingsFiles, ADirectoryOrFifoInsteadOfTheFileIsNamed) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        fs::file_type type;
        // Returns void because ASSERT_EQ, used by the FIFO case, needs a function without a
        // result; on failure it leaves only the lambda.
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"is a directory, not a file", fs::file_type::directory,
         [](const std::string& p) { fs::create_directories(p); }},
        {"is a FIFO (named pipe), not a file", fs::file_type::fifo,
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases)
        for (const SettingsFileKind& kind : kSettingsFiles) {
            TempFolder dir;
            const std::string path = dir.path() + "/" + kind.file;
            fs::create_directories(dir.path() + "/Save");
            fs::permissions(dir.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
            c.make(path);
            // Run in a child so that a read that blocks on the FIFO shows as unfinished and does
            // not hang the whole test.
            const ChildRun run = RunUnprivileged([&] { return kind.read(dir.path()); }, 10);
            EXPECT_TRUE(run.finished) << kind.file << " blocked or crashed";
            EXPECT_NE(run.output.find(path + " " + c.what), std::string::npos) << run.output;
            // The directory or FIFO must still be there, not replaced by a file of defaults.
            EXPECT_EQ(fs::status(path).type(), c.type);
        }
}

// Quoted file content is a short excerpt with what is not printable escaped: a
// line of kilobytes or a terminal escape must not reach stderr or a message box whole.
TEST(SettingsFiles, MessagesQuoteAShortEscapedExcerpt) {
    // Five bytes of control sequence and 3000 x make 3005. The excerpt is the first 40 bytes,
    // counted before escaping: those 5 and 35 x.
    const std::string escape = "\x1B[2J\x07" + std::string(3000, 'x');
    // All digits, so it counts as a number and is refused for its range, not its type.
    const std::string digits(3000, '9');
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {escape,
         "k line 2: type mismatch: \"\\x1B[2J\\x07" + std::string(35, 'x') + "\"... (3005 bytes) is not a number"},
        {digits, "k line 2: overflow: \"" + std::string(40, '9') + "\"... (3000 bytes) is not a byte (0 to 255)"},
        {"\"q\\", "k line 2: type mismatch: \"\\\"q\\\\\" is not a number"},
    };
    for (const auto& c : cases) {
        // The long line is the second of eleven. The whole text is at most 3048 bytes, which stays
        // under the 4096-byte limit; a longer one would be refused for its size before any line
        // was quoted.
        const std::string text =
            Lines({"200"}) + c.line + "\r\n" + Lines({"203", "205", "157", "0", "1", "2", "25", "63", "66"});
        try {
            ParseKeyBindings(text, "k");
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) { EXPECT_EQ(std::string(e.what()), c.expected); }
    }
}

// Ten or eleven short lines: a longer file (a file of line ends, a download cut off in a
// preallocated file) is refused by its size before it is read, and left as it is; the
// text readers refuse such a text alike.
TEST(SettingsFiles, AFileLongerThanASettingsFileIsRefusedByItsSize) {
    namespace fs = std::filesystem;
    // A peak never falls, so the difference at the end shows whether any read below took in a
    // large file.
    const long before = PeakKilobytes();
    // One byte past the limit, 10 MiB and 3 GiB. The cast keeps the last shift out of int, where
    // it would overflow; a fill of 0 selects the sparse file.
    const struct {
        uint64_t size;
        char fill;
    } cases[] = {{kMaxSettingsFileBytes + 1, '\n'}, {10 << 20, '\r'}, {uint64_t(3) << 30, 0}};
    for (const auto& c : cases)
        for (const SettingsFileKind& kind : kSettingsFiles) {
            TempFolder dir;
            const std::string path = dir.Write(kind.file, "");
            if (c.fill) {   // written in pieces, so the test's own memory stays small
                // The stream closes with this block, so all bytes are in the file before it is
                // read. The last piece is cut to what is left: 4097 bytes take one short write, 10
                // MiB takes 160 full ones.
                std::ofstream out(path, std::ios::binary);
                const std::string piece(64 << 10, c.fill);
                for (uint64_t left = c.size; left > 0; left -= std::min<uint64_t>(left, piece.size()))
                    out.write(piece.data(), std::streamsize(std::min<uint64_t>(left, piece.size())));
            } else {
                fs::resize_file(path, c.size);   // sparse: no disk, no time
            }
            try {
                kind.read(dir.path());
                ADD_FAILURE() << kind.file << " was read";
            } catch (const SettingsError& e) {
                EXPECT_EQ(std::string(e.what()),
                          path + " is " + std::to_string(c.size) +
                              " bytes, more than the 4096 bytes (4 KiB) a settings file may be");
            }
            EXPECT_EQ(fs::file_size(path), c.size);
        }
    // Both figures are in kilobytes, so growth must stay below 4 MiB, less than the 10 MiB file
    // would need.
    EXPECT_LT(PeakKilobytes() - before, 4 * 1024) << "peak memory grew";
    const std::string lineEnds(kMaxSettingsFileBytes + 1, '\r');
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and the list could not be deduced.
    for (auto parse : {+[](const std::string& t) { ParseGameSettings(t, "g"); },
                       +[](const std::string& t) { ParseKeyBindings(t, "k"); }})
        EXPECT_THROW(parse(lineEnds), SettingsError);
}
