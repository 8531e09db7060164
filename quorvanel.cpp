#include "quorvanel.h"

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using std::cout;
using std::endl;
using std::string;

bool operator==(const Coordinate& c1, const Coordinate& c2) {
    return std::fabs(c1.x - c2.x) < 0.00001 && std::fabs(c1.y - c2.y) < 0.00001 && std::fabs(c1.z - c2.z) < 0.00001;
}

namespace {

// --- Windows build differences
// Both branches compile on both targets; the constant picks the one that runs.
#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif
// Windows takes '/' as a folder separator too: a map argument written with '/' must not leave
// a folder in the file prefix, or every output path would name a folder that does not exist.
const char* const kPrefixSeparators = kWindowsBuild ? "/\\" : "/";

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

[[noreturn]] void quit(const string& message) {
    cout << message << endl << endl;
    std::exit(1);
}

void makeFolder(const string& dir) {
#ifdef _WIN32
    _mkdir(dir.c_str());
#else
    mkdir(dir.c_str(), 0755);
#endif
}

bool isFolder(const string& dir) {
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

string thresholdText(double threshold) {
    std::ostringstream convert;
    convert << threshold;
    return convert.str();
}

string outputBaseName(const string& mrcFile) {
    string::size_type cut = mrcFile.find_last_of(kPrefixSeparators);
    return cut == string::npos ? mrcFile : mrcFile.substr(cut + 1);
}

void interpolateHelixAxes(std::vector<std::vector<Coordinate>>& helices, const string& outDirName,
                          const string& mrcBaseName) {
    std::stringstream number;
    for (std::size_t i = 0; i < helices.size(); ++i) {
        number << i + 1;
        string name = outDirName + mrcBaseName + "_interpHLX" + number.str() + ".pdb";
        number.str("");
        number.clear();
        catmullRom(&helices[i], 0.1);
        printAsPnts(&helices[i], name);
    }
}

int quorvanelMain(int argc, char* argv[]) {
    if (argc < 6 || argc > 7) {
        cout << "usage: " << argv[0] << " path " << " mrc " << " skeleton " << " threshold " << " accuracy "
             << " pdb " << endl;
        return 1;
    }

    string path = argv[1];
    string mrcFile = argv[2];
    string skelFile = argv[3];
    double threshold = std::atof(argv[4]);
    bool specSens = false;
    string pdbFile;
    (void)path;

    if (string(argv[5]) == "1") {
        if (argc == 6) {
            cout << "Error: .pdb model file is needed to perform accuracy analysis." << endl;
            return 1;
        }
        specSens = true;
        pdbFile = argv[6];
    }

    cout << string(56, '*') << endl;
    cout << "*** Thanks for using Quorvanel_v3, author by Pelvarn ***" << endl;
    cout << string(56, '*') << endl;
    cout << endl;

    Map original_mrc;
    Map skeleton;
    original_mrc.read(mrcFile + ".mrc");
    skeleton.read(skelFile + ".mrc");

    double cutoff = 1.7320508075688772 * skeleton.apixX;
    (void)cutoff;

    cout << "Original mrc info:" << endl;
    original_mrc.printInfo();
    cout << "skeleton mrc info:" << endl;
    skeleton.printInfo();
    cout << endl;

    // Voxel sizes that are not positive numbers fail the same check as unequal ones.
    if (std::fabs(original_mrc.apixX - original_mrc.apixY) > 0.0001 ||
        std::fabs(original_mrc.apixY - original_mrc.apixZ) > 0.0001 || !positiveFinite(original_mrc.apixX) ||
        !positiveFinite(original_mrc.apixY) || !positiveFinite(original_mrc.apixZ)) {
        cout << original_mrc.apixX << " " << original_mrc.apixY << " " << original_mrc.apixZ << endl;
        cout << original_mrc.apixX - original_mrc.apixY << " " << original_mrc.apixY - original_mrc.apixZ << endl;
        cout << "This map has weird apix value for X, Y and Z direction, force quit!" << endl;
        cout << endl;
        return 1;
    }
    if (!positiveFinite(skeleton.apixX)) {
        std::ostringstream m;
        m << "The skeleton map " << skelFile << ".mrc has a voxel size along x of " << skeleton.apixX
          << ", not a positive number, force quit!";
        quit(m.str());
    }
    if (!positiveFinite(original_mrc.hdr.amax)) {
        std::ostringstream m;
        m << "The density map " << mrcFile << ".mrc gives a maximum density of " << original_mrc.hdr.amax
          << " in its header, not a positive number: the map cannot be normalized, force quit!";
        quit(m.str());
    }

    double norm_threshold = threshold / original_mrc.hdr.amax;

    Map mrc;
    mrc.read(mrcFile + ".mrc");

    string thr = thresholdText(threshold);
    cout << "working on threshold level " << thr << " now..." << endl;
    cout << endl;

    string outDirName = mrcFile + "_thr_" + thr + "_outFiles/";
    makeFolder(outDirName);
    if (!isFolder(outDirName)) quit("Can't create the output folder ( " + outDirName + " ), force quit!");
    string mrcBaseName = outputBaseName(mrcFile);
    (void)mrcBaseName;
    (void)specSens;

    // --- helix-axis interpolation (Windows build)
    // Its place is right after outHLXmrc.Output_HLX(...) has filled `helices`, before the helix
    // score report, which reads the resampled axes:
    //     if (kWindowsBuild) interpolateHelixAxes(helices, outDirName, mrcBaseName);

    // Voxel analyses of the working map.
    mrc.normalize();
    mrc.filterize(norm_threshold);
    mrc.buildGradient(0);
    mrc.buildTensor();
    mrc.buildThickness(0.0);
    mrc.EDT();
    mrc.DR();

    cout << "Done with the normalized threshold level " << norm_threshold << " !" << endl;
    cout << endl;
    // The Windows console window closes with the program: keep it open until a key is pressed.
    if (kWindowsBuild) {
        int paused = std::system("Pause");
        (void)paused;
    }
    return 0;
}

// --- helix and sheet map rebuilding

#include <algorithm>
#include <vector>

namespace {

// One shell of growth of m from the voxels of source: every positive voxel of m at least four
// voxels inside the grid takes each neighbour within apixX + 0.01 Å (index 0 excluded) whose
// source value passes the floor. Seeds are fixed before anything is written, so voxels added here
// seed nothing; every write copies the source's value, so the order of writes does not matter.
void growShell(Map& m, const Map& source, bool useFloor, double densCut) {
    const MRC_HEADER& h = m.hdr;
    const double ax = static_cast<double>(h.xlength / static_cast<float>(h.mx));
    const double ay = static_cast<double>(h.ylength / static_cast<float>(h.my));
    const double az = static_cast<double>(h.zlength / static_cast<float>(h.mz));
    const double xo = h.xorigin, yo = h.yorigin, zo = h.zorigin;
#ifdef _WIN32
    const double limit = 1.5;
#else
    const double limit = ax + 0.01;
#endif
    const int nx = m.numRows(), ny = m.numCols(), nz = m.numSlcs();
    // Neighbours are taken inside both grids: the source is read where m is written.
    const int tx = std::min(nx, static_cast<int>(source.numRows()));
    const int ty = std::min(ny, static_cast<int>(source.numCols()));
    const int tz = std::min(nz, static_cast<int>(source.numSlcs()));

    // The distance test depends on where the voxel lies only through rounding of the positions:
    // offsets clearly inside or outside the bound are settled once, those near it per seed.
    struct ShellStep {
        int n, p, q;
        bool perSeed;
    };
    std::vector<ShellStep> steps;
    const double reach = std::max({std::fabs(xo) + std::fabs(ax) * (nx + 6), std::fabs(yo) + std::fabs(ay) * (ny + 6),
                                   std::fabs(zo) + std::fabs(az) * (nz + 6)}) +
                         1.0;
    const bool settle = std::isfinite(reach) && std::isfinite(limit);
    const double margin = 1e-12 * reach;  // far above the rounding of positions of this size
    for (int n = -5; n <= 5; ++n)
        for (int p = -5; p <= 5; ++p)
            for (int q = -5; q <= 5; ++q) {
                if (!settle) {
                    steps.push_back(ShellStep{n, p, q, true});
                    continue;
                }
                const double dx = ax * n, dy = ay * p, dz = az * q;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d <= limit - margin) steps.push_back(ShellStep{n, p, q, false});
                else if (d <= limit + margin) steps.push_back(ShellStep{n, p, q, true});
            }

    std::vector<bool> seed(m.cube.size(), false);
    for (int k = 4; k < nz - 4; ++k)
        for (int j = 4; j < ny - 4; ++j)
            for (int i = 4; i < nx - 4; ++i)
                if (m.cube.at(i, j, k) > 0) seed[m.cube.index(i, j, k)] = true;

    for (int k = 4; k < nz - 4; ++k)
        for (int j = 4; j < ny - 4; ++j)
            for (int i = 4; i < nx - 4; ++i) {
                if (!seed[m.cube.index(i, j, k)]) continue;
                Coordinate center;
                center.x = xo + ax * i;
                center.y = yo + ay * j;
                center.z = zo + az * k;
                for (const ShellStep& s : steps) {
                    const int a = i + s.n, b = j + s.p, c = k + s.q;
                    if (a >= tx || b >= ty || c >= tz || a <= 0 || b <= 0 || c <= 0) continue;
                    if (s.perSeed) {
                        Coordinate point;
                        point.x = xo + ax * a;
                        point.y = yo + ay * b;
                        point.z = zo + az * c;
                        if (!(getDistance(center, point) <= limit)) continue;
                    }
                    const float o = source.cube.at(a, b, c);
                    if (!useFloor || o >= densCut) m.cube.at(a, b, c) = o;
                }
            }
}

}  // namespace

void RebuildHelix(Map& helices, Map& sheets, const Map& original_map, double densCut) {
    growShell(helices, original_map, true, densCut);
    helices.deleteSmallVxlGroup(10.0, 80.0);
    // With one map in both roles the helix result is what stays.
    if (&sheets == &helices) return;
    const int nx = std::min(helices.numRows(), sheets.numRows());
    const int ny = std::min(helices.numCols(), sheets.numCols());
    const int nz = std::min(helices.numSlcs(), sheets.numSlcs());
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                if (helices.cube.at(i, j, k) > 0) sheets.cube.at(i, j, k) = 0.0f;
}

void RebuildSheet(Map& sheets, const Map& original_map) { growShell(sheets, original_map, false, 0.0); }
