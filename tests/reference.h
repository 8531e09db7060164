// Literal, unhurried forms of routines whose product versions are faster; tests and benchmarks
// hold the product to these, bit for bit.
#ifndef QUORVANEL_TEST_REFERENCE_H
#define QUORVANEL_TEST_REFERENCE_H

#include <vector>

#include "geometry.h"
#include "utilityfunctions.h"

namespace reference {

// Greedy clustering by full sweeps over all points. When no unclustered point lies within the
// rounded range 9999 of the reference point, the lowest unclustered index seeds the cluster.
inline void peakClustering(std::vector<Coordinate> pnts, std::vector<std::vector<Coordinate>>& clusters, Coordinate sPnt, double r) {
    const std::size_t n = pnts.size();
    std::vector<bool> clustered(n, false);
    unsigned pClustered = 0;
    Coordinate cPnt = sPnt;
    while (pClustered < n) {
        double minDist = 9999.0;
        int minIndx = -1;
        for (std::size_t i = 0; i < n; ++i) {
            if (clustered[i]) continue;
            double pDist = util::round<double>(getDistance(cPnt, pnts[i]), 3);
            if (minDist > pDist) {
                minDist = pDist;
                minIndx = static_cast<int>(i);
            }
        }
        if (minIndx == -1)
            for (std::size_t i = 0; i < n && minIndx == -1; ++i)
                if (!clustered[i]) minIndx = static_cast<int>(i);

        std::vector<Coordinate> cluster;
        cluster.push_back(pnts[minIndx]);
        cPnt = pnts[minIndx];
        clustered[minIndx] = true;
        ++pClustered;
        bool cont = true;
        while (pClustered < n && cont) {
            cont = false;
            for (std::size_t j = 0; j < n && pClustered < n; ++j) {
                double pDist = util::round<double>(getDistance(pnts[j], cPnt), 3);
                if (!clustered[j] && pDist < r) {
                    clustered[j] = true;
                    ++pClustered;
                    cluster.push_back(pnts[j]);
                    double m = static_cast<double>(cluster.size());
                    cPnt.x = (cPnt.x * (m - 1) + pnts[j].x) / m;
                    cPnt.y = (cPnt.y * (m - 1) + pnts[j].y) / m;
                    cPnt.z = (cPnt.z * (m - 1) + pnts[j].z) / m;
                    cont = true;
                }
            }
        }
        cluster.push_back(cPnt);
        clusters.push_back(cluster);
    }
}

}  // namespace reference

#endif
