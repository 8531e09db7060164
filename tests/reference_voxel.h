// Literal forms of the density map's voxel analyses, kept as references for the fast forms in
// the library: nested vectors indexed [x][y][z], one record per voxel, the Jacobi class per
// voxel, whole-line scans in the distance transform and the full ±20 window of the local
// thickness. Slow by design; use them on small grids.
#ifndef QUORVANEL_REFERENCE_VOXEL_H
#define QUORVANEL_REFERENCE_VOXEL_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "MRC.h"
#include "geometry.h"
#include "jacobi.h"

namespace ref {

// Nested vectors whose extents come from vec3; every voxel analysis below allocates its result
// grid with it.
template <class T>
using Vec3 = std::vector<std::vector<std::vector<T>>>;

template <class T>
Vec3<T> vec3(int nx, int ny, int nz, const T& value = T()) {
    // Builds nx outer vectors of ny inner vectors of nz copies of value; the default value is a
    // value-initialised T, so arithmetic grids start at zero.
    return Vec3<T>(nx, std::vector<std::vector<T>>(ny, std::vector<T>(nz, value)));
}

// Unit gradient direction (dx, dy, dz) and its magnitude da; when da is zero the direction stays
// zero.
struct LGradient {
    double dx = 0, dy = 0, dz = 0, da = 0;
};

// Hmatrix is the smoothed outer product of the unit gradient; Evalue and Evector stay empty for
// voxels that buildTensor does not diagonalise.
struct LTensor {
    std::vector<std::vector<double>> Hmatrix;
    std::vector<double> Evalue;
    std::vector<std::vector<double>> Evector;
};

// For each eigenvector, the lengths walked along it in both directions and summed, scaled by the
// pixel sizes.
struct LThickness {
    double t1 = 0, t2 = 0, t3 = 0;
};

// Seven symmetric taps for offsets -3..3; their sum is 0.006*2 + 0.061*2 + 0.242*2 + 0.383 =
// 1.001.
const double kW[7] = {0.006, 0.061, 0.242, 0.383, 0.242, 0.061, 0.006};

// Stages read each other's results, so calls go in order: buildGradient, buildTensor,
// buildThickness; and separately EDT, DR, LocalThickness.
struct Literal {
    int nx = 0, ny = 0, nz = 0;
    double apixX = 0, apixY = 0, apixZ = 0;
    Vec3<float> cube;
    Vec3<LGradient> grad;
    Vec3<LTensor> tens;
    Vec3<LThickness> thick;
    Vec3<double> dt, dr;
    double globalmaxda = 0, globalminda = 0;

    // setApix runs before the pixel sizes are read.
    explicit Literal(Map m) {
        m.setApix();
        apixX = m.apixX;
        apixY = m.apixY;
        apixZ = m.apixZ;
        nx = m.numRows();
        ny = m.numCols();
        nz = m.numSlcs();
        cube = vec3<float>(nx, ny, nz);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) cube[x][y][z] = m.cube[x][y][z];
    }

    // Non-zero fast takes a plain central difference; otherwise a 3x3x3 kernel weights the
    // difference along one axis by 1-2-1 across the other two axes. The one-voxel border keeps
    // zero gradients. For density rising by 1 per voxel in x, fast gives dx = (x-1)-(x+1) = -2,
    // negated to 2; the kernel gives 16*(x-1) - 16*(x+1) = -32, negated to 32; both normalise to
    // dx = 1.
    void buildGradient(int fast) {
        grad = vec3<LGradient>(nx, ny, nz);
        // Sentinels that stay in place when a dimension is under 3; the minimum only counts voxels
        // with non-zero density, so it stays 999 when every interior voxel is zero.
        globalmaxda = -999.0;
        globalminda = 999.0;
        const double w[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
        double kx[3][3][3], ky[3][3][3], kz[3][3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int c = 0; c < 3; ++c) {
                    // Plus weight on the lower neighbour and minus on the upper, so the sum is
                    // lower minus upper until the negation below turns it around.
                    kx[a][b][c] = a == 0 ? w[b][c] : a == 2 ? -w[b][c] : 0;
                    ky[a][b][c] = b == 0 ? w[a][c] : b == 2 ? -w[a][c] : 0;
                    kz[a][b][c] = c == 0 ? w[a][b] : c == 2 ? -w[a][b] : 0;
                }
        for (int z = 1; z < nz - 1; ++z)
            for (int y = 1; y < ny - 1; ++y)
                for (int x = 1; x < nx - 1; ++x) {
                    double dx = 0, dy = 0, dz = 0;
                    if (fast) {
                        dx = cube[x - 1][y][z] - cube[x + 1][y][z];
                        dy = cube[x][y - 1][z] - cube[x][y + 1][z];
                        dz = cube[x][y][z - 1] - cube[x][y][z + 1];
                    } else {
                        for (int a = 0; a < 3; ++a)
                            for (int b = 0; b < 3; ++b)
                                for (int c = 0; c < 3; ++c) {
                                    dx += kx[a][b][c] * cube[x + a - 1][y + b - 1][z + c - 1];
                                    dy += ky[a][b][c] * cube[x + a - 1][y + b - 1][z + c - 1];
                                    dz += kz[a][b][c] * cube[x + a - 1][y + b - 1][z + c - 1];
                                }
                    }
                    // After negation the gradient points towards increasing density.
                    dx = -dx;
                    dy = -dy;
                    dz = -dz;
                    double da = std::sqrt(dx * dx + dy * dy + dz * dz);
                    // A zero gradient is left unnormalised, which avoids dividing by zero.
                    if (da != 0) {
                        dx = dx / da;
                        dy = dy / da;
                        dz = dz / da;
                    }
                    grad[x][y][z] = {dx, dy, dz, da};
                    if (da > globalmaxda) globalmaxda = da;
                    if (da < globalminda && cube[x][y][z] != 0) globalminda = da;
                }
    }

    // Each interior voxel first gets the outer product of its unit gradient, then three passes
    // smooth it with kW along x, y and z. Smoothing starts at index 4 so that the ±3 taps reach
    // only indices 1..n-2, which the first loop filled.
    void buildTensor() {
        tens = vec3<LTensor>(nx, ny, nz);
        for (int z = 1; z < nz - 1; ++z)
            for (int y = 1; y < ny - 1; ++y)
                for (int x = 1; x < nx - 1; ++x) {
                    const LGradient& g = grad[x][y][z];
                    tens[x][y][z].Hmatrix = {{g.dx * g.dx, g.dx * g.dy, g.dx * g.dz},
                                             {g.dx * g.dy, g.dy * g.dy, g.dy * g.dz},
                                             {g.dx * g.dz, g.dy * g.dz, g.dz * g.dz}};
                }
        for (int pass = 0; pass < 3; ++pass)
            for (int z = 4; z < nz - 4; ++z)
                for (int y = 4; y < ny - 4; ++y)
                    for (int x = 4; x < nx - 4; ++x)
                        for (int r = 0; r < 3; ++r)
                            for (int c = 0; c < 3; ++c) {
                                double sum = 0;
                                for (int t = -3; t <= 3; ++t) {
                                    // Each pass writes back in place, so along the pass axis the
                                    // taps at negative t read values this pass has already
                                    // replaced.
                                    const LTensor& o = pass == 0   ? tens[x + t][y][z]
                                                       : pass == 1 ? tens[x][y + t][z]
                                                                   : tens[x][y][z + t];
                                    sum += kW[t + 3] * o.Hmatrix[r][c];
                                }
                                tens[x][y][z].Hmatrix[r][c] = sum;
                            }
        for (int z = 4; z < nz - 4; ++z)
            for (int y = 4; y < ny - 4; ++y)
                for (int x = 4; x < nx - 4; ++x) {
                    // Only positive voxels are diagonalised; the negated form also skips NaN.
                    if (!(cube[x][y][z] > 0)) continue;
                    Jacobi j;
                    j.matrix = tens[x][y][z].Hmatrix;
                    j.dimen = 3;
                    j.eigenvalues.resize(3);
                    j.eigenvectors.resize(3);
                    j.e = 1e-8;
                    j.jacobi();
                    // Eigenvalues and eigenvectors are copied exactly as Jacobi leaves them.
                    tens[x][y][z].Evalue = j.eigenvalues;
                    tens[x][y][z].Evector = j.eigenvectors;
                }
    }

    // For each positive voxel and eigenvector, k counts integer steps from the voxel whose
    // truncated position stays inside indices 4..n-4 with density above threshold. Each side adds
    // k times the eigenvector, scaled per axis by its pixel size. Example: eigenvector (1,0,0),
    // pixel size 1, density above threshold at x..x+3 and x-2..x-1: the + side stops at k = 4 and
    // the - side at k = 3, so t1 = 7.
    void buildThickness(double threshold) {
        thick = vec3<LThickness>(nx, ny, nz);
        for (int z = 4; z < nz - 4; ++z)
            for (int y = 4; y < ny - 4; ++y)
                for (int x = 4; x < nx - 4; ++x) {
                    if (!(cube[x][y][z] > 0)) continue;
                    std::vector<std::vector<double>> e = tens[x][y][z].Evector;
                    // Eigenvector m accumulates into t1, t2 or t3 respectively.
                    double* out[3] = {&thick[x][y][z].t1, &thick[x][y][z].t2, &thick[x][y][z].t3};
                    for (int m = 0; m < 3; ++m)
                        for (double s = 1; s >= -1; s -= 2) {
                            std::vector<double> em = e[m];
                            int k = 0;
                            for (;;) {
                                int ix = x + (int)(s * em[0] * k);
                                int iy = y + (int)(s * em[1] * k);
                                int iz = z + (int)(s * em[2] * k);
                                if (ix > nx - 4 || ix <= 3 || iy > ny - 4 || iy <= 3 || iz > nz - 4 || iz <= 3) break;
                                // A voxel at or below the threshold stops the walk; when the start
                                // voxel itself fails, k stays 0 and nothing is added.
                                if (threshold >= cube[ix][iy][iz]) break;
                                ++k;
                            }
                            *out[m] += std::sqrt(std::pow(s * em[0] * k * apixX, 2) + std::pow(s * em[1] * k * apixY, 2) +
                                                 std::pow(s * em[2] * k * apixZ, 2));
                        }
                }
    }

    // Exact squared Euclidean distance to the nearest non-positive voxel, in voxel units with no
    // pixel sizes, found by three separable passes. g holds the squared distance along x within
    // the row, h adds the best y offset, and dt adds the best z offset. Example: for the row 0 1 1
    // 1 0, the middle voxel gets 4 from each side, so dt = 2; its neighbours get 1.
    void EDT() {
        dt = vec3<double>(nx, ny, nz, 0.0);
        Vec3<int> f = vec3<int>(nx, ny, nz), g = vec3<int>(nx, ny, nz), h = vec3<int>(nx, ny, nz);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) f[x][y][z] = cube[x][y][z] > 0 ? 1 : 0;
        const int n = std::max(nx, std::max(ny, nz));
        // Exceeds any squared distance inside the grid and marks a line with no background. A
        // foreground voxel with no background anywhere keeps this value, so dt = sqrt(3)*(n+1).
        const int noResult = 3 * (n + 1) * (n + 1);
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    int min = noResult;
                    // The forward scan starts at i itself, so a background voxel gets 0.
                    for (int x = i; x < nx; ++x)
                        if (f[x][j][k] == 0) {
                            if ((i - x) * (i - x) < min) min = (i - x) * (i - x);
                            break;
                        }
                    for (int x = i - 1; x >= 0; --x)
                        if (f[x][j][k] == 0) {
                            if ((i - x) * (i - x) < min) min = (i - x) * (i - x);
                            break;
                        }
                    g[i][j][k] = min;
                }
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    // Zero entries skip the pass; the grids start at 0, so the zero carries
                    // through to dt.
                    if (g[i][j][k] == 0) continue;
                    int min = noResult;
                    for (int y = 0; y < ny; ++y)
                        if (g[i][y][k] + (j - y) * (j - y) < min) min = g[i][y][k] + (j - y) * (j - y);
                    h[i][j][k] = min;
                }
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    if (h[i][j][k] == 0) continue;
                    int min = noResult;
                    for (int z = 0; z < nz; ++z)
                        if (h[i][j][z] + (k - z) * (k - z) < min) min = h[i][j][z] + (k - z) * (k - z);
                    dt[i][j][k] = std::sqrt((double)min);
                }
    }

    // For each squared radius, finds the largest squared length of a point of the sphere surface
    // (i taken as the truncated root), with the absolute neighbour offset added per axis. Example:
    // rSq = 1 and offset (1,0,0) gives (0,0,1+1) with square 4, so a face neighbour needs sq(dt)
    // of at least 4 to remove a voxel with square 1. A zero offset gets the int maximum.
    static std::vector<int> scanCube(int dx, int dy, int dz, const std::vector<int>& distSqValues) {
        std::vector<int> out;
        for (int rSq : distSqValues) {
            if (dx == 0 && dy == 0 && dz == 0) {
                out.push_back(2147483647);
                continue;
            }
            int r = (int)std::sqrt((double)rSq) + 1;
            int max = 0;
            for (int k = 0; k <= r; ++k)
                for (int j = 0; j <= r; ++j)
                    if (k * k + j * j <= rSq) {
                        int i = (int)std::sqrt((double)(rSq - k * k - j * j));
                        int v = (k + std::abs(dz)) * (k + std::abs(dz)) + (j + std::abs(dy)) * (j + std::abs(dy)) +
                                (i + std::abs(dx)) * (i + std::abs(dx));
                        if (v > max) max = v;
                    }
            out.push_back(max);
        }
        return out;
    }

    // Rounds d squared half up, so a root such as sqrt(2) maps back to 2 despite floating-point
    // error.
    static int sq(double d) { return (int)(d * d + 0.5); }

    // Keeps dt only at voxels whose ball is not covered by any in-grid neighbour's ball. It needs
    // EDT first; all other voxels stay 0.
    void DR() {
        dr = vec3<double>(nx, ny, nz, 0.0);
        double distMax = 0;
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z)
                    if (dt[x][y][z] > distMax) distMax = dt[x][y][z];
        // One past the rounded largest square, so every sq(dt) below indexes occurs within range.
        const int rSqMax = (int)(distMax * distMax + 0.5) + 1;
        std::vector<bool> occurs(rSqMax, false);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) occurs[sq(dt[x][y][z])] = true;
        // distSqIndex maps each occurring squared distance to its position in the compact list
        // that scanCube is given.
        std::vector<int> distSqIndex(rSqMax), distSqValues;
        for (int s = 0; s < rSqMax; ++s)
            if (occurs[s]) {
                distSqIndex[s] = (int)distSqValues.size();
                distSqValues.push_back(s);
            }
        // Templates for face, edge and corner neighbours, chosen below by the count of non-zero
        // offset components.
        std::vector<std::vector<int>> tmpl = {scanCube(1, 0, 0, distSqValues), scanCube(1, 1, 0, distSqValues),
                                              scanCube(1, 1, 1, distSqValues)};
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    if (!(dt[i][j][k] > 0)) continue;
                    int ind = distSqIndex[sq(dt[i][j][k])];
                    bool ridge = true;
                    for (int dz = -1; dz <= 1 && ridge; ++dz)
                        for (int dy = -1; dy <= 1 && ridge; ++dy)
                            for (int dx = -1; dx <= 1 && ridge; ++dx) {
                                if (dx == 0 && dy == 0 && dz == 0) continue;
                                int a = i + dx, b = j + dy, c = k + dz;
                                // Neighbours outside the grid never remove a voxel.
                                if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
                                int numComp = (dx != 0) + (dy != 0) + (dz != 0);
                                // A neighbour whose squared distance reaches the template value
                                // covers this ball, and the ridge flag also ends the loops early.
                                if (tmpl[numComp - 1][ind] <= sq(dt[a][b][c])) ridge = false;
                            }
                    if (ridge) dr[i][j][k] = dt[i][j][k];
                }
    }

    // Takes the largest ridge radius among voxels in the ±20 window whose ball strictly contains
    // (x, y, z), and returns it as a diameter in apixX units. With no such voxel the result is 0.
    // It needs DR first. Example: a ridge voxel 1 away with dr 1.5 counts (2.25 > 1), while one
    // with dr 1 does not.
    double LocalThickness(int x, int y, int z) const {
        double temp = 0;
        for (int k = z - 20; k <= z + 20; ++k)
            for (int j = y - 20; j <= y + 20; ++j)
                for (int i = x - 20; i <= x + 20; ++i) {
                    if (i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz) continue;
                    int d = (x - i) * (x - i) + (y - j) * (y - j) + (z - k) * (z - k);
                    if (dr[i][j][k] * dr[i][j][k] > d && dr[i][j][k] > temp) temp = dr[i][j][k];
                }
        return 2 * temp * apixX;
    }
};

// The local-peak filter over the whole 21 x 21 x 21 window of every positive voxel; the window
// is walked x offset outermost, z innermost.
inline void localPeakFilter(Map& m, int divider) {
    m.setApix();
    const int nx = m.numRows(), ny = m.numCols(), nz = m.numSlcs();
    Vec3<int> lpc = vec3<int>(nx, ny, nz, 0);
    // Map coordinates of a voxel from the header origin plus index times pixel size.
    auto centre = [&](int i, int j, int k) {
        Coordinate c;
        c.x = m.hdr.xorigin + m.apixX * i;
        c.y = m.hdr.yorigin + m.apixY * j;
        c.z = m.hdr.zorigin + m.apixZ * k;
        return c;
    };
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (!(m.cube[i][j][k] > 0)) continue;
                Coordinate p = centre(i, j, k);
                double sum = 0;
                int count = 0;
                // Pass 0 averages the positive density within 3.0 of the centre. Pass 1 counts a
                // vote for every such neighbour above that average. The centre itself is positive
                // and at distance 0, so count is at least 1 before the division.
                for (int pass = 0; pass < 2; ++pass) {
                    double average = pass == 1 ? sum / count : 0;
                    for (int n = -10; n <= 10; ++n)
                        for (int q = -10; q <= 10; ++q)
                            for (int r = -10; r <= 10; ++r) {
                                int a = i + n, b = j + q, c = k + r;
                                if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
                                if (!(getDistance(p, centre(a, b, c)) <= 3.0)) continue;
                                float v = m.cube[a][b][c];
                                if (!(v > 0)) continue;
                                if (pass == 0) {
                                    sum += v;
                                    ++count;
                                } else if (v > average) {
                                    ++lpc[a][b][c];
                                }
                            }
                }
            }
    int maxCount = 0;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) maxCount = std::max(maxCount, lpc[x][y][z]);
    // A zero divider leaves the map unchanged.
    if (divider == 0) return;
    // Integer division: maxCount 10 with divider 3 gives bar 3, so voxels with 0..2 votes are
    // zeroed, including non-positive voxels, which never get votes.
    int bar = maxCount / divider;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z)
                if (lpc[x][y][z] < bar) m.cube[x][y][z] = 0.0f;
}

}  // namespace ref

#endif
