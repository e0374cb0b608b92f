// The .x reader on small hand-written files: text, and the same files re-encoded
// as binary and compressed by our own writer (x_encode.h).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>
#include "gfx/temp_dir.h"
#include "gfx/x_encode.h"
#include "platform/gfx/xfile.h"
#include "support/peak_memory.h"

namespace {

// Two frames (translate, then scale + translate inside it), two top-level materials
// referenced by name, a second mesh outside any frame with inline materials, one of
// them naming the same texture file as a top-level one.
const char* kFramesAndMaterials = R"(xof 0303txt 0032
// a comment
# another comment
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
Header {
 1;
 0;
 1;
}
Material Stone {
 0.5;0.6;0.7;1.0;;
 8.0;
 0.1;0.2;0.3;;
 0.0;0.0;0.4;;
 TextureFilename {
  "Sub\\stone.bmp";
 }
}
Material Plain {
 1.0;0.0;0.0;0.5;;
 0.0;
 0.0;0.0;0.0;;
 0.0;0.0;0.0;;
}
AnimationSet Unused { Animation { { First } AnimationKey { 0; 1; 0; 4; 1,0,0,0;;; } } }
Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,
  0.0,1.0,0.0,0.0,
  0.0,0.0,1.0,0.0,
  10.0,0.0,0.0,1.0;;
 }
 Frame Child {
  FrameTransformMatrix {
   2.0,0.0,0.0,0.0,
   0.0,2.0,0.0,0.0,
   0.0,0.0,2.0,0.0,
   0.0,5.0,0.0,1.0;;
  }
  Mesh First {
   3;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   0.0;1.0;0.0;;
   1;
   3;0,1,2;;
   MeshMaterialList {
    2;
    1;
    1;;
    { Stone }
    {Plain}
   }
   VertexDuplicationIndices { 3; 3; 0, 1, 2; }
  }
 }
}
Mesh Second {
 5;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 1.0;1.0;0.0;,
 0.0;1.0;0.0;,
 2.0;0.5;0.0;;
 2;
 4;0,1,2,3;,
 3;1,4,2;;
 MeshTextureCoords {
  5;
  0.0;0.0;,
  1.0;0.0;,
  1.0;1.0;,
  0.0;1.0;,
  0.25;0.75;;
 }
 MeshMaterialList {
  2;
  2;
  1,
  0;
  Material Glass {
   0.0;0.0;1.0;0.25;;
   2.0;
   1.0;1.0;1.0;;
   0.0;0.0;0.0;;
   TextureFilename { "Sub\\stone.bmp"; }
  }
  { Plain }
 }
}
)";

// Each mesh goes through its frames' matrices, inner one first, and is appended to the meshes
// before it, with vertex indices and material numbers shifted to match. The scene has 3 + 5
// vertices and 1 + 2 faces, and the quad among them counts as two triangles.
TEST(XFile, FramesMergeMeshesInFileOrderWithMaterialsAndTextureNames) {
    XMeshData x = ParseXText(kFramesAndMaterials, "scene.x", nullptr);
    const Mesh& m = *x.mesh;

    ASSERT_EQ(m.GetNumVertices(), 8u);
    // First mesh: scaled by 2 and moved by (0,5,0), then by the outer (10,0,0).
    EXPECT_FLOAT_EQ(m.vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(m.vertices[0].y, 5.0f);
    // x = 1 * 2 + 0 + 10 = 12, and on the next line y = 1 * 2 + 5 = 7. Applying the outer matrix
    // first would give (1 + 10) * 2 = 22 for x.
    EXPECT_FLOAT_EQ(m.vertices[1].x, 12.0f);
    EXPECT_FLOAT_EQ(m.vertices[2].y, 7.0f);
    // Second mesh: untouched, after the first, with its texture coordinates.
    EXPECT_FLOAT_EQ(m.vertices[5].x, 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[5].y, 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[7].tu, 0.25f);
    EXPECT_FLOAT_EQ(m.vertices[7].tv, 0.75f);

    // The quad becomes a fan (0,1,2) (0,2,3); indices offset by the first mesh.
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 3, 5, 6, 4, 7, 5};
    EXPECT_EQ(m.indices, indices);
    // Materials: Stone, Plain (first mesh) then Glass, Plain (second mesh).
    const std::vector<uint32_t> attributes = {1, 3, 3, 2};
    // The second mesh's material numbers shift by the first mesh's two entries. Its quad names 1,
    // so both halves get 1 + 2 = 3, and its triangle names 0 and gets 2.
    EXPECT_EQ(m.attributes, attributes);

    // Plain is named by both meshes and gets an entry for each, so the list has four entries and
    // not three.
    ASSERT_EQ(x.materials.size(), 4u);
    EXPECT_EQ(x.materials[0].textureFilename, "Sub\\\\stone.bmp");   // exactly as written
    EXPECT_EQ(x.materials[1].textureFilename, "");
    EXPECT_EQ(x.materials[2].textureFilename, "Sub\\\\stone.bmp");
    EXPECT_EQ(x.materials[3].textureFilename, "");
    const Material& stone = x.materials[0].material;
    EXPECT_FLOAT_EQ(stone.diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(stone.diffuse.b, 0.7f);
    EXPECT_FLOAT_EQ(stone.power, 8.0f);
    EXPECT_FLOAT_EQ(stone.specular.g, 0.2f);
    EXPECT_FLOAT_EQ(stone.emissive.b, 0.4f);
    EXPECT_FLOAT_EQ(stone.ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(x.materials[1].material.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(x.materials[2].material.diffuse.a, 0.25f);

    // Adjacency: the quad's two halves and the triangle on its right edge meet.
    ASSERT_EQ(x.adjacency.size(), 12u);
    EXPECT_EQ(x.adjacency[0], kNoAdjacentFace);   // the first mesh stands alone
    EXPECT_EQ(x.adjacency[1 * 3 + 1], 3u);        // edge (4,5) = (1,0,0)-(1,1,0) touches face 3
    EXPECT_EQ(x.adjacency[1 * 3 + 2], 2u);        // edge (5,3) is the fan's diagonal
    EXPECT_EQ(x.adjacency[2 * 3 + 0], 1u);
    EXPECT_EQ(x.adjacency[3 * 3 + 2], 1u);
}

TEST(XFile, NormalIndicesSplitOnlyTheVerticesThatNeedIt) {
    // Two quads folded along the edge 0-3, each with its own normal. A normal index
    // that differs but names the same vector (2 vs 0) splits nothing.
    const char* text = R"(xof 0302txt 0064
Mesh Fold {
 6;
 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 0;0;1;, 0;1;1;;
 2;
 4;0,1,2,3;,
 4;0,3,5,4;;
 MeshNormals {
  3;
  0;0;-1;, -1;0;0;, 0;0;-1;;
  2;
  4;0,0,2,2;,
  4;1,1,1,1;;
 }
}
)";
    XMeshData x = ParseXText(text, "fold.x", nullptr);
    const Mesh& m = *x.mesh;
    // Vertices 0 and 3 lie in both quads and need two normals, while 4 and 5 belong to the second
    // quad alone and take its normal without a copy. That gives 6 + 2 = 8 vertices.
    ASSERT_EQ(m.GetNumVertices(), 8u);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m.vertices[i].x, (i == 1 || i == 2) ? 1.0f : 0.0f) << i;
    EXPECT_FLOAT_EQ(m.vertices[0].nz, -1.0f);
    EXPECT_FLOAT_EQ(m.vertices[3].nz, -1.0f);
    EXPECT_FLOAT_EQ(m.vertices[5].nx, -1.0f);
    // Copies of 0 and 3 with the second normal, after the originals, in corner order.
    EXPECT_FLOAT_EQ(m.vertices[6].nx, -1.0f);
    EXPECT_FLOAT_EQ(m.vertices[6].y, 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[7].nx, -1.0f);
    EXPECT_FLOAT_EQ(m.vertices[7].y, 1.0f);
    // The second quad 0,3,5,4 has its corners 0 and 3 replaced by the copies 6 and 7, so its fan
    // is (6,7,5) (6,5,4).
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 6, 7, 5, 6, 5, 4};
    EXPECT_EQ(m.indices, indices);
    // No material list: one default subset.
    ASSERT_EQ(x.materials.size(), 1u);
    EXPECT_EQ(m.attributes, std::vector<uint32_t>(4, 0));
    // The split copies still join the two quads along the fold (matched by position).
    EXPECT_EQ(x.adjacency[1 * 3 + 2], 2u);
    EXPECT_EQ(x.adjacency[2 * 3 + 0], 1u);
}

TEST(XFile, RotatedFrameTurnsNormalsAndPolygonsBecomeFans) {
    // 90 degrees about z (x -> y) with a non-uniform scale along the new y; a pentagon.
    const char* text = R"(xof 0303txt 0032
Frame R {
 FrameTransformMatrix { 0,3,0,0, -1,0,0,0, 0,0,1,0, 0,0,0,1;; }
 Mesh P {
  5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, -1;0.5;0;;
  1; 5;0,1,2,3,4;;
  MeshNormals { 1; 0.6;0.8;0;; 1; 5;0,0,0,0,0;; }
  MeshMaterialList { 1; 1; 0;; { Missing } }
 }
}
Material Missing { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
)";
    XMeshData x = ParseXText(text, "fan.x", nullptr);
    const Mesh& m = *x.mesh;
    const std::vector<uint16_t> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    EXPECT_EQ(m.indices, fan);
    // The matrix rows are the images of the axes: (1,0,0) goes to (0,3,0) and (0,1,0) to (-1,0,0).
    EXPECT_FLOAT_EQ(m.vertices[1].x, 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].y, 3.0f);
    EXPECT_FLOAT_EQ(m.vertices[3].x, -1.0f);
    // Normal (0.6, 0.8, 0) through the inverse transpose: (-0.8, 0.2, 0), rescaled to
    // its old length 1.
    const float len = std::sqrt(0.8f * 0.8f + 0.2f * 0.2f);
    // The inverse transpose divides by the scale: the 0.6 along the tripled axis becomes 0.6 / 3 =
    // 0.2 on y, and the 0.8 becomes -0.8 on x. The plain matrix would give 1.8 on y.
    EXPECT_NEAR(m.vertices[0].nx, -0.8f / len, 1e-6);
    EXPECT_NEAR(m.vertices[0].ny, 0.2f / len, 1e-6);
    // A material declared after the mesh still resolves.
    ASSERT_EQ(x.materials.size(), 1u);
    EXPECT_FLOAT_EQ(x.materials[0].material.diffuse.g, 1.0f);
}

TEST(XFile, ShortMaterialIndexListRepeatsItsLastEntry) {
    const char* text = R"(xof 0303txt 0032
Mesh M {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 3; 3;0,1,2;, 3;0,2,3;, 3;0,1,3;;
 MeshMaterialList { 2; 2; 0, 1;;
  Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
  Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }
 }
}
)";
    XMeshData x = ParseXText(text, "short.x", nullptr);
    // Three faces but two indices, 0 and 1: the third face takes the last one given.
    EXPECT_EQ(x.mesh->attributes, (std::vector<uint32_t>{0, 1, 1}));
}

TEST(XFile, LoadMeshFromXReadsFilesAndNamesMissingOnes) {
    TempDir dir;
    const std::string path = dir.Write("m.x", kFramesAndMaterials);
    EXPECT_EQ(LoadMeshFromX(path, nullptr).mesh->GetNumFaces(), 4u);
    // Text and compressed binary go to disk under the same extension, so the loader has to tell
    // them apart by their content.
    const std::string packed = dir.Write("b.x", xenc::Compress(xenc::TextToBinary(kFramesAndMaterials)));
    EXPECT_EQ(LoadMeshFromX(packed, nullptr).mesh->GetNumFaces(), 4u);
    try {
        LoadMeshFromX(dir.path() / "absent.x", nullptr);
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_NE(std::string(e.what()).find("absent.x"), std::string::npos) << e.what();
    }
    std::filesystem::create_directories(dir.path() / "folder.x");
    try {
        LoadMeshFromX(dir.path() / "folder.x", nullptr);
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_NE(std::string(e.what()).find("folder.x is a directory, not a file"), std::string::npos)
            << e.what();
    }
}

// A valid one-triangle file; the table below breaks one line of it at a time.
const char* kBase = R"(xof 0303txt 0032
Mesh Tri {
 3;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 0.0;1.0;0.0;;
 1;
 3;0,1,2;;
 MeshNormals {
  1;
  0.0;0.0;-1.0;;
  1;
  3;0,0,0;;
 }
 MeshTextureCoords {
  3;
  0.0;0.0;,
  1.0;0.0;,
  0.0;1.0;;
 }
 MeshMaterialList {
  1;
  1;
  0;;
  Material {
   1.0;1.0;1.0;1.0;;
   0.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
   TextureFilename { "wall.bmp"; }
  }
 }
}
)";

// Lines count from 1, as in the reader's messages. An empty `with` leaves a blank line, so the
// lines after it keep their numbers; a `with` that holds a line break pushes them down by one.
std::string ReplaceLine(const std::string& text, int line, const std::string& with) {
    std::istringstream in(text);
    std::string out, l;
    for (int n = 1; std::getline(in, l); ++n) out += (n == line ? with : l) + "\n";
    return out;
}

// Returns the message so that a table can match it. Text that loads gives "(no error)", which
// contains no expected problem and so fails the check; an exception of another type passes through
// and fails the test.
std::string ErrorOf(const std::string& text) {
    try {
        ParseXText(text, "bad.x", nullptr);
    } catch (const LoadError& e) { return e.what(); }
    return "(no error)";
}

// The tables that break this text one line at a time prove something only while the unbroken text
// loads.
TEST(XFile, BaseFixtureIsValid) {
    XMeshData x = ParseXText(kBase, "base.x", nullptr);
    EXPECT_EQ(x.mesh->GetNumFaces(), 1u);
    EXPECT_EQ(x.materials.at(0).textureFilename, "wall.bmp");
    EXPECT_FLOAT_EQ(x.mesh->vertices[2].tv, 1.0f);
}

TEST(XFile, BadLinesAreReportedWithFileLineAndProblem) {
    struct Case {
        int line;
        const char* replacement;
        int reportedLine;
        const char* problem;
    };
    const Case cases[] = {
        {3, " 70000;", 3, "70000 vertices, more than 65,535"},
        {3, " nan;", 3, "expected a vertex count, found 'nan'"},
        {3, " -3;", 3, "found the negative number '-3'"},
        {3, " 99999999999999999999999;", 3, "is too large"},
        {3, " 3.5;", 3, "expected a vertex count"},
        {5, " 1.0;nan;0.0;,", 5, "is not finite"},
        {5, " 1.0;1e99;0.0;,", 5, "out of range"},
        {5, " 1.0;0.0;,", 8, "fewer than 3"},   // one coordinate short
        {7, " 1000000000;", 7, "exceeds the file"},
        {8, " 3;0,1,7;;", 8, "vertex index 7 out of range (mesh has 3 vertices)"},
        {8, " 2;0,1;;", 8, "fewer than 3"},
        {8, " 3;0,1,2,2;;", 8, "unexpected '2' where an object should begin"},
        {13, "  3;0,0,4;;", 13, "normal index 4 out of range"},
        {12, "  2;", 12, "MeshNormals has 2 faces, the mesh has 1"},
        {13, "  4;0,0,0,0;;", 13, "the mesh face has 3"},
        {16, "  2;", 16, "MeshTextureCoords has 2 entries"},
        {24, "  3;;", 24, "material index 3 out of range"},
        {22, "  2;", 21, "declares 2 materials but holds 1"},
        {23, "  5;", 23, "names 5 faces, the mesh has 1"},
        {26, "   { Nowhere }", 26, "expected a number, found '{'"},
        {30, "   TextureFilename { \"wall.bmp; }", 30, "unterminated string"},
        {30, "   TextureFilename { wall.bmp; }", 30, "expected a texture file name"},
        {33, "", 34, "unexpected end of file in Mesh opened at line 2"},
        {2, "Mesh Tri <1234-5678 {", 2, "unterminated GUID"},
        {2, "Mesh Tri", 3, "expected '{' after 'Mesh'"},
        {33, "} }", 33, "unexpected '}'"},
        {33, "}\n\"stray\"", 34, "unexpected string \"stray\""},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(ReplaceLine(kBase, c.line, c.replacement));
        const std::string where = "bad.x:" + std::to_string(c.reportedLine) + ": ";
        EXPECT_EQ(message.rfind(where, 0), 0u) << "line " << c.line << " -> " << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << "line " << c.line << " -> " << message;
    }
}

TEST(XFile, BadFilesAreReported) {
    std::string deep = "xof 0303txt 0032\n";
    // Twice the depth that is allowed, and no brace is closed, so the depth error has to come
    // before the end of the file is noticed.
    for (int i = 0; i < 200; ++i) deep += "Frame F {\n";
    std::string tooMany = "xof 0303txt 0032\n";
    for (int mesh = 0; mesh < 2; ++mesh) {
        tooMany += "Mesh {\n40000;\n";
        for (int i = 0; i < 40000; ++i) tooMany += "0;0;0;,";
        tooMany += "\n1; 3;0,1,2;;\n}\n";
    }
    const std::string reference = std::string(kBase) +
                                  "Mesh Other { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                                  " MeshMaterialList { 1; 1; 0;; { Nowhere } } }\n";
    struct Case {
        std::string text;
        const char* problem;
    };
    // For names and strings with control characters the expected text is the escaped form, \x1B
    // spelled out, so the message must not carry the raw byte.
    const Case cases[] = {
        {"", "bad.x:1: not a DirectX .x file"},
        {"xof 0303txt", "not a DirectX .x file"},
        {"xof 0303zip 0032 ", "unknown .x format 'zip '"},
        {"xof 0303bin 0016 ", "unknown .x float size 0016"},
        {"xof 0201txt 0032\n", "unsupported .x version 0201"},
        {"xof 0303txt 0032\n", "holds no Mesh"},
        {"xof 0303txt 0032\nMesh { 0; 0; }\n", "have no faces"},
        {"xof 0303txt 0032\nFoo { { Bar } \n", "unexpected end of file in the object opened at line 2"},
        {deep, "nested more than 100 deep"},
        {tooMany, "bad.x:7: the file's meshes together have more than 65,535 vertices"},
        {reference, "bad.x:35: unknown material 'Nowhere'"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { \x1B[2K "
         "} } }\n",
         "unknown material '\\x1B[2K'"},
        {"xof 0303txt 0032\n\"\x1B]0;x\x07\"", "unexpected string \"\\x1B]0;x\\x07\""},
        {"xof 0303txt 0032\n12 { }", "unexpected '12'"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(c.text);
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.problem << " -> " << message;
    }
}

// Frame matrices are finite numbers, but a big scale (or two nested ones) can still
// put the level at infinity: the frame that did it is named, in every encoding.
TEST(XFile, FrameMatricesThatPutVerticesBeyondAFloatAreRefusedNamingTheFrame) {
    auto file = [](const char* outer, const char* inner) {
        const std::string row = ",0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }\n";
        return "xof 0303txt 0032\nFrame Outer {\n FrameTransformMatrix { " + std::string(outer) + row +
               " Frame {\n  FrameTransformMatrix { " + inner + row +
               "  Mesh { 3; 0.0;0.0;0.0;, 100.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }\n }\n}\n";
    };
    // Vertex 1 lies at x = 100, and a float ends near 3.4e38. A scale of 1e37 gives 1e39 and is
    // refused, 1e36 gives 1e38 and is accepted. Two scales of 1e20 fail together: the inner one
    // reaches 1e22, the outer one 1e42, so the outer frame is named.
    const struct {
        const char* outer;
        const char* inner;
        const char* problem;
    } cases[] = {
        {"1.0e37", "1.0",
         ":3: the FrameTransformMatrix of frame 'Outer' puts vertex 1 of the mesh opened at line 6 beyond"},
        {"1.0", "1.0e37", ":5: the FrameTransformMatrix of frame (unnamed, opened at line 4) puts vertex 1"},
        {"1.0e20", "1.0e20", ":3: the FrameTransformMatrix of frame 'Outer' puts vertex 1"},
        {"1.0e36", "1.0", nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = file(c.outer, c.inner);
        if (!c.problem) {
            EXPECT_FLOAT_EQ(ParseXText(text, "ok.x", nullptr).mesh->vertices[1].x, 1e38f);
            continue;
        }
        EXPECT_NE(ErrorOf(text).find(c.problem), std::string::npos) << c.problem << " -> " << ErrorOf(text);
        const std::string binary = ErrorOf(xenc::TextToBinary(text));
        EXPECT_NE(binary.find("puts vertex 1 of the mesh opened at offset"), std::string::npos) << binary;
    }
}

// ---- What one file may hold ----

// A mesh of three vertices and `faces` copies of `face`, then `padding` bytes of comment
// (bytes a count may claim, holding nothing).
std::string ManyFaces(uint64_t faces, const std::string& face = "3;0,1,2;,", size_t padding = 0) {
    std::string t = "xof 0303txt 0032\nMesh {\n3;\n0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n" +
                    std::to_string(faces) + ";\n";
    // The extra byte per face is its line break, and the last 64 leave room for the closing brace
    // and the comment's own characters. Reserving up front avoids the copies of a growing string,
    // which here can reach several megabytes.
    t.reserve(t.size() + faces * (face.size() + 1) + padding + 64);
    for (uint64_t f = 0; f < faces; ++f) t += face + "\n";
    t += "}\n";
    if (padding) t += "#" + std::string(padding, ' ') + "\n";
    return t;
}

TEST(XFileBudget, CountsPastTheBudgetAreRefusedBeforeAnythingIsMadeForThem) {
    // A single polygon can exceed the limit too: 262147 corners fan out into 262145 triangles, one
    // more than 262144.
    std::string bigFace = "262147;0,1";
    for (int k = 2; k < 262147; ++k) bigFace += ",2";
    std::string meshes = "xof 0303txt 0032\n", materials = "xof 0303txt 0032\n", references = meshes;
    for (int m = 0; m < 4097; ++m) meshes += "Mesh { 0; 0; }\n";
    for (int m = 0; m < 4097; ++m)
        materials += "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n";
    references +=
        "Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; MeshMaterialList { 4097; 1; 0;;";
    // No material M is declared, so the expected message also shows that the count is checked
    // before the names are resolved.
    for (int m = 0; m < 4097; ++m) references += " { M }";
    references += " } }\n";
    std::string twoMeshes = ManyFaces(140000);
    // Drops the 17 bytes of the second header, line break included. Each mesh has 140000 faces and
    // would pass alone; together they make 280000.
    twoMeshes += twoMeshes.substr(17);
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {ManyFaces(262145),
         "bad.x:5: face count 262145 would give the file more than the 262144 triangles a mesh file may hold"},
        {ManyFaces(1, bigFace + ";,"),
         "bad.x:6: face 0 of 262147 vertices would give the file more than the 262144 triangles"},
        {twoMeshes, "face count 140000 would give the file more than the 262144 triangles"},
        {meshes, "bad.x:4098: the file holds more than the 4096 meshes a mesh file may hold"},
        {materials, "bad.x:4098: the file holds more than the 4096 materials a mesh file may hold"},
        {references, "material count 4097 would give the file more than the 4096 materials"},
        {ReplaceLine(ReplaceLine(ReplaceLine(kBase, 22, "  0;"), 23, "  0;"), 24, ""),
         "bad.x:25: MeshMaterialList declares 0 materials but holds more"},
        {ReplaceLine(kBase, 10, "  786433;"), "bad.x:10: MeshNormals has 786433 normals, more than the 786432"},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.text);
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.problem << " -> " << message;
    }
    // The budget itself is allowed.
    EXPECT_EQ(ParseXText(ManyFaces(262144), "full.x", nullptr).mesh->GetNumFaces(), 262144u);
}

// A few hundred KB compressed unpack to millions of faces: every encoding refuses them at
// their count, before the memory they would take is asked for.
TEST(XFileBudget, AFileOfMillionsOfFacesCostsNoMoreThanItsOwnBytes) {
    const std::string text = ManyFaces(800000);
    const std::string binary = xenc::TextToBinary(text);
    const std::string files[] = {text, binary, xenc::Compress(text), xenc::Compress(binary)};
    EXPECT_LT(files[2].size(), 200u << 10);
    // Read after the four files are built, so that the growth measured below comes from parsing
    // them and not from making them.
    const long before = PeakKilobytes();
    for (const std::string& file : files) {
        const std::string message = ErrorOf(file);
        EXPECT_NE(message.find("face count 800000 would give the file more than the 262144 triangles"),
                  std::string::npos)
            << message;
    }
    // Unpacking the two compressed files takes their bytes (under the sanitizers both at
    // once, whose quarantine keeps the first); the 800,000 faces would take over 60 MB.
    const long unpacked = long((text.size() + binary.size()) >> 10);
    // The text takes about 8 MB and the binary, at four 32-bit integers per face, about 12.8 MB.
    // With 8 MB of slack the limit is near 28 MB, well under what the faces would need.
    EXPECT_LT(PeakKilobytes() - before, unpacked + 8 * 1024) << "peak memory grew";
}

TEST(XFile, EveryTruncationIsAnErrorNotACrash) {
    const std::string base = kBase;
    // The lengths stop short of the last brace, so each prefix leaves the mesh open and must fail.
    // Those under 16 bytes lack even a full header.
    const size_t end = base.rfind('}');
    for (size_t n = 0; n < end; ++n) {
        const std::string message = ErrorOf(base.substr(0, n));
        EXPECT_EQ(message.rfind("bad.x:", 0), 0u) << n << ": " << message;
    }
}

// ---- Binary and compressed encodings ----

// The scene above plus a turned, non-uniformly scaled frame whose mesh has normals
// that split vertices: every part of the object model in one file.
std::string AllFeatures() {
    // The added part continues the first text and so has no header of its own. Its mesh refers to
    // Stone from the scene above, and the GUIDs after the mesh name and inside the material list
    // have to be passed over before the first number.
    return std::string(kFramesAndMaterials) + R"(
Frame Turned {
 FrameTransformMatrix { 0.0,3.0,0.0,0.0, -1.0,0.0,0.0,0.0, 0.0,0.0,1.0,0.0, 4.0,0.5,-2.0,1.0;; }
 Mesh Fold <10101010-2020-3030-4040-505050505050> {
  6;
  0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;, 0.0;1.0;1.0;;
  2;
  4;0,1,2,3;,
  4;0,3,5,4;;
  MeshNormals { 2; 0.0;0.0;-1.0;, -0.6;0.8;0.0;; 2; 4;0,0,0,0;, 4;1,1,1,1;; }
  MeshTextureCoords { 6; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;, 0.5;0.0;, 0.5;1.0;; }
  MeshMaterialList { <10101010-2020-3030-4040-505050505051> 1; 1; 0;; { Stone } }
  DeclData { 1; 2; 0; 3; 0; 1; 0x1234; }
 }
}
)";
}

// A grid big enough that its compressed forms need several full 32 KB blocks.
std::string BigGrid() {
    std::ostringstream o;
    // Fixed notation prints 0 as 0.0000. Without it a zero would come out as a bare 0, which
    // TextToBinary writes as an integer, and the binary reader refuses that for a coordinate. The
    // values are multiples of 1/16, so four decimals hold them exactly.
    o.setf(std::ios::fixed);
    o.precision(4);
    // 45 points a side make 2025 vertices and 44 * 44 = 1936 quads, which stay within 16-bit
    // vertex indices.
    const int n = 45;
    o << "xof 0303txt 0032\nMesh Grid {\n" << n * n << ";\n";
    for (int i = 0; i < n * n; ++i)
        o << (i % n) * 1.5 << ";" << (i / n) * 0.25 << ";" << (i % 7) * 0.125 << ";,\n";
    o << (n - 1) * (n - 1) << ";\n";
    for (int z = 0; z < n - 1; ++z)
        for (int x = 0; x < n - 1; ++x) {
            const int i = z * n + x;
            o << "4;" << i << "," << i + n << "," << i + n + 1 << "," << i + 1 << ";,\n";
        }
    o << "MeshTextureCoords {\n" << n * n << ";\n";
    for (int i = 0; i < n * n; ++i) o << (i % n) / 8.0 << ";" << (i / n) / 16.0 << ";,\n";
    o << "}\n}\n";
    return o.str();
}

void ExpectSameRecord(const XMeshData& want, const XMeshData& got, const std::string& what) {
    const Mesh& a = *want.mesh;
    const Mesh& b = *got.mesh;
    // The sizes must agree before memcmp, which reads as many bytes from b as a has. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(a.vertices.size(), b.vertices.size()) << what;
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(MeshVertex)), 0)
        << what;
    EXPECT_EQ(a.indices, b.indices) << what;
    EXPECT_EQ(a.attributes, b.attributes) << what;
    EXPECT_EQ(want.adjacency, got.adjacency) << what;
    ASSERT_EQ(want.materials.size(), got.materials.size()) << what;
    for (size_t i = 0; i < want.materials.size(); ++i) {
        EXPECT_EQ(std::memcmp(&want.materials[i].material, &got.materials[i].material, sizeof(Material)), 0)
            << what << ", material " << i;
        EXPECT_EQ(want.materials[i].textureFilename, got.materials[i].textureFilename)
            << what << ", material " << i;
    }
}

TEST(XFileEncodings, BinaryAndCompressedFormsLoadTheSameRecordAsTheText) {
    using xenc::BinaryOptions;
    using xenc::Compress;
    using xenc::TextToBinary;
    for (const std::string& text : {AllFeatures(), BigGrid()}) {
        const size_t small = text.size() < 10000 ? 64 : 5000;   // blocks that cut tokens and lines
        const XMeshData expected = ParseXText(text, "text.x", nullptr);
        struct Case {
            const char* what;
            std::string file;
        };
        // Lists of 5 and 7 do not divide by the 3 numbers of a vertex, so a vertex can be spread
        // over two lists and the reader has to carry on from one to the next. The row with a token
        // per number takes that to the extreme.
        const Case cases[] = {
            {"binary, 32-bit floats", TextToBinary(text)},
            {"binary, 64-bit floats", TextToBinary(text, {.doubles = true})},
            {"binary, a token per number", TextToBinary(text, {.listLimit = 1, .singleIntegers = true})},
            {"binary, lists of 5 and separators", TextToBinary(text, {.listLimit = 5, .separators = true})},
            {"binary, 64-bit lists of 7", TextToBinary(text, {.doubles = true, .listLimit = 7})},
            {"tzip", Compress(text)},
            {"tzip, small blocks", Compress(text, small)},
            {"bzip, 32-bit floats", Compress(TextToBinary(text))},
            {"bzip, 64-bit floats in small blocks", Compress(TextToBinary(text, {.doubles = true}), small)},
        };
        for (const Case& c : cases) {
            // Bytes 8 to 11 hold the format. A file left as text would be compared with itself and
            // prove nothing.
            ASSERT_NE(c.file.compare(8, 4, "txt "), 0) << c.what;
            try {
                ExpectSameRecord(expected, ParseXText(c.file, "encoded.x", nullptr), c.what);
            } catch (const LoadError& e) { ADD_FAILURE() << c.what << ": " << e.what(); }
        }
    }
    // The fixture really holds what is compared: split normals, frames, materials.
    const XMeshData all = ParseXText(AllFeatures(), "all.x", nullptr);
    EXPECT_EQ(all.mesh->GetNumVertices(), 8u + 8u);
    EXPECT_EQ(all.materials.size(), 5u);
    // Vertex 9 is the Fold mesh's vertex 1, (1,0,0). The turn sends it to (0,3,0), so x is the
    // translation alone, 4.
    EXPECT_FLOAT_EQ(all.mesh->vertices[9].x, 4.0f - 3.0f * 0.0f);
}

// The offset a binary error names, or -1 when the message has none.
long OffsetOf(const std::string& message) {
    // The pattern is anchored, so an offset counts only right after the file name at the start. A
    // message that names a line, as for a text file, gives -1.
    static const std::regex re("^bad\\.x: offset ([0-9]+): ");
    std::smatch m;
    return std::regex_search(message, m, re) ? std::stol(m[1]) : -1;
}

TEST(XFileBinary, EveryTruncationFailsNamingAnOffsetInsideTheFile) {
    const xenc::BinaryOptions splits[] = {{}, {.doubles = true, .listLimit = 1, .singleIntegers = true}};
    for (const xenc::BinaryOptions& options : splits) {
        const std::string bin = xenc::TextToBinary(kBase, options);
        ASSERT_EQ(ParseXText(bin, "base.x", nullptr).mesh->GetNumFaces(), 1u);
        // Starts at 16, the length of the header, and stops one byte short of the whole file, so
        // the longest prefix cuts the closing brace's token in half.
        for (size_t n = 16; n < bin.size(); ++n) {
            const std::string message = ErrorOf(bin.substr(0, n));
            const long at = OffsetOf(message);
            EXPECT_TRUE(at >= 16 && size_t(at) <= n) << n << ": " << message;
        }
    }
}

TEST(XFileBinary, MalformedTokensAreReportedWithTheirOffset) {
    using xenc::BinaryWriter;
    // Mesh {: the name at 16, '{' at 26, the first token of data at 28; a list's entries
    // start 6 bytes after its token.
    auto mesh = [](bool doubles = false) {
        BinaryWriter w(doubles);
        w.Open("Mesh");
        return w;
    };
    // Written with Floats, since the binary reader refuses an integer for a coordinate, as one row
    // below shows, although the text form takes `0;0;0;`.
    const std::vector<double> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        std::string file;
        long at;
        const char* problem;
    };
    // Worked offsets: Integers({3}) takes bytes 28 to 37, so a float list after it starts at 38
    // and its entries at 44. Nine 32-bit floats end at 80, and the entries of the next integer
    // list begin at 86. The 7 in {1, 3, 0, 1, 2, 7} is the sixth entry, at 86 + 5 * 4 = 106. With
    // 64-bit floats the second entry is at 44 + 8 = 52, where a 32-bit list has its third.
    const Case cases[] = {
        {BinaryWriter().Token(99).bytes(), 16, "unknown token id 99"},
        {BinaryWriter().Token(xenc::kName).Dword(1000).Raw("Mesh").bytes(), 16,
         "a name of 1000 bytes runs past the end of the file (4 bytes left)"},
        {BinaryWriter().Token(xenc::kGuid).Raw("abc").bytes(), 16, "the file ends inside a GUID"},
        {mesh().Integers({3}).Token(xenc::kFloatList).Dword(0x40000000).bytes(), 38,
         "a float list of 1073741824 entries runs past the end"},
        {mesh().Floats({1.5}).bytes(), 28, "expected a vertex count, found float 1.5"},
        {mesh().Integers({3, 0, 0, 0}).bytes(), 38, "expected a number, found integer 0"},
        {mesh().Integers({3}).Floats(triangle).Integers({1, 3, 0, 1, 2, 7}).Close().bytes(), 106,
         "unexpected integer 7 in Mesh"},
        {mesh().Integers({3}).Floats({0, 0, NAN}).bytes(), 52, "number nan is not finite"},
        {mesh(true).Integers({3}).Floats({0, 1e300}).bytes(), 52, "number 1e+300 is out of range"},
        {mesh().Integers({3}).Floats(triangle).Integers({2, 3, 0, 1, 2}).Close().bytes(), 106,
         "expected a face vertex count, found '}'"},
        {mesh().Integers({70000}).bytes(), 34, "more than 65,535"},
        {mesh().Integers({3}).Floats(triangle).Integers({0xFFFFFFF0u}).bytes(), 86,
         "face count 4294967280 exceeds"},
        {mesh()
             .Integers({3})
             .Floats(triangle)
             .Integers({1, 3, 0, 1, 2})
             .Open("MeshMaterialList")
             .Integers({1, 1, 0})
             .Token(xenc::kOBrace)
             .Token(xenc::kCBrace)
             .Close()
             .Close()
             .bytes(),
         150, "material reference without a name"},
        {BinaryWriter().Integers({1}).bytes(), 16, "unexpected integer 1"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(c.file);
        EXPECT_EQ(OffsetOf(message), c.at) << c.problem << " -> " << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.problem << " -> " << message;
    }
}

TEST(XFileBinary, StringsMayCountTheirZeroAndEndWithEitherTerminator) {
    // Writers differ here: the texture name's count may include a C string's zero, and
    // the terminator may be a 32-bit or a 16-bit token, or missing.
    for (int variant = 0; variant < 3; ++variant) {
        xenc::BinaryWriter w;
        w.Open("Mesh").Integers({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Integers({1, 3, 0, 1, 2});
        w.Open("MeshMaterialList").Integers({1, 1, 0}).Open("Material").Floats({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
        w.Open("TextureFilename");
        // The explicit length 9 keeps the zero inside the string; built from the literal alone it
        // would stop at 8 characters. The reader must drop the zero again.
        const std::string name = variant == 0 ? std::string("wall.bmp\0", 9) : "wall.bmp";
        // Variant 0 ends the string with a 32-bit semicolon, variant 1 with a 16-bit comma, and
        // variant 2 goes straight to the closing brace.
        if (variant == 0) w.String(name);
        else w.Token(xenc::kString).Dword(uint32_t(name.size())).Raw(name);
        if (variant == 1) w.Token(xenc::kComma);
        w.Close().Close().Close().Close();
        const XMeshData x = ParseXText(w.bytes(), "strings.x", nullptr);
        EXPECT_EQ(x.materials.at(0).textureFilename, "wall.bmp") << variant;
    }
}

TEST(XFileCompressed, BlocksThatClaimMoreThanTheyHoldAreRefused) {
    // kBase as compressed binary in 64-byte blocks: block 0's header at 20, its "CK" at 24.
    const std::string good = xenc::Compress(xenc::TextToBinary(kBase), 64);
    ASSERT_EQ(ParseXText(good, "good.x", nullptr).mesh->GetNumFaces(), 1u);
    auto get16 = [&](size_t at) { return uint32_t(uint8_t(good[at]) | uint8_t(good[at + 1]) << 8); };
    // Takes the file by value and returns the changed copy, so calls can be nested and `good`
    // stays whole for the next row.
    auto set = [](std::string f, size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f[at + i] = char((v >> (8 * i)) & 0xFF);
        return f;
    };
    const uint32_t total = uint32_t(uint8_t(good[16]) | uint8_t(good[17]) << 8 | uint8_t(good[18]) << 16);
    // The size at 22 counts the bytes from "CK" on, so the next header follows at 24 plus that
    // size.
    const size_t block1 = 20 + 4 + get16(22);
    size_t last = 20;   // the last block's header
    while (last + 4 + get16(last + 2) < good.size()) last += 4 + get16(last + 2);
    // Asks for at least three blocks, so that the rows on block 1 and on the last block damage
    // different ones.
    ASSERT_GT(last, block1);

    struct Case {
        std::string file;
        long at;
        const char* problem;
    };
    // Rows that change block 0's plain size adjust the total at 16 by the same amount; otherwise
    // the sum of the blocks would no longer match and could be refused first. The row that
    // shortens the last block lowers its packed size by one and drops the file's last byte, so the
    // block still ends with the file and the deflate data itself comes up short.
    const Case cases[] = {
        {set(set(good, 20, 65, 2), 16, total + 1, 4), 24, "block 0 holds 64 bytes, its header claims 65"},
        {set(set(good, 20, 63, 2), 16, total - 1, 4), 24,
         "block 0 holds more than the 63 bytes its header claims"},
        {set(good, 16, total + 1, 4), 16, "the blocks add up to"},
        {set(good, 16, 0xFFFFFFFFu, 4), 16, "more than the 64 MiB a mesh file may be"},
        {set(good, 16, 3, 4), 16, "is smaller than the header"},
        {set(set(good, 20, 40000, 2), 16, total + 40000 - 64, 4), 20, "more than 32 KB"},
        {set(good, block1 + 2, 60000, 2), long(block1), "block 1 claims 60000 compressed bytes, only"},
        {set(good, 24, 'X', 1), 24, "block 0 does not start with 'CK'"},
        {set(good, last + 2, get16(last + 2) - 1, 2).substr(0, good.size() - 1), long(last + 4),
         "deflate data ends early"},
        {good.substr(0, good.size() - 1), long(last), "claims"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf(c.file);
        EXPECT_EQ(OffsetOf(message), c.at) << c.problem << " -> " << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.problem << " -> " << message;
    }
    // Covers both compressed kinds, bzip and tzip, cut at each length from empty to one byte
    // short. Cuts inside the header are included, so the check asks for the file name at the start
    // and not for an offset.
    for (const std::string& file : {good, xenc::Compress(kBase, 64)})
        for (size_t n = 0; n < file.size(); ++n) {
            const std::string message = ErrorOf(file.substr(0, n));
            EXPECT_EQ(message.rfind("bad.x", 0), 0u) << n << ": " << message;
        }
}

}   // namespace
