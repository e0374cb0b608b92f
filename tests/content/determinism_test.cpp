// Two runs of the generator write identical bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "content_helpers.h"

using namespace content_test;
namespace fs = std::filesystem;

namespace {

// Keys are paths relative to the root, so trees under different roots can be compared name by
// name. Directories get no entry, so an empty one does not show up here.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadAll(e.path().string());
    return files;
}

TEST(ContentGenerator, TwoRunsWriteIdenticalBytesAndEveryFileTheGameLoads) {
    // The process id keeps test processes running at the same time apart. The folder is emptied
    // first because files left under the same name would be picked up by Tree.
    fs::path base = fs::temp_directory_path() / ("tarnix-content-" + std::to_string(::getpid()));
    fs::remove_all(base);
    for (const char* run : {"a", "b"}) {
        // The quotes keep paths with blanks together when std::system hands the line to the shell.
        std::string cmd = std::string("\"") + TARNIX_CONTENT_EXE + "\" \"" + (base / run).string() + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    auto a = Tree(base / "a"), b = Tree(base / "b");
    // Equal counts, together with finding each name of a in b, prove that both runs wrote the same
    // set of names.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        // This must come before b[name], which would insert an empty entry for a name that is
        // absent.
        ASSERT_TRUE(b.count(name)) << name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole contents of both
        // files, as EXPECT_EQ would.
        EXPECT_TRUE(bytes == b[name]) << name << " differs between runs";
    }
    // Each of these is looked up twice, in the fresh output and in the program folder, so a
    // generator that writes a file and a build that lacks it are told apart.
    const char* expected[] = {"Meshes/Tempio/Caverne.x",
                              "Meshes/Tempio/Trigger/Trigg.x",
                              "Meshes/Tempio/Trigger/TriggLight.x",
                              "Meshes/Obj/Me.x",
                              "Meshes/Obj/Bullet.x",
                              "Meshes/Armi/ShotgunR.x",
                              "Meshes/Armi/Shotgun2R.x",
                              "Meshes/Armi/ThompsonR.x",
                              "Meshes/Armi/Thompson2R.x",
                              "Meshes/Enemy/Uriel1.x",
                              "Meshes/Enemy/Head2.x",
                              "Meshes/Enemy/Bones1.x",
                              "Meshes/Enemy/Uriel.avf",
                              "Meshes/Enemy/Head.avf",
                              "Meshes/Enemy/Bones.avf",
                              "Textures/Effects/SmokeA.tga",
                              "Textures/Effects/SmokeB.tga",
                              "Textures/Effects/SmokeC.tga",
                              "Textures/Effects/ThompA.tga",
                              "Textures/Effects/ThompB.tga",
                              "Textures/Effects/BT.tga",
                              "Textures/Effects/Damage.tga",
                              "Sounds/Armi/Shotgun.wav",
                              "Sounds/Armi/Thompson.wav",
                              "Sounds/Obj/Fuoco.wav",
                              "Sounds/Background/Main.mp3"};
    for (const char* f : expected) {
        EXPECT_TRUE(a.count(f)) << f;
        EXPECT_TRUE(FileExists(Dist() + f)) << "not in the program folder: " << f;
    }
    // Covers spr000.tga to spr006.tga, in the fresh output only.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(a.count("Textures/Effects/spr00" + std::to_string(i) + ".tga"));
    // The settings files belong to the build, not to the generator.
    EXPECT_FALSE(fs::exists(base / "a" / "Save"));
    fs::remove_all(base);
}

}   // namespace
