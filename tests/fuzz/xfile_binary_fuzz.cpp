// libFuzzer entry for the binary and compressed .x encodings: any input must load
// or throw LoadError, never crash, hang, read out of bounds or allocate what a
// count merely claims. Also compiled into a replay test.
//
// The first byte picks what the rest is:
//   0  a whole file, header included (the seeds: binary, bzip and tzip files)
//   1  binary tokens after a 32-bit float header
//   2  binary tokens after a 64-bit float header
//   3  binary tokens, compressed here into small blocks, so that mutations of the
//      tokens reach the parser through the inflater and its block history
#include <cstddef>
#include <cstdint>
#include <string>
#include "xfile_check.h"
#include "gfx/x_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file;
    switch (data[0] & 3) {
        case 0: file = rest; break;
        case 1: file = "xof 0303bin 0032" + rest; break;
        case 2: file = "xof 0303bin 0064" + rest; break;
        case 3: file = xenc::Compress("xof 0303bin 0032" + rest, 64 + (data[0] >> 2) * 16); break;
    }
    try {
        CheckLoadedMesh(ParseXText(file, "fuzz.x", nullptr));
    } catch (const LoadError&) {}
    return 0;
}
