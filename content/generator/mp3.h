// MP3 encoding through LAME, for the music and for test files of chosen lengths.
#pragma once
#include <string>
#include <vector>

namespace content {

// Mono 16-bit samples at `rate` Hz to a constant-bit-rate MP3 whose Info tag holds
// the exact sample count, so a decoder reports the length to the sample.
std::string EncodeMp3(const std::vector<short>& pcm, int rate);

}   // namespace content
