/*
 * Builds .x fixtures as byte strings: tokens are appended to a buffer behind a 16-byte header, .x
 * text is re-encoded into such tokens, and a finished file is cut into deflate blocks. The encoder
 * walks the text once and holds back consecutive numbers of one kind until another token, a full
 * list or the end forces them out. A path that writes some other token must therefore flush first,
 * or the held numbers would land behind it. The compressor takes a finished text or binary file
 * and leaves its header uncompressed.
 */
#include "gfx/x_encode.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace xenc {

// The header has to be 16 bytes, so `version` must have four characters; the first token then
// starts at offset 16, which the offsets expected by the tests count on.
BinaryWriter::BinaryWriter(bool doubles, const char* version) : doubles_(doubles) {
    out_ = std::string("xof ") + version + "bin " + (doubles ? "0064" : "0032");
}

BinaryWriter& BinaryWriter::Word16(uint16_t v) {
    out_ += char(v & 0xFF);
    out_ += char(v >> 8);
    return *this;
}

BinaryWriter& BinaryWriter::Dword(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_ += char((v >> (8 * i)) & 0xFF);
    return *this;
}

BinaryWriter& BinaryWriter::Token(uint16_t id) { return Word16(id); }

BinaryWriter& BinaryWriter::Name(const std::string& name) {
    Token(kName).Dword(uint32_t(name.size()));
    out_ += name;
    return *this;
}

BinaryWriter& BinaryWriter::String(const std::string& text, uint32_t terminator) {
    Token(kString).Dword(uint32_t(text.size()));
    out_ += text;
    return Dword(terminator);
}

BinaryWriter& BinaryWriter::Integer(uint32_t value) { return Token(kInteger).Dword(value); }

BinaryWriter& BinaryWriter::Integers(const std::vector<uint32_t>& values) {
    Token(kIntegerList).Dword(uint32_t(values.size()));
    for (uint32_t v : values) Dword(v);
    return *this;
}

// Copies the bit pattern through an integer and writes the low half first. A 64-bit file gets 8
// bytes per entry, a 32-bit one rounds to float and gets 4; the count gives entries, not bytes.
BinaryWriter& BinaryWriter::Floats(const std::vector<double>& values) {
    Token(kFloatList).Dword(uint32_t(values.size()));
    for (double v : values) {
        if (doubles_) {
            uint64_t u;
            std::memcpy(&u, &v, 8);
            Dword(uint32_t(u)).Dword(uint32_t(u >> 32));
        } else {
            const float f = float(v);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            Dword(u);
        }
    }
    return *this;
}

// Writes the first three groups little-endian and the last eight bytes in the order of the text:
// 3D82AB5E becomes 5E AB 82 3D, but AB39 stays AB 39. Anything but 32 characters besides the
// dashes throws before a byte is written.
BinaryWriter& BinaryWriter::Guid(const std::string& text) {
    std::string hex;
    for (char c : text)
        if (c != '-') hex += c;
    if (hex.size() != 32) throw std::invalid_argument("GUID " + text);
    auto byte = [&](size_t i) { return uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16)); };
    Token(kGuid).Dword(uint32_t(std::stoul(hex.substr(0, 8), nullptr, 16)));
    Word16(uint16_t(std::stoul(hex.substr(8, 4), nullptr, 16)));
    Word16(uint16_t(std::stoul(hex.substr(12, 4), nullptr, 16)));
    for (size_t i = 8; i < 16; ++i) out_ += char(byte(i));
    return *this;
}

BinaryWriter& BinaryWriter::Raw(const std::string& bytes) {
    out_ += bytes;
    return *this;
}

BinaryWriter& BinaryWriter::Open(const std::string& type, const std::string& name) {
    Name(type);
    if (!name.empty()) Name(name);
    return Token(kOBrace);
}

namespace {

// Matches without regard to case and returns 0, which is no token id here, for a word that is not
// a type.
uint16_t TypeToken(const std::string& word) {
    std::string w = word;
    for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<const char*, uint16_t> kTypes[] = {
        {"WORD", kWord},   {"DWORD", kDword},     {"FLOAT", kFloat},     {"DOUBLE", kDouble}, {"CHAR", kChar},
        {"UCHAR", kUchar}, {"SWORD", kSword},     {"SDWORD", kSdword},   {"VOID", kVoid},     {"STRING", kLpstr},
        {"LPSTR", kLpstr}, {"UNICODE", kUnicode}, {"CSTRING", kCstring}, {"ARRAY", kArray},
    };
    for (const auto& [name, id] : kTypes)
        if (w == name) return id;
    return 0;
}

class Encoder {
public:
    // The writer is first built with version 0303 and replaced once the length and the "xof " mark
    // have been checked, because the text's own version can be read only then.
    Encoder(const std::string& text, const BinaryOptions& options)
        : s_(text), o_(options), w_(options.doubles, "0303") {
        if (text.size() < 16 || text.compare(0, 4, "xof ") != 0) throw std::invalid_argument("not .x text");
        w_ = BinaryWriter(options.doubles, text.substr(4, 4).c_str());
    }

    std::string Run() {
        size_t i = 16;
        const size_t n = s_.size();
        while (i < n) {
            const char c = s_[i];
            // Separators do not flush, and neither do comments, so `1; 0; 1;` leaves one run of
            // three integers that can go out as one list.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
                ++i;
            } else if (c == '#' || (c == '/' && i + 1 < n && s_[i + 1] == '/')) {
                while (i < n && s_[i] != '\n') ++i;
            } else if (c == '{' || c == '}') {
                Flush();
                // The template's own brace arrives at depth 0, so this line skips it and the block
                // below sets the depth to 1. In the opposite order it would be counted twice, and
                // the closing brace would leave the depth at 1.
                if (c == '{' && templateDepth_ > 0) ++templateDepth_;
                if (c == '}' && templateDepth_ > 0) --templateDepth_;
                if (c == '{' && templateDepth_ == 0 && pendingTemplate_) {
                    templateDepth_ = 1;
                    pendingTemplate_ = false;
                }
                w_.Token(c == '{' ? kOBrace : kCBrace);
                ++i;
            } else if (c == '[' || c == ']') {
                Flush();
                w_.Token(c == '[' ? kOBracket : kCBracket);
                ++i;
            } else if (c == '"') {
                Flush();
                const size_t end = s_.find('"', i + 1);
                const std::string body = s_.substr(i + 1, end - i - 1);
                if (o_.separators) w_.Token(kString).Dword(uint32_t(body.size())).Raw(body).Token(kSemicolon);
                else w_.String(body);
                i = end + 1;
            } else if (c == '<') {
                Flush();
                const size_t end = s_.find('>', i);
                w_.Guid(s_.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                size_t end = i;
                while (end < n && !std::strchr(" \t\r\n,;{}[]\"<#", s_[end])) ++end;
                Word(s_.substr(i, end - i));
                i = end;
            }
        }
        Flush();
        return w_.bytes();
    }

private:
    enum class Kind { None, Int, Float };

    void Word(const std::string& word) {
        const char c = word[0];
        const bool number = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        // Must come before the number branch, since a leading dot passes as the start of a number
        // and the conversion would fail.
        if (word == "...") {
            Flush();
            for (int k = 0; k < 3; ++k) w_.Token(kDot);
            return;
        }
        if (!number) {
            Flush();
            if (word == "template") {
                w_.Token(kTemplate);
                pendingTemplate_ = true;
                return;
            }
            // The template's name comes before its brace, still at depth 0, so it stays a name;
            // type words turn into tokens inside the body.
            const uint16_t type = templateDepth_ > 0 ? TypeToken(word) : 0;
            if (type) w_.Token(type);
            else w_.Name(word);
            return;
        }
        const bool isFloat = word.find_first_of(".eE") != std::string::npos;
        if (templateDepth_ > 0) {   // array sizes
            Flush();
            w_.Integer(uint32_t(std::stoul(word)));
            return;
        }
        const Kind kind = isFloat ? Kind::Float : Kind::Int;
        if (kind != kind_) Flush();
        kind_ = kind;
        if (isFloat) floats_.push_back(double(std::stof(word)));
        else ints_.push_back(uint32_t(std::stoll(word)));
        const size_t have = isFloat ? floats_.size() : ints_.size();
        if (o_.listLimit && have >= o_.listLimit) Flush();
    }

    // Does nothing when no number is held, so calling it ahead of another token adds neither an
    // empty list nor a lone separator.
    void Flush() {
        if (kind_ == Kind::Int && !ints_.empty()) {
            if (o_.singleIntegers)
                for (uint32_t v : ints_) w_.Integer(v);
            else w_.Integers(ints_);
        } else if (kind_ == Kind::Float && !floats_.empty()) {
            w_.Floats(floats_);
        } else {
            return;
        }
        if (o_.separators) w_.Token(kSemicolon);
        ints_.clear();
        floats_.clear();
        kind_ = Kind::None;
    }

    const std::string& s_;
    BinaryOptions o_;
    BinaryWriter w_;
    Kind kind_ = Kind::None;
    std::vector<uint32_t> ints_;
    std::vector<double> floats_;
    bool pendingTemplate_ = false;
    int templateDepth_ = 0;
};

}   // namespace

std::string TextToBinary(const std::string& text, const BinaryOptions& options) {
    return Encoder(text, options).Run();
}

std::string Compress(const std::string& file, size_t blockSize) {
    if (file.size() < 16 || blockSize == 0 || blockSize > 32768) throw std::invalid_argument("Compress");
    const std::string format = file.substr(8, 4);
    std::string out = file.substr(0, 16);
    out.replace(8, 4, format == "txt " ? "tzip" : "bzip");
    // The stored total is the uncompressed size including the 16 header bytes.
    const uint32_t total = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) out += char((total >> (8 * i)) & 0xFF);

    z_stream z{};
    // Negative window bits ask for raw deflate data, without zlib's own header and checksum.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib");
    std::vector<unsigned char> buffer(deflateBound(&z, uLong(blockSize)) + 16);
    for (size_t at = 16; at < file.size(); at += blockSize) {
        const size_t plain = std::min(blockSize, file.size() - at);
        deflateReset(&z);
        // Each block is a deflate stream of its own that may refer back to as many as 32768 plain
        // bytes before it. With blocks of 64, the block at 80 gets 64 bytes of history and the
        // first, at 16, none. The dictionary has to be set after the reset and before deflating.
        const size_t history = std::min<size_t>(at - 16, 32768);
        if (history > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(file.data() + at - history), uInt(history));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at));
        z.avail_in = uInt(plain);
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
        // The packed size counts the two bytes of "CK" as well as the deflate data.
        const size_t packed = buffer.size() - z.avail_out + 2;
        for (uint32_t v : {uint32_t(plain), uint32_t(packed)}) {
            out += char(v & 0xFF);
            out += char(v >> 8);
        }
        out += "CK";
        out.append(reinterpret_cast<const char*>(buffer.data()), packed - 2);
    }
    deflateEnd(&z);
    return out;
}

}   // namespace xenc
