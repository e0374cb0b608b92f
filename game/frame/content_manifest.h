// What content the game loaded, identified: each data file it read, by its name in
// the program folder, its size and a hash of its bytes. A recording or a save made
// with other content would replay or load into a different game; comparing
// manifests says which file differs instead of letting it diverge silently.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ContentFile {
    std::string path;    // relative to the program folder, '/' separated: "Meshes/Obj/Me.x"
    uint64_t size = 0;   // bytes
    uint64_t hash = 0;   // ContentHasher over the bytes
    bool operator==(const ContentFile& o) const { return path == o.path && size == o.size && hash == o.hash; }
};

// In the order the files were first loaded; each file once.
struct ContentManifest {
    std::vector<ContentFile> files;
    const ContentFile* Find(const std::string& path) const;
};

struct Game;

constexpr uint64_t kFnv1aOffset = 0xcbf29ce484222325ull;
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash = kFnv1aOffset);

// The hash of a content file: FNV-1a over little-endian 64-bit words in four
// interleaved lanes, folded with byte-wise FNV-1a together with the bytes left over
// and the length. Byte-wise FNV-1a runs at about 1 GB/s, which made hashing the
// demo content a quarter of the runner's start-up; this is several times faster
// and, for telling one file's version from another, as good. The same bytes give
// the same hash however they are split between Update calls.
class ContentHasher {
public:
    void Update(const void* data, size_t size);
    uint64_t Finish() const;

private:
    void Block(const unsigned char* p);
    uint64_t lanes_[4] = {kFnv1aOffset, kFnv1aOffset + 1, kFnv1aOffset + 2, kFnv1aOffset + 3};
    unsigned char carry_[32] = {};
    size_t carried_ = 0;
    uint64_t length_ = 0;
};

// Adds the data file at `path` (a path inside the program folder, as the loaders
// are given it) to g.content, once: later loads of the same file cost a lookup.
// A file that cannot be read again (gone since its loader read it) is entered with
// size and hash 0, so it still shows as different from a readable one.
void NoteContentFile(Game& g, const std::string& path);

// Hashes one file; false (with `why`) when it cannot be read.
bool HashContentFile(const std::string& path, uint64_t& size, uint64_t& hash, std::string& why);

// "" when both hold the same files with the same bytes; else the first difference
// in words, naming the file ("Meshes/Tempio/Caverne.x differs: 81234 bytes, recorded
// 81240"), and how many more there are. `recorded` is the one stored earlier.
std::string DescribeContentDifference(const ContentManifest& recorded, const ContentManifest& now);

// Text as one word of a line: blanks, control characters, '#', '%' and DEL as %XX.
std::string EscapeWord(const std::string& text);
// The reverse; false with `why` on a '%' without two hex digits after it.
bool UnescapeWord(const std::string& word, std::string& text, std::string& why);

// One file as text, "SIZE HASH PATH": HASH 16 hex digits, PATH last with blanks,
// control characters, '#', '%' and DEL written as %XX, so it is one word.
std::string FormatContentFile(const ContentFile& f);
// The reverse of FormatContentFile (leading and trailing blanks ignored); false with
// `why` on a malformed line.
bool ParseContentFile(const std::string& text, ContentFile& f, std::string& why);

// The manifest as lines of FormatContentFile, each ending in '\n'.
std::string FormatContentManifest(const ContentManifest& m);
// The reverse; blank lines are skipped, an error names the line ("line 3: ...").
bool ParseContentManifest(const std::string& text, ContentManifest& m, std::string& why);
