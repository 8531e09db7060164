#include "MRC.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "jacobi.h"
#include "utilityfunctions.h"

using std::cout;
using std::endl;
using std::string;

namespace {

const char* const kReadFrame =
    "============================== in MRC::read (string) ==========================";
const char* const kWriteFrame =
    "============================= in MRC::write (string) ==========================";

bool countOk(int32_t n) { return n > 0 && n <= 1999; }

int32_t byteSwapped(int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
    int32_t r;
    std::memcpy(&r, &u, 4);
    return r;
}

const OutputKind kMapOutput = {kWriteFrame, "Map"};

}  // namespace

void Map::read(string mrcFname) {
    // A folder may open like a file and then read as an empty, strange header.
    if (isDirectory(mrcFname))
        failFramed(kReadFrame, "Can't open given Map file ( " + mrcFname + " ): it is a directory. ");
    // Its size is measured before it is read: a pipe or a device has none to measure.
    if (isSpecialFile(mrcFname))
        failFramed(kReadFrame, "Can't open given Map file ( " + mrcFname + " ): it is not a regular file. ");
    std::ifstream in(mrcFname.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) failFramed(kReadFrame, "Can't open given Map file ( " + mrcFname + " ). ");

    in.seekg(0, std::ios::end);
    const unsigned long long fileSize = static_cast<unsigned long long>(static_cast<std::streamoff>(in.tellg()));
    in.seekg(0, std::ios::beg);
    if (fileSize < sizeof(MRC_HEADER)) {
        TextStream m;
        m << "The Map file ( " << mrcFname << " ) is only " << fileSize
          << " bytes long, shorter than the 1024-byte MRC header. ";
        failFramed(kReadFrame, m.str());
    }

    MRC_HEADER h;
    in.read(reinterpret_cast<char*>(&h), sizeof(MRC_HEADER));

    // Big-endian files would be read as garbage: refuse them outright.
    const unsigned char* stamp = reinterpret_cast<const unsigned char*>(&h.machineStamp);
    const bool countsValid = countOk(h.nx) && countOk(h.ny) && countOk(h.nz);
    const bool swappedValid = countOk(byteSwapped(h.nx)) && countOk(byteSwapped(h.ny)) && countOk(byteSwapped(h.nz));
    if ((stamp[0] == 0x11 && stamp[1] == 0x11) || (!countsValid && swappedValid))
        failFramed(kReadFrame, "The Map file ( " + mrcFname +
                                   " ) is stored big-endian; only little-endian MRC files can be read. ");

    const int32_t headerCount[3] = {h.nx, h.ny, h.nz};
    for (int d = 0; d < 3; ++d)
        if (headerCount[d] <= 0) {
            const char axisName = static_cast<char>('x' + d);
            TextStream m;
            m << "The Map file ( " << mrcFname << " ) has no voxels along " << axisName << " ( n" << axisName
              << " = " << headerCount[d] << " ). ";
            failFramed(kReadFrame, m.str());
        }
    if (!countsValid) {
        TextStream m;
        m << "Strange header of the file. One of (nx,ny,nz) exceeds MAXLEN ( " << 2000 << " ).";
        failFramed(kReadFrame, m.str());
    }

    if (h.mode != 2) {
        TextStream m;
        m << "The Map file ( " << mrcFname << " ) has data mode " << h.mode
          << "; only mode 2 (32-bit float voxels) can be read. ";
        failFramed(kReadFrame, m.str());
    }

    // Axis order: all three unset reads as columns x, rows y, sections z.
    int axis[3] = {h.mapc, h.mapr, h.maps};
    if (axis[0] == 0 && axis[1] == 0 && axis[2] == 0) {
        axis[0] = 1;
        axis[1] = 2;
        axis[2] = 3;
    }
    {
        bool seen[4] = {false, false, false, false};
        bool ok = true;
        for (int a : axis) {
            if (a < 1 || a > 3 || seen[a]) ok = false;
            else seen[a] = true;
        }
        if (!ok) {
            TextStream m;
            m << "The Map file ( " << mrcFname << " ) has the axis order ( mapc, mapr, maps ) = ( " << h.mapc << ", "
              << h.mapr << ", " << h.maps << " ); it must be a permutation of 1, 2, 3. ";
            failFramed(kReadFrame, m.str());
        }
    }

    if (h.nsymbt < 0) {
        TextStream m;
        m << "The Map file ( " << mrcFname << " ) gives a negative extended header size ( nsymbt = " << h.nsymbt
          << " ). ";
        failFramed(kReadFrame, m.str());
    }

    const unsigned long long voxels = static_cast<unsigned long long>(h.nx) * static_cast<unsigned long long>(h.ny) *
                                      static_cast<unsigned long long>(h.nz);
    const unsigned long long dataStart = sizeof(MRC_HEADER) + static_cast<unsigned long long>(h.nsymbt);
    const unsigned long long needed = dataStart + 4ULL * voxels;
    if (fileSize < needed) {
        TextStream m;
        m << "The Map file ( " << mrcFname << " ) is too short: it is " << fileSize << " bytes long, but its header ("
          << dataStart << " bytes) and " << h.nx << " x " << h.ny << " x " << h.nz << " voxels of 4 bytes need "
          << needed << " bytes. ";
        failFramed(kReadFrame, m.str());
    }

    // Counts along x, y and z of the map in memory (x fastest).
    int count[3], start[3];
    const int32_t fileCount[3] = {h.nx, h.ny, h.nz};
    const int32_t fileStart[3] = {h.nxstart, h.nystart, h.nzstart};
    for (int d = 0; d < 3; ++d) {
        count[axis[d] - 1] = fileCount[d];
        start[axis[d] - 1] = fileStart[d];
    }
    const bool permuted = !(axis[0] == 1 && axis[1] == 2 && axis[2] == 3);

    std::vector<float> fileOrder;
    try {
        cube.clear();
        if (permuted) fileOrder.resize(static_cast<std::size_t>(voxels));
    } catch (const std::bad_alloc&) {
        fileOrder.clear();
    }
    hdr = h;
    hdr.nsymbt = 0;  // the extended header is skipped, so the map held has none
    if (permuted) {
        hdr.nx = count[0];
        hdr.ny = count[1];
        hdr.nz = count[2];
        hdr.nxstart = start[0];
        hdr.nystart = start[1];
        hdr.nzstart = start[2];
        hdr.mapc = 1;
        hdr.mapr = 2;
        hdr.maps = 3;
    }
    setApix();
    try {
        createCube(static_cast<short>(hdr.nx), static_cast<short>(hdr.ny), static_cast<short>(hdr.nz));
        if (permuted && fileOrder.size() != voxels) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        TextStream m;
        m << "Not enough memory to hold the Map file ( " << mrcFname << " ) of " << h.nx << " x " << h.ny << " x "
          << h.nz << " voxels. ";
        failFramed(kReadFrame, m.str());
    }

    in.seekg(static_cast<std::streamoff>(dataStart), std::ios::beg);
    char* target = reinterpret_cast<char*>(permuted ? fileOrder.data() : cube.data());
    in.read(target, static_cast<std::streamsize>(4ULL * voxels));
    if (static_cast<unsigned long long>(in.gcount()) != 4ULL * voxels) {
        TextStream m;
        m << "The Map file ( " << mrcFname << " ) ended before all " << voxels << " voxels were read. ";
        failFramed(kReadFrame, m.str());
    }
    if (permuted) {
        std::size_t n = 0;
        int idx[3];
        for (int s = 0; s < h.nz; ++s)
            for (int r = 0; r < h.ny; ++r)
                for (int c = 0; c < h.nx; ++c) {
                    idx[axis[0] - 1] = c;
                    idx[axis[1] - 1] = r;
                    idx[axis[2] - 1] = s;
                    cube.at(idx[0], idx[1], idx[2]) = fileOrder[n++];
                }
    }
}

void Map::write(string outFileName) {
    const std::size_t voxels = static_cast<std::size_t>(numRows()) * static_cast<std::size_t>(numCols()) *
                               static_cast<std::size_t>(numSlcs());
    // The grid is held x fastest, then y, then z: exactly the file's voxel order.
    writeChecked(kMapOutput, outFileName, true, {{&hdr, sizeof(MRC_HEADER)}, {cube.data(), 4 * voxels}});
}

namespace {

// Whether the len voxels from v on are all ±0, told from their bits (a loop that vectorises).
bool allZero(const float* v, std::size_t len) {
    uint32_t any = 0;
    for (std::size_t k = 0; k < len; ++k) {
        uint32_t b;
        std::memcpy(&b, v + k, 4);
        any |= b;
    }
    return (any & 0x7fffffffu) == 0;
}

}  // namespace

void Map::setStatistics() {
    const std::size_t n = cube.size();
    if (n == 0) return;
    const float* v = cube.data();
    // Zero voxels, most of an output map, add nothing to the sum and the same square to the
    // spread: they are counted rather than accumulated, and runs of them skipped. NaN voxels
    // bound nothing.
    const std::size_t kBlock = 64;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
    std::size_t zeros = 0;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t len = std::min(kBlock, n - start);
        if (allZero(v + start, len)) {
            zeros += len;
            continue;
        }
        for (std::size_t i = start; i < start + len; ++i) {
            if (v[i] == 0) {
                ++zeros;
                continue;
            }
            const double d = v[i];
            if (d < lo) lo = d;
            if (d > hi) hi = d;
            sum += d;
        }
    }
    if (zeros > 0) {
        if (0.0 < lo) lo = 0.0;
        if (0.0 > hi) hi = 0.0;
    }
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t len = std::min(kBlock, n - start);
        if (allZero(v + start, len)) continue;
        for (std::size_t i = start; i < start + len; ++i) {
            if (v[i] == 0) continue;
            const double d = v[i] - mean;
            squares += d * d;
        }
    }
    squares += static_cast<double>(zeros) * (mean * mean);
    hdr.amin = static_cast<float>(lo);
    hdr.amax = static_cast<float>(hi);
    hdr.amean = static_cast<float>(mean);
    hdr.rms = static_cast<float>(std::sqrt(squares / static_cast<double>(n)));
}

void Map::printInfo() {
    cout << endl;
    cout << "\t\t=================== Cryo-EM Info =======================" << endl;
    cout << "\t\tn? : " << hdr.nx << " " << hdr.ny << " " << hdr.nz << endl;
    cout << "\t\tn?start : " << hdr.nxstart << " " << hdr.nystart << " " << hdr.nzstart << endl;
    cout << "\t\t# intervals : " << hdr.mx << " " << hdr.my << " " << hdr.mz << endl;
    cout << "\t\tlength : " << hdr.xlength << " " << hdr.ylength << " " << hdr.zlength << endl;
    cout << "\t\tmap? : " << hdr.mapc << " " << hdr.mapr << " " << hdr.maps << endl;
    cout << "\t\torigin : " << hdr.xorigin << " " << hdr.yorigin << " " << hdr.zorigin << endl;
    cout << "\t\tapixX: " << apixX << " , apixY: " << apixY << " , apixZ: " << apixZ << endl;
    cout << "\t\t=========================================================" << endl;
    cout << endl;
}

void Map::setApix() {
    apixX = static_cast<double>(hdr.xlength) / static_cast<double>(hdr.mx);
    apixY = static_cast<double>(hdr.ylength) / static_cast<double>(hdr.my);
    apixZ = static_cast<double>(hdr.zlength) / static_cast<double>(hdr.mz);
}

void Map::createCube(short nX, short nY, short nZ) {
    slcLen = static_cast<short>(nX * nY);
    cube.resize(nX, nY, nZ, 0.0f);
    sizeOfVxl = 4;
}

// --- local density peaks near sticks

namespace {

std::istream* mapKeyInput = nullptr;

// Waits for n characters, or for the end of input.
void waitForKeys(int n) {
    std::istream& in = mapKeyInput != nullptr ? *mapKeyInput : std::cin;
    cout.flush();
    for (int i = 0; i < n; ++i)
        if (in.get() == std::char_traits<char>::eof()) break;
}

Coordinate gridPoint(double x, double y, double z) {
    Coordinate c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

Coordinate shifted(const Coordinate& p, const Coordinate& o) { return gridPoint(p.x + o.x, p.y + o.y, p.z + o.z); }

// First grid index at or above v (clamped to [0, n]); NaN gives 0.
int firstIndexFrom(double v, int n) {
    if (!(v > 0)) return 0;
    if (v >= n) return n;
    return static_cast<int>(std::ceil(v));
}

// One past the last grid index at or below v (clamped to [0, n]); NaN gives n.
int endIndexTo(double v, int n) {
    if (!(v < n)) return n;
    if (v < 0) return 0;
    return static_cast<int>(std::floor(v)) + 1;
}

// The grid box around points, widened by margin on every side, as half-open index ranges.
struct Box {
    int lo[3];
    int hi[3];
};

Box boxAround(const std::vector<Coordinate>& pts, double margin, const int n[3]) {
    // A point with a NaN coordinate is at a NaN distance from everything and never near.
    double mn[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, mx[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool any = false;
    for (const Coordinate& p : pts) {
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) continue;
        any = true;
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < mn[a]) mn[a] = c[a];
            if (c[a] > mx[a]) mx[a] = c[a];
        }
    }
    Box b;
    for (int a = 0; a < 3; ++a) {
        b.lo[a] = any ? firstIndexFrom(mn[a] - margin, n[a]) : 0;
        b.hi[a] = any ? endIndexTo(mx[a] + margin, n[a]) : 0;
    }
    return b;
}

bool inBox(const Box& b, int x, int y, int z) {
    return x >= b.lo[0] && x < b.hi[0] && y >= b.lo[1] && y < b.hi[1] && z >= b.lo[2] && z < b.hi[2];
}

struct Offset {
    int i, j, k;
};

}  // namespace

void setMapKeyInput(std::istream* in) { mapKeyInput = in; }

void Map::traceDensity(Coordinate sIndx, Coordinate eIndx, short nAA, std::vector<Coordinate>& pnts) {
    setApix();
    const double straightDist = getDistance(sIndx, eIndx);
    const double seqDist = nAA * 3.8;
    if (seqDist - apixX * straightDist < 0) return;

    const int nX = cube.nx(), nY = cube.ny(), nZ = cube.nz();
    for (int ix = 1; ix < nX - 1; ix += 3)
        for (int iy = 1; iy < nY - 1; iy += 3)
            for (int iz = 1; iz < nZ - 1; iz += 3) {
                const Coordinate p = gridPoint(ix, iy, iz);
                if (!(seqDist > apixX * getDistance(sIndx, p) + apixX * getDistance(p, eIndx))) continue;
                double localMax = -9999.0;
                Coordinate pnt;
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j)
                        for (int k = -1; k <= 1; ++k) {
                            const double v = cube.at(ix + i, iy + j, iz + k);
                            if (v > 0 && v > localMax) {
                                localMax = v;
                                pnt.x = hdr.xorigin + apixX * (ix + i);
                                pnt.y = hdr.yorigin + apixY * (iy + j);
                                pnt.z = hdr.zorigin + apixZ * (iz + k);
                            }
                        }
                if (localMax > -9999.0) pnts.push_back(pnt);
            }
}

void Map::localPeaks(Coordinate sIndx, Coordinate eIndx, short nAA, std::vector<Coordinate>& peaks, double prcntg) {
    setApix();
    const double straightDist = getDistance(sIndx, eIndx);
    const double seqDist = nAA * 3.8;
    if (seqDist - apixX * straightDist < 0) return;

    const double sphereR = 3.0 * apixX;
    const int sphereVxl = static_cast<int>(1.5 * apixX + sphereR);

    // The distance between two grid points depends only on their integer offset, so the sphere
    // is listed once, in window order (i outermost), keeping the order of the sums.
    std::vector<Offset> sphere;
    const Coordinate zero;
    for (int i = -sphereVxl; i <= sphereVxl; ++i)
        for (int j = -sphereVxl; j <= sphereVxl; ++j)
            for (int k = -sphereVxl; k <= sphereVxl; ++k)
                if (sphereR >= apixX * getDistance(zero, gridPoint(i, j, k))) sphere.push_back(Offset{i, j, k});

    const int nX = cube.nx(), nY = cube.ny(), nZ = cube.nz();
    std::vector<short> lCntrs(cube.size(), 0);
    const float* vox = cube.data();

    // Each voxel's votes do not depend on the order in which the voters are visited.
    for (int iz = 0; iz < nZ; ++iz)
        for (int iy = 0; iy < nY; ++iy)
            for (int ix = 0; ix < nX; ++ix) {
                const Coordinate p = gridPoint(ix, iy, iz);
                if (!(seqDist > apixX * getDistance(sIndx, p) + apixX * getDistance(p, eIndx))) continue;
                const bool interior = ix >= sphereVxl && iy >= sphereVxl && iz >= sphereVxl && ix + sphereVxl < nX &&
                                      iy + sphereVxl < nY && iz + sphereVxl < nZ;
                double avgD = 0;
                int cntr = 1;
                for (const Offset& o : sphere) {
                    const int qx = ix + o.i, qy = iy + o.j, qz = iz + o.k;
                    if (!interior && !cube.inside(qx, qy, qz)) continue;
                    const float v = vox[cube.index(qx, qy, qz)];
                    if (v > 0) {
                        avgD += v;
                        ++cntr;
                    }
                }
                avgD = avgD / cntr;
                for (const Offset& o : sphere) {
                    const int qx = ix + o.i, qy = iy + o.j, qz = iz + o.k;
                    if (!interior && !cube.inside(qx, qy, qz)) continue;
                    const std::size_t q = cube.index(qx, qy, qz);
                    if (vox[q] > avgD) ++lCntrs[q];
                }
            }

    std::vector<peakCell> cells;
    for (int ix = 0; ix < nX; ++ix)
        for (int iy = 0; iy < nY; ++iy)
            for (int iz = 0; iz < nZ; ++iz) {
                const short votes = lCntrs[cube.index(ix, iy, iz)];
                if (votes < 1) continue;
                peakCell c;
                c.peak = votes;
                c.pnt.x = hdr.xorigin + apixX * ix;
                c.pnt.y = hdr.yorigin + apixY * iy;
                c.pnt.z = hdr.zorigin + apixZ * iz;
                cells.push_back(c);
            }
    // Most votes first; a stable order keeps ties in grid order on every platform.
    std::stable_sort(cells.begin(), cells.end(), [](const peakCell& a, const peakCell& b) { return b < a; });

    // Taken in full width: a 16-bit count would wrap beyond 32767 peaks.
    const double wanted = static_cast<double>(cells.size()) * prcntg;
    std::size_t nPeaks = 0;
    if (wanted >= static_cast<double>(cells.size())) nPeaks = cells.size();
    else if (wanted >= 1) nPeaks = static_cast<std::size_t>(wanted);

    peaks.clear();
    for (std::size_t i = 0; i < nPeaks; ++i) peaks.push_back(cells[i].pnt);
}

void Map::cleanVxls(std::vector<std::vector<Coordinate>> ssEdges, double radius) {
    setApix();
    for (std::vector<Coordinate>& stick : ssEdges)
        for (Coordinate& pt : stick) {
            pt.x /= apixX;
            pt.y /= apixY;
            pt.z /= apixZ;
        }
    const Coordinate o = gridPoint(-hdr.xorigin / apixX, -hdr.yorigin / apixY, -hdr.zorigin / apixZ);
    const double r = radius / apixX + 0.5;

    cout << "Deleting density around Sticks...";
    cout << "Radius= " << r - 0.5 << " in PDB= " << (r - 0.5) * apixX << endl;

    const int n[3] = {cube.nx(), cube.ny(), cube.nz()};
    const std::size_t nSticks = ssEdges.size();
    // Every stick in grid units, and the box outside which none of its points is within r.
    std::vector<std::vector<Coordinate>> inGrid(nSticks);
    std::vector<Box> near(nSticks);
    for (std::size_t e = 0; e < nSticks; ++e) {
        for (const Coordinate& pt : ssEdges[e]) inGrid[e].push_back(shifted(pt, o));
        if (!inGrid[e].empty()) near[e] = boxAround(inGrid[e], r + 1.0, n);
    }

    for (std::size_t e = 0; e < nSticks; ++e) {
        const std::vector<Coordinate>& E = ssEdges[e];
        const int last = static_cast<int>(E.size()) - 1;
        if (last < 0) continue;

        int startIndx = -1, endIndx = -1;
        for (int j = 1; j <= last && startIndx < 0; ++j)
            if (getDistance(E[j], E[0]) > r - 1.0) startIndx = j;
        for (int j = last - 1; j >= 0 && endIndx < 0; --j)
            if (getDistance(E[j], E[last]) > r - 1.0) endIndx = j;
        // A stick with an end index not found is a short stick too (r may be negative).
        if (3.0 * r > getDistance(E[last], E[0]) || startIndx < 0 || endIndx < 0) {
            startIndx = 0;
            endIndx = last;
        }

        std::vector<Coordinate> stkSegments;
        stkSegments.push_back(shifted(E[startIndx], o));
        if (endIndx - startIndx > 3) {
            // Counted from the stick's first point, not from startIndx.
            const int nSegments = (endIndx - startIndx) / 4;
            stkSegments.push_back(shifted(E[nSegments], o));
            stkSegments.push_back(shifted(E[2 * nSegments], o));
            if (3 * nSegments < endIndx) stkSegments.push_back(shifted(E[3 * nSegments], o));
            if (4 * nSegments < endIndx) stkSegments.push_back(shifted(E[4 * nSegments], o));
        }
        stkSegments.push_back(shifted(E[endIndx], o));

        // Voxels outside this box are more than r from every segment; zeroing does not depend on
        // the order in which voxels are visited.
        const Box box = boxAround(stkSegments, r + 1.0, n);
        for (int z = box.lo[2]; z < box.hi[2]; ++z)
            for (int y = box.lo[1]; y < box.hi[1]; ++y)
                for (int x = box.lo[0]; x < box.hi[0]; ++x) {
                    float& value = cube.at(x, y, z);
                    if (!(value > 0)) continue;
                    const Coordinate v = gridPoint(x, y, z);
                    bool nearStick = false;
                    for (std::size_t s = 0; s + 1 < stkSegments.size() && !nearStick; ++s)
                        nearStick = getDistLineSegPoint(stkSegments[s], stkSegments[s + 1], v) < r;
                    if (!nearStick) continue;
                    bool closeToOther = false;
                    for (std::size_t f = 0; f < nSticks && !closeToOther; ++f) {
                        if (f == e || inGrid[f].empty() || !inBox(near[f], x, y, z)) continue;
                        for (const Coordinate& pt : inGrid[f])
                            if (getDistance(pt, v) < r) {
                                closeToOther = true;
                                break;
                            }
                    }
                    if (!closeToOther) value = 0;
                }
    }
    cout << "  Done." << endl;
    waitForKeys(2);
}

void Map::localPeaksMap(std::vector<Coordinate>& pnts, std::vector<std::vector<Coordinate>> ssEdges, double radius,
                        double peakTHRg) {
    setApix();
    cleanVxls(ssEdges, radius);
    cout << endl << "Finding local Peaks for the entire map ...";
    const Coordinate origin;
    localPeaks(origin, origin, 10000, pnts, peakTHRg);
    cout << " Done." << endl << "Removing local Peaks around SS ....";

    // Whether a peak goes depends only on the peak and the sticks, so one pass keeps the rest
    // in order.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < pnts.size(); ++k) {
        const Coordinate peak = pnts[k];
        bool besideStick = false;
        for (const std::vector<Coordinate>& E : ssEdges) {
            if (E.size() < 2) continue;
            Coordinate projection;
            const double t = linePointIntersection(E[0], E[E.size() - 1], peak, projection);
            if (!(t > 0 && t < 1)) continue;
            for (std::size_t j = 0; j + 1 < E.size() && !besideStick; ++j) besideStick = getDistance(peak, E[j]) < 4.0;
            if (besideStick) break;
        }
        if (!besideStick) pnts[kept++] = peak;
    }
    pnts.resize(kept);
    cout << " Done." << endl;
}

// --- voxel groups

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>

namespace {

struct GrowStep {
    int dx, dy, dz;
};

// Neighbour order of the growth: x offset outermost, z offset innermost.
const GrowStep kFaceSteps[6] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};

struct FullSteps {
    GrowStep s[27];
    FullSteps() {
        int n = 0;
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c) s[n++] = GrowStep{a, b, c};
    }
};
// The centre offset stays in: a start node that is not yet marked is met again there.
const FullSteps kFullSteps;

struct GrowFrame {
    int x, y, z;
    int next;  // the next neighbour offset to try
};

// Depth-first pre-order growth from (x, y, z) with an explicit stack, so that its depth is not
// bounded by the call stack. open(i) tells whether the in-grid voxel i can join; take(x, y, z, i)
// adds it. Voxels outside the grid are empty.
template <class Open, class Take>
void growGroup(int x, int y, int z, bool full, int nx, int ny, int nz, std::vector<GrowFrame>& stack, Open open,
               Take take) {
    // A start more than one voxel outside the grid has no neighbour in it.
    if (x < -1 || y < -1 || z < -1 || x > nx || y > ny || z > nz) return;
    const GrowStep* steps = full ? kFullSteps.s : kFaceSteps;
    const int count = full ? 27 : 6;
    const std::size_t sx = static_cast<std::size_t>(nx), sxy = sx * static_cast<std::size_t>(ny);
    stack.clear();
    stack.push_back(GrowFrame{x, y, z, 0});
    while (!stack.empty()) {
        GrowFrame& f = stack.back();
        if (f.next == count) {
            stack.pop_back();
            continue;
        }
        const GrowStep& s = steps[f.next++];
        const int a = f.x + s.dx, b = f.y + s.dy, c = f.z + s.dz;
        if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
        const std::size_t i = static_cast<std::size_t>(a) + sx * static_cast<std::size_t>(b) +
                              sxy * static_cast<std::size_t>(c);
        if (!open(i)) continue;
        take(a, b, c, i);
        stack.push_back(GrowFrame{a, b, c, 0});  // f is not used after this
    }
}

class BitGrid {
public:
    explicit BitGrid(std::size_t n) : words_((n + 63) / 64, 0) {}
    bool test(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1u; }
    void set(std::size_t i) { words_[i >> 6] |= uint64_t(1) << (i & 63); }

private:
    std::vector<uint64_t> words_;
};

Node voxelNode(int x, int y, int z, float value) {
    Node n;
    n.pos.x = x;
    n.pos.y = y;
    n.pos.z = z;
    n.density = value;
    return n;
}

// The grouping pass over the voxels themselves, a traveled bit per voxel standing in for the node
// grid (a node is open when its voxel is positive and not traveled). onGroup(group) sees each group
// once it is complete, in seed order; returns the number of groups. onGroup may clear voxels of
// the group it is given: they are all traveled, so the groups after it do not change.
template <class OnGroup>
std::size_t forEachGroup(const Grid3<float>& cube, bool full, OnGroup onGroup) {
    const int nx = cube.nx(), ny = cube.ny(), nz = cube.nz();
    if (nx < 3 || ny < 3 || nz < 3) return 0;
    BitGrid traveled(cube.size());
    std::vector<GrowFrame> stack;
    std::vector<Node> group;
    const float* v = cube.data();
    auto open = [&](std::size_t i) { return v[i] > 0 && !traveled.test(i); };
    auto take = [&](int a, int b, int c, std::size_t i) {
        group.push_back(voxelNode(a, b, c, v[i]));
        traveled.set(i);
    };
    std::size_t count = 0;
    for (int z = 1; z < nz - 1; ++z)
        for (int y = 1; y < ny - 1; ++y)
            for (int x = 1; x < nx - 1; ++x) {
                const std::size_t i = cube.index(x, y, z);
                if (!open(i)) continue;
                group.clear();
                take(x, y, z, i);
                growGroup(x, y, z, full, nx, ny, nz, stack, open, take);
                onGroup(static_cast<const std::vector<Node>&>(group));
                ++count;
            }
    return count;
}

long long squaredDistance(const Position& p, const Position& q) {
    const long long dx = static_cast<long long>(p.x) - q.x, dy = static_cast<long long>(p.y) - q.y,
                    dz = static_cast<long long>(p.z) - q.z;
    return dx * dx + dy * dy + dz * dz;
}

// Below this size the plain pairwise scan is cheaper than the candidate search.
const std::size_t kPairScanLimit = 48;

struct Candidate {
    int index;       // position in the group
    long long far;   // squared distance to the farthest corner of the group's bounding box
};

// The nodes that can end a farthest pair, those farthest from their bounding-box corner first. A
// node strictly between two others on a line has a smaller squared distance to any point than one
// of them (it is strictly convex along the line), so only the nodes at the ends of their row,
// column and pillar are kept; the bounding box is the group's own.
std::vector<Candidate> farCandidates(const std::vector<Node>& g) {
    const std::size_t n = g.size();
    std::vector<int> order(n);
    std::vector<unsigned char> ends(n, 0);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    auto coord = [&](int i, int axis) {
        const Position& p = g[static_cast<std::size_t>(i)].pos;
        return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
    };
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return std::make_tuple(coord(a, u), coord(a, w), coord(a, axis)) <
                   std::make_tuple(coord(b, u), coord(b, w), coord(b, axis));
        });
        for (std::size_t r = 0; r < n;) {
            std::size_t e = r + 1;
            while (e < n && coord(order[e], u) == coord(order[r], u) && coord(order[e], w) == coord(order[r], w)) ++e;
            const int lo = coord(order[r], axis), hi = coord(order[e - 1], axis);
            for (std::size_t t = r; t < e; ++t) {
                const int c = coord(order[t], axis);
                if (c == lo || c == hi) ends[static_cast<std::size_t>(order[t])] |= static_cast<unsigned char>(1u << axis);
            }
            r = e;
        }
    }
    int lo[3] = {INT_MAX, INT_MAX, INT_MAX}, hi[3] = {INT_MIN, INT_MIN, INT_MIN};
    for (const Node& nd : g) {
        const int c[3] = {nd.pos.x, nd.pos.y, nd.pos.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    std::vector<Candidate> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (ends[i] != 7) continue;
        const int c[3] = {g[i].pos.x, g[i].pos.y, g[i].pos.z};
        long long far = 0;
        for (int a = 0; a < 3; ++a) {
            const long long d = std::max(static_cast<long long>(c[a]) - lo[a], static_cast<long long>(hi[a]) - c[a]);
            far += d * d;
        }
        out.push_back(Candidate{static_cast<int>(i), far});
    }
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        return a.far != b.far ? a.far > b.far : a.index < b.index;
    });
    return out;
}

}  // namespace

double Map::dist(Node n1, Node n2) { return std::sqrt(static_cast<double>(squaredDistance(n1.pos, n2.pos))); }

void Map::buildNodeGrid() {
    const int nx = cube.nx(), ny = cube.ny(), nz = cube.nz();
    node.assign(nx, ny, nz, Node());
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const float v = cube.at(x, y, z);
                if (v > 0) node.at(x, y, z) = voxelNode(x, y, z, v);
            }
}

namespace {

void growOnNodeGrid(Grid3<Node>& grid, const Node& d, bool full, std::vector<Node>& group) {
    std::vector<GrowFrame> stack;
    Node* nodes = grid.data();
    growGroup(
        d.pos.x, d.pos.y, d.pos.z, full, grid.nx(), grid.ny(), grid.nz(), stack,
        [&](std::size_t i) { return nodes[i].density > 0 && !nodes[i].traveled; },
        [&](int, int, int, std::size_t i) {
            group.push_back(nodes[i]);
            nodes[i].traveled = true;
        });
}

}  // namespace

void Map::AddNearbyNodes(Node d, std::vector<Node>& group) { growOnNodeGrid(node, d, false, group); }

void Map::AddNearbyHLXNodes(Node d, std::vector<Node>& group) { growOnNodeGrid(node, d, true, group); }

std::vector<std::vector<Node>> Map::voxelGroups(bool fullyConnected) const {
    std::vector<std::vector<Node>> groups;
    forEachGroup(cube, fullyConnected, [&](const std::vector<Node>& g) { groups.push_back(g); });
    return groups;
}

long long Map::maxSquaredDistance(const std::vector<Node>& group) {
    const std::size_t n = group.size();
    long long best = 0;
    if (n < 2) return 0;
    if (n <= kPairScanLimit) {
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) best = std::max(best, squaredDistance(group[j].pos, group[k].pos));
        return best;
    }
    // No pair reaches beyond the smaller of its two corner distances.
    const std::vector<Candidate> c = farCandidates(group);
    for (std::size_t a = 0; a < c.size() && c[a].far > best; ++a)
        for (std::size_t b = a + 1; b < c.size() && c[b].far > best; ++b)
            best = std::max(best, squaredDistance(group[static_cast<std::size_t>(c[a].index)].pos,
                                                  group[static_cast<std::size_t>(c[b].index)].pos));
    return best;
}

bool Map::firstFarthestPair(const std::vector<Node>& group, int& j, int& k) {
    const std::size_t n = group.size();
    if (n < 2) return false;
    const long long best = maxSquaredDistance(group);
    if (n <= kPairScanLimit) {
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                if (squaredDistance(group[a].pos, group[b].pos) == best) {
                    j = static_cast<int>(a);
                    k = static_cast<int>(b);
                    return true;
                }
    }
    const std::vector<Candidate> c = farCandidates(group);
    std::pair<int, int> first(INT_MAX, INT_MAX);
    for (std::size_t a = 0; a < c.size() && c[a].far >= best; ++a)
        for (std::size_t b = a + 1; b < c.size() && c[b].far >= best; ++b) {
            const int p = c[a].index, q = c[b].index;
            if (squaredDistance(group[static_cast<std::size_t>(p)].pos, group[static_cast<std::size_t>(q)].pos) != best)
                continue;
            first = std::min(first, std::make_pair(std::min(p, q), std::max(p, q)));
        }
    j = first.first;
    k = first.second;
    return true;
}

void Map::deleteSmallVxlGroup(double minLength, double minSize) {
    cout << "filtering the map with minimum voxel-group-length " << minLength << " & voxel space size " << minSize
         << " ..." << endl
         << endl;
    setApix();
    const double a = apixX;
    // For a positive finite voxel size the length grows with the distance, so bounds on the
    // largest distance can settle the comparison before it is computed.
    const bool lengthGrows = std::isfinite(a) && a > 0;
    auto tooSmall = [&](const std::vector<Node>& g) {
        if (g.size() == 1) return true;
        const double totalSpace = g.size() * a * a * a;
        if (minSize > totalSpace) return true;
        if (lengthGrows) {
            int lo[3] = {INT_MAX, INT_MAX, INT_MAX}, hi[3] = {INT_MIN, INT_MIN, INT_MIN};
            for (const Node& nd : g) {
                const int c[3] = {nd.pos.x, nd.pos.y, nd.pos.z};
                for (int d = 0; d < 3; ++d) {
                    lo[d] = std::min(lo[d], c[d]);
                    hi[d] = std::max(hi[d], c[d]);
                }
            }
            long long widest = 0, diagonal = 0;
            for (int d = 0; d < 3; ++d) {
                const long long e = static_cast<long long>(hi[d]) - lo[d];
                widest = std::max(widest, e * e);
                diagonal += e * e;
            }
            if (!(minLength > a * std::sqrt(static_cast<double>(widest)))) return false;
            if (minLength > a * std::sqrt(static_cast<double>(diagonal))) return true;
        }
        const double length = a * std::sqrt(static_cast<double>(maxSquaredDistance(g)));
        return minLength > length;
    };
    const std::size_t count = forEachGroup(cube, false, [&](const std::vector<Node>& g) {
        if (!tooSmall(g)) return;
        for (const Node& nd : g) cube.at(nd.pos.x, nd.pos.y, nd.pos.z) = 0.0f;
    });
    cout << "num of voxel groups before = " << count << endl;
    node.clear();
}

void Map::Output_SHT(string outDirName, string pdbID) {
    (void)outDirName;
    (void)pdbID;
    setApix();
    const std::size_t count = forEachGroup(cube, false, [](const std::vector<Node>&) {});
    cout << endl << "--- Number of detected sheets = " << count << endl;
    node.clear();
}

int Map::findClosestNodeInHLX(const std::vector<Node>& Cluster, Node End) {
    // The first node to lower the minimum is the first one at the final minimum.
    double minDistance = 999.0;
    int index = 999;
    for (std::size_t i = 0; i < Cluster.size(); ++i) {
        const double d = dist(End, Cluster[i]);
        if (d < minDistance && d > 0) {
            minDistance = d;
            index = static_cast<int>(i);
        }
    }
    return index;
}

// --- voxel-value filters

namespace {

// Seven-tap smoothing weights for offsets -3 .. +3 (they add up to 1.001).
const double kSmooth[7] = {0.006, 0.061, 0.242, 0.383, 0.242, 0.061, 0.006};

std::size_t voxelCount(int nx, int ny, int nz) {
    return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
}

}  // namespace

void Map::normalize() {
    cout << "Normalizing the map ..." << endl << endl;
    const float amax = hdr.amax;
    float* v = cube.data();
    for (std::size_t i = 0, n = cube.size(); i < n; ++i) v[i] = v[i] / amax;
}

void Map::filterize(double threshold) {
    cout << "Filtering the map ..." << endl << endl;
    float* v = cube.data();
    // A NaN voxel counts as below any threshold.
    for (std::size_t i = 0, n = cube.size(); i < n; ++i)
        if (static_cast<double>(v[i]) < threshold || std::isnan(v[i])) v[i] = 0.0f;
}

void Map::gauss_smooth() {
    cout << "Gauss smoothing the map..." << endl << endl;
    const int nx = numRows(), ny = numCols(), nz = numSlcs();
    const std::ptrdiff_t stride[3] = {1, static_cast<std::ptrdiff_t>(nx),
                                      static_cast<std::ptrdiff_t>(nx) * static_cast<std::ptrdiff_t>(ny)};
    for (int pass = 0; pass < 3; ++pass) {
        const std::ptrdiff_t s = stride[pass];
        // In place: taps behind the voxel read values this pass has already smoothed.
        for (int z = 3; z < nz - 3; ++z)
            for (int y = 3; y < ny - 3; ++y)
                for (int x = 3; x < nx - 3; ++x) {
                    float* c = &cube.at(x, y, z);
                    double sum = 0;
                    for (int t = -3; t <= 3; ++t) sum += kSmooth[t + 3] * c[t * s];
                    *c = static_cast<float>(sum);
                }
    }
    update_hdrInfo();
}

void Map::update_hdrInfo() {
    cout << "Updating the map header ..." << endl << endl;
    double max = -999.0, min = 999.0, sum = 0;
    const float* v = cube.data();
    // The grid is held z outermost, x innermost: its own order is the visiting order.
    for (std::size_t i = 0, n = cube.size(); i < n; ++i) {
        const double d = v[i];
        if (d > max) max = d;
        if (d < min) min = d;
        sum += d;
    }
    const long long count = static_cast<long long>(numSlcs()) * numCols() * numRows();
    hdr.amax = static_cast<float>(max);
    hdr.amin = static_cast<float>(min);
    hdr.amean = static_cast<float>(sum / count);
}

namespace {

// One offset of the local-peak window; `exact` when rounding of the voxel centres could put it
// on either side of the radius, so it is measured as the voxels' own centres lie.
struct PeakOffset {
    int n, p, q;
    bool exact;
};

// The window offsets that can lie within `radius` Å, in the order n (x), p (y), q (z), each
// -reach .. reach. An offset whose nominal length is clearly inside or outside the radius keeps
// that answer for every voxel of the grid; the others are tested at each voxel.
std::vector<PeakOffset> peakOffsets(int reach, double radius, const double apix[3], const double origin[3],
                                    const int extent[3]) {
    double scale = radius;
    bool finite = std::isfinite(radius);
    for (int a = 0; a < 3; ++a) {
        finite = finite && std::isfinite(apix[a]) && std::isfinite(origin[a]);
        scale += std::fabs(origin[a]) + std::fabs(apix[a]) * (extent[a] + reach + 1.0);
    }
    const double tol = 64.0 * 2.220446049250313e-16 * scale;
    std::vector<PeakOffset> out;
    for (int n = -reach; n <= reach; ++n)
        for (int p = -reach; p <= reach; ++p)
            for (int q = -reach; q <= reach; ++q) {
                if (!finite) {
                    out.push_back({n, p, q, true});
                    continue;
                }
                const double a = n * apix[0], b = p * apix[1], c = q * apix[2];
                const double d = std::sqrt(a * a + b * b + c * c);
                if (d > radius + tol) continue;
                out.push_back({n, p, q, !(d <= radius - tol)});
            }
    return out;
}

}  // namespace

void Map::LocalPeakFilter(int divider) {
    setApix();
    cout << "filtering predicted map using LPF..." << endl << endl;
    const int nx = numRows(), ny = numCols(), nz = numSlcs();
    if (voxelCount(nx, ny, nz) == 0) return;
    Grid3<int> lpc;
    lpc.assign(nx, ny, nz, 0);

    const double apix[3] = {apixX, apixY, apixZ};
    const double origin[3] = {hdr.xorigin, hdr.yorigin, hdr.zorigin};
    const int extent[3] = {nx, ny, nz};
    const std::vector<PeakOffset> offsets = peakOffsets(10, 3.0, apix, origin, extent);
    auto centre = [&](int i, int j, int k) {
        Coordinate c;
        c.x = origin[0] + apixX * i;
        c.y = origin[1] + apixY * j;
        c.z = origin[2] + apixZ * k;
        return c;
    };

    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (!(cube.at(i, j, k) > 0)) continue;
                const Coordinate p = centre(i, j, k);
                // Whether the window cell at offset o belongs to the neighbourhood; its value if so.
                auto member = [&](const PeakOffset& o, float& value) {
                    const int a = i + o.n, b = j + o.p, c = k + o.q;
                    if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) return false;
                    if (o.exact && !(getDistance(p, centre(a, b, c)) <= 3.0)) return false;
                    value = cube.at(a, b, c);
                    return value > 0;
                };
                double sum = 0;
                int members = 0;
                float value = 0;
                for (const PeakOffset& o : offsets)
                    if (member(o, value)) {
                        sum += value;
                        ++members;
                    }
                const double averageDensity = sum / members;
                for (const PeakOffset& o : offsets)
                    if (member(o, value) && value > averageDensity) ++lpc.at(i + o.n, j + o.p, k + o.q);
            }

    int maxCount = 0;
    const int* votes = lpc.data();
    for (std::size_t v = 0, n = lpc.size(); v < n; ++v)
        if (votes[v] > maxCount) maxCount = votes[v];
    // A divider of 0 or less sets no bar.
    if (divider <= 0) return;
    const int bar = maxCount / divider;
    float* cells = cube.data();
    for (std::size_t v = 0, n = lpc.size(); v < n; ++v)
        if (votes[v] < bar) cells[v] = 0.0f;
}

// --- gradient, structure tensor and directional thickness

namespace {

// The gradient of a voxel whose neighbourhood is all zero: the sums are +0, negated.
Gradient zeroGradient() {
    Gradient g;
    g.dx = -0.0;
    g.dy = -0.0;
    g.dz = -0.0;
    g.da = 0.0;
    return g;
}

bool sameBits(const Gradient& a, const Gradient& b) { return std::memcmp(&a, &b, sizeof(Gradient)) == 0; }

}  // namespace

void Map::buildGradient(int fast) {
    const int nx = numRows(), ny = numCols(), nz = numSlcs();
    const int oldX = grad.nx(), oldY = grad.ny(), oldZ = grad.nz();
    const Gradient zero = zeroGradient();
    grad.setFill(zero);
    grad.resize(nx, ny, nz);
    // The outer layer is never visited: a voxel new to the grid there keeps the default record,
    // which differs from the fill in the signs of its zeros.
    auto keepDefault = [&](int x, int y, int z) {
        const bool existed = x < oldX && y < oldY && z < oldZ;
        if (!existed && grad.find(x, y, z) == nullptr) grad.ensure(x, y, z);
    };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            if (z == 0 || y == 0 || z == nz - 1 || y == ny - 1) {
                for (int x = 0; x < nx; ++x) keepDefault(x, y, z);
            } else {
                keepDefault(0, y, z);
                if (nx > 1) keepDefault(nx - 1, y, z);
            }
        }
    double globalmaxda = -999.0, globalminda = 999.0;
    cout << "Building gradient..." << endl << endl << endl;

    const std::ptrdiff_t sy = nx, sz = static_cast<std::ptrdiff_t>(nx) * ny;
    // The weighted-difference kernels over the 27 offsets, x offset outermost, z innermost.
    double kx[27], ky[27], kz[27];
    std::ptrdiff_t off[27];
    {
        const double w[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
        int t = 0;
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c, ++t) {
                    off[t] = a + b * sy + c * sz;
                    kx[t] = a == -1 ? w[b + 1][c + 1] : a == 1 ? -w[b + 1][c + 1] : 0.0;
                    ky[t] = b == -1 ? w[a + 1][c + 1] : b == 1 ? -w[a + 1][c + 1] : 0.0;
                    kz[t] = c == -1 ? w[a + 1][b + 1] : c == 1 ? -w[a + 1][b + 1] : 0.0;
                }
    }

    // Rows (along x) holding any voxel other than +0: a voxel whose 27 neighbours are all +0
    // has the zero gradient (NaN and infinities count as non-zero). A -0 counts too: the plain
    // differences of the fast mode turn it into a +0 component where +0 voxels give -0.
    std::vector<char> rowActive(static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz), 0);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const float* row = &cube.at(0, y, z);
            char any = 0;
            for (int x = 0; x < nx; ++x) any |= row[x] != 0 || std::signbit(row[x]);
            rowActive[static_cast<std::size_t>(y) + static_cast<std::size_t>(z) * ny] = any;
        }

    Gradient* const none = nullptr;
    for (int z = 1; z < nz - 1; ++z)
        for (int y = 1; y < ny - 1; ++y) {
            bool active = false;
            for (int c = -1; c <= 1; ++c)
                for (int b = -1; b <= 1; ++b)
                    active = active || rowActive[static_cast<std::size_t>(y + b) + static_cast<std::size_t>(z + c) * ny];
            if (!active) {
                if (nx > 2 && 0 > globalmaxda) globalmaxda = 0;
                for (int x = 1; x < nx - 1; ++x)
                    if (Gradient* g = grad.find(x, y, z)) *g = zero;
                continue;
            }
            const float* row = &cube.at(0, y, z);
            for (int x = 1; x < nx - 1; ++x) {
                const float* v = row + x;
                double dx, dy, dz;
                if (fast != 0) {
                    const float fx = v[-1] - v[1];
                    const float fy = v[-sy] - v[sy];
                    const float fz = v[-sz] - v[sz];
                    dx = fx;
                    dy = fy;
                    dz = fz;
                } else {
                    dx = 0;
                    dy = 0;
                    dz = 0;
                    for (int t = 0; t < 27; ++t) {
                        const double d = v[off[t]];
                        dx += kx[t] * d;
                        dy += ky[t] * d;
                        dz += kz[t] * d;
                    }
                }
                dx = -dx;
                dy = -dy;
                dz = -dz;
                const double da = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (da != 0) {
                    dx /= da;
                    dy /= da;
                    dz /= da;
                }
                Gradient g;
                g.dx = dx;
                g.dy = dy;
                g.dz = dz;
                g.da = da;
                Gradient* stored = grad.find(x, y, z);
                if (stored != none) {
                    *stored = g;
                } else if (!sameBits(g, zero)) {
                    grad.ensure(x, y, z) = g;
                }
                if (da > globalmaxda) globalmaxda = da;
                if (da < globalminda && v[0] != 0) globalminda = da;
            }
        }

    cout << "Done the gradient building!" << endl;
    cout << "global max gradient= " << globalmaxda << endl;
    cout << "global min gradient= " << globalminda << endl << endl;
}

namespace {

// The distinct entries of a symmetric 3 x 3 tensor, in the order xx, xy, xz, yy, yz, zz.
const int kTensorRow[6] = {0, 0, 0, 1, 1, 2};
const int kTensorCol[6] = {0, 1, 2, 1, 2, 2};

// The in-plane smoothing passes (along x, then y) of one z-slice of the six tensor planes,
// over the voxels with x and y in [4, n - 4). In place: each voxel's taps behind it read values
// this pass has already written, so every line is walked from its low end.
// rowZero[y] tells that row y holds +0 only. Smoothing +0 gives +0, so such rows are left as
// they are by the x pass, and the y pass starts where a row within reach is not all +0 (past
// that, the recursion carries values down every column).
void smoothSliceXY(double* const plane[6], int nx, int ny, const std::vector<char>& rowZero) {
    const double w0 = kSmooth[0], w1 = kSmooth[1], w2 = kSmooth[2], w3 = kSmooth[3], w4 = kSmooth[4],
                 w5 = kSmooth[5], w6 = kSmooth[6];
    int firstY = ny;  // the first row the y pass can change
    for (int y = 1; y < ny - 1; ++y)
        if (!rowZero[static_cast<std::size_t>(y)]) {
            firstY = std::max(4, y - 3);
            break;
        }
    for (int y = 4; y < ny - 4; ++y) {
        if (rowZero[static_cast<std::size_t>(y)]) continue;
        double* row[6];
        for (int e = 0; e < 6; ++e) row[e] = plane[e] + static_cast<std::ptrdiff_t>(y) * nx;
        // The six entries are independent chains: interleaving them hides the recurrence.
        for (int x = 4; x < nx - 4; ++x)
            for (int e = 0; e < 6; ++e) {
                double* c = row[e] + x;
                double sum = 0;
                sum += w0 * c[-3];
                sum += w1 * c[-2];
                sum += w2 * c[-1];
                sum += w3 * c[0];
                sum += w4 * c[1];
                sum += w5 * c[2];
                sum += w6 * c[3];
                *c = sum;
            }
    }
    for (int e = 0; e < 6; ++e)
        for (int y = firstY; y < ny - 4; ++y) {
            double* c = plane[e] + static_cast<std::ptrdiff_t>(y) * nx;
            const std::ptrdiff_t s = nx;
            for (int x = 4; x < nx - 4; ++x) {
                double sum = 0;
                sum += w0 * c[x - 3 * s];
                sum += w1 * c[x - 2 * s];
                sum += w2 * c[x - s];
                sum += w3 * c[x];
                sum += w4 * c[x + s];
                sum += w5 * c[x + 2 * s];
                sum += w6 * c[x + 3 * s];
                c[x] = sum;
            }
        }
}

// The z pass of one slice: tap t reads slice[t + 3] (slices z - 3 .. z + 3; those behind already
// passed), and the result replaces slice[3].
void smoothSliceZ(double* const slice[7][6], int nx, int ny) {
    for (int e = 0; e < 6; ++e)
        for (int y = 4; y < ny - 4; ++y) {
            const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(y) * nx;
            const double* t0 = slice[0][e] + r;
            const double* t1 = slice[1][e] + r;
            const double* t2 = slice[2][e] + r;
            double* t3 = slice[3][e] + r;
            const double* t4 = slice[4][e] + r;
            const double* t5 = slice[5][e] + r;
            const double* t6 = slice[6][e] + r;
            for (int x = 4; x < nx - 4; ++x) {
                double sum = 0;
                sum += kSmooth[0] * t0[x];
                sum += kSmooth[1] * t1[x];
                sum += kSmooth[2] * t2[x];
                sum += kSmooth[3] * t3[x];
                sum += kSmooth[4] * t4[x];
                sum += kSmooth[5] * t5[x];
                sum += kSmooth[6] * t6[x];
                t3[x] = sum;
            }
        }
}

bool finiteTensor(const double m[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

}  // namespace

void Map::buildTensor() {
    cout << "Building tensor..." << endl << endl << endl;
    const int nx = numRows(), ny = numCols(), nz = numSlcs();
    tens.resize(nx, ny, nz);
    clearLocalThickness();
    grad.resize(nx, ny, nz);  // a gradient never built reads as zero

    // The smoothing is separable and in place: the x and y passes of a z-slice touch that slice
    // only, and the z pass of slice z needs slices z - 3 .. z + 3. So the tensors stream through
    // a ring of seven slices, held as six planes (the symmetric entries smooth identically), and
    // each slice is decomposed as soon as it is final.
    const std::size_t sliceSize = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    std::vector<double> ring(7 * 6 * sliceSize, 0.0);
    auto planes = [&](int z, double* out[6]) {
        for (int e = 0; e < 6; ++e) out[e] = ring.data() + (static_cast<std::size_t>(z % 7) * 6 + e) * sliceSize;
    };
    auto inRange = [](int i, int n) { return i >= 4 && i < n - 4; };
    const bool refresh = tens.count() > 0;  // records of an earlier build keep their voxels
    {
        std::size_t solves = 0;
        for (int z = 4; z < nz - 4; ++z)
            for (int y = 4; y < ny - 4; ++y)
                for (int x = 4; x < nx - 4; ++x) solves += cube.at(x, y, z) > 0;
        tens.reserve(tens.count() + solves);
    }

    // Slice z holds its final tensors: store them, and decompose the voxels that get a record.
    auto finish = [&](int z) {
        double* h[6];
        planes(z, h);
        const bool zIn = inRange(z, nz);
        for (int y = 1; y < ny - 1; ++y)
            for (int x = 1; x < nx - 1; ++x) {
                const bool solve = zIn && inRange(y, ny) && inRange(x, nx) && cube.at(x, y, z) > 0;
                if (!solve && !refresh) continue;
                Tensor* t = solve ? &tens.ensure(x, y, z) : tens.find(x, y, z);
                if (t == nullptr) continue;
                const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * nx;
                for (int e = 0; e < 6; ++e) {
                    t->Hmatrix[kTensorRow[e]][kTensorCol[e]] = h[e][i];
                    t->Hmatrix[kTensorCol[e]][kTensorRow[e]] = h[e][i];
                }
                if (!solve) continue;
                if (finiteTensor(t->Hmatrix)) {
                    jacobi3(t->Hmatrix, 1e-8, t->Evalue, t->Evector);
                } else {
                    // Nothing to decompose: no eigenvalues, the unit axes as directions.
                    for (int r = 0; r < 3; ++r) {
                        t->Evalue[r] = std::nan("");
                        for (int c = 0; c < 3; ++c) t->Evector[r][c] = r == c ? 1.0 : 0.0;
                    }
                }
            }
    };

    std::vector<char> rowZero(static_cast<std::size_t>(ny));
    for (int z = 1; z < nz - 1; ++z) {
        double* h[6];
        planes(z, h);
        for (int y = 0; y < ny; ++y) {
            bool zero = true;
            for (int x = 0; x < nx; ++x) {
                const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * nx;
                if (x == 0 || y == 0 || x == nx - 1 || y == ny - 1) {
                    for (int e = 0; e < 6; ++e) h[e][i] = 0.0;
                    continue;
                }
                const Gradient& g = grad.at(x, y, z);
                h[0][i] = g.dx * g.dx;
                h[1][i] = g.dx * g.dy;
                h[2][i] = g.dx * g.dz;
                h[3][i] = g.dy * g.dy;
                h[4][i] = g.dy * g.dz;
                h[5][i] = g.dz * g.dz;
                for (int e = 0; e < 6; ++e) zero = zero && h[e][i] == 0 && !std::signbit(h[e][i]);
            }
            rowZero[static_cast<std::size_t>(y)] = zero;
        }
        if (inRange(z, nz)) {
            smoothSliceXY(h, nx, ny, rowZero);
        } else {
            finish(z);  // outside the smoothing range a slice stays as built
        }
        const int zc = z - 3;
        if (zc >= 1 && inRange(zc, nz)) {
            double* window[7][6];
            for (int t = 0; t < 7; ++t) planes(zc - 3 + t, window[t]);
            smoothSliceZ(window, nx, ny);
            finish(zc);
        }
    }

    cout << "Done the tensor building!" << endl << endl << endl;
}

void Map::buildThickness(double threshold) {
    setApix();
    const int nx = numRows(), ny = numCols(), nz = numSlcs();
    thick.resize(nx, ny, nz);
    thick.reserve(thick.count() + tens.count());
    cout << "Building thickness..." << endl << endl << endl;
    const double apix[3] = {apixX, apixY, apixZ};

    for (int z = 4; z < nz - 4; ++z)
        for (int y = 4; y < ny - 4; ++y)
            for (int x = 4; x < nx - 4; ++x) {
                if (!(cube.at(x, y, z) > 0)) continue;
                // A voxel that got no decomposition has no directions to walk.
                const Tensor* t = tens.inside(x, y, z) ? tens.find(x, y, z) : nullptr;
                if (t == nullptr) continue;
                Thickness& th = thick.ensure(x, y, z);
                double* sums[3] = {&th.t1, &th.t2, &th.t3};
                for (int m = 0; m < 3; ++m) {
                    const double em[3] = {t->Evector[m][0], t->Evector[m][1], t->Evector[m][2]};
                    // A direction without a usable component never leaves the voxel.
                    const bool moves = std::fabs(em[0]) > 0 || std::fabs(em[1]) > 0 || std::fabs(em[2]) > 0;
                    for (int sign = 1; sign >= -1; sign -= 2) {
                        const double s = sign;
                        int k = 0;
                        while (moves) {
                            const double step[3] = {s * em[0] * k, s * em[1] * k, s * em[2] * k};
                            // Far steps (or non-numbers) lie outside any grid; test before converting.
                            if (!(std::fabs(step[0]) < 1e9 && std::fabs(step[1]) < 1e9 && std::fabs(step[2]) < 1e9))
                                break;
                            const int ix = x + static_cast<int>(step[0]);
                            const int iy = y + static_cast<int>(step[1]);
                            const int iz = z + static_cast<int>(step[2]);
                            if (ix > nx - 4 || ix <= 3 || iy > ny - 4 || iy <= 3 || iz > nz - 4 || iz <= 3) break;
                            if (threshold >= static_cast<double>(cube.at(ix, iy, iz))) break;
                            if (k == INT_MAX) break;  // a direction too short to ever leave
                            ++k;
                        }
                        double len[3];
                        for (int a = 0; a < 3; ++a) len[a] = s * em[a] * k * apix[a];
                        *sums[m] += std::sqrt(len[0] * len[0] + len[1] * len[1] + len[2] * len[2]);
                    }
                }
            }

    cout << "Done the thickness building!" << endl << endl << endl;
}

// --- distance transform, distance ridge and local thickness

namespace {

long long floorDiv(long long num, long long den) {  // den > 0
    long long q = num / den;
    if (num % den != 0 && num < 0) --q;
    return q;
}

// d[u] = min over the i with g[i] < inf of g[i] + (u - i)^2, and inf where no such i exists: the
// lower envelope of the parabolas, in exact integer arithmetic (v and t are scratch of m entries).
void lowerEnvelope(const long long* g, long long* d, int m, long long inf, int* v, long long* t) {
    int q = -1;
    for (int u = 0; u < m; ++u) {
        if (g[u] >= inf) continue;
        // Drop the parabolas that u undercuts where their reign begins.
        while (q >= 0) {
            const long long a = t[q] - v[q], b = t[q] - u;
            if (g[v[q]] + a * a > g[u] + b * b) --q;
            else break;
        }
        if (q < 0) {
            q = 0;
            v[0] = u;
            t[0] = 0;
        } else {
            const long long i = v[q];
            // The last position where parabola i is still at least as low as parabola u.
            const long long sep = floorDiv(static_cast<long long>(u) * u - i * i + g[u] - g[i], 2 * (u - i));
            if (sep + 1 < m) {
                ++q;
                v[q] = u;
                t[q] = sep + 1;
            }
        }
    }
    if (q < 0) {
        for (int u = 0; u < m; ++u) d[u] = inf;
        return;
    }
    for (int u = m - 1; u >= 0; --u) {
        const long long a = u - v[q];
        d[u] = g[v[q]] + a * a;
        if (u == t[q]) --q;
    }
}

int squaredRadius(double d) { return static_cast<int>(d * d + 0.5); }

}  // namespace

void Map::EDT() {
    cout << "Euclidian Distance Transform..." << endl << endl << endl;
    const int nx = numRows(), ny = numCols(), nz = numSlcs();
    dt.resize(nx, ny, nz, 0.0);
    const std::size_t total = voxelCount(nx, ny, nz);
    if (total == 0) return;
    const long long n = std::max(nx, std::max(ny, nz));
    const long long noResult = 3 * (n + 1) * (n + 1);

    // Squared distances, first along x, then within the x-y plane, then in space. Every one is
    // at most noResult, which fits 32 unsigned bits for any grid a short extent allows.
    std::vector<uint32_t> sq(total);
    const float* f = cube.data();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const std::size_t row = cube.index(0, y, z);
            long long last = -1;  // nearest background at or before x
            for (int x = 0; x < nx; ++x) {
                if (!(f[row + x] > 0)) last = x;
                sq[row + x] = static_cast<uint32_t>(last < 0 ? noResult : (x - last) * (x - last));
            }
            last = -1;  // nearest background at or after x
            for (int x = nx - 1; x >= 0; --x) {
                if (!(f[row + x] > 0)) last = x;
                if (last >= 0 && (last - x) * (last - x) < static_cast<long long>(sq[row + x]))
                    sq[row + x] = static_cast<uint32_t>((last - x) * (last - x));
            }
        }

    // The lines along y and z are gathered a plane at a time (x-z planes for the y lines, x-y
    // rows stacked along z for the z lines), so the grid is read row by row, not by strides.
    const int m = static_cast<int>(n);
    const std::size_t sy = nx, sz = static_cast<std::size_t>(nx) * ny;
    std::vector<long long> block(static_cast<std::size_t>(nx) * m), d(m), t(m);
    std::vector<int> v(m);
    for (int z = 0; z < nz; ++z) {
        uint32_t* slice = sq.data() + z * sz;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) block[static_cast<std::size_t>(x) * m + y] = slice[x + y * sy];
        for (int x = 0; x < nx; ++x) {
            long long* g = block.data() + static_cast<std::size_t>(x) * m;
            lowerEnvelope(g, d.data(), ny, noResult, v.data(), t.data());
            for (int y = 0; y < ny; ++y) g[y] = d[y];
        }
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) slice[x + y * sy] = static_cast<uint32_t>(block[static_cast<std::size_t>(x) * m + y]);
    }
    double* out = dt.data();
    for (int y = 0; y < ny; ++y) {
        for (int z = 0; z < nz; ++z) {
            const uint32_t* row = sq.data() + y * sy + z * sz;
            for (int x = 0; x < nx; ++x) block[static_cast<std::size_t>(x) * m + z] = row[x];
        }
        for (int x = 0; x < nx; ++x) {
            long long* g = block.data() + static_cast<std::size_t>(x) * m;
            lowerEnvelope(g, d.data(), nz, noResult, v.data(), t.data());
            // Background voxels (0 within their plane) keep 0 here and whatever dt held.
            for (int z = 0; z < nz; ++z) g[z] = g[z] > 0 ? d[z] : 0;
        }
        for (int z = 0; z < nz; ++z) {
            double* row = out + y * sy + z * sz;
            for (int x = 0; x < nx; ++x) {
                const long long h = block[static_cast<std::size_t>(x) * m + z];
                if (h > 0) row[x] = std::sqrt(static_cast<double>(h));
            }
        }
    }
}

std::vector<int> Map::scanCube(int dx, int dy, int dz, std::vector<int> distSqValues) {
    std::vector<int> row(distSqValues.size());
    if (dx == 0 && dy == 0 && dz == 0) {
        for (int& r : row) r = 2147483647;
        return row;
    }
    const int ax = std::abs(dx), ay = std::abs(dy), az = std::abs(dz);
    for (std::size_t s = 0; s < distSqValues.size(); ++s) {
        const int rSq = distSqValues[s];
        const int r = static_cast<int>(std::sqrt(static_cast<double>(rSq))) + 1;
        int max = 0;
        for (int k = 0; k <= r; ++k)
            for (int j = 0; j <= r; ++j) {
                if (k * k + j * j > rSq) continue;
                const int i = static_cast<int>(std::sqrt(static_cast<double>(rSq - k * k - j * j)));
                const int candidate = (k + az) * (k + az) + (j + ay) * (j + ay) + (i + ax) * (i + ax);
                if (candidate > max) max = candidate;
            }
        row[s] = max;
    }
    return row;
}

std::vector<std::vector<int>> Map::createTemplate(std::vector<int> distSqValues) {
    std::vector<std::vector<int>> rows(3);
    rows[0] = scanCube(1, 0, 0, distSqValues);
    rows[1] = scanCube(1, 1, 0, distSqValues);
    rows[2] = scanCube(1, 1, 1, distSqValues);
    return rows;
}

void Map::DR() {
    cout << "Find the Distance Ridge from distance map..." << endl << endl << endl;
    dr.resize(numRows(), numCols(), numSlcs(), 0.0);
    clearLocalThickness();
    // The ridge is read from dt as it stands, over its own extents.
    const int nx = std::min(dt.nx(), dr.nx()), ny = std::min(dt.ny(), dr.ny()), nz = std::min(dt.nz(), dr.nz());

    double distMax = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const double* row = &dt.at(0, y, z);
            for (int x = 0; x < nx; ++x)
                if (row[x] > distMax) distMax = row[x];
        }
    const int rSqMax = squaredRadius(distMax) + 1;
    std::vector<char> occurs(static_cast<std::size_t>(rSqMax), 0);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const double* row = &dt.at(0, y, z);
            for (int x = 0; x < nx; ++x) {
                const int s = squaredRadius(row[x]);
                if (s >= 0 && s < rSqMax) occurs[static_cast<std::size_t>(s)] = 1;
            }
        }
    std::vector<int> distSqIndex(static_cast<std::size_t>(rSqMax), 0);
    std::vector<int> distSqValues;
    for (int s = 0; s < rSqMax; ++s)
        if (occurs[static_cast<std::size_t>(s)]) {
            distSqIndex[static_cast<std::size_t>(s)] = static_cast<int>(distSqValues.size());
            distSqValues.push_back(s);
        }
    const std::vector<std::vector<int>> rSqTemplate = createTemplate(distSqValues);

    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const double d = dt.at(x, y, z);
                if (!(d > 0)) continue;
                const int sk0SqInd = distSqIndex[static_cast<std::size_t>(squaredRadius(d))];
                bool ridge = true;
                for (int oz = -1; oz <= 1 && ridge; ++oz)
                    for (int oy = -1; oy <= 1 && ridge; ++oy)
                        for (int ox = -1; ox <= 1; ++ox) {
                            if (ox == 0 && oy == 0 && oz == 0) continue;
                            const int a = x + ox, b = y + oy, c = z + oz;
                            if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
                            const int numComp = (ox != 0) + (oy != 0) + (oz != 0);
                            if (rSqTemplate[numComp - 1][sk0SqInd] <= squaredRadius(dt.at(a, b, c))) {
                                ridge = false;
                                break;
                            }
                        }
                if (ridge) dr.at(x, y, z) = d;
            }
    cout << "Distance Ridge complete!" << endl;
}

void Map::clearLocalThickness() {
    std::vector<double>().swap(localThickCache);
    ridgeMaxKnown = false;
}

double Map::ridgeMax() {
    if (!ridgeMaxKnown) {
        double m = 0;
        const double* r = dr.data();
        for (std::size_t i = 0, n = dr.size(); i < n; ++i)
            if (r[i] > m) m = r[i];
        ridgeMaxValue = m;
        ridgeMaxKnown = true;
    }
    return ridgeMaxValue;
}

double Map::LocalThickness(int x, int y, int z) {
    setApix();
    const long record = tens.inside(x, y, z) ? tens.recordIndex(x, y, z) : -1;
    if (record >= 0 && static_cast<std::size_t>(record) < localThickCache.size()) {
        const double cached = localThickCache[static_cast<std::size_t>(record)];
        if (cached >= 0) return 2 * cached * apixX;
    }
    // A ball counts only when it strictly contains the voxel, so its centre lies closer than its
    // radius along every axis: no cell farther than the largest ridge value can count.
    const double largest = ridgeMax();
    double temp = 0;
    if (largest > 0) {
        const long long reach = largest >= 20 ? 20 : static_cast<long long>(std::ceil(largest));
        const long long k0 = std::max(0LL, z - reach), k1 = std::min<long long>(dr.nz() - 1, z + reach);
        const long long j0 = std::max(0LL, y - reach), j1 = std::min<long long>(dr.ny() - 1, y + reach);
        const long long i0 = std::max(0LL, x - reach), i1 = std::min<long long>(dr.nx() - 1, x + reach);
        for (long long k = k0; k <= k1; ++k)
            for (long long j = j0; j <= j1; ++j) {
                const double* row = &dr.at(0, static_cast<int>(j), static_cast<int>(k));
                for (long long i = i0; i <= i1; ++i) {
                    const double d = row[i];
                    const int distSq = static_cast<int>((x - i) * (x - i) + (y - j) * (y - j) + (z - k) * (z - k));
                    if (d * d > distSq && d > temp) temp = d;
                }
            }
    }
    if (record >= 0) {
        if (localThickCache.size() < tens.count()) localThickCache.resize(tens.count(), -1.0);
        localThickCache[static_cast<std::size_t>(record)] = temp;
    }
    return 2 * temp * apixX;
}

// --- helix axes

#include <iomanip>

#include "protein.h"
#include "skeleton_overall.h"

namespace {

#ifdef _WIN32
constexpr bool kWindowsAxes = true;
#else
constexpr bool kWindowsAxes = false;
#endif

// The stick file of one axis; false when it is left out, its numbers past the PDB columns (the
// writer says which and leaves no file). An empty axis has no residue to write: the writer would
// refuse its range and wait for a key.
bool writeStick(const std::vector<Coordinate>& axis, const string& fileName) {
    if (axis.empty()) return true;
    Protein stick = points2stick(axis);
    return writePDBWhole(stick, fileName, stick.numOfAA());
}

}  // namespace

#ifdef _WIN32
void Map::Output_HLX(string outDirName, string pdbID, std::vector<std::vector<Coordinate>>& helices,
                     int* axisFilesLeftOut) {
    helixAxes(outDirName, pdbID, helices, kWindowsAxes, axisFilesLeftOut);
}
#else
void Map::Output_HLX(string outDirName, string pdbID, std::vector<std::vector<Coordinate>>& helices,
                     int& newHelices, int* axisFilesLeftOut) {
    newHelices = helixAxes(outDirName, pdbID, helices, kWindowsAxes, axisFilesLeftOut);
}
#endif

int Map::helixAxes(const string& outDirName, const string& pdbID, std::vector<std::vector<Coordinate>>& helices,
                   bool windowsBuild, int* axisFilesLeftOut) {
    int leftOut = 0;
    cout << "output helix stick files ..." << endl << endl;
    setApix();
    cout << "Clustering helix points..." << endl << endl;
    std::vector<std::vector<Node>> HLXclusters = voxelGroups(true);

    cout << "Find out two ends of each helix cluster, delete the very short helix..." << endl << endl;
    // Short groups leave the list in order; a group of one node has no pair, so no end and no length.
    std::size_t kept = 0;
    for (std::size_t g = 0; g < HLXclusters.size(); ++g) {
        std::vector<Node>& group = HLXclusters[g];
        int j = 0, k = 0;
        if (firstFarthestPair(group, j, k)) {
            group[static_cast<std::size_t>(j)].isHlxEnd = true;
            group[static_cast<std::size_t>(k)].isHlxEnd = true;
            const double length = apixX * dist(group[static_cast<std::size_t>(j)], group[static_cast<std::size_t>(k)]);
            if (length < 1.5) continue;
        }
        if (kept != g) HLXclusters[kept] = std::move(group);
        ++kept;
    }
    HLXclusters.resize(kept);
    cout << "--- Number of detected helix density clusters = " << HLXclusters.size() << endl << endl;

    cout << "Smoothing the helix nodes..." << endl << endl;
    const double xo = hdr.xorigin, yo = hdr.yorigin, zo = hdr.zorigin;
    auto position = [&](const Node& d) {
        Coordinate c;
        c.x = xo + apixX * d.pos.x;
        c.y = yo + apixY * d.pos.y;
        c.z = zo + apixZ * d.pos.z;
        return c;
    };
    std::vector<std::vector<Coordinate>> smoothedHLXs;
    smoothedHLXs.reserve(HLXclusters.size());
    for (const std::vector<Node>& group : HLXclusters) {
        std::vector<Coordinate> points;
        points.reserve(group.size());
        for (const Node& d : group) points.push_back(position(d));
        std::vector<std::vector<Coordinate>> clusters;
        if (!points.empty()) peakClustering(points, clusters, points[0], 5.0);
        std::vector<Coordinate> smoothed;
        for (const std::vector<Coordinate>& c : clusters) smoothed.push_back(c.back());
        for (const Node& d : group)
            if (d.isHlxEnd) smoothed.push_back(position(d));
        smoothedHLXs.push_back(smoothed);
    }
    std::vector<std::vector<Node>>().swap(HLXclusters);

    cout << "linear segment the helix density clusters..." << endl << endl;
    std::vector<std::vector<Coordinate>> AllHelices;
    for (const std::vector<Coordinate>& P : smoothedHLXs) linearSegments(P, AllHelices);
    helices = AllHelices;
    cout << "--- Number of detected helices after linear segmentation = " << AllHelices.size() << endl << endl;

    for (std::size_t i = 0; i < AllHelices.size(); ++i) {
        cout << "--- output helix " << i + 1 << endl;
        if (!writeStick(AllHelices[i], outDirName + pdbID + "_HLX" + std::to_string(i + 1) + ".pdb")) ++leftOut;
    }
    writeHelixSticks(outDirName + pdbID + "_helixSticks.txt", AllHelices);

    cout << "refine the linearity and break down, check collisions..." << endl << endl;
    const char* const splitTail = windowsBuild ? " as samller linear segments..." : " as smaller linear segments...";
    std::vector<std::vector<Coordinate>> AllHelicesRF;
    for (std::size_t i = 0; i < AllHelices.size(); ++i) {
        std::vector<std::vector<Coordinate>> pieces = splitAxis(AllHelices[i]);
        const string stem = outDirName + pdbID + "_HLX" + std::to_string(i + 1) + "_";
        if (pieces.size() > 1) {
            for (std::size_t n = 0; n < pieces.size(); ++n) {
                // The rest after the last cut is written without a line of its own.
                if (n + 1 < pieces.size()) cout << "--- split helix " << i + 1 << splitTail << endl;
                if (!writeStick(pieces[n], stem + std::to_string(n + 1) + ".pdb")) ++leftOut;
            }
        }
        for (std::vector<Coordinate>& p : pieces) AllHelicesRF.push_back(std::move(p));
    }
    const int newHelices = static_cast<int>(AllHelicesRF.size()) - static_cast<int>(AllHelices.size());
    cout << "--- Number of detected helices after refinement and check collisions = " << AllHelicesRF.size() << endl
         << endl;
    writeHelixSticks(outDirName + pdbID + "_helixSticks2.txt", AllHelicesRF);

    node.clear();
    if (axisFilesLeftOut != nullptr) *axisFilesLeftOut = leftOut;
    return newHelices;
}

void Map::linearSegments(std::vector<Coordinate> P, std::vector<std::vector<Coordinate>>& axes) {
    while (P.size() > 1) {
        if (P.size() == 2) {
            const double d = getDistance(P[0], P[1]);
            if (d > 1.5 && d < 15.0) axes.push_back(P);
            return;
        }

        // Both searches report "none" as -1: all points coinciding leave nothing to walk.
        const std::vector<int> twoEnds = findFarestPointInOneSet(P);
        if (twoEnds.size() < 2 || twoEnds[0] < 0 || twoEnds[1] < 0) return;
        const Coordinate end0 = P[static_cast<std::size_t>(twoEnds[0])], end1 = P[static_cast<std::size_t>(twoEnds[1])];
        int count0 = 0, count1 = 0;
        for (const Coordinate& p : P) {
            if (getDistance(p, end0) < 10.0) ++count0;
            if (getDistance(p, end1) < 10.0) ++count1;
        }
        const int start = count0 < count1 ? twoEnds[0] : twoEnds[1];
        Coordinate end = P[static_cast<std::size_t>(start)];
        std::vector<Coordinate> axis(1, end);
        P.erase(P.begin() + start);

        while (P.size() > 1) {
            const int index1 = findClosestPointInSet(P, end);
            if (index1 < 0) break;
            const Coordinate next = P[static_cast<std::size_t>(index1)];
            if (!(getDistance(end, next) < 15.0)) break;
            // The nearest point is taken only when the walk can go on from it by a bend of at most 70°.
            bool goesOn = false;
            for (std::size_t j = 0; j < P.size() && !goesOn; ++j)
                goesOn = static_cast<int>(j) != index1 && getAngleDegree(end, next, P[j]) >= 110.0 &&
                         getDistance(P[j], next) < 15.0;
            if (!goesOn) break;
            axis.push_back(next);
            end = next;
            P.erase(P.begin() + index1);
            if (P.size() == 1) {
                axis.push_back(P[0]);
                break;
            }
        }
        if (axis.size() > 1) axes.push_back(axis);
    }
}

std::vector<std::vector<Coordinate>> Map::splitAxis(std::vector<Coordinate> axis) {
    std::vector<std::vector<Coordinate>> pieces;
    std::vector<Coordinate>& A = axis;
    while (A.size() > 3) {
        bool splited = false;
        for (std::size_t j = 0; j + 3 < A.size(); ++j) {
            Vectors u(A[j], A[j + 1]), v(A[j + 2], A[j + 3]);
            const double angle = std::acos(u.dot(v) / (u.length() * v.length())) * 180.0 / 3.141592653589793;
            if (angle >= 80.0) {
                pieces.emplace_back(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(j) + 3);
                A.erase(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(j) + 2);
                splited = true;
                break;
            }
        }
        // A rest of four points is not scanned again.
        if (!splited || A.size() <= 4) break;
    }
    pieces.push_back(A);
    return pieces;
}

void Map::writeHelixSticks(const string& fileName, const std::vector<std::vector<Coordinate>>& axes) {
    TextStream out;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        for (const Coordinate& p : axes[i])
            out << ' ' << std::setw(11) << p.x << '\t' << std::setw(13) << p.y << '\t' << std::setw(13) << p.z << "\t "
                << i + 1 << '\n';
        out << '\n';
    }
    out << '\n' << "--- Number of detected helices = " << axes.size() << '\n';
    writeTextFile(fileName, out.str());
}
