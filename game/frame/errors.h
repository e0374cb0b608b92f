// The one way the game stops on an error: a FatalError carries the text the
// player is shown; the program's entry point shows it and exits non-zero.
#pragma once
#include <stdexcept>
#include <string>

class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by Shutdown(true) to end the program at once from inside the frame loop;
// caught by the frame loop's caller. Not an error.
struct ProgramEnded {};
