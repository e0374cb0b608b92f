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

// A file longer than kMaxDataFileBytes is refused ("is N bytes, more than ...")
// before anything is allocated for it.
FileReadResult ReadRegularFile(const std::string& path, std::string& contents);

// For readers that open the file themselves: "" when `path` is a regular file,
// else why not, worded as above.
std::string RegularFileProblem(const std::string& path);
