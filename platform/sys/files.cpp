/*
 * Reads a whole regular file into a string, or returns the reason as text. Check looks at the path
 * by name before anything is opened; ReadRegularFile then opens it and examines the open
 * descriptor as well, since the name may lead elsewhere by then. The caller's string changes only
 * on success.
 */
#include "platform/sys/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

FileReadResult Fail(std::string why) {
    FileReadResult r;
    r.why = std::move(why);
    return r;
}

// The leading "is " matters: LoadWave tests for it to build its sentence, and TooLarge starts the
// same way.
std::string NotAFile(mode_t mode) { return std::string("is ") + KindOf(mode) + ", not a file"; }

std::string TooLarge(off_t size) {
    return "is " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxDataFileBytes) + " bytes (" +
           std::to_string(kMaxDataFileBytes >> 20) + " MiB) a data file of the game may be";
}

// Not ok with the reason, or ok when `path` names a regular file.
FileReadResult Check(const std::string& path) {
    struct stat st {};
    // lstat sees a link itself, stat what it leads to. Only a failure here can set missing; a name
    // that passes and then gives ENOENT from stat is reported as a dangling link.
    if (lstat(path.c_str(), &st) != 0) {
        FileReadResult r = Fail(std::strerror(errno));
        r.missing = errno == ENOENT;
        return r;
    }
    if (stat(path.c_str(), &st) != 0)
        return Fail(errno == ENOENT ? "is a link to a file that does not exist" : std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(NotAFile(st.st_mode));
    FileReadResult ok;
    ok.ok = true;
    return ok;
}

}  // namespace

std::string RegularFileProblem(const std::string& path) { return Check(path).why; }

FileReadResult ReadRegularFile(const std::string& path, std::string& contents) {
    if (FileReadResult r = Check(path); !r.ok) return r;
    struct stat st {};
    // Non-blocking, in case something else was put there since the check.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(std::strerror(errno));
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(NotAFile(st.st_mode));
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxDataFileBytes) {
        close(fd);
        return Fail(TooLarge(st.st_size));
    }
    std::string text;
    // The size only guides the allocation; the loop below goes on until read returns 0.
    text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int err = errno;
            close(fd);
            return Fail(std::strerror(err));
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    contents = std::move(text);
    FileReadResult ok;
    ok.ok = true;
    return ok;
}
