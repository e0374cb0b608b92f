#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "tools/replay/frame_times.h"

namespace {
double SortedPercentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}
}   // namespace

// The summary a sorted list of every frame gives, to the microsecond it prints,
// also with frames past the flat table and a single frame.
TEST(FrameTimes, PercentilesMatchASortOfEveryFrame) {
    std::mt19937 rng(7);
    std::lognormal_distribution<double> typical(1.0, 0.6);
    for (size_t n : {size_t(1), size_t(2), size_t(1000), size_t(50001)}) {
        FrameTimes times;
        std::vector<double> all;
        for (size_t i = 0; i < n; ++i) {
            double ms = std::round(typical(rng) * 1000.0) / 1000.0;
            if (i % 97 == 5) ms += 150.0 + static_cast<double>(i % 7);   // a hitch now and then
            times.Add(ms);
            all.push_back(ms);
        }
        for (double q : {0.0, 0.5, 0.99, 1.0})
            EXPECT_NEAR(times.Percentile(q), SortedPercentile(all, q), 1e-9) << n << " frames, q " << q;
        EXPECT_EQ(times.Count(), n);
        EXPECT_EQ(times.MaxMs(), *std::max_element(all.begin(), all.end()));
    }
    EXPECT_EQ(FrameTimes().Percentile(0.5), 0.0);
}
