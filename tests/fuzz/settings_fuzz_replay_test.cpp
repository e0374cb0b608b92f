// Replays the settings corpus and some mangled copies of it through the fuzz entry.
#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Defined by the fuzz target that is linked into this test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(SettingsFuzzReplay, CorpusAndMutationsNeverCrash) {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(TARNIX_SETTINGS_CORPUS)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), {});
        ++files;
        // The bound is inclusive, so both the empty input and the whole file are run. With seven
        // replacements for each byte below, a file of 10 bytes gives 11 + 70 = 81 runs.
        for (size_t cut = 0; cut <= s.size(); ++cut)
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), cut);
        for (size_t i = 0; i < s.size(); ++i)
            for (char c : {'\0', '9', '.', '-', 'e', '\n', ' '}) {
                std::string m = s;
                m[i] = c;
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(m.data()), m.size());
            }
    }
    // A corpus folder without files would otherwise pass with nothing tested.
    EXPECT_GT(files, 0);
}
