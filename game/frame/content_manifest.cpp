/*
 * Identifies the data files the game has loaded and turns that record into text and back.
 * NoteContentFile names a file, streams its bytes through ContentHasher and appends the result to
 * g.content, which holds one entry per name. DescribeContentDifference sets two such manifests
 * side by side and words the first mismatch. The formatting functions write one escaped line per
 * file, and the parsing functions undo that strictly, handing over their result only after the
 * whole input has passed.
 */
#include "game/frame/content_manifest.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include "game/frame/game.h"

namespace {

constexpr uint64_t kFnv1aPrime = 0x100000001b3ull;

// The path as named inside the program folder; a path outside it (none of the
// game's) keeps its full name.
std::string RelativeToFolder(const std::string& folder, const std::string& path) {
    // Trailing slashes go, so "/g/" and "/g" name the same folder; a lone "/" stays, as it is the
    // root itself.
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string rel = path;
    // The byte after the folder must be a slash, or "/g2/a.x" would count as inside "/g". With
    // base "/g", the path "/g/Meshes/a.x" is cut from offset 3, giving "Meshes/a.x".
    if (!base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
        (path[base.size()] == '/' || base == "/"))
        rel = path.substr(base == "/" ? 1 : base.size() + 1);
    // Normalising works on the text alone, without the disk: "Meshes/./a.x" and "Meshes//a.x" both
    // become "Meshes/a.x", so one file does not get two entries.
    return std::filesystem::path(rel).lexically_normal().generic_string();
}

// Blanks and '#' too, so the path is one word even in a script line, where '#'
// starts a comment.
bool Escaped(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '%' || c == '#'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// How `now` differs from `recorded`, one file with the same path; "" when it does not.
std::string FileDifference(const ContentFile& recorded, const ContentFile& now) {
    // Size goes first because it gives the more telling message; the hash decides only between
    // files of equal length.
    if (recorded.size != now.size)
        return now.path + " differs: " + Bytes(now.size) + ", recorded " + std::to_string(recorded.size);
    if (recorded.hash != now.hash)
        return now.path + " differs: the same " + Bytes(now.size) + " but other contents";
    return "";
}

}   // namespace

// The pointer leads into the files vector, so adding a file may invalidate it.
const ContentFile* ContentManifest::Find(const std::string& path) const {
    for (const ContentFile& f : files)
        if (f.path == path) return &f;
    return nullptr;
}

// Passing one call's result as the next call's starting hash equals hashing both pieces in a row,
// which Finish relies on. With size 0 the starting hash comes back unchanged.
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= kFnv1aPrime;
    }
    return hash;
}

namespace {
uint64_t LoadLittleEndian64(const unsigned char* p) {
    uint64_t v;
    // Copied rather than read through a cast pointer, as p may have any alignment. The swap on
    // big-endian machines keeps hashes equal across platforms.
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}
}   // namespace

// Lane i takes bytes 8i to 8i+7 of a 32-byte block. No lane reads another, so the four
// multiplications need not wait for one another.
void ContentHasher::Block(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) lanes_[i] = (lanes_[i] ^ LoadLittleEndian64(p + 8 * i)) * kFnv1aPrime;
}

// Between calls carried_ stays below 32, and that many bytes at the front of carry_ are not yet in
// any lane. Updates of 20 and then 50 bytes: the first carries 20, the second adds 12 to complete
// a block, hashes one more block of 32 directly and carries 6.
void ContentHasher::Update(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    length_ += size;
    if (carried_ > 0) {
        const size_t take = std::min(size, sizeof carry_ - carried_);
        std::memcpy(carry_ + carried_, p, take);
        carried_ += take;
        p += take;
        size -= take;
        // The input ran out before the block was full. Going on would reset carried_ to 0 below
        // and lose the bytes just stored.
        if (carried_ < sizeof carry_) return;
        Block(carry_);
        carried_ = 0;
    }
    for (; size >= sizeof carry_; p += sizeof carry_, size -= sizeof carry_) Block(p);
    std::memcpy(carry_, p, size);
    carried_ = size;
}

// Changes no state, so hashing may go on afterwards. The lanes fill 32 bytes and the length 8,
// written low byte first by shifts whatever the machine's byte order; the carried bytes are hashed
// last.
uint64_t ContentHasher::Finish() const {
    unsigned char folded[4 * 8 + 8];
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 8; ++b) folded[8 * i + b] = static_cast<unsigned char>(lanes_[i] >> (8 * b));
    for (int b = 0; b < 8; ++b) folded[32 + b] = static_cast<unsigned char>(length_ >> (8 * b));
    return Fnv1a64(carry_, carried_, Fnv1a64(folded, sizeof folded));
}

bool HashContentFile(const std::string& path, uint64_t& size, uint64_t& hash, std::string& why) {
    size = 0;
    hash = 0;
    ContentHasher hasher;
    // Non-blocking: a FIFO put in a file's place must not hang the game here.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asking the open descriptor, not the path, ensures that the file checked is the one read. A
    // directory can be opened for reading, so it is turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        close(fd);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal arrived before any data was read; the same read is simply tried again.
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            close(fd);
            return false;
        }
        hasher.Update(buf, static_cast<size_t>(n));
        // Counted from the bytes actually read, so size and hash describe the same data even if
        // the file's length changes meanwhile.
        size += static_cast<uint64_t>(n);
    }
    close(fd);
    hash = hasher.Finish();
    return true;
}

void NoteContentFile(Game& g, const std::string& path) {
    ContentFile f;
    // A file found by ignoring letter case goes by the game's own name for it, so the
    // same content copied in other cases is the same content to saves and recordings.
    const std::string asked = g.contentNames.AskedFor(path);
    f.path = asked.empty() ? RelativeToFolder(g.platform.paths.contentFolder, path) : asked;
    // Looked up before hashing, so a repeated load does not read the file again.
    if (g.content.Find(f.path)) return;
    std::string why;
    // A read that fails midway leaves a partial size behind, hence the reset of both.
    if (!HashContentFile(path, f.size, f.hash, why)) f.size = f.hash = 0;
    g.content.files.push_back(std::move(f));
}

std::string DescribeContentDifference(const ContentManifest& recorded, const ContentManifest& now) {
    // Indexed, as either side may come from a file of any length.
    std::unordered_map<std::string, const ContentFile*> recordedByPath, nowByPath;
    // The maps point into the two manifests, which must stay unchanged during the call. For a
    // repeated path, emplace keeps the first entry.
    for (const ContentFile& f : recorded.files) recordedByPath.emplace(f.path, &f);
    for (const ContentFile& f : now.files) nowByPath.emplace(f.path, &f);
    std::string first;
    size_t count = 0;
    auto note = [&](std::string what) {
        if (what.empty()) return;
        if (count++ == 0) first = std::move(what);
    };
    // Files on both sides are compared in this pass only; the second pass looks just for
    // additions. Matching is by path, so a different loading order is no difference.
    for (const ContentFile& r : recorded.files) {
        auto n = nowByPath.find(r.path);
        note(n != nowByPath.end() ? FileDifference(r, *n->second)
                                  : r.path + " was loaded when recorded but is not now");
    }
    for (const ContentFile& n : now.files)
        if (!recordedByPath.count(n.path)) note(n.path + " is loaded now but was not when recorded");
    // Three differences read as the first one's text plus " (and 2 more differences)".
    if (count > 1)
        first += " (and " + std::to_string(count - 1) + (count == 2 ? " more difference)" : " more differences)");
    return first;
}

std::string EscapeWord(const std::string& text) {
    std::string word;
    for (char c : text) {
        if (Escaped(static_cast<unsigned char>(c))) {
            char esc[4];
            // "a b" becomes "a%20b". The cast keeps bytes above 0x7f from being sign-extended, and
            // the four chars hold '%', two digits and the terminator.
            std::snprintf(esc, sizeof esc, "%%%02X", static_cast<unsigned char>(c));
            word += esc;
        } else {
            word += c;
        }
    }
    return word;
}

bool UnescapeWord(const std::string& word, std::string& text, std::string& why) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        // Both digits must lie inside the word, so "%2" at the end fails. "%20" gives 2 * 16 + 0 =
        // 32, a blank.
        const int hi = i + 2 < word.size() ? HexValue(word[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(word[i + 2]) : -1;
        if (lo < 0) {
            why = "a % that is not followed by two hex digits";
            return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    text = std::move(out);
    return true;
}

std::string FormatContentFile(const ContentFile& f) {
    char head[64];
    // At most 20 digits, 16 digits, two blanks and the terminator: 39 of the 64 chars.
    std::snprintf(head, sizeof head, "%" PRIu64 " %016" PRIx64 " ", f.size, f.hash);
    return head + EscapeWord(f.path);
}

bool ParseContentFile(const std::string& text, ContentFile& f, std::string& why) {
    // '\r' is trimmed too, so text with CRLF line ends parses.
    const size_t begin = text.find_first_not_of(" \t\r");
    const size_t end = text.find_last_not_of(" \t\r");
    const std::string line = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    const size_t a = line.find(' ');
    // Only the first two blanks split the line; whatever follows the second belongs to the path.
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || b + 1 >= line.size()) {
        why = "a content line is SIZE HASH PATH";
        return false;
    }
    const std::string size = line.substr(0, a), hash = line.substr(a + 1, b - a - 1);
    ContentFile out;
    // strtoull would accept a sign or leading blanks, so only digits may reach it. The largest
    // 64-bit value has 20 digits; a larger number of that length is caught by ERANGE.
    if (size.empty() || size.size() > 20 || size.find_first_not_of("0123456789") != std::string::npos) {
        why = "the size is not a whole number of bytes";
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // mistaken for a new one.
    errno = 0;
    out.size = std::strtoull(size.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        why = "the size is out of range";
        return false;
    }
    if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        why = "the hash is not 16 hex digits";
        return false;
    }
    out.hash = std::strtoull(hash.c_str(), nullptr, 16);
    if (!UnescapeWord(line.substr(b + 1), out.path, why)) {
        why = "the path has " + why;
        return false;
    }
    f = std::move(out);
    return true;
}

std::string FormatContentManifest(const ContentManifest& m) {
    std::string text;
    for (const ContentFile& f : m.files) text += FormatContentFile(f) + '\n';
    return text;
}

bool ParseContentManifest(const std::string& text, ContentManifest& m, std::string& why) {
    ContentManifest out;
    std::unordered_set<std::string> seen;
    size_t start = 0;
    // The count advances on blank lines as well, so the number in an error matches the line in the
    // text.
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ContentFile f;
        if (!ParseContentFile(line, f, why)) {
            why = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        // Compared after unescaping, so two spellings of one path count as the same. This keeps
        // the rule that a manifest lists each file once.
        if (!seen.insert(f.path).second) {
            why = "line " + std::to_string(number) + ": " + f.path + " is listed twice";
            return false;
        }
        out.files.push_back(std::move(f));
    }
    m = std::move(out);
    return true;
}
