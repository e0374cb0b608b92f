/*
 * Turns mono 16-bit samples into a complete MP3 held in a string. One LAME handle carries all the
 * encoding state: it is configured first, fed the samples in chunks, flushed, asked for its
 * finished tag and closed. Failures after its creation close it before they throw.
 */
#include "mp3.h"
#include <lame/lame.h>

#include <algorithm>
#include <stdexcept>

namespace content {

std::string EncodeMp3(const std::vector<short>& pcm, int rate) {
    lame_t gf = lame_init();
    if (!gf) throw std::runtime_error("lame_init failed");
    lame_set_num_channels(gf, 1);
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_mode(gf, MONO);
    lame_set_brate(gf, 64);
    lame_set_VBR(gf, vbr_off);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);   // the Info tag carries the exact sample count
    lame_set_write_id3tag_automatic(gf, 0);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_init_params failed");
    }
    // LAME's worst case for one call is 1.25 times the samples plus 7200 bytes. Sizing by the
    // whole input covers each chunk, and the constant part leaves room for the flush even when pcm
    // is empty.
    std::vector<unsigned char> mp3(pcm.size() * 5 / 4 + 7200 + 16384);
    std::string out;
    const size_t chunk = 8192;
    for (size_t i = 0; i < pcm.size(); i += chunk) {
        int n = static_cast<int>(std::min(chunk, pcm.size() - i));
        int got = lame_encode_buffer(gf, pcm.data() + i, nullptr, n, mp3.data(), static_cast<int>(mp3.size()));
        if (got < 0) {
            lame_close(gf);
            throw std::runtime_error("lame_encode_buffer failed");
        }
        out.append(reinterpret_cast<char*>(mp3.data()), static_cast<size_t>(got));
    }
    int got = lame_encode_flush(gf, mp3.data(), static_cast<int>(mp3.size()));
    if (got < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_encode_flush failed");
    }
    out.append(reinterpret_cast<char*>(mp3.data()), static_cast<size_t>(got));
    // The first frame was a placeholder; the finished tag replaces it.
    size_t tagSize = lame_get_lametag_frame(gf, mp3.data(), mp3.size());
    // Equal lengths are swapped, so the frames after the tag keep their offsets; size 0 means LAME
    // has no tag to give.
    if (tagSize > 0 && tagSize <= out.size())
        out.replace(0, tagSize, reinterpret_cast<char*>(mp3.data()), tagSize);
    lame_close(gf);
    return out;
}

}   // namespace content
