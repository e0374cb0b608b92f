// The .x object model shared by every encoding: frames and their matrices, meshes,
// normals, texture coordinates, material lists and references by name. Private to
// the .x reader (xfile.cpp, xfile_binary.cpp).
//
// The parser is written once over a token source. A source hands out structural
// tokens (names, strings, GUIDs, braces) and reads numbers on request; the text and
// the binary encodings each have one, and the parser is instantiated for each so
// the text path keeps its speed. The reader is count driven: every list in the
// templates we read starts with its length, so separators carry no information. A
// list that is too short or too long still fails, because a number then turns up
// where an object or a brace is expected (or the other way round).
//
// A source provides:
//   Token Next();                      next structural token (End at the end)
//   size_t Pos();                      position of what comes next, for messages
//   size_t Remaining() const;          bytes left: no count may claim more
//   uint64_t ReadCount(const char*);   an unsigned integer (named in errors)
//   float ReadFloat();                 a finite number
//   void SkipGuid();                   passes a GUID if one comes next
//   std::string Where(size_t) const;   "line 12" or "offset 340"
//   [[noreturn]] void Error(size_t at, const std::string& problem) const;
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "platform/gfx/xfile.h"

namespace xfile_detail {

constexpr uint64_t kMaxVertices = kMaxXVertices;   // 16-bit indices
constexpr int kMaxFrameDepth = 100;                // deeper nesting is a broken (or hostile) file

// Number is what the binary encoding gives for numbers met where the parser expects
// structure; the text encoding has only words there.
enum class Tok { End, LBrace, RBrace, Word, String, Guid, Number };

struct Token {
    Tok type = Tok::End;
    std::string_view text;
    size_t at = 0;   // line (text) or byte offset (binary) where the token starts
};

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Printable(std::string_view text);
std::string Describe(const Token& t);

// A mesh read from the file, already split and triangulated, not yet placed by
// its frames.
struct RawMesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;        // triangles, local vertex numbers
    std::vector<uint32_t> faceMaterial;   // per triangle, index into `materials`
    struct Slot {
        XMaterial material;
        std::string reference;   // non-empty: resolve by name at the end
        size_t at = 0;
    };
    std::vector<Slot> materials;
    size_t at = 0;
};

struct Polygon {
    uint32_t first;   // offset into the corner list
    uint32_t count;
};

// The encodings, each given the whole file (or the uncompressed data of a
// compressed one) and reading from just after the 16-byte header.
XMeshData ParseText(std::string_view text, const std::string& name, Device* device);
XMeshData ParseBinary(std::string_view data, const std::string& name, bool doubles, Device* device);
// The uncompressed form of a "tzip" or "bzip" file: the header with its format
// made "txt " or "bin ", then the data of every block.
std::string InflateMsZip(std::string_view data, const std::string& name);

bool IsIdentity(const float m[16]);
// Places a mesh with a frame matrix (row vectors: p' = p * M). Returns the first vertex
// the matrix put out of the range of a float (SIZE_MAX when none), the rest left unplaced.
size_t TransformMesh(RawMesh& mesh, const float m[16]);

template <class Source>
class Parser {
public:
    explicit Parser(Source& source) : src_(source) {}

    [[noreturn]] void Error(size_t at, const std::string& problem) { src_.Error(at, problem); }

    void ParseFile();
    XMeshData Finish(Device* device);

private:
    Token Expect(Tok type, const char* what) {
        Token t = src_.Next();
        if (t.type != type) Error(t.at, std::string("expected ") + what + ", found " + Describe(t));
        return t;
    }
    uint32_t ReadIndex(const char* what) {
        const size_t at = src_.Pos();
        const uint64_t v = src_.ReadCount(what);
        if (v > UINT32_MAX) Error(at, std::string(what) + " " + std::to_string(v) + " is too large");
        return static_cast<uint32_t>(v);
    }
    // After a type word: optional name, optional GUID, '{', optional GUID. Returns
    // the name.
    std::string_view ReadObjectHeader(const Token& type);
    void SkipBody(size_t openAt);                             // just after '{' up to and with its '}'
    void SkipReference(size_t openAt) { SkipBody(openAt); }   // `{ name [guid] }`

    void ParseFrame(int depth, size_t openAt, std::string_view name);
    void ParseMatrix(float m[16]) {
        for (int i = 0; i < 16; ++i) m[i] = src_.ReadFloat();
    }
    void ParseMesh(size_t openAt);
    void ParseNormals(std::vector<Vector3>& normals, std::vector<uint32_t>& corners,
                      const std::vector<Polygon>& polygons, size_t openAt);
    void ParseTextureCoords(std::vector<Vector2>& uv, size_t vertexCount, size_t openAt);
    void ParseMaterialList(RawMesh& mesh, std::vector<uint32_t>& polygonMaterial, size_t polygonCount,
                           size_t openAt);
    XMaterial ParseMaterial(size_t openAt);
    void CloseObject(const char* type, size_t openAt);   // child objects we do not read, then '}'
    // The next child object of a `type` object: false at its '}'. References are
    // skipped; anything but an object is an error.
    bool NextChild(Token& t, const char* type, size_t openAt);

    // The file's meshes so far against the budget in xfile.h, so a count is refused
    // before anything is allocated for it.
    void CheckTriangles(size_t at, uint64_t more, const std::string& what) {
        if (triangles_ + more > kMaxXTriangles)
            Error(at, what + " would give the file more than the " + std::to_string(kMaxXTriangles) +
                          " triangles a mesh file may hold");
    }

    Source& src_;
    std::vector<RawMesh> meshes_;
    std::unordered_map<std::string, XMaterial> namedMaterials_;
    uint64_t vertices_ = 0;   // of the meshes read so far, split copies included
    uint64_t triangles_ = 0;
    uint64_t materials_ = 0;   // Material objects read
    uint64_t subsets_ = 0;     // materials the meshes' lists declared
};

template <class Source>
std::string_view Parser<Source>::ReadObjectHeader(const Token& type) {
    // A type is an identifier; a number here means a list held more entries than its count.
    const char c0 = type.text.empty() ? '0' : type.text[0];
    if (type.type != Tok::Word || !((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_'))
        Error(type.at, "unexpected " + Describe(type) + " where an object should begin");
    std::string_view name;
    Token t = src_.Next();
    if (t.type == Tok::Word) {
        name = t.text;
        t = src_.Next();
    }
    if (t.type == Tok::Guid) t = src_.Next();
    if (t.type != Tok::LBrace) Error(t.at, "expected '{' after " + Describe(type) + ", found " + Describe(t));
    src_.SkipGuid();   // the optional class id inside the braces
    return name;
}

template <class Source>
void Parser<Source>::SkipBody(size_t openAt) {
    int depth = 1;
    while (depth > 0) {
        const Token t = src_.Next();
        if (t.type == Tok::End)
            Error(t.at, "unexpected end of file in the object opened at " + src_.Where(openAt));
        if (t.type == Tok::LBrace) ++depth;
        if (t.type == Tok::RBrace) --depth;
    }
}

template <class Source>
bool Parser<Source>::NextChild(Token& t, const char* type, size_t openAt) {
    for (;;) {
        t = src_.Next();
        if (t.type == Tok::RBrace) return false;
        if (t.type == Tok::End)
            Error(t.at, std::string("unexpected end of file in ") + type + " opened at " + src_.Where(openAt));
        if (t.type == Tok::LBrace) {   // instance of a named object: not supported, ignored
            SkipReference(t.at);
            continue;
        }
        if (t.type != Tok::Word) Error(t.at, "unexpected " + Describe(t) + " in " + type);
        return true;
    }
}

template <class Source>
void Parser<Source>::CloseObject(const char* type, size_t openAt) {
    Token t;
    while (NextChild(t, type, openAt)) {
        ReadObjectHeader(t);
        SkipBody(t.at);
    }
}

template <class Source>
void Parser<Source>::ParseFile() {
    for (;;) {
        const Token t = src_.Next();
        if (t.type == Tok::End) return;
        if (t.type == Tok::LBrace) {   // a top-level reference: nothing to place
            SkipReference(t.at);
            continue;
        }
        if (t.type != Tok::Word) Error(t.at, "unexpected " + Describe(t));
        if (t.text == "template") {
            Expect(Tok::Word, "a template name");
            Expect(Tok::LBrace, "'{'");
            SkipBody(t.at);
            continue;
        }
        const std::string_view objName = ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "Frame")) {
            ParseFrame(1, t.at, objName);
        } else if (EqualsNoCase(t.text, "Mesh")) {
            ParseMesh(t.at);
        } else if (EqualsNoCase(t.text, "Material")) {
            XMaterial m = ParseMaterial(t.at);
            if (!objName.empty()) namedMaterials_.emplace(std::string(objName), std::move(m));
        } else {
            SkipBody(t.at);   // Header, AnimationSet and anything else we do not draw
        }
    }
}

template <class Source>
void Parser<Source>::ParseFrame(int depth, size_t openAt, std::string_view name) {
    if (depth > kMaxFrameDepth)
        Error(openAt, "frames nested more than " + std::to_string(kMaxFrameDepth) + " deep");
    const size_t firstMesh = meshes_.size();
    float local[16];
    bool haveMatrix = false;
    size_t matrixAt = openAt;
    Token t;
    while (NextChild(t, "Frame", openAt)) {
        const std::string_view childName = ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "FrameTransformMatrix")) {
            if (haveMatrix) Error(t.at, "second FrameTransformMatrix in one Frame");
            ParseMatrix(local);
            haveMatrix = true;
            matrixAt = t.at;
            CloseObject("FrameTransformMatrix", t.at);
        } else if (EqualsNoCase(t.text, "Frame")) {
            ParseFrame(depth + 1, t.at, childName);
        } else if (EqualsNoCase(t.text, "Mesh")) {
            ParseMesh(t.at);
        } else {
            SkipBody(t.at);
        }
    }
    // Children were placed by their own frames already; this frame's matrix comes
    // after theirs (child * parent), whatever order the frame listed them in.
    if (haveMatrix && !IsIdentity(local))
        for (size_t k = firstMesh; k < meshes_.size(); ++k)
            if (const size_t v = TransformMesh(meshes_[k], local); v != SIZE_MAX)
                Error(matrixAt, "the FrameTransformMatrix of frame " +
                                    (name.empty() ? std::string("(unnamed, opened at ") + src_.Where(openAt) + ")"
                                                  : "'" + Printable(name) + "'") +
                                    " puts vertex " + std::to_string(v) + " of the mesh opened at " +
                                    src_.Where(meshes_[k].at) + " beyond the range of a float");
}

template <class Source>
void Parser<Source>::ParseMesh(size_t openAt) {
    RawMesh mesh;
    mesh.at = openAt;
    if (meshes_.size() >= kMaxXMeshes)
        Error(openAt,
              "the file holds more than the " + std::to_string(kMaxXMeshes) + " meshes a mesh file may hold");

    size_t at = src_.Pos();
    const uint64_t vertexCount = src_.ReadCount("a vertex count");
    if (vertexCount > kMaxVertices)
        Error(at, "mesh has " + std::to_string(vertexCount) + " vertices, more than 65,535");
    if (vertices_ + vertexCount > kMaxVertices)
        Error(openAt, "the file's meshes together have more than 65,535 vertices");
    if (vertexCount > src_.Remaining())
        Error(at, "vertex count " + std::to_string(vertexCount) + " exceeds the file");
    std::vector<Vector3> positions(vertexCount);
    for (auto& p : positions) {
        p.x = src_.ReadFloat();
        p.y = src_.ReadFloat();
        p.z = src_.ReadFloat();
    }

    at = src_.Pos();
    const uint64_t polygonCount = src_.ReadCount("a face count");
    // Every face takes at least a few bytes; a bigger count cannot be real and
    // must not reserve memory.
    if (polygonCount > src_.Remaining())
        Error(at, "face count " + std::to_string(polygonCount) + " exceeds the file");
    // Every face is a triangle at least; `triangles` grows as the faces tell their size.
    uint64_t triangles = polygonCount;
    CheckTriangles(at, triangles, "face count " + std::to_string(polygonCount));
    std::vector<Polygon> polygons;
    std::vector<uint32_t> corners;   // vertex index per polygon corner
    polygons.reserve(polygonCount);
    for (uint64_t f = 0; f < polygonCount; ++f) {
        at = src_.Pos();
        const uint64_t n = src_.ReadCount("a face vertex count");
        if (n < 3)
            Error(at, "face " + std::to_string(f) + " has " + std::to_string(n) + " vertices, fewer than 3");
        if (n > src_.Remaining()) Error(at, "face " + std::to_string(f) + " vertex count exceeds the file");
        triangles += n - 3;
        CheckTriangles(at, triangles, "face " + std::to_string(f) + " of " + std::to_string(n) + " vertices");
        polygons.push_back({static_cast<uint32_t>(corners.size()), static_cast<uint32_t>(n)});
        for (uint64_t k = 0; k < n; ++k) {
            at = src_.Pos();
            const uint32_t v = ReadIndex("a vertex index");
            if (v >= vertexCount)
                Error(at, "vertex index " + std::to_string(v) + " out of range (mesh has " +
                              std::to_string(vertexCount) + " vertices)");
            corners.push_back(v);
        }
    }

    std::vector<Vector3> normals;
    std::vector<uint32_t> normalCorners;   // normal index per corner, empty when none
    std::vector<Vector2> uv;
    std::vector<uint32_t> polygonMaterial;
    bool haveMaterials = false;
    Token t;
    while (NextChild(t, "Mesh", openAt)) {
        ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "MeshNormals")) {
            if (!normals.empty() || !normalCorners.empty()) Error(t.at, "second MeshNormals in one Mesh");
            ParseNormals(normals, normalCorners, polygons, t.at);
        } else if (EqualsNoCase(t.text, "MeshTextureCoords")) {
            if (!uv.empty()) Error(t.at, "second MeshTextureCoords in one Mesh");
            ParseTextureCoords(uv, vertexCount, t.at);
        } else if (EqualsNoCase(t.text, "MeshMaterialList")) {
            if (haveMaterials) Error(t.at, "second MeshMaterialList in one Mesh");
            ParseMaterialList(mesh, polygonMaterial, polygons.size(), t.at);
            haveMaterials = true;
        } else {
            SkipBody(t.at);
        }
    }
    if (mesh.materials.empty()) {
        // No material list: the faces still need a subset to be drawn with.
        RawMesh::Slot slot;
        slot.material.material.diffuse = {1, 1, 1, 1};
        slot.at = openAt;
        mesh.materials.push_back(slot);
        polygonMaterial.assign(polygons.size(), 0);
    }

    // Vertices: the file's order first; a corner whose normal differs from the one
    // its vertex already carries gets a copy, appended after all originals.
    mesh.vertices.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        MeshVertex& v = mesh.vertices[i];
        v = MeshVertex{positions[i].x, positions[i].y, positions[i].z, 0, 0, 0, 0, 0};
        if (!uv.empty()) {
            v.tu = uv[i].x;
            v.tv = uv[i].y;
        }
    }
    std::vector<uint32_t> cornerVertex(corners);
    if (!normalCorners.empty()) {
        std::vector<int8_t> assigned(vertexCount, 0);
        // Split copies by (vertex, normal bits): a hostile file can give one vertex
        // thousands of normals, so no linear search per corner.
        struct SplitKey {
            uint32_t vertex, x, y, z;
            bool operator==(const SplitKey&) const = default;
        };
        struct SplitHash {
            size_t operator()(const SplitKey& k) const {
                uint64_t h = (uint64_t(k.vertex) << 32 | k.x) * 0x9E3779B97F4A7C15ull;
                h ^= (uint64_t(k.y) << 32 | k.z) * 0xC2B2AE3D27D4EB4Full;
                return static_cast<size_t>(h ^ (h >> 29));
            }
        };
        auto bits = [](float f) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            return u;
        };
        std::unordered_map<SplitKey, uint32_t, SplitHash> copies;
        auto sameNormal = [](const MeshVertex& v, const Vector3& n) {
            return v.nx == n.x && v.ny == n.y && v.nz == n.z;
        };
        for (size_t c = 0; c < corners.size(); ++c) {
            const uint32_t v = corners[c];
            const Vector3& n = normals[normalCorners[c]];
            if (!assigned[v]) {
                assigned[v] = 1;
                mesh.vertices[v].nx = n.x;
                mesh.vertices[v].ny = n.y;
                mesh.vertices[v].nz = n.z;
                continue;
            }
            if (sameNormal(mesh.vertices[v], n)) continue;
            // +0 and -0 compare equal above; key them alike too.
            const SplitKey key{v, bits(n.x == 0 ? 0.0f : n.x), bits(n.y == 0 ? 0.0f : n.y),
                               bits(n.z == 0 ? 0.0f : n.z)};
            auto it = copies.find(key);
            if (it == copies.end()) {
                if (vertices_ + mesh.vertices.size() >= kMaxVertices)
                    Error(openAt, "mesh needs more than 65,535 vertices once split by its normals");
                MeshVertex copy = mesh.vertices[v];
                copy.nx = n.x;
                copy.ny = n.y;
                copy.nz = n.z;
                it = copies.emplace(key, static_cast<uint32_t>(mesh.vertices.size())).first;
                mesh.vertices.push_back(copy);
            }
            cornerVertex[c] = it->second;
        }
    }

    // Fans: (0, k, k+1) for every polygon, keeping the file's winding.
    for (size_t f = 0; f < polygons.size(); ++f) {
        const Polygon& p = polygons[f];
        for (uint32_t k = 1; k + 1 < p.count; ++k) {
            mesh.indices.push_back(static_cast<uint16_t>(cornerVertex[p.first]));
            mesh.indices.push_back(static_cast<uint16_t>(cornerVertex[p.first + k]));
            mesh.indices.push_back(static_cast<uint16_t>(cornerVertex[p.first + k + 1]));
            mesh.faceMaterial.push_back(polygonMaterial[f]);
        }
    }
    vertices_ += mesh.vertices.size();
    triangles_ += mesh.faceMaterial.size();
    meshes_.push_back(std::move(mesh));
}

template <class Source>
void Parser<Source>::ParseNormals(std::vector<Vector3>& normals, std::vector<uint32_t>& normalCorners,
                                  const std::vector<Polygon>& polygons, size_t openAt) {
    size_t at = src_.Pos();
    const uint64_t count = src_.ReadCount("a normal count");
    if (count > kMaxXNormals)
        Error(at, "MeshNormals has " + std::to_string(count) + " normals, more than the " +
                      std::to_string(kMaxXNormals) + " a mesh file may hold");
    if (count > src_.Remaining()) Error(at, "normal count " + std::to_string(count) + " exceeds the file");
    normals.resize(count);
    for (auto& n : normals) {
        n.x = src_.ReadFloat();
        n.y = src_.ReadFloat();
        n.z = src_.ReadFloat();
    }
    at = src_.Pos();
    const uint64_t faces = src_.ReadCount("a face count");
    if (faces != polygons.size())
        Error(at, "MeshNormals has " + std::to_string(faces) + " faces, the mesh has " +
                      std::to_string(polygons.size()));
    for (size_t f = 0; f < faces; ++f) {
        at = src_.Pos();
        const uint64_t n = src_.ReadCount("a face vertex count");
        if (n != polygons[f].count)
            Error(at, "MeshNormals face " + std::to_string(f) + " has " + std::to_string(n) +
                          " vertices, the mesh face has " + std::to_string(polygons[f].count));
        for (uint64_t k = 0; k < n; ++k) {
            at = src_.Pos();
            const uint32_t i = ReadIndex("a normal index");
            if (i >= count)
                Error(at, "normal index " + std::to_string(i) + " out of range (" + std::to_string(count) +
                              " normals)");
            normalCorners.push_back(i);
        }
    }
    // Normals without faces would still leave every vertex at (0, 0, 0).
    CloseObject("MeshNormals", openAt);
}

template <class Source>
void Parser<Source>::ParseTextureCoords(std::vector<Vector2>& uv, size_t vertexCount, size_t openAt) {
    const size_t at = src_.Pos();
    const uint64_t count = src_.ReadCount("a texture coordinate count");
    if (count != vertexCount)
        Error(at, "MeshTextureCoords has " + std::to_string(count) + " entries, the mesh has " +
                      std::to_string(vertexCount) + " vertices");
    uv.resize(count);
    for (auto& t : uv) {
        t.x = src_.ReadFloat();
        t.y = src_.ReadFloat();
    }
    CloseObject("MeshTextureCoords", openAt);
}

template <class Source>
void Parser<Source>::ParseMaterialList(RawMesh& mesh, std::vector<uint32_t>& polygonMaterial, size_t polygonCount,
                                       size_t openAt) {
    size_t at = src_.Pos();
    const uint64_t materialCount = src_.ReadCount("a material count");
    if (materialCount > src_.Remaining())
        Error(at, "material count " + std::to_string(materialCount) + " exceeds the file");
    if (subsets_ + materialCount > kMaxXMaterials)
        Error(at, "material count " + std::to_string(materialCount) + " would give the file more than the " +
                      std::to_string(kMaxXMaterials) + " materials a mesh file may hold");
    subsets_ += materialCount;
    at = src_.Pos();
    const uint64_t indexCount = src_.ReadCount("a face index count");
    if (indexCount > polygonCount)
        Error(at, "MeshMaterialList names " + std::to_string(indexCount) + " faces, the mesh has " +
                      std::to_string(polygonCount));
    polygonMaterial.clear();
    polygonMaterial.reserve(polygonCount);
    for (uint64_t f = 0; f < indexCount; ++f) {
        at = src_.Pos();
        const uint32_t m = ReadIndex("a material index");
        if (m >= materialCount)
            Error(at, "material index " + std::to_string(m) + " out of range (" + std::to_string(materialCount) +
                          " materials)");
        polygonMaterial.push_back(m);
    }
    // A shorter list is an exporter's shorthand: the last entry holds for the rest
    // (an empty one puts every face on material 0). A list of no materials at all is
    // read like a mesh without a list.
    if (materialCount == 0) polygonMaterial.clear();
    else polygonMaterial.resize(polygonCount, polygonMaterial.empty() ? 0u : polygonMaterial.back());

    for (;;) {
        const Token t = src_.Next();
        if (t.type == Tok::RBrace) break;
        if (t.type == Tok::End)
            Error(t.at, "unexpected end of file in MeshMaterialList opened at " + src_.Where(openAt));
        // More than it declared is an error at once, before the list grows further.
        auto roomFor = [&](size_t where) {
            if (mesh.materials.size() >= materialCount)
                Error(where,
                      "MeshMaterialList declares " + std::to_string(materialCount) + " materials but holds more");
        };
        if (t.type == Tok::LBrace) {
            roomFor(t.at);
            const Token ref = src_.Next();
            RawMesh::Slot slot;
            slot.at = ref.at;
            if (ref.type == Tok::Word) {
                slot.reference = std::string(ref.text);
                Token close = src_.Next();
                if (close.type == Tok::Guid) close = src_.Next();
                if (close.type != Tok::RBrace)
                    Error(close.at, "expected '}' after a material reference, found " + Describe(close));
            } else {
                Error(ref.at, "material reference without a name");
            }
            mesh.materials.push_back(std::move(slot));
            continue;
        }
        if (t.type != Tok::Word) Error(t.at, "unexpected " + Describe(t) + " in MeshMaterialList");
        const std::string_view objName = ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "Material")) {
            roomFor(t.at);
            RawMesh::Slot slot;
            slot.at = t.at;
            slot.material = ParseMaterial(t.at);
            if (!objName.empty()) namedMaterials_.emplace(std::string(objName), slot.material);
            mesh.materials.push_back(std::move(slot));
        } else {
            SkipBody(t.at);
        }
    }
    if (mesh.materials.size() != materialCount)
        Error(openAt, "MeshMaterialList declares " + std::to_string(materialCount) + " materials but holds " +
                          std::to_string(mesh.materials.size()));
}

template <class Source>
XMaterial Parser<Source>::ParseMaterial(size_t openAt) {
    if (++materials_ > kMaxXMaterials)
        Error(openAt, "the file holds more than the " + std::to_string(kMaxXMaterials) +
                          " materials a mesh file may hold");
    XMaterial x;
    Material& m = x.material;
    m.diffuse.r = src_.ReadFloat();
    m.diffuse.g = src_.ReadFloat();
    m.diffuse.b = src_.ReadFloat();
    m.diffuse.a = src_.ReadFloat();
    m.power = src_.ReadFloat();
    m.specular = {src_.ReadFloat(), src_.ReadFloat(), src_.ReadFloat(), 1.0f};
    m.emissive = {src_.ReadFloat(), src_.ReadFloat(), src_.ReadFloat(), 1.0f};
    bool haveTexture = false;
    Token t;
    while (NextChild(t, "Material", openAt)) {
        ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "TextureFilename")) {
            const Token s = Expect(Tok::String, "a texture file name");
            if (haveTexture) Error(t.at, "second TextureFilename in one Material");
            x.textureFilename = std::string(s.text);
            haveTexture = true;
            CloseObject("TextureFilename", t.at);
        } else {
            SkipBody(t.at);
        }
    }
    return x;
}

template <class Source>
XMeshData Parser<Source>::Finish(Device* device) {
    if (meshes_.empty()) Error(src_.Pos(), "the file holds no Mesh");
    XMeshData out;
    out.mesh = std::make_shared<Mesh>();
    Mesh& mesh = *out.mesh;
    mesh.device = device;
    for (RawMesh& raw : meshes_) {
        const size_t base = mesh.vertices.size();
        if (base + raw.vertices.size() > kMaxVertices)
            Error(raw.at, "the file's meshes together have more than 65,535 vertices");
        const uint32_t materialBase = static_cast<uint32_t>(out.materials.size());
        for (RawMesh::Slot& slot : raw.materials) {
            if (slot.reference.empty()) {
                out.materials.push_back(std::move(slot.material));
                continue;
            }
            auto it = namedMaterials_.find(slot.reference);
            if (it == namedMaterials_.end())
                Error(slot.at, "unknown material '" + Printable(slot.reference) + "'");
            out.materials.push_back(it->second);
        }
        mesh.vertices.insert(mesh.vertices.end(), raw.vertices.begin(), raw.vertices.end());
        for (uint16_t i : raw.indices) mesh.indices.push_back(static_cast<uint16_t>(i + base));
        for (uint32_t m : raw.faceMaterial) mesh.attributes.push_back(m + materialBase);
        raw = RawMesh();
    }
    if (mesh.attributes.empty()) Error(src_.Pos(), "the file's meshes have no faces");
    out.adjacency = ComputeAdjacency(mesh);
    return out;
}

}   // namespace xfile_detail
