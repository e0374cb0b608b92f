// The shadow routines on the GL device, against a count worked out ray by ray: a
// floor seen from above, enemy triangles over it and the game's fixed light.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "game/shadows/shadows.h"
#include "gl/gl_test_support.h"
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
        d().SetTransform(TransformType::View, MatrixLookAtLH(e, {e.x, 0, e.z}, {0, 0, 1}));
        d().SetTransform(TransformType::Projection,
                         MatrixPerspectiveFovLH(50.0f * 3.14159265f / 180, 1.0f, 10.0f, 50000.0f));
    }

    // The frame's scene: a white floor at y = 0 and, when asked, the enemies in grey.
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
        const float s = 20000;
        MeshVertex floor[6] = {{-s, 0, s, 0, 1, 0, 0, 0}, {s, 0, s, 0, 1, 0, 0, 0}, {-s, 0, -s, 0, 1, 0, 0, 0},
                               {s, 0, s, 0, 1, 0, 0, 0}, {s, 0, -s, 0, 1, 0, 0, 0}, {-s, 0, -s, 0, 1, 0, 0, 0}};
        d().SetVertexShader(Fvf::Mesh);
        d().DrawPrimitiveUP(PrimitiveType::TriangleList, 2, floor, sizeof(MeshVertex));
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
        std::vector<int> count;      // stencil count per pixel, before wrapping
        std::vector<bool> unsure;    // too near an edge or a depth tie to call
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

}  // namespace

TEST_F(ShadowsGlTest, ATriangleAcrossTheLightDarkensTheFloorBehindItAndNothingElse) {
    // The shadow of a triangle at height 100 falls 100/1500 of the light vector away.
    MeshPtr tri = TriangleMesh({FacingAway(0, 0, 600, 100)});
    Place(g, EnemyKind::Bones, 0, tri);
    InitShadows(g);
    Look({-367, 1200, -167});
    DrawScene(true);
    DrawShadows(g);
    DarkenShadows(g);
    const Image img = Frame();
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
            const bool behind = Hit(onFloor + V3{0, 10, 0}, V3{0, -1, 0}, shadow[0].a, shadow[0].b, shadow[0].c) > 0;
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
    DrawScene(true);
    DrawShadows(g);
    DarkenShadows(g);
    std::vector<Tri> occluders = Tris(*live);
    int darkened = 0;
    EXPECT_GT(CheckAgainst(Count(LastVolume(), occluders), Frame(), &darkened), 3000);
    EXPECT_GT(darkened, 300);
}

TEST_F(ShadowsGlTest, ACountBelowZeroWrapsAndIsDarkenedToo) {
    // Nothing is drawn where the triangle is, so looking down through it the volume is
    // entered without a face and left through one: those pixels count -1, that is 255.
    MeshPtr tri = TriangleMesh({FacingAway(0, 0, 600, 100)});
    Place(g, EnemyKind::Head, 0, tri);
    InitShadows(g);
    Look({200, 1200, 200});
    DrawScene(false);
    DrawShadows(g);
    DarkenShadows(g);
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
    EXPECT_GT(CheckAgainst(e, Frame(), &darkened), 3000);
    EXPECT_EQ(darkened, below + above);
}
