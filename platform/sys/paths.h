// Where the game's files are: the program folder it runs from, the content it plays,
// and the folder where the player's files go. Chosen once at start and passed down,
// so the settings files, the dialogs, F12, recordings and the quick save agree.
#pragma once
#include <string>

// The folder that holds the running program file (from /proc/self/exe), without
// a trailing slash. Never the working directory.
std::string ProgramFolder();

struct GamePaths {
    std::string programFolder;   // the program file, the kernel libraries, the launcher
    std::string contentFolder;   // content paths ("\Meshes\...", "\Sounds\...") are joined to it
    std::string playerFolder;    // the folder where the player's files go: Save/, Screenshots/, Recordings/
    bool portable = true;        // the player's files stay in the program folder
    std::string contentFrom;     // how the content folder was chosen, for --where
    std::string playerFrom;      // how the player's folder was chosen, for --where
};

// Everything in one folder: the build's dist/, an unpacked copy, a test's folder.
GamePaths PortablePaths(const std::string& folder);

// The base of an installed game's player folder: $XDG_DATA_HOME/morvane, else
// HOME/.local/share/morvane. An empty or relative XDG_DATA_HOME counts as unset, as
// the XDG rules say. "" when neither gives an absolute folder.
std::string PlayerDataHome(const char* xdgDataHome, const char* home);

// The live game's choice. Portable when the program folder's Save/ is a folder this
// user can write (the build's dist/, an unpacked copy); else installed, and the player's
// files go to PlayerDataHome() (the installed tree is never written). With `create`
// the player's folder is made when missing.
// The content: `dataFolder` when given (--data), else, for an installed game, the
// player's own data/ folder when it holds a Meshes folder (in any case), else the demo
// content beside the program. Throws std::runtime_error saying why for a data folder
// that holds no content, or an installed game with no home for the player's files.
GamePaths ChooseGamePaths(const std::string& programFolder, bool create, const std::string& dataFolder = "");

// "" when `folder` holds game content (a Meshes folder, in any letter case), else why not.
std::string ContentFolderProblem(const std::string& folder);

// What --where prints: one line each for the program, the content and the player's files.
std::string DescribeGamePaths(const GamePaths& paths);

// Where a file named on the command line (a recording, a runner's screenshot) goes: a
// bare file name into `subfolder` of the player's folder (made when missing); a name
// with a '/' in it is a path, used as given.
std::string PlayerFileForName(const GamePaths& paths, const char* subfolder, const std::string& name);

// Joins a data path of the form "\Sounds\Obj\Fuoco.wav" to a folder with '/'.
std::string JoinDataPath(const std::string& folder, const std::string& backslashPath);

// True when a relative name stays inside its folder: not absolute, no ".." part.
bool IsContainedRelativePath(const std::string& name);
