// Shared by the benchmarks: heap accounting, peak memory and a timed step with its console
// output swallowed. Include it from exactly one source of each benchmark executable.
#ifndef QUORVANEL_BENCH_SUPPORT_H
#define QUORVANEL_BENCH_SUPPORT_H

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "MRC.h"

namespace bench {

inline std::size_t heapNow = 0, heapPeak = 0;

inline double peakMB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Runs f with standard output swallowed; prints its wall time, the heap it held at most beyond
// what was held before, and the process's peak so far.
inline void step(const char* name, const std::function<void()>& f) {
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    const std::size_t base = heapNow;
    heapPeak = heapNow;
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    std::cout.rdbuf(old);
    std::printf("  %-44s %9.1f ms   heap +%8.1f MB   process peak %7.1f MB\n", name,
                std::chrono::duration<double, std::milli>(t1 - t0).count(), (heapPeak - base) / 1048576.0, peakMB());
    std::fflush(stdout);
}

inline std::size_t positives(const Map& m) {
    std::size_t c = 0;
    for (std::size_t i = 0; i < m.cube.size(); ++i) c += m.cube.data()[i] > 0;
    return c;
}

// Runs f(n) for every size in a child process of its own, so that each size's peak memory is
// its own; returns 1 when a child fails.
inline int eachInChild(const std::vector<int>& sizes, const std::function<void(int)>& f) {
    for (int n : sizes) {
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            f(n);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}

}  // namespace bench

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    bench::heapNow += malloc_usable_size(p);
    bench::heapPeak = std::max(bench::heapPeak, bench::heapNow);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    bench::heapNow -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

#endif
