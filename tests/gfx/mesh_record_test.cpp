// LoadMeshRecord, OptimizeMesh and LoadTexture on a test game with a recording device.
#include <gtest/gtest.h>
#include <functional>
#include <sys/resource.h>
#include <memory>
#include "game/frame/errors.h"
#include "game/frame/game.h"
#include "game/world/mesh_record.h"
#include "support/test_game.h"

namespace {

// An uncompressed 2 x 2 true-colour TGA.
std::string Tga() {
    std::string t(18, '\0');
    t[2] = 2;
    // Width and height are little-endian 16-bit fields at bytes 12 and 14, so their high bytes at
    // 13 and 15 stay zero.
    t[12] = 2;
    t[14] = 2;
    t[16] = 32;
    // Four pixels of four bytes in blue, green, red, alpha order make 16 bytes after the 18-byte
    // header.
    for (int i = 0; i < 4; ++i) t += std::string("\x10\x20\x30\xFF", 4);
    return t;
}

// Writes colour, power, specular and emissive in the order the .x format fixes. `rgba` comes
// without its closing separators, which are added here. A null `texture` leaves out the
// TextureFilename block, and the tests then expect an empty texture entry for that material.
std::string Material(const char* rgba, const char* texture) {
    std::string m = std::string("  Material {\n   ") + rgba + ";;\n   5.0;\n   0.1;0.2;0.3;;\n   0;0;0;;\n";
    if (texture) m += std::string("   TextureFilename { \"") + texture + "\"; }\n";
    return m + "  }\n";
}

// Four faces on materials 2, 0, 1, 0; materials name `textures` (null: none).
std::string Model(const char* t0, const char* t1, const char* t2) {
    return std::string("xof 0303txt 0032\nMesh {\n 6; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;0;, 2;1;0;;\n"
                       " 4; 3;0,2,1;, 3;1,2,3;, 3;1,3,4;, 3;4,3,5;;\n"
                       " MeshMaterialList { 3; 4; 2,0,1,0;;\n") +
           Material("1;0;0;1", t0) + Material("0;1;0;1", t1) + Material("0;0;1;0.5", t2) + " }\n}\n";
}

// Gives each test its own game whose engine owns a recording device. `dev` is a plain pointer to
// that device, taken before ownership moves, so it is good only while the engine keeps the device.
struct MeshRecordTest : ::testing::Test {
    TestGame tg;
    RecordingDevice* dev = nullptr;
    void SetUp() override {
        auto d = std::make_unique<RecordingDevice>();
        dev = d.get();
        tg.g().engine.device = std::move(d);
    }
    // Returns the message of the FatalError that `f` throws. If nothing is thrown, the placeholder
    // text makes the caller's comparison fail with something readable. Other exception types pass
    // through to the test framework.
    std::string Fatal(const std::function<void()>& f) {
        try {
            f();
        } catch (const FatalError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

TEST_F(MeshRecordTest, LoadsMaterialsAndTexturesFromTheTextureFolder) {
    tg.folder.Write("Textures/Caverne/Rock/wall.tga", Tga());
    // Materials 0 and 2 name one file with different slashes, so the loader has to treat a
    // backslash as a folder separator too.
    const std::string path = tg.folder.Write("Meshes/m.x", Model("Rock\\wall.tga", nullptr, "Rock/wall.tga"));
    MeshRecord rec;
    LoadMeshRecord(tg.g(), rec, path, true, true);

    EXPECT_EQ(rec.materialCount, 3);
    ASSERT_EQ(rec.materials.size(), 3u);
    // The alpha comes from the fourth number of "0;0;1;0.5".
    EXPECT_FLOAT_EQ(rec.materials[2].diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(rec.materials[0].power, 5.0f);
    EXPECT_FLOAT_EQ(rec.materials[1].ambient.g, 0.0f);   // callers copy diffuse themselves
    ASSERT_EQ(rec.textures.size(), 3u);
    ASSERT_TRUE(rec.textures[0] && rec.textures[2]);
    EXPECT_FALSE(rec.textures[1]);   // no texture named: empty entry
    // The same file named twice makes two textures, each with 6 levels, from the sub-folder.
    EXPECT_NE(rec.textures[0], rec.textures[2]);
    EXPECT_EQ(rec.textures[0]->levels, 6);
    EXPECT_EQ(rec.textures[0]->sourcePath, tg.folder.path() + "/Textures/Caverne/Rock/wall.tga");
    EXPECT_EQ(rec.textures[2]->width, 2);
    EXPECT_EQ(rec.mesh->device, dev);
    // Four faces with three edges each give 12 adjacency entries.
    EXPECT_EQ(tg.g().world.meshAdjacency.size(), 12u);

    // Without the textures asked for, none are made.
    MeshRecord bare;
    // Emptying the log drops the entries of the first load, so an empty log afterwards speaks for
    // the second load alone.
    dev->ClearLog();
    LoadMeshRecord(tg.g(), bare, path, false, true);
    EXPECT_TRUE(dev->log.empty());
    EXPECT_FALSE(bare.textures[0]);
}

TEST_F(MeshRecordTest, BadTexturesAndFilesStopWithTheirNames) {
    tg.folder.Write("Textures/Caverne/broken.bmp", "not a picture");
    // This picture decodes and sits one level above Caverne, so a name that climbs to it must be
    // stopped by the path check; opening or decoding it would succeed.
    tg.folder.Write("Textures/secret.tga", Tga());
    struct Case {
        const char* texture;
        const char* problem;
    };
    // The first three names leave the folder: by a backslash, by climbing out after entering a
    // sub-folder, and by an absolute path. The last two stay inside and fail later, at opening and
    // at decoding.
    const Case cases[] = {
        {"..\\secret.tga", "is not a file inside the texture folder"},
        {"Rock/../../secret.tga", "is not a file inside the texture folder"},
        {"/etc/passwd", "is not a file inside the texture folder"},
        {"missing.tga", "cannot open"},
        {"broken.bmp", "cannot decode"},
    };
    for (const Case& c : cases) {
        const std::string path = tg.folder.Write("Meshes/bad.x", Model(nullptr, c.texture, nullptr));
        MeshRecord rec;
        const std::string message = Fatal([&] { LoadMeshRecord(tg.g(), rec, path, true, true); });
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test. The texture is quoted as the model spells it.
        EXPECT_EQ(message.rfind(path + ": texture \"" + c.texture + "\"", 0), 0u) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        EXPECT_FALSE(rec.mesh);   // nothing half-filled
    }
    const std::string broken = tg.folder.Write("Meshes/broken.x", "xof 0303txt 0032\nMesh {\n 3;\n 0;0;\n");
    MeshRecord rec;
    EXPECT_EQ(Fatal([&] { LoadMeshRecord(tg.g(), rec, broken, true, true); }).rfind(broken + ":5: ", 0), 0u);
    EXPECT_NE(Fatal([&] { LoadMeshRecord(tg.g(), rec, tg.folder.path() + "/none.x", true, true); }).find("none.x"),
              std::string::npos);
}

TEST_F(MeshRecordTest, OptimizeSortsFacesByMaterialWithTheLastLoadsAdjacency) {
    const std::string a = tg.folder.Write("a.x", Model(nullptr, nullptr, nullptr));
    const std::string b = tg.folder.Write("b.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
    MeshRecord ra, rb;
    LoadMeshRecord(tg.g(), ra, a, true, true);
    MeshPtr sorted = OptimizeMesh(tg.g(), ra.mesh);
    // Materials 2, 0, 1, 0 sort to old faces 1, 3, 2, 0, which gives 0, 0, 1, 2. Faces of one
    // material keep their order.
    EXPECT_EQ(sorted->attributes, (std::vector<uint32_t>{0, 0, 1, 2}));
    EXPECT_EQ(sorted->attributeTable.size(), 3u);
    EXPECT_EQ(sorted->indices[0], 1);   // old face 1 (1,2,3) comes first
    EXPECT_NE(sorted, ra.mesh);
    EXPECT_EQ(ra.mesh->attributes[0], 2u);   // the source is left as it was

    // Loading B in between leaves a 3-entry adjacency; optimising A then must not
    // read past it.
    LoadMeshRecord(tg.g(), rb, b, true, true);
    EXPECT_EQ(OptimizeMesh(tg.g(), ra.mesh)->attributes, sorted->attributes);
}

TEST_F(MeshRecordTest, LoadTextureMakesAFullChainOrNamesTheFile) {
    const std::string path = tg.folder.Write("Textures/Effects/Fire.tga", Tga());
    TexturePtr t = LoadTexture(tg.g(), path);
    ASSERT_TRUE(t);
    // Zero levels asks the device for the complete mipmap chain, unlike the 6 that the mesh loader
    // requests.
    EXPECT_EQ(t->levels, 0);
    EXPECT_EQ(t->height, 2);
    const std::string missing = tg.folder.path() + "/Textures/Effects/Smoke.tga";
    EXPECT_NE(Fatal([&] { LoadTexture(tg.g(), missing); }).find(missing), std::string::npos);
}

}  // namespace

namespace {

// An 18-byte true-colour TGA header that claims `side` x `side` pixels and holds none.
std::string HeaderOnly(int side) {
    std::string t(18, '\0');
    t[2] = 2;
    // The side is split into low and high bytes: 4000 is 0x0FA0, stored as A0 0F.
    t[12] = t[14] = char(side & 0xFF);
    t[13] = t[15] = char(side >> 8);
    t[16] = 32;
    return t;
}

// The figure is the process's high-water mark, in kilobytes on Linux. It does not fall when memory
// is freed, so a test has to compare two readings.
long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A few hundred bytes of headers must not cost gigabytes: each is refused, naming
// the texture and the mesh, before its pixels are decoded.
TEST_F(MeshRecordTest, ShortTextureHeadersAreRefusedWithoutDecodingThem) {
    const long before = PeakKilobytes();
    // 8192 breaks the limit on the side. 4000 is within it but lacks its pixels; decoded it would
    // take 4000 x 4000 x 4 = 64,000,000 bytes, enough to break the 32 MB check below. Side 1 shows
    // that a tiny picture is checked for length as well.
    for (int side : {8192, 4000, 1}) {
        const std::string name = "short" + std::to_string(side) + ".tga";
        tg.folder.Write("Textures/Caverne/" + name, HeaderOnly(side));
        const std::string path = tg.folder.Write("Meshes/level.x", Model(name.c_str(), name.c_str(), nullptr));
        MeshRecord rec;
        const std::string message = Fatal([&] { LoadMeshRecord(tg.g(), rec, path, true, true); });
        EXPECT_EQ(message.rfind(path + ": texture \"" + name + "\": ", 0), 0u) << message;
        EXPECT_NE(message.find(side > 4096 ? "more than the 4096 a side" : "cut short"), std::string::npos) << message;
    }
    EXPECT_LT(PeakKilobytes() - before, 32 * 1024) << "peak memory grew";
}

TEST_F(MeshRecordTest, TexturesPastTheStartUpBudgetAreRefused) {
    tg.folder.Write("Textures/Caverne/t.tga", Tga());
    const std::string path = tg.folder.Write("Meshes/m.x", Model("t.tga", nullptr, nullptr));
    MeshRecord rec;
    LoadMeshRecord(tg.g(), rec, path, true, true);
    // 2 x 2 pixels of 4 bytes make 16, so smaller mipmap levels are not counted.
    EXPECT_EQ(tg.g().world.decodedTextureBytes, 16u);
    // With the running total raised to 256 MiB, even 16 more bytes are refused. Both loaders are
    // tried because they draw on the same counter.
    tg.g().world.decodedTextureBytes = size_t(256) << 20;
    EXPECT_NE(Fatal([&] { LoadMeshRecord(tg.g(), rec, path, true, true); }).find("budget"), std::string::npos);
    EXPECT_NE(Fatal([&] { LoadTexture(tg.g(), tg.folder.path() + "/Textures/Caverne/t.tga"); }).find("budget"),
              std::string::npos);
}

}  // namespace
