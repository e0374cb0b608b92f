/*
 * Keeps the fixed numbers of each enemy kind in one constant table, read by index, so the rows
 * must stay in the order of the EnemyKind values.
 */
#include "game/enemies/enemy_state.h"

namespace {
// clang-format off
const EnemyKindInfo kKinds[kEnemyKinds] = {
    {"Uriel", "\\Meshes\\Enemy\\Uriel1.x", "\\Meshes\\Enemy\\Uriel.avf", 3584, {0, 2}, {3, 4}, {5, 8},
     150, 4, 0.1f, 30, 0.0f, false, 130, 110, 10, false},
    {"Head", "\\Meshes\\Enemy\\Head2.x", "\\Meshes\\Enemy\\Head.avf", 894, {0, 1}, {2, 3}, {2, 3},
     60, 2, 0.15f, 10, 0.0f, false, 110, 20, 1, true},
    {"Bones", "\\Meshes\\Enemy\\Bones1.x", "\\Meshes\\Enemy\\Bones.avf", 5152, {0, 3}, {4, 6}, {7, 9},
     130, 4, 0.1f, 30, 80.0f, true, 110, 110, 10, true},
};
// clang-format on
}   // namespace

// An index past the last kind reads row 0, never beyond the table.
const EnemyKindInfo& KindInfo(uint8_t kind) { return kKinds[kind < kEnemyKinds ? kind : 0]; }

const char* EnemyKindName(uint8_t kind) { return kind < kEnemyKinds ? kKinds[kind].name : ""; }
