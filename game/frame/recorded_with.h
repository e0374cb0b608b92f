// What a recorded session was played with: the settings the game ran on and the
// content it loaded. A recording carries them, so a replay on other settings or
// content (Up and Down swapped, a level edited) says so instead of going its own
// way in silence.
#pragma once
#include <optional>
#include <string>
#include <vector>
#include "game/frame/content_manifest.h"
#include "game/settings/settings.h"

struct Game;

struct RecordedWith {
    std::optional<GameSettings> settings;
    std::optional<KeyBindings> keys;
    std::optional<ContentManifest> content;
    bool empty() const { return !settings && !keys && !content; }
};

// The names the lines give the two files (where the player's files are may differ
// between the machine that recorded and the one that replays).
constexpr const char* kRecordedSettingsName = "Save/ImpGrafiche.txt";
constexpr const char* kRecordedKeysName = "Save/Tasti.txt";

// The script lines, each of frame 0 and ending in '\n', after start-up and the music:
//   0 settings Save/ImpGrafiche.txt V|V|...  the settings the game ran on, the file's
//   0 settings Save/Tasti.txt V|V|...        lines as it writes them, joined by '|'
//   0 content SIZE HASH PATH                each data file loaded (FormatContentFile)
std::string RecordedWithLines(const Game& g);

// Takes the settings line's NAME and V|V|... word; false with `why` when the name is
// none of the two or the values do not read as that file.
bool AddRecordedSettings(RecordedWith& r, const std::string& name, const std::string& word, std::string& why);

// One sentence for each thing that differs between `r` and the game as it started
// (settings, keys, content), naming the file and the first difference; none when all
// that `r` holds agrees.
std::vector<std::string> RecordingDifferences(const Game& g, const RecordedWith& r);
