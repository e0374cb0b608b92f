#include "platform/sys/files.h"

#include <algorithm>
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

}   // namespace

std::string RegularFileProblem(const std::string& path) { return Check(path).why; }

namespace {
// "256 MiB", "10 KiB": the limit as a reader would state it; "" for an odd number.
std::string Amount(uint64_t bytes) {
    if (bytes >= (uint64_t(1) << 20) && bytes % (uint64_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return "";
}
}   // namespace

std::string SizeProblem(uint64_t size, const FileSizeLimit& limit) {
    const std::string amount = Amount(limit.maxBytes);
    return "is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit.maxBytes) + " bytes " +
           (amount.empty() ? "" : "(" + amount + ") ") + limit.kind + " may be";
}

namespace {

// Opens a file that passed Check, or says why not.
FileReadResult OpenChecked(const std::string& path, int& fd, struct stat& st) {
    if (FileReadResult r = Check(path); !r.ok) return r;
    // Non-blocking, in case something else was put there since the check.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(std::strerror(errno));
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(NotAFile(st.st_mode));
    }
    FileReadResult ok;
    ok.ok = true;
    return ok;
}

// At most `limit` bytes from `fd` onto `text`; closes `fd`.
FileReadResult ReadUpTo(int fd, size_t limit, std::string& text) {
    char buf[65536];
    while (text.size() < limit) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - text.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            return Fail(std::strerror(err));
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    FileReadResult ok;
    ok.ok = true;
    return ok;
}

}   // namespace

FileReadResult ReadRegularFile(const std::string& path, std::string& contents, const FileSizeLimit& limit) {
    // No kind may be longer than any data file may be.
    const FileSizeLimit cap = limit.maxBytes <= kMaxDataFileBytes ? limit : FileSizeLimit{};
    int fd = -1;
    struct stat st {};
    if (FileReadResult r = OpenChecked(path, fd, st); !r.ok) return r;
    if (static_cast<uint64_t>(st.st_size) > cap.maxBytes) {
        close(fd);
        return Fail(SizeProblem(static_cast<uint64_t>(st.st_size), cap));
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    // A file that grew since fstat is read one byte past the limit and no further.
    if (FileReadResult r = ReadUpTo(fd, static_cast<size_t>(cap.maxBytes) + 1, text); !r.ok) return r;
    if (text.size() > cap.maxBytes) return Fail(SizeProblem(text.size(), cap));
    contents = std::move(text);
    FileReadResult ok;
    ok.ok = true;
    return ok;
}

FileReadResult ReadFileStart(const std::string& path, size_t n, std::string& start, uint64_t* size) {
    int fd = -1;
    struct stat st {};
    if (FileReadResult r = OpenChecked(path, fd, st); !r.ok) return r;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    std::string text;
    if (FileReadResult r = ReadUpTo(fd, n, text); !r.ok) return r;
    start = std::move(text);
    FileReadResult ok;
    ok.ok = true;
    return ok;
}
