// The one Game object: every piece of program-wide state, grouped by the
// subsystem that owns it. Routines take it by reference; there are no globals.
#pragma once
#include <cstdint>
#include <memory>
#include "game/audio/audio_state.h"
#include "game/combat/combat_state.h"
#include "game/enemies/enemy_state.h"
#include "game/frame/content_manifest.h"
#include "game/frame/random.h"
#include "game/frame/state.h"
#include "game/save/save_state.h"
#include "game/graphics/engine_state.h"
#include "game/settings/settings.h"
#include "game/shadows/shadow_state.h"
#include "game/world/world_state.h"
#include "platform/platform.h"
#include "platform/sys/content_lookup.h"

class KernelLibraries;   // game/frame/bindings.h

struct Game {
    explicit Game(Platform& platform);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Platform& platform;
    FrameState frame;
    PlayerState player;
    GameSettings settings;
    KeyBindings keys;
    struct {
        bool graphics = false, keys = false;
    } missingSettings;   // to be written once loaded
    InputState input;
    Options options;
    Engine engine;
    World world;
    Weapons weapons;
    FireCycle fireCycle;
    Bullets bullets;
    Fires fires;
    BulletTime bulletTime;
    EnemyTables enemies;
    SoundState sound;
    Shadows shadows;
    MusicState music;
    Random random;
    ContentManifest content;                    // the data files loaded so far (NoteContentFile)
    QuickSaveState quickSave;                   // F5 and F8: not part of a save
    std::shared_ptr<KernelLibraries> kernels;   // exports bound by name at first call
    mutable ContentLookup contentNames;         // data paths found ignoring letter case, each told once

    // The device; a failed creation surfaces here with its message.
    Device& device();
    // A content file ("\Meshes\...", "\Sounds\...") in the content folder, found
    // ignoring letter case when its exact name is not there (see ContentLookup).
    std::string DataPath(const std::string& backslashPath) const;
    // A file of the player's ("\Save\...", "\Screenshots\..."), in the folder where the
    // player's files go: the program folder when portable, else the player's own folder.
    std::string PlayerPath(const std::string& backslashPath) const;
};
