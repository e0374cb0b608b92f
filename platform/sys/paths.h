// The program folder and the game's backslash data paths.
#pragma once
#include <string>

// The folder that holds the running program file (from /proc/self/exe), without
// a trailing slash. Never the working directory.
std::string ProgramFolder();

// Joins a data path of the form "\Sounds\Obj\Fuoco.wav" to a folder with '/'.
std::string JoinDataPath(const std::string& folder, const std::string& backslashPath);

// True when a relative name stays inside its folder: not absolute, no ".." part.
bool IsContainedRelativePath(const std::string& name);
