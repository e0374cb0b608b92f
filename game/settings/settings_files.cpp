// Reading and writing the graphics settings and key bindings files.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "game/frame/errors.h"
#include "game/frame/game.h"
#include "game/settings/settings.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

// 1024 x 768, 32-bit, hardware vertex processing, view distance 5, every effect on.
GameSettings DefaultGameSettings() {
    GameSettings s;
    s.widthOffset = 0;
    s.heightOffset = 0;
    s.colorDepth32 = true;
    s.hardwareDevice = true;
    s.antialiasing = false;
    s.viewDistance = 5;
    s.audioQuality = 0;
    s.effectsDisabled = false;
    s.audio3DDisabled = false;
    s.volumetricShadows = true;
    return s;
}

KeyBindings DefaultKeyBindings() {
    KeyBindings k;
    k.forwardKey = 200;
    k.backKey = 208;
    k.strafeLeftKey = 203;
    k.strafeRightKey = 205;
    k.jumpKey = 157;
    k.pauseKey = 25;
    k.fireRightButton = 0;
    k.fireLeftButton = 1;
    k.bulletTimeButton = 2;
    k.saveGameKey = 63;
    k.loadGameKey = 66;
    return k;
}

namespace {
const FileSizeLimit kSettingsFileLimit{kMaxSettingsFileBytes, "a settings file"};
}   // namespace

// Lines end at CR LF; a lone LF or CR ends one too, so files edited on Linux read the same.
// Only the first `needed` lines are kept: what follows them is never read.
static std::vector<std::string> SplitLines(const std::string& text, size_t needed) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size() && lines.size() < needed; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size() && lines.size() < needed) lines.emplace_back(text, start, text.size() - start);
    return lines;
}

namespace {
// Reads the lines a file needs before anything is converted, as the game always has.
class LineReader {
public:
    LineReader(const std::string& text, const std::string& fileName, size_t needed) : fileName_(fileName) {
        if (text.size() > kSettingsFileLimit.maxBytes)
            throw SettingsError(fileName + " " + SizeProblem(text.size(), kSettingsFileLimit));
        lines_ = SplitLines(text, needed);
        if (lines_.size() < needed)
            throw SettingsError(fileName + " line " + std::to_string(lines_.size() + 1) +
                                ": input past end of file: the file has " + std::to_string(lines_.size()) +
                                " lines, " + std::to_string(needed) + " are needed");
    }
    int64_t Integer(size_t line, int64_t lo, int64_t hi) const {
        int64_t v = 0;
        std::string why;
        if (!ConvertInteger(lines_[line - 1], lo, hi, v, why)) Fail(line, why);
        return v;
    }
    bool Boolean(size_t line) const {
        bool v = false;
        std::string why;
        if (!ConvertBoolean(lines_[line - 1], v, why)) Fail(line, why);
        return v;
    }

private:
    [[noreturn]] void Fail(size_t line, const std::string& why) const {
        throw SettingsError(fileName_ + " line " + std::to_string(line) + ": " + why);
    }
    std::vector<std::string> lines_;
    std::string fileName_;
};
}   // namespace

GameSettings ParseGameSettings(const std::string& text, const std::string& fileName) {
    LineReader r(text, fileName, 10);
    GameSettings s;
    s.widthOffset = static_cast<int16_t>(r.Integer(1, -32768, 32767));
    s.heightOffset = static_cast<int16_t>(r.Integer(2, -32768, 32767));
    s.colorDepth32 = r.Boolean(3);
    s.hardwareDevice = r.Boolean(4);
    s.antialiasing = r.Boolean(5);
    s.viewDistance = static_cast<int16_t>(r.Integer(6, -32768, 32767));
    s.audioQuality = static_cast<uint8_t>(r.Integer(7, 0, 255));
    s.effectsDisabled = r.Boolean(8);
    s.audio3DDisabled = r.Boolean(9);
    s.volumetricShadows = r.Boolean(10);
    return s;
}

KeyBindings ParseKeyBindings(const std::string& text, const std::string& fileName) {
    LineReader r(text, fileName, 11);
    auto b = [&](size_t line) { return static_cast<uint8_t>(r.Integer(line, 0, 255)); };
    KeyBindings k;
    k.forwardKey = b(1);
    k.backKey = b(2);
    k.strafeLeftKey = b(3);
    k.strafeRightKey = b(4);
    k.jumpKey = b(5);
    k.fireRightButton = b(6);
    k.fireLeftButton = b(7);
    k.bulletTimeButton = b(8);
    k.pauseKey = b(9);
    k.saveGameKey = b(10);
    k.loadGameKey = b(11);
    return k;
}

// Numbers as the original runtime printed them: a blank where the sign would be
// for non-negative values, and a trailing blank.
static std::string Number(int64_t v) {
    std::string s = v < 0 ? "" : " ";
    s += std::to_string(v);
    s += ' ';
    return s;
}
static std::string Word(bool b) { return b ? "True" : "False"; }

std::string FormatGameSettings(const GameSettings& s) {
    std::string out;
    auto line = [&](const std::string& t) { out += t + "\r\n"; };
    line(Number(s.widthOffset));
    line(Number(s.heightOffset));
    line(Word(s.colorDepth32));
    line(Word(s.hardwareDevice));
    line(Word(s.antialiasing));
    line(Number(s.viewDistance));
    line(Number(s.audioQuality));
    line(Word(s.effectsDisabled));
    line(Word(s.audio3DDisabled));
    line(Word(s.volumetricShadows));
    return out;
}

std::string FormatKeyBindings(const KeyBindings& k) {
    std::string out;
    for (uint8_t v : {k.forwardKey, k.backKey, k.strafeLeftKey, k.strafeRightKey, k.jumpKey, k.fireRightButton,
                      k.fireLeftButton, k.bulletTimeButton, k.pauseKey, k.saveGameKey, k.loadGameKey})
        out += Number(v) + "\r\n";
    return out;
}

// True with the file's text, false when there is no file by that name. Anything
// else (no permission, a directory, a FIFO) is an error: such a file may hold the
// player's settings, so it is never replaced by the defaults.
static bool ReadSettingsText(const std::string& path, std::string& text) {
    const FileReadResult r = ReadRegularFile(path, text, kSettingsFileLimit);
    if (r.ok) return true;
    if (r.missing) return false;
    if (r.why.rfind("is ", 0) == 0) throw SettingsError(path + " " + r.why);
    throw SettingsError("cannot read " + path + ": " + r.why + " (the file is left as it is)");
}

// The file a path names once its symbolic links are followed (to a file that may not
// exist yet); false with `err` set for a loop of links or one that cannot be read.
// A player who links Save/Tasti.txt to a file of their own wants that file saved,
// not the link replaced by a file of ours.
static bool FollowLinks(const std::string& path, std::string& target, int& err) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        if (hops == 40) {   // as the kernel counts
            err = ELOOP;
            return false;
        }
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = readlink(target.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) {
            err = errno;
            return false;
        }
        const std::string link(buf.data(), static_cast<size_t>(n));
        const auto slash = target.rfind('/');
        target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
}

// Returns why the file could not be saved, or nothing when it was. With `replace`
// false an existing file is never touched, even one that appeared meanwhile. The
// file a link points to is the one replaced, and it keeps its permissions.
static std::string SaveAtomically(const std::string& linkPath, const std::string& text, bool replace) {
    std::string path;
    int linkErr = 0;
    if (!FollowLinks(linkPath, path, linkErr)) return std::strerror(linkErr);
    mode_t mode = 0644;
    struct stat old {};
    const bool existed = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (existed) mode = old.st_mode & 07777;
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    mkdir(dir.c_str(), 0755);   // first run: the folder may not exist yet
    std::string tmpl = path + ".tmp.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return std::strerror(errno);
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    int err = errno;
    if (ok && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    fchmod(fd, mode);
    // Root saving a player's file must not leave it root's; anyone else keeps their own.
    if (existed && (old.st_uid != geteuid() || old.st_gid != getegid())) (void)!fchown(fd, old.st_uid, old.st_gid);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !replace && renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        if (err != EINVAL && err != ENOSYS) ok = false;   // EINVAL: the file system cannot say
        else replace = true;
    }
    if (ok && replace && std::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(name.data());
        return std::strerror(err);
    }
    return "";
}

static void WriteAtomically(const std::string& path, const std::string& text) {
    const std::string why = SaveAtomically(path, text, true);
    if (!why.empty()) throw SettingsError("cannot save " + path + ": " + why);
}

void WriteGameSettingsFile(const std::string& path, const GameSettings& s) {
    WriteAtomically(path, FormatGameSettings(s));
}
void WriteKeyBindingsFile(const std::string& path, const KeyBindings& k) {
    WriteAtomically(path, FormatKeyBindings(k));
}

// A first run writes the defaults; where the folder cannot be written the game
// still runs, on defaults that last until it ends.
template <typename T>
static T MissingFileDefaults(const std::string& path, const T& defaults, const char* what,
                             std::string (*format)(const T&)) {
    const std::string why = SaveAtomically(path, format(defaults), false);
    if (why.empty()) std::fprintf(stderr, "%s was missing: wrote the default %s\n", path.c_str(), what);
    else
        std::fprintf(stderr,
                     "%s is missing and cannot be written (%s): using the default %s, which will not be saved\n",
                     path.c_str(), why.c_str(), what);
    return defaults;
}

GameSettings ReadGameSettingsFile(const std::string& path) {
    std::string text;
    if (!ReadSettingsText(path, text))
        return MissingFileDefaults(path, DefaultGameSettings(), "graphics settings", FormatGameSettings);
    return ParseGameSettings(text, path);
}

KeyBindings ReadKeyBindingsFile(const std::string& path) {
    std::string text;
    if (!ReadSettingsText(path, text))
        return MissingFileDefaults(path, DefaultKeyBindings(), "key bindings", FormatKeyBindings);
    return ParseKeyBindings(text, path);
}

std::string GameSettingsPath(const std::string& folder) { return JoinDataPath(folder, "\\Save\\ImpGrafiche.txt"); }
std::string KeyBindingsPath(const std::string& folder) { return JoinDataPath(folder, "\\Save\\Tasti.txt"); }

void ImpostazioneGrafiche(Game& g) {
    const std::string path = GameSettingsPath(g.platform.paths.playerFolder);
    try {
        std::string text;
        g.missingSettings.graphics = !ReadSettingsText(path, text);
        g.settings = g.missingSettings.graphics ? DefaultGameSettings() : ParseGameSettings(text, path);
    } catch (const SettingsError& e) { throw FatalError(e.what()); }
}

void ConfigTasti(Game& g) {
    const std::string path = KeyBindingsPath(g.platform.paths.playerFolder);
    try {
        std::string text;
        g.missingSettings.keys = !ReadSettingsText(path, text);
        g.keys = g.missingSettings.keys ? DefaultKeyBindings() : ParseKeyBindings(text, path);
    } catch (const SettingsError& e) { throw FatalError(e.what()); }
}

void WriteMissingSettings(Game& g) {
    if (g.missingSettings.graphics)
        MissingFileDefaults(GameSettingsPath(g.platform.paths.playerFolder), DefaultGameSettings(),
                            "graphics settings", FormatGameSettings);
    if (g.missingSettings.keys)
        MissingFileDefaults(KeyBindingsPath(g.platform.paths.playerFolder), DefaultKeyBindings(), "key bindings",
                            FormatKeyBindings);
    g.missingSettings = {};
}
