// Stand-in for the launcher program that a game ended by death starts. The real
// one is not part of this system; ours opens the options dialog when it exists.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

static std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

int main() {
    // The game's options dialog is reached through the game program itself.
    std::string game = ProgramFolder() + "/tarnix";
    struct stat st {};
    if (stat(game.c_str(), &st) != 0) {
        std::fprintf(stderr, "Morvane: %s: %s\n", game.c_str(), std::strerror(errno));
        return 1;
    }
    char arg0[] = "tarnix";
    char arg1[] = "--options";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, game.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        std::fprintf(stderr, "Morvane: cannot start %s: %s\n", game.c_str(), std::strerror(rc));
        return 1;
    }
    return 0;
}
