/*
 * Wraps a stdio stream so that the first error sticks. A failing call stores its reason through
 * Fail, and from then on the writing calls return false before they touch the stream. Open also
 * notes the device and inode of a regular file, which Discard compares before it unlinks anything.
 */
#include "platform/sys/output_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
}

// failed() is the test that why_ is not empty, so an err of 0 still needs a text here.
bool OutputFile::Fail(int err) {
    if (why_.empty()) why_ = err ? std::strerror(err) : "an unknown write error";
    return false;
}

bool OutputFile::Open(const std::string& path) {
    path_ = path;
    why_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return Fail(errno);
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
        created_ = true;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (!file_ || failed()) return false;
    // Cleared first, so a short write that sets no errno is not blamed on an older error.
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) return Fail(errno);
    return true;
}

bool OutputFile::Printf(const char* format, ...) {
    if (!file_ || failed()) return false;
    va_list args;
    va_start(args, format);
    errno = 0;
    const int n = std::vfprintf(file_, format, args);
    va_end(args);
    if (n < 0 || std::ferror(file_)) return Fail(errno);
    return true;
}

bool OutputFile::Flush() {
    if (!file_ || failed()) return false;
    errno = 0;
    if (std::fflush(file_) != 0) return Fail(errno);
    return true;
}

bool OutputFile::Seek(long offset) {
    if (!file_ || failed()) return false;
    errno = 0;
    if (std::fseek(file_, offset, SEEK_SET) != 0) return Fail(errno);
    return true;
}

bool OutputFile::Close() {
    if (!file_) return !failed();
    // The result can be ignored: a failure stays in why_, and the stream must be closed either
    // way.
    Flush();
    errno = 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) Fail(errno);
    return !failed();
}

void OutputFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!created_) return;
    created_ = false;
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_)
        unlink(path_.c_str());
}
