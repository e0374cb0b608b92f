// A file written as a run goes (a trace, a recording, a sound track, a picture):
// every write, the flushes and the close are checked, the first failure is kept
// with its reason, and a file that could not be written whole can be removed
// instead of being left cut short where it looks like a good one.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path`; false with why() on failure.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }

    // Each returns false once anything has failed; later calls write nothing.
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Hands what is buffered to the system: where a full disk shows up at the latest
    // before Close.
    bool Flush();
    bool Seek(long offset);   // from the start
    // Flushes and closes; true when every write and the close succeeded.
    bool Close();

    bool failed() const { return !why_.empty(); }
    // The first failure's reason ("No space left on device"), "" while all is well.
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

    // Closes and removes the file Open created, if the path still names it (never a
    // device, such as /dev/full, or a file put there since).
    void Discard();

private:
    bool Fail(int err);
    std::FILE* file_ = nullptr;
    std::string path_, why_;
    bool created_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
