// PDB reading and writing of long chains: a model of 26,000 residues and 104,000 atoms (residue
// numbers past 9,999 and serials past 99,999, so in hybrid-36) with helix and strand records every
// 30 residues, a quarter of it for scale, and residues holding thousands of atoms of one name. Wall
// time of each step, the most heap it held at once beyond what was allocated before it, and the
// process's peak resident memory. Each size runs in its own process so that the peaks do not mix.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "protein.h"

namespace {

using bench::step;

// A model file of n residues of N, CA, C and O folded into a box a few hundred Å wide, with a
// helix record over residues 30k + 1 .. 30k + 12 and a strand over 30k + 16 .. 30k + 20.
void writeModel(const std::string& file, int n) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    for (int s = 0; s + 20 <= n; s += 30) {
        std::fprintf(f, "HELIX  %3d %3d ALA A %4s  ALA A %4s  1%30s %5d\n", s / 30 % 999 + 1, s / 30 % 999 + 1,
                     hybrid36(s + 1, 4).c_str(), hybrid36(s + 12, 4).c_str(), "", 12);
        std::fprintf(f, "SHEET  %3d   A 1 ALA A%4s  ALA A%4s  0\n", 1, hybrid36(s + 16, 4).c_str(),
                     hybrid36(s + 20, 4).c_str());
    }
    static const char* const names[4] = {" N  ", " CA ", " C  ", " O  "};
    static const double dx[4] = {-1, 0, 1, 1}, dy[4] = {0, 0, 0, 1.25};
    for (int i = 0; i < n; ++i) {
        double x = (i % 50) * 3.8 - 95, y = (i / 50 % 50) * 3.8 - 95, z = (i / 2500) * 3.8 - 20;
        for (int k = 0; k < 4; ++k)
            std::fprintf(f, "ATOM  %5s %4s ALA A%4s    %8.3f%8.3f%8.3f  1.00 20.00           %c  \n",
                         hybrid36(4 * i + k + 1, 5).c_str(), names[k], hybrid36(i + 1, 4).c_str(), x + dx[k], y + dy[k],
                         z, names[k][1]);
    }
    std::fclose(f);
}

std::size_t atomsOf(const Protein& p) {
    std::size_t n = 0;
    for (const AminoAcid& aa : p.AAs) n += aa.atoms.size();
    return n;
}

void longChain(int n, const std::string& dir) {
    const std::string file = dir + "/model.pdb";
    writeModel(file, n);
    Protein p;
    const std::size_t before = bench::heapNow;
    std::printf("model of %d residues, %d atoms (%.1f MB)\n", n, 4 * n, std::filesystem::file_size(file) / 1048576.0);
    step("read", [&] { p.read(file, ""); });
    const double held = static_cast<double>(bench::heapNow - before);
    step("writePDB", [&] {
        if (!p.writePDB(dir + "/ours.pdb", 1, p.numOfAA(), false)) std::printf("  the file was not written\n");
    });
    Protein q;
    step("read of the file written", [&] { q.read(dir + "/ours.pdb", ""); });
    std::printf("  (read %d residues, %zu atoms, %zu helices, %zu strands, the chain holding %.0f bytes per atom; "
                "read back %d residues, %zu atoms)\n",
                p.numOfAA(), atomsOf(p), p.hlces.size(), p.sheets.size(), held / static_cast<double>(atomsOf(p)),
                q.numOfAA(), atomsOf(q));
}

// One residue number for every line: thousands of atoms of one name in one residue.
void sameNamed(int n, const std::string& dir) {
    const std::string file = dir + "/same.pdb";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        for (int k = 0; k < n; ++k)
            std::fprintf(f, "ATOM  %5s  CA  GLY A   1    %8.3f%8.3f%8.3f  1.00 20.00           C  \n",
                         hybrid36(k + 1, 5).c_str(), (k % 100) * 1.5, (k / 100 % 100) * 1.5, (k / 10000) * 1.5);
        std::fclose(f);
    }
    std::printf("one residue of %d atoms named CA\n", n);
    Protein q;
    step("read", [&] { q.read(file, ""); });
    std::printf("  (read back %d residue of %zu atoms)\n", q.numOfAA(), atomsOf(q));
}

void run(int n) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("bench_protein_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    if (n > 0) longChain(n, dir);
    else sameNamed(-n, dir);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char* argv[]) {
    // With a size argument: one size in this process (a negative size: one residue of that many
    // same-named atoms).
    if (argc > 1) {
        run(std::atoi(argv[1]));
        return 0;
    }
    return bench::eachInChild({6500, 26000, -3000, -104000}, run);
}
