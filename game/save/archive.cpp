/*
 * Moves values between memory and the bytes of a save, the same call writing or reading as
 * reading_ says. Numbers go down to Raw, which appends to out_ or copies from in_ at at_ and
 * refuses to pass end_. Open narrows end_ to one section's body and Close widens it again, so the
 * two come in pairs, nested like brackets. Input that does not fit ends in a SaveFormatError.
 * Crc32 uses none of this state.
 */
#include "game/save/archive.h"

void Archive::Raw(void* data, size_t n) {
    if (!reading_) {
        out_.append(static_cast<const char*>(data), n);
        return;
    }
    // at_ never passes end_, so this subtraction cannot wrap, while at_ + n could for a huge n.
    if (n > end_ - at_)
        throw SaveFormatError("ends inside a field at byte " + std::to_string(at_) + " (" + std::to_string(n) +
                              " bytes wanted, " + std::to_string(end_ - at_) + " left in the section)");
    std::memcpy(data, in_->data() + at_, n);
    at_ += n;
}

void Archive::Bool(bool& v) {
    uint8_t b = v ? 1 : 0;
    U8(b);
    // U8 has already stepped past the byte, so the message gives at_ - 1.
    if (reading_ && b > 1)
        throw SaveFormatError("a flag at byte " + std::to_string(at_ - 1) + " is " + std::to_string(b) +
                              ", not 0 or 1");
    v = b != 0;
}

// Floats travel as their bit patterns: a save must give back exactly the value it took,
// the sign of a zero and every NaN included.
void Archive::F32(float& v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
    std::memcpy(&v, &bits, sizeof bits);
}

void Archive::F64(double& v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
    std::memcpy(&v, &bits, sizeof bits);
}

void Archive::Str(std::string& s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    U32(n);
    if (reading_) {
        // Checked before assign, so a damaged count cannot ask for gigabytes of text.
        if (n > end_ - at_)
            throw SaveFormatError("a text at byte " + std::to_string(at_) + " claims " + std::to_string(n) +
                                  " bytes, more than are left");
        s.assign(in_->data() + at_, n);
        at_ += n;
    } else {
        out_.append(s);
    }
}

void Archive::Mat(Matrix& m) {
    for (auto& row : m.m)
        for (float& x : row) F32(x);
}

// The order of these calls is the layout in the save: 26 four-byte fields, 104 bytes in all.
void Archive::LightRecord(Light& l) {
    uint32_t type = static_cast<uint32_t>(l.type);
    U32(type);
    l.type = static_cast<LightType>(type);
    Colour(l.diffuse);
    Colour(l.specular);
    Colour(l.ambient);
    Vec3(l.position);
    Vec3(l.direction);
    F32(l.range);
    F32(l.falloff);
    F32(l.attenuation0);
    F32(l.attenuation1);
    F32(l.attenuation2);
    F32(l.theta);
    F32(l.phi);
}

void Archive::Vertex(MeshVertex& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
    F32(v.nx);
    F32(v.ny);
    F32(v.nz);
    F32(v.tu);
    F32(v.tv);
}

// The 32 in the size check is the eight four-byte floats that Vertex moves, so a field added there
// must change it too. A count of 100 needs 3200 bytes after it.
void Archive::Vertices(std::vector<MeshVertex>& v) {
    uint32_t n = static_cast<uint32_t>(v.size());
    U32(n);
    if (reading_) {
        // Counted against the bytes really there before anything is allocated.
        if (n > kMaxSavedElements || size_t(n) * 32 > end_ - at_)
            throw SaveFormatError("an array at byte " + std::to_string(at_ - 4) + " claims " + std::to_string(n) +
                                  " vertices, more than the section holds");
        v.resize(n);
    }
    for (MeshVertex& x : v) Vertex(x);
}

Archive::Frame Archive::Open(const char* tag) {
    Frame f{tag, 0, end_};
    char got[4];
    // A writer sends these four letters out; a reader overwrites them with what the save holds and
    // then compares.
    std::memcpy(got, tag, 4);
    Raw(got, 4);
    if (reading_ && std::memcmp(got, tag, 4) != 0) {
        std::string seen;
        for (char c : got) seen += (c >= 32 && c < 127) ? c : '?';
        throw SaveFormatError("section " + std::string(tag) + " expected at byte " + std::to_string(at_ - 4) +
                              ", found \"" + seen + "\"");
    }
    // When writing, the body's size is not known yet: this zero holds the place until Close fills
    // it in.
    uint32_t length = 0;
    f.start = reading_ ? at_ : out_.size();
    U32(length);
    if (reading_) {
        if (length > end_ - at_)
            throw SaveFormatError("section " + std::string(tag) + " claims " + std::to_string(length) +
                                  " bytes, " + std::to_string(end_ - at_) + " are left");
        f.start = at_;
        // The check above keeps this end inside the enclosing section, whose own end waits in
        // f.outerEnd.
        end_ = at_ + length;
    } else {
        f.start = out_.size();
    }
    return f;
}

void Archive::Close(const Frame& f) {
    if (!reading_) {
        const uint32_t length = static_cast<uint32_t>(out_.size() - f.start);
        // The length field sits in the four bytes just before the body, low byte first: 300 is
        // stored as 2C 01 00 00.
        for (size_t i = 0; i < 4; ++i) out_[f.start - 4 + i] = static_cast<char>(length >> (8 * i));
        return;
    }
    // Raw stops a body that wants too many bytes; this catches one that leaves some unread.
    if (at_ != end_)
        throw SaveFormatError("section " + std::string(f.tag) + " holds " + std::to_string(end_ - f.start) +
                              " bytes, its fields " + std::to_string(at_ - f.start));
    end_ = f.outerEnd;
}

uint32_t Crc32(const void* data, size_t size) {
    // Built once, on the first call. Each entry is eight single-bit steps done in advance, so the
    // loop below needs one lookup per byte.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    // With no input the two inversions cancel and the result is 0.
    return crc ^ 0xFFFFFFFFu;
}
