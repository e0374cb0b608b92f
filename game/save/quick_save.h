// The quick save: the whole game state in one file, written on the bound save key and
// read back on the bound load key (F5 and F8 by default), with a message on screen.
#pragma once
#include <cstdint>
#include <string>

struct Game;
struct Platform;
struct Snapshot;

// The file: magic, format version, CRC-32 of the body, body length, then the body's
// sections (game/save/snapshot.cpp), the content identity first.
constexpr char kSaveMagic[9] = "MORVSAVE";
constexpr uint32_t kSaveFormatVersion = 1;
constexpr size_t kSaveHeaderBytes = 24;
// Far above a real save (about 1 MB with the wave in play), so a huge file is refused
// by its size before it is read.
constexpr uint64_t kMaxSaveBytes = uint64_t(64) << 20;

// The quick save's one slot, beside the settings files: Save/ in the folder of the
// player's files (the program folder when it is writable, else the XDG data home).
std::string QuickSaveFolder(const Platform& platform);
std::string QuickSavePath(const Platform& platform);   // .../QuickSave.sav

enum class LoadRefusal { None, Missing, Unreadable, Cut, Corrupt, NotASave, Newer, ForeignContent };

struct SaveOutcome {
    bool ok = false;
    LoadRefusal refusal = LoadRefusal::None;   // loads only
    std::string message;                       // for the screen, in the game's Italian
    std::string detail;                        // for stderr, naming the file and the cause
};

// The whole file for the game as it is now, and for a snapshot.
std::string EncodeSave(Game& g);
std::string EncodeSnapshot(Snapshot& s);
// Reads a file's bytes into `into` (a snapshot of the running game, whose fields the
// file replaces); on failure says why in `detail` and leaves `into` partly read.
// Never throws on any input.
LoadRefusal DecodeSave(const std::string& bytes, Snapshot& into, std::string& detail);

// Writes atomically (a temporary file beside it, flushed, renamed over it): a failure
// leaves the earlier save whole.
SaveOutcome SaveGameTo(Game& g, const std::string& path);
// Reads, checks and only then applies: a refused load leaves the game untouched.
SaveOutcome LoadGameFrom(Game& g, const std::string& path);

// The frame loop's step: a fresh press of the save or load key saves or loads.
void QuickSaveKeys(Game& g);
// What a press does, for any other input that asks for it at the end of a frame: the
// quick save's slot, the message on screen for two seconds, a failure also on stderr.
void QuickSave(Game& g);
void QuickLoad(Game& g);
// Shows the message in the scene, with the HUD font, while it lasts.
void DrawQuickSaveMessage(Game& g);
// Frames a message stays on screen: two seconds of 20 ms frames.
constexpr int32_t kSaveMessageFrames = 100;
