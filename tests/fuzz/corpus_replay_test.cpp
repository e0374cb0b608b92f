// Replays one fuzz target's corpus (every file, every prefix of it, and single-byte
// damage at a spread of places) through its entry, so CI exercises the target
// without clang. TARNIX_FUZZ_CORPUS names the corpus folder, TARNIX_FUZZ_SUITE the
// test suite.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(TARNIX_FUZZ_SUITE, CorpusAndItsPrefixesNeverCrash) {
    const std::filesystem::path dir = TARNIX_FUZZ_CORPUS;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t n = 0; n <= bytes.size(); ++n) LLVMFuzzerTestOneInput(bytes.data(), n);
        for (size_t at = 0; at < bytes.size(); at += 7) {
            std::vector<uint8_t> broken = bytes;
            broken[at] = static_cast<uint8_t>(broken[at] ^ 0x5F);
            LLVMFuzzerTestOneInput(broken.data(), broken.size());
        }
        ++files;
    }
    EXPECT_GE(files, 3) << dir;
}
