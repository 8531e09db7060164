// The density map: MRC header, voxel grid and the per-voxel analysis grids.
#ifndef QUORVANEL_MRC_H
#define QUORVANEL_MRC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "geometry.h"
#include "utilityfunctions.h"

// A dense 3-D grid stored contiguously with x varying fastest (the MRC file order),
// indexed g[x][y][z] like nested vectors, or g.at(x, y, z).
template <class T>
class Grid3 {
public:
    class Column {
    public:
        Column(T* p, std::size_t stride) : p_(p), stride_(stride) {}
        T& operator[](int z) const { return p_[stride_ * static_cast<std::size_t>(z)]; }
    private:
        T* p_;
        std::size_t stride_;
    };
    class Plane {
    public:
        Plane(T* p, std::size_t nx, std::size_t nxy) : p_(p), nx_(nx), nxy_(nxy) {}
        Column operator[](int y) const { return Column(p_ + nx_ * static_cast<std::size_t>(y), nxy_); }
        std::size_t size() const { return nxy_ / (nx_ ? nx_ : 1); }
    private:
        T* p_;
        std::size_t nx_;
        std::size_t nxy_;
    };
    class ConstColumn {
    public:
        ConstColumn(const T* p, std::size_t stride) : p_(p), stride_(stride) {}
        const T& operator[](int z) const { return p_[stride_ * static_cast<std::size_t>(z)]; }
    private:
        const T* p_;
        std::size_t stride_;
    };
    class ConstPlane {
    public:
        ConstPlane(const T* p, std::size_t nx, std::size_t nxy) : p_(p), nx_(nx), nxy_(nxy) {}
        ConstColumn operator[](int y) const { return ConstColumn(p_ + nx_ * static_cast<std::size_t>(y), nxy_); }
    private:
        const T* p_;
        std::size_t nx_;
        std::size_t nxy_;
    };

    Grid3() = default;

    int nx() const { return nx_; }
    int ny() const { return ny_; }
    int nz() const { return nz_; }
    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }

    std::size_t index(int x, int y, int z) const {
        return static_cast<std::size_t>(x) +
               static_cast<std::size_t>(nx_) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(ny_) * static_cast<std::size_t>(z));
    }
    bool inside(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < nx_ && y < ny_ && z < nz_;
    }
    T& at(int x, int y, int z) { return data_[index(x, y, z)]; }
    const T& at(int x, int y, int z) const { return data_[index(x, y, z)]; }

    Plane operator[](int x) { return Plane(data_.data() + x, static_cast<std::size_t>(nx_), plane()); }
    ConstPlane operator[](int x) const { return ConstPlane(data_.data() + x, static_cast<std::size_t>(nx_), plane()); }

    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }

    // Sizes the grid to nx × ny × nz: entries inside both the old and the new extents keep
    // their values, entries that are added get value.
    void resize(int nx, int ny, int nz, const T& value = T()) {
        if (nx < 0) nx = 0;
        if (ny < 0) ny = 0;
        if (nz < 0) nz = 0;
        if (nx == nx_ && ny == ny_ && nz == nz_) return;
        std::size_t total = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
        if (data_.empty()) {
            data_.assign(total, value);
        } else {
            std::vector<T> next(total, value);
            int cx = nx < nx_ ? nx : nx_, cy = ny < ny_ ? ny : ny_, cz = nz < nz_ ? nz : nz_;
            for (int z = 0; z < cz; ++z)
                for (int y = 0; y < cy; ++y)
                    for (int x = 0; x < cx; ++x)
                        next[static_cast<std::size_t>(x) + static_cast<std::size_t>(nx) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(ny) * static_cast<std::size_t>(z))] = at(x, y, z);
            data_.swap(next);
        }
        nx_ = nx;
        ny_ = ny;
        nz_ = nz;
    }
    void assign(int nx, int ny, int nz, const T& value) {
        clear();
        resize(nx, ny, nz, value);
    }
    void clear() {
        std::vector<T>().swap(data_);
        nx_ = ny_ = nz_ = 0;
    }

private:
    std::size_t plane() const { return static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_); }
    std::vector<T> data_;
    int nx_ = 0;
    int ny_ = 0;
    int nz_ = 0;
};

// --- voxel analyses: record grids
// A grid that holds records only for the voxels given one: a dense index into a compact list.
// A voxel without a record reads as the fill record (the default record unless set otherwise),
// so a build stores only the voxels whose result differs from it: the positive interior voxels
// of the tensor and thickness grids, the voxels with a gradient.
template <class T>
class SparseGrid3 {
public:
    SparseGrid3() = default;

    const T& fill() const { return fill_; }
    void setFill(const T& fill) { fill_ = fill; }

    int nx() const { return index_.nx(); }
    int ny() const { return index_.ny(); }
    int nz() const { return index_.nz(); }
    bool inside(int x, int y, int z) const { return index_.inside(x, y, z); }
    // Number of records made.
    std::size_t count() const { return records_.size(); }

    // The voxel's record, or the fill record when it has none.
    const T& at(int x, int y, int z) const {
        int32_t i = index_.at(x, y, z);
        return i < 0 ? fill_ : records_[static_cast<std::size_t>(i)];
    }
    // The position of the voxel's record in the order records were made (stable for the life
    // of the grid), or -1 when it has none.
    long recordIndex(int x, int y, int z) const { return index_.at(x, y, z); }
    // The voxel's record, or nullptr when it has none.
    T* find(int x, int y, int z) {
        int32_t i = index_.at(x, y, z);
        return i < 0 ? nullptr : &records_[static_cast<std::size_t>(i)];
    }
    const T* find(int x, int y, int z) const {
        int32_t i = index_.at(x, y, z);
        return i < 0 ? nullptr : &records_[static_cast<std::size_t>(i)];
    }
    // The voxel's record, made from the default record when it has none. Like a vector's
    // elements, records move when one is added: hold no reference across ensure().
    T& ensure(int x, int y, int z) {
        int32_t& i = index_.at(x, y, z);
        if (i < 0) {
            if (records_.size() >= static_cast<std::size_t>(INT32_MAX)) tooManyRecords();
            i = static_cast<int32_t>(records_.size());
            records_.push_back(T());
        }
        return records_[static_cast<std::size_t>(i)];
    }

    // Sizes the grid; voxels inside both the old and the new extents keep their records.
    void resize(int nx, int ny, int nz) { index_.resize(nx, ny, nz, -1); }
    void reserve(std::size_t records) { records_.reserve(records); }
    void clear() {
        index_.clear();
        std::vector<T>().swap(records_);
    }

private:
    [[noreturn]] static void tooManyRecords();

    Grid3<int32_t> index_;  // -1: no record
    std::vector<T> records_;
    T fill_{};
};

template <class T>
void SparseGrid3<T>::tooManyRecords() {
    std::fputs("A voxel record grid cannot hold more than 2147483647 records, force quit!\n", stdout);
    std::exit(1);
}

// The 1024-byte MRC header, held exactly as stored in the file.
struct MRC_HEADER {
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t nz = 0;
    int32_t mode = 2;
    int32_t nxstart = 0;
    int32_t nystart = 0;
    int32_t nzstart = 0;
    int32_t mx = 0;
    int32_t my = 0;
    int32_t mz = 0;
    float xlength = 0.0f;
    float ylength = 0.0f;
    float zlength = 0.0f;
    float alpha = 0.0f;
    float beta = 0.0f;
    float gamma = 0.0f;
    int32_t mapc = 0;
    int32_t mapr = 0;
    int32_t maps = 0;
    float amin = 0.0f;
    float amax = 0.0f;
    float amean = 0.0f;
    int32_t ispg = 0;
    int32_t nsymbt = 0;
    // Never read by the system; zeroed so a default header is written deterministically.
    int32_t extra[25] = {};
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    float zorigin = 0.0f;
    char map[4] = {};
    int32_t machineStamp = 0;
    float rms = 0.0f;
    int32_t nlabl = 0;
    char label[10][80] = {};
};

static_assert(sizeof(MRC_HEADER) == 1024, "the MRC header is 1024 bytes");
static_assert(offsetof(MRC_HEADER, mode) == 12, "MRC header layout");
static_assert(offsetof(MRC_HEADER, nxstart) == 16, "MRC header layout");
static_assert(offsetof(MRC_HEADER, mx) == 28, "MRC header layout");
static_assert(offsetof(MRC_HEADER, xlength) == 40, "MRC header layout");
static_assert(offsetof(MRC_HEADER, alpha) == 52, "MRC header layout");
static_assert(offsetof(MRC_HEADER, mapc) == 64, "MRC header layout");
static_assert(offsetof(MRC_HEADER, amin) == 76, "MRC header layout");
static_assert(offsetof(MRC_HEADER, amax) == 80, "MRC header layout");
static_assert(offsetof(MRC_HEADER, amean) == 84, "MRC header layout");
static_assert(offsetof(MRC_HEADER, ispg) == 88, "MRC header layout");
static_assert(offsetof(MRC_HEADER, nsymbt) == 92, "MRC header layout");
static_assert(offsetof(MRC_HEADER, extra) == 96, "MRC header layout");
static_assert(offsetof(MRC_HEADER, xorigin) == 196, "MRC header layout");
static_assert(offsetof(MRC_HEADER, map) == 208, "MRC header layout");
static_assert(offsetof(MRC_HEADER, machineStamp) == 212, "MRC header layout");
static_assert(offsetof(MRC_HEADER, rms) == 216, "MRC header layout");
static_assert(offsetof(MRC_HEADER, nlabl) == 220, "MRC header layout");
static_assert(offsetof(MRC_HEADER, label) == 224, "MRC header layout");

// Per-voxel analysis records.
struct Gradient {
    double dx = 0;
    double dy = 0;
    double dz = 0;
    double da = 0;
};

// The structure tensor of one voxel with its eigen-decomposition; fixed arrays, never per-voxel
// heap blocks. Evector[r] is the unit eigenvector of Evalue[r] (not sorted).
struct Tensor {
    double Hmatrix[3][3] = {};
    double Evalue[3] = {};
    double Evector[3][3] = {};
};

struct Thickness {
    double t1 = 0;
    double t2 = 0;
    double t3 = 0;
};

struct Position {
    int x = 0;
    int y = 0;
    int z = 0;
};

struct Node {
    Position pos;
    double density = 0;
    bool traveled = false;
    bool isHlxEnd = false;
};

// --- local density peaks near sticks
// A voxel's vote count and its position in Å.
struct peakCell {
    double peak = 0;
    Coordinate pnt;
};
// Orders cells by votes, so a max-priority queue yields the most voted first.
inline bool operator<(const peakCell& a, const peakCell& b) { return a.peak < b.peak; }

// Where Map::cleanVxls reads the characters it waits for: standard input unless a stream is
// set (nullptr restores standard input). End of input ends the wait.
void setMapKeyInput(std::istream* in);

class Map {
public:
    MRC_HEADER hdr;
    double apixX = 0;
    double apixY = 0;
    double apixZ = 0;
    Grid3<float> cube;
    // Records only where the gradient differs from that of a flat neighbourhood, grad.fill().
    SparseGrid3<Gradient> grad;
    // Records only for the voxels that get a decomposition and thicknesses: positive, at least
    // four voxels from every face. tens.at(x, y, z).Evalue[k] and thick.at(x, y, z).t1 read any
    // voxel; one without a record reads zeros. Hmatrix is kept for those voxels only.
    SparseGrid3<Tensor> tens;
    SparseGrid3<Thickness> thick;
    Grid3<double> dt;  // distance in voxels to the nearest voxel that is not positive
    Grid3<double> dr;  // dt on the distance ridge, 0 elsewhere
    Grid3<Node> node;

    // --- map object and MRC format
    void read(std::string mrcFname);
    // Writes the header as held and the voxels; a file that cannot be created or fully written
    // ends the run with status 1 and is not left behind.
    void write(std::string outFileName);
    // Sets amin, amax, amean and rms (the standard deviation from the mean) from the voxels,
    // accumulated in double in voxel order, the zero voxels' share of the spread added as their
    // count times the squared mean; no other header field changes.
    void setStatistics();
    void printInfo();
    void setApix();
    void createCube(short nX, short nY, short nZ);
    short numRows() const { return static_cast<short>(cube.nx()); }
    short numCols() const { return static_cast<short>(cube.nx() > 0 ? cube.ny() : 0); }
    short numSlcs() const { return static_cast<short>(cube.nx() > 0 && cube.ny() > 0 ? cube.nz() : 0); }

    // --- local density peaks near sticks
    // Sticks are point lists in Å; sIndx and eIndx are grid indices. traceDensity and localPeaks
    // search the voxels that a chain of nAA residues (3.8 Å each) could pass between them.
    void cleanVxls(std::vector<std::vector<Coordinate>> ssEdges, double radius);
    void traceDensity(Coordinate sIndx, Coordinate eIndx, short nAA, std::vector<Coordinate>& pnts);
    // Most voted first; votes tied keep grid order (x outermost).
    void localPeaks(Coordinate sIndx, Coordinate eIndx, short nAA, std::vector<Coordinate>& peaks, double prcntg);
    void localPeaksMap(std::vector<Coordinate>& pnts, std::vector<std::vector<Coordinate>> ssEdges, double radius,
                       double peakTHRg);
    // --- voxel groups
    // A group is a list of node copies in the depth-first pre-order of its growth: neighbours are
    // tried with the x offset outermost and the z offset innermost, and growth goes on from each new
    // node before the current node's remaining neighbours. Neighbours outside the grid are empty.

    // Grid distance between two nodes, in voxels.
    static double dist(Node n1, Node n2);
    // Sizes `node` to the grid and fills the nodes of the positive voxels.
    void buildNodeGrid();
    // Growth over `node` from d: face neighbours (6) or all 26 neighbours; every node taken is
    // marked traveled and its copy, taken before the mark, appended to group.
    void AddNearbyNodes(Node d, std::vector<Node>& group);
    void AddNearbyHLXNodes(Node d, std::vector<Node>& group);
    // The grouping pass: every untraveled positive voxel off the outer layer (z outermost, x
    // innermost) seeds a group that grows face-connected or fully connected. Gives the groups of
    // the node grid's pass without building it (`node` is left as it is).
    std::vector<std::vector<Node>> voxelGroups(bool fullyConnected) const;
    // Clears every face-connected group shorter than minLength Å or smaller than minSize Å³.
    void deleteSmallVxlGroup(double minLength, double minSize);
    // Prints the number of face-connected groups; the arguments are not used.
    void Output_SHT(std::string outDirName, std::string pdbID);
    // Index of the first node nearest to End but not at its position; 999 when there is none.
    static int findClosestNodeInHLX(const std::vector<Node>& Cluster, Node End);
    // Largest squared grid distance between two nodes of a group; 0 below two nodes.
    static long long maxSquaredDistance(const std::vector<Node>& group);
    // The first pair j < k (j outer) at the group's largest distance; false below two nodes.
    static bool firstFarthestPair(const std::vector<Node>& group, int& j, int& k);

    // --- voxel-value filters
    void normalize();
    void filterize(double threshold);
    void gauss_smooth();
    void update_hdrInfo();
    void LocalPeakFilter(int divider);

    // --- gradient, structure tensor and directional thickness
    void buildGradient(int fast);
    void buildTensor();
    void buildThickness(double threshold);

    // --- distance transform, distance ridge and local thickness
    void EDT();
    void DR();
    std::vector<std::vector<int>> createTemplate(std::vector<int> distSqValues);
    std::vector<int> scanCube(int dx, int dy, int dz, std::vector<int> distSqValues);
    // Diameter in Å of the largest ridge ball near the voxel that strictly contains it. The
    // search is cached for voxels with a tensor record (those the voting asks about) until the
    // next DR(); after writing dr or rebuilding tens by other means, call clearLocalThickness().
    double LocalThickness(int x, int y, int z);
    void clearLocalThickness();

    // --- helix axes
    // Helix axes, in Å, of the map's fully connected voxel groups: each axis is written as the
    // stick outDirName + pdbID + "_HLX" n ".pdb" and all of them as "_helixSticks.txt"; then every
    // axis is split where it turns sharply, the pieces written as "_HLX" n "_" k ".pdb" and all final
    // axes as "_helixSticks2.txt". helices receives the axes before splitting. Voxel values are only
    // read; the voxel sizes are set from the header and `node` is left empty. A file that cannot be
    // written whole ends the run with status 1 and leaves no file of that name. A stick whose
    // numbers the PDB writer refuses (a point outside -999.999 to 9999.999 Å) is left out with the
    // writer's report and no file, and the rest goes on; axisFilesLeftOut, when given, receives how
    // many stick files were left out so.
#ifdef _WIN32
    void Output_HLX(std::string outDirName, std::string pdbID, std::vector<std::vector<Coordinate>>& helices,
                    int* axisFilesLeftOut = nullptr);
#else
    // newHelices receives the number of axes that splitting added.
    void Output_HLX(std::string outDirName, std::string pdbID, std::vector<std::vector<Coordinate>>& helices,
                    int& newHelices, int* axisFilesLeftOut = nullptr);
#endif
    // Output_HLX of either build, windowsBuild choosing the Windows wording of the split message;
    // returns the number of axes that splitting added.
    int helixAxes(const std::string& outDirName, const std::string& pdbID,
                  std::vector<std::vector<Coordinate>>& helices, bool windowsBuild, int* axisFilesLeftOut = nullptr);
    // Walks one group's points (cluster centroids, then its end positions) into straight axes of
    // two points or more, appended to axes in walk order.
    static void linearSegments(std::vector<Coordinate> P, std::vector<std::vector<Coordinate>>& axes);
    // The pieces of an axis cut where two legs, one apart, turn by 80° or more: each piece ends at
    // the point where the next one starts. An axis without such a turn is its only piece.
    static std::vector<std::vector<Coordinate>> splitAxis(std::vector<Coordinate> axis);
    // A helix stick list: one line per point with the axis number (from 1), an empty line after
    // each axis, then an empty line and the count of axes; written through writeTextFile. Every
    // point line begins with a blank, even when x fills its twelve columns: the stick readers take
    // only such lines.
    static void writeHelixSticks(const std::string& fileName, const std::vector<std::vector<Coordinate>>& axes);

private:
    short slcLen = 0;
    short sizeOfVxl = 0;

    // --- local thickness cache
    double ridgeMax();                     // the largest dr value, scanned once per cache
    std::vector<double> localThickCache;   // search maximum per tensor record; -1 until computed
    double ridgeMaxValue = 0;
    bool ridgeMaxKnown = false;
};

#endif
