// libFuzzer entry for the .x text reader: any input must parse or throw LoadError,
// never crash, hang or read out of bounds. Also compiled into the replay test.
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/gfx/xfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Most inputs would die on the header; give the fuzzer a valid one half the time
    // so it spends its effort on the body.
    std::string text;
    if (size > 0 && (data[0] & 1)) text = "xof 0303txt 0032\n";
    text.append(reinterpret_cast<const char*>(data), size);
    try {
        XMeshData x = ParseXText(text, "fuzz.x", nullptr);
        // What comes out must be self-consistent: every index names a vertex.
        const Mesh& m = *x.mesh;
        if (m.indices.size() != size_t(m.GetNumFaces()) * 3) __builtin_trap();
        for (uint16_t i : m.indices)
            if (i >= m.vertices.size()) __builtin_trap();
        for (uint32_t a : m.attributes)
            if (a >= x.materials.size()) __builtin_trap();
        if (x.adjacency.size() != m.indices.size()) __builtin_trap();
    } catch (const LoadError&) {
    }
    return 0;
}
