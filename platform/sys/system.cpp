/*
 * Starts other programs as child processes and backs the headless system, which notes each message
 * and program start in its fields and calls SpawnProgram only when reallyStart is set.
 */
#include "platform/sys/system.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

bool MessageBoxesWanted() {
    const char* quiet = std::getenv("TARNIX_NO_MESSAGEBOX");
    return !(quiet && *quiet && std::strcmp(quiet, "0") != 0);
}

void SpawnProgram(const std::string& path) {
    struct stat st {};
    // posix_spawn may report a failed exec only as the child's exit status 127, so a missing path
    // is caught here first.
    if (stat(path.c_str(), &st) != 0) throw SystemError("cannot start " + path + ": " + std::strerror(errno));
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) throw SystemError("cannot start " + path + ": " + std::strerror(rc));
}

void HeadlessSystem::MessageBox(const std::string& title, const std::string& text) {
    lastMessage = text;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void HeadlessSystem::StartProgram(const std::string& path, bool) {
    if (failStart) throw SystemError("cannot start " + path + ": No such file or directory");
    startedProgram = path;
    ++programsStarted;
    if (reallyStart) SpawnProgram(path);
}
