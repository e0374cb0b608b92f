// tarnix-defaults DIR: writes the default Save/ImpGrafiche.txt and Save/Tasti.txt.
#include <cstdio>
#include "game/settings/settings.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnix-defaults PROGRAM_FOLDER\n");
        return 2;
    }
    try {
        // The two writers share one try, so a failure in the first skips the second, while a
        // failure in the second leaves the settings file already written.
        WriteGameSettingsFile(GameSettingsPath(argv[1]), DefaultGameSettings());
        WriteKeyBindingsFile(KeyBindingsPath(argv[1]), DefaultKeyBindings());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix-defaults: %s\n", e.what());
        return 1;
    }
    return 0;
}
