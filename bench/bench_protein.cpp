// PDB writing and reading of long chains: a model of 26,000 residues and 104,000 atoms (residue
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

Atom makeAtom(const char* name, char type, double x, double y, double z) {
    Atom a;
    a.name = name;
    a.type = type;
    a.coord.x = x;
    a.coord.y = y;
    a.coord.z = z;
    a.occupancy = "  1.00";
    a.tempFactor = " 20.00";
    return a;
}

// n residues of N, CA, C and O folded into a box a few hundred Å wide, a helix record over
// residues 30k .. 30k + 11 and a strand over 30k + 15 .. 30k + 19.
Protein chainOf(int n) {
    Protein p;
    p.AAs.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double x = (i % 50) * 3.8 - 95, y = (i / 50 % 50) * 3.8 - 95, z = (i / 2500) * 3.8 - 20;
        AminoAcid aa;
        aa.chr3 = "ALA";
        aa.chr1 = 'A';
        aa.chain = "A";
        aa.num = i + 1;
        aa.atoms = {makeAtom(" N  ", 'N', x - 1, y, z), makeAtom(" CA ", 'C', x, y, z),
                    makeAtom(" C  ", 'C', x + 1, y, z), makeAtom(" O  ", 'O', x + 1, y + 1.25, z)};
        p.AAs.push_back(aa);
    }
    for (int s = 0; s + 20 <= n; s += 30) {
        HelicesSecondaryStructure h;
        h.startIndx = s;
        h.endIndx = s + 11;
        h.serialNum = h.hlxID = static_cast<int>(p.hlces.size()) % 999 + 1;
        h.nAAcur = 12;
        p.hlces.push_back(h);
        SheetsSecondaryStructure t;
        t.strandNum = 1;
        t.sheetID = "  A";
        t.nStrand = 1;
        t.startIndx = s + 15;
        t.endIndx = s + 19;
        p.sheets.push_back(t);
    }
    return p;
}

std::size_t atomsOf(const Protein& p) {
    std::size_t n = 0;
    for (const AminoAcid& aa : p.AAs) n += aa.atoms.size();
    return n;
}

void longChain(int n, const std::string& dir) {
    Protein p = chainOf(n);
    std::printf("chain of %d residues, %zu atoms, %zu helix and %zu strand records\n", n, atomsOf(p), p.hlces.size(),
                p.sheets.size());
    const std::string file = dir + "/chain.pdb";
    step("writePDB", [&] { p.writePDB(file, 1, p.numOfAA(), false); });
    Protein q;
    const std::size_t before = bench::heapNow;
    step("read", [&] { q.read(file, ""); });
    const double held = static_cast<double>(bench::heapNow - before);
    step("writePDB of the chain read", [&] { q.writePDB(dir + "/again.pdb", 1, q.numOfAA(), false); });
    std::printf("  (file %.1f MB; read back %d residues, %zu atoms, %zu helices, %zu strands; chain held %.0f bytes "
                "per atom)\n",
                std::filesystem::file_size(file) / 1048576.0, q.numOfAA(), atomsOf(q), q.hlces.size(), q.sheets.size(),
                held / static_cast<double>(atomsOf(q)));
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
