// libFuzzer entry for the keyframe (AVF) text reader: any text must give records
// without crashing, each field finite, never more kept than asked for. Also
// compiled into the corpus replay test.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>
#include "game/enemies/enemies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses how many records the table has room for, so the
    // fuzzer reaches both "all kept" and "counted past the room".
    const int32_t keep = size > 0 ? data[0] % 40 : 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::vector<MeshVertex> records(3);   // what was already in the table stays
    const int32_t count = ReadAvfRecords(in, keep, records);
    if (count < 0) __builtin_trap();
    if (records.size() != 3 + static_cast<size_t>(std::min(count, keep))) __builtin_trap();
    for (const MeshVertex& v : records)
        for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv})
            if (!std::isfinite(f)) __builtin_trap();
    // A value line on its own: a number or 0, never anything else.
    std::string line(text.substr(0, text.find('\n')));
    if (!std::isfinite(ParseAvfNumber(line))) __builtin_trap();
    return 0;
}
