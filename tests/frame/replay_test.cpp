// The scripted runner end to end: the built program on a program folder of our own.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include "game/settings/settings.h"
#include "support/replay_folder.h"

// Three frames must give three trace lines numbered from 0, and the first must hold the values a
// game starts with.
TEST(Replay, TracesEveryFrameFromTheStartState) {
    ReplayFolder f;
    std::string out;
    const std::string trace = f.dir.path() + "/t.jsonl";
    ASSERT_EQ(f.Run("--frames 3 --trace " + trace, out), 0) << out;
    std::istringstream in(f.dir.Read("t.jsonl"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].rfind("{\"frame\":" + std::to_string(i) + ",", 0), 0u) << lines[i];
    EXPECT_NE(lines[0].find("\"playerX\":0,\"playerY\":200,\"playerZ\":0"), std::string::npos);
    EXPECT_NE(lines[0].find("\"yaw\":-90"), std::string::npos);
    EXPECT_NE(lines[0].find("\"playerHealth\":100"), std::string::npos);
    EXPECT_NE(lines[0].find("\"settings\":{\"widthOffset\":0,\"heightOffset\":0,\"colorDepth32\":true"),
              std::string::npos);
    EXPECT_NE(lines[0].find("\"keyBindings\":{\"forwardKey\":200,"), std::string::npos);
    // The settings stand in the line of frame 0 and must be absent from the next.
    EXPECT_EQ(lines[1].find("\"settings\""), std::string::npos);
}

// Key 1 goes down on frame 2 and that frame is still traced, so a run of ten frames leaves three
// lines (0, 1 and 2) and exit code 0.
TEST(Replay, EscapeEndsTheRunAndAMalformedFileFailsWithItsMessage) {
    ReplayFolder f;
    f.dir.Write("s.txt", "# Escape on frame 2\n2 down 1\n");
    std::string out;
    const std::string trace = f.dir.path() + "/t.jsonl";
    EXPECT_EQ(f.Run("--frames 10 --script " + f.dir.path() + "/s.txt --trace " + trace, out), 0) << out;
    std::string text = f.dir.Read("t.jsonl");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("\"frame\":2,"), std::string::npos);
    EXPECT_NE(text.find("\"ended\":true,\"launcherStarted\":false"), std::string::npos);

    // 40000 is past 32767, the largest 16-bit value, so the run must fail and name the sixth line.
    f.dir.Write("Save/ImpGrafiche.txt",
                "0\r\n0\r\nTrue\r\nTrue\r\nFalse\r\n40000\r\n0\r\nFalse\r\nFalse\r\nFalse\r\n");
    out.clear();
    EXPECT_NE(f.Run("--frames 3", out), 0);
    EXPECT_NE(out.find("ImpGrafiche.txt line 6: overflow: 40000 is not a 16-bit integer"), std::string::npos)
        << out;
}

namespace {
// Reads the number that follows the first "key": in a trace line. A missing key gives NAN, which
// equals nothing and is near nothing, so the calling check fails. The 3 skips two quotes and the
// colon.
double Field(const std::string& line, const std::string& key) {
    auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return NAN;
    return std::stod(line.substr(at + key.size() + 3));
}
}   // namespace

TEST(Replay, ScriptDrivesTheRealGameOnTheDemoLevel) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    ReplayFolder f;
    // Forward from frame 0 to 5; frame 8 turns 30 degrees to the right by the mouse.
    f.dir.Write("s.txt", "0 down 200\n6 up 200\n8 mouse -90 0\n");
    std::string out;
    const std::string trace = f.dir.path() + "/t.jsonl";
    ASSERT_EQ(f.Run("--frames 10 --script " + f.dir.path() + "/s.txt --trace " + trace, out), 0) << out;
    std::istringstream in(f.dir.Read("t.jsonl"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 10u);
    // The first frame has no look direction yet; then each step is 0.3 longer.
    EXPECT_EQ(Field(lines[0], "playerZ"), 0.0);
    // Walking forward lowers playerZ, so each step is the earlier line minus the later one:
    // steps[0] is frame 0 to frame 1, steps[4] is frame 4 to frame 5, 21.0 in all.
    const double steps[] = {3.6, 3.9, 4.2, 4.5, 4.8};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(Field(lines[i - 1], "playerZ") - Field(lines[i], "playerZ"), steps[i - 1], 1e-3) << i;
        EXPECT_EQ(Field(lines[i], "moveKey"), 200.0);
        EXPECT_NEAR(Field(lines[i], "playerY"), 200.0, 1e-3);
    }
    EXPECT_EQ(Field(lines[7], "moveKey"), 0.0);
    // Frame 7 is the last before the motion; a DX of -90 raises the yaw by 30, a third of a degree
    // per count.
    EXPECT_NEAR(Field(lines[8], "yaw") - Field(lines[7], "yaw"), 30.0, 1e-4);
}
