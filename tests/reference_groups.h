// Plain, slow forms of the voxel-group operations and of the map rebuilds: recursive growth over a
// grid of nodes, pairwise scans and whole-map copies. The fast forms in the library must agree
// with them exactly. Neighbours outside the grid are treated as empty here as well.
#ifndef QUORVANEL_REFERENCE_GROUPS_H
#define QUORVANEL_REFERENCE_GROUPS_H

#include <cstdlib>
#include <vector>

#include "MRC.h"
#include "geometry.h"

namespace reference {

// Dense [x][y][z] grid of nodes sized like the map's cube. inside() guards every neighbour lookup,
// so offsets past an edge are skipped rather than read.
struct NodeGrid {
    int nx = 0, ny = 0, nz = 0;
    std::vector<std::vector<std::vector<Node>>> n;  // [x][y][z]
    bool inside(int x, int y, int z) const { return x >= 0 && y >= 0 && z >= 0 && x < nx && y < ny && z < nz; }
};

inline NodeGrid nodeGrid(const Map& m) {
    NodeGrid g;
    g.nx = m.cube.nx();
    g.ny = m.cube.ny();
    g.nz = m.cube.nz();
    // Only voxels with positive density get their position and density copied in; every other node
    // keeps what Node() gives it.
    g.n.assign(g.nx, std::vector<std::vector<Node>>(g.ny, std::vector<Node>(g.nz, Node())));
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x)
                if (m.cube.at(x, y, z) > 0) {
                    Node& d = g.n[x][y][z];
                    d.pos.x = x;
                    d.pos.y = y;
                    d.pos.z = z;
                    d.density = m.cube.at(x, y, z);
                }
    return g;
}

// Depth-first recursive growth. With full set, all 26 neighbours count; otherwise only the 6 face
// neighbours (|a|+|b|+|c| == 1). Each node is marked traveled as it joins, so no voxel lands in
// two groups, and members are appended in visit order.
inline void grow(NodeGrid& g, Node d, bool full, std::vector<Node>& group) {
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c) {
                if (!full && std::abs(a) + std::abs(b) + std::abs(c) != 1) continue;
                const int x = d.pos.x + a, y = d.pos.y + b, z = d.pos.z + c;
                if (!g.inside(x, y, z)) continue;
                Node& nb = g.n[x][y][z];
                if (nb.density > 0 && !nb.traveled) {
                    group.push_back(nb);
                    nb.traveled = true;
                    grow(g, nb, full, group);
                }
            }
}

inline std::vector<std::vector<Node>> groups(const Map& m, bool full) {
    NodeGrid g = nodeGrid(m);
    std::vector<std::vector<Node>> out;
    // Seeds come only from voxels off the outermost layer, but growth can still pull border voxels
    // into a group. Groups are ordered by their seed, z outermost and x innermost.
    for (int z = 1; z < g.nz - 1; ++z)
        for (int y = 1; y < g.ny - 1; ++y)
            for (int x = 1; x < g.nx - 1; ++x) {
                Node& d = g.n[x][y][z];
                if (d.density > 0 && !d.traveled) {
                    std::vector<Node> group(1, d);
                    d.traveled = true;
                    grow(g, d, full, group);
                    out.push_back(group);
                }
            }
    return out;
}

// Scans every pair in O(n²). A group of fewer than two nodes has no pair and gives -999.
inline double maxDistance(const std::vector<Node>& group) {
    double maxDist = -999.0;
    for (std::size_t j = 0; j < group.size(); ++j)
        for (std::size_t k = j + 1; k < group.size(); ++k) {
            double d = Map::dist(group[j], group[k]);
            if (d >= maxDist) maxDist = d;
        }
    return maxDist;
}

// The first pair j < k at the largest distance, found by a second pass.
inline bool firstFarthestPair(const std::vector<Node>& group, int& j, int& k) {
    double maxDist = maxDistance(group);
    for (std::size_t a = 0; a < group.size(); ++a)
        for (std::size_t b = a + 1; b < group.size(); ++b)
            if (Map::dist(group[a], group[b]) == maxDist) {
                j = static_cast<int>(a);
                k = static_cast<int>(b);
                return true;
            }
    return false;
}

// Works on face-connected groups. A lone voxel is always cleared. Larger groups are cleared when
// their longest span, scaled by apixX, is under minLength, or when count × apixX³ is under
// minSize. For example, 50 voxels at 1 Å give 50 ų, under RebuildHelix's 80, so they are cleared.
inline void deleteSmallVxlGroup(Map& m, double minLength, double minSize) {
    m.setApix();
    for (const std::vector<Node>& g : groups(m, false)) {
        bool clear;
        if (g.size() == 1) {
            clear = true;
        } else {
            double length = m.apixX * maxDistance(g);
            double totalSpace = g.size() * m.apixX * m.apixX * m.apixX;
            clear = minLength > length || minSize > totalSpace;
        }
        if (clear)
            for (const Node& d : g) m.cube.at(d.pos.x, d.pos.y, d.pos.z) = 0.0f;
    }
}

// Zero distances (end itself or duplicates) are skipped. The result is the first index at the
// smallest positive distance, or 999 when no node lies at a positive distance below 999, which
// includes an empty cluster.
inline int findClosestNodeInHLX(std::vector<Node> cluster, Node end) {
    double minDistance = 999.0;
    for (const Node& d : cluster) {
        double t = Map::dist(end, d);
        if (t < minDistance && t > 0) minDistance = t;
    }
    if (minDistance == 999.0) return 999;
    for (std::size_t i = 0; i < cluster.size(); ++i)
        if (Map::dist(end, cluster[i]) == minDistance) return static_cast<int>(i);
    return 999;
}

// How far the rebuilds reach from a seed: the Windows build takes every neighbour within a fixed
// 1.5 Å, the Linux build those within one voxel size along x plus 0.01 Å.
inline double neighbourBound(double apixX) {
#ifdef _WIN32
    (void)apixX;
    return 1.5;
#else
    return apixX + 0.01;
#endif
}

// Growth of the rebuilds: reads m, writes temp, every offset's distance computed at every seed.
inline void growShell(const Map& m, Map& temp, const Map& o, bool useFloor, double densCut) {
    // Division happens in float before widening, matching the header's single precision. For
    // example, xlength 100 over mx 80 gives 1.25, so the Linux bound is 1.26: face neighbours
    // along x at 1.25 Å are taken, diagonals at about 1.77 Å are not.
    float fx = m.hdr.xlength / m.hdr.mx, fy = m.hdr.ylength / m.hdr.my, fz = m.hdr.zlength / m.hdr.mz;
    double apixX = fx, apixY = fy, apixZ = fz;
    const double bound = neighbourBound(apixX);
    // Seeds skip a 4-voxel border, while targets only need to be above index 0 and below the
    // extents. All 11³ offsets are tested even though the bound keeps few of them.
    for (int k = 4; k <= m.numSlcs() - 5; ++k)
        for (int j = 4; j <= m.numCols() - 5; ++j)
            for (int i = 4; i <= m.numRows() - 5; ++i) {
                if (!(m.cube.at(i, j, k) > 0)) continue;
                Coordinate center;
                center.x = m.hdr.xorigin + apixX * i;
                center.y = m.hdr.yorigin + apixY * j;
                center.z = m.hdr.zorigin + apixZ * k;
                for (int n = -5; n <= 5; ++n)
                    for (int p = -5; p <= 5; ++p)
                        for (int q = -5; q <= 5; ++q) {
                            int a = i + n, b = j + p, c = k + q;
                            Coordinate point;
                            point.x = m.hdr.xorigin + apixX * a;
                            point.y = m.hdr.yorigin + apixY * b;
                            point.z = m.hdr.zorigin + apixZ * c;
                            if (a < m.numRows() && b < m.numCols() && c < m.numSlcs() && a > 0 && b > 0 && c > 0 &&
                                getDistance(center, point) <= bound &&
                                (!useFloor || o.cube.at(a, b, c) >= densCut))
                                temp.cube.at(a, b, c) = o.cube.at(a, b, c);
                        }
            }
}

inline void RebuildHelix(Map& helices, Map& sheets, Map original_map, double densCut) {
    // Growth reads the helix map as it was on entry. Sheet voxels are cleared only after the
    // small-group removal, so only surviving helix voxels erase sheet density.
    Map temp = helices;
    growShell(helices, temp, original_map, true, densCut);
    deleteSmallVxlGroup(temp, 10.0, 80.0);
    for (int k = 0; k < helices.numSlcs(); ++k)
        for (int j = 0; j < helices.numCols(); ++j)
            for (int i = 0; i < helices.numRows(); ++i)
                if (temp.cube.at(i, j, k) > 0) sheets.cube.at(i, j, k) = 0.0f;
    helices = temp;
}

inline void RebuildSheet(Map& sheets, Map original_map) {
    Map temp = sheets;
    // With no floor, every neighbour within the bound takes its original value, whatever that
    // value is.
    growShell(sheets, temp, original_map, false, 0.0);
    sheets = temp;
}

}  // namespace reference

#endif
