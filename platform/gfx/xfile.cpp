// Reader of the DirectX .x format: the header, the text encoding and the helpers
// of the shared object model (xfile_reader.h). The binary and compressed
// encodings are in xfile_binary.cpp.
#include "platform/gfx/xfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include "platform/gfx/xfile_reader.h"
#include "platform/sys/excerpt.h"
#include "platform/sys/files.h"

namespace xfile_detail {

// Folds ASCII letters only and ignores the locale; bytes outside A to Z must match exactly.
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

// Cuts to 40 bytes before escaping, so the limit counts source bytes and the result may be longer.
// The dots appear only when something was cut.
std::string Printable(std::string_view text) {
    return Escaped(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
}

// Token kinds with fixed or labelled wording return inside the switch; a Word breaks out and is
// quoted as it stands.
std::string Describe(const Token& t) {
    switch (t.type) {
        case Tok::End: return "end of file";
        case Tok::LBrace: return "'{'";
        case Tok::RBrace: return "'}'";
        case Tok::String: return "string \"" + Printable(t.text) + "\"";
        case Tok::Guid: return "GUID <" + Printable(t.text) + ">";
        case Tok::Number: return Printable(t.text);   // "integer 7", "float 1.5"
        case Tok::Word: break;
    }
    return "'" + Printable(t.text) + "'";
}

// Elements 0, 5, 10 and 15, the multiples of 5, form the diagonal. The comparison is exact, so a
// matrix that is off by rounding, or holds a NaN, is not an identity.
bool IsIdentity(const float m[16]) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    return true;
}

// Places a mesh with a frame matrix (row vectors: p' = p * M). Normals go through
// the inverse transpose of the 3x3 part so non-uniform scales keep them
// perpendicular; their length is kept as the file gave it.
size_t TransformMesh(RawMesh& mesh, const float m[16]) {
    // The 3x3 part, read row by row. The fourth column (m[3], m[7], m[11], m[15]) is never used,
    // so there is no perspective divide.
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    double n[9];   // N = (M3^-1)^T = cofactor(M3) / det, row-major
    // With a pure translation the normals are left exactly as they are, without rounding from a
    // rescale.
    const bool linearIsIdentity =
        a == 1 && b == 0 && c == 0 && d == 0 && e == 1 && f == 0 && g == 0 && h == 0 && i == 1;
    // Scaling x by 2 gives det 2, n[0] = 0.5 and n[4] = n[8] = 1. The normal (1, 1, 0) becomes
    // (0.5, 1, 0), and restoring its length of 1.414 below makes it about (0.632, 1.265, 0).
    if (std::fabs(det) > 1e-30) {
        const double inv = 1.0 / det;
        n[0] = (e * i - f * h) * inv;
        n[1] = -(d * i - f * g) * inv;
        n[2] = (d * h - e * g) * inv;
        n[3] = -(b * i - c * h) * inv;
        n[4] = (a * i - c * g) * inv;
        n[5] = -(a * h - b * g) * inv;
        n[6] = (b * f - c * e) * inv;
        n[7] = -(a * f - c * d) * inv;
        n[8] = (a * e - b * d) * inv;
    } else {
        // A matrix that flattens space has no usable inverse, so normals go through its 3x3 part
        // directly. The index k * 4 + j steps over the fourth column.
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) n[k * 3 + j] = m[k * 4 + j];
    }
    for (size_t k = 0; k < mesh.vertices.size(); ++k) {
        MeshVertex& v = mesh.vertices[k];
        // Copies of the old position: v.x is overwritten before v.y and v.z are worked out from
        // it.
        const double x = v.x, y = v.y, z = v.z;
        v.x = float(x * m[0] + y * m[4] + z * m[8] + m[12]);
        v.y = float(x * m[1] + y * m[5] + z * m[9] + m[13]);
        v.z = float(x * m[2] + y * m[6] + z * m[10] + m[14]);
        // Returns the index of the first vertex that does not fit a float. This vertex and those
        // before it have already been changed, so the mesh is then only partly transformed.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return k;
        if (linearIsIdentity) continue;
        const double nx = v.nx, ny = v.ny, nz = v.nz;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Row vector times N, N stored row-major in n[]: component j = sum_k n_k * N[k][j].
        double tx = nx * n[0] + ny * n[3] + nz * n[6];
        double ty = nx * n[1] + ny * n[4] + nz * n[7];
        double tz = nx * n[2] + ny * n[5] + nz * n[8];
        const double tl = std::sqrt(tx * tx + ty * ty + tz * tz);
        // A zero normal, or one the matrix turns to zero, has no direction to rescale and would
        // divide by zero.
        if (tl > 0 && len > 0) {
            const double s = len / tl;
            tx *= s;
            ty *= s;
            tz *= s;
        }
        v.nx = float(tx);
        v.ny = float(ty);
        v.nz = float(tz);
        if (!std::isfinite(v.nx) || !std::isfinite(v.ny) || !std::isfinite(v.nz)) return k;
    }
    // No vertex can have this index, so it stands for success.
    return SIZE_MAX;
}

}   // namespace xfile_detail

namespace {

using namespace xfile_detail;

[[noreturn]] void Fail(const std::string& name, size_t line, const std::string& problem) {
    throw LoadError(name + ":" + std::to_string(line) + ": " + problem);
}

// The text encoding: numbers are words, and commas and semicolons are white space.
class TextSource {
public:
    // Keeps a view of the text and a reference to the name, so both must outlive this object.
    // Lines count from 1 at start, so start must lie in the first line.
    TextSource(std::string_view text, size_t start, const std::string& name)
        : s_(text), pos_(start), name_(name) {}

    // Takes the token Peek holds, or reads one, and returns a copy, as the next Peek overwrites
    // peek_.
    Token Next() {
        Peek();
        hasPeek_ = false;
        return peek_;
    }
    // The line of the next token, not a byte offset. It may have to read that token, so a
    // malformed one can throw from here.
    size_t Pos() { return Peek().at; }
    // The GUID is optional: another kind of token stays held for Next.
    void SkipGuid() {
        if (Peek().type == Tok::Guid) hasPeek_ = false;
    }
    // Bytes of a token that was peeked but not yet taken already count as read.
    size_t Remaining() const { return s_.size() - pos_; }
    uint64_t ReadCount(const char* what);
    float ReadFloat();
    std::string Where(size_t line) const { return "line " + std::to_string(line); }
    [[noreturn]] void Error(size_t line, const std::string& problem) const { Fail(name_, line, problem); }

private:
    // One token of lookahead. Reading it moves line_ on, which is why messages use the line stored
    // in the token.
    const Token& Peek() {
        if (!hasPeek_) {
            peek_ = Lex();
            hasPeek_ = true;
        }
        return peek_;
    }
    Token Lex();

    std::string_view s_;
    size_t pos_;
    size_t line_ = 1;
    const std::string& name_;
    Token peek_;
    bool hasPeek_ = false;
};

Token TextSource::Lex() {
    const size_t n = s_.size();
    // Separators carry no structure: "1.5;2;;," yields just the words 1.5 and 2.
    while (pos_ < n) {
        const char c = s_[pos_];
        // The only place that consumes a line break. Comments, strings, GUIDs and words all stop
        // in front of one, so the count stays right.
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
    // Set after the blanks are skipped, so it is the line the token starts on.
    t.at = line_;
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
        // A string must close on the line it opened on; otherwise a missing quote would swallow
        // the lines after it.
        if (pos_ >= n || s_[pos_] != '"') Error(t.at, "unterminated string");
        t.type = Tok::String;
        t.text = s_.substr(start, pos_ - start);
        ++pos_;
        return t;
    }
    if (c == '<') {
        const size_t start = ++pos_;
        while (pos_ < n && s_[pos_] != '>' && s_[pos_] != '\n') ++pos_;
        if (pos_ >= n || s_[pos_] != '>') Error(t.at, "unterminated GUID");
        t.type = Tok::Guid;
        // A view into the source text without the angle brackets.
        t.text = s_.substr(start, pos_ - start);
        ++pos_;
        return t;
    }
    const size_t start = pos_;
    while (pos_ < n) {
        const char d = s_[pos_];
        // A word ends where another token, a separator or a comment could begin, so "Mesh{" gives
        // a word and then a brace. A single slash stays part of the word. Each of these characters
        // was dealt with above, so a word has at least one character.
        if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == ',' || d == ';' || d == '{' || d == '}' ||
            d == '"' || d == '<' || d == '#' || d == '\f' || d == '\v' ||
            (d == '/' && pos_ + 1 < n && s_[pos_ + 1] == '/'))
            break;
        ++pos_;
    }
    t.type = Tok::Word;
    t.text = s_.substr(start, pos_ - start);
    return t;
}

uint64_t TextSource::ReadCount(const char* what) {
    const Token t = Next();
    if (t.type != Tok::Word) Error(t.at, std::string("expected ") + what + ", found " + Describe(t));
    uint64_t v = 0;
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    // std::from_chars does not accept a leading plus, so it is stepped over here.
    if (b != e && *b == '+') ++b;
    // Caught ahead of the conversion, which would refuse a minus for an unsigned type without
    // saying that the number is negative.
    if (b != e && *b == '-')
        Error(t.at, std::string("expected ") + what + ", found the negative number " + Describe(t));
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec == std::errc::result_out_of_range) Error(t.at, std::string(what) + " " + Describe(t) + " is too large");
    // The whole word must be used up: "12.5" stops at the point and is refused as a count.
    if (ec != std::errc() || p != e) Error(t.at, std::string("expected ") + what + ", found " + Describe(t));
    return v;
}

float TextSource::ReadFloat() {
    const Token t = Next();
    if (t.type != Tok::Word) Error(t.at, "expected a number, found " + Describe(t));
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    if (b != e && *b == '+') ++b;
    float v = 0;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    // Too small and too large give the same error code, so the word is read again as a double to
    // tell them apart: 1e-50 is below 1 and becomes 0, while 1e50 is refused.
    if (ec == std::errc::result_out_of_range) {
        // Denormal-small values come back as out of range; huge ones are refused below.
        double d = 0;
        auto r = std::from_chars(b, e, d, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == e && std::fabs(d) < 1.0) return 0.0f;
        Error(t.at, "number " + Describe(t) + " is out of range");
    }
    if (ec != std::errc() || p != e) Error(t.at, "expected a number, found " + Describe(t));
    // std::from_chars also accepts words such as "inf" and "nan", which would otherwise pass as
    // numbers.
    if (!std::isfinite(v)) Error(t.at, "number " + Describe(t) + " is not finite");
    return v;
}

}   // namespace

XMeshData xfile_detail::ParseText(std::string_view text, const std::string& name, Device* device) {
    // Begins after the 16 header bytes. Uncompressed data comes through here too, so it must also
    // have 16 bytes in front of its first token.
    TextSource source(text, 16, name);
    Parser<TextSource> parser(source);
    parser.ParseFile();
    return parser.Finish(device);
}

namespace {

// "xof 0303txt 0032": magic, version, format, float size. Throws naming the file.
void CheckHeader(std::string_view data, const std::string& name) {
    // The length is tested first, so the fixed four-byte fields below all lie within the data.
    if (data.size() < 16 || data.compare(0, 4, "xof ") != 0) Fail(name, 1, "not a DirectX .x file");
    const std::string_view version = data.substr(4, 4), format = data.substr(8, 4), floats = data.substr(12, 4);
    if (format != "txt " && format != "bin " && format != "tzip" && format != "bzip")
        Fail(name, 1, "unknown .x format '" + Printable(format) + "'");
    if (version != "0302" && version != "0303") Fail(name, 1, "unsupported .x version " + Printable(version));
    if (floats != "0032" && floats != "0064") Fail(name, 1, "unknown .x float size " + Printable(floats));
}

[[noreturn]] void FailToRead(const std::string& path, const FileReadResult& r) {
    // A reason that starts with "is " reads on from the path: "is not a file" gives "a.x is not a
    // file, so it cannot be a mesh". Others go in brackets after a general message.
    if (r.why.rfind("is ", 0) == 0)
        throw LoadError(path + " " + r.why + (r.why.ends_with("not a file") ? ", so it cannot be a mesh" : ""));
    throw LoadError(path + ": cannot open the file (" + r.why + ")");
}

}   // namespace

// Takes all four encodings, not just text, and picks the parser by the format field.
XMeshData ParseXText(const std::string& data, const std::string& name, Device* device) {
    CheckHeader(data, name);
    const std::string format = data.substr(8, 4);
    // Matters to the binary encodings only; numbers in text are parsed the same way for either
    // size.
    const bool doubles = data.compare(12, 4, "0064") == 0;
    if (format == "txt ") return ParseText(data, name, device);
    if (format == "bin ") return ParseBinary(data, name, doubles, device);
    // Offsets and lines in the messages below count in the uncompressed data.
    const std::string plain = InflateMsZip(data, name);
    const std::string inner = name + " (uncompressed)";
    if (format == "tzip") return ParseText(plain, inner, device);
    // Only "bzip" is left: CheckHeader lets four formats through and the other three have
    // returned.
    return ParseBinary(plain, inner, doubles, device);
}

XMeshData LoadMeshFromX(const std::string& path, Device* device) {
    // The header first: a file of another kind is refused by its first bytes, and
    // only a .x file is read whole, if it is no longer than a mesh file may be.
    std::string text;
    if (const FileReadResult r = ReadFileStart(path, 16, text); !r.ok) FailToRead(path, r);
    CheckHeader(text, path);
    if (const FileReadResult r = ReadRegularFile(path, text, {kMaxXFileBytes, "a mesh file"}); !r.ok)
        FailToRead(path, r);
    // The header is checked again in there, this time on the bytes of the second read, which may
    // differ if the file changed in between.
    return ParseXText(text, path, device);
}
