/*
 * Tallies frame times by whole microsecond, so a percentile comes from adding up counts from the
 * shortest time upwards, through the flat table and then the ordered map.
 */
#include "tools/replay/frame_times.h"

#include <algorithm>
#include <cmath>

void FrameTimes::Add(double ms) {
    // A negative time would not survive the unsigned conversion below.
    ms = std::max(ms, 0.0);
    ++count_;
    totalMs_ += ms;
    maxMs_ = std::max(maxMs_, ms);
    const uint64_t us = static_cast<uint64_t>(std::llround(ms * 1000.0));
    if (us < kFlatMicros) {
        // Doubling keeps resizes few: 16700 arriving at a size of 10000 gives 20000 entries.
        if (us >= flat_.size())
            flat_.resize(std::min<uint64_t>(kFlatMicros, std::max<uint64_t>(us + 1, flat_.size() * 2)));
        ++flat_[us];
    } else {
        ++long_[us];
    }
}

double FrameTimes::Percentile(double q) const {
    if (count_ == 0) return 0;
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): q and the count are never negative
    const size_t rank = std::min(count_ - 1, static_cast<size_t>(q * static_cast<double>(count_ - 1) + 0.5));
    size_t seen = 0;
    for (size_t us = 0; us < flat_.size(); ++us) {
        seen += flat_[us];
        // The rank counts from zero, so with four frames and q 0.5 it is 2, and seen must reach 3.
        if (seen > rank) return static_cast<double>(us) / 1000.0;
    }
    for (const auto& [us, n] : long_) {
        seen += n;
        if (seen > rank) return static_cast<double>(us) / 1000.0;
    }
    return maxMs_;
}
