// The content manifest: which data files the game loaded, and how two lists differ.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include "game/frame/content_manifest.h"
#include "game/frame/frame.h"
#include "support/replay_folder.h"
#include "support/test_game.h"

namespace {
// Feeds everything in a single Update, which makes it the reference the split runs are compared
// with.
uint64_t HashOf(const std::string& bytes) {
    ContentHasher h;
    h.Update(bytes.data(), bytes.size());
    return h.Finish();
}

ContentFile File(const std::string& path, uint64_t size, uint64_t hash) {
    ContentFile f;
    f.path = path;
    f.size = size;
    f.hash = hash;
    return f;
}
}   // namespace

// Fnv1a64 is held to known values, while ContentHasher is checked only against itself: the same
// bytes must give the same hash however they are cut, and different bytes or lengths another one.
TEST(ContentManifest, HashTakesEveryByteAndNotHowTheyWereSplit) {
    // Published FNV-1a 64 values.
    EXPECT_EQ(Fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64("foobar", 6), 0x85944171f73967e8ull);

    // 203 is six times 32 plus 11, so the data ends in a partial piece. As 37 is odd, i * 37 + 11
    // doesn't repeat within 256 steps, and all 203 bytes differ, so a byte taken from the wrong
    // place can't pass for the right one.
    std::string bytes(203, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    const uint64_t whole = HashOf(bytes);
    // The sizes sit on and around 32, with 0 for an empty first Update and 203 for everything at
    // once. A first of 33 and a second of 64 cuts the data into 33, 64, 64 and 42.
    for (size_t first : {0, 1, 7, 31, 32, 33, 100, 202, 203})
        for (size_t second : {1, 5, 32, 64}) {
            ContentHasher h;
            size_t at = 0;
            // The first size is used once and the second from then on, so a first of 0 still gets
            // to the end.
            for (size_t step = first; at < bytes.size(); step = second) {
                const size_t n = std::min(step, bytes.size() - at);
                h.Update(bytes.data() + at, n);
                at += n;
            }
            EXPECT_EQ(h.Finish(), whole) << first << " then " << second;
        }
    // Any one byte changed, in any lane, in the high bits of a word or in the bytes
    // after the last whole block; and the length counts (a zero more at the end).
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ 0x80);
        EXPECT_NE(HashOf(changed), whole) << "byte " << i;
    }
    // All bytes are zero in both strings, so only the length can tell them apart, by one byte here
    // and by 32 in the next check.
    EXPECT_NE(HashOf(std::string(64, '\0')), HashOf(std::string(65, '\0')));
    EXPECT_NE(HashOf(std::string(64, '\0')), HashOf(std::string(96, '\0')));
}

// Entries keep the order in which files were first noted. The texture is noted under two
// spellings, one with "./" in it, and must come out as one entry with its path relative to the
// folder.
TEST(ContentManifest, NotesEachFileOnceByItsNameInTheFolder) {
    TestGame t;
    const std::string mesh = t.folder.Write("Meshes/Obj/Me.x", "foobar");
    const std::string texture = t.folder.Write("Textures/Caverne/Rock.tga", std::string(200000, 'r'));
    NoteContentFile(t.g(), mesh);
    NoteContentFile(t.g(), t.folder.path() + "/Textures/Caverne/./Rock.tga");
    NoteContentFile(t.g(), mesh);   // loaded again: already known
    NoteContentFile(t.g(), texture);
    // This file was never written. It is still listed, with size and hash 0, so a missing file
    // shows in the manifest.
    NoteContentFile(t.g(), t.folder.path() + "/Sounds/Gone.wav");
    const std::vector<ContentFile> expected = {
        File("Meshes/Obj/Me.x", 6, HashOf("foobar")),
        File("Textures/Caverne/Rock.tga", 200000, HashOf(std::string(200000, 'r'))),
        File("Sounds/Gone.wav", 0, 0),
    };
    EXPECT_EQ(t.g().content.files, expected);
}

TEST(ContentManifest, DifferenceNamesTheFirstFileAndCountsTheRest) {
    const ContentManifest recorded{
        {File("Meshes/Livello.x", 81240, 1), File("Sounds/Obj/Fuoco.wav", 500, 2), File("Textures/A.tga", 10, 3)}};
    struct Case {
        ContentManifest now;
        const char* difference;
    };
    // Order alone is no difference: the fifth row lists the recorded files shuffled, and only
    // New.tga is reported. The last row has four differences, a changed size, a changed hash,
    // A.tga gone and B.tga new, so one is named and three are counted.
    const Case cases[] = {
        {recorded, ""},
        {{{File("Meshes/Livello.x", 81234, 1), File("Sounds/Obj/Fuoco.wav", 500, 2),
           File("Textures/A.tga", 10, 3)}},
         "Meshes/Livello.x differs: 81234 bytes, recorded 81240"},
        {{{File("Meshes/Livello.x", 81240, 1), File("Sounds/Obj/Fuoco.wav", 500, 9),
           File("Textures/A.tga", 10, 3)}},
         "Sounds/Obj/Fuoco.wav differs: the same 500 bytes but other contents"},
        {{{File("Meshes/Livello.x", 81240, 1), File("Textures/A.tga", 10, 3)}},
         "Sounds/Obj/Fuoco.wav was loaded when recorded but is not now"},
        {{{File("Textures/A.tga", 10, 3), File("Meshes/Livello.x", 81240, 1), File("Sounds/Obj/Fuoco.wav", 500, 2),
           File("Textures/New.tga", 1, 4)}},
         "Textures/New.tga is loaded now but was not when recorded"},
        {{{File("Meshes/Livello.x", 1, 1), File("Sounds/Obj/Fuoco.wav", 500, 7), File("Textures/B.tga", 10, 3)}},
         "Meshes/Livello.x differs: 1 byte, recorded 81240 (and 3 more differences)"},
    };
    // The recorded list goes first; swapping the arguments would turn "was loaded when recorded"
    // and "is loaded now" around.
    for (const Case& c : cases) EXPECT_EQ(DescribeContentDifference(recorded, c.now), c.difference);
}

TEST(ContentManifest, TextRoundTripsAndRefusesMalformedLines) {
    // Picked for the edges of the text form: a path with a space, #, %, a line break and a control
    // character, which must be escaped to stay on one line, the largest 64-bit size, and a hash of
    // 1 that needs zeros to fill 16 digits.
    const ContentManifest m{{File("Meshes/Obj/Me.x", 6, 0x85944171f73967e8ull),
                             File("Textures/odd name #1 100%\n\x1b.tga", 0, 0),
                             File("a", 18446744073709551615ull, 1)}};
    const std::string text = FormatContentManifest(m);
    EXPECT_EQ(text,
              "6 85944171f73967e8 Meshes/Obj/Me.x\n"
              "0 0000000000000000 Textures/odd%20name%20%231%20100%25%0A%1B.tga\n"
              "18446744073709551615 0000000000000001 a\n");
    ContentManifest back;
    std::string why;
    // The empty line in front and the line of spaces behind must be skipped, not refused.
    ASSERT_TRUE(ParseContentManifest("\n" + text + "  \n", back, why)) << why;
    EXPECT_EQ(back.files, m.files);

    struct Case {
        const char* text;
        const char* why;
    };
    // The refused size is one more than the largest accepted above. Of the two bad hashes, one has
    // 15 digits and the other 16 characters ending in g. Blank lines still count in the line
    // number, and a path listed twice is refused even when the sizes differ.
    const Case cases[] = {
        {"6 85944171f73967e8\n", "line 1: a content line is SIZE HASH PATH"},
        {"x 85944171f73967e8 a\n", "line 1: the size is not a whole number of bytes"},
        {"-6 85944171f73967e8 a\n", "line 1: the size is not a whole number of bytes"},
        {"18446744073709551616 85944171f73967e8 a\n", "line 1: the size is out of range"},
        {"6 85944171f73967e a\n", "line 1: the hash is not 16 hex digits"},
        {"6 85944171f73967eg a\n", "line 1: the hash is not 16 hex digits"},
        {"\n6 85944171f73967e8 a%2\n", "line 2: the path has a % that is not followed by two hex digits"},
        {"6 85944171f73967e8 a\n7 85944171f73967e8 a\n", "line 2: a is listed twice"},
    };
    for (const Case& c : cases) {
        ContentManifest out;
        EXPECT_FALSE(ParseContentManifest(c.text, out, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

TEST(ContentManifest, StartUpListsTheDemoContentItLoaded) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    ReplayFolder f;
    TestGame t;
    // The paths must be set before the Game below is built on this platform; the test uses that
    // game and not the fixture's own.
    t.platform.paths = PortablePaths(f.dir.path());
    Game g(t.platform);
    // Loading is spread over StartUp, the timer polled until it reports done, and Inizio, so the
    // manifest is examined only after all three.
    StartUp(g);
    while (!PollTimer1(g)) t.clock.Spin();
    Inizio(g);
    const ContentManifest& m = g.content;
    // The level first, then each kind of file the start-up reads.
    ASSERT_FALSE(m.files.empty());
    EXPECT_EQ(m.files[0].path, "Meshes/Tempio/Caverne.x");
    uint64_t size = 0, hash = 0;
    std::string why;
    // Hashes the file straight from the dist folder, giving a size and hash to compare that don't
    // come from the manifest.
    ASSERT_TRUE(HashContentFile(DistFolder() + "/Meshes/Tempio/Caverne.x", size, hash, why)) << why;
    EXPECT_EQ(m.files[0].size, size);
    EXPECT_EQ(m.files[0].hash, hash);
    for (const char* path :
         {"Meshes/Obj/Me.x", "Sounds/Obj/Fuoco.wav", "Sounds/Armi/Shotgun.wav", "Textures/Effects/Damage.tga"})
        EXPECT_NE(m.Find(path), nullptr) << path;
    size_t textures = 0, keyframes = 0;
    for (const ContentFile& c : m.files) {
        textures += c.path.rfind("Textures/Caverne/", 0) == 0;
        // The length check comes first because size() - 4 would wrap round on a shorter path and
        // make compare throw.
        keyframes += c.path.size() > 4 && c.path.compare(c.path.size() - 4, 4, ".avf") == 0;
        // A size of 0 is also what a file that couldn't be found is listed with.
        EXPECT_GT(c.size, 0u) << c.path;
    }
    EXPECT_GT(textures, 0u);
    // One keyframe file for each of the three enemy kinds.
    EXPECT_EQ(keyframes, 3u);
    ContentManifest back;
    // Takes the real list through text and back, so the demo's own file names are covered too.
    ASSERT_TRUE(ParseContentManifest(FormatContentManifest(m), back, why)) << why;
    EXPECT_EQ(DescribeContentDifference(m, back), "");
}
