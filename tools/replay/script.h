// The runner's input script: one command per line, "FRAME COMMAND ARGS".
#pragma once
#include <string>
#include "platform/input/input.h"

// Loads the script into `input`. Returns false with `error` naming the line.
bool LoadScript(const std::string& text, ScriptedInput& input, std::string& error);
