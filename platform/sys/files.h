// Reading whole data files. Only regular files are read: a directory, FIFO or
// device where a data file is expected is refused before anything opens it for
// reading, so a FIFO cannot block start-up and a directory cannot read as empty.
#pragma once
#include <string>

struct FileReadResult {
    bool ok = false;
    bool missing = false;   // nothing by that name (a link to nothing is not missing)
    std::string why;        // when not ok: "is a directory, not a file", "Permission denied", ...
};

FileReadResult ReadRegularFile(const std::string& path, std::string& contents);

// For readers that open the file themselves: "" when `path` is a regular file,
// else why not, worded as above.
std::string RegularFileProblem(const std::string& path);
