// Reader of the DirectX .x text format.
//
// The reader is count driven: every list in the templates we read starts with its
// length, so commas and semicolons carry no information and are skipped like white
// space. That makes it tolerant of the ";;" / ",;" variants exporters write, while a
// list that is too short or too long still fails, because a number then turns up
// where an object or a brace is expected (or the other way round).
#include "platform/gfx/xfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include "platform/sys/files.h"

namespace {

constexpr uint64_t kMaxVertices = 65535;   // 16-bit indices
constexpr int kMaxFrameDepth = 100;        // deeper nesting is a broken (or hostile) file

enum class Tok { End, LBrace, RBrace, Word, String, Guid };

struct Token {
    Tok type = Tok::End;
    std::string_view text;
    int line = 0;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Printable(std::string_view text);

std::string Describe(const Token& t) {
    switch (t.type) {
        case Tok::End: return "end of file";
        case Tok::LBrace: return "'{'";
        case Tok::RBrace: return "'}'";
        case Tok::String: return "string \"" + Printable(t.text) + "\"";
        case Tok::Guid: return "GUID <" + Printable(t.text) + ">";
        case Tok::Word: break;
    }
    return "'" + Printable(t.text) + "'";
}

std::string Printable(std::string_view text) {
    std::string w(text.substr(0, 40));
    if (text.size() > 40) w += "...";
    for (char& c : w)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return w;
}

class Parser;

class Lexer {
public:
    Lexer(std::string_view text, size_t start, Parser& parser) : s_(text), pos_(start), parser_(parser) {}

    const Token& Peek() {
        if (!hasPeek_) {
            peek_ = Lex();
            hasPeek_ = true;
        }
        return peek_;
    }
    Token Next() {
        Peek();
        hasPeek_ = false;
        return peek_;
    }
    int Line() { return Peek().line; }
    size_t Remaining() const { return s_.size() - pos_; }

private:
    Token Lex();

    std::string_view s_;
    size_t pos_;
    int line_ = 1;
    Parser& parser_;
    Token peek_;
    bool hasPeek_ = false;
};

[[noreturn]] void Fail(const std::string& name, int line, const std::string& problem) {
    throw LoadError(name + ":" + std::to_string(line) + ": " + problem);
}

// A mesh read from the file, already split and triangulated, not yet placed by
// its frames.
struct RawMesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;       // triangles, local vertex numbers
    std::vector<uint32_t> faceMaterial;  // per triangle, index into `materials`
    struct Slot {
        XMaterial material;
        std::string reference;           // non-empty: resolve by name at the end
        int line = 0;
    };
    std::vector<Slot> materials;
    int line = 0;
};

struct Polygon {
    uint32_t first;   // offset into the corner list
    uint32_t count;
};

class Parser {
public:
    Parser(std::string_view text, const std::string& name, size_t start)
        : name_(name), lex_(text, start, *this) {}

    [[noreturn]] void Error(int line, const std::string& problem) { Fail(name_, line, problem); }

    void ParseFile();
    XMeshData Finish(Device* device);

private:
    Token Expect(Tok type, const char* what) {
        Token t = lex_.Next();
        if (t.type != type) Error(t.line, std::string("expected ") + what + ", found " + Describe(t));
        return t;
    }
    uint64_t ReadCount(const char* what);
    uint32_t ReadIndex(const char* what);
    float ReadFloat();
    // After a type word: optional name, optional GUID, then '{'. Returns the name.
    std::string_view ReadObjectHeader(const Token& type);
    void SkipBody(int openLine);          // just after '{' up to and with its '}'
    void SkipReference(int openLine);     // `{ name [guid] }`

    void ParseFrame(int depth, int openLine);
    void ParseMatrix(float m[16]);
    void ParseMesh(int openLine);
    void ParseNormals(std::vector<Vector3>& normals, std::vector<uint32_t>& corners,
                      const std::vector<Polygon>& polygons, int openLine);
    void ParseTextureCoords(std::vector<Vector2>& uv, size_t vertexCount, int openLine);
    void ParseMaterialList(RawMesh& mesh, std::vector<uint32_t>& polygonMaterial, size_t polygonCount,
                           int openLine);
    XMaterial ParseMaterial(int openLine);
    void CloseObject(const char* type, int openLine);   // child objects we do not read, then '}'

    const std::string& name_;
    Lexer lex_;
    std::vector<RawMesh> meshes_;
    std::unordered_map<std::string, XMaterial> namedMaterials_;
};

Token Lexer::Lex() {
    const size_t n = s_.size();
    while (pos_ < n) {
        const char c = s_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (c == '#' || (c == '/' && pos_ + 1 < n && s_[pos_ + 1] == '/')) {
            while (pos_ < n && s_[pos_] != '\n') ++pos_;
        } else {
            break;
        }
    }
    Token t;
    t.line = line_;
    if (pos_ >= n) return t;
    const char c = s_[pos_];
    if (c == '{' || c == '}') {
        t.type = c == '{' ? Tok::LBrace : Tok::RBrace;
        t.text = s_.substr(pos_++, 1);
        return t;
    }
    if (c == '"') {
        // No escapes: names such as "Sub\\wall.bmp" are kept exactly as written.
        const size_t start = ++pos_;
        while (pos_ < n && s_[pos_] != '"' && s_[pos_] != '\n') ++pos_;
        if (pos_ >= n || s_[pos_] != '"') parser_.Error(t.line, "unterminated string");
        t.type = Tok::String;
        t.text = s_.substr(start, pos_ - start);
        ++pos_;
        return t;
    }
    if (c == '<') {
        const size_t start = ++pos_;
        while (pos_ < n && s_[pos_] != '>' && s_[pos_] != '\n') ++pos_;
        if (pos_ >= n || s_[pos_] != '>') parser_.Error(t.line, "unterminated GUID");
        t.type = Tok::Guid;
        t.text = s_.substr(start, pos_ - start);
        ++pos_;
        return t;
    }
    const size_t start = pos_;
    while (pos_ < n) {
        const char d = s_[pos_];
        if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == ',' || d == ';' || d == '{' ||
            d == '}' || d == '"' || d == '<' || d == '#' || d == '\f' || d == '\v' ||
            (d == '/' && pos_ + 1 < n && s_[pos_ + 1] == '/'))
            break;
        ++pos_;
    }
    t.type = Tok::Word;
    t.text = s_.substr(start, pos_ - start);
    return t;
}

uint64_t Parser::ReadCount(const char* what) {
    const Token t = lex_.Next();
    if (t.type != Tok::Word) Error(t.line, std::string("expected ") + what + ", found " + Describe(t));
    uint64_t v = 0;
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    if (b != e && *b == '+') ++b;
    if (b != e && *b == '-') Error(t.line, std::string("expected ") + what + ", found the negative number " + Describe(t));
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec == std::errc::result_out_of_range) Error(t.line, std::string(what) + " " + Describe(t) + " is too large");
    if (ec != std::errc() || p != e) Error(t.line, std::string("expected ") + what + ", found " + Describe(t));
    return v;
}

uint32_t Parser::ReadIndex(const char* what) {
    const int line = lex_.Line();
    const uint64_t v = ReadCount(what);
    if (v > UINT32_MAX) Error(line, std::string(what) + " " + std::to_string(v) + " is too large");
    return static_cast<uint32_t>(v);
}

float Parser::ReadFloat() {
    const Token t = lex_.Next();
    if (t.type != Tok::Word) Error(t.line, "expected a number, found " + Describe(t));
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    if (b != e && *b == '+') ++b;
    float v = 0;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Denormal-small values come back as out of range; huge ones are refused below.
        double d = 0;
        auto r = std::from_chars(b, e, d, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == e && std::fabs(d) < 1.0) return 0.0f;
        Error(t.line, "number " + Describe(t) + " is out of range");
    }
    if (ec != std::errc() || p != e) Error(t.line, "expected a number, found " + Describe(t));
    if (!std::isfinite(v)) Error(t.line, "number " + Describe(t) + " is not finite");
    return v;
}

std::string_view Parser::ReadObjectHeader(const Token& type) {
    // A type is an identifier; a number here means a list held more entries than its count.
    const char c0 = type.text.empty() ? '0' : type.text[0];
    if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_'))
        Error(type.line, "unexpected " + Describe(type) + " where an object should begin");
    std::string_view name;
    Token t = lex_.Next();
    if (t.type == Tok::Word) {
        name = t.text;
        t = lex_.Next();
    }
    if (t.type == Tok::Guid) t = lex_.Next();
    if (t.type != Tok::LBrace)
        Error(t.line, "expected '{' after " + Describe(type) + ", found " + Describe(t));
    return name;
}

void Parser::SkipBody(int openLine) {
    int depth = 1;
    while (depth > 0) {
        const Token t = lex_.Next();
        if (t.type == Tok::End) Error(t.line, "unexpected end of file in the object opened at line " + std::to_string(openLine));
        if (t.type == Tok::LBrace) ++depth;
        if (t.type == Tok::RBrace) --depth;
    }
}

void Parser::SkipReference(int openLine) { SkipBody(openLine); }

void Parser::CloseObject(const char* type, int openLine) {
    for (;;) {
        const Token t = lex_.Next();
        switch (t.type) {
            case Tok::RBrace: return;
            case Tok::End:
                Error(t.line, std::string("unexpected end of file in ") + type + " opened at line " + std::to_string(openLine));
            case Tok::LBrace: SkipReference(t.line); break;
            case Tok::Word: {
                ReadObjectHeader(t);
                SkipBody(t.line);
                break;
            }
            default: Error(t.line, std::string("unexpected ") + Describe(t) + " in " + type);
        }
    }
}

void Parser::ParseFile() {
    for (;;) {
        const Token t = lex_.Next();
        if (t.type == Tok::End) return;
        if (t.type == Tok::LBrace) {       // a top-level reference: nothing to place
            SkipReference(t.line);
            continue;
        }
        if (t.type != Tok::Word) Error(t.line, "unexpected " + Describe(t));
        if (t.text == "template") {
            const Token name = Expect(Tok::Word, "a template name");
            (void)name;
            Expect(Tok::LBrace, "'{'");
            SkipBody(t.line);
            continue;
        }
        const std::string_view objName = ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "Frame")) {
            ParseFrame(1, t.line);
        } else if (EqualsNoCase(t.text, "Mesh")) {
            ParseMesh(t.line);
        } else if (EqualsNoCase(t.text, "Material")) {
            XMaterial m = ParseMaterial(t.line);
            if (!objName.empty()) namedMaterials_.emplace(std::string(objName), std::move(m));
        } else {
            SkipBody(t.line);   // Header, AnimationSet and anything else we do not draw
        }
    }
}

void Parser::ParseMatrix(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = ReadFloat();
}

namespace {

bool IsIdentity(const float m[16]) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    return true;
}

// Places a mesh with a frame matrix (row vectors: p' = p * M). Normals go through
// the inverse transpose of the 3x3 part so non-uniform scales keep them
// perpendicular; their length is kept as the file gave it.
void TransformMesh(RawMesh& mesh, const float m[16]) {
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    double n[9];   // N = (M3^-1)^T = cofactor(M3) / det, row-major
    const bool linearIsIdentity = a == 1 && b == 0 && c == 0 && d == 0 && e == 1 && f == 0 && g == 0 && h == 0 && i == 1;
    if (std::fabs(det) > 1e-30) {
        const double inv = 1.0 / det;
        n[0] = (e * i - f * h) * inv; n[1] = -(d * i - f * g) * inv; n[2] = (d * h - e * g) * inv;
        n[3] = -(b * i - c * h) * inv; n[4] = (a * i - c * g) * inv; n[5] = -(a * h - b * g) * inv;
        n[6] = (b * f - c * e) * inv; n[7] = -(a * f - c * d) * inv; n[8] = (a * e - b * d) * inv;
    } else {
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) n[k * 3 + j] = m[k * 4 + j];
    }
    for (MeshVertex& v : mesh.vertices) {
        const double x = v.x, y = v.y, z = v.z;
        v.x = float(x * m[0] + y * m[4] + z * m[8] + m[12]);
        v.y = float(x * m[1] + y * m[5] + z * m[9] + m[13]);
        v.z = float(x * m[2] + y * m[6] + z * m[10] + m[14]);
        if (linearIsIdentity) continue;
        const double nx = v.nx, ny = v.ny, nz = v.nz;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Row vector times N, N stored row-major in n[]: component j = sum_k n_k * N[k][j].
        double tx = nx * n[0] + ny * n[3] + nz * n[6];
        double ty = nx * n[1] + ny * n[4] + nz * n[7];
        double tz = nx * n[2] + ny * n[5] + nz * n[8];
        const double tl = std::sqrt(tx * tx + ty * ty + tz * tz);
        if (tl > 0 && len > 0) {
            const double s = len / tl;
            tx *= s; ty *= s; tz *= s;
        }
        v.nx = float(tx); v.ny = float(ty); v.nz = float(tz);
    }
}

}  // namespace

void Parser::ParseFrame(int depth, int openLine) {
    if (depth > kMaxFrameDepth) Error(openLine, "frames nested more than " + std::to_string(kMaxFrameDepth) + " deep");
    const size_t firstMesh = meshes_.size();
    float local[16];
    bool haveMatrix = false;
    for (;;) {
        const Token t = lex_.Next();
        if (t.type == Tok::RBrace) break;
        if (t.type == Tok::End) Error(t.line, "unexpected end of file in Frame opened at line " + std::to_string(openLine));
        if (t.type == Tok::LBrace) {       // instance of a named object: not supported, ignored
            SkipReference(t.line);
            continue;
        }
        if (t.type != Tok::Word) Error(t.line, "unexpected " + Describe(t) + " in Frame");
        ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "FrameTransformMatrix")) {
            if (haveMatrix) Error(t.line, "second FrameTransformMatrix in one Frame");
            ParseMatrix(local);
            haveMatrix = true;
            CloseObject("FrameTransformMatrix", t.line);
        } else if (EqualsNoCase(t.text, "Frame")) {
            ParseFrame(depth + 1, t.line);
        } else if (EqualsNoCase(t.text, "Mesh")) {
            ParseMesh(t.line);
        } else {
            SkipBody(t.line);
        }
    }
    // Children were placed by their own frames already; this frame's matrix comes
    // after theirs (child * parent), whatever order the frame listed them in.
    if (haveMatrix && !IsIdentity(local))
        for (size_t k = firstMesh; k < meshes_.size(); ++k) TransformMesh(meshes_[k], local);
}

void Parser::ParseMesh(int openLine) {
    RawMesh mesh;
    mesh.line = openLine;

    int line = lex_.Line();
    const uint64_t vertexCount = ReadCount("a vertex count");
    if (vertexCount > kMaxVertices)
        Error(line, "mesh has " + std::to_string(vertexCount) + " vertices, more than 65,535");
    std::vector<Vector3> positions(vertexCount);
    for (auto& p : positions) {
        p.x = ReadFloat();
        p.y = ReadFloat();
        p.z = ReadFloat();
    }

    line = lex_.Line();
    const uint64_t polygonCount = ReadCount("a face count");
    // Every face takes at least a few characters; a bigger count cannot be real and
    // must not reserve memory.
    if (polygonCount > lex_.Remaining()) Error(line, "face count " + std::to_string(polygonCount) + " exceeds the file");
    std::vector<Polygon> polygons;
    std::vector<uint32_t> corners;   // vertex index per polygon corner
    polygons.reserve(polygonCount);
    for (uint64_t f = 0; f < polygonCount; ++f) {
        line = lex_.Line();
        const uint64_t n = ReadCount("a face vertex count");
        if (n < 3) Error(line, "face " + std::to_string(f) + " has " + std::to_string(n) + " vertices, fewer than 3");
        if (n > lex_.Remaining()) Error(line, "face " + std::to_string(f) + " vertex count exceeds the file");
        polygons.push_back({static_cast<uint32_t>(corners.size()), static_cast<uint32_t>(n)});
        for (uint64_t k = 0; k < n; ++k) {
            line = lex_.Line();
            const uint32_t v = ReadIndex("a vertex index");
            if (v >= vertexCount)
                Error(line, "vertex index " + std::to_string(v) + " out of range (mesh has " +
                                std::to_string(vertexCount) + " vertices)");
            corners.push_back(v);
        }
    }

    std::vector<Vector3> normals;
    std::vector<uint32_t> normalCorners;   // normal index per corner, empty when none
    std::vector<Vector2> uv;
    std::vector<uint32_t> polygonMaterial;
    bool haveMaterials = false;
    for (;;) {
        const Token t = lex_.Next();
        if (t.type == Tok::RBrace) break;
        if (t.type == Tok::End) Error(t.line, "unexpected end of file in Mesh opened at line " + std::to_string(openLine));
        if (t.type == Tok::LBrace) {
            SkipReference(t.line);
            continue;
        }
        if (t.type != Tok::Word) Error(t.line, "unexpected " + Describe(t) + " in Mesh");
        ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "MeshNormals")) {
            if (!normals.empty() || !normalCorners.empty()) Error(t.line, "second MeshNormals in one Mesh");
            ParseNormals(normals, normalCorners, polygons, t.line);
        } else if (EqualsNoCase(t.text, "MeshTextureCoords")) {
            if (!uv.empty()) Error(t.line, "second MeshTextureCoords in one Mesh");
            ParseTextureCoords(uv, vertexCount, t.line);
        } else if (EqualsNoCase(t.text, "MeshMaterialList")) {
            if (haveMaterials) Error(t.line, "second MeshMaterialList in one Mesh");
            ParseMaterialList(mesh, polygonMaterial, polygons.size(), t.line);
            haveMaterials = true;
        } else {
            SkipBody(t.line);
        }
    }
    if (mesh.materials.empty()) {
        // No material list: the faces still need a subset to be drawn with.
        RawMesh::Slot slot;
        slot.material.material.diffuse = {1, 1, 1, 1};
        slot.line = openLine;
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
                if (mesh.vertices.size() >= kMaxVertices)
                    Error(openLine, "mesh needs more than 65,535 vertices once split by its normals");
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
    meshes_.push_back(std::move(mesh));
}

void Parser::ParseNormals(std::vector<Vector3>& normals, std::vector<uint32_t>& normalCorners,
                          const std::vector<Polygon>& polygons, int openLine) {
    int line = lex_.Line();
    const uint64_t count = ReadCount("a normal count");
    if (count > lex_.Remaining()) Error(line, "normal count " + std::to_string(count) + " exceeds the file");
    normals.resize(count);
    for (auto& n : normals) {
        n.x = ReadFloat();
        n.y = ReadFloat();
        n.z = ReadFloat();
    }
    line = lex_.Line();
    const uint64_t faces = ReadCount("a face count");
    if (faces != polygons.size())
        Error(line, "MeshNormals has " + std::to_string(faces) + " faces, the mesh has " + std::to_string(polygons.size()));
    for (size_t f = 0; f < faces; ++f) {
        line = lex_.Line();
        const uint64_t n = ReadCount("a face vertex count");
        if (n != polygons[f].count)
            Error(line, "MeshNormals face " + std::to_string(f) + " has " + std::to_string(n) +
                            " vertices, the mesh face has " + std::to_string(polygons[f].count));
        for (uint64_t k = 0; k < n; ++k) {
            line = lex_.Line();
            const uint32_t i = ReadIndex("a normal index");
            if (i >= count)
                Error(line, "normal index " + std::to_string(i) + " out of range (" + std::to_string(count) + " normals)");
            normalCorners.push_back(i);
        }
    }
    // Normals without faces would still leave every vertex at (0, 0, 0).
    CloseObject("MeshNormals", openLine);
}

void Parser::ParseTextureCoords(std::vector<Vector2>& uv, size_t vertexCount, int openLine) {
    const int line = lex_.Line();
    const uint64_t count = ReadCount("a texture coordinate count");
    if (count != vertexCount)
        Error(line, "MeshTextureCoords has " + std::to_string(count) + " entries, the mesh has " +
                        std::to_string(vertexCount) + " vertices");
    uv.resize(count);
    for (auto& t : uv) {
        t.x = ReadFloat();
        t.y = ReadFloat();
    }
    CloseObject("MeshTextureCoords", openLine);
}

void Parser::ParseMaterialList(RawMesh& mesh, std::vector<uint32_t>& polygonMaterial, size_t polygonCount,
                               int openLine) {
    int line = lex_.Line();
    const uint64_t materialCount = ReadCount("a material count");
    if (materialCount > lex_.Remaining()) Error(line, "material count " + std::to_string(materialCount) + " exceeds the file");
    line = lex_.Line();
    const uint64_t indexCount = ReadCount("a face index count");
    if (indexCount > polygonCount)
        Error(line, "MeshMaterialList names " + std::to_string(indexCount) + " faces, the mesh has " +
                        std::to_string(polygonCount));
    polygonMaterial.clear();
    polygonMaterial.reserve(polygonCount);
    for (uint64_t f = 0; f < indexCount; ++f) {
        line = lex_.Line();
        const uint32_t m = ReadIndex("a material index");
        if (m >= materialCount)
            Error(line, "material index " + std::to_string(m) + " out of range (" + std::to_string(materialCount) +
                            " materials)");
        polygonMaterial.push_back(m);
    }
    // A shorter list is an exporter's shorthand: the last entry holds for the rest
    // (an empty one puts every face on material 0). A list of no materials at all is
    // read like a mesh without a list.
    if (materialCount == 0)
        polygonMaterial.clear();
    else
        polygonMaterial.resize(polygonCount, polygonMaterial.empty() ? 0u : polygonMaterial.back());

    for (;;) {
        const Token t = lex_.Next();
        if (t.type == Tok::RBrace) break;
        if (t.type == Tok::End)
            Error(t.line, "unexpected end of file in MeshMaterialList opened at line " + std::to_string(openLine));
        if (t.type == Tok::LBrace) {
            const Token ref = lex_.Next();
            RawMesh::Slot slot;
            slot.line = ref.line;
            if (ref.type == Tok::Word) {
                slot.reference = std::string(ref.text);
                Token close = lex_.Next();
                if (close.type == Tok::Guid) close = lex_.Next();
                if (close.type != Tok::RBrace) Error(close.line, "expected '}' after a material reference, found " + Describe(close));
            } else {
                Error(ref.line, "material reference without a name");
            }
            mesh.materials.push_back(std::move(slot));
            continue;
        }
        if (t.type != Tok::Word) Error(t.line, "unexpected " + Describe(t) + " in MeshMaterialList");
        const std::string_view objName = ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "Material")) {
            RawMesh::Slot slot;
            slot.line = t.line;
            slot.material = ParseMaterial(t.line);
            if (!objName.empty()) namedMaterials_.emplace(std::string(objName), slot.material);
            mesh.materials.push_back(std::move(slot));
        } else {
            SkipBody(t.line);
        }
    }
    if (mesh.materials.size() != materialCount)
        Error(openLine, "MeshMaterialList declares " + std::to_string(materialCount) + " materials but holds " +
                            std::to_string(mesh.materials.size()));
}

XMaterial Parser::ParseMaterial(int openLine) {
    XMaterial x;
    Material& m = x.material;
    m.diffuse.r = ReadFloat();
    m.diffuse.g = ReadFloat();
    m.diffuse.b = ReadFloat();
    m.diffuse.a = ReadFloat();
    m.power = ReadFloat();
    m.specular = {ReadFloat(), ReadFloat(), ReadFloat(), 1.0f};
    m.emissive = {ReadFloat(), ReadFloat(), ReadFloat(), 1.0f};
    bool haveTexture = false;
    for (;;) {
        const Token t = lex_.Next();
        if (t.type == Tok::RBrace) break;
        if (t.type == Tok::End) Error(t.line, "unexpected end of file in Material opened at line " + std::to_string(openLine));
        if (t.type == Tok::LBrace) {
            SkipReference(t.line);
            continue;
        }
        if (t.type != Tok::Word) Error(t.line, "unexpected " + Describe(t) + " in Material");
        ReadObjectHeader(t);
        if (EqualsNoCase(t.text, "TextureFilename")) {
            const Token s = Expect(Tok::String, "a texture file name");
            if (haveTexture) Error(t.line, "second TextureFilename in one Material");
            x.textureFilename = std::string(s.text);
            haveTexture = true;
            CloseObject("TextureFilename", t.line);
        } else {
            SkipBody(t.line);
        }
    }
    return x;
}

XMeshData Parser::Finish(Device* device) {
    if (meshes_.empty()) Error(lex_.Line(), "the file holds no Mesh");
    XMeshData out;
    out.mesh = std::make_shared<Mesh>();
    Mesh& mesh = *out.mesh;
    mesh.device = device;
    for (RawMesh& raw : meshes_) {
        const size_t base = mesh.vertices.size();
        if (base + raw.vertices.size() > kMaxVertices)
            Error(raw.line, "the file's meshes together have more than 65,535 vertices");
        const uint32_t materialBase = static_cast<uint32_t>(out.materials.size());
        for (RawMesh::Slot& slot : raw.materials) {
            if (slot.reference.empty()) {
                out.materials.push_back(std::move(slot.material));
                continue;
            }
            auto it = namedMaterials_.find(slot.reference);
            if (it == namedMaterials_.end()) Error(slot.line, "unknown material '" + slot.reference + "'");
            out.materials.push_back(it->second);
        }
        mesh.vertices.insert(mesh.vertices.end(), raw.vertices.begin(), raw.vertices.end());
        for (uint16_t i : raw.indices) mesh.indices.push_back(static_cast<uint16_t>(i + base));
        for (uint32_t m : raw.faceMaterial) mesh.attributes.push_back(m + materialBase);
        raw = RawMesh();
    }
    if (mesh.attributes.empty()) Error(lex_.Line(), "the file's meshes have no faces");
    out.adjacency = ComputeAdjacency(mesh);
    return out;
}

}  // namespace

XMeshData ParseXText(const std::string& text, const std::string& name, Device* device) {
    // "xof 0303txt 0032": magic, version, format, float size.
    if (text.size() < 16 || text.compare(0, 4, "xof ") != 0) Fail(name, 1, "not a DirectX .x file");
    const std::string version = text.substr(4, 4), format = text.substr(8, 4), floats = text.substr(12, 4);
    if (format == "bin " || format == "tzip" || format == "bzip")
        Fail(name, 1, "binary or compressed .x files are not supported, only text");
    if (format != "txt ") Fail(name, 1, "unknown .x format '" + format + "'");
    if (version != "0302" && version != "0303") Fail(name, 1, "unsupported .x version " + version);
    if (floats != "0032" && floats != "0064") Fail(name, 1, "unknown .x float size " + floats);
    Parser parser(text, name, 16);
    parser.ParseFile();
    return parser.Finish(device);
}

XMeshData LoadMeshFromX(const std::string& path, Device* device) {
    std::string text;
    const FileReadResult r = ReadRegularFile(path, text);
    if (!r.ok) {
        if (r.why.rfind("is ", 0) == 0) throw LoadError(path + " " + r.why + ", so it cannot be a mesh");
        throw LoadError(path + ": cannot open the file (" + r.why + ")");
    }
    return ParseXText(text, path, device);
}
