/*
 * Fingerprints the data files a game runs on and compares two such lists. IdentifyContent reads
 * each listed file under the program folder and records its name, size and hash; RunningContent
 * does this on first use and then returns the list stored in the game state.
 * DescribeContentDifference turns the first mismatch between a saved list and the running one into
 * a sentence.
 */
#include "game/save/content_id.h"
#include <cstdio>
#include "game/enemies/enemy_state.h"
#include "game/frame/game.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

std::vector<std::string> ContentFiles() {
    std::vector<std::string> names = {
        "\\Meshes\\Tempio\\Caverne.x",     "\\Meshes\\Tempio\\Trigger\\Trigg.x",
        "\\Meshes\\Tempio\\Trigger\\TriggLight.x", "\\Meshes\\Obj\\Me.x",
        "\\Meshes\\Obj\\Bullet.x",         "\\Meshes\\Armi\\ShotgunR.x",
        "\\Meshes\\Armi\\Shotgun2R.x",     "\\Meshes\\Armi\\ThompsonR.x",
        "\\Meshes\\Armi\\Thompson2R.x",
    };
    // A new kind with files of its own lengthens the list, so saves made before it no longer
    // match.
    for (uint8_t kind = 0; kind < kEnemyKinds; ++kind) {
        names.push_back(KindInfo(kind).meshFile);
        names.push_back(KindInfo(kind).avfFile);
    }
    return names;
}

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    // Unsigned, so that a byte of 128 or more is not sign-extended into the upper bits of h.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// "\Meshes\Obj\Me.x" becomes "Meshes/Obj/Me.x". Only the recorded name changes; the file is opened
// by the original one.
std::string ForwardSlashes(std::string name) {
    if (!name.empty() && name[0] == '\\') name.erase(0, 1);
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

}  // namespace

ContentIdentity IdentifyContent(const std::string& programFolder) {
    ContentIdentity id;
    for (const std::string& name : ContentFiles()) {
        ContentFile f;
        f.name = ForwardSlashes(name);
        std::string bytes;
        // An unreadable file stays in the list with size and hash 0, so one missing on both sides
        // counts as equal.
        if (ReadRegularFile(JoinDataPath(programFolder, name), bytes).ok) {
            f.present = true;
            f.size = bytes.size();
            f.hash = Fnv1a(bytes);
        }
        id.push_back(f);
    }
    return id;
}

const ContentIdentity& RunningContent(Game& g) {
    // Files changed on disk later go unnoticed while contentKnown stays set.
    if (!g.quickSave.contentKnown) {
        g.quickSave.content = IdentifyContent(g.platform.programFolder);
        g.quickSave.contentKnown = true;
    }
    return g.quickSave.content;
}

std::string DescribeContentDifference(const ContentIdentity& saved, const ContentIdentity& running) {
    // Files are paired by name, so the order of the lists decides only which difference is told
    // first.
    for (const ContentFile& s : saved) {
        const ContentFile* r = nullptr;
        for (const ContentFile& c : running)
            if (c.name == s.name) r = &c;
        if (!r) return s.name + " was part of the saved game's content and is not part of this game's";
        // Presence comes before size; otherwise a missing file would be reported as one of 0
        // bytes.
        if (s.present != r->present)
            return s.name + (s.present ? " was there when the game was saved and is missing now" : " was missing when the game was saved");
        if (s.size != r->size)
            return s.name + " differs (saved with " + std::to_string(s.size) + " bytes, here " + std::to_string(r->size) + ")";
        if (s.hash != r->hash) return s.name + " differs (same size, other bytes)";
    }
    // The loop above visits saved names only, so files that just the running game has need this
    // second pass.
    for (const ContentFile& r : running) {
        bool known = false;
        for (const ContentFile& s : saved) known = known || s.name == r.name;
        if (!known) return r.name + " is part of this game's content and was not part of the saved game's";
    }
    return "";
}
