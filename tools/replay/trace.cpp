/*
 * Writes the state of one game frame as a JSON object on a single line. TraceLine walks the
 * player, world, weapons, effects and enemies in a fixed order and passes each value to Json,
 * which appends it to one growing string. Json keeps no tree and no stack: a single flag, first_,
 * decides whether a comma is due before the next element. The calls must therefore come in the
 * order the JSON text needs, with each opened bracket closed by the caller.
 */
#include "tools/replay/trace.h"
#include <cmath>
#include <cstdio>
#include "game/frame/game.h"

namespace {
// Key, Item and Open write the comma due before an element, while the value writers add none, so
// inside a container a value has to follow Key or Item. Key("a").Int(1).Key("b").Int(2) gives
// "a":1,"b":2. Brackets are not matched up: Open and Close write whatever character they are
// given.
class Json {
public:
    // The name goes out unescaped, so it must hold no quote, backslash or control character.
    Json& Key(const char* k) {
        Sep();
        out_ += '"';
        out_ += k;
        out_ += "\":";
        return *this;
    }
    Json& Num(double v) {
        char b[32];
        // JSON has no infinity or NaN, so both become null and the line can still be parsed.
        if (!std::isfinite(v)) {
            out_ += "null";
            return *this;
        }
        // Nine significant digits are enough to read the same float back: 0.1f prints as
        // 0.100000001. Even with sign and exponent the text fits easily in the buffer.
        std::snprintf(b, sizeof b, "%.9g", v);
        out_ += b;
        return *this;
    }
    Json& Int(long long v) {
        out_ += std::to_string(v);
        return *this;
    }
    Json& Bool(bool v) {
        out_ += v ? "true" : "false";
        return *this;
    }
    // Escapes only what JSON demands. Bytes from 0x80 up are copied unchanged, so UTF-8 text stays
    // UTF-8.
    Json& Str(const std::string& s) {
        out_ += '"';
        for (char c : s) {
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out_ += b;
            } else out_ += c;
        }
        out_ += '"';
        return *this;
    }
    // Writes its own commas and leaves first_ alone, so the whole vector counts as one value. A
    // component that is not finite becomes null, which keeps the array at three entries.
    Json& Vec(const Vector3& v) {
        out_ += '[';
        Num(v.x);
        out_ += ',';
        Num(v.y);
        out_ += ',';
        Num(v.z);
        out_ += ']';
        return *this;
    }
    // For a container that is itself an array element, such as each enemy's object: it needs the
    // comma that parts it from the one before.
    Json& Open(char c) {
        Sep();
        out_ += c;
        first_ = true;
        return *this;
    }
    // For a container that follows Key, or starts the text. Key has already placed the comma, and
    // Open would put a second one after the colon, as in "enemies":,[.
    Json& OpenValue(char c) {
        out_ += c;
        first_ = true;
        return *this;
    }
    Json& Close(char c) {
        out_ += c;
        // The closed container was an element of its parent, so whatever comes next there needs a
        // comma. This holds for an empty container too, and is why one flag serves every depth.
        first_ = false;
        return *this;
    }
    Json& Item() {
        Sep();
        return *this;
    }
    std::string str() const { return out_; }

private:
    void Sep() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    std::string out_;
    bool first_ = true;
};
}   // namespace

// The result has no newline at its end. The order of the calls below is the order of the keys in
// the output.
std::string TraceLine(const Game& g, long frame, bool includeSettings) {
    const PlayerState& p = g.player;
    const World& w = g.world;
    Json j;
    j.OpenValue('{');
    j.Key("frame").Int(frame);
    j.Key("playerX").Num(p.playerX).Key("playerY").Num(p.playerY).Key("playerZ").Num(p.playerZ);
    j.Key("yaw").Num(p.yaw);
    j.Key("lookDeltaX").Num(p.lookDeltaX).Key("lookDeltaZ").Num(p.lookDeltaZ);
    j.Key("lookTargetY").Num(p.lookTargetY).Key("lookHeightOffset").Num(p.lookHeightOffset);
    j.Key("playerHealth").Int(p.playerHealth);
    j.Key("onGround").Bool(p.onGround).Key("falling").Bool(p.falling).Key("jumping").Bool(p.jumping);
    j.Key("moveSpeed").Num(p.moveSpeed).Key("coastSpeed").Num(p.coastSpeed);
    j.Key("moveKey").Int(p.moveKey).Key("lastMoveKey").Int(p.lastMoveKey);
    j.Key("coastFrames").Int(p.coastFrames).Key("walkMode").Bool(p.walkMode);
    j.Key("jumpFrames").Int(p.jumpFrames).Key("useKeyCooldown").Int(p.useKeyCooldown);
    j.Key("collisionEnabled").Bool(w.collisionEnabled).Key("blocked").Bool(w.blocked);
    j.Key("floorY").Num(w.floorY).Key("fallHeight").Int(w.fallHeight);
    j.Key("hitFaceIndex").Int(w.hitFaceIndex);
    j.Key("rayDistance").OpenValue('[');
    for (float d : w.rayDistance) j.Item().Num(d);   // a ray that found nothing is null
    j.Close(']');
    j.Key("movedThisFrame").Bool(p.movedThisFrame).Key("jumpDescending").Bool(p.jumpDescending);
    j.Key("bobPhase").Num(p.bobPhase).Key("swayPhase").Num(p.swayPhase);
    j.Key("alertLevel").Int(g.enemies.alertLevel).Key("enemiesActive").Bool(g.enemies.enemiesActive);
    j.Key("noiseBonus").Int(g.enemies.noiseBonus);
    const uint8_t k = g.weapons.primaryWeapon;
    j.Key("primaryWeapon").Int(k);
    // The weapon number serves as an index here, so one past the end of primaryAmmo gives 0
    // instead of a read out of bounds. The number itself is still written as it is.
    j.Key("primaryAmmo").Int(k < g.weapons.primaryAmmo.size() ? g.weapons.primaryAmmo[k] : 0);
    j.Key("fireDelay").Int(g.weapons.fireDelay).Key("bulletDamage").Int(g.weapons.bulletDamage);
    j.Key("weaponName").Str(g.weapons.weaponName).Key("weaponYaw").Num(g.weapons.weaponYaw);
    j.Key("fireCycleActive").Bool(g.fireCycle.fireCycleActive);
    j.Key("fireCycleFrame").Int(g.fireCycle.fireCycleFrame);
    j.Key("recoilProgress").Num(g.fireCycle.recoilProgress);
    j.Key("muzzleEffectActive").Bool(g.fireCycle.muzzleEffectActive);
    j.Key("tracerActive").Bool(g.fireCycle.tracerActive);
    j.Key("recoilDone").Bool(g.fireCycle.recoilDone);
    j.Key("smokeFrame").Int(g.fires.smokeFrame).Key("flashFrame").Int(g.fires.flashFrame);
    j.Key("fireCount").Int(g.fires.fireCount).Key("fireFrame").Int(g.fires.fireFrame);
    const BulletTime& bt = g.bulletTime;
    j.Key("bulletTimeActive").Bool(bt.bulletTimeActive).Key("bulletTimeSlowdown").Int(bt.bulletTimeSlowdown);
    j.Key("diveFrame").Int(bt.diveFrame).Key("diveFallFrame").Int(bt.diveFallFrame);
    j.Key("diveGroundDistance").Num(bt.diveGroundDistance);
    j.Key("bulletPos").OpenValue('[');
    // Item parts the elements and Vec adds the inner brackets, giving [[x,y,z],[x,y,z]] and so on
    // for a fixed eight entries.
    for (int i = 0; i < 8; ++i) j.Item().Vec(g.bullets.bulletPos[i]);
    j.Close(']');
    j.Key("torchOut").OpenValue('[');
    for (int i = 0; i < 2; ++i) j.Item().Bool(p.torchOut[i]);
    j.Close(']');
    j.Key("fireHidden").OpenValue('[');
    // Any value but zero is written as true.
    for (int i = 0; i < 2; ++i) j.Item().Bool(g.fires.fireHidden[i] != 0);
    j.Close(']');
    j.Key("lookingAtTorch").Bool(w.lookingAtTorch).Key("aimedTorch").Int(w.aimedTorch);
    j.Key("triggerPassed").OpenValue('[');
    for (int i = 0; i < 2; ++i) j.Item().Bool(w.triggerPassed[i]);
    j.Close(']');
    j.Key("deathFrames").Int(g.frame.deathFrames);
    j.Key("framesThisSecond").Int(g.frame.framesThisSecond);
    j.Key("enemies").OpenValue('[');
    for (uint8_t kind = 0; kind < kEnemyKinds; ++kind) {
        const EnemyTable& t = g.enemies.kinds[kind];
        // The smaller of the two limits ends the loop, so a count above kMaxInstances reads no
        // slot beyond it. With no instances of any kind the array is written as [].
        for (int i = 0; i < t.enemyCount && i < kMaxInstances; ++i) {
            const EnemyInstance& e = t.instances[i];
            j.Open('{');
            // The index starts again at 0 for each kind, so it takes both to pick out an enemy.
            // Removed and dying ones are listed as well, which keeps the index equal to the slot
            // in the table.
            j.Key("kind").Str(EnemyKindName(kind)).Key("index").Int(i);
            j.Key("position").Vec(e.position).Key("heading").Num(e.heading);
            j.Key("health").Int(e.health).Key("removed").Bool(e.removed).Key("dying").Bool(e.dying);
            j.Key("animStart").Int(e.animStart).Key("animEnd").Int(e.animEnd);
            j.Key("animOffset").Int(e.animOffset).Key("animBlend").Num(e.animBlend);
            j.Key("animReverse").Bool(e.animReverse);
            j.Key("hitFlag").Bool(g.enemies.hitFlag[kind][i]).Key("stateTimer").Int(e.stateTimer);
            j.Key("sightDistance").Num(e.sightDistance);
            j.Close('}');
        }
    }
    j.Close(']');
    j.Key("musicPosition").Num(g.music.musicPosition).Key("mediaLength").Int(g.music.mediaLength);
    j.Key("ended").Bool(g.frame.ended).Key("launcherStarted").Bool(g.frame.launcherStarted);
    // Commas go before elements and never after, so skipping this block leaves no stray comma
    // before the final brace.
    if (includeSettings) {
        const GameSettings& s = g.settings;
        j.Key("settings").OpenValue('{');
        j.Key("widthOffset").Int(s.widthOffset).Key("heightOffset").Int(s.heightOffset);
        j.Key("colorDepth32").Bool(s.colorDepth32).Key("hardwareDevice").Bool(s.hardwareDevice);
        j.Key("antialiasing").Bool(s.antialiasing).Key("viewDistance").Int(s.viewDistance);
        j.Key("audioQuality").Int(s.audioQuality).Key("effectsDisabled").Bool(s.effectsDisabled);
        j.Key("audio3DDisabled").Bool(s.audio3DDisabled).Key("volumetricShadows").Bool(s.volumetricShadows);
        j.Close('}');
        const KeyBindings& b = g.keys;
        j.Key("keyBindings").OpenValue('{');
        j.Key("forwardKey").Int(b.forwardKey).Key("backKey").Int(b.backKey);
        j.Key("strafeLeftKey").Int(b.strafeLeftKey).Key("strafeRightKey").Int(b.strafeRightKey);
        j.Key("jumpKey").Int(b.jumpKey).Key("pauseKey").Int(b.pauseKey);
        j.Key("fireRightButton").Int(b.fireRightButton).Key("fireLeftButton").Int(b.fireLeftButton);
        j.Key("bulletTimeButton").Int(b.bulletTimeButton).Key("saveGameKey").Int(b.saveGameKey);
        j.Key("loadGameKey").Int(b.loadGameKey);
        j.Close('}');
    }
    j.Close('}');
    return j.str();
}
