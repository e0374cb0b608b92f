// The demo content as a copy from a Windows folder would have it: every folder and
// file renamed to another letter case, while the .x files still name their textures
// as before. The playthrough plays to the same trace as on the original.
#include <gtest/gtest.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include "support/replay_folder.h"

namespace fs = std::filesystem;

namespace {
// Upper, lower or mixed case in turn, always different from the name as it was.
std::string OtherCase(const std::string& name, int turn) {
    for (int k = 0; k < 3; ++k) {
        std::string s = name;
        for (size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            switch ((turn + k) % 3) {
                case 0: s[i] = static_cast<char>(std::toupper(c)); break;
                case 1: s[i] = static_cast<char>(std::tolower(c)); break;
                default: s[i] = static_cast<char>(i % 2 ? std::tolower(c) : std::toupper(c)); break;
            }
        }
        if (s != name) return s;
    }
    return name;
}

void CopyRenamed(const fs::path& from, const fs::path& to, int& turn) {
    fs::create_directory(to);
    for (const auto& e : fs::directory_iterator(from)) {
        const fs::path target = to / OtherCase(e.path().filename().string(), turn++);
        if (e.is_directory()) CopyRenamed(e.path(), target, turn);
        else fs::copy_file(e.path(), target);
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}   // namespace

TEST(RenamedContent, ThePlaythroughPlaysToTheSameTraceInAnyLetterCase) {
    if (!fs::exists(DistFolder() + "/Meshes/Enemy/Uriel.avf")) GTEST_SKIP() << "no demo content";
    const std::string script = std::string(TARNIX_SOURCE_DIR) + "/tests/playthrough/playthrough.txt";
    ReplayFolder original, renamed;
    int turn = 0;
    for (const char* sub : {"Meshes", "Textures", "Sounds"}) {
        fs::remove(fs::path(renamed.dir.path()) / sub);
        CopyRenamed(fs::path(DistFolder()) / sub, fs::path(renamed.dir.path()) / OtherCase(sub, turn++), turn);
    }
    ASSERT_FALSE(fs::exists(renamed.dir.path() + "/Meshes/Tempio/Caverne.x"));

    std::string out, renamedOut;
    const std::string args = "--frames 20000 --script " + script + " --trace ";
    ASSERT_EQ(original.Run(args + original.dir.path() + "/trace.jsonl", out), 0) << out;
    ASSERT_EQ(renamed.Run(args + renamed.dir.path() + "/trace.jsonl", renamedOut), 0) << renamedOut;
    const std::string trace = ReadAll(original.dir.path() + "/trace.jsonl");
    ASSERT_GT(trace.size(), 100000u);
    EXPECT_TRUE(trace == ReadAll(renamed.dir.path() + "/trace.jsonl")) << "the traces differ";

    // Each name found by its other case is told once, and the original needs none.
    EXPECT_EQ(out.find("content: "), std::string::npos) << out;
    std::istringstream lines(renamedOut);
    std::set<std::string> told;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("content: ", 0) == 0) { EXPECT_TRUE(told.insert(line).second) << "told twice: " << line; }
    for (const char* name : {"content: Meshes/Tempio/Caverne.x is ", "content: Textures/Caverne/rock.tga is ",
                             "content: Sounds/Background/Main.mp3 is ", "content: Meshes/Enemy/Uriel.avf is "}) {
        bool found = false;
        for (const std::string& t : told) found = found || t.rfind(name, 0) == 0;
        EXPECT_TRUE(found) << "nothing told for " << name << "\n" << renamedOut;
    }
}
