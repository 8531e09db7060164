// Wall time and peak memory of whole runs of the command on synthetic maps.
//
//   bench_command [n ...]      (default: 128 256)
//
// Writes the fixture of each grid size (voxel size 1 Å, the motif repeated on its lattice) to a
// scratch folder and runs the command on it, accuracy analysis on, as a child process; the peak
// resident size is the child's own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"

int main(int argc, char* argv[]) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {128, 256};
    const std::string root = std::filesystem::temp_directory_path().string() + "/quorvanel_bench_" + std::to_string(getpid());
    double previous = 0;
    int status = 0;
    for (int n : sizes) {
        const std::string dir = root + "/" + std::to_string(n);
        std::filesystem::create_directories(dir);
        fixture::Options opt;
        opt.n = n;
        fixture::writeFixture(dir, opt);
        const long long voxels = 1LL * n * n * n;

        std::fflush(stdout);
        auto t0 = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            if (!freopen("stdout.txt", "w", stdout)) _exit(127);
            execl(QUORVANEL_BIN, QUORVANEL_BIN, "p", "emd", "skel", "0.3", "1", "model", static_cast<char*>(nullptr));
            _exit(127);
        }
        int st = 0;
        struct rusage ru;
        if (child < 0 || wait4(child, &st, 0, &ru) < 0) return 1;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
        const double peak = ru.ru_maxrss * 1024.0;
        std::printf("grid %d^3: whole run %.2f s (%.1f ns/voxel), peak resident %.1f MB = %.1f bytes per voxel, exit %d",
                    n, s, 1e9 * s / voxels, peak / (1024.0 * 1024.0), peak / voxels, WIFEXITED(st) ? WEXITSTATUS(st) : -1);
        if (previous > 0) std::printf(", %.2f times the previous size's time", s / previous);
        std::printf("\n");
        previous = s;
    }
    std::filesystem::remove_all(root);
    return status;
}
