// Positional fire crackles and the weapon channel.
#include <cmath>
#include <cstdio>
#include "game/audio/audio.h"
#include "game/frame/errors.h"
#include "game/frame/game.h"

namespace {
// The shot sounds of the two weapons, read at start-up so a bad file stops the game
// there and not at the first shot.
const char* const kShotSounds[] = {"\\Sounds\\Armi\\Shotgun.wav", "\\Sounds\\Armi\\Thompson.wav"};
constexpr float kShotAheadPerSide = 4.0f;

std::unique_ptr<SoundBuffer> LoadBuffer(Game& g, SoundDevice& device, const std::string& path) {
    std::unique_ptr<SoundBuffer> buffer;
    try {
        buffer = device.CreateSoundBuffer(path, g.sound.soundBufferDesc);
    } catch (const WaveError& e) { throw FatalError(e.what()); }
    NoteContentFile(g, path);
    return buffer;
}

void SetUp3D(SoundBuffer& b, float minDistance) {
    b.SetMode(Sound3DMode::Normal);
    b.SetConeAngles(0, 100);
    b.SetConeOutsideVolume(-400);
    b.SetMinDistance(minDistance);
}

Sound3DAlgorithm AlgorithmFor(uint8_t audioQuality) {
    switch (audioQuality) {
        case 0: return Sound3DAlgorithm::NoVirtualization;
        case 1: return Sound3DAlgorithm::HrtfLight;
        case 2: return Sound3DAlgorithm::HrtfFull;
        default: return Sound3DAlgorithm::Default;
    }
}
}   // namespace

void InitSound(Game& g, const std::string& deviceName) {
    SoundState& s = g.sound;
    SoundBackend* backend = g.platform.sound;
    auto makeAll = [&](SoundBackend& b) {
        for (auto& d : s.soundDevicesNear) d = b.CreateDevice(deviceName);
        s.weaponSoundDevice = b.CreateDevice(deviceName);
    };
    try {
        if (!backend) throw SoundDeviceError("no sound backend");
        makeAll(*backend);
    } catch (const SoundDeviceError& e) {
        // A machine without sound still plays the game.
        std::fprintf(stderr, "TarnixEngine: no sound device (%s); the game runs without sound\n", e.what());
        s = SoundState{};
        s.noDevice = true;
        s.silentBackend = std::make_unique<NullSoundBackend>();
        makeAll(*s.silentBackend);
    }
    s.soundBufferDesc.ctrl3D = true;
    s.soundBufferDesc.ctrlVolume = true;
    s.soundBufferDesc.algorithm = AlgorithmFor(g.settings.audioQuality);
    for (const char* shot : kShotSounds) LoadBuffer(g, *s.weaponSoundDevice, g.DataPath(shot));
}

void PlayPositionalSound(Game& g, const std::string& path, float x, float y, float z, float minDistance,
                         uint8_t channel, bool looping) {
    SoundState& s = g.sound;
    if (channel >= s.soundDevicesNear.size() || !s.soundDevicesNear[channel]) return;
    SoundDevice& device = *s.soundDevicesNear[channel];
    s.soundBuffers[channel].reset();   // the sound already in the channel goes
    s.soundBuffers[channel] = LoadBuffer(g, device, path);
    SoundBuffer& b = *s.soundBuffers[channel];
    SetUp3D(b, minDistance);
    device.SetListenerPosition(x, y, z);
    b.SetVolume(0);
    b.Play(looping);
}

void PlayWeaponSound(Game& g, const std::string& path, float offsetX) {
    SoundState& s = g.sound;
    if (!s.weaponSoundDevice) return;
    s.weaponSoundBuffer.reset();
    s.weaponSoundBuffer = LoadBuffer(g, *s.weaponSoundDevice, path);
    s.weaponSoundPath = path;
    s.weaponSoundOffsetX = offsetX;
    SoundBuffer& b = *s.weaponSoundBuffer;
    SetUp3D(b, 100);
    // The buffer stays at the origin, so the shot sounds -offsetX to the listener's
    // right and four times that ahead, where a weapon is held in the right hand. Square
    // to the side, OpenAL Soft's stereo panning gave the left ear nothing at all.
    s.weaponSoundDevice->SetListenerPosition(offsetX, 0, kShotAheadPerSide * offsetX);
    b.SetVolume(0);
    b.Play(false);
}

// Each fire's listener stands at the fire; its buffer is put where the player lies
// from the fire, turned into the player's view frame, which is where the fire lies
// from the player seen from the other side: the same direction and distance.
void UpdateSoundPositions(Game& g) {
    const double theta = -(double(g.player.yaw) + 90.0) * 0.017444444444444446;   // 3.14/180
    const double c = std::cos(theta), sn = std::sin(theta);
    SoundState& s = g.sound;
    for (size_t i = 0; i < s.soundDevicesNear.size(); ++i) {
        if (!s.soundDevicesNear[i] || !s.soundBuffers[i]) continue;   // a channel without a sound
        try {
            SoundVector l = s.soundDevicesNear[i]->GetListenerPosition();
            float dx = g.player.playerX - l.x;
            float dz = g.player.playerZ - l.z;
            double bx = c * dx - sn * dz + l.x;
            double bz = c * dz + sn * dx + l.z;
            s.soundBuffers[i]->SetPosition(float(bx), 0, float(bz));
        } catch (const std::exception&) {}
    }
}

void StopSoundChannel(Game& g, int channel) {
    if (channel < 0 || channel >= int(g.sound.soundBuffers.size())) return;
    if (SoundBuffer* b = g.sound.soundBuffers[size_t(channel)].get()) b->Stop();
}

void PlaySoundChannelLooping(Game& g, int channel) {
    if (channel < 0 || channel >= int(g.sound.soundBuffers.size())) return;
    if (SoundBuffer* b = g.sound.soundBuffers[size_t(channel)].get()) b->Play(true);
}

void StopAllSounds(Game& g) {
    SoundState& s = g.sound;
    for (auto& b : s.soundBuffers) {
        if (b) b->Stop();
        b.reset();
    }
    if (s.weaponSoundBuffer) s.weaponSoundBuffer->Stop();
    s.weaponSoundBuffer.reset();
}
