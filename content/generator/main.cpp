// tarnix-content DIST: writes the demo content into the program folder DIST.
// Every byte comes from fixed seeds, so two runs write identical files.
#include <cstdio>
#include <exception>
#include <string>

#include "content.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dist = argv[1];
    try {
        content::WriteLevel(dist);
        content::WriteObjects(dist);
        content::WriteEnemies(dist);
        content::WriteTextures(dist);
        content::WriteSounds(dist);
        content::WriteMusic(dist);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix-content: %s\n", e.what());
        return 1;
    }
    return 0;
}
