// The byte archive of a save: little-endian fields in tagged, length-framed sections.
// One Transfer routine per subsystem lists its fields once and runs both ways, so
// the writer and the reader cannot drift apart; the frame around each section stops a
// misread at its boundary instead of letting it run into the next subsystem.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>
#include "platform/gfx/types.h"

// A save that cannot be read: the message says where and why (in English, for stderr).
class SaveFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most elements one array of a save may claim: well above any mesh the game
// loads, so a damaged count is refused before anything is allocated for it.
constexpr uint32_t kMaxSavedElements = 1u << 20;

class Archive {
public:
    // A writer that appends to an empty buffer.
    Archive() = default;
    // A reader over `bytes` (kept by reference: it must outlive the archive).
    explicit Archive(const std::string& bytes) : reading_(true), in_(&bytes), end_(bytes.size()) {}

    bool reading() const { return reading_; }
    const std::string& bytes() const { return out_; }

    void U8(uint8_t& v) { Raw(&v, 1); }
    void Bool(bool& v);
    void I16(int16_t& v) { Int(v); }
    void U16(uint16_t& v) { Int(v); }
    void I32(int32_t& v) { Int(v); }
    void U32(uint32_t& v) { Int(v); }
    void I64(int64_t& v) { Int(v); }
    void U64(uint64_t& v) { Int(v); }
    void F32(float& v);
    void F64(double& v);
    void Str(std::string& s);

    void Vec2(Vector2& v) {
        F32(v.x);
        F32(v.y);
    }
    void Vec3(Vector3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Colour(ColorValue& c) {
        F32(c.r);
        F32(c.g);
        F32(c.b);
        F32(c.a);
    }
    void Mat(Matrix& m);
    void LightRecord(Light& l);
    void Vertex(MeshVertex& v);
    // A counted array of vertices; reading refuses a count above kMaxSavedElements.
    void Vertices(std::vector<MeshVertex>& v);

    template <size_t N>
    void Bools(std::array<bool, N>& a) {
        for (bool& b : a) Bool(b);
    }
    template <size_t N>
    void I16s(std::array<int16_t, N>& a) {
        for (int16_t& x : a) I16(x);
    }
    template <size_t N>
    void F32s(std::array<float, N>& a) {
        for (float& x : a) F32(x);
    }
    template <size_t N>
    void U8s(std::array<uint8_t, N>& a) {
        Raw(a.data(), N);
    }

    // One section: a four-letter tag, the length of its body, the body. Reading checks
    // the tag and that `body` takes exactly the bytes the frame gives it.
    template <class Body>
    void Section(const char (&tag)[5], Body body) {
        const Frame frame = Open(tag);
        body();
        Close(frame);
    }

    // The reader's position and what is left.
    size_t offset() const { return at_; }
    size_t remaining() const { return end_ - at_; }

private:
    template <class T>
    void Int(T& v) {
        uint8_t b[sizeof(T)];
        if (!reading_) {
            auto u = static_cast<std::make_unsigned_t<T>>(v);
            for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
            Raw(b, sizeof(T));
            return;
        }
        Raw(b, sizeof(T));
        std::make_unsigned_t<T> u = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            u = static_cast<std::make_unsigned_t<T>>(u | (std::make_unsigned_t<T>(b[i]) << (8 * i)));
        v = static_cast<T>(u);
    }
    struct Frame {
        const char* tag;
        size_t start;
        size_t outerEnd;
    };
    void Raw(void* data, size_t n);
    Frame Open(const char* tag);
    void Close(const Frame& frame);

    bool reading_ = false;
    std::string out_;
    const std::string* in_ = nullptr;
    size_t at_ = 0;
    size_t end_ = 0;   // the end of the innermost open section (or of the bytes)
};

// CRC-32 (the polynomial of zip and PNG) over `data`.
uint32_t Crc32(const void* data, size_t size);
