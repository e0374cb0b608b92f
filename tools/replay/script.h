// The runner's input script: one command per line, "FRAME COMMAND ARGS".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "game/frame/recorded_with.h"
#include "platform/input/input.h"

// What a recorded session adds to the input: the seed, each frame's clock readings
// and music reads (see platform/sys/session_record.h), and what it was played with
// (game/frame/recorded_with.h).
struct ScriptSession {
    bool hasSeed = false;
    uint64_t seed = 0;
    std::map<int64_t, std::vector<int32_t>> clock;
    std::map<int64_t, std::vector<double>> music, musicLength;
    RecordedWith recordedWith;   // the settings and content lines (frame 0)
};

// Loads the script into `input` (and `session`, when given). Returns false with
// `error` naming the line.
bool LoadScript(const std::string& text, ScriptedInput& input, std::string& error,
                ScriptSession* session = nullptr);
