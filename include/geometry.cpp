/*
 * Geometry helpers for points in Å. A small Vectors type does arithmetic, angles and distances,
 * and free functions measure points, lines and segments, solve linear systems on Matrix by
 * Gaussian elimination, and run nearest and farthest searches. peakClustering groups points around
 * running centroids, with UnclusteredPoints narrowing each search to nearby grid buckets; the grid
 * holds the point list by reference, so that list must stay unchanged while it lives. Rotations
 * feed a backbone builder in which torsion2xyz calls extrude on a list already sized for every
 * point. Catmull-Rom resampling and a PDB-style writer turn axes into point files.
 */
#include "geometry.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>

#include "utilityfunctions.h"

// Each += adds componentwise; the scalar form adds the number to all three components.
void Vectors::operator+=(Vectors v) { x_ += v.x_; y_ += v.y_; z_ += v.z_; }
void Vectors::operator+=(Coordinate p) { x_ += p.x; y_ += p.y; z_ += p.z; }
void Vectors::operator+=(double num) { x_ += num; y_ += num; z_ += num; }
void Vectors::operator-=(Vectors v) { x_ -= v.x_; y_ -= v.y_; z_ -= v.z_; }
void Vectors::operator-=(Coordinate p) { x_ -= p.x; y_ -= p.y; z_ -= p.z; }
void Vectors::operator-=(double num) { x_ -= num; y_ -= num; z_ -= num; }

// The difference p2 − p1. For example, p1 (1, 0, 0) and p2 (4, 2, 0) give (3, 2, 0).
void Vectors::set(Coordinate p1, Coordinate p2) {
    x_ = p2.x - p1.x;
    y_ = p2.y - p1.y;
    z_ = p2.z - p1.z;
}

void Vectors::set(Coordinate p) { x_ = p.x; y_ = p.y; z_ = p.z; }

// mul returns a new vector and leaves this one as it is, whereas divide scales in place.
Vectors Vectors::mul(double num) { return Vectors(x_ * num, y_ * num, z_ * num); }

void Vectors::divide(double num) { x_ /= num; y_ /= num; z_ /= num; }

double Vectors::dot(Vectors v) { return x_ * v.x_ + y_ * v.y_ + z_ * v.z_; }

// Right-handed cross product: (1, 0, 0) × (0, 1, 0) = (0, 0, 1).
Vectors Vectors::cross(Vectors v) {
    return Vectors(y_ * v.z_ - z_ * v.y_, z_ * v.x_ - x_ * v.z_, x_ * v.y_ - y_ * v.x_);
}

Vectors Vectors::getDiff(Vectors v) { return Vectors(x_ - v.x_, y_ - v.y_, z_ - v.z_); }

double Vectors::getDistance(Vectors v) {
    return std::sqrt((v.x_ - x_) * (v.x_ - x_) + (v.y_ - y_) * (v.y_ - y_) + (v.z_ - z_) * (v.z_ - z_));
}

double Vectors::length() { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }

Vectors Vectors::unit() {
    double len = length();
    return Vectors(x_ / len, y_ / len, z_ / len);
}

// The result is in [0, π]. Both vectors must be non-zero, because the cosine divides by their
// lengths.
double Vectors::getAngleRadian(Vectors v) { return std::acos(dot(v) / (v.length() * length())); }

double Vectors::getAngleDegree(Vectors v) {
    // Written exactly so: other groupings differ in the last bit and flip threshold tests.
    return 180 * std::acos(dot(v) / (v.length() * length())) / 3.141592653589793;
}

Coordinate Vectors::getCoordinates() {
    Coordinate c;
    c.x = x_;
    c.y = y_;
    c.z = z_;
    return c;
}

void Vectors::print() { std::cout << "X = " << x_ << " Y = " << y_ << " Z = " << z_ << std::endl; }

double getDistance(Coordinate p1, Coordinate p2) {
    return std::sqrt(((p1.x - p2.x) * (p1.x - p2.x) + (p1.y - p2.y) * (p1.y - p2.y)) + (p1.z - p2.z) * (p1.z - p2.z));
}

Coordinate triangleCenter(Coordinate p1, Coordinate p2, Coordinate p3) {
    Coordinate c;
    c.x = ((p1.x + p2.x) + p3.x) / 3.0;
    c.y = ((p1.y + p2.y) + p3.y) / 3.0;
    c.z = ((p1.z + p2.z) + p3.z) / 3.0;
    return c;
}

// The point dist Å from p1 toward p2; it lies past p2 when dist exceeds their separation, and
// behind p1 when dist is negative. p1 and p2 must differ. Example: p1 at the origin, p2 (10, 0, 0)
// and dist 2.5 give fraction 0.25, so the point is (2.5, 0, 0).
Coordinate pointOnLine(Coordinate p1, Coordinate p2, double dist) {
    double distPercantage = dist / getDistance(p1, p2);
    Coordinate c;
    c.x = p1.x + (p2.x - p1.x) * distPercantage;
    c.y = p1.y + (p2.y - p1.y) * distPercantage;
    c.z = p1.z + (p2.z - p1.z) * distPercantage;
    return c;
}

// The angle at p2 between the legs to p1 and p3, in degrees. Both legs are built the same way from
// p2, so their direction convention cancels. Example: p1 (1, 0, 0), p2 at the origin and p3 (0, 1,
// 0) give 90.
double getAngleDegree(Coordinate p1, Coordinate p2, Coordinate p3) {
    Vectors a(p1, p2), c(p3, p2);
    return a.getAngleDegree(c);
}

double getAngleRadian(Coordinate p1, Coordinate p2, Coordinate p3) {
    Vectors a(p1, p2), c(p3, p2);
    return a.getAngleRadian(c);
}

// Distance from p to the infinite line: the parallelogram area |d × w| divided by the base |d|. A
// line along x with p at (3, 4, 0) gives 4.
double getDistInfLinePoint(Coordinate lineP1, Coordinate lineP2, Coordinate p) {
    Vectors d(lineP2, lineP1), w(p, lineP1);
    return d.cross(w).length() / d.length();
}

namespace {

// The line parameter of p's projection: 0 at lineP1, 1 at lineP2.
double projectionParameter(const Coordinate& lineP1, const Coordinate& lineP2, const Coordinate& p) {
    // d and w follow the same convention from lineP1, so their dot product equals (lineP2 −
    // lineP1)·(p − lineP1). The division needs distinct end points.
    Vectors d(lineP2, lineP1), w(p, lineP1);
    double dotProd = d.dot(w);
    double lineLengthSqr = ((lineP2.x - lineP1.x) * (lineP2.x - lineP1.x) + (lineP2.y - lineP1.y) * (lineP2.y - lineP1.y)) +
                           (lineP2.z - lineP1.z) * (lineP2.z - lineP1.z);
    return dotProd / lineLengthSqr;
}

Coordinate along(const Coordinate& lineP1, const Coordinate& lineP2, double e) {
    Coordinate c;
    c.x = lineP1.x + (lineP2.x - lineP1.x) * e;
    c.y = lineP1.y + (lineP2.y - lineP1.y) * e;
    c.z = lineP1.z + (lineP2.z - lineP1.z) * e;
    return c;
}

}  // namespace

// Returns the parameter e and writes the foot of the perpendicular. An e outside [0, 1] tells the
// caller that the foot lies beyond an end. Example: the line (0, 0, 0)–(10, 0, 0) and p (12, 3, 0)
// give e = 1.2 and foot (12, 0, 0).
double linePointIntersection(Coordinate lineP1, Coordinate lineP2, Coordinate p, Coordinate& intersectionPnt) {
    double e = projectionParameter(lineP1, lineP2, p);
    intersectionPnt = along(lineP1, lineP2, e);
    return e;
}

// The same projection, clamped to the segment: a foot before lineP1 measures to lineP1, one past
// lineP2 to lineP2. With the example above, e = 1.2 measures from (10, 0, 0) to (12, 3, 0), giving
// √13.
double getDistLineSegPoint(Coordinate lineP1, Coordinate lineP2, Coordinate p) {
    double e = projectionParameter(lineP1, lineP2, p);
    Coordinate newP = e < 0 ? lineP1 : (e > 1.0 ? lineP2 : along(lineP1, lineP2, e));
    return getDistance(newP, p);
}

// Signed dihedral angle, in degrees, about p2–p3. A1, B1, C1 and A2, B2, C2 are the components of
// normals to the planes (p1, p2, p3) and (p2, p3, p4), written out as determinants. The angle is
// the one between those two normals.
double getTorsionAngle(Coordinate p1, Coordinate p2, Coordinate p3, Coordinate p4) {
    double A1 = p1.y * (p2.z - p3.z) + p2.y * (p3.z - p1.z) + p3.y * (p1.z - p2.z);
    double B1 = p1.z * (p2.x - p3.x) + p2.z * (p3.x - p1.x) + p3.z * (p1.x - p2.x);
    double C1 = p1.x * (p2.y - p3.y) + p2.x * (p3.y - p1.y) + p3.x * (p1.y - p2.y);
    double A2 = p2.y * (p3.z - p4.z) + p3.y * (p4.z - p2.z) + p4.y * (p2.z - p3.z);
    double B2 = p2.z * (p3.x - p4.x) + p3.z * (p4.x - p2.x) + p4.z * (p2.x - p3.x);
    double C2 = p2.x * (p3.y - p4.y) + p3.x * (p4.y - p2.y) + p4.x * (p2.y - p3.y);

    // Formed in double, then held extended: the windows and the arc cosine see the extended value.
    long double cosine = (A1 * A2 + B1 * B2 + C1 * C2) /
                         (std::sqrt(A2 * A2 + B2 * B2 + C2 * C2) * std::sqrt(A1 * A1 + B1 * B1 + C1 * C1));

    // A cosine within about 1e-15 of 1 counts as exactly 0°, so rounding cannot push the arc
    // cosine outside its domain.
    if (cosine > 0.999999999999999 && cosine < 1.000000000000001) return 0.0;

    // The sign is the side of the first plane on which p4 lies, read from the triple product of
    // the p3–p4 leg with a normal built from p1, p2 and p3. A positive product gives a negative
    // angle.
    int sign = Vectors(p3, p4).dot(Vectors(p1, p2).cross(Vectors(p3, p2))) > 0 ? -1 : 1;

    // A cosine within 1e-10 of −1 gives ±180 with that sign, again keeping acos inside its domain.
    if (cosine > -1.0000000001 && cosine < -0.9999999999) return sign * 180;

    // Any cosine still outside [−1, 1] prints a message and ends the run with status 1.
    if (cosine < -1 || cosine > 1) {
        std::cout << "============== in geometry::getTorsionAngle(Coord, Coord, Coord, Coord) =======" << std::endl
                  << "Error in computing Torsion angle..... the angle in radian exceed 1 or -1..it is " << cosine << std::endl
                  << "===============================================================================" << std::endl;
        std::exit(1);
    }

    // Arc cosine × 180 / π, with the sign applied last; a cosine of 0.5 with sign −1 gives −60.
    double degrees = std::acos(cosine) * 180;
    return degrees / 3.141592653589793 * sign;
}

// Shortest distance between the segments l1P1–l1P2 and l2P1–l2P2. sc and tc are the closest
// points' parameters in [0, 1] along U and V. Each is first taken for the infinite lines as sN/sD
// and tN/tD; when one falls off its segment it is clamped, and the other is re-solved against that
// end. Example: (0, 0, 0)–(1, 0, 0) and (0, 1, 1)–(1, 1, 1) are parallel, so sc = tc = 0 and the
// length of W, √2, is returned.
double getDistLines(Coordinate l1P1, Coordinate l1P2, Coordinate l2P1, Coordinate l2P2) {
    const double SMALL_NUM = 0.00001;
    Vectors U(l1P1, l1P2), V(l2P1, l2P2), W(l2P1, l1P1);
    double a = U.dot(U), b = U.dot(V), c = V.dot(V), d = U.dot(W), e = V.dot(W);
    double D = a * c - b * b;
    double sc, sN, sD = D;
    double tc, tN, tD = D;

    // D = |U|²|V|² − (U·V)² vanishes for parallel segments. Below 1e-5, s is fixed at 0 (l1P1) and
    // t taken from that point's projection, so no near-zero D is divided by.
    if (D < SMALL_NUM) {  // nearly parallel
        sN = 0.0;
        sD = 1.0;
        tN = e;
        tD = c;
    } else {
        sN = b * e - c * d;
        tN = a * e - b * d;
        // The first line's closest point lies off its segment, so s is clamped to the nearer end
        // (0 or 1). t is then recomputed for that end, as e / c or (e + b) / c.
        if (sN < 0.0) {
            sN = 0.0;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }

    // t is clamped the same way, and s is re-solved for the clamped end of the second segment and
    // itself held within [0, 1].
    if (tN < 0.0) {
        tN = 0.0;
        if (-d < 0.0) {
            sN = 0.0;
        } else if (-d > a) {
            sN = sD;
        } else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        if (-d + b < 0.0) {
            sN = 0;
        } else if (-d + b > a) {
            sN = sD;
        } else {
            sN = -d + b;
            sD = a;
        }
    }

    // Numerators below 1e-5 count as 0, which also resolves the parallel case's sD of 1.
    sc = std::fabs(sN) < SMALL_NUM ? 0.0 : sN / sD;
    tc = std::fabs(tN) < SMALL_NUM ? 0.0 : tN / tD;

    // W + sc·U − tc·V joins the two closest points; its length is the result.
    Vectors dP = W;
    dP += U.mul(sc);
    dP -= V.mul(tc);
    return dP.length();
}

// Foot of the perpendicular from p1 onto the line through p2 and p3. Row 1 is the plane through p1
// normal to the line (d·X = d·p1); rows 2 and 3 put X on the line in its x–y and x–z projections.
// Example: p2 at the origin, p3 (2, 2, 0) and p1 (2, 0, 0) give 2x + 2y = 4, x − y = 0 and z = 0,
// so the foot is (1, 1, 0).
Coordinate pointLineIntersection(Coordinate p1, Coordinate p2, Coordinate p3) {
    // With equal x the system below is singular (a line along y or z): project instead.
    if (p2.x == p3.x) {
        Coordinate foot;
        linePointIntersection(p2, p3, p1, foot);
        return foot;
    }
    Vectors d(p3, p2);
    double dx = d.getX(), dy = d.getY(), dz = d.getZ();
    Matrix coeff(3, 3), bs(3, 1), resultMtrx(3, 1);
    coeff(1, 1) = dx;
    coeff(1, 2) = dy;
    coeff(1, 3) = dz;
    coeff(2, 1) = dy;
    coeff(2, 2) = -dx;
    coeff(2, 3) = 0.0;
    coeff(3, 1) = dz;
    coeff(3, 2) = 0.0;
    coeff(3, 3) = -dx;
    bs(1, 1) = (p1.x * dx + p1.y * dy) + p1.z * dz;
    bs(2, 1) = dy * p2.x - dx * p2.y;
    bs(3, 1) = dz * p2.x - dx * p2.z;
    ge(coeff, bs, resultMtrx);
    Coordinate X;
    X.x = resultMtrx(1, 1);
    X.y = resultMtrx(2, 1);
    X.z = resultMtrx(3, 1);
    return X;
}

// Solves A x = b by Gaussian elimination with scaled partial pivoting and returns det(A). A and b
// arrive as deep copies, so the caller's matrices are not altered. x must already be N × 1, and A
// must be non-singular, since its pivots are divided by.
double ge(Matrix A, Matrix b, Matrix& x) {
    int N = A.nRow();
    assert(N == A.nCol() && N == b.nRow() && N == x.nRow());

    // Rows stay in place; index records the pivot order (1-based).
    std::vector<int> index(static_cast<std::size_t>(N) + 1);
    std::vector<double> scale(static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= N; ++i) {
        index[i] = i;
        double scaleMax = 0.0;
        // scale[i] is row i's largest absolute entry. Pivots are compared relative to it, so a row
        // is not favoured merely for having large entries overall.
        for (int j = 1; j <= N; ++j) scaleMax = (scaleMax > std::fabs(A(i, j))) ? scaleMax : std::fabs(A(i, j));
        scale[i] = scaleMax;
    }

    int signDet = 1;
    for (int k = 1; k <= N - 1; ++k) {
        double ratiomax = 0.0;
        int jPivot = k;
        // The pivot is the first remaining row with the largest scaled ratio; the strict > keeps
        // the earliest row on ties. Example: column entries 1 and 4 in rows with scales 2 and 10
        // give ratios 0.5 and 0.4, so the first row stays the pivot.
        for (int i = k; i <= N; ++i) {
            double ratio = std::fabs(A(index[i], k)) / scale[index[i]];
            if (ratio > ratiomax) {
                jPivot = i;
                ratiomax = ratio;
            }
        }
        int indexJ = index[k];
        // Only index entries are swapped, never the rows themselves; each swap flips the
        // determinant's sign.
        if (jPivot != k) {
            indexJ = index[jPivot];
            index[jPivot] = index[k];
            index[k] = indexJ;
            signDet *= -1;
        }
        // Each later row has coeff times the pivot row subtracted from its columns k+1..N and from
        // b. The multiplier is stored in column k, where the eliminated zero would be; back
        // substitution never reads it.
        for (int i = k + 1; i <= N; ++i) {
            double coeff = A(index[i], k) / A(indexJ, k);
            for (int j = k + 1; j <= N; ++j) A(index[i], j) -= coeff * A(indexJ, j);
            A(index[i], k) = coeff;
            b(index[i], 1) -= A(index[i], k) * b(indexJ, 1);
        }
    }

    // Determinant = sign × product of the pivots along the permuted diagonal.
    double determ = signDet;
    for (int i = 1; i <= N; ++i) determ *= A(index[i], i);

    // Back substitution in pivot order: x(i) comes from row index[i], given x(i+1..N).
    x(N, 1) = b(index[N], 1) / A(index[N], N);
    for (int i = N - 1; i >= 1; --i) {
        double sum = b(index[i], 1);
        for (int j = i + 1; j <= N; ++j) sum -= A(index[i], j) * x(j, 1);
        x(i, 1) = sum / A(index[i], i);
    }
    return determ;
}

// --- clustering and nearest/farthest searches

namespace {

// The distance as the clustering compares it: rounded to three decimals.
inline double roundedDistance(const Coordinate& a, const Coordinate& b) { return util::round<double>(getDistance(a, b), 3); }

inline bool finitePoint(const Coordinate& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The points not yet clustered, bucketed on a uniform grid so that the clustering's two questions
// (the next member of a sweep, the next seed) look at nearby buckets only. The answers are those
// of a full scan: the grid only narrows the candidates, every candidate gets the exact rounded
// test. Points with huge or non-finite coordinates stay out of the grid and are scanned.
class UnclusteredPoints {
public:
    UnclusteredPoints(const std::vector<Coordinate>& pnts, double r);

    void markClustered(int i);
    int lowestUnclustered();
    // The smallest unclustered index above after whose rounded distance from c is below r; -1 if none.
    int nextMember(const Coordinate& c, int after) const;
    // The unclustered point with the smallest rounded distance from c, lowest index on ties,
    // provided that distance is below 9999; -1 if none.
    int seed(const Coordinate& c);

private:
    long long cellOf(double v, int axis) const;
    long long clampCell(double v, int axis) const;
    std::size_t flat(long long i, long long j, long long k) const {
        return static_cast<std::size_t>(i) + static_cast<std::size_t>(dims_[0]) * (static_cast<std::size_t>(j) + static_cast<std::size_t>(dims_[1]) * static_cast<std::size_t>(k));
    }
    void visitCell(std::size_t cell, const Coordinate& c);

    // Held by reference: the point list must outlive this object and stay unchanged while it is
    // used.
    const std::vector<Coordinate>& pnts_;
    double r_;
    double reach_;  // every point whose rounded distance is below r_ lies closer than this
    // Flags by point index. Points are never unmarked, which lets lowest_ move only forward.
    std::vector<unsigned char> clustered_;
    int lowest_ = 0;

    // Grid: live indices of a cell are items_[begin_[cell] .. begin_[cell] + count_[cell]), ascending.
    double lo_[3] = {0, 0, 0};
    double hi_[3] = {0, 0, 0};
    double size_ = 1.0;
    long long dims_[3] = {0, 0, 0};
    double slack_ = 0.0;  // floating-point allowance of the ring bounds
    std::vector<int> begin_;
    std::vector<int> count_;
    std::vector<int> items_;
    std::vector<int> cellOfPoint_;  // -1 for points kept outside the grid
    // Unclustered points still in the grid; at 0 both searches skip the grid and scan only the
    // outliers.
    long long liveInGrid_ = 0;
    std::vector<int> outliers_;  // ascending

    // Seed search scratch.
    double bestDist_ = 0.0;
    // (exact distance, index) candidates collected by one seed search and filtered once its
    // minimum is final.
    std::vector<std::pair<double, int>> near_;
};

// Rounded distances below r come from distances below r + 0.0005 and a few ulps; 0.001 and
// a relative margin cover that with room to spare.
UnclusteredPoints::UnclusteredPoints(const std::vector<Coordinate>& pnts, double r)
    : pnts_(pnts), r_(r), clustered_(pnts.size(), 0), cellOfPoint_(pnts.size(), -1) {
    // Example: r = 3 gives a reach of 3.001000003.
    reach_ = r > 0 ? r + 0.001 + r * 1e-9 : 0.0;  // NaN r: no member ever

    const int n = static_cast<int>(pnts.size());
    const double kHuge = 1e9;  // Å; far beyond any map, and safe from overflow in the distances
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const Coordinate& p = pnts[i];
        if (!finitePoint(p) || std::fabs(p.x) > kHuge || std::fabs(p.y) > kHuge || std::fabs(p.z) > kHuge) {
            outliers_.push_back(i);
            continue;
        }
        double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (!any || v[a] < lo_[a]) lo_[a] = v[a];
            if (!any || v[a] > hi_[a]) hi_[a] = v[a];
        }
        any = true;
    }
    // With no gridded point, dims stay 0 and only the outlier scans can answer.
    if (!any) {
        dims_[0] = dims_[1] = dims_[2] = 0;
        return;
    }
    const int gridded = n - static_cast<int>(outliers_.size());
    double extent = std::max(hi_[0] - lo_[0], std::max(hi_[1] - lo_[1], hi_[2] - lo_[2]));
    // Cells as wide as reach_ mean a member search spans only the two or three cells per axis that
    // overlap c ± reach. When r is not positive, the width aims at about one point per cell across
    // the largest extent.
    if (reach_ > 0 && std::isfinite(reach_)) {
        size_ = reach_;
    } else {
        size_ = extent > 0 ? extent / std::cbrt(static_cast<double>(gridded)) : 1.0;
    }
    if (!(size_ > 0)) size_ = 1.0;
    // The cell count is capped at 16 per point, kept between 2^15 and 2^24. Each 1.26 growth in
    // width roughly halves the count, since 1.26³ ≈ 2. Example: 1000 points allow 32768 cells,
    // because 16000 is below the floor.
    const double limit = std::min(double(1 << 24), std::max(double(1 << 15), 16.0 * gridded));
    for (;;) {
        double total = 1.0;
        for (int a = 0; a < 3; ++a) total *= std::floor((hi_[a] - lo_[a]) / size_) + 1.0;
        if (total <= limit) break;
        size_ *= 1.26;
    }
    // Indices come from the same monotone expression for points and query bounds, so no gridded
    // point falls past the last cell.
    for (int a = 0; a < 3; ++a) dims_[a] = static_cast<long long>(std::floor((hi_[a] - lo_[a]) / size_)) + 1;
    // Scaled to the size of the coordinates, so that about 1e-9 of relative rounding in the cell
    // arithmetic stays within the allowance.
    slack_ = 1e-9 * (size_ + extent + std::max(std::fabs(lo_[0]), std::max(std::fabs(lo_[1]), std::fabs(lo_[2]))) + 1.0);

    // Counting sort: points are counted per cell, begin_ takes the prefix sums, and indices are
    // placed in ascending i. Every cell list therefore starts sorted, which markClustered's
    // lower_bound and nextMember's upper_bound rely on.
    std::size_t cells = static_cast<std::size_t>(dims_[0] * dims_[1] * dims_[2]);
    begin_.assign(cells + 1, 0);
    count_.assign(cells, 0);
    for (int i = 0; i < n; ++i) {
        // binary_search relies on outliers_ being ascending, as it was filled in index order.
        if (!outliers_.empty() && std::binary_search(outliers_.begin(), outliers_.end(), i)) continue;
        const Coordinate& p = pnts[i];
        std::size_t cell = flat(cellOf(p.x, 0), cellOf(p.y, 1), cellOf(p.z, 2));
        cellOfPoint_[i] = static_cast<int>(cell);
        ++count_[cell];
    }
    for (std::size_t c = 0; c < cells; ++c) begin_[c + 1] = begin_[c] + count_[c];
    items_.resize(static_cast<std::size_t>(gridded));
    std::vector<int> fill(begin_.begin(), begin_.end() - 1);
    for (int i = 0; i < n; ++i)
        if (cellOfPoint_[i] >= 0) items_[fill[cellOfPoint_[i]]++] = i;
    liveInGrid_ = gridded;
}

// Can return a cell below 0 or past the last for a coordinate outside the box; seed uses such a
// value as its ring centre.
long long UnclusteredPoints::cellOf(double v, int axis) const {
    return static_cast<long long>(std::floor((v - lo_[axis]) / size_));
}

// Pins the cell to [0, dims − 1]; a NaN fails f > 0 and gives 0.
long long UnclusteredPoints::clampCell(double v, int axis) const {
    double f = std::floor((v - lo_[axis]) / size_);
    if (!(f > 0)) return 0;
    if (f > static_cast<double>(dims_[axis] - 1)) return dims_[axis] - 1;
    return static_cast<long long>(f);
}

// Removes i from its cell list by shifting the tail down one place, which keeps the list sorted.
// The cell's begin stays put and only its count shrinks.
void UnclusteredPoints::markClustered(int i) {
    clustered_[i] = 1;
    int cell = cellOfPoint_[i];
    if (cell >= 0) {
        int* first = items_.data() + begin_[cell];
        int* last = first + count_[cell];
        int* at = std::lower_bound(first, last, i);
        std::copy(at + 1, last, at);
        --count_[cell];
        --liveInGrid_;
    }
}

// lowest_ never moves back, so all calls together cost O(n).
int UnclusteredPoints::lowestUnclustered() {
    while (lowest_ < static_cast<int>(clustered_.size()) && clustered_[lowest_]) ++lowest_;
    return lowest_ < static_cast<int>(clustered_.size()) ? lowest_ : -1;
}

// Each cell list is ascending, so the first index above after that passes the test is that cell's
// answer. A cell's scan stops once indices reach best, the smallest found in earlier cells. The
// outliers are then checked exactly.
int UnclusteredPoints::nextMember(const Coordinate& c, int after) const {
    if (!(reach_ > 0) || !finitePoint(c)) return -1;  // nothing can pass the test
    int best = std::numeric_limits<int>::max();
    if (liveInGrid_ > 0) {
        long long from[3], to[3];
        double cv[3] = {c.x, c.y, c.z};
        for (int a = 0; a < 3; ++a) {
            // Every point that can pass lies in the box c ± reach_; its cell range is clamped to
            // the grid.
            from[a] = clampCell(cv[a] - reach_, a);
            to[a] = clampCell(cv[a] + reach_, a);
        }
        for (long long k = from[2]; k <= to[2]; ++k)
            for (long long j = from[1]; j <= to[1]; ++j)
                for (long long i = from[0]; i <= to[0]; ++i) {
                    std::size_t cell = flat(i, j, k);
                    const int* first = items_.data() + begin_[cell];
                    const int* last = first + count_[cell];
                    for (const int* it = std::upper_bound(first, last, after); it != last && *it < best; ++it)
                        if (roundedDistance(pnts_[*it], c) < r_) {
                            best = *it;
                            break;
                        }
                }
    }
    // outliers_ keeps clustered points too, hence the clustered_ check here; the grid lists hold
    // live points only.
    for (int o : outliers_)
        if (o > after && o < best && !clustered_[o] && roundedDistance(pnts_[o], c) < r_) best = o;
    return best == std::numeric_limits<int>::max() ? -1 : best;
}

// Records every point within 0.002 of the running minimum, lowering the minimum as it goes. Points
// recorded before it fell are dropped later by seed's final filter.
void UnclusteredPoints::visitCell(std::size_t cell, const Coordinate& c) {
    const int* first = items_.data() + begin_[cell];
    const int* last = first + count_[cell];
    for (const int* it = first; it != last; ++it) {
        double d = getDistance(c, pnts_[*it]);
        if (!(d <= bestDist_ + 0.002)) continue;  // also drops NaN
        if (d < bestDist_) bestDist_ = d;
        near_.push_back(std::make_pair(d, *it));
    }
}

int UnclusteredPoints::seed(const Coordinate& c) {
    double minDist = 9999.0;
    int minIndx = -1;
    // Keeps the smallest rounded distance, and the lowest index on ties. Starting at 9999 means a
    // point must round below 9999 to be chosen.
    auto consider = [&](double pDist, int i) {
        if (minDist > pDist || (minDist == pDist && i < minIndx)) {
            minDist = pDist;
            minIndx = i;
        }
    };
    if (liveInGrid_ > 0 && finitePoint(c)) {
        // Rounding is monotone, so the seed lies among the points within a rounding bucket
        // (0.001, with room) of the nearest one; rings of cells around c are searched until no
        // unvisited cell can hold such a point.
        bestDist_ = std::numeric_limits<double>::infinity();
        near_.clear();
        double cv[3] = {c.x, c.y, c.z};
        double gap = 0.0;  // distance from c to the grid's box
        for (int a = 0; a < 3; ++a) {
            double out = std::max(lo_[a] - cv[a], cv[a] - hi_[a]);
            if (out > 0) gap += out * out;
        }
        // Beyond 10000 from the box, no gridded point can round below 9999, so the grid is
        // skipped.
        if (std::sqrt(gap) < 10000.0) {
            long long cc[3], kmin = 0, kmax = 0;
            for (int a = 0; a < 3; ++a) {
                cc[a] = cellOf(cv[a], a);
                // kmin is the first ring that reaches the grid when c lies outside it; kmax is the
                // ring that covers the far corner. Example: dims_[0] = 5 and cc[0] = 7 give above
                // = 3, so rings below 3 hold no cell on that axis.
                long long below = -cc[a], above = cc[a] - (dims_[a] - 1);
                kmin = std::max(kmin, std::max(below, above));
                kmax = std::max(kmax, std::max(cc[a], dims_[a] - 1 - cc[a]));
            }
            for (long long k = kmin; k <= kmax; ++k) {
                // Points in ring k are farther than (k - 1) cells from c.
                double bound = static_cast<double>(k - 1) * size_ - slack_;
                // Stops when even the nearest point of a ring would exceed the best distance plus
                // the 0.002 rounding allowance. The bound is not positive for rings 0 and 1, so
                // they are searched whenever they are in range.
                if (k >= 1 && (bound > bestDist_ + 0.002 || bound > 10000.0)) break;
                long long x0 = std::max(0LL, cc[0] - k), x1 = std::min(dims_[0] - 1, cc[0] + k);
                long long y0 = std::max(0LL, cc[1] - k), y1 = std::min(dims_[1] - 1, cc[1] + k);
                for (long long x = x0; x <= x1; ++x)
                    for (long long y = y0; y <= y1; ++y) {
                        // Ring k is the shell of cells at Chebyshev distance k. Columns on the x
                        // or y edge of the square take every z in range; inner columns take only
                        // the two z caps. At k = 0 both caps are the same cell, hence the k > 0
                        // test.
                        bool side = x == cc[0] - k || x == cc[0] + k || y == cc[1] - k || y == cc[1] + k;
                        if (side) {
                            long long z0 = std::max(0LL, cc[2] - k), z1 = std::min(dims_[2] - 1, cc[2] + k);
                            for (long long z = z0; z <= z1; ++z) visitCell(flat(x, y, z), c);
                        } else {
                            long long z = cc[2] - k;
                            if (z >= 0 && z < dims_[2]) visitCell(flat(x, y, z), c);
                            z = cc[2] + k;
                            if (k > 0 && z >= 0 && z < dims_[2]) visitCell(flat(x, y, z), c);
                        }
                    }
            }
            // Filters against the settled minimum, then compares distances rounded to three
            // decimals. Example: exact distances 2.0004 and 2.0001 both round to 2.0, so the lower
            // index wins.
            for (const std::pair<double, int>& e : near_)
                if (e.first <= bestDist_ + 0.002) consider(util::round<double>(e.first, 3), e.second);
        }
    }
    for (int o : outliers_)
        if (!clustered_[o]) consider(util::round<double>(getDistance(c, pnts_[o]), 3), o);
    return minIndx;
}

}  // namespace

// Greedy clustering. Each seed is the unclustered point with the smallest rounded distance from
// cPnt, which starts at sPnt. Sweeps then add every point whose rounded distance to the running
// centroid is below r, until a sweep adds none. Each cluster lists its members in joining order,
// followed by its final centroid. clusters is appended to and never cleared.
void peakClustering(std::vector<Coordinate> pnts, std::vector<std::vector<Coordinate>>& clusters, Coordinate sPnt, double r) {
    const std::size_t n = pnts.size();
    if (n == 0) return;
    UnclusteredPoints left(pnts, r);
    std::size_t pClustered = 0;
    Coordinate cPnt = sPnt;  // not reset between clusters: each seed is sought from the last centroid
    while (pClustered < n) {
        int minIndx = left.seed(cPnt);
        // No point within the rounded range 9999 (non-finite or remote points): rather than
        // searching forever, the lowest unclustered index seeds the cluster.
        if (minIndx < 0) minIndx = left.lowestUnclustered();

        std::vector<Coordinate> cluster;
        cluster.push_back(pnts[minIndx]);
        cPnt = pnts[minIndx];
        left.markClustered(minIndx);
        ++pClustered;

        // Sweeps over the points in index order; a point tested after a join sees the moved centroid.
        bool cont = true;
        while (pClustered < n && cont) {
            cont = false;
            int j = -1;
            // One sweep passes through the indices once, as each search resumes after j. cont asks
            // for another sweep because the moved centroid may now reach points that were passed
            // over.
            while (pClustered < n && (j = left.nextMember(cPnt, j)) >= 0) {
                left.markClustered(j);
                ++pClustered;
                const Coordinate& p = pnts[j];
                cluster.push_back(p);
                double m = static_cast<double>(cluster.size());
                // Running mean, (old·(m − 1) + p) / m. Example: a one-point centroid (0, 0, 0)
                // joined by (2, 0, 0) gives m = 2 and the centroid (1, 0, 0).
                cPnt.x = (cPnt.x * (m - 1) + p.x) / m;
                cPnt.y = (cPnt.y * (m - 1) + p.y) / m;
                cPnt.z = (cPnt.z * (m - 1) + p.z) / m;
                cont = true;
            }
        }
        cluster.push_back(cPnt);
        clusters.push_back(cluster);
    }
}

// Index of the nearest point at a distance above 0 and below 999; a point equal to point is
// skipped. On ties the first index at that distance wins; −1 if there is none. The second pass
// recomputes the same distances, so the equality test matches.
int findClosestPointInSet(std::vector<Coordinate> set, Coordinate point) {
    double minDistance = 999.0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        double d = getDistance(point, set[i]);
        if (minDistance > d && d > 0) minDistance = d;
    }
    if (minDistance == 999.0) return -1;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (getDistance(point, set[i]) == minDistance) return static_cast<int>(i);
    return -1;
}

// The same rule over all pairs, with set1's index outer: the first pair at the smallest non-zero
// distance below 999, or {−1, −1}.
std::vector<int> findClosestPointBtwSets(std::vector<Coordinate> set1, std::vector<Coordinate> set2) {
    double minDistance = 999.0;
    for (std::size_t i = 0; i < set1.size(); ++i)
        for (std::size_t j = 0; j < set2.size(); ++j) {
            double d = getDistance(set1[i], set2[j]);
            if (minDistance > d && d > 0) minDistance = d;
        }
    std::vector<int> result(2, -1);
    if (minDistance == 999.0) return result;
    for (std::size_t i = 0; i < set1.size(); ++i)
        for (std::size_t j = 0; j < set2.size(); ++j)
            if (getDistance(set1[i], set2[j]) == minDistance) {
                result[0] = static_cast<int>(i);
                result[1] = static_cast<int>(j);
                return result;
            }
    return result;
}

// The first pair i < j at the largest non-zero distance, or {−1, −1} when the set has fewer than
// two distinct points.
std::vector<int> findFarestPointInOneSet(std::vector<Coordinate> set) {
    double maxDistance = -999.0;
    const std::size_t n = set.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            double d = getDistance(set[i], set[j]);
            if (d > maxDistance && d > 0) maxDistance = d;
        }
    std::vector<int> result(2, -1);
    if (maxDistance == -999.0) return result;
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (getDistance(set[i], set[j]) == maxDistance) {
                result[0] = static_cast<int>(i);
                result[1] = static_cast<int>(j);
                return result;
            }
    return result;
}

// Returns the point whose distances to the two given points differ least, the two points
// themselves included. The map is keyed by that difference, so a later point with an equal
// difference replaces an earlier one. Example: two points that are both equidistant return the
// higher index.
int findMiddlePointBtwTwoPointsInOneSet(std::vector<int> twoPoints, std::vector<Coordinate> set) {
    const long n = static_cast<long>(set.size());
    // Nothing to choose from, or the two points are not in the set.
    if (n == 0 || twoPoints.size() < 2 || twoPoints[0] < 0 || twoPoints[0] >= n || twoPoints[1] < 0 || twoPoints[1] >= n)
        return -1;
    std::map<double, int> byDifference;
    for (long i = 0; i < n; ++i) {
        double diffDist = std::fabs(getDistance(set[i], set[twoPoints[0]]) - getDistance(set[i], set[twoPoints[1]]));
        byDifference[diffDist] = static_cast<int>(i);
    }
    return byDifference.begin()->second;
}

// --- rotations and backbone chains

bool hasRotationAxis(Coordinate p1, Coordinate p) {
    // True unless p equals p1 exactly, that is, unless the axis has no direction.
    const double u = p.x - p1.x, v = p.y - p1.y, w = p.z - p1.z;
    return u * u + v * v + w * w != 0.0;
}

// Rotation by angle radians about the axis through p1 and p, as a 4 × 4 affine matrix whose fourth
// column holds the translation that keeps the axis points fixed. It is stored transposed into mtx,
// to suit rotatePoint's row-vector product.
void buildRotationMatrix(double mtx[4][4], Coordinate p1, Coordinate p, double angle) {
    const double a = p1.x, b = p1.y, c = p1.z;
    const double u = p.x - p1.x, v = p.y - p1.y, w = p.z - p1.z;
    const double u2 = u * u, v2 = v * v, w2 = w * w;
    const double l2 = u2 + v2 + w2;
    if (!hasRotationAxis(p1, p)) {
        // No axis, no turn: a zero-length axis would fill the matrix with NaN and wipe out
        // every point handed to it afterwards.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) mtx[i][j] = i == j ? 1.0 : 0.0;
        return;
    }
    const double l = std::sqrt(l2);
    const double s = std::sin(angle);
    const double k = std::cos(angle);

    double r[4][4];
    r[0][0] = (u2 + (v2 + w2) * k) / l2;
    r[0][1] = (u * v * (1 - k) - w * l * s) / l2;
    r[0][2] = (u * w * (1 - k) + v * l * s) / l2;
    r[0][3] = ((a * (v2 + w2) - u * (b * v + c * w)) * (1 - k) + (b * w - c * v) * l * s) / l2;

    r[1][0] = (u * v * (1 - k) + w * l * s) / l2;
    r[1][1] = (v2 + (u2 + w2) * k) / l2;
    r[1][2] = (v * w * (1 - k) - u * l * s) / l2;
    r[1][3] = ((b * (u2 + w2) - v * (a * u + c * w)) * (1 - k) + (c * u - a * w) * l * s) / l2;

    r[2][0] = (u * w * (1 - k) - v * l * s) / l2;
    r[2][1] = (v * w * (1 - k) + u * l * s) / l2;
    r[2][2] = (w2 + (u2 + v2) * k) / l2;
    r[2][3] = ((c * (u2 + v2) - w * (a * u + b * v)) * (1 - k) + (a * v - b * u) * l * s) / l2;

    r[3][0] = 0.0;
    r[3][1] = 0.0;
    r[3][2] = 0.0;
    r[3][3] = 1.0;

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) mtx[j][i] = r[i][j];
}

// Multiplies the row vector (x, y, z, 1) by mtrx; because of the transposed storage, this applies
// the rotation. Example: the axis (0, 0, 0)–(0, 0, 1) with angle π/2 turns (1, 0, 0) into (0, 1,
// 0).
void rotatePoint(double mtrx[4][4], Coordinate& v) {
    const double in[4] = {v.x, v.y, v.z, 1.0};
    double out[4];
    for (int i = 0; i < 4; ++i) {
        out[i] = 0.0;
        for (int j = 0; j < 4; ++j) out[i] += in[j] * mtrx[j][i];
    }
    v.x = out[0];
    v.y = out[1];
    v.z = out[2];
}

// Grows a chain from its newest end. Every point so far is shifted DZ along z, turned by theta
// about x and then by TAU about z, and a new point is placed at the origin. Points thus stay in a
// frame whose origin is the newest point. l is the newest point's index (−1 when the chain is
// empty) and is advanced by one.
void extrude(std::vector<Coordinate>& XYZlist, double DZ, double theta, double TAU, int& l) {
    // The new point is written by index, at l + 1: the list must already hold it.
    if (l < -1 || static_cast<long long>(l) + 2 > static_cast<long long>(XYZlist.size())) {
        errMsg("geometry", "extrude",
               "There is no room for point " + toString(l + 1LL) + " in the list of " + toString(XYZlist.size()) +
                   " points (the newest point's index should be -1 or more)..nothing is moved",
               false);
        return;
    }
    const double cos1 = std::cos(theta), sin1 = std::sin(theta);
    const double cos2 = std::cos(TAU), sin2 = std::sin(TAU);
    // y1 and zNew turn (y, z + DZ) about x by theta; xNew and yNew then turn (x, y1) about z by
    // TAU.
    for (int i = 0; i <= l; ++i) {
        Coordinate& pt = XYZlist[i];
        const double x = pt.x, y = pt.y;
        const double z1 = pt.z + DZ;
        const double y1 = y * cos1 + z1 * sin1;
        const double zNew = z1 * cos1 - y * sin1;
        const double yNew = y1 * cos2 + x * sin2;
        const double xNew = x * cos2 - y1 * sin2;
        pt.x = xNew;
        pt.y = yNew;
        pt.z = zNew;
    }
    ++l;
    XYZlist[l] = Coordinate();
}

// Builds backbone coordinates from per-residue phi and psi in degrees. Each residue takes four
// points: three extrusions of 1.32, 1.47 and 1.53 Å and a carbonyl O. XYZlist is therefore sized
// to 4n before any extrusion, as extrude requires. torsions is a local copy, converted to radians
// in place.
void torsion2xyz(std::vector<Torsion> torsions, std::vector<Coordinate>& XYZlist) {
    const double pi = 3.141592653589793;
    // Bond angles 123, 110 and 114 degrees, as 180 minus these.
    const double theta1 = 0.9948376736367678;  // 57 degrees
    const double theta2 = 1.2217304763960306;  // 70 degrees
    const double theta3 = 1.1519173063162575;  // 66 degrees
    const double omega = pi;                   // trans peptide bond

    for (Torsion& t : torsions) {
        t.phi = pi * t.phi / 180;
        t.psi = pi * t.psi / 180;
    }
    XYZlist.clear();
    XYZlist.resize(4 * torsions.size());

    // l starts at −1, the empty chain; each residue advances it by four.
    int l = -1;
    for (const Torsion& t : torsions) {
        extrude(XYZlist, 1.32, theta1, t.phi, l);
        extrude(XYZlist, 1.47, theta2, t.psi, l);
        extrude(XYZlist, 1.53, theta3, omega, l);
        // The carbonyl O in the frame where this residue's C sits at the origin.
        ++l;
        XYZlist[l].x = 0.0;
        XYZlist[l].y = 1.01575;
        XYZlist[l].z = 0.71123;
    }
}

// Places C at distance BC from B so that the angle ABC is ABCangle degrees. C starts at B + (0, 0,
// BC) and is turned about the axis through B, normal to the plane of A, B and C, by the gap
// between its current and wanted angles. Example: with A at B + (1, 0, 0) the start angle is 90°,
// so a wanted 110° turns C by 20°.
Coordinate getPoint(Coordinate A, Coordinate B, double BC, double ABCangle) {
    const double pi = 3.141592653589793;
    Coordinate cPoint = B;
    cPoint.z = B.z + BC;

    Vectors ab(A, B), cb(cPoint, B);
    double angle = ab.getAngleDegree(cb) - ABCangle;

    Vectors normal = ab.cross(cb);
    // Adding B places the axis's second point at B plus the normal, so the turn's axis passes
    // through B.
    normal += B;
    // A, B and B + z on one line, to the precision the turn sees its axis in (a cross product too
    // small to survive the addition of B is none): every plane through that line will do, so
    // turn about x.
    if (!hasRotationAxis(B, normal.getCoordinates())) {
        normal = Vectors(1.0, 0.0, 0.0);
        normal += B;
    }
    Coordinate abNormal = normal.getCoordinates();

    double mtx[4][4];
    buildRotationMatrix(mtx, B, abNormal, -(pi * angle / 180));
    rotatePoint(mtx, cPoint);
    return cPoint;
}

// --- helix-axis interpolation

void catmullRom(std::vector<Coordinate>* helixAxis, double stepSize) {
    // Resamples the axis in place as a Catmull-Rom spline. Each original segment p1–p2 yields
    // int(length / stepSize) points at evenly spaced t from 0, with t = 1 left to the next
    // segment; p0 and p3 shape the curve. Example: a 5 Å segment with stepSize 1 gives points at
    // about t = 0, 0.2, …, 0.8. The last original point is not emitted, and a one-point axis stays
    // as it is.
    std::vector<Coordinate>& axis = *helixAxis;
    if (axis.empty()) return;

    std::vector<Coordinate> tempAxis;
    tempAxis.push_back(axis[0]);

    // The end points are repeated so every input segment has four control points.
    Coordinate first = axis.front();
    Coordinate last = axis.back();
    axis.insert(axis.begin(), first);
    axis.push_back(last);

    Coordinate p0, p1, p2, p3;
    for (std::size_t i = 1; i < axis.size() - 2; ++i) {
        p0 = axis[i - 1];
        p1 = axis[i];
        p2 = axis[i + 1];
        p3 = axis[i + 2];
        double approxDistance = getDistance(p1, p2);
        // A count that is NaN, infinite, negative or beyond int would never end the loop (or
        // cannot be converted): such a segment keeps its first point only, as a count of 0 does.
        double count = approxDistance / stepSize;
        int numInterpPoints = (count >= 0.0 && count <= 2147483647.0) ? static_cast<int>(count) : 0;
        // With a count of 0 the step is infinite, so the loop emits p1 at t = 0 once and then
        // ends.
        double step = 1.0 / numInterpPoints;
        for (double t = 0.0; t < 1.0; t += step) {
            double t2 = t * t;
            double t3 = t2 * t;
            Coordinate p;
            p.x = 0.5 * (2 * p1.x + (p2.x - p0.x) * t + (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) * t2 +
                         (3 * p1.x - p0.x - 3 * p2.x + p3.x) * t3);
            p.y = 0.5 * (2 * p1.y + (p2.y - p0.y) * t + (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) * t2 +
                         (3 * p1.y - p0.y - 3 * p2.y + p3.y) * t3);
            p.z = 0.5 * (2 * p1.z + (p2.z - p0.z) * t + (2 * p0.z - 5 * p1.z + 4 * p2.z - p3.z) * t2 +
                         (3 * p1.z - p0.z - 3 * p2.z + p3.z) * t3);
            tempAxis.push_back(p);
        }
    }

    axis.clear();
    // tempAxis[0] is axis[0], which the first segment repeats at t = 0, so the copy starts at 1.
    // With no segments, the next line restores the lone point.
    for (std::size_t i = 1; i < tempAxis.size(); ++i) axis.push_back(tempAxis[i]);
    if (tempAxis.size() == 1 && axis.empty()) axis.push_back(tempAxis[0]);
}

// Returns an empty string when every number fits its columns, and otherwise the report for the
// first one that does not. Point numbers must be 0 to 9999, and each coordinate must fit %9.3f.
// The checks run before any file is opened, so a refused axis leaves no file.
std::string pointColumnsRefusal(const std::vector<Coordinate>& axis, const std::string& outputFileName) {
    // Every number must fit its columns, or the line would shift: point numbers go to four of them.
    if (!axis.empty() && !fitsDecimal(static_cast<long long>(axis.size()) - 1, 4))
        return tooWideForColumns("point number", toString(axis.size() - 1), "", 4, "the point file", "0 to 9999",
                                 outputFileName);
    const char* const name[3] = {"x", "y", "z"};
    for (std::size_t j = 0; j < axis.size(); ++j) {
        const double xyz[3] = {axis[j].x, axis[j].y, axis[j].z};
        for (int k = 0; k < 3; ++k)
            if (!fitsFixed(xyz[k], 9, 3))
                return tooWideForColumns(std::string(name[k]) + " coordinate", fixedText(xyz[k], 9, 3),
                                         " of point " + toString(j), 9, "the point file", fixedRange(9, 3),
                                         outputFileName);
    }
    return "";
}

// Writes the axis as PDB-style ATOM lines, one CA of a GLY per point, with the point index as both
// serial and residue number. Returns false after a refusal (reported through errMsg), when the
// file cannot be opened, or when writing fails. An empty axis gives an empty file.
bool printAsPnts(std::vector<Coordinate>* helixAxis, std::string outputFileName) {
    const std::vector<Coordinate>& axis = *helixAxis;
    const std::string why = pointColumnsRefusal(axis, outputFileName);
    if (!why.empty()) {
        errMsg("geometry", "printAsPnts", why, false);
        return false;
    }
    std::ofstream out(outputFileName.c_str());
    if (!out) return false;
    for (std::size_t j = 0; j < axis.size(); ++j) {
        char line[160];
        // Layout: "ATOM  ", a 5-column serial, the atom and residue names, chain A, a 4-column
        // residue number, then x, y and z at 9 columns with 3 decimals each.
        std::snprintf(line, sizeof line, "ATOM  %5d CA GLY A%4d    %9.3f%9.3f%9.3f", static_cast<int>(j),
                      static_cast<int>(j), axis[j].x, axis[j].y, axis[j].z);
        out << line << '\n';
    }
    out.close();
    return !out.fail();
}
