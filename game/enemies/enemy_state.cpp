#include "game/enemies/enemy_state.h"

const char* EnemyKindName(uint8_t kind) {
    switch (kind) {
        case EnemyKind::Uriel: return "Uriel";
        case EnemyKind::Head: return "Head";
        case EnemyKind::Bones: return "Bones";
        default: return "";
    }
}
