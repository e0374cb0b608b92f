// The process's peak resident size, for tests that check a refusal came before a large
// allocation. The figure only ever grows, so a test compares it before and after.
#pragma once
#include <sys/resource.h>

// Kilobytes on Linux.
inline long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
