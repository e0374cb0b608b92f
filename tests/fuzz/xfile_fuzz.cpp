// libFuzzer entry for the .x text reader: any input must parse or throw LoadError,
// never crash, hang or read out of bounds. Also compiled into the replay test.
#include <cstddef>
#include <cstdint>
#include <string>
#include "xfile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Most inputs would die on the header; give the fuzzer a valid one half the time
    // so it spends its effort on the body.
    std::string text;
    if (size > 0 && (data[0] & 1)) text = "xof 0303txt 0032\n";
    text.append(reinterpret_cast<const char*>(data), size);
    try {
        CheckLoadedMesh(ParseXText(text, "fuzz.x", nullptr));
    } catch (const LoadError&) {}
    return 0;
}
