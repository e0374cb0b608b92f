// The cave temple under the game's collision rules: closed, walkable, with its
// trigger and torch faces where the game looks for them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content_helpers.h"

using namespace content_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A box on the floor plan, with both ends included, and the height of the floor inside it.
struct Region {
    const char* name;
    float x0, x1, z0, z1, floorY;
};

// Open floor where the player can stand, kept clear of torches, pillars and rubble.
const Region kRegions[] = {
    {"start cave", -230, 300, -340, 200, 0},      {"pit corridor", -540, -420, -40, 180, 0},
    {"ledge", -880, -600, -300, 400, 0},          {"pit floor", -1950, -950, -300, 100, -450},
    {"gallery", 200, 520, -1560, -540, 0},        {"hall corridor", -460, 120, -1410, -1190, 0},
    {"temple hall", -1750, -560, -2560, -740, 0},
};

// Six pillars stand in two rows of three; a point less than 140 from a centre on both axes is
// inside that pillar's square and is left out.
bool NearPillar(float x, float z) {
    for (float px : {-950.0f, -1850.0f})
        for (float pz : {-1050.0f, -1650.0f, -2250.0f})
            if (std::fabs(x - px) < 140 && std::fabs(z - pz) < 140) return true;
    return false;
}

struct Standing {
    float x, z, floorY;
    std::string where;
};

// Lays a grid of 97 by 89 over each region. The start cave, for example, gives x = -230, -133 ...
// 255 and z = -340, -251 ... 194, which is 6 x 7 = 42 points.
std::vector<Standing> StandingPoints() {
    std::vector<Standing> pts;
    for (const Region& r : kRegions)
        for (float x = r.x0; x <= r.x1; x += 97)
            for (float z = r.z0; z <= r.z1; z += 89)
                if (!NearPillar(x, z)) pts.push_back({x, z, r.floorY, r.name});
    // Each tread is 120 deep and 56.25 higher than the one before, and the point is at its middle:
    // k = 1 gives x = -1800 at height -393.75, k = 8 gives x = -960 at height 0, level with the
    // ledge.
    for (int k = 1; k <= 8; ++k)   // the stair treads
        for (float z : {200.0f, 310.0f, 420.0f})
            pts.push_back({-1860 + 120.0f * (k - 0.5f), z, -450 + 56.25f * k, "stair"});
    return pts;
}

// The three meshes are loaded once for the whole suite and shared through static pointers, so a
// test must not change them.
class ContentLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        level = new LoadedMesh(LoadSorted("Meshes/Tempio/Caverne.x"));
        trigger = new LoadedMesh(LoadSorted("Meshes/Tempio/Trigger/Trigg.x"));
        torches = new LoadedMesh(LoadSorted("Meshes/Tempio/Trigger/TriggLight.x"));
    }
    static void TearDownTestSuite() {
        delete level;
        delete trigger;
        delete torches;
        level = trigger = torches = nullptr;
    }
    // Gives the height of the first surface below the eye. A miss returns NAN, which fails every
    // EXPECT_NEAR because comparisons with NAN are false.
    static float FloorUnder(float x, float eyeY, float z) {
        IntersectResult h = Ray(*level->mesh, x, eyeY, z, 0, -1, 0);
        return h.hit ? eyeY - h.distance : NAN;
    }
    static LoadedMesh* level;
    static LoadedMesh* trigger;
    static LoadedMesh* torches;
};
LoadedMesh* ContentLevel::level = nullptr;
LoadedMesh* ContentLevel::trigger = nullptr;
LoadedMesh* ContentLevel::torches = nullptr;

TEST_F(ContentLevel, FitsSixteenBitIndicesAndNamesExistingTextures) {
    // The limit is the largest signed 16-bit value, stricter than unsigned 16-bit indices alone
    // would need.
    EXPECT_LT(level->mesh->GetNumVertices(), 32767u);
    EXPECT_GT(level->mesh->GetNumFaces(), 3000u);
    for (const LoadedMesh* m : {level, trigger, torches}) {
        for (const XMaterial& mat : m->materials) {
            // A material may have no texture; only a name that is given must lead to a file.
            if (!mat.textureFilename.empty()) {
                EXPECT_TRUE(FileExists(Dist() + "Textures/Caverne/" + mat.textureFilename)) << mat.textureFilename;
            }
        }
    }
}

TEST_F(ContentLevel, FloorAtZeroUnderTheStartAndSpawnPointsWithRoomAround) {
    const float points[3][2] = {{0, 0}, {-1460, -1950}, {-1260, -1150}};
    for (auto [x, z] : points) {
        EXPECT_NEAR(FloorUnder(x, 200, z), 0.0f, 0.01f) << x << "," << z;
        // Enemies turn away from walls closer than 200: leave them room to walk.
        for (int d = 0; d < 8; ++d) {
            double a = d * kPi / 4;
            IntersectResult h = Ray(*level->mesh, x, 120, z, float(std::cos(a)), 0, float(std::sin(a)));
            ASSERT_TRUE(h.hit);
            EXPECT_GT(h.distance, 200.0f) << x << "," << z << " direction " << d;
        }
    }
}

TEST_F(ContentLevel, IsClosedForKneeAndFloorRaysFromEveryStandingPoint) {
    int checked = 0;
    for (const Standing& p : StandingPoints()) {
        // The eye is 200 above the floor and the ray below leaves 80 under it, so 120 above the
        // floor. On the pit floor at -450 that means -250 and -330.
        float eye = p.floorY + 200;
        EXPECT_NEAR(FloorUnder(p.x, eye, p.z), p.floorY, 0.05f) << p.where << " " << p.x << "," << p.z;
        for (int d = 0; d < 16; ++d) {
            // The extra 0.013 radians turn the 16 rays off the exact axes and diagonals, where a
            // ray could run along a wall's plane.
            double a = d * kPi / 8 + 0.013;
            IntersectResult h = Ray(*level->mesh, p.x, eye - 80, p.z, float(std::cos(a)), 0, float(std::sin(a)));
            EXPECT_TRUE(h.hit) << p.where << " " << p.x << "," << p.z << " direction " << d;
            EXPECT_GT(h.distance, 30.0f) << p.where << " " << p.x << "," << p.z << " direction " << d;
        }
        // Looking up finds a ceiling too.
        EXPECT_TRUE(Ray(*level->mesh, p.x, eye, p.z, 0, 1, 0).hit) << p.where;
        ++checked;
    }
    // Keeps the test from passing on a list of points that has shrunk to little or nothing.
    EXPECT_GT(checked, 200);
}

// Walks a straight line in steps of 12 (the running step) the way the game's
// floor and wall rays see it; returns the floor heights met.
std::vector<float> Walk(const Mesh& level, float x0, float z0, float x1, float z1, float startFloor,
                        std::string* blockedAt) {
    std::vector<float> floors;
    // dx and dz form a unit vector, so s and the ray distances are in level units. Start and end
    // must differ, or len would be 0 and the division meaningless.
    float len = std::hypot(x1 - x0, z1 - z0), dx = (x1 - x0) / len, dz = (z1 - z0) / len;
    float floorY = startFloor;
    // The walk stops at the last multiple of 12 within the length: the first leg, 565.7 long, ends
    // at s = 564.
    for (float s = 0; s <= len; s += 12) {
        float x = x0 + dx * s, z = z0 + dz * s;
        // The ray starts 200 above the last floor found, so the walk follows steps up and down. A
        // surface rising more than 200 in one step would be above the start of the ray.
        IntersectResult down = Ray(level, x, floorY + 200, z, 0, -1, 0);
        if (!down.hit) {
            *blockedAt = "no floor at " + std::to_string(x) + "," + std::to_string(z);
            break;
        }
        // From the pit floor at -450, a hit at distance 143.75 gives -450 + 200 - 143.75 =
        // -393.75, the first tread.
        floorY = floorY + 200 - down.distance;
        floors.push_back(floorY);
        IntersectResult front = Ray(level, x, floorY + 120, z, dx, 0, dz);
        // A miss counts as blocked, since the level must be closed. A wall nearer than 60 blocks
        // too, except in the last 60 units, so a leg may end beside a wall.
        if (!front.hit || (front.distance < 60 && s + 60 < len)) {
            *blockedAt = "wall at " + std::to_string(x) + "," + std::to_string(z);
            break;
        }
    }
    return floors;
}

TEST_F(ContentLevel, PathsFromTheStartAreWalkableAndTheLedgeDropHurts) {
    struct Leg {
        float x0, z0, x1, z1, floor;
    };
    // The legs join up: from the start into the gallery, along it, then west through the corridor
    // into the temple hall.
    const Leg toHall[] = {{0, 0, 400, -400, 0}, {400, -400, 400, -1300, 0}, {400, -1300, -1300, -1300, 0}};
    for (const Leg& l : toHall) {
        std::string blocked;
        std::vector<float> floors = Walk(*level->mesh, l.x0, l.z0, l.x1, l.z1, l.floor, &blocked);
        EXPECT_EQ(blocked, "") << l.x0 << "," << l.z0 << " -> " << l.x1 << "," << l.z1;
        for (float f : floors) EXPECT_NEAR(f, 0.0f, 0.05f);
    }
    // Up the stair from the pit floor to the ledge: no step above 120 (so knee rays
    // pass over it) and never a fall.
    std::string blocked;
    std::vector<float> floors = Walk(*level->mesh, -1950, 300, -700, 300, -450, &blocked);
    EXPECT_EQ(blocked, "");
    ASSERT_FALSE(floors.empty());
    EXPECT_NEAR(floors.front(), -450.0f, 0.05f);
    EXPECT_NEAR(floors.back(), 0.0f, 0.05f);
    // The bound holds in both directions, and the stair's risers of 56.25 stay well under it.
    for (size_t i = 1; i < floors.size(); ++i) EXPECT_LE(std::fabs(floors[i] - floors[i - 1]), 120.0f);
    // Off the ledge: one drop in the damaging band 401..499.
    floors = Walk(*level->mesh, -200, 70, -1200, 70, 0, &blocked);
    // Finds the largest single descent between neighbouring samples. Going from the ledge at 0 to
    // the pit floor at -450 in one step gives 450.
    float biggest = 0;
    for (size_t i = 1; i < floors.size(); ++i) biggest = std::max(biggest, floors[i - 1] - floors[i]);
    // The drop is rounded before comparing, so 400.4 counts as 400 and fails, while 400.6 counts
    // as 401 and passes.
    EXPECT_GT(std::nearbyint(biggest), 400.0f);
    EXPECT_LT(std::nearbyint(biggest), 500.0f);
}

TEST_F(ContentLevel, TriggerZonesAreFacesFourFiveAndSixteenSeventeen) {
    struct Case {
        float x, z;
        uint32_t a, b;
    };
    // Walking west into the doorway of the hall, and west into the pit corridor.
    const Case cases[] = {{-445, -1300, 4, 5}, {-445, -1200, 4, 5}, {-425, 70, 16, 17}, {-425, -50, 16, 17}};
    for (const Case& c : cases) {
        IntersectResult h = Ray(*trigger->mesh, c.x, 120, c.z, -1, 0, 0);
        ASSERT_TRUE(h.hit) << c.x << "," << c.z;
        EXPECT_LT(h.distance, 60.0f);
        EXPECT_TRUE(h.faceIndex == c.a || h.faceIndex == c.b) << h.faceIndex;
    }
    // No other face of the trigger mesh is within reach of a walking ray.
    for (const Standing& p : StandingPoints())
        for (int d = 0; d < 16; ++d) {
            double a = d * kPi / 8;
            IntersectResult h =
                Ray(*trigger->mesh, p.x, p.floorY + 120, p.z, float(std::cos(a)), 0, float(std::sin(a)));
            // Trigger faces at 60 or farther are ignored here; only a nearer hit has to be one of
            // the four zone faces.
            if (h.hit && h.distance < 60) {
                EXPECT_TRUE(h.faceIndex == 4 || h.faceIndex == 5 || h.faceIndex == 16 || h.faceIndex == 17)
                    << p.where << " face " << h.faceIndex;
            }
        }
}

TEST_F(ContentLevel, TorchFacesAreHitWhenLookingAtATorchFromCloserThan200) {
    // fx and fz give a point at the torch, and nx and nz the unit direction from it back to the
    // viewer.
    struct Torch {
        float fx, fz, nx, nz;
        uint32_t a, b;
    };
    const Torch torchList[] = {{390, 190, -0.70710678f, -0.70710678f, 4, 5}, {585, -1015, -1, 0, 16, 17}};
    for (const Torch& t : torchList) {
        for (float back : {60.0f, 150.0f}) {
            // For the first torch, 60 back puts the eye at about x = 347.6, z = 147.6, and the ray
            // then looks along the reversed normal.
            float ex = t.fx + t.nx * back, ez = t.fz + t.nz * back;
            for (float lookY : {0.0f, 0.15f, -0.3f}) {
                IntersectResult h = Ray(*torches->mesh, ex, 200, ez, -t.nx, lookY, -t.nz);
                ASSERT_TRUE(h.hit) << t.fx << " back " << back;
                EXPECT_LT(h.distance, 200.0f);
                EXPECT_TRUE(h.faceIndex == t.a || h.faceIndex == t.b) << h.faceIndex;
            }
        }
        // From 260 away the torch is out of reach.
        IntersectResult far = Ray(*torches->mesh, t.fx + t.nx * 260, 200, t.fz + t.nz * 260, -t.nx, 0, -t.nz);
        // Both a miss and a hit at 200 or more pass, since either leaves the torch out of reach.
        EXPECT_FALSE(far.hit && far.distance < 200);
        // The fire bed sits in front of the level's wall, not inside it.
        IntersectResult wall = Ray(*level->mesh, t.fx, 230, t.fz, -t.nx, 0, -t.nz);
        ASSERT_TRUE(wall.hit);
        // Starting at the torch's point and going on in the viewing direction, the ray must travel
        // more than 25 before it meets the level.
        EXPECT_GT(wall.distance, 25.0f);
    }
}

}   // namespace
