// libFuzzer entry for the settings readers: any text must convert or throw
// SettingsError, and what converts must write out and read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include "game/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        GameSettings s = ParseGameSettings(text, "fuzz");
        if (FormatGameSettings(ParseGameSettings(FormatGameSettings(s), "again")) != FormatGameSettings(s))
            __builtin_trap();
    } catch (const SettingsError&) {}
    try {
        KeyBindings k = ParseKeyBindings(text, "fuzz");
        if (FormatKeyBindings(ParseKeyBindings(FormatKeyBindings(k), "again")) != FormatKeyBindings(k))
            __builtin_trap();
    } catch (const SettingsError&) {}
    return 0;
}
