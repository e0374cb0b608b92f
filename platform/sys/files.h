// Reading whole data files. Only regular files are read: a directory, FIFO or
// device where a data file is expected is refused before anything opens it for
// reading, so a FIFO cannot block start-up and a directory cannot read as empty.
#pragma once
#include <cstdint>
#include <string>

// Far above any data file of the game (the largest texture a 4096 x 4096 side allows
// is 64 MiB uncompressed; the demo content's largest file is 3 MiB), so that a file of
// gigabytes where a data file should be is refused by its size instead of read whole.
constexpr uint64_t kMaxDataFileBytes = uint64_t(256) << 20;

struct FileReadResult {
    bool ok = false;
    bool missing = false;   // nothing by that name (a link to nothing is not missing)
    std::string why;        // when not ok: "is a directory, not a file", "Permission denied", ...
};

// What one kind of data file may be: a settings file is a few lines, a sound effect
// a few minutes; a file longer than its kind can need is refused by its size.
struct FileSizeLimit {
    uint64_t maxBytes = kMaxDataFileBytes;
    std::string kind = "a data file of the game";   // "is N bytes, more than the M bytes (...) KIND may be"
};

// A file longer than the limit is refused ("is N bytes, more than ...") before
// anything is allocated for it.
FileReadResult ReadRegularFile(const std::string& path, std::string& contents, const FileSizeLimit& limit = {});

// "is N bytes, more than the M bytes (X MiB) KIND may be"
std::string SizeProblem(uint64_t size, const FileSizeLimit& limit);

// The first `n` bytes of a regular file (all of a shorter one), so a reader can check
// what the file is before it reads the whole of it; `size` gets the file's length.
FileReadResult ReadFileStart(const std::string& path, size_t n, std::string& start, uint64_t* size = nullptr);

// For readers that open the file themselves: "" when `path` is a regular file,
// else why not, worded as above.
std::string RegularFileProblem(const std::string& path);
