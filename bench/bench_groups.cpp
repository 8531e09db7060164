// Voxel groups and map rebuilds on synthetic maps of 128³ and 256³ voxels: wall time of each step,
// the most heap it held at once beyond what was allocated before it, and the process's peak
// resident memory. Each size runs in its own process so that the peaks do not mix.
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
#include <string>

#include "../tests/reference_groups.h"
#include "bench_support.h"
#include "fixture.h"
#include "quorvanel.h"

namespace {

using bench::positives;
using bench::step;

void run(int n, bool plain) {
    fixture::Options opt;
    opt.n = n;
    Map mrc = fixture::densityMap(opt);
    const float cut = 0.3f * mrc.hdr.amax;
    for (std::size_t i = 0; i < mrc.cube.size(); ++i)
        if (mrc.cube.data()[i] < cut) mrc.cube.data()[i] = 0.0f;

    // Estimate maps as thin as votes: the dense core, helix in the first half of each 48 Å cell
    // along x (the rod), sheet in the second (the slab).
    Map helices = mrc, sheets = mrc;
    const float core = 0.6f * mrc.hdr.amax;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float v = mrc.cube.at(x, y, z);
                const bool rod = x % 48 < 24;
                helices.cube.at(x, y, z) = v >= core && rod ? v : 0.0f;
                sheets.cube.at(x, y, z) = v >= core && !rod ? v : 0.0f;
            }
    std::printf("%d³ map: %zu positive voxels, helix map %zu, sheet map %zu\n", n, positives(mrc), positives(helices),
                positives(sheets));

    std::size_t faceGroups = 0, fullGroups = 0;
    step("grouping pass, face-connected", [&] { faceGroups = mrc.voxelGroups(false).size(); });
    step("grouping pass, fully connected", [&] { fullGroups = mrc.voxelGroups(true).size(); });
    std::printf("  (%zu face-connected groups, %zu fully connected)\n", faceGroups, fullGroups);
    Map pruned = mrc;
    step("deleteSmallVxlGroup(10, 200)", [&] { pruned.deleteSmallVxlGroup(10, 200); });
    step("Output_SHT", [&] { mrc.Output_SHT("", ""); });
    Map h = helices, s = sheets;
    step("RebuildHelix", [&] { RebuildHelix(h, s, mrc, 0.3 * mrc.hdr.amax); });
    Map s2 = sheets;
    step("RebuildSheet", [&] { RebuildSheet(s2, mrc); });

    if (n == 256) {
        // One large round group whose length must be measured: the bounding box cannot decide.
        const int r = 40;
        std::vector<Node> ball;
        for (int z = -r; z <= r; ++z)
            for (int y = -r; y <= r; ++y)
                for (int x = -r; x <= r; ++x)
                    if (x * x + y * y + z * z <= r * r) {
                        Node d;
                        d.pos.x = 128 + x;
                        d.pos.y = 128 + y;
                        d.pos.z = 128 + z;
                        ball.push_back(d);
                    }
        long long sq = 0;
        int j = 0, k = 0;
        step("largest distance in a ball of radius 40", [&] { sq = Map::maxSquaredDistance(ball); });
        step("first farthest pair in that ball", [&] { Map::firstFarthestPair(ball, j, k); });
        std::printf("  (%zu nodes, largest squared distance %lld, first pair %d %d)\n", ball.size(), sq, j, k);
    }

    if (!plain) return;
    std::printf(" plain forms (recursive growth, pairwise scans, whole-map copies):\n");
    Map pruned2 = mrc;
    step("deleteSmallVxlGroup(10, 200)", [&] { reference::deleteSmallVxlGroup(pruned2, 10, 200); });
    std::printf("  (same result: %s)\n",
                std::equal(pruned.cube.data(), pruned.cube.data() + pruned.cube.size(), pruned2.cube.data()) ? "yes" : "NO");
    Map h2 = helices, sh2 = sheets;
    step("RebuildHelix, working map copied", [&] { reference::RebuildHelix(h2, sh2, mrc, 0.3 * mrc.hdr.amax); });
    std::printf("  (same result: %s)\n",
                std::equal(h.cube.data(), h.cube.data() + h.cube.size(), h2.cube.data()) &&
                        std::equal(s.cube.data(), s.cube.data() + s.cube.size(), sh2.cube.data())
                    ? "yes"
                    : "NO");
    Map nodes = mrc;
    step("node grid of the map", [&] { nodes.buildNodeGrid(); });
}

}  // namespace

int main(int argc, char* argv[]) {
    // With a size argument: one size in this process; "plain" adds the slow forms.
    if (argc > 1) {
        run(std::atoi(argv[1]), argc > 2 && std::string(argv[2]) == "plain");
        return 0;
    }
    return bench::eachInChild({128, 256}, [](int n) { run(n, true); });
}
