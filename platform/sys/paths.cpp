/*
 * Finds the program's folder, decides where content and the player's files live, and builds paths
 * below them. ChooseGamePaths settles the player's folder first, because the choice of content
 * depends on whether the game is portable and, if not, looks inside that folder. Each choice
 * leaves its reason in contentFrom or playerFrom, which DescribeGamePaths prints. The path helpers
 * at the end only work on strings, except that PlayerFileForName also creates a folder.
 */
#include "platform/sys/paths.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>
#include "platform/sys/content_lookup.h"

std::string ProgramFolder() {
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string exe(buf.data(), static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    // A program at "/game" has its slash at 0; cutting there would give an empty name instead of
    // the root.
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

GamePaths PortablePaths(const std::string& folder) {
    GamePaths p;
    p.programFolder = p.contentFolder = p.playerFolder = folder;
    p.portable = true;
    p.contentFrom = "the content beside the program";
    p.playerFrom = "portable: Save/ beside the program is writable";
    return p;
}

static bool IsAbsoluteFolder(const char* s) { return s && s[0] == '/'; }

static std::string WithoutTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;   // "/" becomes "", which joins as the root
}

// With XDG_DATA_HOME "data" and HOME "/home/u/", the relative first is passed over and the result
// is "/home/u/.local/share/morvane".
std::string PlayerDataHome(const char* xdgDataHome, const char* home) {
    if (IsAbsoluteFolder(xdgDataHome)) return WithoutTrailingSlashes(xdgDataHome) + "/morvane";
    if (IsAbsoluteFolder(home)) return WithoutTrailingSlashes(home) + "/.local/share/morvane";
    return "";
}

// Creating a file in a folder takes search permission as well as write permission, hence both
// flags.
static bool IsWritableFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::string ContentFolderProblem(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return "is not a folder";
    if (!HoldsFolderIgnoringCase(folder, "Meshes")) return "holds no game data (no Meshes folder)";
    return "";
}

static GamePaths ChooseFolders(const std::string& programFolder, bool create);

static void ChooseContent(GamePaths& p, const std::string& dataFolder) {
    if (!dataFolder.empty()) {
        // Made absolute so that a later change of working directory cannot move it. Normalising
        // keeps a trailing slash, so "/a/../b/" becomes "/b/" and the loop makes it "/b"; the size
        // test spares the root.
        std::string folder = std::filesystem::absolute(dataFolder).lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (const std::string why = ContentFolderProblem(folder); !why.empty())
            throw std::runtime_error("--data " + dataFolder + " " + why);
        p.contentFolder = folder;
        p.contentFrom = "--data";
        return;
    }
    if (p.portable) return;
    // Copying the game's own files there is all a player of an installed game does.
    const std::string data = p.playerFolder + "/data";
    std::error_code ec;
    // No data folder is the ordinary case and passes silently. One that exists but holds no
    // content also falls back, with the reason kept in contentFrom, whereas a bad --data folder
    // throws.
    if (!std::filesystem::exists(data, ec)) return;
    if (const std::string why = ContentFolderProblem(data); !why.empty()) {
        p.contentFrom = "the content beside the program: " + data + " " + why;
        return;
    }
    p.contentFolder = data;
    p.contentFrom = "the player's data folder";
}

GamePaths ChooseGamePaths(const std::string& programFolder, bool create, const std::string& dataFolder) {
    GamePaths p = ChooseFolders(programFolder, create);
    ChooseContent(p, dataFolder);
    return p;
}

static GamePaths ChooseFolders(const std::string& programFolder, bool create) {
    const std::string save = JoinDataPath(programFolder, "\\Save");
    if (IsWritableFolder(save)) return PortablePaths(programFolder);

    // Starts from the portable layout, so program and content stay beside the program and only the
    // player's side is replaced.
    GamePaths p = PortablePaths(programFolder);
    p.portable = false;
    p.playerFolder = PlayerDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (p.playerFolder.empty())
        throw std::runtime_error("no folder for the player's files: " + save +
                                 " cannot be written and neither XDG_DATA_HOME nor HOME names an absolute folder");
    std::error_code ec;
    p.playerFrom = std::filesystem::exists(save, ec)
                       ? "installed: Save/ beside the program is not a folder this user can write"
                       : "installed: no Save/ beside the program";
    if (create) {
        // Only the player's own folder is made; Save/ inside it is made by the first save.
        std::filesystem::create_directories(p.playerFolder, ec);
        // An existing folder is no error, and success clears whatever the exists call above left
        // in ec.
        if (ec)
            throw std::runtime_error("cannot make the folder for the player's files " + p.playerFolder + ": " +
                                     ec.message());
    }
    return p;
}

std::string DescribeGamePaths(const GamePaths& p) {
    return "program: " + p.programFolder + "\n" + "content: " + p.contentFolder + " (" + p.contentFrom + ")\n" +
           "player's files: " + p.playerFolder + " (" + p.playerFrom + ")\n";
}

std::string PlayerFileForName(const GamePaths& paths, const char* subfolder, const std::string& name) {
    // Such a name is returned before any folder is created.
    if (name.find('/') != std::string::npos) return name;
    const std::string folder = JoinDataPath(paths.playerFolder, subfolder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);   // a failure shows when the file is opened
    return folder + "/" + name;
}

// Exactly one slash ends up at the joint: "/" with "\Save" gives "/Save", and "/game" with "Save"
// gives "/game/Save". An empty data path gives the folder without its trailing slash.
std::string JoinDataPath(const std::string& folder, const std::string& backslashPath) {
    std::string rel = backslashPath;
    for (char& c : rel)
        if (c == '\\') c = '/';
    if (!rel.empty() && rel.front() != '/') rel.insert(rel.begin(), '/');
    if (!folder.empty() && folder.back() == '/') return folder.substr(0, folder.size() - 1) + rel;
    return folder + rel;
}

// Splits at both kinds of slash, since JoinDataPath turns a backslash into a separator. "a\..\b"
// is refused at its second part, while "..a" passes because only a part of exactly two dots
// counts.
bool IsContainedRelativePath(const std::string& name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;   // drive letters
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}
