#include "MRC.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

using std::cout;
using std::endl;
using std::string;

namespace {

const char* const kReadFrame =
    "============================== in MRC::read (string) ==========================";
const char* const kWriteFrame =
    "============================= in MRC::write (string) ==========================";

[[noreturn]] void failFramed(const char* frame, const string& message) {
    cout << frame << endl;
    cout << message << endl;
    cout << string(79, '=') << endl;
    std::exit(1);
}

bool countOk(int32_t n) { return n > 0 && n <= 1999; }

int32_t byteSwapped(int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
    int32_t r;
    std::memcpy(&r, &u, 4);
    return r;
}

bool isRegularFile(const string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void Map::read(string mrcFname) {
    std::ifstream in(mrcFname.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) failFramed(kReadFrame, "Can't open given Map file ( " + mrcFname + " ). ");

    in.seekg(0, std::ios::end);
    const unsigned long long fileSize = static_cast<unsigned long long>(static_cast<std::streamoff>(in.tellg()));
    in.seekg(0, std::ios::beg);
    if (fileSize < sizeof(MRC_HEADER)) {
        std::ostringstream m;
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

    if (!countsValid) {
        std::ostringstream m;
        m << "Strange header of the file. One of (nx,ny,nz) exceeds MAXLEN ( " << 2000 << " ).";
        failFramed(kReadFrame, m.str());
    }

    if (h.mode != 2) {
        std::ostringstream m;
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
            std::ostringstream m;
            m << "The Map file ( " << mrcFname << " ) has the axis order ( mapc, mapr, maps ) = ( " << h.mapc << ", "
              << h.mapr << ", " << h.maps << " ); it must be a permutation of 1, 2, 3. ";
            failFramed(kReadFrame, m.str());
        }
    }

    if (h.nsymbt < 0) {
        std::ostringstream m;
        m << "The Map file ( " << mrcFname << " ) gives a negative extended header size ( nsymbt = " << h.nsymbt
          << " ). ";
        failFramed(kReadFrame, m.str());
    }

    const unsigned long long voxels = static_cast<unsigned long long>(h.nx) * static_cast<unsigned long long>(h.ny) *
                                      static_cast<unsigned long long>(h.nz);
    const unsigned long long dataStart = sizeof(MRC_HEADER) + static_cast<unsigned long long>(h.nsymbt);
    const unsigned long long needed = dataStart + 4ULL * voxels;
    if (fileSize < needed) {
        std::ostringstream m;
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
        std::ostringstream m;
        m << "Not enough memory to hold the Map file ( " << mrcFname << " ) of " << h.nx << " x " << h.ny << " x "
          << h.nz << " voxels. ";
        failFramed(kReadFrame, m.str());
    }

    in.seekg(static_cast<std::streamoff>(dataStart), std::ios::beg);
    char* target = reinterpret_cast<char*>(permuted ? fileOrder.data() : cube.data());
    in.read(target, static_cast<std::streamsize>(4ULL * voxels));
    if (static_cast<unsigned long long>(in.gcount()) != 4ULL * voxels) {
        std::ostringstream m;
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
    std::FILE* f = std::fopen(outFileName.c_str(), "wb");
    if (f == nullptr) failFramed(kWriteFrame, "Can't open given Map file ( " + outFileName + " ). ");

    const std::size_t voxels = static_cast<std::size_t>(numRows()) * static_cast<std::size_t>(numCols()) *
                               static_cast<std::size_t>(numSlcs());
    bool ok = std::fwrite(&hdr, 1, sizeof(MRC_HEADER), f) == sizeof(MRC_HEADER);
    // The grid is held x fastest, then y, then z: exactly the file's voxel order.
    if (ok && voxels > 0) ok = std::fwrite(cube.data(), 4, voxels, f) == voxels;
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // Never leave a truncated map behind as if it were a result.
        if (isRegularFile(outFileName)) std::remove(outFileName.c_str());
        failFramed(kWriteFrame, "Could not write the whole Map file ( " + outFileName + " ): " +
                                    (err ? std::strerror(err) : "write error") + ". ");
    }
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
