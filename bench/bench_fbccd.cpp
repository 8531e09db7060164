// Loop closure with randomFBCCD on helix-loop-helix chains of about 20 and about 100 residues,
// each loop closed without an avoid trace and with one along portion2: the wall time of each
// closure (best of a few repeats), the value it returns and the RMSD measured on the chain it
// hands back over the same points. Each size runs in its own process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FBCCD.h"
#include "bench_support.h"
#include "fixture.h"
#include "geometry.h"
#include "protein.h"

namespace {

Coordinate centroid(const Protein& p, int i) {
    return triangleCenter(p.getAtomCoordinate(i, " C  "), p.getAtomCoordinate(i, " CA "), p.getAtomCoordinate(i, " N  "));
}

// What the closure describes on the chain it returns: after the first stage portion2 is appended
// as it is and the backbone of residue L is compared with portion2's first residue; after the
// second, portion2 was laid onto the loop and three centroids are compared.
double measured(const Protein& chain, const Protein& portion2, int L) {
    const int n = chain.numOfAA(), N2 = portion2.numOfAA();
    if (n != L + N2) return -1;
    std::vector<Coordinate> a, b;
    const Coordinate p2CA = portion2.getAtomCoordinate(1, " CA "), CA = chain.getAtomCoordinate(L + 1, " CA ");
    if (CA.x == p2CA.x && CA.y == p2CA.y && CA.z == p2CA.z) {
        for (const char* name : {" N  ", " CA ", " C  "}) {
            a.push_back(chain.getAtomCoordinate(L, name));
            b.push_back(portion2.getAtomCoordinate(0, name));
        }
        return getRMSD(a, b);
    }
    a.push_back(centroid(chain, L));
    a.push_back(centroid(chain, n - 1));
    b.push_back(centroid(portion2, 0));
    b.push_back(centroid(portion2, N2 - 1));
    if (N2 > 2) {
        a.push_back(centroid(chain, L + N2 / 2));
        b.push_back(centroid(portion2, N2 / 2));
    }
    return getRMSD(a, b);
}

struct Case {
    int helix1, loop, helix2, variant;
    bool trace;
};

double runCase(const Case& c, int repeats) {
    const int n = c.helix1 + c.loop + c.helix2;
    std::vector<double> phi(n, -57), psi(n, -47);
    std::string types = std::string(c.helix1, 'H') + std::string(c.loop, 'L') + std::string(c.helix2, 'H');
    for (int i = 0; i < c.loop; ++i) {
        phi[c.helix1 + i] = -75 - 12 * ((i * 7 + c.variant * 3) % 8);
        psi[c.helix1 + i] = 150 - 29 * ((i * 5 + c.variant) % 7);
    }
    const Protein whole = fixture::backboneChain(phi, psi, types);
    Protein first, second;
    copyBBone(whole, 0, c.helix1 - 1, first);
    copyBBone(whole, c.helix1 + c.loop, n - 1, second);
    std::vector<std::vector<Coordinate>> traces;
    if (c.trace) {
        std::vector<Coordinate> axis;
        for (int i = 0; i < second.numOfAA(); ++i) axis.push_back(second.getAtomCoordinate(i, " CA "));
        traces.push_back(axis);
    }

    double best = 1e300, result = 0;
    Protein closed;
    for (int k = 0; k < repeats; ++k) {
        Protein portion1 = first, portion2 = second;
        std::ostringstream sink;
        std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
        auto t0 = std::chrono::steady_clock::now();
        result = randomFBCCD(portion1, portion2, 0, std::vector<char>(c.loop, 'L'), traces, 0.05);
        auto t1 = std::chrono::steady_clock::now();
        std::cout.rdbuf(old);
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        closed = portion1;
    }
    std::printf("  %3d residues, loop %d, variant %d, %-9s %9.1f ms   returned %8.4f   measured %8.4f\n", n,
                c.loop, c.variant, c.trace ? "trace" : "no trace", best, result,
                measured(closed, second, c.helix1 + c.loop));
    std::fflush(stdout);
    return best;
}

void run(int size, int repeats) {
    const int loop = size <= 30 ? 5 : 8;
    const int helix1 = (size - loop) / 2, helix2 = size - loop - helix1;
    std::printf("helix(%d)-loop(%d)-helix(%d), best of %d:\n", helix1, loop, helix2, repeats);
    double total = 0;
    for (int variant = 0; variant < 4; ++variant)
        for (bool trace : {false, true}) total += runCase({helix1, loop, helix2, variant, trace}, repeats);
    std::printf("  sum of the best times: %.1f ms\n", total);
}

}  // namespace

int main(int argc, char* argv[]) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    // With a size argument: that size alone, in this process.
    if (argc > 1) {
        const int size = std::atoi(argv[1]);
        if (size < 15 || repeats < 1) {
            std::fprintf(stderr, "usage: bench_fbccd [residues (15 or more) [repeats]]\n");
            return 1;
        }
        run(size, repeats);
        return 0;
    }
    return bench::eachInChild({20, 100}, [&](int n) { run(n, repeats); });
}
