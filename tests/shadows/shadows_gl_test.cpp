// The shadow routines on the GL device, against a count worked out ray by ray: a
// floor seen from above, enemy triangles over it and the game's fixed light.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "game/frame/frame.h"
#include "game/graphics/graphics.h"
#include "game/shadows/eye_volume.h"
#include "game/shadows/shadows.h"
#include "game/world/world.h"
#include "gl/gl_test_support.h"
#include "support/demo_level_gl.h"
#include "shadow_fixture.h"

namespace {

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Of(const Vector3& v) { return {v.x, v.y, v.z}; }

// Ray parameter of the hit with triangle abc, or -1.
double Hit(V3 o, V3 d, V3 a, V3 b, V3 c) {
    const V3 e1 = b - a, e2 = c - a, p = Cross(d, e2);
    const double det = Dot(e1, p);
    if (std::fabs(det) < 1e-12) return -1;
    const V3 s = o - a;
    const double u = Dot(s, p) / det;
    const V3 q = Cross(s, e1);
    const double v = Dot(d, q) / det;
    if (u < 0 || v < 0 || u + v > 1) return -1;
    return Dot(e2, q) / det;
}

struct Tri {
    V3 a, b, c;
};

// The camera of the pictures: straight down from `eye`, 50 degrees, square.
struct Camera {
    V3 eye;
    V3 xAxis{1, 0, 0}, yAxis{0, 0, 1}, zAxis{0, -1, 0};
    double scale = 1.0 / std::tan(50.0 * 3.14159265358979 / 360.0);
    int size = 64;

    struct Screen {
        double x, y;
    };
    Screen Project(V3 p) const {
        const V3 v = p - eye;
        const double z = Dot(v, zAxis);
        return {(Dot(v, xAxis) * scale / z + 1) / 2 * size, (1 - Dot(v, yAxis) * scale / z) / 2 * size};
    }
    V3 Ray(int px, int py) const {
        const double nx = (px + 0.5) / size * 2 - 1, ny = 1 - (py + 0.5) / size * 2;
        return xAxis * (nx / scale) + yAxis * (ny / scale) + zAxis;
    }
};

double EdgeDistance(Camera::Screen p, Camera::Screen a, Camera::Screen b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len < 1e-9) return std::hypot(p.x - a.x, p.y - a.y);
    const double t = std::max(0.0, std::min(1.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len)));
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

struct ShadowsGlTest : GlTest {
    TestGame t;
    Game& g = t.g();
    Camera cam;

    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        UseBuiltKernels(g);
        g.engine.device = std::move(dev);
        g.shadows.lightVector = {8500, 1500, 5500};
        MakeLevel();
    }

    // The frame with its shadows, drawn the plain way and clipped; the two must agree
    // to the byte, and the clipped one must have been clipped.
    Image Shoot(bool drawEnemies) {
        g.shadows.plainFill = true;
        DrawScene(drawEnemies);
        DrawShadows(g);
        DarkenShadows(g);
        const Image plain = d().ReadFrame();
        g.shadows.plainFill = false;
        DrawScene(drawEnemies);
        ShadowClip clip;
        EXPECT_TRUE(PrepareShadowClip(g, clip));
        DrawShadows(g);
        const Rect r = g.shadows.darkenRect;
        EXPECT_LT(static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top), int64_t{cam.size} * cam.size)
            << "nothing was clipped";
        DarkenShadows(g);
        const Image img = Frame();
        EXPECT_TRUE(img.rgba == plain.rgba) << "the clipped frame differs from the plain one";
        return img;
    }
    Device& d() { return g.device(); }
    Image Frame() {
        Image img = d().ReadFrame();
        // TARNIX_TEST_SHOTS=DIR keeps each test's picture, to look at.
        if (const char* dir = std::getenv("TARNIX_TEST_SHOTS")) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            stbi_write_png((std::string(dir) + "/" + name + ".png").c_str(), img.width, img.height, 4,
                           img.rgba.data(), img.width * 4);
        }
        return img;
    }

    void Look(V3 eye) {
        cam.eye = eye;
        const Vector3 e{float(eye.x), float(eye.y), float(eye.z)};
        g.engine.viewMatrix = MatrixLookAtLH(e, {e.x, 0, e.z}, {0, 0, 1});
        g.engine.projectionMatrix = MatrixPerspectiveFovLH(50.0f * 3.14159265f / 180, 1.0f, 10.0f, 50000.0f);
        d().SetTransform(TransformType::View, g.engine.viewMatrix);
        d().SetTransform(TransformType::Projection, g.engine.projectionMatrix);
    }

    // The level: a white floor at y = 0 and, out of sight over the eye, a ceiling.
    void MakeLevel() {
        auto m = std::make_shared<Mesh>();
        const float s = 20000;
        auto quad = [&](float y) {
            const uint16_t b = static_cast<uint16_t>(m->vertices.size());
            for (auto [x, z] : {std::pair{-s, s}, {s, s}, {-s, -s}, {s, -s}})
                m->vertices.push_back({x, y, z, 0, 1, 0, 0, 0});
            m->indices.insert(m->indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1),
                                                 uint16_t(b + 3), uint16_t(b + 2)});
            m->attributes.insert(m->attributes.end(), {0, 0});
        };
        quad(0);
        quad(3000);
        m->device = &d();
        g.world.levelMesh.mesh = m;
        g.world.levelMesh.materialCount = 1;
    }

    // The frame's scene: the level and, when asked, the enemies in grey.
    void DrawScene(bool drawEnemies) {
        d().Clear(7, 0, 1.0f, 0);
        d().SetRenderState(RenderState::ZEnable, 1);
        d().SetRenderState(RenderState::AlphaBlendEnable, 1);
        d().SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d().SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d().SetRenderState(RenderState::CullMode, Cull::None);
        Material m;
        m.emissive = {1, 1, 1, 1};
        m.diffuse = {0, 0, 0, 1};
        d().SetMaterial(m);
        g.world.levelMesh.mesh->DrawSubset(0);
        d().SetVertexShader(Fvf::Mesh);
        if (drawEnemies) {
            m.emissive = {0.25f, 0.25f, 0.25f, 1};
            d().SetMaterial(m);
            for (const EnemyTable& k : g.enemies.kinds)
                for (int i = 0; i < k.enemyCount; ++i)
                    if (!k.instances[i].removed && k.instanceMesh[i].mesh) {
                        const Mesh& mesh = *k.instanceMesh[i].mesh;
                        d().DrawPrimitiveUP(PrimitiveType::TriangleList, mesh.GetNumFaces(), mesh.vertices.data(),
                                            sizeof(MeshVertex));
                    }
        }
        // The game culls counter-clockwise faces everywhere.
        d().SetRenderState(RenderState::CullMode, Cull::CCW);
    }

    struct Expected {
        std::vector<int> count;     // stencil count per pixel, before wrapping
        std::vector<bool> unsure;   // too near an edge or a depth tie to call
    };

    // Counts, pixel by pixel, the volume faces in front of the scene: +1 for faces that
    // are clockwise on screen (drawn by the first pass), -1 for the others.
    Expected Count(const std::vector<Tri>& volume, const std::vector<Tri>& occluders) const {
        Expected e;
        const int n = cam.size;
        e.count.assign(n * n, 0);
        e.unsure.assign(n * n, false);
        for (int py = 0; py < n; ++py)
            for (int px = 0; px < n; ++px) {
                const int k = py * n + px;
                const V3 dir = cam.Ray(px, py);
                const Camera::Screen c{px + 0.5, py + 0.5};
                double scene = -cam.eye.y / dir.y;   // the floor
                for (const Tri& o : occluders) {
                    const double h = Hit(cam.eye, dir, o.a, o.b, o.c);
                    if (h > 0 && h < scene) scene = h;
                    const auto A = cam.Project(o.a), B = cam.Project(o.b), C = cam.Project(o.c);
                    if (std::min({EdgeDistance(c, A, B), EdgeDistance(c, B, C), EdgeDistance(c, C, A)}) < 1.0)
                        e.unsure[k] = true;
                }
                for (const Tri& v : volume) {
                    const auto A = cam.Project(v.a), B = cam.Project(v.b), C = cam.Project(v.c);
                    const double area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
                    if (std::fabs(area) < 1e-6) continue;   // edge-on: no pixels
                    if (std::min({EdgeDistance(c, A, B), EdgeDistance(c, B, C), EdgeDistance(c, C, A)}) < 1.0)
                        e.unsure[k] = true;
                    const double h = Hit(cam.eye, dir, v.a, v.b, v.c);
                    if (h <= 0) continue;
                    if (std::fabs(h - scene) < 1e-3 * scene) e.unsure[k] = true;
                    if (h <= scene) e.count[k] += area > 0 ? 1 : -1;
                }
            }
        return e;
    }

    // The volume DrawShadows built last, as triangles.
    std::vector<Tri> LastVolume() const {
        std::vector<Tri> out;
        const auto& v = g.shadows.shadowVolumeVertices;
        for (int i = 0; i + 2 < g.shadows.shadowVolumeUpper; i += 3)
            out.push_back({Of(v[i]), Of(v[i + 1]), Of(v[i + 2])});
        return out;
    }

    // Every pixel that can be called is darkened exactly when its count is not 0 in
    // eight bits; returns how many were checked.
    int CheckAgainst(const Expected& e, const Image& img, int* darkened = nullptr) {
        int checked = 0, dark = 0;
        for (int py = 0; py < cam.size; ++py)
            for (int px = 0; px < cam.size; ++px) {
                const int k = py * cam.size + px;
                if (e.unsure[k]) continue;
                ++checked;
                const bool shadowed = (e.count[k] & 0xFF) != 0;
                const Px p = At(img, px, py);
                if (p.r < 100) continue;   // an enemy, in grey; the floor is white or half white
                dark += shadowed;
                EXPECT_TRUE(Near(img, px, py, shadowed ? 128 : 255, shadowed ? 128 : 255, shadowed ? 128 : 255))
                    << "count " << e.count[k];
            }
        if (darkened) *darkened = dark;
        return checked;
    }
};

std::vector<Tri> Tris(const Mesh& m) {
    std::vector<Tri> out;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const MeshVertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                         &c = m.vertices[m.indices[i + 2]];
        out.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}});
    }
    return out;
}

}   // namespace

TEST_F(ShadowsGlTest, ATriangleAcrossTheLightDarkensTheFloorBehindItAndNothingElse) {
    // The shadow of a triangle at height 100 falls 100/1500 of the light vector away.
    MeshPtr tri = TriangleMesh({FacingAway(0, 0, 600, 100)});
    Place(g, EnemyKind::Bones, 0, tri);
    InitShadows(g);
    Look({-367, 1200, -167});
    const Image img = Shoot(true);
    // The floor points inside the triangle moved by -light * 100 / 1500.
    const V3 shift = V3{-8500, -1500, -5500} * (100.0 / 1500);
    std::vector<Tri> shadow;
    for (const Tri& s : Tris(*tri)) shadow.push_back({s.a + shift, s.b + shift, s.c + shift});
    int darkened = 0, inShadow = 0;
    const Expected e = Count(LastVolume(), Tris(*tri));
    for (int py = 0; py < cam.size; ++py)
        for (int px = 0; px < cam.size; ++px) {
            const int k = py * cam.size + px;
            if (e.unsure[k]) continue;
            const V3 dir = cam.Ray(px, py);
            const V3 onFloor = cam.eye + dir * (-cam.eye.y / dir.y);
            const bool behind =
                Hit(onFloor + V3{0, 10, 0}, V3{0, -1, 0}, shadow[0].a, shadow[0].b, shadow[0].c) > 0;
            inShadow += behind;
            EXPECT_EQ((e.count[k] & 0xFF) != 0, behind) << "pixel " << px << "," << py;
        }
    EXPECT_GT(CheckAgainst(e, img, &darkened), 3000);
    EXPECT_GT(inShadow, 300);
    EXPECT_EQ(darkened, inShadow);
}

TEST_F(ShadowsGlTest, ARemovedInstanceCastsNone) {
    // The removed one's shadow would fall beside the live one's, inside the picture.
    MeshPtr gone = TriangleMesh({FacingAway(-600, 300, 600, 100)});
    MeshPtr live = TriangleMesh({FacingAway(0, 0, 600, 100)});
    Place(g, EnemyKind::Uriel, 0, gone, /*removed=*/true);
    Place(g, EnemyKind::Uriel, 1, live);
    InitShadows(g);
    Look({-367, 1200, -167});
    const Image img = Shoot(true);
    std::vector<Tri> occluders = Tris(*live);
    int darkened = 0;
    EXPECT_GT(CheckAgainst(Count(LastVolume(), occluders), img, &darkened), 3000);
    EXPECT_GT(darkened, 300);
}

TEST_F(ShadowsGlTest, ACountBelowZeroWrapsAndIsDarkenedToo) {
    // Nothing is drawn where the triangle is, so looking down through it the volume is
    // entered without a face and left through one: those pixels count -1, that is 255.
    MeshPtr tri = TriangleMesh({FacingAway(0, 0, 600, 100)});
    Place(g, EnemyKind::Head, 0, tri);
    InitShadows(g);
    Look({200, 1200, 200});
    const Image img = Shoot(false);
    const Expected e = Count(LastVolume(), {});
    int below = 0, above = 0;
    for (size_t k = 0; k < e.count.size(); ++k) {
        if (e.unsure[k]) continue;
        below += e.count[k] < 0;
        above += e.count[k] > 0;
    }
    EXPECT_GT(below, 100);
    EXPECT_GT(above, 100);
    int darkened = 0;
    EXPECT_GT(CheckAgainst(e, img, &darkened), 3000);
    EXPECT_EQ(darkened, below + above);
}

// ---------------------------------------------------------------------------
// The eye inside a volume, or at its edge: each frame against the same frame drawn
// without shadows, pixel by pixel against where the light is truly blocked.

namespace {

struct EyeCase {
    const char* name;
    std::vector<std::array<float, 4>> triangles;   // FacingAway(x, z, size, h), one kind each
    EyeStand stand;                                // how the first volume stands to the eye
};

// The eye stands at (0, 1200, 0) looking down, its near plane 10 below it. Every
// triangle is out of sight above the eye (or just beside it), and each one's shadow on
// the floor ends along x + z = bound across the middle of the picture.
const EyeCase kEyeCases[] = {
    // Between the eye and the light: the eye in its shadow.
    {"InOne", {{-1000, -1000, 14134, 1300}}, EyeStand::Holding},
    {"InTwo", {{-1000, -1000, 14134, 1300}, {-1000, -1000, 14434, 1300}}, EyeStand::Holding},
    // A side of the volume through the middle of the near plane, the eye just outside.
    {"SideThroughTheNearPlane", {{623.33f, -1000, 12510.67f, 1300}}, EyeStand::Reaching},
    // The figure right over the eye, as when it walks onto the player.
    {"FigureAtTheEye", {{-1000, -1000, 13247, 1205}}, EyeStand::Reaching},
};

}   // namespace

TEST_F(ShadowsGlTest, FromInsideOrAtTheEdgeOfAVolumeOnlyTrueShadowsAreDarkened) {
    const uint8_t kinds[] = {EnemyKind::Uriel, EnemyKind::Bones, EnemyKind::Head};
    for (const EyeCase& c : kEyeCases) {
        SCOPED_TRACE(c.name);
        for (EnemyTable& table : g.enemies.kinds) table.enemyCount = 0;
        std::vector<Tri> occluders;
        for (size_t k = 0; k < c.triangles.size(); ++k) {
            const auto& q = c.triangles[k];
            MeshPtr tri = TriangleMesh({FacingAway(q[0], q[1], q[2], q[3])});
            for (const Tri& o : Tris(*tri)) occluders.push_back(o);
            Place(g, kinds[k], 0, tri);
        }
        InitShadows(g);
        Look({0, 1200, 0});
        const std::vector<MeshVertex>& first = g.enemies.kinds[kinds[0]].instanceMesh[0].mesh->vertices;
        int32_t i0 = 0, i1 = 1, i2 = 2;
        g.shadows.plainFill = true;
        DrawScene(true);
        DrawShadows(g);
        DarkenShadows(g);
        const Image plain = d().ReadFrame();
        {
            // How the first triangle's volume stands, built as the kernel builds it.
            const Tri& o = occluders[0];
            const Vector3 L = g.shadows.lightVector;
            std::vector<Vector3> volume;
            for (auto [a, b] : {std::pair{o.a, o.b}, {o.b, o.c}, {o.c, o.a}}) {
                const Vector3 A{float(a.x), float(a.y), float(a.z)}, B{float(b.x), float(b.y), float(b.z)};
                const Vector3 AL{A.x - L.x, A.y - L.y, A.z - L.z}, BL{B.x - L.x, B.y - L.y, B.z - L.z};
                volume.insert(volume.end(), {A, B, AL, B, BL, AL});
            }
            const VolumeSource src{first.data(), 3, &i0, &i1, &i2, 1, L, volume.data(), 3};
            EXPECT_EQ(int(StandAtEye(g.shadows.eyeView, src).stand), int(c.stand));
        }
        g.shadows.plainFill = false;
        DrawScene(true);
        DrawShadows(g);
        DarkenShadows(g);
        const Image img = Frame();
        EXPECT_TRUE(img.rgba == plain.rgba) << "the clipped frame differs from the plain one";
        DrawScene(true);
        const Image bare = d().ReadFrame();

        // The floor under pixel (px + ox, py + oy) is in shadow when the way from it to
        // the light crosses a triangle within the light vector's length.
        const V3 light = Of(g.shadows.lightVector);
        auto shadowed = [&](double px, double py) {
            const double nx = px / cam.size * 2 - 1, ny = 1 - py / cam.size * 2;
            const V3 dir = cam.xAxis * (nx / cam.scale) + cam.yAxis * (ny / cam.scale) + cam.zAxis;
            const V3 floor = cam.eye + dir * (-cam.eye.y / dir.y);
            for (const Tri& o : occluders) {
                const double h = Hit(floor, light, o.a, o.b, o.c);
                if (h > 0 && h <= 1) return true;
            }
            return false;
        };
        int dark = 0, lit = 0;
        for (int py = 0; py < cam.size; ++py)
            for (int px = 0; px < cam.size; ++px) {
                const Px a = At(img, px, py), b = At(bare, px, py);
                ASSERT_TRUE(a.r <= b.r && a.g <= b.g && a.b <= b.b) << "brighter at " << px << "," << py;
                const bool s = shadowed(px + 0.5, py + 0.5);
                bool sure = true;
                for (auto [ox, oy] : {std::pair{-1.0, 0.0}, {1.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}})
                    sure = sure && shadowed(px + 0.5 + ox, py + 0.5 + oy) == s;
                if (!sure) continue;
                ASSERT_TRUE(Near(bare, px, py, 255, 255, 255)) << px << "," << py;
                if (s) {
                    ++dark;
                    ASSERT_TRUE(Near(img, px, py, 128, 128, 128)) << "not darkened at " << px << "," << py;
                } else {
                    ++lit;
                    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "darkened at " << px << "," << py;
                }
            }
        EXPECT_GT(dark, 800);
        EXPECT_GT(lit, 800);
    }
}

// ---------------------------------------------------------------------------
// The demo level: the real start-up on the GL device at 1024 x 768, thirty enemies
// over the temple hall, frames from several places drawn the plain way and clipped.

namespace {

struct DemoLevelShadows : DemoLevelGlTest {
    void Spread(int n) {
        Game& g = *game;
        for (EnemyTable& t : g.enemies.kinds) t.enemyCount = 0;
        const char* kinds[] = {"Uriel", "Head", "Bones"};
        int placed = 0;
        for (int k = 0; k < 3; ++k) {
            const int count = n / 3 + (k < n % 3 ? 1 : 0);
            if (count) SpawnEnemies(g, kinds[k], -1460, 0, -1950, static_cast<uint8_t>(count));
            for (int i = 0; i < count; ++i, ++placed) {
                Vector3& p = g.enemies.kinds[k].instances[i].position;
                p.x = -1700.0f + 180.0f * static_cast<float>(placed % 5);
                p.z = -2400.0f + 250.0f * static_cast<float>(placed / 5);
            }
        }
    }

    void Stand(float x, float z, float yaw, float lookUp) {
        PlayerState& p = game->player;
        p.playerX = x;
        p.playerZ = z;
        p.playerY = 200;
        p.yaw = yaw;
        p.lookDeltaX = static_cast<float>(std::cos(yaw * kDegToRad));
        p.lookDeltaZ = static_cast<float>(std::sin(yaw * kDegToRad));
        p.lookTargetY = p.playerY + lookUp;
        game->world.floorY = 0;
    }

    // The next frame drawn twice from the same state, plain and clipped; what drawing
    // moves (enemies, their vertices, the flames, the random sequence) is put back
    // between the two. Returns how much of the screen the clipped quad covered.
    double CompareNextFrame() {
        Game& g = *game;
        RunFrame(g);   // the eye and the enemies where this frame puts them
        const EnemyTables enemies = g.enemies;
        std::vector<std::vector<MeshVertex>> vertices;
        for (const EnemyTable& t : g.enemies.kinds)
            for (const MeshRecord& r : t.instanceMesh)
                vertices.push_back(r.mesh ? r.mesh->vertices : std::vector<MeshVertex>{});
        const Fires fires = g.fires;
        const Random random = g.random;
        const PlayerState player = g.player;
        auto restore = [&] {
            g.enemies = enemies;
            size_t k = 0;
            for (EnemyTable& t : g.enemies.kinds)
                for (MeshRecord& r : t.instanceMesh) {
                    if (r.mesh) {
                        r.mesh->vertices = vertices[k];
                        r.mesh->MarkVerticesChanged();
                    }
                    ++k;
                }
            g.fires = fires;
            g.random = random;
            g.player = player;
        };
        g.settings.volumetricShadows = true;
        g.shadows.plainFill = true;
        RenderFrame(g);
        const Image plain = g.device().ReadFrame();
        restore();
        g.shadows.plainFill = false;
        ShadowClip clip;
        EXPECT_TRUE(PrepareShadowClip(g, clip)) << "the clipped path was not taken";
        RenderFrame(g);
        const Image clipped = g.device().ReadFrame();
        EXPECT_EQ(plain.width, 1024);
        EXPECT_TRUE(plain.rgba == clipped.rgba) << "the clipped frame differs from the plain one";
        if (plain.rgba != clipped.rgba && std::getenv("TARNIX_TEST_SHOTS")) {
            static int n = 0;
            const std::string base = std::string(std::getenv("TARNIX_TEST_SHOTS")) + "/demo" + std::to_string(n++);
            stbi_write_png((base + "-plain.png").c_str(), 1024, 768, 4, plain.rgba.data(), 4096);
            stbi_write_png((base + "-clipped.png").c_str(), 1024, 768, 4, clipped.rgba.data(), 4096);
            int count = 0, x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
            Image d = plain;
            for (int i = 0; i < 1024 * 768; ++i) {
                const bool same = std::equal(&plain.rgba[i * 4], &plain.rgba[i * 4 + 3], &clipped.rgba[i * 4]);
                d.rgba[i * 4] = d.rgba[i * 4 + 1] = d.rgba[i * 4 + 2] = same ? 0 : 255;
                if (!same) {
                    ++count;
                    x0 = std::min(x0, i % 1024);
                    x1 = std::max(x1, i % 1024);
                    y0 = std::min(y0, i / 1024);
                    y1 = std::max(y1, i / 1024);
                }
            }
            stbi_write_png((base + "-diff.png").c_str(), 1024, 768, 4, d.rgba.data(), 4096);
            ADD_FAILURE() << count << " pixels differ in " << x0 << "," << y0 << " - " << x1 << "," << y1
                          << "; rect " << g.shadows.darkenRect.left << "," << g.shadows.darkenRect.top << " - "
                          << g.shadows.darkenRect.right << "," << g.shadows.darkenRect.bottom;
        }
        const Rect& r = g.shadows.darkenRect;
        return IsEmpty(r) ? 0.0 : double(r.right - r.left) * (r.bottom - r.top) / (1024.0 * 768.0);
    }
};

}   // namespace

TEST_F(DemoLevelShadows, ClippedFramesAreThePlainFramesToTheByte) {
    struct View {
        float x, z, yaw, lookUp;
        int instances;
    };
    const View views[] = {
        {-1938, -1942, 25, -0.25f, 2},    // the docs picture: Uriel and Bones, the light ahead
        {-1938, -1942, 25, -0.25f, 30},   // the horde's shadows running at the eye
        {-700, -1000, 215, -0.15f, 30},   // the light behind: volumes running away
        {-1350, -2550, 90, -0.15f, 30},   // across the light, down the aisle
        {-150, -1300, 180, 0.0f, 10},     // from the doorway into the hall
        {0, 0, -90, 0.0f, 30},            // the start cave, the wave out of sight
    };
    double smallest = 1;
    for (const View& v : views) {
        SCOPED_TRACE(::testing::Message() << "view at " << v.x << "," << v.z << " with " << v.instances);
        Spread(v.instances);
        Stand(v.x, v.z, v.yaw, v.lookUp);
        for (int f = 0; f < 2; ++f) smallest = std::min(smallest, CompareNextFrame());
    }
    EXPECT_LT(smallest, 0.9) << "no frame was clipped at all";
}

TEST_F(DemoLevelShadows, AnEnemyAsCloseAsItComesDarkensOnlyWhereItsShadowFalls) {
    // Uriel 100 from the eye towards the light (as near as a hunter comes), walking on
    // the spot: the eye is in its shadow or at its edge. Each frame against the same
    // frame without shadows: never brighter, and darkened only on a part of the screen
    // (inverted, it would be nearly all of it).
    Game& g = *game;
    Spread(1);
    const double toLight = std::atan2(5500.0, 8500.0);
    const float x = -1500, z = -1700;
    Vector3& p = g.enemies.kinds[EnemyKind::Uriel].instances[0].position;
    p.x = static_cast<float>(x + 100 * std::cos(toLight));
    p.z = static_cast<float>(z + 100 * std::sin(toLight));
    g.enemies.kinds[EnemyKind::Uriel].instances[0].heading = static_cast<float>(toLight / kDegToRad + 180);
    int atTheEye = 0;
    for (float yaw : {213.0f, 180.0f, 250.0f, 123.0f, 303.0f, 33.0f}) {
        Stand(x, z, yaw, -0.1f);
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(::testing::Message() << "yaw " << yaw << " frame " << f);
            RunFrame(g);
            const EnemyTables enemies = g.enemies;
            const MeshPtr& mesh = g.enemies.kinds[EnemyKind::Uriel].instanceMesh[0].mesh;
            const std::vector<MeshVertex> vertices = mesh->vertices;
            const Fires fires = g.fires;
            const Random random = g.random;
            const PlayerState player = g.player;
            g.settings.volumetricShadows = true;
            RenderFrame(g);
            const Image on = g.device().ReadFrame();
            atTheEye += g.shadows.darkenWhole ? 1 : 0;
            g.enemies = enemies;
            mesh->vertices = vertices;
            mesh->MarkVerticesChanged();
            g.fires = fires;
            g.random = random;
            g.player = player;
            g.settings.volumetricShadows = false;
            RenderFrame(g);
            const Image off = g.device().ReadFrame();
            ASSERT_EQ(on.rgba.size(), off.rgba.size());
            int darker = 0;
            for (size_t i = 0; i < on.rgba.size(); i += 4) {
                ASSERT_TRUE(on.rgba[i] <= off.rgba[i] && on.rgba[i + 1] <= off.rgba[i + 1] &&
                            on.rgba[i + 2] <= off.rgba[i + 2])
                    << "brighter at pixel " << i / 4;
                darker += on.rgba[i] != off.rgba[i] || on.rgba[i + 1] != off.rgba[i + 1] ||
                          on.rgba[i + 2] != off.rgba[i + 2];
            }
            // Facing it (33), its own dark side fills half the screen and is in shadow too.
            if (yaw != 33.0f) { EXPECT_LT(darker, 1024 * 768 * 3 / 10); }
        }
    }
    EXPECT_GT(atTheEye, 3) << "the eye was never inside the volume or at its edge";
}
