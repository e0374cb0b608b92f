/*
 * Finds the program's folder and handles data paths that may use backslashes, all as plain text
 * work apart from one readlink call.
 */
#include "platform/sys/paths.h"
#include <climits>
#include <unistd.h>
#include <vector>

std::string ProgramFolder() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    // readlink adds no terminating zero, so the length must come from n.
    std::string exe(buf.data(), static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

std::string JoinDataPath(const std::string& folder, const std::string& backslashPath) {
    std::string rel = backslashPath;
    for (char& c : rel)
        if (c == '\\') c = '/';
    if (!rel.empty() && rel.front() != '/') rel.insert(rel.begin(), '/');
    // Drops one slash so that the join has a single one: "/opt/g/" and "snd\a.wav" give
    // "/opt/g/snd/a.wav".
    if (!folder.empty() && folder.back() == '/') return folder.substr(0, folder.size() - 1) + rel;
    return folder + rel;
}

bool IsContainedRelativePath(const std::string& name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;   // drive letters
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Compares whole pieces between separators, so "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}
