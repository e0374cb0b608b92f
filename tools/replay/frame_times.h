// The work times of a run's frames, for --timedemo, in memory that does not grow
// with the run: a count per microsecond, which is the precision the summary
// prints, so its percentiles are the ones a sorted list of every frame gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class FrameTimes {
public:
    void Add(double ms);
    size_t Count() const { return count_; }
    double TotalMs() const { return totalMs_; }
    double MaxMs() const { return maxMs_; }
    // Nearest rank: the value at index q * (count - 1), rounded, of the sorted times.
    double Percentile(double q) const;

private:
    // Up to 100 ms in a flat table; longer frames are rare, kept by value.
    static constexpr uint64_t kFlatMicros = 100000;
    std::vector<uint32_t> flat_;
    std::map<uint64_t, uint64_t> long_;
    size_t count_ = 0;
    double totalMs_ = 0, maxMs_ = 0;
};
