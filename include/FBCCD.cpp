#include "FBCCD.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "utilityfunctions.h"

namespace {

const double kPi = 3.141592653589793;

// The two kinds of move, in the order the trial tables keep them.
enum Bond { kPsi = 0, kPhi = 1 };
const char* const kBondName[2] = {"psi", "phi"};

// Inclusive torsion window of a secondary-structure type; false for a name other than "phi"/"psi".
bool window(char sType, const std::string& type, double& lo, double& hi) {
    bool phi = type == "phi";
    if (!phi && type != "psi") return false;
    if (sType == 'H') {
        lo = phi ? -80 : -60;
        hi = phi ? -40 : -20;
    } else if (sType == 'S') {
        lo = phi ? -170 : 90;
        hi = phi ? -60 : 175;
    } else {
        lo = phi ? -170 : -60;
        hi = phi ? -40 : 170;
    }
    return true;
}

// The window test sees torsions within one turn of -180..180.
double wrapOnce(double t) {
    if (t < -180) return t + 360;
    if (t > 180) return t - 360;
    return t;
}

// The window bound nearer to t, the lower one on a tie; a distance above 180 is taken the other way round.
double nearerBound(double t, char sType, const std::string& type) {
    double lo = 0, hi = 0;
    window(sType, type, lo, hi);
    double dLo = std::fabs(t - lo);
    double dHi = std::fabs(t - hi);
    if (dLo > 180) dLo = 360 - dLo;
    if (dHi > 180) dHi = 360 - dHi;
    return dHi >= dLo ? lo : hi;
}

// The axis of a move at residue r: CA -> C for psi, N -> CA for phi.
void axisOf(const Protein& p, int r, int bond, Coordinate& A, Coordinate& B) {
    if (bond == kPsi) {
        A = p.getAtomCoordinate(r, " CA ");
        B = p.getAtomCoordinate(r, " C  ");
    } else {
        A = p.getAtomCoordinate(r, " N  ");
        B = p.getAtomCoordinate(r, " CA ");
    }
}

bool usableTurn(const Coordinate& A, const Coordinate& B, double angle) {
    double u = B.x - A.x, v = B.y - A.y, w = B.z - A.z;
    double l2 = u * u + v * v + w * w;
    return angle != 0 && std::isfinite(angle) && l2 > 0 && std::isfinite(l2) && std::isfinite(A.x) &&
           std::isfinite(A.y) && std::isfinite(A.z);
}

// Turns the atoms of residue r after its pivot atom (C for psi, CA for phi) and every later residue.
// A residue that ends with its pivot atom has nothing of its own to turn; the chain's rotate would
// refuse the whole move then, so the later residues are turned on their own.
void turnChain(Protein& p, int r, int bond, const Coordinate& A, const Coordinate& B, double angle) {
    int n = p.numOfAA();
    int k = p.getAtomIndx(r, bond == kPsi ? " C  " : " CA ");
    if (k >= 0 && k + 1 == static_cast<int>(p.AAs[r].atoms.size())) {
        if (r + 1 >= n) return;
        p.rotate(r + 1, n - 1, 0, A, B, angle);
        if (usableTurn(A, B, angle)) {
            p.AAs[r + 1].whtInCoord = 'N';
            p.AAs[r + 1].gyration = 0;
        }
        return;
    }
    p.rotate(r, n - 1, k + 1, A, B, angle);
}

// The x86 conversion: a value with no integer part within int gives the "integer indefinite" INT_MIN.
int truncToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

bool fewerTargets(const std::vector<Coordinate>& mPoints, const std::vector<Coordinate>& tPoints,
                  const std::string& method) {
    if (tPoints.size() >= mPoints.size()) return false;
    errMsg("FBCD", method,
           "The number of target points (" + toString(tPoints.size()) +
               ") should not be less than the number of moving points (" + toString(mPoints.size()) + ").",
           false);
    return true;
}

// The argument checks shared by the greedy and the n-point descent.
bool walkRefused(const Protein& p, const std::vector<Coordinate>& mPoints, const std::vector<Coordinate>& tPoints,
                 short startAA, short endAA, short direction, const std::string& method) {
    int n = p.numOfAA();
    if (direction != 1 && direction != -1) {
        errMsg("FBCD", method, "The direction should be either 1 (Forward walk) or -1 (backward walk).", false);
        return true;
    }
    if (direction == 1 && !(startAA > 0 && endAA < n)) {
        errMsg("FBCD", method,
               "The given two indeces (" + toString(startAA) + " , " + toString(endAA) +
                   "are not allowed...should be b/w [1 ," + toString(n - 2) + "].",
               false);
        return true;
    }
    if (direction == -1 && !(endAA > 0 && startAA < n)) {
        errMsg("FBCD", method,
               "The given two indeces (" + toString(startAA) + " , " + toString(endAA) +
                   "are not allowed...should be b/w [" + toString(n - 2) + ",1].",
               false);
        return true;
    }
    return fewerTargets(mPoints, tPoints, method);
}

// Walk positions of the greedy and n-point descent: r = startAA - 1 .. endAA - 2 forward,
// startAA - 2 .. endAA - 1 backward; a walk that leads away from its end is empty.
struct Walk {
    int first, stop, step;
    Walk(short startAA, short endAA, short direction)
        : first(direction == 1 ? startAA - 1 : startAA - 2), stop(direction == 1 ? endAA - 1 : endAA - 2),
          step(direction) {}
    bool inside(int r) const { return step == 1 ? r < stop : r > stop; }
};

int lastIndex(const std::vector<Coordinate>& v) { return static_cast<int>(v.size()) - 1; }

typedef std::vector<std::array<double, 2>> TrialTable;

void resetTables(TrialTable& rmsd, TrialTable& torsion, TrialTable& newTorsion) {
    for (std::size_t i = 0; i < rmsd.size(); ++i)
        for (int c = 0; c < 2; ++c) rmsd[i][c] = torsion[i][c] = newTorsion[i][c] = kRefusedRMSD;
}

// The lowest strictly better cell whose torsion lies in its window: residue by residue, psi before phi.
bool bestTrial(const Protein& p, const TrialTable& rmsd, const TrialTable& newTorsion, int& bestAA, int& bestBond,
               double& minRMSD) {
    minRMSD = kRefusedRMSD;
    bool chosen = false;
    for (int i = 0; i < static_cast<int>(rmsd.size()); ++i)
        for (int c = 0; c < 2; ++c)
            if (rmsd[i][c] < minRMSD && validTorsion(newTorsion[i][c], p.AAs[i].SStype, kBondName[c])) {
                minRMSD = rmsd[i][c];
                bestAA = i;
                bestBond = c;
                chosen = true;
            }
    return chosen;
}

Coordinate residueCentroid(const Protein& p, int i) {
    Coordinate C = p.getAtomCoordinate(i, " C  ");
    Coordinate CA = p.getAtomCoordinate(i, " CA ");
    Coordinate N = p.getAtomCoordinate(i, " N  ");
    return triangleCenter(C, CA, N);
}

// Trims portion1 back to N1 residues and grows a fresh random loop on it, up to 21 times while the
// grown chain collides; the last loop stays even when it collides.
void growLoop(Protein& portion1, int N1, const std::vector<char>& letters, int seedBase) {
    int a = 0;
    do {
        while (portion1.numOfAA() > N1) portion1.deleteAA(portion1.numOfAA() - 1);
        portion1.AAsCollide.clear();
        portion1.atomsCollide.clear();
        Protein loop = generateRandomStructure(letters, seedBase * (a + 1));
        portion1.connect(loop, 'E');
    } while (portion1.doesCollide(0.5) == 1 && a++ <= 19);
}

}  // namespace

// --- descent core

namespace {

// The closed form of one step: the angle, the predicted RMSD after it, and the per-pair terms that
// give the RMSD after any other turn about the same axis.
struct Fit {
    double angle = NAN, prediction = NAN;
    std::vector<double> a, b, c;
    bool turns = false;  // some turn changes the sum of squared distances
};

// The root of a mean of squared distances; an exact fit can round the mean below 0, and it is
// then taken as 0.
double rootOfMean(double sum, double N) {
    double mean = (1.0 / N) * sum;
    return std::sqrt(mean < 0 ? 0 : mean);
}

double squaredDistance(const Coordinate& p, const Coordinate& q) {
    double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return (dx * dx + dy * dy) + dz * dz;
}

// A point on the axis by construction (the midpoint of the axis atoms, say) may come out of its
// foot's rounding a few 1e-12 Å off it; atoms that are not on it lie many orders of magnitude
// further away. Within this share of the coordinates' size a point counts as on the axis.
const double kAxisRounding = 1e-10;

double norm(const Coordinate& p) { return std::sqrt((p.x * p.x + p.y * p.y) + p.z * p.z); }

// How far from the axis p2 → p3 the point P may lie and still be on it but for rounding.
double onAxisTolerance(const Coordinate& P, const Coordinate& p2, const Coordinate& p3) {
    return kAxisRounding * (norm(P) + norm(p2) + norm(p3) + std::sqrt(squaredDistance(P, p2)));
}

// The foot of the perpendicular pivots on the axis's x extent and loses its accuracy on axes
// nearly normal to x; the lever's cross product with the axis does not depend on direction.
bool onAxis(const Coordinate& P, const Coordinate& p2, const Coordinate& p3) {
    Vectors axis(p2, p3), lever(p2, P);
    const double distance = lever.cross(axis).length() / axis.length();
    return distance <= onAxisTolerance(P, p2, p3);
}

// The closed form over the pairs sIndx..eIndx of both lists.
//
// A pair whose moving or target point lies on the axis keeps its distance under every turn. The
// arithmetic sees such a point where the pair's torsion about the axis is undefined (the point is
// collinear with the axis ends, as an axis atom carried as a moving point always is) or where the
// point lies within rounding of the axis; the pair's lever is rounding noise then. It enters the
// prediction with its distance as it stands and has no say in the angle; with no other pair there
// is no angle. Every other pair is taken exactly as before, about its literal foot. When the pulls
// of the pairs cancel there is no angle either, and every pair keeps its distance.
void closedForm(const std::vector<Coordinate>& moving, const Coordinate& p2, const Coordinate& p3,
                const std::vector<Coordinate>& target, int sIndx, int eIndx, Fit& fit) {
    // A pair that does not exist has no distance to predict.
    if (eIndx < sIndx || sIndx < 0 || eIndx >= static_cast<int>(moving.size()) ||
        eIndx >= static_cast<int>(target.size())) {
        fit.angle = fit.prediction = NAN;
        fit.turns = false;
        fit.a.clear();
        fit.b.clear();
        fit.c.clear();
        return;
    }
    Vectors u = Vectors(p2, p3).unit();
    const int N = eIndx - sIndx + 1;
    std::vector<double>& a = fit.a;
    std::vector<double>& b = fit.b;
    std::vector<double>& c = fit.c;
    a.assign(N, 0);
    b.assign(N, 0);
    c.assign(N, 0);
    std::vector<double> delta(N, 0);
    std::vector<bool> axial(N, false);
    fit.turns = false;
    double aSum = 0, bSum = 0, cSum = 0;
    double standing = 0;  // the sum of squared distances as the points stand
    for (int i = sIndx; i <= eIndx; ++i) {
        const Coordinate& M = moving[i];
        const Coordinate& F = target[i];
        int k = i - sIndx;
        delta[k] = kPi * getTorsionAngle(M, p2, p3, F) / 180;
        Coordinate O = pointLineIntersection(M, p2, p3);
        Vectors r(O, M), f(O, F);
        double rLen = r.length();
        double fLen = f.length();
        Vectors rHat = r.unit();
        const double d2 = squaredDistance(M, F);
        standing += d2;
        // A point that is not a number lies nowhere; its pair leaves the fit undefined as before.
        const bool onAxisPair = std::isnan(delta[k]) ||
                                !(std::isfinite(rHat.getX()) && std::isfinite(rHat.getY()) &&
                                  std::isfinite(rHat.getZ())) ||
                                onAxis(M, p2, p3) || onAxis(F, p2, p3);
        if (std::isfinite(d2) && onAxisPair) {
            axial[k] = true;
            a[k] = d2;
            aSum += a[k];
            continue;
        }
        fit.turns = true;
        Vectors s = rHat.cross(u);
        a[k] = rLen * rLen + fLen * fLen;
        b[k] = 2 * rLen * f.dot(rHat);
        c[k] = 2 * rLen * f.dot(s);
        aSum += a[k];
        bSum += b[k];
        cSum += c[k];
    }
    (void)aSum;  // formed as the method does; only the per-pair terms enter the prediction
    const double pull = std::sqrt(bSum * bSum + cSum * cSum);
    if (fit.turns && pull == 0) {
        // The pairs' pulls cancel: every turn leaves the sum of squared distances as it is.
        fit.turns = false;
        fit.angle = NAN;
        fit.prediction = rootOfMean(standing, N);
        return;
    }
    double theta0 = std::acos(bSum / pull);

    double sum = 0;
    for (int k = 0; k < N; ++k) {
        if (axial[k]) sum += a[k];
        else sum += a[k] - std::sqrt(b[k] * b[k] + c[k] * c[k]) * std::cos(std::fabs(delta[k]) - theta0);
    }
    fit.prediction = rootOfMean(sum, N);

    double angle = theta0 * 180 / kPi;
    if (cSum < 0) angle = -angle;
    fit.angle = angle;
}

double minAngle(const std::vector<Coordinate>& moving, const Coordinate& p2, const Coordinate& p3,
                const std::vector<Coordinate>& target, int sIndx, int eIndx, double& nDist) {
    Fit fit;
    closedForm(moving, p2, p3, target, sIndx, eIndx, fit);
    nDist = fit.prediction;
    return fit.angle;
}

// The RMSD over the fitted pairs after a turn by x degrees about the fitted axis, in the sense of
// updatePoints: each pair's squared distance is then a - b cos x - c sin x.
double rmsdAfterTurn(const Fit& fit, double x) {
    const double rad = kPi * x / 180;
    const double cosX = std::cos(rad), sinX = std::sin(rad);
    const std::size_t N = fit.a.size();
    double sum = 0;
    for (std::size_t k = 0; k < N; ++k) sum += fit.a[k] - fit.b[k] * cosX - fit.c[k] * sinX;
    return rootOfMean(sum, static_cast<double>(N));
}

// What a descent reports while none of its moves has been applied: the moving points measured
// against their targets as they stand, over the pairs it fits.
class Standing {
public:
    Standing(const std::vector<Coordinate>& moving, const std::vector<Coordinate>& target, int sIndx, int eIndx)
        : moving_(moving), target_(target), s_(sIndx), e_(eIndx) {}
    double operator()() {
        if (!known_) {
            std::vector<Coordinate> m(moving_.begin() + s_, moving_.begin() + (e_ + 1));
            std::vector<Coordinate> t(target_.begin() + s_, target_.begin() + (e_ + 1));
            value_ = getRMSD(m, t);
            known_ = true;
        }
        return value_;
    }

private:
    const std::vector<Coordinate>& moving_;
    const std::vector<Coordinate>& target_;
    int s_, e_;
    bool known_ = false;
    double value_ = NAN;
};

}  // namespace

double getMinAngle(std::vector<Coordinate> moving, Coordinate p2, Coordinate p3, std::vector<Coordinate> target,
                   double& nDist) {
    if (target.size() < moving.size()) {
        nDist = NAN;
        return NAN;
    }
    return minAngle(moving, p2, p3, target, 0, lastIndex(moving), nDist);
}

double getMinAngle(std::vector<Coordinate> moving, Coordinate p2, Coordinate p3, std::vector<Coordinate> target,
                   short sIndx, short eIndx, double& nDist) {
    return minAngle(moving, p2, p3, target, sIndx, eIndx, nDist);
}

void updatePoints(std::vector<Coordinate>& mPoints, Coordinate p2, Coordinate p3, double angle) {
    updatePoints(mPoints, p2, p3, 0, static_cast<short>(lastIndex(mPoints)), angle);
}

void updatePoints(std::vector<Coordinate>& mPoints, Coordinate p2, Coordinate p3, short sIndx, short eIndx,
                  double angle) {
    double m[4][4];
    buildRotationMatrix(m, p2, p3, -(kPi * angle / 180));
    int first = sIndx < 0 ? 0 : sIndx;
    int last = eIndx < lastIndex(mPoints) ? eIndx : lastIndex(mPoints);
    for (int i = first; i <= last; ++i) rotatePoint(m, mPoints[i]);
}

double getRMSD(std::vector<Coordinate>& pnts1, std::vector<Coordinate>& pnts2) {
    if (pnts2.size() < pnts1.size()) return NAN;
    double sum = 0;
    for (std::size_t i = 0; i < pnts1.size(); ++i) {
        double dx = pnts1[i].x - pnts2[i].x, dy = pnts1[i].y - pnts2[i].y, dz = pnts1[i].z - pnts2[i].z;
        sum += (dx * dx + dy * dy) + dz * dz;
    }
    return std::sqrt(sum / static_cast<double>(pnts1.size()));
}

bool collisionFree(Protein& mStructure, std::vector<std::vector<Coordinate>>& avoidTrace, short startAA, short endAA,
                   short cAA, std::string torsion, double deltaAngle) {
    Protein tmp = mStructure;
    int bond = torsion == "psi" ? kPsi : kPhi;
    Coordinate A, B;
    axisOf(tmp, cAA, bond, A, B);
    turnChain(tmp, cAA, bond, A, B, deltaAngle);

    for (int i = cAA + 1; i <= endAA; ++i) {
        Coordinate P = tmp.getAtomCoordinate(i, " CA ");
        for (int j = startAA; j <= i - 1; ++j)
            if (getDistance(P, tmp.getAtomCoordinate(j, " CA ")) < 2.5) return false;
        for (const std::vector<Coordinate>& trace : avoidTrace)
            for (std::size_t k = 0; k + 1 < trace.size(); ++k)
                if (getDistLineSegPoint(trace[k], trace[k + 1], P) < 4.0) return false;
    }
    return true;
}

bool validTorsion(double torsion, char sType, std::string type) {
    double lo = 0, hi = 0;
    if (!window(sType, type, lo, hi)) return false;
    return torsion >= lo && torsion <= hi;
}

double FBCCD(Protein& mStructure, short sAAindx, short eAAindx, short direction, std::vector<Coordinate>& mPoints,
             std::vector<Coordinate> tPoints, double RMSDthr, int tIteration) {
    // The walk must meet eAAindx inside the chain, or it would step past its residues for ever.
    int n = mStructure.numOfAA();
    if (direction != 1 && direction != -1) {
        errMsg("FBCD", "FBCCD", "The direction should be either 1 (Forward walk) or -1 (backward walk).", false);
        return kRefusedRMSD;
    }
    bool forwardOK = direction == 1 && 0 <= sAAindx && sAAindx < eAAindx && eAAindx <= n - 1;
    bool backwardOK = direction == -1 && n - 2 >= sAAindx && sAAindx > eAAindx && eAAindx >= 0;
    if (!forwardOK && !backwardOK) {
        errMsg("FBCD", "FBCCD",
               "The given two indices (" + toString(sAAindx) + " , " + toString(eAAindx) +
                   ") do not lead the walk (direction " + toString(direction) + ") inside the chain (No.AAs= " +
                   toString(n) + ").",
               false);
        return kRefusedRMSD;
    }
    if (fewerTargets(mPoints, tPoints, "FBCCD")) return kRefusedRMSD;

    int cAA = sAAindx;
    double nRMSD = RMSDthr + 1;
    const long long budget = static_cast<long long>(tIteration) * (std::abs(eAAindx - sAAindx) + 1);
    long long counter = 0;
    const int last = lastIndex(mPoints);
    // A move that is not made says nothing about the chain: the value is that of the last move
    // made, or the points as they stand while none has been.
    bool applied = false;
    Standing standing(mPoints, tPoints, 0, last);
    while ((nRMSD > RMSDthr || !applied) && counter < budget) {
        for (int bond = kPsi; bond <= kPhi; ++bond) {
            int r = bond == kPsi ? cAA : cAA + 1;
            Coordinate A, B;
            axisOf(mStructure, r, bond, A, B);
            double prediction = 0;
            double theta = minAngle(mPoints, A, B, tPoints, 0, last, prediction);
            double t = wrapOnce(mStructure.getTorsion(kBondName[bond], r) - theta);
            bool turned = validTorsion(t, mStructure.AAs[r].SStype, kBondName[bond]);
            if (turned) {
                turnChain(mStructure, r, bond, A, B, theta);
                updatePoints(mPoints, A, B, theta);
                nRMSD = prediction;
                applied = true;
            } else if (!applied) {
                nRMSD = standing();
            }
            if (bond == kPsi && turned && nRMSD <= RMSDthr) return nRMSD;
        }
        cAA += direction;
        ++counter;
        if (cAA == eAAindx) cAA = sAAindx;
    }
    return nRMSD;
}

// --- segment overlap and loop descent

void overlapFBCCD(Protein& mStructure, short nAAperSegment, std::vector<Coordinate> mPoints,
                  std::vector<Coordinate> tPoints, double RMSDthr, int tIteration) {
    if (fewerTargets(mPoints, tPoints, "overlapFBCCD")) return;
    const int n = mStructure.numOfAA();
    const int last = lastIndex(mPoints);
    Fit fit;
    for (int p = 1; p < last; ++p) {
        double nRMSD = RMSDthr + 1;
        int counter = 0;
        int cAA = nAAperSegment * (p - 1) + 1;
        // A pair whose walk would begin outside the chain cannot be fitted by it.
        if (cAA < 0 || cAA > n - 2) continue;
        while (nRMSD > RMSDthr && counter < tIteration) {
            bool fitted = false;
            for (int bond = kPsi; bond <= kPhi && !fitted; ++bond) {
                int r = bond == kPsi ? cAA : cAA + 1;
                Coordinate A, B;
                axisOf(mStructure, r, bond, A, B);
                closedForm(mPoints, A, B, tPoints, p, p + 1, fit);
                // With both points on the axis no turn changes anything: that is no move, and
                // there is no angle to clamp; the value stays that of the last move.
                if (fit.turns) {
                    const double theta = fit.angle;
                    nRMSD = fit.prediction;
                    char sType = mStructure.AAs[r].SStype;
                    double t = mStructure.getTorsion(kBondName[bond], r) - theta;
                    double angle = theta;
                    if (!validTorsion(t, sType, kBondName[bond]))
                        angle = mStructure.getTorsion(kBondName[bond], r) - nearerBound(t, sType, kBondName[bond]);
                    turnChain(mStructure, r, bond, A, B, angle);
                    updatePoints(mPoints, A, B, static_cast<short>(p), static_cast<short>(last), angle);
                }
                if (bond == kPsi && nRMSD <= RMSDthr) fitted = true;
            }
            if (fitted) break;
            ++counter;
            if (cAA >= nAAperSegment * (p + 1) - 2 || cAA >= n - 3) cAA = nAAperSegment * (p - 1);
            ++cAA;
        }
    }
}

namespace {

// A step at residue r turns every residue after r, so the moving points of those residues turn
// with it, whichever pair is being fitted. A point stands for its residue's N or CA, which the
// residue's own steps leave where they are.
void turnCarried(std::vector<Coordinate>& mPoints, const std::vector<short>& corrAA, int r, const Coordinate& A,
                 const Coordinate& B, double angle) {
    for (int j = 0; j <= lastIndex(mPoints); ++j)
        if (corrAA[j] > r) updatePoints(mPoints, A, B, static_cast<short>(j), static_cast<short>(j), angle);
}

}  // namespace

void loopFBCCD(Protein& mStructure, std::vector<Coordinate>& mPoints, std::vector<Coordinate> tPoints,
               std::vector<short> corrAA, std::vector<double> corrRMSD, int tIteration) {
    if (fewerTargets(mPoints, tPoints, "loopFBCCD")) return;
    if (corrAA.size() < mPoints.size() || corrRMSD.size() < mPoints.size()) {
        errMsg("FBCD", "loopFBCCD",
               "The lists of corresponding AAs (" + toString(corrAA.size()) + ") and RMSDs (" +
                   toString(corrRMSD.size()) + ") should not be shorter than the moving points (" +
                   toString(mPoints.size()) + ").",
               false);
        return;
    }
    const int n = mStructure.numOfAA();
    const int last = lastIndex(mPoints);
    const int maxSteps = static_cast<int>(0.1 * tIteration);
    TrialTable rmsd(n > 0 ? n : 0), torsion(rmsd.size()), newTorsion(rmsd.size());
    resetTables(rmsd, torsion, newTorsion);

    for (int p = 1; p < last; ++p) {
        const double RMSDthr = (corrRMSD[p] + corrRMSD[p + 1]) / 2;
        double nRMSD = RMSDthr + 1;
        int counter = 0;
        int cAA = corrAA[p - 1] - 1;
        if (cAA >= n - 2) continue;
        // Both the first sweep and the restart of the descent phase must stay inside the chain.
        if (corrAA[p - 1] < 1 || corrAA[p - 1] > n - 4) continue;

        // The pairs a step at residue r fits. The value of a step is the prediction, averaged with
        // the distance of pair p when pair p + 1 is fitted alone.
        auto fit = [&](int r, const Coordinate& A, const Coordinate& B, double& theta, double& value) {
            if (r < corrAA[p]) {
                theta = minAngle(mPoints, A, B, tPoints, p, p + 1, value);
                return;
            }
            theta = minAngle(mPoints, A, B, tPoints, p + 1, p + 1, value);
            value = (value + getDistance(mPoints[p], tPoints[p])) / 2;
        };
        // The same value for the points as they stand, reported while no move for this pair was made.
        auto standing = [&](int r) {
            if (r < corrAA[p]) {
                std::vector<Coordinate> m(mPoints.begin() + p, mPoints.begin() + p + 2);
                std::vector<Coordinate> t(tPoints.begin() + p, tPoints.begin() + p + 2);
                return getRMSD(m, t);
            }
            return (getDistance(mPoints[p + 1], tPoints[p + 1]) + getDistance(mPoints[p], tPoints[p])) / 2;
        };
        auto applyStep = [&](int r, int bond, double angle) {
            Coordinate A, B;
            axisOf(mStructure, r, bond, A, B);
            turnChain(mStructure, r, bond, A, B, angle);
            turnCarried(mPoints, corrAA, r, A, B, angle);
        };
        // The pair is left on the threshold only after a move was made: a greedy phase that made
        // none hands over to the descent phase, which goes on until it makes one.
        bool applied = false;

        // Greedy phase: trials are only recorded; each sweep applies its best valid one.
        while (counter < maxSteps && nRMSD > RMSDthr) {
            for (int bond = kPsi; bond <= kPhi; ++bond) {
                int r = bond == kPsi ? cAA : cAA + 1;
                Coordinate A, B;
                axisOf(mStructure, r, bond, A, B);
                double theta = 0, value = 0;
                fit(r, A, B, theta, value);
                double t = wrapOnce(mStructure.getTorsion(kBondName[bond], r) - theta);
                rmsd[r][bond] = value;
                torsion[r][bond] = theta;
                newTorsion[r][bond] = t;
            }
            if (cAA >= corrAA[p + 1] - 2 || cAA >= n - 3) {
                const int lastTrial = cAA + 1;
                cAA = corrAA[p - 1] - 2;
                int bestAA = -1, bestBond = -1;
                double minRMSD = kRefusedRMSD;
                if (bestTrial(mStructure, rmsd, newTorsion, bestAA, bestBond, minRMSD)) {
                    applyStep(bestAA, bestBond, torsion[bestAA][bestBond]);
                    nRMSD = minRMSD;
                    applied = true;
                } else if (!applied) {
                    nRMSD = standing(lastTrial);
                }
                resetTables(rmsd, torsion, newTorsion);
            }
            ++cAA;
            ++counter;
        }
        std::cout << "minRMSD= " << nRMSD << std::endl;

        // Descent phase: every step inside its window is applied at once.
        while ((nRMSD > RMSDthr || !applied) && counter < tIteration) {
            bool fitted = false;
            for (int bond = kPsi; bond <= kPhi && !fitted; ++bond) {
                int r = bond == kPsi ? cAA : cAA + 1;
                Coordinate A, B;
                axisOf(mStructure, r, bond, A, B);
                double theta = 0, value = 0;
                fit(r, A, B, theta, value);
                double t = wrapOnce(mStructure.getTorsion(kBondName[bond], r) - theta);
                bool turned = validTorsion(t, mStructure.AAs[r].SStype, kBondName[bond]);
                if (turned) {
                    turnChain(mStructure, r, bond, A, B, theta);
                    turnCarried(mPoints, corrAA, r, A, B, theta);
                    nRMSD = value;
                    applied = true;
                } else if (!applied) {
                    nRMSD = standing(r);
                }
                if (bond == kPsi && turned && nRMSD <= RMSDthr) fitted = true;
            }
            if (fitted) break;
            ++counter;
            if (cAA >= corrAA[p + 1] - 2 || cAA >= n - 3) cAA = corrAA[p - 1] + 1;
            ++cAA;
        }
        std::cout << "pnt " << p + 1 << " and " << p + 2 << "  minRMSD= " << nRMSD << " nIterations= " << counter
                  << std::endl;
    }
}

// --- greedy and n-point descent

namespace {

// The passes of greedyFBCCD on arguments already checked; applied tells whether a move was made.
double greedyPasses(Protein& mStructure, std::vector<Coordinate>& mPoints, const std::vector<Coordinate>& tPoints,
                    std::vector<std::vector<Coordinate>>& avoidTrace, short startAA, short endAA, short collStartAA,
                    short collEndAA, short direction, double RMSDthr, int gIterations, bool dontCheckColl,
                    bool& applied) {
    const int n = mStructure.numOfAA();
    const int lastPoint = lastIndex(mPoints);
    double nRMSD = kRefusedRMSD;
    int pass = 0;
    TrialTable rmsd(n), torsion(n), newTorsion(n);
    resetTables(rmsd, torsion, newTorsion);
    const Walk walk(startAA, endAA, direction);
    Standing standing(mPoints, tPoints, 0, lastPoint);
    applied = false;
    Fit fit;

    while (nRMSD > RMSDthr && pass < gIterations) {
        bool tried = false;
        for (int r = walk.first; walk.inside(r); r += walk.step)
            for (int bond = kPsi; bond <= kPhi; ++bond) {
                int i = bond == kPsi ? r : r + 1;
                Coordinate A, B;
                axisOf(mStructure, i, bond, A, B);
                closedForm(mPoints, A, B, tPoints, 0, lastPoint, fit);
                torsion[i][bond] = fit.angle;
                rmsd[i][bond] = fit.prediction;
                newTorsion[i][bond] = wrapOnce(mStructure.getTorsion(kBondName[bond], i) - fit.angle);
                tried = true;
            }
        int i = -1, bond = -1;
        double minRMSD = kRefusedRMSD;
        bool moved = false;
        if (bestTrial(mStructure, rmsd, newTorsion, i, bond, minRMSD)) {
            double angle = torsion[i][bond];
            if (dontCheckColl ||
                collisionFree(mStructure, avoidTrace, collStartAA, collEndAA, static_cast<short>(i), kBondName[bond],
                              angle)) {
                Coordinate A, B;
                axisOf(mStructure, i, bond, A, B);
                turnChain(mStructure, i, bond, A, B, angle);
                updatePoints(mPoints, A, B, 0, static_cast<short>(lastPoint), angle);
                moved = true;
            }
        }
        resetTables(rmsd, torsion, newTorsion);
        ++pass;
        if (moved) {
            nRMSD = minRMSD;
            applied = true;
        } else {
            if (!applied && tried) nRMSD = standing();
            // The chain has not changed, so every later pass would try and refuse the same moves.
            break;
        }
    }
    return nRMSD;
}

}  // namespace

double greedyFBCCD(Protein& mStructure, std::vector<Coordinate>& mPoints, std::vector<Coordinate> tPoints,
                   std::vector<std::vector<Coordinate>> avoidTrace, short startAA, short endAA, short collStartAA,
                   short collEndAA, short direction, double RMSDthr, int gIterations, bool dontCheckColl) {
    if (walkRefused(mStructure, mPoints, tPoints, startAA, endAA, direction, "greedyFBCD")) return kRefusedRMSD;
    bool applied = false;
    return greedyPasses(mStructure, mPoints, tPoints, avoidTrace, startAA, endAA, collStartAA, collEndAA, direction,
                        RMSDthr, gIterations, dontCheckColl, applied);
}

double FBCCDnPoints(Protein& mStructure, std::vector<Coordinate>& mPoints, std::vector<Coordinate> tPoints,
                    std::vector<std::vector<Coordinate>> avoidTrace, short startAA, short endAA, short collStartAA,
                    short collEndAA, double RMSDthr, int tIteration, short direction, bool relax, bool greedy,
                    double greedyPercentage, bool dontCheckColl) {
    if (walkRefused(mStructure, mPoints, tPoints, startAA, endAA, direction, "FBCDnPoints")) return kRefusedRMSD;
    const int lastPoint = lastIndex(mPoints);
    int sweep = 0;
    double nRMSD = kRefusedRMSD;
    double cRMSD = nRMSD + 1;
    // The best chain is kept with its moving points, so that the caller gets both as they were.
    Protein bestStructure = mStructure;
    std::vector<Coordinate> bestPoints = mPoints;
    double bestRMSD = cRMSD;
    bool applied = false;

    if (greedy) {
        // The greedy share stays within the sweep budget it is part of.
        double share = tIteration * greedyPercentage;
        int passes = share >= 0 ? truncToInt(share) : 0;
        if (passes == INT_MIN || passes > tIteration) passes = tIteration > 0 ? tIteration : 0;
        sweep = passes;
        nRMSD = greedyPasses(mStructure, mPoints, tPoints, avoidTrace, startAA, endAA, collStartAA, collEndAA,
                             direction, RMSDthr, passes, dontCheckColl, applied);
        if (nRMSD < RMSDthr) return nRMSD;
        bestStructure = mStructure;
        bestPoints = mPoints;
        bestRMSD = nRMSD;
    }
    cRMSD = nRMSD;

    const Walk walk(startAA, endAA, direction);
    Standing standing(mPoints, tPoints, 0, lastPoint);
    Fit fit;
    bool done = false;
    while (!done && sweep < tIteration) {
        for (int r = walk.first; !done && walk.inside(r); r += walk.step) {
            bool rotated = false;
            for (int bond = kPsi; !done && bond <= kPhi; ++bond) {
                int i = bond == kPsi ? r : r + 1;
                char sType = mStructure.AAs[i].SStype;
                Coordinate A, B;
                axisOf(mStructure, i, bond, A, B);
                closedForm(mPoints, A, B, tPoints, 0, lastPoint, fit);
                const double theta = fit.angle;
                double current = mStructure.getTorsion(kBondName[bond], i);
                double t = wrapOnce(current - theta);
                bool turned = false;
                if (validTorsion(t, sType, kBondName[bond]) &&
                    (dontCheckColl || collisionFree(mStructure, avoidTrace, collStartAA, collEndAA,
                                                    static_cast<short>(i), kBondName[bond], theta))) {
                    turnChain(mStructure, i, bond, A, B, theta);
                    updatePoints(mPoints, A, B, 0, static_cast<short>(lastPoint), theta);
                    cRMSD = fit.prediction;
                    turned = true;
                } else if (relax && !std::isnan(theta)) {
                    // The turn to the bound is not the fitted one: its value is that of the turn made.
                    double x = current - nearerBound(t, sType, kBondName[bond]);
                    if (!std::isnan(x) &&
                        (dontCheckColl || collisionFree(mStructure, avoidTrace, collStartAA, collEndAA,
                                                        static_cast<short>(i), kBondName[bond], x))) {
                        turnChain(mStructure, i, bond, A, B, x);
                        updatePoints(mPoints, A, B, 0, static_cast<short>(lastPoint), x);
                        cRMSD = rmsdAfterTurn(fit, x);
                        turned = true;
                    }
                }
                if (turned) {
                    rotated = true;
                    applied = true;
                } else if (!applied) {
                    cRMSD = standing();
                }
                if (bestRMSD > cRMSD) {
                    bestRMSD = cRMSD;
                    bestStructure = mStructure;
                    bestPoints = mPoints;
                }
                if (cRMSD <= RMSDthr && rotated) done = true;
            }
        }
        if (!done) ++sweep;
    }
    mStructure = bestStructure;
    mPoints = bestPoints;
    return bestRMSD;
}

// --- loop closure between portions

Protein generateRandomStructure(std::vector<char> aaTypes, int seed) {
    const int n = static_cast<int>(aaTypes.size());
    Protein chain;
    chain.AAs.resize(aaTypes.size());
    // One list per window, each from a fresh generator on the same seed: H, S, L phi, then H, S, L psi.
    static const double lows[6] = {-80, -170, -170, -60, 90, -60};
    static const double highs[6] = {-40, -60, -40, -20, 175, 170};
    std::vector<std::vector<double>> lists(6, std::vector<double>(aaTypes.size()));
    for (int l = 0; l < 6; ++l) getRandomList(lows[l], highs[l], lists[l].data(), n, seed);
    for (int i = 0; i < n; ++i) {
        int type = aaTypes[i] == 'H' ? 0 : aaTypes[i] == 'S' ? 1 : aaTypes[i] == 'L' ? 2 : -1;
        if (type < 0) continue;
        chain.AAs[i].angles.phi = lists[type][i];
        chain.AAs[i].angles.psi = lists[3 + type][i];
    }
    chain.torsion2coord();
    for (int i = 0; i < n; ++i) chain.AAs[i].SStype = aaTypes[i];
    return chain;
}

double randomFBCCD(Protein& portion1, Protein& portion2, int p2Indx, std::vector<char> aaTypes,
                   std::vector<std::vector<Coordinate>>& AvoidTrace, double distTHR) {
    if (portion1.numOfAA() == 0 || portion2.numOfAA() == 0) {
        errMsg("FBCD", "randomFBCCD",
               "Both portions should hold 1 AA at least (No.AAs= " + toString(portion1.numOfAA()) + " , " +
                   toString(portion2.numOfAA()) + ").",
               false);
        return kRefusedRMSD;
    }
    double nRMSD = distTHR + 1;
    double minRMSD = kRefusedRMSD;
    Protein bestStructure;
    bool haveBest = false;
    const Protein entry = portion1;
    const int N1 = entry.numOfAA();
    const int nLoop = static_cast<int>(aaTypes.size());
    const int L = N1 + nLoop;
    const int MAXit = 10;
    const int N2 = portion2.numOfAA();
    const int m = N2 / 2;

    std::vector<Coordinate> target1;
    target1.push_back(portion2.getAtomCoordinate(0, " N  "));
    target1.push_back(portion2.getAtomCoordinate(0, " CA "));
    target1.push_back(portion2.getAtomCoordinate(0, " C  "));
    std::vector<Coordinate> target2;
    target2.push_back(residueCentroid(portion2, 0));
    target2.push_back(residueCentroid(portion2, N2 - 1));
    if (N2 > 2) target2.push_back(residueCentroid(portion2, m));

    if (nLoop <= 5)
        for (char& letter : aaTypes) letter = 'L';
    std::vector<char> letters;
    letters.push_back(entry.AAs.back().SStype);
    letters.insert(letters.end(), aaTypes.begin(), aaTypes.end());
    letters.push_back(portion2.AAs.front().SStype);

    const bool shortLoop = nLoop <= 9;
    const short reach = static_cast<short>(std::max(1, N1 - (shortLoop ? 4 : 2)));
    const int budget = shortLoop ? 500 : 300;

    for (int cntr = 0; nRMSD > distTHR && cntr < MAXit; ++cntr) {
        std::vector<std::vector<Coordinate>> avoid = AvoidTrace;
        portion1 = entry;
        growLoop(portion1, N1, letters, nLoop + 2 + cntr);

        std::vector<Coordinate> moving1;
        moving1.push_back(portion1.getAtomCoordinate(L, " N  "));
        moving1.push_back(portion1.getAtomCoordinate(L, " CA "));
        moving1.push_back(portion1.getAtomCoordinate(L, " C  "));
        nRMSD = FBCCDnPoints(portion1, moving1, target1, avoid, reach, static_cast<short>(L), 0,
                             static_cast<short>(L), distTHR, budget, 1, true, true, 0.1, false);
        if (nRMSD < 0.1) {
            portion1.append(portion2, 1, N2 - 1, 0);
            return nRMSD;
        }

        portion1.connect(portion2, 'E');
        if (p2Indx >= 0 && p2Indx < static_cast<int>(avoid.size())) avoid.erase(avoid.begin() + p2Indx);
        const int n = portion1.numOfAA();
        std::vector<Coordinate> moving2;
        moving2.push_back(residueCentroid(portion1, L));
        moving2.push_back(residueCentroid(portion1, n - 1));
        if (N2 > 2) moving2.push_back(residueCentroid(portion1, L + m));
        nRMSD = FBCCDnPoints(portion1, moving2, target2, avoid, static_cast<short>(L), reach, 0,
                             static_cast<short>(std::min(L + 4, n - 1)), distTHR, budget, -1, true, true, 0.3, false);
        if (nRMSD < 0.5) return nRMSD;
        if (nRMSD < minRMSD) {
            minRMSD = nRMSD;
            bestStructure = portion1;
            haveBest = true;
        }
    }
    // With no result to keep, the portion goes back to where it was rather than being emptied.
    portion1 = haveBest ? bestStructure : entry;
    return minRMSD;
}

double randomFBCCD1Point(Protein& portion1, Coordinate trgtPnt, short indxMov, std::vector<char> aaTypes,
                         std::vector<std::vector<Coordinate>>& AvoidTrace, double distTHR) {
    if (portion1.numOfAA() == 0) {
        errMsg("FBCD", "randomFBCCD1Point", "The portion should hold 1 AA at least (No.AAs= 0).", false);
        return kRefusedRMSD;
    }
    double nRMSD = distTHR + 1;
    double minRMSD = kRefusedRMSD;
    Protein bestStructure;
    bool haveBest = false;
    const Protein entry = portion1;
    const int N1 = entry.numOfAA();
    const int nLoop = static_cast<int>(aaTypes.size());
    const int L = N1 + nLoop - 1;
    const int MAXit = 10;
    const std::vector<Coordinate> target(1, trgtPnt);
    // The walk turns psi from residue first - 1 on: no residue before first moves. It ends at the
    // moving residue, since the turns past it move the chain but not the residue's point.
    const int first = std::max(1, N1 - 2);
    if (indxMov < first || indxMov > L) {
        errMsg("FBCD", "randomFBCCD1Point",
               "The moving residue (" + toString(indxMov) + ") should be one that the walk turns, b/w [" +
                   toString(first) + " ," + toString(L) + "].",
               false);
        return kRefusedRMSD;
    }
    const int last = std::min(L, indxMov + 1);

    std::vector<char> letters;
    letters.push_back(entry.AAs.back().SStype);
    letters.insert(letters.end(), aaTypes.begin(), aaTypes.end());

    for (int cntr = 0; nRMSD > distTHR && cntr < MAXit; ++cntr) {
        portion1 = entry;
        std::srand(static_cast<unsigned>(truncToInt(2 * nRMSD + 5)));
        growLoop(portion1, N1, letters, indxMov);

        Coordinate N = portion1.getAtomCoordinate(indxMov, " N  ");
        Coordinate CA = portion1.getAtomCoordinate(indxMov, " CA ");
        Coordinate mid;
        mid.x = (CA.x + N.x) / 2;
        mid.y = (CA.y + N.y) / 2;
        mid.z = (CA.z + N.z) / 2;
        std::vector<Coordinate> moving(1, mid);
        nRMSD = FBCCDnPoints(portion1, moving, target, AvoidTrace, static_cast<short>(first),
                             static_cast<short>(last), 0, static_cast<short>(L), distTHR, 300, 1, true, true, 0.1, false);
        if (nRMSD < minRMSD) {
            minRMSD = nRMSD;
            bestStructure = portion1;
            haveBest = true;
        }
    }
    portion1 = haveBest ? bestStructure : entry;
    return minRMSD;
}
