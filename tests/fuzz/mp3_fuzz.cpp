// libFuzzer entry for opening MP3 music: any bytes must open as a stream with a
// length, position and seek that make sense, or fail with a reason naming the
// file; never crash or hang. Opening goes through the real backend (libmpg123 and
// an OpenAL Soft loopback device, which needs no sound card), and a few of its
// buffers are mixed so the first frames are decoded too. Also compiled into the
// corpus replay test.
#include <sys/mman.h>
#include <unistd.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sound/openal/al_output.h"

namespace {
struct Player {
    AlOutput output{AlOutput::Kind::Loopback};
    Mpg123MusicBackend music{output};
    int fd = memfd_create("tarnix-mp3-fuzz", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Player* player = new Player;   // one device for the whole run
    if (player->fd < 0) __builtin_trap();
    if (ftruncate(player->fd, 0) != 0 || pwrite(player->fd, data, size, 0) != ssize_t(size)) __builtin_trap();
    std::string why;
    std::unique_ptr<MusicStream> s = player->music.Open(player->path, why);
    if (!s) {
        if (why.rfind(player->path + ": ", 0) != 0) __builtin_trap();
        return 0;
    }
    const double length = s->StopTime();
    if (!(length > 0) || !std::isfinite(length)) __builtin_trap();
    s->Run();
    std::vector<int16_t> mix(2 * 1024);
    player->output.Render(mix.data(), 1024);
    double at = s->CurrentPosition();
    if (!(at >= 0 && at <= length)) __builtin_trap();
    s->SetCurrentPosition(length / 2);
    player->output.Render(mix.data(), 1024);
    at = s->CurrentPosition();
    if (!(at >= 0 && at <= length)) __builtin_trap();
    return 0;
}
