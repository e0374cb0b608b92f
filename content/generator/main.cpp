// tarnix-content DIST: writes the demo content into the program folder DIST.
// Every byte comes from fixed seeds, so two runs write identical files.
// tarnix-content --large-level far|near DIST writes only a level four times as large
// for benchmarks: three more copies of it out of sight, beyond the view distance of
// every place the player can stand (far) or just beyond its outer walls (near).
#include <cstdio>
#include <exception>
#include <string>

#include "content.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--large-level") {
        const std::string where = argv[2];
        // The level spans about 3,000 units each way; the view reaches 9,000.
        std::vector<content::Vec3> copies;
        if (where == "far") copies = {{13000, 0, 0}, {-13000, 0, 0}, {0, 0, -13000}};
        else if (where == "near") copies = {{3400, 0, 0}, {-3400, 0, 0}, {0, 0, -3600}};
        else {
            std::fprintf(stderr, "tarnix-content: --large-level takes far or near, not %s\n", argv[2]);
            return 2;
        }
        try {
            content::WriteLevel(argv[3], copies);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tarnix-content: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n       %s --large-level far|near PROGRAM_FOLDER\n",
                     argv[0], argv[0]);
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
