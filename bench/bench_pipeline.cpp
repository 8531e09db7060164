// Wall time per stage and peak memory of the command's pipeline on synthetic maps.
//
//   bench_pipeline [n ...]      (default: 128 256)
//
// Each grid size runs in a child process of its own, so the peak resident size printed is that
// run's alone. The maps come from the fixture generator (voxel size 1 Å, the motif repeated on
// its lattice), with the command's threshold 0.3. Stages are grouped one function per step of
// the command; later groups are added after the ones that exist.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "MRC.h"
#include "bench_support.h"
#include "fixture.h"
#include "quorvanel.h"

namespace {

const double kThreshold = 0.3;

long peakKilobytes() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;  // kilobytes on Linux
}

// Times stages one by one, with their console lines swallowed.
class Stages {
public:
    explicit Stages(std::size_t voxels) : voxels_(voxels) {}

    template <class F>
    void run(const char* name, F stage) {
        std::ostringstream sink;
        std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
        auto t0 = std::chrono::steady_clock::now();
        stage();
        auto t1 = std::chrono::steady_clock::now();
        std::cout.rdbuf(saved);
        const double s = std::chrono::duration<double>(t1 - t0).count();
        total_ += s;
        std::printf("  %-26s %9.3f s  %8.1f ns/voxel  peak %7.1f MB\n", name, s, 1e9 * s / voxels_,
                    peakKilobytes() / 1024.0);
        std::fflush(stdout);
    }
    double total() const { return total_; }

private:
    std::size_t voxels_;
    double total_ = 0;
};

// Step 13: the voxel analyses of the working map.
void voxelAnalyses(Map& mrc, double normThreshold, Stages& stages) {
    stages.run("normalize", [&] { mrc.normalize(); });
    stages.run("filterize", [&] { mrc.filterize(normThreshold); });
    stages.run("buildGradient(0)", [&] { mrc.buildGradient(0); });
    stages.run("buildTensor", [&] { mrc.buildTensor(); });
    stages.run("buildThickness(0.0)", [&] { mrc.buildThickness(0.0); });
    stages.run("EDT", [&] { mrc.EDT(); });
    stages.run("DR", [&] { mrc.DR(); });
}

// Steps 14 and 15: skeleton centroids, evidence records, averages and votes.
void centroidsAndEvidence(Map& mrc, const Map& skeleton, Stages& stages) {
    std::vector<Center> centers;
    std::vector<Density> voxels;
    EvidenceAverages averages;
    EstimateMaps maps;
    const double cutoff = 1.7320508075688772 * skeleton.apixX;
    stages.run("centroids (step 14)", [&] { centers = classifyCentroids(skeleton, cutoff); });
    stages.run("records (step 15)", [&] { voxels = collectEvidence(mrc, centers); });
    stages.run("averages and votes", [&] {
        averages = averageEvidence(voxels);
        castVotes(voxels, mrc, averages, maps);
    });
    std::printf("  %zu centroids, %zu records\n", centers.size(), voxels.size());
}

void benchSize(int n) {
    fixture::Options opt;
    opt.n = n;
    opt.apix = 1.0;
    // The command keeps the map as read for its header, and works on a second copy.
    Map original = fixture::densityMap(opt);
    const double normThreshold = kThreshold / original.hdr.amax;
    Map mrc = original;
    const std::size_t voxels = mrc.cube.size();

    long positive = 0;
    for (std::size_t i = 0; i < voxels; ++i) positive += mrc.cube.data()[i] / original.hdr.amax >= normThreshold;
    std::printf("grid %d^3 (%zu voxels, %.2f%% at or above the threshold), peak before the stages %.1f MB\n", n,
                voxels, 100.0 * positive / voxels, peakKilobytes() / 1024.0);

    Stages stages(voxels);
    voxelAnalyses(mrc, normThreshold, stages);
    std::printf("  step 13 total              %9.3f s\n", stages.total());
    std::printf("  records: %zu tensors, %zu thicknesses\n", mrc.tens.count(), mrc.thick.count());
    const double before = stages.total();
    Map skeleton = fixture::skeletonMap(opt);
    centroidsAndEvidence(mrc, skeleton, stages);
    std::printf("  steps 14 and 15 total      %9.3f s\n", stages.total() - before);

    const double peakBytes = peakKilobytes() * 1024.0;
    std::printf("  peak resident %.1f MB = %.1f bytes per voxel\n\n", peakBytes / (1024.0 * 1024.0),
                peakBytes / voxels);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {128, 256};
    return bench::eachInChild(sizes, benchSize);
}
