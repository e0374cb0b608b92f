// The binary and the MSZIP-compressed encodings of the .x format.
//
// Binary: little-endian 16-bit token ids, some followed by a record (a name, a
// string, an integer, a GUID, a list of integers or of floats). How the numbers of
// an object are cut into list tokens is the exporter's choice (one list for a whole
// mesh, one per field, a token per number), so the source reads them as one stream:
// a count may end one list and its entries fill the next.
//
// Every read is checked against the bytes left first, and so is every count, before
// anything is made from it.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include "platform/gfx/xfile_reader.h"

namespace {

using namespace xfile_detail;

enum : uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOBrace = 10,
    kCBrace = 11,
    kFirstPunctuation = 12,   // ( ) [ ] < > . , ;  carry nothing a count does not tell
    kLastPunctuation = 20,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kFirstType = 40,   // the primitive types of template members, WORD to ARRAY
    kLastType = 52,
};

// Spelled as the text encoding spells them, so both read alike inside templates.
constexpr std::string_view kTypeWords[] = {"WORD",   "DWORD", "FLOAT",  "DOUBLE",  "CHAR",    "UCHAR", "SWORD",
                                           "SDWORD", "VOID",  "STRING", "UNICODE", "CSTRING", "array"};

bool IsPunctuation(uint16_t id) { return id >= kFirstPunctuation && id <= kLastPunctuation; }

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

[[noreturn]] void FailAt(const std::string& name, size_t at, const std::string& problem) {
    throw LoadError(name + ": offset " + std::to_string(at) + ": " + problem);
}

class BinarySource {
public:
    BinarySource(std::string_view data, size_t start, bool doubles, const std::string& name)
        : p_(reinterpret_cast<const unsigned char*>(data.data())),
          n_(data.size()),
          pos_(start),
          floatSize_(doubles ? 8 : 4),
          name_(name) {}

    Token Next();
    // Where the next number is when one follows, else the next token.
    size_t Pos() {
        if (left_ > 0) return pos_;
        while (n_ - pos_ >= 2 && IsPunctuation(Le16(p_ + pos_))) pos_ += 2;
        if (n_ - pos_ < 6) return pos_;
        const uint16_t id = Le16(p_ + pos_);
        if (id == kInteger) return pos_ + 2;
        if ((id == kIntegerList || id == kFloatList) && Le32(p_ + pos_ + 2) > 0) return pos_ + 6;
        return pos_;
    }
    size_t Remaining() const { return n_ - pos_; }
    void SkipGuid() {
        if (left_ == 0 && Pos() == pos_ && n_ - pos_ >= 18 && Le16(p_ + pos_) == kGuid) pos_ += 18;
    }
    uint64_t ReadCount(const char* what) {
        if (list_ != List::Integers || left_ == 0) Begin(List::Integers, what);
        const uint32_t v = Le32(p_ + pos_);
        pos_ += 4;
        --left_;
        return v;
    }
    float ReadFloat() {
        if (list_ != List::Floats || left_ == 0) Begin(List::Floats, "a number");
        const size_t at = pos_;
        pos_ += floatSize_;
        --left_;
        const double d = FloatAt(at);
        if (!std::isfinite(d)) Error(at, "number " + FormatElement(at) + " is not finite");
        if (std::fabs(d) > FLT_MAX) Error(at, "number " + FormatElement(at) + " is out of range");
        return static_cast<float>(d);
    }
    std::string Where(size_t at) const { return "offset " + std::to_string(at); }
    [[noreturn]] void Error(size_t at, const std::string& problem) const { FailAt(name_, at, problem); }

private:
    enum class List { None, Integers, Floats };

    // Finds the next list of `kind` (past separators) and makes it the current one.
    void Begin(List kind, const char* what);
    // The count of a name, string or list whose id stands at `at`, checked to fit:
    // `size` bytes per entry must be left after it.
    uint32_t Count(size_t at, size_t size, const char* what);
    double FloatAt(size_t at) const {
        if (floatSize_ == 4) {
            const uint32_t u = Le32(p_ + at);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        const uint64_t u = Le64(p_ + at);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    std::string FormatElement(size_t at) const {
        if (list_ == List::Integers) return std::to_string(Le32(p_ + at));
        char buf[32];
        const double d = FloatAt(at);
        const auto r = floatSize_ == 4 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d))
                                       : std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, r.ptr);
    }
    std::string DescribeElement(size_t at) const {
        return (list_ == List::Integers ? "integer " : "float ") + FormatElement(at);
    }
    // Text made for a token (a number, a GUID) lives here until a few tokens later.
    std::string_view Keep(std::string s) {
        std::string& slot = kept_[keptNext_++ % kept_.size()];
        slot = std::move(s);
        return slot;
    }

    const unsigned char* p_;
    size_t n_;
    size_t pos_;
    size_t floatSize_;
    const std::string& name_;
    List list_ = List::None;   // the list being read and the entries it has left
    uint32_t left_ = 0;
    std::array<std::string, 4> kept_;
    size_t keptNext_ = 0;
};

uint32_t BinarySource::Count(size_t at, size_t size, const char* what) {
    if (n_ - pos_ < 4) Error(at, std::string("the file ends inside the count of ") + what);
    const uint32_t count = Le32(p_ + pos_);
    pos_ += 4;
    if (count > (n_ - pos_) / size)
        Error(at, std::string(what) + " of " + std::to_string(count) + (size == 1 ? " bytes" : " entries") +
                      " runs past the end of the file (" + std::to_string(n_ - pos_) + " bytes left)");
    return count;
}

Token BinarySource::Next() {
    Token t;
    if (left_ > 0) {
        // The rest of a list where the parser expects structure: the list held more
        // than its counts asked for.
        t.type = Tok::Number;
        t.at = pos_;
        t.text = Keep(DescribeElement(pos_));
        pos_ += size_t(left_) * (list_ == List::Integers ? 4 : floatSize_);
        left_ = 0;
        list_ = List::None;
        return t;
    }
    list_ = List::None;
    for (;;) {
        const size_t at = pos_;
        t.at = at;
        if (at >= n_) return t;
        if (n_ - at < 2) Error(at, "the file ends inside a token id");
        const uint16_t id = Le16(p_ + at);
        pos_ = at + 2;
        switch (id) {
            case kName:
            case kString: {
                const uint32_t count = Count(at, 1, id == kName ? "a name" : "a string");
                t.type = id == kName ? Tok::Word : Tok::String;
                t.text = std::string_view(reinterpret_cast<const char*>(p_ + pos_), count);
                pos_ += count;
                if (id == kString) {
                    // Some writers count a C string's terminating zero.
                    while (!t.text.empty() && t.text.back() == '\0') t.text.remove_suffix(1);
                    // The terminator is a 32-bit comma or semicolon; a 16-bit one is
                    // skipped below with the other separators.
                    if (n_ - pos_ >= 4 && (Le32(p_ + pos_) == kComma || Le32(p_ + pos_) == kSemicolon)) pos_ += 4;
                }
                return t;
            }
            case kInteger:
                if (n_ - pos_ < 4) Error(at, "the file ends inside an integer");
                t.type = Tok::Number;
                t.text = Keep("integer " + std::to_string(Le32(p_ + pos_)));
                pos_ += 4;
                return t;
            case kGuid: {
                if (n_ - pos_ < 16) Error(at, "the file ends inside a GUID");
                const unsigned char* g = p_ + pos_;
                char buf[40];
                std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                              static_cast<unsigned>(Le32(g)), unsigned(Le16(g + 4)), unsigned(Le16(g + 6)), g[8],
                              g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
                t.type = Tok::Guid;
                t.text = Keep(buf);
                pos_ += 16;
                return t;
            }
            case kIntegerList:
            case kFloatList: {
                const List kind = id == kIntegerList ? List::Integers : List::Floats;
                const size_t size = kind == List::Integers ? 4 : floatSize_;
                const uint32_t count = Count(at, size, id == kIntegerList ? "an integer list" : "a float list");
                if (count == 0) continue;
                list_ = kind;
                t.type = Tok::Number;
                t.text = Keep(DescribeElement(pos_));
                list_ = List::None;
                pos_ += size_t(count) * size;
                return t;
            }
            case kOBrace:
                t.type = Tok::LBrace;
                t.text = "{";
                return t;
            case kCBrace:
                t.type = Tok::RBrace;
                t.text = "}";
                return t;
            case kTemplate:
                t.type = Tok::Word;
                t.text = "template";
                return t;
            default:
                if (IsPunctuation(id)) continue;
                if (id >= kFirstType && id <= kLastType) {
                    t.type = Tok::Word;
                    t.text = kTypeWords[id - kFirstType];
                    return t;
                }
                Error(at, "unknown token id " + std::to_string(id));
        }
    }
}

void BinarySource::Begin(List kind, const char* what) {
    if (left_ > 0) {   // numbers of the other kind are left
        const Token t = Next();
        Error(t.at, std::string("expected ") + what + ", found " + Describe(t));
    }
    const uint16_t listId = kind == List::Integers ? kIntegerList : kFloatList;
    for (;;) {
        const size_t at = pos_;
        if (n_ - at < 2) Error(at, std::string("expected ") + what + ", found end of file");
        const uint16_t id = Le16(p_ + at);
        if (IsPunctuation(id)) {
            pos_ += 2;
            continue;
        }
        if (id == kInteger && kind == List::Integers) {
            pos_ = at + 2;
            if (n_ - pos_ < 4) Error(at, "the file ends inside an integer");
            list_ = kind;
            left_ = 1;
            return;
        }
        if (id == listId) {
            pos_ = at + 2;
            const uint32_t count = Count(at, kind == List::Integers ? 4 : floatSize_,
                                         kind == List::Integers ? "an integer list" : "a float list");
            if (count == 0) continue;
            list_ = kind;
            left_ = count;
            return;
        }
        const Token t = Next();   // whatever stands here instead, for the message
        Error(t.at, std::string("expected ") + what + ", found " + Describe(t));
    }
}

// A header claiming more than a mesh file may be is refused before anything is inflated.
constexpr uint64_t kMaxUncompressed = kMaxXFileBytes;
constexpr uint32_t kMaxBlock = 32768;

struct InflateStream {
    z_stream z{};
    bool open = false;
    ~InflateStream() {
        if (open) inflateEnd(&z);
    }
};

}   // namespace

XMeshData xfile_detail::ParseBinary(std::string_view data, const std::string& name, bool doubles, Device* device) {
    BinarySource source(data, 16, doubles, name);
    Parser<BinarySource> parser(source);
    parser.ParseFile();
    return parser.Finish(device);
}

// After the header: the uncompressed size (32-bit, the header's 16 bytes included),
// then blocks of [16-bit uncompressed size][16-bit compressed size]["CK" + deflate].
// Each block's deflate stream ends in the block, and the data before it (up to
// 32 KB) is its history.
std::string xfile_detail::InflateMsZip(std::string_view data, const std::string& name) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    if (n < 20) FailAt(name, 16, "the file ends inside the uncompressed size");
    const uint32_t total = Le32(p + 16);
    if (total < 16) FailAt(name, 16, "uncompressed size " + std::to_string(total) + " is smaller than the header");
    if (total > kMaxUncompressed)
        FailAt(name, 16,
               "uncompressed size " + std::to_string(total) + " is more than the " +
                   std::to_string(kMaxUncompressed >> 20) + " MiB a mesh file may be");

    // The block headers first: each block inside the file, none over 32 KB, and
    // together exactly the size the header gives. Nothing is allocated before.
    uint64_t sum = 16;
    size_t blocks = 0;
    for (size_t pos = 20; pos < n; ++blocks) {
        const std::string block = "block " + std::to_string(blocks);
        if (n - pos < 4) FailAt(name, pos, "the file ends inside the header of " + block);
        const uint32_t plain = Le16(p + pos), packed = Le16(p + pos + 2);
        if (plain > kMaxBlock)
            FailAt(name, pos, block + " claims " + std::to_string(plain) + " uncompressed bytes, more than 32 KB");
        if (packed < 2) FailAt(name, pos, block + " is too short to hold its 'CK' signature");
        if (packed > n - pos - 4)
            FailAt(name, pos,
                   block + " claims " + std::to_string(packed) + " compressed bytes, only " +
                       std::to_string(n - pos - 4) + " are left");
        sum += plain;
        pos += 4 + size_t(packed);
    }
    if (sum != total)
        FailAt(name, 16,
               "the header gives an uncompressed size of " + std::to_string(total) +
                   " bytes, the blocks add up to " + std::to_string(sum));

    std::string out;
    out.reserve(total);   // the blocks were seen to add up to it: no growing by doubling
    out.assign(data.substr(0, 16));
    out.replace(8, 4, data.substr(8, 4) == "tzip" ? "txt " : "bin ");
    InflateStream stream;
    z_stream& z = stream.z;
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) FailAt(name, 20, "cannot start the inflater");
    stream.open = true;
    size_t pos = 20;
    for (size_t index = 0; index < blocks; ++index) {
        const std::string block = "block " + std::to_string(index);
        const uint32_t plain = Le16(p + pos), packed = Le16(p + pos + 2);
        const size_t body = pos + 4;
        if (p[body] != 'C' || p[body + 1] != 'K') FailAt(name, body, block + " does not start with 'CK'");
        inflateReset(&z);
        const size_t history = std::min<size_t>(out.size() - 16, kMaxBlock);
        if (history > 0)
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out.data() + out.size() - history),
                                 static_cast<uInt>(history));
        // Grows by what this block claims, at most 32 KB past what the blocks
        // before it really held.
        const size_t old = out.size();
        out.resize(old + plain);
        z.next_in = const_cast<Bytef*>(p + body + 2);
        z.avail_in = packed - 2;
        z.next_out = reinterpret_cast<Bytef*>(out.data() + old);
        z.avail_out = plain;
        const int r = inflate(&z, Z_FINISH);
        const size_t got = plain - z.avail_out;
        if (r == Z_STREAM_END && got == plain) {
            pos = body + packed;
            continue;
        }
        if (r == Z_DATA_ERROR || r == Z_NEED_DICT)
            FailAt(name, body + 2 + (packed - 2 - z.avail_in),
                   block + " holds bad deflate data (" + (z.msg ? z.msg : "no detail") + ")");
        if (r == Z_STREAM_END)
            FailAt(name, body,
                   block + " holds " + std::to_string(got) + " bytes, its header claims " + std::to_string(plain));
        if (z.avail_out == 0)
            FailAt(name, body,
                   block + " holds more than the " + std::to_string(plain) + " bytes its header claims");
        FailAt(name, body,
               block + "'s deflate data ends early, after " + std::to_string(got) + " of the " +
                   std::to_string(plain) + " bytes its header claims");
    }
    return out;
}
