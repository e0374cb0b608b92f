// The wave on the demo level, end to end through tarnix-replay: the doorway spawns the
// two, they wander together while left alone, walking up to them alerts them, and they
// strike until the player dies and the game ends.
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>
#include "support/replay_folder.h"

namespace {
struct TracedEnemy {
    std::string kind;
    double x = 0, y = 0, z = 0, heading = 0;
    bool removed = false, dying = false;
    long animStart = -1;
};

struct Frame {
    long frame = 0;
    double playerX = 0, playerZ = 0;
    long playerHealth = 0, deathFrames = 0;
    bool enemiesActive = false, ended = false, launcherStarted = false, zone0 = false;
    std::vector<TracedEnemy> enemies;
};

double Number(const std::string& s, const std::string& key) {
    auto at = s.find("\"" + key + "\":");
    return at == std::string::npos ? NAN : std::stod(s.substr(at + key.size() + 3));
}
bool Flag(const std::string& s, const std::string& key) {
    return s.find("\"" + key + "\":true") != std::string::npos;
}

Frame Parse(const std::string& line) {
    Frame f;
    const size_t list = line.find("\"enemies\":[");
    const std::string head = line.substr(0, list);
    // The list's closing bracket; ended and launcherStarted come after it.
    size_t close = list + 11;
    int depth = 0;
    for (; close < line.size(); ++close) {
        if (line[close] == '[' || line[close] == '{') ++depth;
        if (line[close] == ']' || line[close] == '}') {
            if (depth == 0) break;
            --depth;
        }
    }
    const std::string tail = line.substr(close);
    f.frame = long(Number(head, "frame"));
    f.playerX = Number(head, "playerX");
    f.playerZ = Number(head, "playerZ");
    f.playerHealth = long(Number(head, "playerHealth"));
    f.deathFrames = long(Number(head, "deathFrames"));
    f.enemiesActive = Flag(head, "enemiesActive");
    f.zone0 = head.find("\"triggerPassed\":[true") != std::string::npos;
    f.ended = Flag(tail, "ended");
    f.launcherStarted = Flag(tail, "launcherStarted");
    for (size_t at = line.find('{', list); at < close; at = line.find('{', at + 1)) {
        const std::string obj = line.substr(at, line.find('}', at) - at);
        TracedEnemy e;
        const size_t k = obj.find("\"kind\":\"") + 8;
        e.kind = obj.substr(k, obj.find('"', k) - k);
        const size_t p = obj.find("\"position\":[") + 12;
        std::sscanf(obj.c_str() + p, "%lf,%lf,%lf", &e.x, &e.y, &e.z);
        e.heading = Number(obj, "heading");
        e.removed = Flag(obj, "removed");
        e.dying = Flag(obj, "dying");
        e.animStart = long(Number(obj, "animStart"));
        f.enemies.push_back(e);
    }
    return f;
}

const TracedEnemy* Find(const Frame& f, const std::string& kind) {
    for (const TracedEnemy& e : f.enemies)
        if (e.kind == kind) return &e;
    return nullptr;
}
}   // namespace

TEST(DemoWave, TheDoorwaySpawnsTwoThatWanderThenHuntAndKillThePlayer) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Enemy/Uriel.avf")) GTEST_SKIP() << "no demo content";
    ReplayFolder folder;
    std::string out;
    const std::string trace = folder.dir.path() + "/wave.jsonl";
    const std::string script = std::string(TARNIX_SOURCE_DIR) + "/tests/enemies/wave_script.txt";
    ASSERT_EQ(folder.Run("--frames 2000 --script " + script + " --trace " + trace, out), 0) << out;
    std::vector<Frame> frames;
    std::istringstream in(folder.dir.Read("wave.jsonl"));
    for (std::string l; std::getline(in, l);) frames.push_back(Parse(l));
    ASSERT_FALSE(frames.empty());

    // The wave: the first frame with enemies, in the frame the doorway is passed.
    size_t spawn = 0;
    while (spawn < frames.size() && frames[spawn].enemies.empty()) ++spawn;
    ASSERT_LT(spawn, frames.size());
    const Frame& s = frames[spawn];
    EXPECT_TRUE(s.zone0);
    ASSERT_EQ(s.enemies.size(), 2u);
    const TracedEnemy* bones = Find(s, "Bones");
    const TracedEnemy* uriel = Find(s, "Uriel");
    ASSERT_TRUE(bones && uriel);
    EXPECT_NEAR(bones->x, -1460, 5);
    EXPECT_NEAR(bones->y, 200, 1);
    EXPECT_NEAR(bones->z, -1950, 5);
    EXPECT_NEAR(uriel->x, -1260, 5);
    EXPECT_NEAR(uriel->y, 200, 1);
    EXPECT_NEAR(uriel->z, -1150, 5);
    EXPECT_FALSE(s.enemiesActive);
    EXPECT_EQ(bones->animStart, 0);
    EXPECT_EQ(uriel->animStart, 0);

    // Left alone they wander, turning a quarter together every 31 frames.
    size_t alert = spawn;
    while (alert < frames.size() && !frames[alert].enemiesActive) ++alert;
    ASSERT_LT(alert, frames.size());
    ASSERT_GT(alert - spawn, 200u);
    int turns = 0;
    for (size_t i = spawn + 1; i < alert; ++i) {
        const double du = Find(frames[i], "Uriel")->heading - Find(frames[i - 1], "Uriel")->heading;
        const double db = Find(frames[i], "Bones")->heading - Find(frames[i - 1], "Bones")->heading;
        ASSERT_EQ(du, db) << frames[i].frame;
        ASSERT_TRUE(du == 0 || du == 90) << frames[i].frame;
        turns += du == 90;
    }
    EXPECT_GE(turns, 6);
    // Walking up to them is what alerted them.
    const Frame& a = frames[alert];
    const TracedEnemy* near = Find(a, "Uriel");
    EXPECT_LT(std::hypot(a.playerX - near->x, a.playerZ - near->z), 600);
    EXPECT_NE(frames[alert - 1].playerX, frames[alert].playerX);

    // They close in and strike, ten at a time, until the player dies; 200 frames later the
    // game ends and the launcher would start.
    long health = 100;
    size_t death = alert;
    for (; death < frames.size() && frames[death].playerHealth >= 1; ++death) {
        const long h = frames[death].playerHealth;
        EXPECT_EQ((health - h) % 10, 0) << frames[death].frame;
        health = h;
    }
    ASSERT_LT(death, frames.size());
    const Frame& last = frames.back();
    EXPECT_TRUE(last.ended);
    EXPECT_TRUE(last.launcherStarted);
    EXPECT_EQ(last.deathFrames, 201);
    EXPECT_EQ(last.frame - frames[death].frame, 201);   // the fatal strike comes after the frame's own work
    for (const TracedEnemy& e : last.enemies) EXPECT_FALSE(e.removed) << e.kind;
}
