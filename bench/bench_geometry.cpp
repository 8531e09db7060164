// Times the bucketed peakClustering against the literal full-sweep form on the skeleton points
// of synthetic maps, and checks that both give the same clusters.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/reference.h"
#include "MRC.h"
#include "fixture.h"
#include "quorvanel.h"
#include "geometry.h"

namespace {

typedef std::vector<std::vector<Coordinate>> Clusters;

// Clusters must match in count, in order and in point order, and points are compared byte by byte
// with memcmp, so coordinates that are equal as numbers but differ in bits, such as 0.0 and -0.0,
// count as different.
bool identical(const Clusters& a, const Clusters& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        // The empty test keeps memcmp from getting a possibly null data() pointer, which is
        // undefined even for zero bytes.
        if (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(Coordinate)) != 0) return false;
    }
    return true;
}

template <class F>
double seconds(F f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void run(int n, double apix, bool literalToo) {
    fixture::Options opt;
    opt.n = n;
    opt.apix = apix;
    std::vector<Coordinate> pts = skeletonPoints(fixture::skeletonMap(opt));
    // The radius is √3 times the voxel size, the diagonal of one voxel: at apix 1.2 it is about
    // 2.078 Å.
    const double r = 1.7320508075688772 * apix;
    Clusters fast, lit;
    // pts[0] is read without a check, so the skeleton map must give at least one point.
    double tFast = seconds([&] { peakClustering(pts, fast, pts[0], r); });
    std::printf("%d^3 map, apix %.1f: %zu skeleton points, %zu clusters\n", n, apix, pts.size(), fast.size());
    std::printf("  peakClustering (buckets):   %10.4f s\n", tFast);
    if (literalToo) {
        double tLit = seconds([&] { reference::peakClustering(pts, lit, pts[0], r); });
        std::printf("  peakClustering (full sweeps): %8.4f s   (%.0fx)  %s\n", tLit, tLit / tFast,
                    identical(fast, lit) ? "identical clusters" : "CLUSTERS DIFFER");
        if (!identical(fast, lit)) std::exit(1);
    }
}

}  // namespace

int main() {
    run(128, 1.0, true);
    run(128, 0.9, true);
    run(128, 1.2, true);
    // A larger map: about 60000 skeleton points.
    run(256, 1.0, true);
    return 0;
}
