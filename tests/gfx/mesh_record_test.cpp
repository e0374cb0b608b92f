// LoadMeshRecord, OptimizeMesh and LoadTexture on a test game with a recording device.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <zlib.h>
#include "game/frame/errors.h"
#include "game/frame/game.h"
#include "game/world/mesh_record.h"
#include "support/peak_memory.h"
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
    return std::string(
               "xof 0303txt 0032\nMesh {\n 6; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;0;, 2;1;0;;\n"
               " 4; 3;0,2,1;, 3;1,2,3;, 3;1,3,4;, 3;4,3,5;;\n"
               " MeshMaterialList { 3; 4; 2,0,1,0;;\n") +
           Material("1;0;0;1", t0) + Material("0;1;0;1", t1) + Material("0;0;1;0.5", t2) + " }\n}\n";
}

struct MeshRecordTest : ::testing::Test {
    TestGame tg;
    RecordingDevice* dev = nullptr;
    void SetUp() override {
        auto d = std::make_unique<RecordingDevice>();
        dev = d.get();
        tg.g().engine.device = std::move(d);
    }
    std::string Fatal(const std::function<void()>& f) {
        try {
            f();
        } catch (const FatalError& e) { return e.what(); }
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
    const std::string b =
        tg.folder.Write("b.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
    MeshRecord ra, rb;
    LoadMeshRecord(tg.g(), ra, a, true, true);
    MeshPtr sorted = OptimizeMesh(tg.g(), ra.mesh);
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

}   // namespace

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

// A name read from a mesh file reaches the message escaped, the path made from it too:
// a terminal code in it must not clear the line the player reads.
TEST_F(MeshRecordTest, TerminalCodesInATextureNameAreEscapedInTheMessage) {
    const std::string code = "\x1B[2K\r";
    for (const std::string& name : {code + "wall.tga", "../" + code + "up.tga"}) {
        const std::string path = tg.folder.Write("Meshes/m.x", Model(name.c_str(), nullptr, nullptr));
        MeshRecord rec;
        const std::string message = Fatal([&] { LoadMeshRecord(tg.g(), rec, path, true, true); });
        EXPECT_NE(message.find("texture \"" + std::string(name[0] == '.' ? "../" : "") + "\\x1B[2K\\x0D"),
                  std::string::npos)
            << message;
        EXPECT_EQ(std::find_if(message.begin(), message.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  message.end())
            << message;
    }
}

// A few hundred bytes of headers must not cost gigabytes: each is refused, naming
// the texture and the mesh, before its pixels are decoded.
TEST_F(MeshRecordTest, ShortTextureHeadersAreRefusedWithoutDecodingThem) {
    const long before = PeakKilobytes();
    for (int side : {8192, 4000, 1}) {
        const std::string name = "short" + std::to_string(side) + ".tga";
        tg.folder.Write("Textures/Caverne/" + name, HeaderOnly(side));
        const std::string path = tg.folder.Write("Meshes/level.x", Model(name.c_str(), name.c_str(), nullptr));
        MeshRecord rec;
        const std::string message = Fatal([&] { LoadMeshRecord(tg.g(), rec, path, true, true); });
        EXPECT_EQ(message.rfind(path + ": texture \"" + name + "\": ", 0), 0u) << message;
        EXPECT_NE(message.find(side > 4096 ? "more than the 4096 a side" : "cut short"), std::string::npos)
            << message;
    }
    EXPECT_LT(PeakKilobytes() - before, 32 * 1024) << "peak memory grew";
}

TEST_F(MeshRecordTest, TexturesPastTheStartUpBudgetAreRefused) {
    tg.folder.Write("Textures/Caverne/t.tga", Tga());
    const std::string path = tg.folder.Write("Meshes/m.x", Model("t.tga", nullptr, nullptr));
    MeshRecord rec;
    LoadMeshRecord(tg.g(), rec, path, true, true);
    EXPECT_EQ(tg.g().world.textureBytes, 20u) << "2 x 2 and 1 x 1";
    tg.g().world.textureBytes = size_t(256) << 20;
    EXPECT_NE(Fatal([&] { LoadMeshRecord(tg.g(), rec, path, true, true); }).find("budget"), std::string::npos);
    EXPECT_NE(Fatal([&] { LoadTexture(tg.g(), tg.folder.path() + "/Textures/Caverne/t.tga"); }).find("budget"),
              std::string::npos);
}

// A PNG of one colour, written a row at a time: a few KB for millions of pixels.
std::string OneColourPng(uint32_t side, int depth) {
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = type + data;
        return be32(uint32_t(data.size())) + body +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string row(1 + size_t(side) * 4 * size_t(depth / 8), '\x60');
    row[0] = 0;
    std::string packed;
    z_stream z{};
    deflateInit(&z, 9);
    unsigned char out[65536];
    for (uint32_t y = 0; y <= side; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < side ? uInt(row.size()) : 0;
        const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, flush);
            packed.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const std::string header = be32(side) + be32(side) + char(depth) + char(6) + std::string(3, '\0');
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// The budget counts what a texture really costs: every level the device keeps, and
// at its peak the decoding (a 16-bit picture at twice the bytes) or the picture beside
// the device's copy. A 2048 x 2048 texture keeps 21.3 MiB; loading it takes 37.3 MiB at
// 8 bits, 64 MiB at 16.
TEST_F(MeshRecordTest, TheTextureBudgetCountsEveryLevelAndWhatDecodingTakes) {
    const std::string folder = tg.folder.path() + "/Textures/Caverne/";
    tg.folder.Write("Textures/Caverne/a.png", OneColourPng(2048, 8));
    tg.folder.Write("Textures/Caverne/b.png", OneColourPng(2048, 8));
    tg.folder.Write("Textures/Caverne/deep.png", OneColourPng(2048, 16));
    constexpr size_t kBudget = size_t(256) << 20, kLeft = size_t(40) << 20;
    tg.g().world.textureBytes = kBudget - kLeft;
    const long before = PeakKilobytes();
    const std::string deep = Fatal([&] { LoadTexture(tg.g(), folder + "deep.png"); });
    EXPECT_NE(deep.find("deep.png: loading this 2048 x 2048 16-bit image takes 64.0 MiB at its peak"),
              std::string::npos)
        << deep;
    EXPECT_NE(deep.find("budget for textures (40.0 MiB left)"), std::string::npos) << deep;
    EXPECT_LT(PeakKilobytes() - before, 4 * 1024) << "refused by its header, before decoding";

    LoadTexture(tg.g(), folder + "a.png");
    EXPECT_EQ(tg.g().world.textureBytes, kBudget - kLeft + 22369620u) << "twelve levels, 2048 x 2048 to 1 x 1";
    const std::string second = Fatal([&] { LoadTexture(tg.g(), folder + "b.png"); });
    EXPECT_NE(second.find("b.png: loading this 2048 x 2048 image takes 37.3 MiB"), std::string::npos) << second;
    // A mesh's textures keep six levels.
    tg.g().world.textureBytes = 0;
    const std::string mesh = tg.folder.Write("Meshes/m.x", Model("a.png", nullptr, nullptr));
    MeshRecord rec;
    LoadMeshRecord(tg.g(), rec, mesh, true, true);
    EXPECT_EQ(tg.g().world.textureBytes, 22364160u) << "2048 x 2048 to 64 x 64";
}

}   // namespace
