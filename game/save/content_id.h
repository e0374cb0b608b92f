// What a save was made with: the data files that decide how the game's frames go
// (the level, the trigger zones, the player's and bullet meshes, the weapons, the
// enemies' meshes and keyframe files), each by name, size and hash. A save made with
// other files would load into a different world, so it is refused, naming the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Game;

struct ContentFile {
    std::string name;        // as the game names it: "Meshes/Tempio/Caverne.x"
    uint64_t size = 0;
    uint64_t hash = 0;       // FNV-1a of the bytes
    bool present = false;    // false: the file could not be read
};
using ContentIdentity = std::vector<ContentFile>;

// The running game's content, read once and kept in g.quickSave.
const ContentIdentity& RunningContent(Game& g);
// Hashes the files now, without keeping anything.
ContentIdentity IdentifyContent(const std::string& programFolder);
// "" when both name the same files with the same bytes; otherwise the first difference,
// naming the file ("Meshes/Enemy/Bones.avf differs (saved 123456 bytes, here 120000)").
std::string DescribeContentDifference(const ContentIdentity& saved, const ContentIdentity& running);
