// The scripted runner on the demo level: firing, a kill and a dive, read from the trace.
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>
#include "support/replay_folder.h"

namespace {

struct Trace {
    std::vector<std::string> lines;
    // Reads the value after the first occurrence of the key in that frame's line. The + 3 skips
    // the two quotes and the colon, and stod stops at the end of the number. A missing key gives
    // NAN, which equals nothing, so an EXPECT_EQ on it fails.
    double Field(size_t frame, const std::string& key) const {
        const std::string& l = lines.at(frame);
        auto at = l.find("\"" + key + "\":");
        if (at == std::string::npos) return NAN;
        const std::string v = l.substr(at + key.size() + 3);
        if (v.rfind("true", 0) == 0) return 1;
        if (v.rfind("false", 0) == 0) return 0;
        return std::stod(v);
    }
};

struct CombatReplay : ::testing::Test {
    ReplayFolder f;
    void SetUp() override {
        if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    }
    Trace Run(const std::string& script, int frames) {
        f.dir.Write("s.txt", script);
        std::string out;
        EXPECT_EQ(f.Run("--frames " + std::to_string(frames) + " --script " + f.dir.path() + "/s.txt --trace " +
                            f.dir.path() + "/t.jsonl",
                        out),
                  0)
            << out;
        Trace t;
        std::istringstream in(f.dir.Read("t.jsonl"));
        for (std::string l; std::getline(in, l);) t.lines.push_back(l);
        return t;
    }
    // A shot is a frame whose ammo differs from the frame before. Frame 0 has none before it, so a
    // shot there is not listed. A key missing from the trace would list every later frame, because
    // NAN differs from NAN.
    static std::vector<int> Shots(const Trace& t) {
        std::vector<int> shots;
        for (size_t i = 1; i < t.lines.size(); ++i)
            if (t.Field(i, "primaryAmmo") != t.Field(i - 1, "primaryAmmo")) shots.push_back(static_cast<int>(i));
        return shots;
    }
};

// The gaps are 60 frames for the start shotgun, 59 once it is selected by key and 9 for the
// Thompson. The first shot of the start shotgun falls in frame 0, which Shots can't list, so the
// ammo of 49 shows it.
TEST_F(CombatReplay, FireTimingOfTheStartShotgunTheSelectedShotgunAndTheThompson) {
    Trace start = Run("0 button 0 down\n", 130);
    EXPECT_EQ(start.Field(0, "primaryAmmo"), 49);
    EXPECT_EQ(Shots(start), (std::vector<int>{60, 120}));
    Trace shotgun = Run("0 down 3\n1 up 3\n2 button 0 down\n", 130);
    EXPECT_EQ(Shots(shotgun), (std::vector<int>{2, 61, 120}));
    Trace thompson = Run("0 down 4\n1 up 4\n2 button 0 down\n", 30);
    EXPECT_EQ(Shots(thompson), (std::vector<int>{2, 11, 20, 29}));
    EXPECT_EQ(thompson.Field(3, "recoilProgress"), 15);
    EXPECT_EQ(thompson.Field(2, "tracerActive"), 1);
}

TEST_F(CombatReplay, AUrielIsShotDeadInTheHall) {
    std::ifstream in(std::string(TARNIX_SOURCE_DIR) + "/docs/combat-uriel.txt");
    std::string script((std::istreambuf_iterator<char>(in)), {});
    Trace t = Run(script, 340);
    const std::string& last = t.lines.back();
    const auto uriel = last.find("\"kind\":\"Uriel\"");
    ASSERT_NE(uriel, std::string::npos);
    // Cuts from the first Uriel's kind to the next closing brace, so another enemy's dying flag
    // can't satisfy the check. This relies on dying coming after kind with no nested object
    // between them.
    const std::string e = last.substr(uriel, last.find('}', uriel) - uriel);
    EXPECT_NE(e.find("\"dying\":true"), std::string::npos) << e;
    EXPECT_EQ(t.Field(339, "playerHealth"), 100);
}

TEST_F(CombatReplay, ADiveFromTheWheelButton) {
    // Code 4 goes down at frame 20 and is never released, so it is ignored during the dive and
    // still held when the keyboard is read again.
    Trace t = Run("0 down 205\n1 button 2 down\n2 button 2 up\n3 up 205\n20 down 4\n", 480);
    EXPECT_EQ(t.Field(0, "bulletTimeActive"), 0);
    EXPECT_EQ(t.Field(1, "bulletTimeActive"), 1);
    EXPECT_EQ(t.Field(1, "bulletTimeSlowdown"), 33);
    EXPECT_EQ(t.Field(1, "diveFrame"), 0);
    EXPECT_EQ(t.Field(2, "diveFrame"), 1);
    EXPECT_EQ(t.Field(102, "diveFrame"), 101);
    EXPECT_EQ(t.Field(100, "primaryWeapon"), 1);   // the key 3 is not read while diving
    size_t end = 0;
    // end stays 0 if bullet time never stops, and the check for more than 300 catches that as well
    // as a dive that ends early.
    for (size_t i = 3; i < t.lines.size() && !end; ++i)
        if (t.Field(i, "bulletTimeActive") == 0) end = i;
    ASSERT_GT(end, 300u);
    EXPECT_GT(t.Field(end, "diveFrame"), 150);
    EXPECT_EQ(t.Field(end, "bulletTimeSlowdown"), 0);
    EXPECT_LT(t.Field(end, "diveGroundDistance"), 20);
    EXPECT_EQ(t.Field(end + 1, "primaryWeapon"), 2);   // the keyboard again
    // Lines are read with at(), which throws past the end, so the trace must reach 31 frames
    // beyond the dive.
    ASSERT_LT(end + 31, t.lines.size());
    EXPECT_NEAR(t.Field(end + 31, "playerY") - t.Field(end, "playerY"), 180, 1) << "stood up again";
}

}   // namespace
