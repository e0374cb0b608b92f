// The two plain-text settings files: graphics settings and key bindings.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include "platform/input/input.h"

struct Game;

struct GameSettings {
    int16_t widthOffset = 0;    // back-buffer width minus 1024
    int16_t heightOffset = 0;   // back-buffer height minus 768
    bool colorDepth32 = false;
    bool hardwareDevice = false;
    bool antialiasing = false;
    int16_t viewDistance = 0;   // far plane = 1800 per step
    uint8_t audioQuality = 0;   // 0 none, 1 light HRTF, 2 full HRTF
    bool effectsDisabled = false;
    bool audio3DDisabled = false;
    bool volumetricShadows = false;
};

struct KeyBindings {   // memory order
    uint8_t forwardKey = 0;
    uint8_t backKey = 0;
    uint8_t strafeLeftKey = 0;
    uint8_t strafeRightKey = 0;
    uint8_t jumpKey = 0;
    uint8_t pauseKey = 0;
    uint8_t fireRightButton = 0;
    uint8_t fireLeftButton = 0;
    uint8_t bulletTimeButton = 0;
    uint8_t saveGameKey = 0;
    uint8_t loadGameKey = 0;
};

// What the game ships with, and writes on a first run when a file is missing.
GameSettings DefaultGameSettings();
KeyBindings DefaultKeyBindings();

// Ten and eleven short lines: a longer file is no settings file, and is refused by
// its size before it is read.
constexpr uint64_t kMaxSettingsFileBytes = 4096;

// Parse and format the file texts. Parsing throws SettingsError naming `fileName`,
// the line and the problem (or a text longer than kMaxSettingsFileBytes); nothing is
// returned from a partial read.
GameSettings ParseGameSettings(const std::string& text, const std::string& fileName);
KeyBindings ParseKeyBindings(const std::string& text, const std::string& fileName);
std::string FormatGameSettings(const GameSettings& s);
std::string FormatKeyBindings(const KeyBindings& k);

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// File level. Only a file that does not exist gets the defaults: they are written
// (and stderr says so), or, where the folder cannot be written, returned with a
// notice on stderr. A file that exists but cannot be read (no permission, a
// directory, a FIFO) or is malformed throws SettingsError and is left untouched.
GameSettings ReadGameSettingsFile(const std::string& path);
KeyBindings ReadKeyBindingsFile(const std::string& path);
// Saves never lose the previous file: a temporary file beside it is written,
// flushed and renamed over it. Throws SettingsError on failure.
void WriteGameSettingsFile(const std::string& path, const GameSettings& s);
void WriteKeyBindingsFile(const std::string& path, const KeyBindings& k);

std::string GameSettingsPath(const std::string& folder);   // "\Save\ImpGrafiche.txt" in it
std::string KeyBindingsPath(const std::string& folder);    // "\Save\Tasti.txt" in it

// The game's readers: fill g.settings / g.keys from the files in the folder where the
// player's files go. A missing file gives the defaults, which WriteMissingSettings writes
// once the content has loaded: a folder whose content does not load gets nothing.
void ImpostazioneGrafiche(Game& g);
void ConfigTasti(Game& g);
void WriteMissingSettings(Game& g);

// Text conversion shared by both files: blanks around the value allowed, fractions
// to the nearest integer with halves to even, Booleans from "True"/"False" in any
// case or from numbers. Each returns false with `why` set when the text does not convert.
bool ConvertInteger(const std::string& text, int64_t lo, int64_t hi, int64_t& out, std::string& why);
bool ConvertBoolean(const std::string& text, bool& out, std::string& why);

// Key names shown by the key configuration dialog.
struct KeyName {
    uint8_t code;
    const char* name;
};
extern const std::array<KeyName, 76> KeyNameTable;
extern const std::array<const char*, 4> MouseButtonNames;
// The name of the last table entry whose key is down; empty when none is.
std::string LookUpKeyName(const KeyState& state);
std::string LookUpMouseButtonName(const std::array<uint8_t, 4>& buttons);
