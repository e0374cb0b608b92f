// The demo level played through by tests/playthrough/playthrough.txt, checked step by
// step in the trace: both torches out and relit, the wave at the doorway, Uriel shot
// dead with the shotgun, Bones with the Thompson after it struck, the dive, the ledge
// drop that hurts, the fatal fall, the end screen and the launcher.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "support/replay_folder.h"
#include "support/trace_json.h"

namespace {

const std::string kScript = std::string(TARNIX_SOURCE_DIR) + "/tests/playthrough/playthrough.txt";

struct Trace {
    std::vector<TraceValue> frames;
    const TraceValue& operator[](size_t i) const { return frames[i]; }
    size_t size() const { return frames.size(); }
    // The first frame at or after `from` where `test` holds, or size() when none.
    template <class Test>
    size_t First(size_t from, Test test) const {
        for (size_t i = from; i < frames.size(); ++i)
            if (test(frames[i])) return i;
        return frames.size();
    }
};

const TraceValue* Enemy(const TraceValue& f, const std::string& kind) {
    for (const TraceValue& e : f["enemies"].items())
        if (e["kind"].str() == kind) return &e;
    return nullptr;
}

double Distance(const TraceValue& f, double x, double z) {
    return std::hypot(f["playerX"].num() - x, f["playerZ"].num() - z);
}

class Playthrough : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(DistFolder() + "/Meshes/Enemy/Uriel.avf")) return;
        ReplayFolder folder;
        const std::string trace = folder.dir.path() + "/playthrough.jsonl";
        run_ = new Trace;
        // Until the game ends: the script's last step is a death.
        exit_ = folder.Run("--frames 20000 --script " + kScript + " --trace " + trace, output_);
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) run_->frames.push_back(TraceValue::Parse(line));
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    void SetUp() override {
        if (!run_) GTEST_SKIP() << "no demo content";
        ASSERT_EQ(exit_, 0) << output_;
        ASSERT_GT(run_->size(), 100u);
    }
    const Trace& trace() const { return *run_; }

    static Trace* run_;
    static int exit_;
    static std::string output_;
};
Trace* Playthrough::run_ = nullptr;
int Playthrough::exit_ = -1;
std::string Playthrough::output_;

bool TorchOut(const TraceValue& f, int i) { return f["torchOut"][i].flag(); }

}   // namespace

TEST_F(Playthrough, BothTorchesGoOutAndAreRelitFromCloseBy) {
    const Trace& r = trace();
    const size_t out0 = r.First(0, [](const TraceValue& f) { return TorchOut(f, 0); });
    ASSERT_LT(out0, r.size());
    EXPECT_LT(Distance(r[out0], 390, 190), 200);   // torch 0's fire
    const size_t lit0 = r.First(out0, [](const TraceValue& f) { return !TorchOut(f, 0); });
    ASSERT_LT(lit0, r.size());
    EXPECT_GE(lit0 - out0, 50u);   // the use key waits out its cooldown

    const size_t out1 = r.First(lit0, [](const TraceValue& f) { return TorchOut(f, 1); });
    ASSERT_LT(out1, r.size());
    EXPECT_LT(Distance(r[out1], 585, -1015), 200);   // torch 1, down the gallery
    const size_t lit1 = r.First(out1, [](const TraceValue& f) { return !TorchOut(f, 1); });
    ASSERT_LT(lit1, r.size());
    for (size_t i = lit1; i < r.size(); ++i) {
        ASSERT_FALSE(TorchOut(r[i], 0)) << i;
        ASSERT_FALSE(TorchOut(r[i], 1)) << i;
    }
    // Nobody is about while the torches are played with.
    EXPECT_EQ(r[lit1]["enemies"].size(), 0u);
}

TEST_F(Playthrough, TheDoorwaySpawnsTheWaveAndBothAreShotDeadWithBothWeapons) {
    const Trace& r = trace();
    const size_t spawn = r.First(0, [](const TraceValue& f) { return f["enemies"].size() > 0; });
    ASSERT_LT(spawn, r.size());
    EXPECT_TRUE(r[spawn]["triggerPassed"][0].flag());
    EXPECT_LT(r[spawn]["playerX"].num(), -450);   // at the doorway in the wall x = -500
    ASSERT_EQ(r[spawn]["enemies"].size(), 2u);
    ASSERT_TRUE(Enemy(r[spawn], "Uriel") && Enemy(r[spawn], "Bones"));

    // Each kind's health only falls, by hits, and each dies to the weapon named for it.
    struct Kill {
        const char* kind;
        int weapon;
        double health;
    };
    for (const Kill& k : {Kill{"Uriel", 1, 150}, Kill{"Bones", 2, 130}}) {
        SCOPED_TRACE(k.kind);
        double health = k.health;
        int hits = 0;
        size_t dying = r.size();
        for (size_t i = spawn; i < r.size() && dying == r.size(); ++i) {
            const TraceValue* e = Enemy(r[i], k.kind);
            ASSERT_TRUE(e);
            const double h = (*e)["health"].num();
            ASSERT_LE(h, health) << i;
            if (h < health) {
                ++hits;
                EXPECT_EQ(r[i]["primaryWeapon"].integer(), k.weapon) << i;
            }
            health = h;
            if ((*e)["dying"].flag()) dying = i;
        }
        ASSERT_LT(dying, r.size());
        EXPECT_GE(hits, 3);
        EXPECT_LE(health, 0);
        // Once dead, always dead (and, for Uriel, cleared away).
        for (size_t i = dying; i < r.size(); ++i) ASSERT_TRUE((*Enemy(r[i], k.kind))["dying"].flag()) << i;
    }
    EXPECT_EQ(r.frames.back()["weaponName"].str(), "THOMPSON");
}

TEST_F(Playthrough, BonesStrikesTenAtATimeBeforeItDies) {
    const Trace& r = trace();
    const size_t struck = r.First(0, [](const TraceValue& f) { return f["playerHealth"].integer() < 100; });
    ASSERT_LT(struck, r.size());
    ASSERT_TRUE(Enemy(r[struck], "Bones"));
    EXPECT_FALSE((*Enemy(r[struck], "Bones"))["dying"].flag());
    const size_t bonesDead =
        r.First(struck, [](const TraceValue& f) { return (*Enemy(f, "Bones"))["dying"].flag(); });
    ASSERT_LT(bonesDead, r.size());
    long health = 100;
    for (size_t i = struck; i <= bonesDead; ++i) {
        const long h = r[i]["playerHealth"].integer();
        EXPECT_EQ((health - h) % 10, 0) << i;
        health = h;
    }
    // Struck well down, but alive for the falls to come.
    EXPECT_LE(health, 50);
    EXPECT_GT(health, 0);
}

TEST_F(Playthrough, ABulletTimeDiveRisesFallsSlidesAndStandsUp) {
    std::ifstream in(kScript);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find("button 2 down") == std::string::npos) GTEST_SKIP() << "the script has no dive";
    const Trace& r = trace();
    const size_t start =
        r.First(0, [](const TraceValue& f) { return f.Has("bulletTimeActive") && f["bulletTimeActive"].flag(); });
    ASSERT_LT(start, r.size());
    const size_t end = r.First(start, [](const TraceValue& f) { return !f["bulletTimeActive"].flag(); });
    ASSERT_LT(end, r.size());
    EXPECT_GT(r[end]["diveFrame"].integer(), 150);
    // The dive carries the player on, well past what the keys alone would in that time.
    EXPECT_GT(std::hypot(r[end]["playerX"].num() - r[start]["playerX"].num(),
                         r[end]["playerZ"].num() - r[start]["playerZ"].num()),
              300);
    // The slide ends 20 above the hall's floor, and the eye stands up again by itself.
    EXPECT_NEAR(r[end]["playerY"].num(), r[start]["playerY"].num() - 180, 1);
    ASSERT_LT(end + 35, r.size());
    EXPECT_NEAR(r[end + 35]["playerY"].num(), r[start]["playerY"].num(), 1);
}

TEST_F(Playthrough, TheLedgeDropHurtsAndTheLastFallEndsTheGame) {
    const Trace& r = trace();
    // Landings in the pit: the eye 200 above its floor at -450.
    std::vector<size_t> landings;
    for (size_t i = 1; i < r.size(); ++i)
        if (r[i - 1]["falling"].flag() && !r[i]["falling"].flag() && std::fabs(r[i]["playerY"].num() + 250) < 1)
            landings.push_back(i);
    ASSERT_GE(landings.size(), 2u);
    for (size_t n = 0; n < landings.size(); ++n) {
        const size_t i = landings[n];
        // The fall starts at the ledge's edge, x = -900, and costs 10 health.
        size_t top = i - 1;
        while (top > 0 && r[top]["falling"].flag()) --top;
        EXPECT_NEAR(r[top]["playerY"].num(), 200, 1) << n;
        EXPECT_EQ(r[top]["playerHealth"].integer() - r[i]["playerHealth"].integer(), 10) << n;
        EXPECT_LT(r[i]["playerX"].num(), -900) << n;
    }
    EXPECT_EQ(r[landings.back()]["playerHealth"].integer(), 0);

    // Dead: 200 frames of the death sequence, the end screen, the launcher.
    const TraceValue& last = r.frames.back();
    EXPECT_TRUE(last["ended"].flag());
    EXPECT_TRUE(last["launcherStarted"].flag());
    EXPECT_EQ(last["deathFrames"].integer(), 201);
    EXPECT_EQ(last["frame"].integer() - r[landings.back()]["frame"].integer(), 201);
    for (size_t i = 0; i + 1 < r.size(); ++i) ASSERT_FALSE(r[i]["ended"].flag()) << i;
}

// The same script through the OpenGL device gives the same game, frame for frame,
// over its first stretch (the torches, the doorway, the first shots).
TEST(PlaythroughGl, TracesTheSameFramesAsTheRecordingDevice) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Enemy/Uriel.avf")) GTEST_SKIP() << "no demo content";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ReplayFolder folder;
    const std::string none = folder.dir.path() + "/none.jsonl", gl = folder.dir.path() + "/gl.jsonl";
    std::string out;
    ASSERT_EQ(folder.Run("--frames 600 --script " + kScript + " --trace " + none, out), 0) << out;
    ASSERT_EQ(folder.Run("--render gl --frames 600 --script " + kScript + " --trace " + gl, out), 0) << out;
    const std::string a = folder.dir.Read("none.jsonl"), b = folder.dir.Read("gl.jsonl");
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 600);
    EXPECT_TRUE(a == b) << "the traces part at byte "
                        << std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
}
