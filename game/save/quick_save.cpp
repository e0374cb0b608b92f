/*
 * Writes the game's state to a single save file and brings it back, with a line of Italian text
 * telling the player how it went. A key press leads through QuickSave or QuickLoad to SaveGameTo
 * or LoadGameFrom, and the outcome goes to the screen and, on failure, to stderr too. Saving
 * captures a snapshot, encodes it behind a 24-byte header and replaces the old file by a rename.
 * Loading works on a snapshot of its own: header, checksum, content and fit are checked in turn,
 * and the running game changes only once they have passed.
 */
#include "game/save/quick_save.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "game/frame/game.h"
#include "game/save/archive.h"
#include "game/save/snapshot.h"
#include "game/world/world.h"
#include "platform/gfx/maths.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

std::string QuickSaveFolder(const Platform& platform) {
    return JoinDataPath(platform.paths.playerFolder, "\\Save");
}

std::string QuickSavePath(const Platform& platform) { return QuickSaveFolder(platform) + "/QuickSave.sav"; }

namespace {

// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}
// The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended where char is signed,
// which would set the higher bits of the result. The caller must know that four bytes are there
// from `at` on.
uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}
uint64_t GetU64(const std::string& in, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

const char* RefusalText(LoadRefusal r) {
    switch (r) {
        case LoadRefusal::Missing: return "nessuna partita salvata";
        case LoadRefusal::Unreadable: return "file illeggibile";
        case LoadRefusal::Cut: return "file incompleto";
        case LoadRefusal::Corrupt: return "file danneggiato";
        case LoadRefusal::NotASave: return "non \xC3\xA8 un salvataggio";
        case LoadRefusal::Newer: return "salvato da una versione pi\xC3\xB9 recente del gioco";
        case LoadRefusal::ForeignContent: return "salvato con altri dati di gioco";
        case LoadRefusal::None: break;
    }
    return "";
}

// Why a write failed, as the player is told it.
const char* WriteFailureText(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return "disco pieno";
        case EACCES:
        case EPERM:
        case EROFS: return "cartella non scrivibile";
        default: return "errore di scrittura";
    }
}

// Returns 0 when `bytes` is at `path`, else the errno of the step that failed; the
// file that was there before is then as it was.
int WriteAtomically(const std::string& folder, const std::string& path, const std::string& bytes) {
    mkdir(folder.c_str(), 0755);   // a first save: the folder may not exist yet
    std::string tmpl = path + ".tmp.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // The temporary file lies in the save's folder because a rename replaces a file in one step
    // only within one file system. mkstemp writes the chosen name into its argument, hence the
    // writable, zero-ended copy.
    const int fd = mkstemp(name.data());
    if (fd < 0) return errno;
    int err = 0;
    // A write may take only part of the bytes: 10 of 25 leaves `done` at 10, and the next turn
    // sends the other 15. An EINTR changes neither `done` nor `err`, so the same piece is tried
    // again.
    for (size_t done = 0; done < bytes.size() && err == 0;) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) err = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the save's name on a file whose bytes
    // never reached the disk.
    if (err == 0 && fsync(fd) != 0) err = errno;
    // mkstemp makes the file accessible to its owner alone; this lets others read it too.
    fchmod(fd, 0644);
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(name.data(), path.c_str()) != 0) err = errno;
    if (err != 0) unlink(name.data());
    return err;
}

void Say(Game& g, const SaveOutcome& o) {
    g.quickSave.message = o.message;
    g.quickSave.messageFrames = kSaveMessageFrames;
    if (!o.ok) std::fprintf(stderr, "TarnixEngine: %s; the game goes on\n", o.detail.c_str());
}

}   // namespace

std::string EncodeSave(Game& g) {
    Snapshot s = Capture(g);
    // Capture leaves the content list empty, so it is filled in here; a load compares it with the
    // running game's.
    s.content = g.content;
    return EncodeSnapshot(s);
}

// Takes the snapshot by non-const reference because TransferBody serves reading as well. The
// header's parts lie at 0 (magic), 8 (version), 12 (checksum) and 16 (body length), the offsets
// DecodeSave reads.
std::string EncodeSnapshot(Snapshot& s) {
    Archive ar;
    TransferBody(ar, s);
    const std::string& body = ar.bytes();
    std::string file(kSaveMagic, 8);
    PutU32(file, kSaveFormatVersion);
    PutU32(file, Crc32(body.data(), body.size()));
    PutU64(file, body.size());
    file += body;
    return file;
}

LoadRefusal DecodeSave(const std::string& bytes, Snapshot& into, std::string& detail) {
    // Only as much of the magic as the file can hold is compared, so a save cut down to "MOR"
    // passes here and is reported as cut by the header check, while a file of other text is no
    // save at all.
    const size_t magicSeen = std::min<size_t>(bytes.size(), 8);
    if (bytes.compare(0, magicSeen, kSaveMagic, magicSeen) != 0 || bytes.empty()) {
        detail = bytes.empty() ? "is empty" : "does not begin as a save file does";
        return bytes.empty() ? LoadRefusal::Cut : LoadRefusal::NotASave;
    }
    if (bytes.size() < kSaveHeaderBytes) {
        detail = "is cut short: " + std::to_string(bytes.size()) + " bytes, less than a save's header";
        return LoadRefusal::Cut;
    }
    const uint32_t version = GetU32(bytes, 8);
    // Versions from 1 up to the current one go on to the same TransferBody, which is not told the
    // number.
    if (version > kSaveFormatVersion) {
        detail = "was written in save format " + std::to_string(version) + "; this game reads format " +
                 std::to_string(kSaveFormatVersion);
        return LoadRefusal::Newer;
    }
    if (version == 0) {
        detail = "names save format 0, which no game writes";
        return LoadRefusal::Corrupt;
    }
    // The length is settled before the checksum, so a shortened file is called cut rather than
    // damaged. With 100 bytes in the file, 76 follow the header: a promised 80 means cut, a
    // promised 70 means 6 stray bytes and corrupt.
    const uint64_t length = GetU64(bytes, 16);
    const uint64_t have = bytes.size() - kSaveHeaderBytes;
    if (length > have) {
        detail = "is cut short: the header promises " + std::to_string(length) + " bytes after it, the file has " +
                 std::to_string(have);
        return LoadRefusal::Cut;
    }
    if (length < have) {
        detail = "has " + std::to_string(have - length) + " bytes after the end its header gives";
        return LoadRefusal::Corrupt;
    }
    const uint32_t crc = Crc32(bytes.data() + kSaveHeaderBytes, have);
    if (crc != GetU32(bytes, 12)) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "fails its checksum (CRC-32 %08x, the header says %08x)", crc,
                      GetU32(bytes, 12));
        detail = buf;
        return LoadRefusal::Corrupt;
    }
    try {
        const std::string body = bytes.substr(kSaveHeaderBytes);
        Archive ar(body);
        TransferBody(ar, into);
        if (ar.remaining() != 0) {
            detail = "has " + std::to_string(ar.remaining()) + " bytes after its last section";
            return LoadRefusal::Corrupt;
        }
    } catch (const SaveFormatError& e) {
        detail = std::string("is damaged: ") + e.what();
        return LoadRefusal::Corrupt;
    }
    return LoadRefusal::None;
}

SaveOutcome SaveGameTo(Game& g, const std::string& path) {
    SaveOutcome o;
    const std::string bytes = EncodeSave(g);
    const auto slash = path.rfind('/');
    const int err = WriteAtomically(slash == std::string::npos ? "." : path.substr(0, slash), path, bytes);
    if (err != 0) {
        o.message = std::string("Salvataggio non riuscito: ") + WriteFailureText(err);
        o.detail =
            "cannot save the game to " + path + ": " + std::strerror(err) + " (an earlier save there is kept)";
        return o;
    }
    o.ok = true;
    o.message = "Partita salvata";
    return o;
}

SaveOutcome LoadGameFrom(Game& g, const std::string& path) {
    SaveOutcome o;
    auto refuse = [&](LoadRefusal r, const std::string& detail, const std::string& more = "") {
        o.refusal = r;
        o.message = std::string("Caricamento non riuscito: ") + RefusalText(r) + more;
        o.detail = "cannot load " + path + ": " + detail;
        return o;
    };
    std::string why = RegularFileProblem(path);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return refuse(LoadRefusal::Missing, "there is no save there");
    if (!why.empty()) return refuse(LoadRefusal::Unreadable, why);
    if (uint64_t(st.st_size) > kMaxSaveBytes)
        return refuse(LoadRefusal::Corrupt, "it is " + std::to_string(st.st_size) + " bytes, more than the " +
                                                std::to_string(kMaxSaveBytes) + " a save can be");
    std::string bytes;
    const FileReadResult read = ReadRegularFile(path, bytes);
    if (!read.ok) return refuse(read.missing ? LoadRefusal::Missing : LoadRefusal::Unreadable, read.why);

    // The starting values are the running game's, so a field the file does not carry, such as the
    // pad's last reading, keeps its present value.
    Snapshot s = Capture(g);
    std::string detail;
    const LoadRefusal r = DecodeSave(bytes, s, detail);
    if (r != LoadRefusal::None) return refuse(r, "it " + detail);
    const std::string difference = DescribeContentDifference(s.content, g.content);
    if (!difference.empty()) {
        const std::string file = difference.substr(0, difference.find(' '));
        return refuse(LoadRefusal::ForeignContent, "it was saved with other game data: " + difference,
                      " (" + file + ")");
    }
    // Has to come before Apply, which clones and overwrites meshes without comparing sizes again.
    const std::string misfit = CheckFits(g, s);
    if (!misfit.empty()) return refuse(LoadRefusal::ForeignContent, "it does not fit this game's data: " + misfit);
    Apply(g, s);
    o.ok = true;
    o.message = "Partita caricata";
    return o;
}

void QuickSave(Game& g) { Say(g, SaveGameTo(g, QuickSavePath(g.platform))); }
void QuickLoad(Game& g) { Say(g, LoadGameFrom(g, QuickSavePath(g.platform))); }

void QuickSaveKeys(Game& g) {
    if (!g.platform.input) return;
    // A reading of its own: the game's last one stands in for the keyboard in the first
    // frames of a fire cycle, so it must not change here.
    KeyState keys{};
    g.platform.input->ReadKeyboard(keys);
    // The pad's Start and Back press the bound keys (game/world/pad.cpp).
    PadState pad;
    g.platform.input->ReadPad(pad);
    AddPadKeys(g, pad, keys);
    QuickSaveState& q = g.quickSave;
    const bool save = keys[g.keys.saveGameKey] != 0;
    const bool load = keys[g.keys.loadGameKey] != 0;
    // With both keys freshly pressed in one frame the save goes first, so the load brings back
    // that same moment.
    if (save && !q.saveKeyHeld) QuickSave(g);
    if (load && !q.loadKeyHeld) QuickLoad(g);
    // Stored whether or not a key is down: seeing the release is what arms the next press.
    q.saveKeyHeld = save;
    q.loadKeyHeld = load;
}

void DrawQuickSaveMessage(Game& g) {
    QuickSaveState& q = g.quickSave;
    if (q.messageFrames <= 0) return;
    // Counted before the font is looked at, so a message runs out even where it cannot be drawn.
    --q.messageFrames;
    Engine& e = g.engine;
    if (!e.hudFont || q.message.empty()) return;
    Device& d = g.device();
    // Above the HUD line's place at every size, in the upper part of the picture: the
    // HUD's left margin, a twelfth of the height down.
    Rect at = e.hudTextRect;
    // `at` is a copy, so the HUD's own rectangle stays put. At a height of 1080 the text starts at
    // 90.
    at.top = d.Height() / 12;
    g.device().DrawText(*e.hudFont, q.message, at, kTextNoClip, PackColor(1, 1, 1, 1));
}
