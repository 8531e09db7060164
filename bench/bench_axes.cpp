// Helix-axis extraction on synthetic helix maps of 128³ and 256³ voxels: wall time, the most heap
// held at once beyond what was allocated before, and the process's peak resident memory. Each size
// runs in its own process so that the peaks do not mix.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "MRC.h"
#include "bench_support.h"
#include "fixture.h"

namespace {

using bench::positives;
using bench::step;

// The fixture's density kept within radius Å of each motif's rod axis; each rod is looked for only
// in its own bounding box.
Map rodMap(const fixture::Options& opt, double radius) {
    Map m = fixture::densityMap(opt);
    std::vector<unsigned char> keep(m.cube.size(), 0);
    auto lo = [&](double w, double o) { return std::max(0, static_cast<int>(std::floor((w - radius - o) / opt.apix))); };
    auto hi = [&](double w, double o) {
        return std::min(opt.n - 1, static_cast<int>(std::ceil((w + radius - o) / opt.apix)));
    };
    for (const fixture::Motif& mo : fixture::motifs(opt)) {
        const Coordinate& a = mo.rodStart;
        const Coordinate& b = mo.rodEnd;
        for (int z = lo(std::min(a.z, b.z), opt.origin[2]); z <= hi(std::max(a.z, b.z), opt.origin[2]); ++z)
            for (int y = lo(std::min(a.y, b.y), opt.origin[1]); y <= hi(std::max(a.y, b.y), opt.origin[1]); ++y)
                for (int x = lo(std::min(a.x, b.x), opt.origin[0]); x <= hi(std::max(a.x, b.x), opt.origin[0]); ++x) {
                    Coordinate p;
                    p.x = opt.origin[0] + opt.apix * x;
                    p.y = opt.origin[1] + opt.apix * y;
                    p.z = opt.origin[2] + opt.apix * z;
                    if (getDistLineSegPoint(a, b, p) <= radius) keep[m.cube.index(x, y, z)] = 1;
                }
    }
    for (std::size_t i = 0; i < m.cube.size(); ++i)
        if (!keep[i]) m.cube.data()[i] = 0.0f;
    return m;
}

// The end-pair search as first written: every pair of every group, twice.
double literalEndPairs(const std::vector<std::vector<Node>>& groups) {
    double total = 0;
    for (const std::vector<Node>& g : groups) {
        double maxDistance = -999.0;
        for (std::size_t j = 0; j < g.size(); ++j)
            for (std::size_t k = j + 1; k < g.size(); ++k) {
                const double d = Map::dist(g[j], g[k]);
                if (d >= maxDistance) maxDistance = d;
            }
        bool found = false;
        for (std::size_t j = 0; j < g.size() && !found; ++j)
            for (std::size_t k = j + 1; k < g.size() && !found; ++k) found = Map::dist(g[j], g[k]) == maxDistance;
        total += maxDistance;
    }
    return total;
}

void run(int n, bool plain) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("bench_axes_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);

    fixture::Options opt;
    opt.n = n;
    Map rods = rodMap(opt, 2.5);
    // A harder case: the whole thresholded density, slabs included, taken as helix map.
    Map dense = fixture::densityMap(opt);
    const float cut = 0.3f * dense.hdr.amax;
    for (std::size_t i = 0; i < dense.cube.size(); ++i)
        if (dense.cube.data()[i] < cut) dense.cube.data()[i] = 0.0f;
    std::printf("%d³ map: rod helix map %zu positive voxels, dense map %zu\n", n, positives(rods), positives(dense));

    for (Map* m : {&rods, &dense}) {
        const char* what = m == &rods ? "rods" : "dense";
        std::vector<std::vector<Coordinate>> helices;
        int added = 0;
        std::size_t groups = 0, largest = 0;
        step((std::string("grouping pass, ") + what).c_str(), [&] {
            for (const std::vector<Node>& g : m->voxelGroups(true)) {
                ++groups;
                largest = std::max(largest, g.size());
            }
        });
        step((std::string("Output_HLX, ") + what).c_str(), [&] { m->Output_HLX(dir + "/", "emd", helices, added); });
        std::size_t points = 0;
        for (const auto& a : helices) points += a.size();
        std::printf("  (%zu groups, largest %zu voxels; %zu axes of %zu points, %d added by splitting)\n", groups,
                    largest, helices.size(), points, added);
        if (plain) {
            const std::vector<std::vector<Node>> g = m->voxelGroups(true);
            double sum = 0;
            step((std::string("literal end-pair search, ") + what).c_str(), [&] { sum = literalEndPairs(g); });
            (void)sum;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char* argv[]) {
    // With a size argument: one size in this process; "plain" adds the literal end-pair search.
    if (argc > 1) {
        run(std::atoi(argv[1]), argc > 2 && std::string(argv[2]) == "plain");
        return 0;
    }
    return bench::eachInChild({128, 256}, [](int n) { run(n, n == 128); });
}
