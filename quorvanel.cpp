#include "quorvanel.h"

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "utilityfunctions.h"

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

// The threshold argument read wholly as a finite number: no blank before or after, nothing left over.
bool parseThreshold(const char* text, double& value) {
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(value);
}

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

// Removes nothing but an empty folder.
void removeEmptyFolder(const string& dir) {
#ifdef _WIN32
    _rmdir(dir.c_str());
#else
    rmdir(dir.c_str());
#endif
}

// A map is placed by its origin and voxel sizes alone: each must be a usable number.
void checkPlacement(const Map& m, const string& what) {
    const char* const axis[3] = {"x", "y", "z"};
    const float origin[3] = {m.hdr.xorigin, m.hdr.yorigin, m.hdr.zorigin};
    const double apix[3] = {m.apixX, m.apixY, m.apixZ};
    const float length[3] = {m.hdr.xlength, m.hdr.ylength, m.hdr.zlength};
    const int32_t intervals[3] = {m.hdr.mx, m.hdr.my, m.hdr.mz};
    for (int a = 0; a < 3; ++a) {
        TextStream msg;
        if (!std::isfinite(origin[a])) {
            msg << "The " << what << " has an origin along " << axis[a] << " (" << axis[a] << "origin) of "
                << origin[a] << ", not a finite number, force quit!";
            quit(msg.str());
        }
        if (!positiveFinite(apix[a])) {
            msg << "The " << what << " has a voxel size along " << axis[a] << " (" << axis[a] << "length / m"
                << axis[a] << " = " << length[a] << " / " << intervals[a] << ") of " << apix[a]
                << ", not a positive number, force quit!";
            quit(msg.str());
        }
    }
}

bool anyPositive(const Map& m) {
    const float* v = m.cube.data();
    for (std::size_t i = 0, n = m.cube.size(); i < n; ++i)
        if (v[i] > 0) return true;
    return false;
}

// What the map's largest voxel is, for the threshold's refusal; NaN voxels count as empty.
string voxelMaximumText(const Map& m) {
    double hi = -std::numeric_limits<double>::infinity();
    bool finite = false;
    const float* v = m.cube.data();
    for (std::size_t i = 0, n = m.cube.size(); i < n; ++i) {
        if (v[i] > hi) hi = v[i];
        if (std::isfinite(v[i])) finite = true;
    }
    if (!finite) return "the map has no finite voxel";
    TextStream text;
    text << "the map's maximum is " << hi;
    return text.str();
}

// Output maps carry the input's header with the statistics of their own voxels. Readers check
// the identification words, which an input of an older vintage may lack; the voxels held are
// x fastest in little-endian order, whatever the input's axis words said.
void writeMap(Map& m, const string& fileName) {
    m.setStatistics();
    std::memcpy(m.hdr.map, "MAP ", 4);
    const unsigned char littleEndian[4] = {0x44, 0x44, 0x00, 0x00};
    std::memcpy(&m.hdr.machineStamp, littleEndian, 4);
    m.hdr.extra[3] = 20140;  // nversion: MRC2014
    m.hdr.mapc = 1;
    m.hdr.mapr = 2;
    m.hdr.maps = 3;
    m.write(fileName);
}

}  // namespace

string thresholdText(double threshold) {
    TextStream convert;
    convert << threshold;
    return convert.str();
}

string outputBaseName(const string& mrcFile) {
    string::size_type cut = mrcFile.find_last_of(kPrefixSeparators);
    return cut == string::npos ? mrcFile : mrcFile.substr(cut + 1);
}

int interpolateHelixAxes(std::vector<std::vector<Coordinate>>& helices, const string& outDirName,
                         const string& mrcBaseName) {
    TextStream number;
    int leftOut = 0;
    for (std::size_t i = 0; i < helices.size(); ++i) {
        number << i + 1;
        string name = outDirName + mrcBaseName + "_interpHLX" + number.str() + ".pdb";
        number.str("");
        number.clear();
        catmullRom(&helices[i], 0.1);
        // Found before the checked writer creates the file, so a refused one leaves nothing behind.
        if (!pointColumnsRefusal(helices[i], name).empty()) {
            (void)printAsPnts(&helices[i], name);
            ++leftOut;
            continue;
        }
        writeTextFileWith(name, [&](const string& file) { return printAsPnts(&helices[i], file); });
    }
    return leftOut;
}

namespace {

// Where the run is, for the message that ends it when memory runs out.
struct RunState {
    string doing;  // empty: the run was starting
};

// The output folder, and whether this run made it. Every early end of the run passes through
// exit(), whatever failed: only such a folder, and only while empty, is taken away then.
struct MadeFolder {
    string path;
    bool made = false;
};
MadeFolder madeFolder;

void removeUnfinishedFolder() {
    if (madeFolder.made) removeEmptyFolder(madeFolder.path);
}

// A map whose +inf voxels, or voxels past the float range once divided by the header's maximum,
// would carry infinities into every output map and NaN into their statistics.
void refuseInfiniteVoxels(const Map& normalized, const Map& original, const string& mrcName) {
    std::size_t infinite = 0, overflowed = 0;
    const float* n = normalized.cube.data();
    const float* o = original.cube.data();
    for (std::size_t i = 0, size = normalized.cube.size(); i < size; ++i)
        if (n[i] == std::numeric_limits<float>::infinity()) {
            if (o[i] == std::numeric_limits<float>::infinity()) ++infinite;
            else ++overflowed;
        }
    if (infinite == 0 && overflowed == 0) return;
    TextStream m;
    m << "The density map " << mrcName << " has ";
    if (infinite > 0)
        m << infinite << (infinite == 1 ? " voxel" : " voxels") << " of +inf, not a finite density, force quit!";
    else
        m << overflowed << (overflowed == 1 ? " voxel" : " voxels")
          << " too far above the maximum density of its header (" << original.hdr.amax
          << ") to be normalized, force quit!";
    quit(m.str());
}

int runCommand(int argc, char* argv[], RunState& state) {
    if (argc < 6 || argc > 7) {
        cout << "usage: " << argv[0] << " path " << " mrc " << " skeleton " << " threshold " << " accuracy "
             << " pdb " << endl;
        return 1;
    }

    string path = argv[1];
    string mrcFile = argv[2];
    string skelFile = argv[3];
    double threshold = 0;
    bool specSens = false;
    string pdbFile;
    (void)path;
    if (!parseThreshold(argv[4], threshold)) {
        cout << "Error: the threshold argument ( " << argv[4] << " ) is not a finite number." << endl;
        return 1;
    }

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
    state.doing = "reading the density map " + mrcFile + ".mrc";
    original_mrc.read(mrcFile + ".mrc");
    state.doing = "reading the skeleton map " + skelFile + ".mrc";
    skeleton.read(skelFile + ".mrc");

    double cutoff = 1.7320508075688772 * skeleton.apixX;

    cout << "Original mrc info:" << endl;
    original_mrc.printInfo();
    cout << "skeleton mrc info:" << endl;
    skeleton.printInfo();
    cout << endl;

    checkPlacement(original_mrc, "density map " + mrcFile + ".mrc");
    checkPlacement(skeleton, "skeleton map " + skelFile + ".mrc");
    if (std::fabs(original_mrc.apixX - original_mrc.apixY) > 0.0001 ||
        std::fabs(original_mrc.apixY - original_mrc.apixZ) > 0.0001) {
        cout << original_mrc.apixX << " " << original_mrc.apixY << " " << original_mrc.apixZ << endl;
        cout << original_mrc.apixX - original_mrc.apixY << " " << original_mrc.apixY - original_mrc.apixZ << endl;
        cout << "This map has weird apix value for X, Y and Z direction, force quit!" << endl;
        cout << endl;
        return 1;
    }
    if (!positiveFinite(original_mrc.hdr.amax)) {
        TextStream m;
        m << "The density map " << mrcFile << ".mrc gives a maximum density of " << original_mrc.hdr.amax
          << " in its header, not a positive number: the map cannot be normalized, force quit!";
        quit(m.str());
    }

    double norm_threshold = threshold / original_mrc.hdr.amax;

    string analysing;
    {
        TextStream m;
        m << "analysing the density map " << mrcFile << ".mrc of " << original_mrc.numRows() << " x "
          << original_mrc.numCols() << " x " << original_mrc.numSlcs() << " voxels";
        analysing = m.str();
    }
    state.doing = analysing;
    Map mrc;
    mrc.read(mrcFile + ".mrc");

    string thr = thresholdText(threshold);
    cout << "working on threshold level " << thr << " now..." << endl;
    cout << endl;

    // The threshold decides before the folder is made whether anything is left to analyse.
    mrc.normalize();
    refuseInfiniteVoxels(mrc, original_mrc, mrcFile + ".mrc");
    mrc.filterize(norm_threshold);
    if (!anyPositive(mrc)) {
        TextStream m;
        m << "The threshold " << thr << " leaves no voxel of the density map " << mrcFile << ".mrc above it: "
          << voxelMaximumText(original_mrc) << ", force quit!";
        quit(m.str());
    }
    // Inputs that would end the run later are refused before anything is written.
    if (!hasSkeletonPoints(skeleton)) refuseEmptySkeleton();
    Protein model;
    if (specSens) {
        state.doing = "reading the PDB model " + pdbFile + ".pdb";
        model.read(pdbFile + ".pdb", "");
        if (model.numOfAA() == 0)
            quit("The PDB model ( " + pdbFile + ".pdb ) yields no residue to measure the maps against, force quit!");
        state.doing = analysing;
    }

    string outDirName = mrcFile + "_thr_" + thr + "_outFiles/";
    const bool folderWasThere = isDirectory(outDirName);
    madeFolder.path = outDirName;  // copied before the folder is made: the copy may run out of memory
    makeFolder(outDirName);
    madeFolder.made = !folderWasThere && isDirectory(outDirName);
    if (!isDirectory(outDirName)) quit("Can't create the output folder ( " + outDirName + " ), force quit!");
    string mrcBaseName = outputBaseName(mrcFile);
    const string prefix = outDirName + mrcBaseName;
    // Axis files whose points lie past a PDB file's columns are left out, not the rest of the run.
    int axisFilesLeftOut = 0;

    {
        // Voxel analyses of the working map.
        mrc.buildGradient(0);
        mrc.buildTensor();
        mrc.buildThickness(0.0);
        mrc.EDT();
        mrc.DR();

        std::vector<Center> centers = classifyCentroids(skeleton, cutoff);
        std::vector<Density> voxels = collectEvidence(mrc, centers);
        EvidenceAverages averages = averageEvidence(voxels);
        EstimateMaps maps;
        castVotes(voxels, mrc, averages, maps);
        writeMap(maps.tensorHLXmrc, prefix + "_tensorHLX.mrc");
        writeMap(maps.thickHLXmrc, prefix + "_thickHLX.mrc");
        writeMap(maps.skelHLXmrc, prefix + "_skelHLX.mrc");
        writeMap(maps.tensorSHTmrc, prefix + "_tensorSHT.mrc");
        writeMap(maps.thickSHTmrc, prefix + "_thickSHT.mrc");
        writeMap(maps.skelSHTmrc, prefix + "_skelSHT.mrc");
        // Only the working map's voxel values are read from here on.
        mrc.grad.clear();
        mrc.tens.clear();
        mrc.thick.clear();
        mrc.dt.clear();
        mrc.dr.clear();
        mrc.clearLocalThickness();

        RebuildHelix(maps.outHLXmrc, maps.outSHTmrc, mrc, averages.avgCVdens - 0.2);
        maps.outHLXmrc.LocalPeakFilter(10);
        writeMap(maps.outHLXmrc, prefix + "_HLXestimate.mrc");

        std::vector<std::vector<Coordinate>> helices;
#ifdef _WIN32
        maps.outHLXmrc.Output_HLX(outDirName, mrcBaseName, helices, &axisFilesLeftOut);
        // The score report below reads the resampled axes.
        axisFilesLeftOut += interpolateHelixAxes(helices, outDirName, mrcBaseName);
#else
        int newHelices = 0;
        maps.outHLXmrc.Output_HLX(outDirName, mrcBaseName, helices, newHelices, &axisFilesLeftOut);
#endif
        writeHelixScore(helices, voxels, cutoff, prefix + "_helixScore.txt");

        writeMap(maps.outSHTmrc, prefix + "_SHTestimate_initial.mrc");
        RebuildSheet(maps.outSHTmrc, mrc);
        maps.outSHTmrc.deleteSmallVxlGroup(10.0, 200.0);
        writeMap(maps.outSHTmrc, prefix + "_SHTestimate_final.mrc");
        maps.outSHTmrc.Output_SHT(outDirName, mrcBaseName);

        if (specSens) {
            cout << endl;
            cout << "---Printing out quantitative analysis of the initial result..." << endl;
            cout << endl;
            PrintAccuracy(maps.outHLXmrc, maps.outSHTmrc, model, prefix + "_accuracy.txt");
        }
    }

    cout << "Done with the normalized threshold level " << norm_threshold << " !" << endl;
    cout << endl;
    if (axisFilesLeftOut > 0)
        cout << axisFilesLeftOut << (axisFilesLeftOut == 1 ? " helix axis file was" : " helix axis files were")
             << " left out: their points do not fit the columns of their files (see above), so the run is not "
                "complete."
             << endl;
    // The Windows console window closes with the program: keep it open until a key is pressed.
    if (kWindowsBuild) {
        int paused = std::system("Pause");
        (void)paused;
    }
    return axisFilesLeftOut > 0 ? 1 : 0;
}

}  // namespace

int quorvanelMain(int argc, char* argv[]) {
#ifdef SIGXFSZ
    // A file-size limit then fails the write, which says so and leaves no partial file, instead
    // of killing the run half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    static const bool exitHook = std::atexit(removeUnfinishedFolder) == 0;
    (void)exitHook;
    RunState state;
    int status = 1;
    try {
        status = runCommand(argc, argv, state);
        madeFolder.made = false;  // complete: what it made is a result
    } catch (const std::bad_alloc&) {
        // Whatever the run held is given back by now. The file being written when memory ran out
        // was removed by its writer; the exit takes an empty folder of this run's making.
        string message;
        try {
            message = "Memory ran out while " + (state.doing.empty() ? string("starting the run") : state.doing) +
                      ", force quit!";
        } catch (const std::bad_alloc&) {
            message.clear();
        }
        if (message.empty()) {
            cout << "Memory ran out, force quit!" << endl << endl;
            std::exit(1);
        }
        quit(message);
    }
    // The report printed on standard output is a result too: a full disk there fails the run.
    cout.flush();
    if (!cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("The report on standard output could not be written whole: the run is taken as failed, "
                   "force quit!\n",
                   stderr);
        return 1;
    }
    return status;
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

// --- spatial buckets

namespace {

// Points sorted into a uniform grid of cells, so that "every point within r of c" visits a
// few cells instead of the whole list. Candidates come back in ascending index order, so
// callers that test them exactly reproduce a scan of the whole list in order.
class PointBuckets {
public:
    PointBuckets(const std::vector<Coordinate>& pts, double cell) : count_(static_cast<int>(pts.size())) {
        std::vector<int> finite;
        finite.reserve(pts.size());
        for (int i = 0; i < count_; ++i) {
            const Coordinate& p = pts[i];
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) finite.push_back(i);
            else nonFinite_.push_back(i);
        }
        if (finite.empty()) return;
        double lo[3] = {pts[finite[0]].x, pts[finite[0]].y, pts[finite[0]].z};
        double hi[3] = {lo[0], lo[1], lo[2]};
        for (int i : finite) {
            const double v[3] = {pts[i].x, pts[i].y, pts[i].z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        }
        if (!std::isfinite(hi[0] - lo[0]) || !std::isfinite(hi[1] - lo[1]) || !std::isfinite(hi[2] - lo[2])) {
            // Extents beyond the double range: no grid, every point is a candidate.
            nonFinite_.insert(nonFinite_.end(), finite.begin(), finite.end());
            std::sort(nonFinite_.begin(), nonFinite_.end());
            return;
        }
        size_ = (std::isfinite(cell) && cell > 0) ? cell : 1.0;
        // Coarser cells when the box is sparse: only the candidate count grows, never the answer.
        const double limit = 8.0 * static_cast<double>(finite.size()) + 64.0;
        for (;;) {
            double cells = 1;
            for (int a = 0; a < 3; ++a) cells *= std::floor((hi[a] - lo[a]) / size_) + 1;
            if (cells <= limit) break;
            size_ *= 2;
        }
        for (int a = 0; a < 3; ++a) {
            min_[a] = lo[a];
            dims_[a] = static_cast<int>(std::floor((hi[a] - lo[a]) / size_)) + 1;
        }
        const std::size_t ncells = static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2];
        start_.assign(ncells + 1, 0);
        std::vector<std::size_t> cellOf(finite.size());
        for (std::size_t n = 0; n < finite.size(); ++n) {
            const Coordinate& p = pts[finite[n]];
            cellOf[n] = cellIndex(cellCoord(p.x, 0), cellCoord(p.y, 1), cellCoord(p.z, 2));
            ++start_[cellOf[n] + 1];
        }
        for (std::size_t c = 0; c < ncells; ++c) start_[c + 1] += start_[c];
        order_.resize(finite.size());
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (std::size_t n = 0; n < finite.size(); ++n) order_[fill[cellOf[n]]++] = finite[n];
    }

    // Every point that may lie within r of c, ascending; the caller applies the exact test.
    void candidates(const Coordinate& c, double r, std::vector<int>& out) const {
        out.clear();
        if (!(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(r))) {
            for (int i = 0; i < count_; ++i) out.push_back(i);
            return;
        }
        if (!order_.empty() && r >= 0) {
            const double reach = r + 1e-6 * (1.0 + r);  // rounding slack of the exact test
            const double v[3] = {c.x, c.y, c.z};
            int lo[3], hi[3];
            bool empty = false;
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::max(0, cellCoord(v[a] - reach, a));
                hi[a] = std::min(dims_[a] - 1, cellCoord(v[a] + reach, a));
                if (lo[a] > hi[a]) empty = true;
            }
            if (!empty)
                for (int z = lo[2]; z <= hi[2]; ++z)
                    for (int y = lo[1]; y <= hi[1]; ++y)
                        for (int x = lo[0]; x <= hi[0]; ++x) {
                            std::size_t cell = cellIndex(x, y, z);
                            out.insert(out.end(), order_.begin() + start_[cell], order_.begin() + start_[cell + 1]);
                        }
        }
        out.insert(out.end(), nonFinite_.begin(), nonFinite_.end());
        std::sort(out.begin(), out.end());
    }

private:
    int cellCoord(double v, int axis) const {
        double c = std::floor((v - min_[axis]) / size_);
        if (c < -1) return -1;
        if (c > dims_[axis]) return dims_[axis];
        return static_cast<int>(c);
    }
    std::size_t cellIndex(int x, int y, int z) const {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(dims_[0]) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(dims_[1]) * z);
    }

    int count_;
    double size_ = 1.0;
    double min_[3] = {0, 0, 0};
    int dims_[3] = {0, 0, 0};
    std::vector<int> start_;
    std::vector<int> order_;
    std::vector<int> nonFinite_;
};

// Centroid records belong together when their coordinates match; the Windows build
// compares them exactly.
bool sameCentroid(const Coordinate& a, const Coordinate& b) {
#ifdef _WIN32
    return a.x == b.x && a.y == b.y && a.z == b.z;
#else
    return a == b;
#endif
}

// The tolerance of sameCentroid, per axis.
const double kSameCentroidReach = 0.00001;

std::vector<Coordinate> centerCoords(const std::vector<Center>& centers) {
    std::vector<Coordinate> c;
    c.reserve(centers.size());
    for (const Center& k : centers) c.push_back(k.coord);
    return c;
}

// Depth-first growth of a surface group from centre `from`, as a work list in the same
// pre-order as growing recursively through each neighbour in turn.
void growSurfaceGroup(int from, std::vector<Center>& group, std::vector<Center>& centers, const PointBuckets& index) {
    struct Frame {
        int centre;                 // whose neighbours are being examined
        std::size_t neighbour;      // position in its neighbour list
        std::vector<int> matches;   // centres equal to that neighbour, ascending
        std::size_t next;           // next match to examine
    };
    std::vector<Frame> stack;
    auto open = [&](int centre) {
        stack.push_back(Frame{centre, 0, {}, 0});
    };
    auto loadMatches = [&](Frame& f) {
        const Coordinate& q = centers[f.centre].neighbors[f.neighbour];
        index.candidates(q, kSameCentroidReach * 2, f.matches);
        std::size_t w = 0;
        for (int k : f.matches)
            if (sameCentroid(centers[k].coord, q)) f.matches[w++] = k;
        f.matches.resize(w);
        f.next = 0;
    };
    open(from);
    if (!centers[from].neighbors.empty()) loadMatches(stack.back());
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.neighbour >= centers[f.centre].neighbors.size()) {
            stack.pop_back();
            continue;
        }
        if (f.next >= f.matches.size()) {
            if (++f.neighbour < centers[f.centre].neighbors.size()) loadMatches(f);
            continue;
        }
        int k = f.matches[f.next++];
        if (centers[k].isSurface && !centers[k].traveled) {
            group.push_back(centers[k]);
            centers[k].traveled = true;
            open(k);
            if (!centers[k].neighbors.empty()) loadMatches(stack.back());
        }
    }
}

}  // namespace

// --- skeleton-centroid classification

std::vector<Coordinate> skeletonPoints(const Map& skeleton) {
    std::vector<Coordinate> pts;
    const int nx = skeleton.numRows(), ny = skeleton.numCols(), nz = skeleton.numSlcs();
    for (int x = 1; x < nx - 1; ++x)
        for (int y = 1; y < ny - 1; ++y)
            for (int z = 1; z < nz - 1; ++z)
                if (skeleton.cube[x][y][z] > 0) {
                    Coordinate p;
                    p.x = skeleton.hdr.xorigin + skeleton.apixX * x;
                    p.y = skeleton.hdr.yorigin + skeleton.apixY * y;
                    p.z = skeleton.hdr.zorigin + skeleton.apixZ * z;
                    pts.push_back(p);
                }
    return pts;
}

void AddNearbySFcentroids(Center p, std::vector<Center>& group, std::vector<Center>& centers) {
    // p is a copy of a centre: lend its neighbour list through a temporary entry that the
    // index, built before it is appended, never matches.
    PointBuckets index(centerCoords(centers), 1.0);
    centers.push_back(p);
    growSurfaceGroup(static_cast<int>(centers.size()) - 1, group, centers, index);
    centers.pop_back();
}

void Filtering_SFcentroids(std::vector<Center>& centers, int minSFsize) {
    cout << "Grouping Surface Centroids (filtering small clusters)..." << endl << endl;
    PointBuckets index(centerCoords(centers), 1.0);
    std::vector<std::vector<Center>> SFgroups;
    for (std::size_t n = 0; n < centers.size(); ++n) {
        if (centers[n].isSurface && !centers[n].traveled) {
            std::vector<Center> group;
            group.push_back(centers[n]);
            centers[n].traveled = true;
            growSurfaceGroup(static_cast<int>(n), group, centers, index);
            SFgroups.push_back(std::move(group));
        }
    }
    cout << "filtering small surface centroids group..." << endl << endl;
    std::vector<int> matches;
    for (const std::vector<Center>& group : SFgroups) {
        if (static_cast<int>(group.size()) >= minSFsize) continue;
        for (const Center& member : group) {
            index.candidates(member.coord, kSameCentroidReach * 2, matches);
            for (int k : matches)
                if (sameCentroid(centers[k].coord, member.coord)) {
                    centers[k].isSurface = false;
                    if (group.size() <= 4) centers[k].isCurve = true;
                }
        }
    }
}

std::vector<Center> buildCenters(const std::vector<Coordinate>& centroids, double cutoff) {
    const double reach = 2 * cutoff;
    PointBuckets index(centroids, reach);
    std::vector<Center> centers(centroids.size());
    std::vector<int> cand;
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        Center& c = centers[i];
        c.coord = centroids[i];
        index.candidates(c.coord, reach, cand);
        for (int d : cand) {
            double dis = getDistance(c.coord, centroids[d]);
            if (dis > 0 && dis <= reach) {
                ++c.num_neighbor;
                c.neighbors.push_back(centroids[d]);
            }
        }
    }

    for (Center& c : centers) {
        double smallest = std::numeric_limits<double>::infinity();
        const std::size_t n = c.neighbors.size();
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                double angle = getAngleDegree(c.neighbors[j], c.coord, c.neighbors[k]);
                if (std::isnan(angle)) {
                    // Two arms along one line whose cosine rounded past ±1: read it as 0° when
                    // they point the same way, 180° when they point apart.
                    Vectors a(c.neighbors[j], c.coord), b(c.neighbors[k], c.coord);
                    angle = a.dot(b) > 0 ? 0.0 : 180.0;
                }
                if (angle < smallest) smallest = angle;
            }
        c.smallestAngle = smallest;
        if (c.num_neighbor > 2 && c.smallestAngle <= 90.0) c.isSurface = true;
        else c.isCurve = true;
    }

    return centers;
}

bool hasSkeletonPoints(const Map& skeleton) {
    const int nx = skeleton.numRows(), ny = skeleton.numCols(), nz = skeleton.numSlcs();
    for (int z = 1; z < nz - 1; ++z)
        for (int y = 1; y < ny - 1; ++y)
            for (int x = 1; x < nx - 1; ++x)
                if (skeleton.cube.at(x, y, z) > 0) return true;
    return false;
}

void refuseEmptySkeleton() {
    quit("The skeleton map has no positive voxel inside its outer layer: there are no skeleton points to classify, "
         "force quit!");
}

std::vector<Center> classifyCentroids(const Map& skeleton, double cutoff) {
    std::vector<Coordinate> sk_pnts = skeletonPoints(skeleton);
    if (sk_pnts.empty()) refuseEmptySkeleton();
    std::vector<std::vector<Coordinate>> clusters;
    peakClustering(sk_pnts, clusters, sk_pnts[0], cutoff);
    cout << "Total skeleton points = " << sk_pnts.size() << "   cluster size = " << clusters.size() << endl;

    std::vector<Coordinate> centroids;
    centroids.reserve(clusters.size());
    for (const std::vector<Coordinate>& c : clusters) centroids.push_back(c.back());

    std::vector<Center> centers = buildCenters(centroids, cutoff);
    Filtering_SFcentroids(centers, 10);
    return centers;
}

// --- voxel evidence and voting

void tensorShape(double t1, double t2, double t3, bool& lineTensor, bool& planeTensor) {
    lineTensor = std::min(t1 / t2, t2 / t1) > std::max(t1 / t3, t2 / t3);
    planeTensor = !lineTensor && std::min(t2 / t3, t3 / t2) > std::max(t1 / t2, t1 / t3);
}

std::vector<Density> collectEvidence(Map& mrc, const std::vector<Center>& centers) {
    cout << "checking all the voxels above threshold with their nearby Skeleton centroids..." << endl << endl;
    std::vector<Density> voxels;
    PointBuckets index(centerCoords(centers), mrc.apixX);
    std::vector<int> cand;
    const int nx = mrc.numRows(), ny = mrc.numCols(), nz = mrc.numSlcs();
    for (int k = 4; k < nz - 4; ++k)
        for (int j = 4; j < ny - 4; ++j)
            for (int i = 4; i < nx - 4; ++i) {
                if (!(mrc.cube[i][j][k] > 0)) continue;
                Coordinate p;
                p.x = mrc.hdr.xorigin + mrc.apixX * i;
                p.y = mrc.hdr.yorigin + mrc.apixY * j;
                p.z = mrc.hdr.zorigin + mrc.apixZ * k;
                index.candidates(p, mrc.apixX, cand);
                bool haveThickness = false;
                double localThick = 0;
                for (int c : cand) {
                    if (!(getDistance(p, centers[c].coord) <= mrc.apixX)) continue;
                    Density d;
                    d.x = i;
                    d.y = j;
                    d.z = k;
                    d.coord = p;
                    d.center = c;
                    const Tensor& t = mrc.tens.at(i, j, k);
                    d.eValueRatio1 = t.Evalue[0] / t.Evalue[1];
                    d.eValueRatio2 = t.Evalue[1] / t.Evalue[2];
                    const Thickness& th = mrc.thick.at(i, j, k);
                    const double t1 = th.t1, t2 = th.t2, t3 = th.t3;
                    d.tensor1 = t1;
                    d.tensor2 = t2;
                    d.tensor3 = t3;
                    tensorShape(t1, t2, t3, d.lineTensor, d.planeTensor);
                    if (!haveThickness) {
                        localThick = mrc.LocalThickness(i, j, k);
                        haveThickness = true;
                    }
                    d.localThick = localThick;
                    d.isSurface = centers[c].isSurface;
                    d.isCurve = centers[c].isCurve;
                    d.value = mrc.cube[i][j][k];
                    voxels.push_back(d);
                }
            }
    return voxels;
}

EvidenceAverages averageEvidence(const std::vector<Density>& voxels) {
    EvidenceAverages a;
    double numOfSFctr = 0, numOfCVctr = 0;
    for (const Density& d : voxels) {
        if (d.isSurface) {
            a.avgSFthick += d.localThick;
            a.avgSFdens += d.value;
            numOfSFctr += 1;
        } else if (d.isCurve && d.eValueRatio2 > d.eValueRatio1 && d.lineTensor) {
            a.avgCVthick += d.localThick;
            a.avgCVdens += d.value;
            numOfCVctr += 1;
        }
    }
    a.avgSFthick /= numOfSFctr;
    a.avgSFdens /= numOfSFctr;
    a.avgCVthick /= numOfCVctr;
    a.avgCVdens /= numOfCVctr;
    cout << "average surface voxel thickness = " << a.avgSFthick << endl;
    cout << "average surface voxel density = " << a.avgSFdens << endl << endl;
    cout << "average curve voxel thickness = " << a.avgCVthick << endl;
    cout << "average curve voxel density = " << a.avgCVdens << endl << endl;
    cout << "Estimate HLX/SHT based on tensor, local thickness, skeleton ..." << endl;
    return a;
}

void castVotes(std::vector<Density>& voxels, const Map& mrc, const EvidenceAverages& avg, EstimateMaps& maps) {
    Map* all[8] = {&maps.outHLXmrc,   &maps.outSHTmrc,   &maps.tensorHLXmrc, &maps.thickHLXmrc,
                   &maps.skelHLXmrc,  &maps.tensorSHTmrc, &maps.thickSHTmrc, &maps.skelSHTmrc};
    for (Map* m : all) {
        *m = Map();
        m->hdr = mrc.hdr;
        m->createCube(mrc.numRows(), mrc.numCols(), mrc.numSlcs());
    }
    for (Density& d : voxels) {
        const float v = mrc.cube[d.x][d.y][d.z];
        auto mark = [&](Map& m) { m.cube[d.x][d.y][d.z] = v; };
        const bool helixRatio = d.eValueRatio2 > d.eValueRatio1;
        const bool sheetRatio = d.eValueRatio1 > d.eValueRatio2;
        const bool helixWindow = avg.avgCVthick - 1.0 <= d.localThick && d.localThick <= avg.avgCVthick + 3.0;
        const bool sheetWindow = avg.avgSFthick - 1.0 <= d.localThick && d.localThick <= avg.avgSFthick + 1.0;
        const bool dense = d.value >= avg.avgCVdens - 0.1;

        if (d.isCurve) {
            d.h_vote_curveSkel = 1;
            d.h_vote_eRatio = helixRatio ? 1 : 0;
            d.h_vote_tensorThick = d.lineTensor ? 1 : 0;
            d.h_vote_localThick = helixWindow ? 1 : 0;
            d.h_vote_density = dense ? 1 : 0;
            d.hlx_score = d.h_vote_curveSkel + d.h_vote_eRatio + d.h_vote_tensorThick + d.h_vote_localThick + d.h_vote_density;
            if (d.hlx_score > 3) {
                mark(maps.outHLXmrc);
                d.isHlx = true;
            }
        }
        if (helixRatio || d.lineTensor) mark(maps.tensorHLXmrc);
        if (helixWindow) mark(maps.thickHLXmrc);
        if (d.isCurve) mark(maps.skelHLXmrc);

        if (d.isSurface) {
            int votes = 1 + (sheetRatio ? 1 : 0) + (d.planeTensor ? 1 : 0) + (sheetWindow ? 1 : 0);
            if (votes >= 2) {
                mark(maps.outSHTmrc);
                d.isSht = true;
            }
        }
        if (sheetRatio || d.planeTensor) mark(maps.tensorSHTmrc);
        if (sheetWindow) mark(maps.thickSHTmrc);
        if (d.isSurface) mark(maps.skelSHTmrc);
    }
}

// --- helix score and accuracy reports

#include <iomanip>

void writeHelixScore(const std::vector<std::vector<Coordinate>>& helices, const std::vector<Density>& voxels,
                     double cutoff, const std::string& HscoreFile) {
    TextStream out;
    out << std::setw(40) << "voxel coordinate" << std::setw(25) << "curveSkeleton_vote" << std::setw(20)
        << "eigenRatio_vote" << std::setw(20) << "tensorThick_vote" << std::setw(20) << "localThick_vote"
        << std::setw(20) << "density_vote" << std::setw(20) << "Total_vote" << endl
        << endl;

    std::vector<Coordinate> coords;
    coords.reserve(voxels.size());
    for (const Density& d : voxels) coords.push_back(d.coord);
    PointBuckets index(coords, cutoff);
    std::vector<int> cand;

    auto word = [](double v) {
        TextStream s;
        s << v;
        return s.str();
    };
    std::vector<double> h_score(helices.size(), 0.0);
    for (std::size_t i = 0; i < helices.size(); ++i) {
        int score = 0, count = 0;
        for (const Coordinate& point : helices[i]) {
            index.candidates(point, cutoff, cand);
            for (int r : cand) {
                const Density& d = voxels[r];
                if (!(getDistance(d.coord, point) <= cutoff)) continue;
                string text = word(d.coord.x) + ", " + word(d.coord.y) + ", " + word(d.coord.z);
                out << std::setw(40) << text << std::setw(25) << d.h_vote_curveSkel << std::setw(20) << d.h_vote_eRatio
                    << std::setw(20) << d.h_vote_tensorThick << std::setw(20) << d.h_vote_localThick << std::setw(20)
                    << d.h_vote_density << std::setw(20) << d.hlx_score << endl;
                score += d.hlx_score;
                count += 1;
            }
        }
        h_score[i] = static_cast<double>(score) / count;
        out << endl;
        out << std::setw(10) << " Helix " << i + 1 << " score = " << h_score[i] << endl << endl << endl;
    }
    writeTextFile(HscoreFile, out.str());
}

void PrintAccuracy(const Map& helices, const Map& sheets, Protein pdb, string outputFile) {
    // Single-precision voxel sizes, as the header's float fields divide.
    const double apixX = helices.hdr.xlength / static_cast<float>(helices.hdr.mx);
    const double apixY = helices.hdr.ylength / static_cast<float>(helices.hdr.my);
    const double apixZ = helices.hdr.zlength / static_cast<float>(helices.hdr.mz);

    std::vector<Coordinate> helixpoints, sheetpoints;
    const int nx = helices.numRows(), ny = helices.numCols(), nz = helices.numSlcs();
    const bool sheetsCover = sheets.numRows() >= nx && sheets.numCols() >= ny && sheets.numSlcs() >= nz;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                Coordinate p;
                // Truncated toward zero as a conversion to int would, without its range limit.
                p.x = std::trunc(helices.hdr.xorigin + i * apixX);
                p.y = std::trunc(helices.hdr.yorigin + j * apixY);
                p.z = std::trunc(helices.hdr.zorigin + k * apixZ);
                if (helices.cube.at(i, j, k) > 0) helixpoints.push_back(p);
                else if ((sheetsCover || sheets.cube.inside(i, j, k)) && sheets.cube.at(i, j, k) > 0)
                    sheetpoints.push_back(p);
            }

    PointBuckets helixIndex(helixpoints, 3.0), sheetIndex(sheetpoints, 3.0);
    std::vector<int> cand;
    auto within = [&](const PointBuckets& index, const std::vector<Coordinate>& points, const Coordinate& c,
                      double d) {
        index.candidates(c, d, cand);
        for (int n : cand)
            if (getDistance(c, points[n]) <= d) return true;
        return false;
    };

    int hlxAA = 0, tpHLXAA = 0, fpHLXAA = 0, shtAA = 0, tpSHTAA = 0, fpSHTAA = 0;
    const int totalAA = pdb.numOfAA();
    for (int n = 0; n < totalAA; ++n) {
        pdb.setBBCenter(n, 'H');
        const AminoAcid& aa = pdb.AAs[n];
        if (aa.SStype == 'H') {
            ++hlxAA;
            if (within(helixIndex, helixpoints, aa.coord, 2.5)) ++tpHLXAA;
            if (within(sheetIndex, sheetpoints, aa.coord, 2.5)) ++fpSHTAA;
        } else if (aa.SStype == 'S') {
            ++shtAA;
            if (within(sheetIndex, sheetpoints, aa.coord, 3.0)) ++tpSHTAA;
            if (within(helixIndex, helixpoints, aa.coord, 3.0)) ++fpHLXAA;
        } else {
            if (within(helixIndex, helixpoints, aa.coord, 2.0)) ++fpHLXAA;
            if (within(sheetIndex, sheetpoints, aa.coord, 2.0)) ++fpSHTAA;
        }
    }

    auto report = [&](std::ostream& os) {
        os << "Total # of CAs in this protein= " << totalAA << endl << endl;
        os << "Total # of helix CAs in this protein= " << hlxAA << endl;
        os << "true-positive predicted helix CAs= " << tpHLXAA << endl;
        os << "missed helix CAs= " << hlxAA - tpHLXAA << endl;
        os << "false-positive predicted helix CAs= " << fpHLXAA << endl << endl;
        os << "Total # of sheet CAs in this protein= " << shtAA << endl;
        os << "true-positive predicted sheet CAs= " << tpSHTAA << endl;
        os << "missed sheet CAs= " << shtAA - tpSHTAA << endl;
        os << "false-positive predicted sheet CAs= " << fpSHTAA << endl << endl;
        os << "**********************************" << endl;
        os << "   Specificity of Helix= " << std::fixed << std::setprecision(2)
           << 100 - fpHLXAA * 100.0 / static_cast<double>(totalAA - hlxAA) << "%" << endl;
        os << "   Sensitivity of Helix= " << std::fixed << std::setprecision(2) << tpHLXAA * 100.0 / hlxAA << "%"
           << endl
           << endl;
        os << "   Specificity of Sheet= " << std::fixed << std::setprecision(2)
           << 100 - fpSHTAA * 100.0 / static_cast<double>(totalAA - shtAA) << "%" << endl;
        os << "   Sensitivity of Sheet= " << std::fixed << std::setprecision(2) << tpSHTAA * 100.0 / shtAA << "%"
           << endl;
        os << "**********************************" << endl;
    };
    report(cout);
    TextStream file;
    report(file);
    writeTextFile(outputFile, file.str());
}
