// Content copied from a case-insensitive file system: names found ignoring letter
// case one component at a time, inside the content folder only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>
#include "game/frame/content_manifest.h"
#include "platform/sys/content_lookup.h"
#include "support/child_process.h"
#include "support/test_game.h"

namespace fs = std::filesystem;

namespace {
struct Fixture {
    TempFolder dir;
    std::string data = dir.path() + "/data";
    std::vector<std::string> notices;
    ContentLookup lookup{[this](const std::string& n) { notices.push_back(n); }};
    Fixture() {
        dir.Write("data/Meshes/Tempio/Caverne.x", "level");
        dir.Write("data/textures/CAVERNE/Rock.TGA", "rock");
        dir.Write("data/Sounds/obj/fuoco.WAV", "fire");
        dir.Write("outside/secret.tga", "not content");
    }
    std::string Resolve(const std::string& path) { return lookup.Resolve(data, path); }
    std::string Error(const std::string& path) {
        try {
            return "found " + Resolve(path);
        } catch (const ContentNameError& e) { return e.what(); }
    }
};
}   // namespace

TEST(ContentLookup, FindsEachComponentIgnoringCaseAndTellsEachNameOnce) {
    Fixture f;
    const struct {
        const char* asked;
        const char* found;
    } cases[] = {
        {"\\Meshes\\Tempio\\Caverne.x", "/Meshes/Tempio/Caverne.x"},       // exact: as it is
        {"\\Textures\\Caverne\\rock.tga", "/textures/CAVERNE/Rock.TGA"},   // every component
        {"\\Sounds\\Obj\\Fuoco.wav", "/Sounds/obj/fuoco.WAV"},             // some of them
        {"\\MESHES\\tempio\\caverne.X", "/Meshes/Tempio/Caverne.x"},
        {"\\Textures\\Caverne\\nothing.tga", "/Textures/Caverne/nothing.tga"},   // missing: the exact path
    };
    for (const auto& c : cases) EXPECT_EQ(f.Resolve(c.asked), f.data + c.found) << c.asked;
    EXPECT_EQ(f.Resolve("\\Textures\\Caverne\\rock.tga"), f.data + "/textures/CAVERNE/Rock.TGA");
    EXPECT_EQ(f.notices, (std::vector<std::string>{
                             "content: Textures/Caverne/rock.tga is textures/CAVERNE/Rock.TGA in " + f.data,
                             "content: Sounds/Obj/Fuoco.wav is Sounds/obj/fuoco.WAV in " + f.data,
                             "content: MESHES/tempio/caverne.X is Meshes/Tempio/Caverne.x in " + f.data}));
}

TEST(ContentLookup, TwoNamesThatDifferOnlyInCaseAreRefusedNamingBoth) {
    Fixture f;
    f.dir.Write("data/textures/CAVERNE/ROCK.TGA", "another rock");
    f.dir.Write("data/TEXTURES/x.tga", "a second texture folder");
    EXPECT_EQ(f.Error("\\Textures\\Caverne\\rock.tga"),
              "Textures/Caverne/rock.tga: " + f.data + "/TEXTURES and " + f.data +
                  "/textures differ only in letter case; keep one of them");
    EXPECT_EQ(f.Error("\\textures\\Caverne\\rock.tga"),
              "textures/Caverne/rock.tga: " + f.data + "/textures/CAVERNE/ROCK.TGA and " + f.data +
                  "/textures/CAVERNE/Rock.TGA differ only in letter case; keep one of them");
    // A name that is there exactly is not looked up at all.
    EXPECT_EQ(f.Resolve("\\textures\\CAVERNE\\ROCK.TGA"), f.data + "/textures/CAVERNE/ROCK.TGA");
}

TEST(ContentLookup, NothingIsFoundOutsideTheContentFolder) {
    Fixture f;
    fs::create_directory_symlink(f.dir.path() + "/outside", f.data + "/effects");
    fs::create_directory_symlink(f.dir.path() + "/outside", f.data + "/Linked");
    fs::create_directory_symlink(f.data + "/textures", f.data + "/alias");   // a link inside is fine
    EXPECT_EQ(f.Error("\\..\\outside\\secret.tga"),
              "\"\\..\\outside\\secret.tga\" is not a file inside the content folder " + f.data);
    EXPECT_EQ(f.Error("\\Effects\\secret.tga"),
              "Effects/secret.tga: " + f.data +
                  "/effects matches ignoring letter case but leads out of the content folder " + f.data + " (to " +
                  fs::canonical(f.dir.path() + "/outside").string() + ")");
    EXPECT_EQ(f.Error("\\Linked\\SECRET.tga"), "Linked/SECRET.tga is not in " + f.data +
                                                   " by that name, and its folder " + f.data +
                                                   "/Linked lies outside the content folder (through a link), "
                                                   "where names are not looked up ignoring letter case");
    EXPECT_EQ(f.Resolve("\\Linked\\secret.tga"), f.data + "/Linked/secret.tga");   // exact, as always
    EXPECT_EQ(f.Resolve("\\ALIAS\\caverne\\rock.tga"), f.data + "/alias/CAVERNE/Rock.TGA");
}

// The demo content costs nothing more: an exact name needs no listing, so it is found
// even in folders that cannot be listed (as nobody, when the tests run as root).
TEST(ContentLookup, AnExactNameListsNoFolder) {
    Fixture f;
    fs::permissions(f.dir.path(), fs::perms::all);
    for (const char* d : {"/data", "/data/Meshes", "/data/Meshes/Tempio"})
        fs::permissions(f.dir.path() + d, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const ChildRun run = RunUnprivileged([&] {
        ContentLookup lookup;
        std::string out = lookup.Resolve(f.data, "\\Meshes\\Tempio\\Caverne.x") + "\n";
        return out + lookup.Resolve(f.data, "\\Meshes\\Tempio\\CAVERNE.X");
    });
    for (const char* d : {"/data", "/data/Meshes", "/data/Meshes/Tempio"})
        fs::permissions(f.dir.path() + d, fs::perms::owner_all);
    if (!run.started) GTEST_SKIP() << "cannot run a child without root's rights";
    EXPECT_EQ(run.output, f.data + "/Meshes/Tempio/Caverne.x\n" + f.data + "/Meshes/Tempio/CAVERNE.X");
}

// The content manifest, by which saves and recordings tell content apart, names a
// file found in other letter case by the game's own name for it.
TEST(ContentLookup, TheManifestNamesAFileAsTheGameAsksForIt) {
    TestGame t;
    t.folder.Write("MESHES/obj/me.X", "the same bytes");
    t.folder.Write("Textures/Rock.tga", "exact");
    for (const char* asked : {"\\Meshes\\Obj\\Me.x", "\\Textures\\Rock.tga"})
        NoteContentFile(t.g(), t.g().DataPath(asked));
    ASSERT_EQ(t.g().content.files.size(), 2u);
    EXPECT_EQ(t.g().content.files[0].path, "Meshes/Obj/Me.x");
    EXPECT_EQ(t.g().content.files[0].size, 14u);
    EXPECT_EQ(t.g().content.files[1].path, "Textures/Rock.tga");
}
