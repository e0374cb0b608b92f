// Writers of the binary and compressed .x encodings, for fixtures: a token-level
// writer, a re-encoder of .x text as binary, and the MSZIP compressor.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace xenc {

// Token ids of the binary encoding.
enum : uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOBrace = 10,
    kCBrace = 11,
    kOParen = 12,
    kCParen = 13,
    kOBracket = 14,
    kCBracket = 15,
    kOAngle = 16,
    kCAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kDword = 41,
    kFloat = 42,
    kDouble = 43,
    kChar = 44,
    kUchar = 45,
    kSword = 46,
    kSdword = 47,
    kVoid = 48,
    kLpstr = 49,
    kUnicode = 50,
    kCstring = 51,
    kArray = 52,
};

// Appends tokens to a binary .x file, header first.
class BinaryWriter {
public:
    explicit BinaryWriter(bool doubles = false, const char* version = "0303");

    BinaryWriter& Token(uint16_t id);
    BinaryWriter& Name(const std::string& name);
    BinaryWriter& String(const std::string& text, uint32_t terminator = kSemicolon);
    BinaryWriter& Integer(uint32_t value);
    BinaryWriter& Integers(const std::vector<uint32_t>& values);
    BinaryWriter& Floats(const std::vector<double>& values);   // 32- or 64-bit as the header says
    BinaryWriter& Guid(const std::string& text);               // "3D82AB5E-62DA-11cf-AB39-0020AF71E433"
    BinaryWriter& Raw(const std::string& bytes);
    BinaryWriter& Word16(uint16_t v);
    BinaryWriter& Dword(uint32_t v);

    // `Name(type) [Name(name)] {`
    BinaryWriter& Open(const std::string& type, const std::string& name = "");
    BinaryWriter& Close() { return Token(kCBrace); }

    const std::string& bytes() const { return out_; }
    bool doubles() const { return doubles_; }

private:
    std::string out_;
    bool doubles_;
};

struct BinaryOptions {
    bool doubles = false;
    // Most numbers per list token; 0 puts every run of numbers of one kind in one list.
    size_t listLimit = 0;
    // Integers as single INTEGER tokens instead of lists.
    bool singleIntegers = false;
    // A semicolon token after every list, and strings ended by a 16-bit semicolon.
    bool separators = false;
};

// Re-encodes a .x text file as binary. A number with a '.' or an exponent is a
// float, any other number an integer, so fixtures write their floats with a point.
// Floats keep their 32-bit value even in a 64-bit file, so every encoding of a
// fixture holds exactly the same numbers.
std::string TextToBinary(const std::string& text, const BinaryOptions& options = {});

// MSZIP-compresses a whole text or binary .x file ("txt " becomes "tzip", "bin "
// becomes "bzip"), at most `blockSize` uncompressed bytes per block.
std::string Compress(const std::string& file, size_t blockSize = 32768);

}   // namespace xenc
