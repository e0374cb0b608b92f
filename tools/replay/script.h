// The runner's input script: one command per line, "FRAME COMMAND ARGS".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "platform/input/input.h"

// What a recorded session adds to the input: the seed and each frame's clock
// readings (see platform/sys/session_record.h).
struct ScriptSession {
    bool hasSeed = false;
    uint64_t seed = 0;
    std::map<int64_t, std::vector<int32_t>> clock;
    std::map<int64_t, std::vector<double>> music, musicLength;
};

// Loads the script into `input` (and `session`, when given). Returns false with
// `error` naming the line.
bool LoadScript(const std::string& text, ScriptedInput& input, std::string& error,
                ScriptSession* session = nullptr);
