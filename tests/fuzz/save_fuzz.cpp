// libFuzzer entry for the save reader: any bytes must be refused with a reason or read
// whole, never crash, and what reads must write back to the same bytes (every byte of
// a save is a field). What reads is then checked against a game with nothing loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include "game/frame/game.h"
#include "game/save/quick_save.h"
#include "game/save/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Snapshot s;
    std::string why;
    if (DecodeSave(bytes, s, why) != LoadRefusal::None) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (EncodeSnapshot(s) != bytes) __builtin_trap();
    static Platform platform;
    static Game bare(platform);
    (void)CheckFits(bare, s);
    return 0;
}
