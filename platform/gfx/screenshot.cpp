/*
 * Encodes a picture as PNG in memory and stores it under the first free number in a folder.
 * Encoding comes first, so a picture without pixels is refused before the folder is touched. The
 * exclusive open then decides which number is free, and a file that cannot be completed is removed
 * again.
 */
#include "platform/gfx/screenshot.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
// Our own copy of the writer, invisible outside this file, so it cannot clash
// with another file's.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> bytes;
    // The cast makes the product size_t, so large sides do not overflow int. A 2 x 2 picture needs
    // 16 bytes; a longer buffer is accepted.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return bytes;
    // The writer hands its output to this callback, with &bytes coming back as the first argument.
    auto append = [](void* to, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(to);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    // The last argument is the distance between rows in bytes: rows are packed, four bytes a
    // pixel.
    stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return bytes;
}

std::string SaveScreenshot(const Image& image, const std::string& folder) {
    const std::vector<uint8_t> png = EncodePng(image);
    if (png.empty()) throw std::runtime_error("there is no picture to save");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make " + folder + ": " + ec.message());
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/tarnix-%04d.png", n);
        std::string path = folder + name;
        // O_EXCL: the name is ours only if nobody had it, checked and taken at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only a taken name moves on to the next number; another error would most likely
            // repeat for each of them.
            if (errno == EEXIST) continue;
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        }
        size_t done = 0;
        while (done < png.size()) {
            // write may take fewer bytes than offered, so the next round goes on from done.
            const ssize_t w = ::write(fd, png.data() + done, png.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // Copied before close and unlink, which may change errno.
                const std::string why = std::strerror(errno);
                ::close(fd);
                ::unlink(path.c_str());   // a half picture is worse than none
                throw std::runtime_error("cannot write " + path + ": " + why);
            }
            done += static_cast<size_t>(w);
        }
        if (::close(fd) != 0) {
            ::unlink(path.c_str());
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        }
        return path;
    }
    throw std::runtime_error(folder + " already holds 9999 screenshots");
}
