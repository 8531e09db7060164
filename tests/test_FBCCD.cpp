#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FBCCD.h"
#include "geometry.h"
#include "protein.h"
#include "fixture.h"
#include "support.h"
#include "utilityfunctions.h"

namespace {

using support::dataPath;
using support::keysRead;

// Important reports take their key from a counter, never from the terminal.
class Guarded : public ::testing::Test {
private:
    support::CountedKeys keys_;
};

using support::printed;

std::string frame(const std::string& method, const std::string& msg) { return support::errFrame("FBCD", method, msg); }

constexpr auto xyz = &fixture::point;

Coordinate shifted(Coordinate c, double dx, double dy, double dz) { return xyz(c.x + dx, c.y + dy, c.z + dz); }
// Per axis, as the loop closer forms its moving point between N and CA.
Coordinate midpoint(const Coordinate& p, const Coordinate& q) { return xyz((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2); }

bool sameBits(const Coordinate& a, const Coordinate& b) {
    return std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(double)) == 0;
}

bool samePoints(const std::vector<Coordinate>& a, const std::vector<Coordinate>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
    return true;
}

// Residues first..last of both chains hold the same atoms at the same coordinates, bit for bit.
bool sameResidues(const Protein& a, const Protein& b, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (i >= a.numOfAA() || i >= b.numOfAA()) return false;
        const std::vector<Atom>& x = a.AAs[i].atoms;
        const std::vector<Atom>& y = b.AAs[i].atoms;
        if (x.size() != y.size()) return false;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (x[k].name != y[k].name || !sameBits(x[k].coord, y[k].coord)) return false;
    }
    return true;
}

bool sameChain(const Protein& a, const Protein& b) {
    if (a.numOfAA() != b.numOfAA()) return false;
    for (int i = 0; i < a.numOfAA(); ++i)
        if (a.AAs[i].SStype != b.AAs[i].SStype || a.AAs[i].num != b.AAs[i].num) return false;
    return sameResidues(a, b, 0, a.numOfAA() - 1);
}

// Exact here; MinGW's arc cosine and sines may differ in the last bits.
void expectExact(double actual, double expected) {
#ifdef _WIN32
    EXPECT_NEAR(actual, expected, 1e-12 * (1 + std::fabs(expected)));
#else
    EXPECT_EQ(actual, expected);
#endif
}

constexpr auto backbone = &fixture::backboneChain;

Protein uniform(int n, double phi, double psi, char type) {
    return backbone(std::vector<double>(n, phi), std::vector<double>(n, psi), std::string(n, type));
}

double rmsd(std::vector<Coordinate> a, std::vector<Coordinate> b) { return getRMSD(a, b); }

Coordinate at(const Protein& p, int i, const char* name) { return p.getAtomCoordinate(i, name); }

std::vector<Coordinate> backboneOf(const Protein& p, int i) { return {at(p, i, " N  "), at(p, i, " CA "), at(p, i, " C  ")}; }

// Lowers psi (or phi) of residue r by angle, moving the C-terminal side.
void turnPsi(Protein& p, int r, double angle) {
    p.rotate(r, p.numOfAA() - 1, p.getAtomIndx(r, " C  ") + 1, at(p, r, " CA "), at(p, r, " C  "), angle);
}
void turnPhi(Protein& p, int r, double angle) {
    p.rotate(r, p.numOfAA() - 1, p.getAtomIndx(r, " CA ") + 1, at(p, r, " N  "), at(p, r, " CA "), angle);
}

// Difference of two angles in degrees, taken within -180..180.
double angleGap(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

const Protein& chainA() {
    static const Protein a(dataPath("1cs4.pdb"), "A");
    return a;
}

// Chain A's loop LEU 448 .. ALA 453 (indices 71..76), every torsion inside the loop windows, bent
// by lowering each of its psi and phi by 6 degrees; the helix from ASP 454 on swings away.
const int kLoopFirst = 71, kLoopLast = 76;
Protein bentLoop() {
    Protein c = chainA();
    for (int r = kLoopFirst; r <= kLoopLast; ++r) {
        if (r > kLoopFirst) turnPhi(c, r, 6);
        if (r < kLoopLast) turnPsi(c, r, 6);
    }
    return c;
}

// The descent's loop written out step by step against the public step functions: the value is
// the prediction of the last move made, or the points measured as they stand while none was made.
double replayFBCCD(Protein& c, int s, int e, int direction, std::vector<Coordinate>& m, std::vector<Coordinate> t,
                   double thr, int tIteration, int& refused) {
    int cAA = s;
    double nRMSD = thr + 1;
    int moves = 0;
    refused = 0;
    long long budget = static_cast<long long>(tIteration) * (std::abs(e - s) + 1);
    for (long long k = 0; (nRMSD > thr || moves == 0) && k < budget; ++k) {
        for (int step = 0; step < 2; ++step) {
            int r = cAA + step;
            const char* name = step == 0 ? "psi" : "phi";
            Coordinate A = step == 0 ? at(c, r, " CA ") : at(c, r, " N  ");
            Coordinate B = step == 0 ? at(c, r, " C  ") : at(c, r, " CA ");
            double prediction = 0;
            double theta = getMinAngle(m, A, B, t, prediction);
            double torsion = c.getTorsion(name, r) - theta;
            if (torsion < -180) torsion += 360;
            else if (torsion > 180) torsion -= 360;
            bool made = validTorsion(torsion, c.AAs[r].SStype, name);
            if (made) {
                c.rotate(r, c.numOfAA() - 1, c.getAtomIndx(r, step == 0 ? " C  " : " CA ") + 1, A, B, theta);
                updatePoints(m, A, B, theta);
                nRMSD = prediction;
                ++moves;
            } else {
                ++refused;
                if (moves == 0) nRMSD = getRMSD(m, t);
            }
            if (step == 0 && made && nRMSD <= thr) return nRMSD;
        }
        cAA += direction;
        if (cAA == e) cAA = s;
    }
    return nRMSD;
}

// The value a descent reports against the RMSD measured on what it hands back, over the same
// pairs. The closed form never overstates the RMSD after its move, and it understates it only by
// the pairs whose own best turn runs against the move, of which there is never every pair: with d
// the measured pair distances, value^2 <= mean(d^2) <= value^2 + (sum(d^2) - min(d^2)) / N. For
// one pair, for a measured value and for a turn to a window bound both sides are equal; so a value
// within a threshold means a measured RMSD within it, up to that slack.
testing::AssertionResult describes(double value, const std::vector<Coordinate>& moving,
                                   const std::vector<Coordinate>& target) {
    const double eps = 1e-9;
    if (moving.empty() || target.size() < moving.size()) return testing::AssertionFailure() << "no pairs";
    double sum = 0, least = INFINITY;
    for (std::size_t i = 0; i < moving.size(); ++i) {
        double d2 = std::pow(getDistance(moving[i], target[i]), 2);
        sum += d2;
        least = std::min(least, d2);
    }
    const double N = static_cast<double>(moving.size());
    const double measured2 = sum / N, slack = (sum - least) / N;
    if (!(value >= 0) || !std::isfinite(value))
        return testing::AssertionFailure() << "value " << value << ", measured " << std::sqrt(measured2);
    if (value * value > measured2 + eps)
        return testing::AssertionFailure() << "value " << value << " above the measured " << std::sqrt(measured2);
    if (measured2 > value * value + slack + eps)
        return testing::AssertionFailure() << "value " << value << " far below the measured " << std::sqrt(measured2)
                                           << " (at most " << std::sqrt(value * value + slack) << ")";
    return testing::AssertionSuccess();
}

}  // namespace

// --- descent core

using FBCCDCore = Guarded;

TEST_F(FBCCDCore, QuarterTurnAboutEitherAxisDirection) {
    const std::vector<Coordinate> moving = {xyz(1, 0, 0)}, target = {xyz(0, 1, 0)};
    const struct {
        Coordinate from, to;
        double angle;
    } cases[] = {{xyz(0, 0, 0), xyz(0, 0, 1), -90}, {xyz(0, 0, 1), xyz(0, 0, 0), 90}};
    for (const auto& c : cases) {
        double nDist = -1;
        double angle = getMinAngle(moving, c.from, c.to, target, nDist);
        expectExact(angle, c.angle);
        expectExact(nDist, 0);
        std::vector<Coordinate> m = moving;
        updatePoints(m, c.from, c.to, angle);
        EXPECT_NEAR(m[0].x, 0, 1e-15);
        EXPECT_NEAR(m[0].y, 1, 1e-15);
        EXPECT_EQ(m[0].z, 0);
    }
}

TEST_F(FBCCDCore, AngleMinimisesTheSquaredDistances) {
    const Coordinate A = xyz(0.3, -1.2, 0.5), B = xyz(1.1, 0.4, 2.0);
    const std::vector<Coordinate> moving = {xyz(2, 1, 0), xyz(-1, 3, 1), xyz(0.5, -2, 4), xyz(3, 3, 3)};
    // Targets: the moving points turned by 40 degrees about A -> B, nudged off the exact fit.
    std::vector<Coordinate> target = moving;
    updatePoints(target, A, B, 40);
    target[0] = shifted(target[0], 0.05, -0.02, 0.01);
    target[2] = shifted(target[2], -0.03, 0.04, 0.02);

    double nDist = 0;
    const double angle = getMinAngle(moving, A, B, target, nDist);
    EXPECT_NEAR(angle, 40, 1.0);
    auto sumAfter = [&](double a) {
        std::vector<Coordinate> m = moving;
        updatePoints(m, A, B, a);
        double s = 0;
        for (std::size_t i = 0; i < m.size(); ++i) s += std::pow(getDistance(m[i], target[i]), 2);
        return s;
    };
    for (double d : {-1.0, -0.01, 0.01, 1.0}) EXPECT_LT(sumAfter(angle), sumAfter(angle + d)) << d;

    // Every pair turns the same way, so the prediction is the RMSD after the turn.
    std::vector<Coordinate> m = moving;
    updatePoints(m, A, B, angle);
    EXPECT_NEAR(nDist, rmsd(m, target), 1e-9);
}

TEST_F(FBCCDCore, PredictionUsesTheMagnitudesOfEachPairsAngle) {
    // One target ahead of its point, one behind: the best turn is a compromise and each pair's
    // own best turn has the opposite sense to one of them, so the prediction is not the RMSD.
    const Coordinate A = xyz(0, 0, 0), B = xyz(0, 0, 1);
    std::vector<Coordinate> moving = {xyz(1, 0, 0), xyz(0, 2, 1)};
    std::vector<Coordinate> target = {xyz(0.5, std::sqrt(0.75), 0), xyz(2 * std::sqrt(0.75), 1, 1)};
    double nDist = 0;
    double angle = getMinAngle(moving, A, B, target, nDist);
    updatePoints(moving, A, B, angle);
    EXPECT_GT(std::fabs(nDist - rmsd(moving, target)), 0.1);
}

TEST_F(FBCCDCore, UndefinedFitsAreNotNumbers) {
    const Coordinate A = xyz(0, 0, 0), B = xyz(0, 0, 1);
    const struct {
        const char* what;
        std::vector<Coordinate> moving, target;
        short s, e;  // e < -1: the first form
    } cases[] = {
        {"a moving point that is not a number", {xyz(NAN, NAN, NAN), xyz(1, 0, 0)}, {xyz(0, 0, 3), xyz(0, 1, 0)}, 0, -2},
        {"a target that is not a number", {xyz(0, 0, 3), xyz(1, 0, 0)}, {xyz(0, 1, NAN), xyz(0, 1, 0)}, 0, -2},
        {"no moving point", {}, {}, 0, -2},
        {"fewer targets", {xyz(1, 0, 0), xyz(0, 1, 0)}, {xyz(0, 1, 0)}, 0, -2},
        {"end before start", {xyz(1, 0, 0), xyz(0, 1, 0)}, {xyz(0, 1, 0), xyz(1, 0, 0)}, 1, 0},
        {"end well before start", {xyz(1, 0, 0), xyz(0, 1, 0)}, {xyz(0, 1, 0), xyz(1, 0, 0)}, 1, -1},
        {"end past the lists", {xyz(1, 0, 0), xyz(0, 1, 0)}, {xyz(0, 1, 0), xyz(1, 0, 0)}, 0, 2},
        {"end past the targets", {xyz(1, 0, 0), xyz(0, 1, 0)}, {xyz(0, 1, 0)}, 0, 1},
        {"negative start", {xyz(1, 0, 0), xyz(0, 1, 0)}, {xyz(0, 1, 0), xyz(1, 0, 0)}, -1, 1},
    };
    for (const auto& c : cases) {
        double nDist = 0;
        double angle = c.e < -1 ? getMinAngle(c.moving, A, B, c.target, nDist)
                                : getMinAngle(c.moving, A, B, c.target, c.s, c.e, nDist);
        EXPECT_TRUE(std::isnan(angle)) << c.what;
        EXPECT_TRUE(std::isnan(nDist)) << c.what;
    }
}

TEST_F(FBCCDCore, PairsOnTheAxisKeepTheirDistance) {
    // A pair whose moving or target point lies on the axis keeps its distance under every turn:
    // it counts in the prediction with that distance and has no say in the angle. With no other
    // pair there is no angle at all. The points on chain A's axes are the axis atoms themselves.
    const Protein chain = chainA();
    const int k = kLoopFirst + 2;
    const Coordinate N = at(chain, k, " N  "), CA = at(chain, k, " CA "), C = at(chain, k, " C  ");
    const Coordinate O = xyz(0, 0, 0), Z = xyz(0, 0, 1);
    const Coordinate tiltedN = xyz(43.275420701908331, 23.913541020806363, 20.944147084318729);
    const Coordinate tiltedCA = xyz(43.275421701908328, 25.389060918051019, 19.453742050184477);
    const Coordinate N3 = xyz(-98.489, 65.654, 29.895), CA3 = xyz(-98.487, 66.999, 31.219);
    Vectors normal = Vectors(N3, CA3).cross(Vectors(0, 0, 1)).unit();
    const Coordinate nanometreOff =
        shifted(midpoint(N3, CA3), 1e-9 * normal.getX(), 1e-9 * normal.getY(), 1e-9 * normal.getZ());
    const struct {
        const char* what;
        Coordinate from, to;
        std::vector<Coordinate> moving, target;
    } cases[] = {
        {"moving point on a coordinate axis", O, Z, {xyz(0, 0, 3)}, {xyz(1, 0, 0)}},
        {"target on a coordinate axis", O, Z, {xyz(1, 0, 0)}, {xyz(0, 0, 5)}},
        {"CA on its own phi axis", N, CA, {CA}, {shifted(CA, 0.6, -1.2, 1.5)}},
        {"N at the start of its phi axis", N, CA, {N}, {shifted(N, -2, 0.5, 0.1)}},
        {"target at the start of the axis", N, CA, {C}, {N}},
        {"target at the end of the axis", CA, C, {N}, {C}},
        {"both points of two pairs on the psi axis", CA, C, {CA, C}, {C, CA}},
        {"the same, axis reversed", C, CA, {CA, C}, {shifted(C, 1, 1, 1), CA}},
        // On the axis by construction, off it by the rounding of the midpoint and of its foot.
        {"midpoint of N and CA on the phi axis", N, CA, {midpoint(N, CA)}, {shifted(CA, 0.6, -1.2, 1.5)}},
        {"target at the midpoint of CA and C", CA, C, {N}, {midpoint(CA, C)}},
        // Axes nearly normal to x, where the foot of a point on the axis comes out up to 1.7e-8 A
        // off it, in either direction.
        {"midpoint on an axis a micrometre across x", tiltedN, tiltedCA, {midpoint(tiltedN, tiltedCA)},
         {shifted(tiltedCA, 0.6, -1.2, 1.5)}},
        {"the same, axis reversed", tiltedCA, tiltedN, {midpoint(tiltedN, tiltedCA)}, {shifted(tiltedCA, 0.6, -1.2, 1.5)}},
        {"CA on an axis a micrometre across x", tiltedN, tiltedCA, {tiltedCA}, {shifted(tiltedCA, 0.6, -1.2, 1.5)}},
        {"midpoint on an axis of three-decimal atoms", N3, CA3, {midpoint(N3, CA3)}, {shifted(CA3, 0.6, -1.2, 1.5)}},
        {"the same, axis reversed", CA3, N3, {midpoint(N3, CA3)}, {shifted(CA3, 0.6, -1.2, 1.5)}},
        // A nanometre is no distance for atoms a hundred angstroms out: rounding that a point
        // gathers over many turns leaves it there.
        {"a nanometre off the axis", N3, CA3, {nanometreOff}, {shifted(CA3, 0.6, -1.2, 1.5)}},
        {"a nanometre off an axis a micrometre long", O, xyz(0, 0, 1e4), {xyz(1e-9, 0, 5000)}, {xyz(1, 0, 0)}},
    };
    for (const auto& c : cases) {
        double nDist = -1;
        EXPECT_TRUE(std::isnan(getMinAngle(c.moving, c.from, c.to, c.target, nDist))) << c.what;
        EXPECT_EQ(nDist, rmsd(c.moving, c.target)) << c.what;
        double ranged = -1;
        EXPECT_TRUE(std::isnan(getMinAngle(c.moving, c.from, c.to, c.target, 0, static_cast<short>(c.moving.size() - 1),
                                           ranged)))
            << c.what;
        EXPECT_EQ(ranged, nDist) << c.what;
    }

    // A micrometre off the axis is off it: the point has its say in the angle.
    const Coordinate mid = midpoint(N, CA);
    Vectors across = Vectors(N, CA).cross(Vectors(N, C)).unit();
    const Coordinate nearly = shifted(mid, 1e-6 * across.getX(), 1e-6 * across.getY(), 1e-6 * across.getZ());
    double nearlyDist = -1;
    EXPECT_TRUE(std::isfinite(getMinAngle({nearly}, N, CA, {shifted(CA, 0.6, -1.2, 1.5)}, nearlyDist)));

    // A point that is its own foot on the axis, although its torsion about the axis comes out as
    // a number, lies on the axis too.
    const Coordinate P = xyz(0, -0.9, -0.9), Q = xyz(0, 1 - 0.9, 2 - 0.9);
    const Coordinate onLine = xyz(0, P.y + 1.3 * (Q.y - P.y), P.z + 1.3 * (Q.z - P.z)), itsTarget = xyz(0.5, 2, 1);
    ASSERT_TRUE(sameBits(pointLineIntersection(onLine, P, Q), onLine));
    ASSERT_FALSE(std::isnan(getTorsionAngle(onLine, P, Q, itsTarget)));
    double withIt = -1, alone = -1;
    EXPECT_EQ(getMinAngle({onLine, xyz(1, 0, 0)}, P, Q, {itsTarget, xyz(0, 1, 0)}, withIt),
              getMinAngle({xyz(1, 0, 0)}, P, Q, {xyz(0, 1, 0)}, alone));
    EXPECT_NEAR(withIt, std::sqrt((std::pow(getDistance(onLine, itsTarget), 2) + alone * alone) / 2), 1e-12);

    // N, CA and C of one residue about its phi axis, or about its psi axis: the angle is that of
    // the one point off the axis, and turned by it the three points measure what was predicted.
    const std::vector<Coordinate> backbone = {N, CA, C};
    const std::vector<Coordinate> target = {shifted(N, 0.3, -0.4, 0.2), shifted(CA, -0.5, 0.1, 0.6),
                                            shifted(C, 1.1, 0.7, -0.8)};
    const struct {
        Coordinate from, to;
        int off;  // the point off the axis
    } axes[] = {{N, CA, 2}, {CA, C, 0}};
    for (const auto& axis : axes) {
        double all = -1, alone = -1;
        const double angle = getMinAngle(backbone, axis.from, axis.to, target, all);
        ASSERT_TRUE(std::isfinite(angle) && std::isfinite(all)) << axis.off;
        EXPECT_EQ(angle, getMinAngle({backbone[axis.off]}, axis.from, axis.to, {target[axis.off]}, alone));
        std::vector<Coordinate> m = backbone;
        updatePoints(m, axis.from, axis.to, angle);
        EXPECT_NEAR(all, rmsd(m, target), 1e-9) << axis.off;
        EXPECT_NEAR(alone, getDistance(m[axis.off], target[axis.off]), 1e-9) << axis.off;
    }
}

TEST_F(FBCCDCore, PullsThatCancelTurnNothing) {
    // One target a quarter turn ahead of its point, the other a quarter turn behind: every turn
    // about z leaves the RMSD at sqrt(2), so there is no angle, and the prediction is that RMSD.
    const Coordinate A = xyz(0, 0, 0), B = xyz(0, 0, 1);
    const std::vector<Coordinate> moving = {xyz(1, 0, 0), xyz(1, 0, 0)}, target = {xyz(0, 1, 0), xyz(0, -1, 0)};
    for (double turn : {-135.0, -30.0, 0.0, 60.0, 180.0}) {
        std::vector<Coordinate> m = moving;
        updatePoints(m, A, B, turn);
        EXPECT_NEAR(rmsd(m, target), std::sqrt(2.0), 1e-15) << turn;
    }
    double nDist = -1, ranged = -1;
    EXPECT_TRUE(std::isnan(getMinAngle(moving, A, B, target, nDist)));
    EXPECT_EQ(nDist, std::sqrt(2.0));
    EXPECT_TRUE(std::isnan(getMinAngle(moving, A, B, target, 0, 1, ranged)));
    EXPECT_EQ(ranged, std::sqrt(2.0));

    // A third pair on the axis counts with its distance and changes nothing else.
    double withAxial = -1;
    EXPECT_TRUE(std::isnan(getMinAngle({xyz(1, 0, 0), xyz(1, 0, 0), xyz(0, 0, 2)}, A, B,
                                       {xyz(0, 1, 0), xyz(0, -1, 0), xyz(0, 0, 4)}, withAxial)));
    EXPECT_NEAR(withAxial, std::sqrt(8.0 / 3), 1e-15);
}

TEST_F(FBCCDCore, OnePairRangeIsThatPairAlone) {
    const Coordinate A = xyz(0.2, 0.1, -0.3), B = xyz(-0.5, 1.5, 0.7);
    const std::vector<Coordinate> moving = {xyz(1, 2, 3), xyz(-2, 0.5, 1), xyz(4, -1, 2)};
    const std::vector<Coordinate> target = {xyz(1.5, 2, 2), xyz(-1, 1, 1), xyz(3, 0, 3)};
    for (short i = 0; i < 3; ++i) {
        double whole = 0, single = 0;
        double a1 = getMinAngle({moving[i]}, A, B, {target[i]}, whole);
        double a2 = getMinAngle(moving, A, B, target, i, i, single);
        EXPECT_EQ(a1, a2);
        EXPECT_EQ(whole, single);
    }
    double all = 0, ranged = 0;
    EXPECT_EQ(getMinAngle(moving, A, B, target, all), getMinAngle(moving, A, B, target, 0, 2, ranged));
    EXPECT_EQ(all, ranged);
}

TEST_F(FBCCDCore, UpdatePointsTurnsItsRangeAsTheChainTurns) {
    Protein chain = uniform(6, -60, -45, 'H');
    const Coordinate A = at(chain, 2, " CA "), B = at(chain, 2, " C  ");
    const std::vector<Coordinate> before = {at(chain, 3, " N  "), at(chain, 4, " CA "), at(chain, 5, " C  "),
                                            at(chain, 5, " O  ")};
    turnPsi(chain, 2, 37.5);
    const std::vector<Coordinate> turned = {at(chain, 3, " N  "), at(chain, 4, " CA "), at(chain, 5, " C  "),
                                            at(chain, 5, " O  ")};

    std::vector<Coordinate> all = before;
    updatePoints(all, A, B, 37.5);
    EXPECT_TRUE(samePoints(all, turned));

    const struct {
        short s, e;
        std::vector<bool> moved;
    } cases[] = {{1, 2, {false, true, true, false}},
                 {3, 3, {false, false, false, true}},
                 {2, 10, {false, false, true, true}},
                 {-3, 0, {true, false, false, false}},
                 {2, 1, {false, false, false, false}}};
    for (const auto& c : cases) {
        std::vector<Coordinate> m = before;
        updatePoints(m, A, B, c.s, c.e, 37.5);
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_TRUE(sameBits(m[i], c.moved[i] ? turned[i] : before[i])) << c.s << ".." << c.e << " point " << i;
    }
}

TEST_F(FBCCDCore, TheFittedAngleLowersTheTorsionOnItsAxis) {
    // Targets made by lowering one torsion: the fit about that bond finds the same angle.
    const Protein chain = backbone({-100, -90, -80, -110, -120, -70, -95}, {120, 130, 140, 110, 150, 135, 125}, "LLLLLLL");
    const struct {
        const char* torsion;
        int residue;
        double angle;
    } cases[] = {{"psi", 2, 30}, {"psi", 3, -50}, {"phi", 3, -25}, {"phi", 4, 70}};
    for (const auto& c : cases) {
        Protein bent = chain;
        bool psi = std::string(c.torsion) == "psi";
        if (psi) turnPsi(bent, c.residue, c.angle);
        else turnPhi(bent, c.residue, c.angle);
        EXPECT_NEAR(angleGap(chain.getTorsion(c.torsion, c.residue) - bent.getTorsion(c.torsion, c.residue), c.angle), 0, 1e-9);

        std::vector<Coordinate> m, t;
        for (int r = c.residue + 1; r < 7; ++r) {
            m.push_back(at(chain, r, " CA "));
            t.push_back(shifted(at(bent, r, " CA "), 0.001, 0, 0));
        }
        Coordinate A = psi ? at(chain, c.residue, " CA ") : at(chain, c.residue, " N  ");
        Coordinate B = psi ? at(chain, c.residue, " C  ") : at(chain, c.residue, " CA ");
        double nDist = 0;
        EXPECT_NEAR(getMinAngle(m, A, B, t, nDist), c.angle, 0.1) << c.torsion << c.residue;
        EXPECT_LT(nDist, 0.01);
    }
}

TEST_F(FBCCDCore, ExactFitPredictsZero) {
    // Targets that one psi turn reaches exactly: rounding can take the mean under the root a little
    // below 0, and an exact fit must still predict 0, not "not a number".
    const Protein chain = chainA();
    const int r = kLoopFirst, last = kLoopLast + 1;
    const Coordinate A = at(chain, r, " CA "), B = at(chain, r, " C  ");
    const std::vector<Coordinate> moving = backboneOf(chain, last);
    for (int k = 0; k < 115; ++k) {
        const double angle = -57 + k;
        Protein bent = chain;
        turnPsi(bent, r, angle);
        double nDist = -1;
        const double theta = getMinAngle(moving, A, B, backboneOf(bent, last), nDist);
        EXPECT_NEAR(theta, angle, 1e-6) << angle;
        EXPECT_GE(nDist, 0) << angle;
        EXPECT_LT(nDist, 1e-6) << angle;
    }
}

TEST_F(FBCCDCore, TorsionWindows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double torsion;
        char type;
        const char* name;
        bool valid;
    } cases[] = {
        {-80, 'H', "phi", true},      {-40, 'H', "phi", true},      {-80.0001, 'H', "phi", false},
        {-39.9999, 'H', "phi", false}, {-60, 'H', "psi", true},     {-20, 'H', "psi", true},
        {-19.99, 'H', "psi", false},  {-170, 'S', "phi", true},     {-60, 'S', "phi", true},
        {-59.9, 'S', "phi", false},   {90, 'S', "psi", true},       {175, 'S', "psi", true},
        {89.9, 'S', "psi", false},    {175.1, 'S', "psi", false},   {-170, 'L', "phi", true},
        {-40, 'L', "phi", true},      {-39, 'L', "phi", false},     {170, 'L', "psi", true},
        {171, 'L', "psi", false},     {-60, 'L', "psi", true},      {-61, 'L', "psi", false},
        {170, 'X', "psi", true},      {-100, ' ', "phi", true},     {-50, 'H', "omega", false},
        {-60, 'H', "PHI", false},     {-60, 'H', "", false},        {nan, 'L', "phi", false},
        {nan, 'H', "psi", false},     {999, 'L', "psi", false},     {-999, 'L', "phi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validTorsion(c.torsion, c.type, c.name), c.valid) << c.torsion << " " << c.type << " " << c.name;
}

TEST_F(FBCCDCore, RMSDOfPointLists) {
    std::vector<Coordinate> none, none2;
    EXPECT_TRUE(std::isnan(getRMSD(none, none2)));
    std::vector<Coordinate> a = {xyz(0, 0, 0), xyz(1, 1, 1)}, b = {xyz(3, 4, 0), xyz(1, 1, 1)};
    const std::vector<Coordinate> a0 = a, b0 = b;
    EXPECT_EQ(getRMSD(a, b), std::sqrt(25.0 / 2));
    EXPECT_EQ(getRMSD(a, a), 0);
    EXPECT_TRUE(samePoints(a, a0) && samePoints(b, b0));
    // Pairs are taken over the first list; a second list that is too short has no answer.
    std::vector<Coordinate> longer = {xyz(3, 4, 0), xyz(1, 1, 1), xyz(100, 100, 100)}, shorter = {xyz(3, 4, 0)};
    EXPECT_EQ(getRMSD(a, longer), std::sqrt(25.0 / 2));
    EXPECT_TRUE(std::isnan(getRMSD(a, shorter)));
}

namespace {

// Three residues laid out by hand: CA(0) at the origin, CA(1) on the x axis at distance d, CA(2) far.
Protein threeResidues(double d) {
    Protein p;
    const double caX[3] = {0, d, 0}, caY[3] = {0, 0, 10};
    for (int i = 0; i < 3; ++i) {
        AminoAcid aa;
        aa.chr3 = "GLY";
        aa.num = i + 1;
        const char* names[4] = {" N  ", " CA ", " C  ", " O  "};
        const char types[4] = {'N', 'C', 'C', 'O'};
        for (int k = 0; k < 4; ++k) {
            Atom a;
            a.name = names[k];
            a.type = types[k];
            a.coord = xyz(caX[i] + 0.1 * (k - 1), caY[i] - 0.5 * (k - 1) * (k - 1), 0.3 * (k - 1));
            aa.atoms.push_back(a);
        }
        p.AAs.push_back(aa);
    }
    return p;
}

}  // namespace

TEST_F(FBCCDCore, CollisionLimitsAreStrict) {
    // The turn is by 0 degrees, so the chain is judged as it stands.
    const std::vector<Coordinate> none;
    const struct {
        const char* what;
        double caGap;
        std::vector<std::vector<Coordinate>> traces;
        short start, end, cAA;
        bool free;
    } cases[] = {
        {"CAs 2.5 apart", 2.5, {}, 0, 2, 0, true},
        {"CAs closer than 2.5", 2.4999999, {}, 0, 2, 0, false},
        {"earlier CAs before startAA are not looked at", 2.0, {}, 1, 2, 0, true},
        {"cAA at endAA tests nothing", 0.1, {}, 0, 1, 1, true},
        {"cAA past endAA tests nothing", 0.1, {}, 0, 1, 2, true},
        {"trace 4.0 away", 2.5, {{xyz(-10, 4, 0), xyz(10, 4, 0)}}, 0, 2, 0, true},
        {"trace closer than 4.0", 2.5, {{xyz(-10, 3.9999999, 0), xyz(10, 3.9999999, 0)}}, 0, 2, 0, false},
        {"second polyline, second segment", 2.5,
         {{xyz(50, 50, 50), xyz(60, 60, 60)}, {xyz(-10, 20, 0), xyz(-10, 3, 0), xyz(10, 3, 0)}}, 0, 2, 0, false},
        {"a single point is no segment", 2.5, {{xyz(2.5, 0, 0)}}, 0, 2, 0, true},
        {"the segment ends short of the point", 2.5, {{xyz(-10, 0, 0), xyz(-1.5, 0, 0)}}, 0, 2, 0, true},
    };
    for (const auto& c : cases) {
        Protein p = threeResidues(c.caGap);
        const Protein before = p;
        std::vector<std::vector<Coordinate>> traces = c.traces;
        EXPECT_EQ(collisionFree(p, traces, c.start, c.end, c.cAA, "psi", 0), c.free) << c.what;
        EXPECT_TRUE(sameChain(p, before)) << c.what;
    }
}

TEST_F(FBCCDCore, CollisionFreeJudgesTheTurnedCopy) {
    Protein chain = uniform(8, -120, 130, 'L');
    const Protein before = chain;
    for (const char* torsion : {"psi", "phi"}) {
        bool psi = std::string(torsion) == "psi";
        Protein turned = chain;
        if (psi) turnPsi(turned, 3, 60);
        else turnPhi(turned, 3, 60);
        // A trace through where CA(6) goes after the turn, far from where it is now.
        const Coordinate goesTo = at(turned, 6, " CA ");
        ASSERT_GT(getDistance(goesTo, at(chain, 6, " CA ")), 5);
        std::vector<std::vector<Coordinate>> traces = {{shifted(goesTo, -1, 0, 0), shifted(goesTo, 1, 0, 0)}};
        EXPECT_FALSE(collisionFree(chain, traces, 0, 7, 3, torsion, 60)) << torsion;
        EXPECT_TRUE(collisionFree(chain, traces, 0, 7, 3, torsion, 0)) << torsion;
        ASSERT_GE(getDistLineSegPoint(traces[0][0], traces[0][1], at(turned, 4, " CA ")), 4.0);
        EXPECT_TRUE(collisionFree(chain, traces, 0, 4, 3, torsion, 60)) << torsion << ": CA(5) and on lie past endAA";
        EXPECT_TRUE(sameChain(chain, before));
    }
    // A text other than "psi" is the phi move.
    Protein turned = chain;
    turnPhi(turned, 3, 60);
    std::vector<std::vector<Coordinate>> traces = {{shifted(at(turned, 6, " CA "), 0, -1, 0), shifted(at(turned, 6, " CA "), 0, 1, 0)}};
    EXPECT_FALSE(collisionFree(chain, traces, 0, 7, 3, "omega", 60));
    EXPECT_TRUE(collisionFree(chain, traces, 0, 7, 3, "PSI", 0));
}

// --- cyclic coordinate descent over a residue range

using FBCCDDescent = Guarded;

TEST_F(FBCCDDescent, RefusesWalksThatNeverMeetTheirEnd) {
    const Protein chain = uniform(8, -120, 130, 'L');
    const std::vector<Coordinate> moving = {at(chain, 7, " CA ")};
    const std::vector<Coordinate> target = {xyz(1, 2, 3)};
    const std::string direction = "The direction should be either 1 (Forward walk) or -1 (backward walk).";
    auto range = [](int s, int e, int d) {
        return "The given two indices (" + std::to_string(s) + " , " + std::to_string(e) +
               ") do not lead the walk (direction " + std::to_string(d) + ") inside the chain (No.AAs= 8).";
    };
    const struct {
        short s, e, direction;
        std::vector<Coordinate> target;
        std::string msg;
    } cases[] = {
        {2, 5, 0, target, direction},
        {5, 2, 2, target, direction},
        {2, 2, 1, target, range(2, 2, 1)},
        {5, 2, 1, target, range(5, 2, 1)},
        {-1, 3, 1, target, range(-1, 3, 1)},
        {2, 8, 1, target, range(2, 8, 1)},
        {2, 5, -1, target, range(2, 5, -1)},
        {7, 2, -1, target, range(7, 2, -1)},
        {4, -1, -1, target, range(4, -1, -1)},
        {2, 5, 1, {}, "The number of target points (0) should not be less than the number of moving points (1)."},
    };
    for (const auto& c : cases) {
        Protein p = chain;
        std::vector<Coordinate> m = moving;
        double result = 0;
        std::string out = printed([&] { result = FBCCD(p, c.s, c.e, c.direction, m, c.target, 0.1, 10); });
        EXPECT_EQ(result, 9999.9);
        EXPECT_EQ(out, frame("FBCCD", c.msg));
        EXPECT_TRUE(sameChain(p, chain) && samePoints(m, moving));
    }
    EXPECT_EQ(keysRead(), 0);
}

TEST_F(FBCCDDescent, NoBudgetNoStep) {
    const Protein chain = uniform(8, -120, 130, 'L');
    for (int tIteration : {0, -3}) {
        Protein p = chain;
        std::vector<Coordinate> m = {at(chain, 7, " CA ")};
        const std::vector<Coordinate> m0 = m;
        EXPECT_EQ(FBCCD(p, 2, 5, 1, m, {xyz(1, 2, 3)}, 0.25, tIteration), 1.25);
        EXPECT_TRUE(sameChain(p, chain) && samePoints(m, m0));
    }
}

TEST_F(FBCCDDescent, WalkOrderAndBudget) {
    // Phi 60 lies outside every window and psi 130 outside the helix one, so only the psi moves of
    // the strand residues can be made. Each case lists the psi steps of its budget in walk order:
    // the descent must make the moves of exactly those steps that fall on a strand residue, in that
    // order, and report the prediction of the last of them.
    const struct {
        short s, e, direction;
        int tIteration;
        std::vector<int> psiSteps;
        std::vector<int> strands;
    } cases[] = {
        {2, 5, 1, 1, {2, 3, 4, 2}, {2, 4}},
        {2, 5, 1, 2, {2, 3, 4, 2, 3, 4, 2, 3}, {2, 4}},
        {2, 5, 1, 3, {2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4}, {3, 4}},
        {2, 3, 1, 1, {2, 2}, {2}},
        {5, 2, -1, 1, {5, 4, 3, 5}, {3, 5}},
        {5, 2, -1, 2, {5, 4, 3, 5, 4, 3, 5, 4}, {3, 5}},
        {5, 2, -1, 3, {5, 4, 3, 5, 4, 3, 5, 4, 3, 5, 4, 3}, {4, 5}},
        {6, 0, -1, 1, {6, 5, 4, 3, 2, 1, 6}, {1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + "->" + std::to_string(c.e) + " x" + std::to_string(c.tIteration));
        Protein chain = uniform(8, 60, 130, 'H');
        for (int r : c.strands) chain.AAs[r].SStype = 'S';
        Protein bent = chain;
        turnPsi(bent, c.strands.front(), -7);
        turnPsi(bent, c.strands.back(), 9);
        std::vector<Coordinate> target = backboneOf(bent, 7);
        for (Coordinate& t : target) t = shifted(t, 0.2, -0.1, 0.1);

        Protein expected = chain;
        std::vector<Coordinate> expectedMoving = backboneOf(chain, 7);
        double value = NAN;
        for (int r : c.psiSteps) {
            if (std::find(c.strands.begin(), c.strands.end(), r) == c.strands.end()) continue;
            const Coordinate A = at(expected, r, " CA "), B = at(expected, r, " C  ");
            const double theta = getMinAngle(expectedMoving, A, B, target, value);
            ASSERT_TRUE(validTorsion(expected.getTorsion("psi", r) - theta, 'S', "psi"));
            turnPsi(expected, r, theta);
            updatePoints(expectedMoving, A, B, theta);
        }

        Protein p = chain;
        std::vector<Coordinate> m = backboneOf(chain, 7);
        const double result = FBCCD(p, c.s, c.e, c.direction, m, target, 1e-9, c.tIteration);
        expectExact(result, value);
        EXPECT_TRUE(sameChain(p, expected));
        EXPECT_TRUE(samePoints(m, expectedMoving));
    }
}

TEST_F(FBCCDDescent, WrappedTorsionMeetsItsWindow) {
    // psi of residue 2 goes from -170 to -210, which the window test sees as 150.
    const struct {
        char type;
        bool applied;
    } cases[] = {{'L', true}, {'S', true}, {'H', false}};
    for (const auto& c : cases) {
        Protein chain = backbone({60, 60, 60, 60, 60, 60}, {130, 130, -170, 130, 130, 130}, "HH_HHH");
        chain.AAs[2].SStype = c.type;
        Protein bent = chain;
        turnPsi(bent, 2, 40);
        std::vector<Coordinate> m = {at(chain, 4, " CA "), at(chain, 5, " C  ")};
        const std::vector<Coordinate> t = {shifted(at(bent, 4, " CA "), 0.01, 0, 0), shifted(at(bent, 5, " C  "), 0, 0.01, 0)};
        double result = FBCCD(chain, 2, 4, 1, m, t, 0.1, 3);
        if (c.applied) {
            EXPECT_LE(result, 0.1);
            EXPECT_NEAR(chain.getTorsion("psi", 2), 150, 0.5) << c.type;
        } else {
            EXPECT_NEAR(chain.getTorsion("psi", 2), -170, 1e-9) << c.type;
        }
    }
}

TEST_F(FBCCDDescent, NothingToFitTurnsNothing) {
    // With no pair to fit no angle is a number: no move is made, and the value is the RMSD of no
    // pairs, which is not a number either.
    Protein chain = uniform(8, -120, 130, 'L');
    const Protein before = chain;
    std::vector<Coordinate> m;
    EXPECT_TRUE(std::isnan(FBCCD(chain, 2, 6, 1, m, {}, 0.1, 100)));
    EXPECT_TRUE(sameChain(chain, before) && m.empty());
}

TEST_F(FBCCDDescent, LeavesOnTheThresholdOnlyAfterAMove) {
    // The points start within the threshold, but the first psi and phi steps lie outside their
    // helix windows: the walk goes on to the first move it can make, and stops on it.
    Protein chain = uniform(10, -120, 130, 'L');
    chain.AAs[2].SStype = chain.AAs[3].SStype = 'H';
    const Protein before = chain;
    std::vector<Coordinate> target = backboneOf(chain, 9);
    for (Coordinate& t : target) t = shifted(t, 0.02, 0.01, -0.01);
    std::vector<Coordinate> m = backboneOf(chain, 9);
    ASSERT_LT(rmsd(m, target), 0.05);
    const double value = FBCCD(chain, 2, 7, 1, m, target, 0.05, 10);
    EXPECT_NEAR(chain.getTorsion("psi", 2), 130, 1e-9);
    EXPECT_NEAR(chain.getTorsion("phi", 3), -120, 1e-9);
    EXPECT_FALSE(sameChain(chain, before));
    EXPECT_LE(value, 0.05);
    EXPECT_TRUE(describes(value, m, target));
}

TEST_F(FBCCDDescent, ClosesABentLoopOf1cs4) {
    const Protein original = chainA();
    const int n = original.numOfAA();
    const std::vector<Coordinate> target = backboneOf(original, kLoopLast + 1);
    Protein chain = bentLoop();
    const Protein bent = chain;
    std::vector<Coordinate> moving = backboneOf(chain, kLoopLast + 1);
    ASSERT_GT(rmsd(moving, target), 3.0);

    const double thr = 0.05;
    double result = FBCCD(chain, kLoopFirst, kLoopLast, 1, moving, target, thr, 500);
    EXPECT_LE(result, thr);

    // The moving points travel with the chain, bit for bit, and the value describes them.
    EXPECT_TRUE(samePoints(moving, backboneOf(chain, kLoopLast + 1)));
    EXPECT_TRUE(describes(result, moving, target));
    // Everything before the first turned bond stays where it was, bit for bit.
    EXPECT_TRUE(sameResidues(chain, bent, 0, kLoopFirst - 1));
    for (int k = 0; k <= chain.getAtomIndx(kLoopFirst, " C  "); ++k)
        EXPECT_TRUE(sameBits(chain.AAs[kLoopFirst].atoms[k].coord, bent.AAs[kLoopFirst].atoms[k].coord));
    // Only the loop's torsions changed, each within its window.
    for (int r = 0; r < n; ++r) {
        bool phiFree = r > kLoopFirst && r <= kLoopLast, psiFree = r >= kLoopFirst && r < kLoopLast;
        if (!phiFree && r > 0) {
            EXPECT_NEAR(angleGap(chain.getTorsion("phi", r), bent.getTorsion("phi", r)), 0, 1e-9) << r;
        }
        if (!psiFree && r < n - 1) {
            EXPECT_NEAR(angleGap(chain.getTorsion("psi", r), bent.getTorsion("psi", r)), 0, 1e-9) << r;
        }
        if (phiFree) {
            EXPECT_TRUE(validTorsion(chain.getTorsion("phi", r), 'L', "phi")) << r;
        }
        if (psiFree) {
            EXPECT_TRUE(validTorsion(chain.getTorsion("psi", r), 'L', "psi")) << r;
        }
    }

    // Every move was made: the result is the closed-form prediction of the last one, not a
    // measured RMSD.
    Protein replayed = bent;
    std::vector<Coordinate> replayedMoving = backboneOf(bent, kLoopLast + 1);
    int refused = -1;
    EXPECT_EQ(result, replayFBCCD(replayed, kLoopFirst, kLoopLast, 1, replayedMoving, target, thr, 500, refused));
    EXPECT_EQ(refused, 0);
    EXPECT_NE(result, rmsd(moving, target));
    EXPECT_TRUE(sameChain(chain, replayed));
    EXPECT_TRUE(samePoints(moving, replayedMoving));

    // The same start gives the same descent.
    Protein again = bent;
    std::vector<Coordinate> againMoving = backboneOf(bent, kLoopLast + 1);
    EXPECT_EQ(FBCCD(again, kLoopFirst, kLoopLast, 1, againMoving, target, thr, 500), result);
    EXPECT_TRUE(sameChain(again, chain));
}

TEST_F(FBCCDDescent, BackwardWalkTurnsTheCTerminalSide) {
    // Walking down from residue 9 to 3 still moves everything after each bond; the end of
    // the chain reaches a target made by bending the same range.
    const Protein chain = uniform(14, -110, 125, 'L');
    Protein bent = chain;
    turnPsi(bent, 5, 8);
    turnPhi(bent, 7, -6);
    turnPsi(bent, 8, 5);
    const std::vector<Coordinate> target = backboneOf(bent, 13);
    Protein p = chain;
    std::vector<Coordinate> moving = backboneOf(chain, 13);
    double result = FBCCD(p, 9, 3, -1, moving, target, 0.02, 1000);
    EXPECT_LE(result, 0.02);
    EXPECT_TRUE(samePoints(moving, backboneOf(p, 13)));
    EXPECT_TRUE(describes(result, moving, target));
    EXPECT_TRUE(sameResidues(p, chain, 0, 3));
}

TEST_F(FBCCDDescent, ResiduesEndingWithTheirPivotAtomStillCarryTheRest) {
    // Without carbonyl oxygens, C is each residue's last atom: a psi move turns only the later
    // residues, and the moving points still travel with the chain.
    Protein chain = uniform(10, -110, 125, 'L');
    Protein bent = chain;
    turnPsi(bent, 3, 9);
    turnPsi(bent, 5, -7);
    for (int i = 0; i < 10; ++i) {
        chain.deleteAtom(i, " O  ");
        bent.deleteAtom(i, " O  ");
    }
    const std::vector<Coordinate> target = backboneOf(bent, 9);
    std::vector<Coordinate> moving = backboneOf(chain, 9);
    for (AminoAcid& aa : chain.AAs) aa.whtInCoord = 'B';
    std::string out;
    double result = 0;
    out = printed([&] { result = FBCCD(chain, 2, 7, 1, moving, target, 0.01, 500); });
    EXPECT_EQ(out, "");
    EXPECT_LE(result, 0.01);
    EXPECT_TRUE(samePoints(moving, backboneOf(chain, 9)));
    EXPECT_TRUE(describes(result, moving, target));
    // Moved residues drop their cached centre.
    EXPECT_EQ(chain.AAs[2].whtInCoord, 'B');
    for (int i = 3; i < 10; ++i) EXPECT_EQ(chain.AAs[i].whtInCoord, 'N') << i;
}

// --- segment overlap

using FBCCDOverlap = Guarded;

TEST_F(FBCCDOverlap, FewerThanThreePointsDoNothing) {
    const Protein chain = uniform(10, -120, 130, 'L');
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<Coordinate> m(k, xyz(1, 2, 3)), t(k, xyz(4, 5, 6));
        Protein a = chain, b = chain;
        std::string out = printed([&] {
            overlapFBCCD(a, 4, m, t, 0.1, 100);
            loopFBCCD(b, m, t, std::vector<short>(k, 2), std::vector<double>(k, 0.5), 100);
        });
        EXPECT_EQ(out, "") << k;
        EXPECT_TRUE(sameChain(a, chain) && sameChain(b, chain)) << k;
    }
}

TEST_F(FBCCDOverlap, OutOfWindowTorsionGoesToTheNearerBound) {
    // The first fitting step is psi of residue 1; its target value lies outside the window.
    const struct {
        const char* what;
        char type;
        double psi, wanted, expected, tolerance;
    } cases[] = {
        {"5 past the upper bound", 'L', 150, 175, 170, 1e-9},
        {"not wrapped: -170 - 30 = -200", 'S', -170, 160, 175, 1e-9},
        {"nearer the lower bound after the 360 rule", 'H', 130, 141, -60, 1e-9},
        {"nearer the upper bound", 'H', 130, 139, -20, 1e-9},
        {"inside the window: the fitted angle", 'L', 120, 100, 100, 0.01},
    };
    for (const auto& c : cases) {
        Protein chain = backbone({-120, -120, -120, -120, -120, -120, -120, -120}, {130, c.psi, 130, 130, 130, 130, 130, 130}, "LLLLLLLL");
        chain.AAs[1].SStype = c.type;
        Protein bent = chain;
        turnPsi(bent, 1, c.psi - c.wanted);
        ASSERT_NEAR(angleGap(bent.getTorsion("psi", 1), c.wanted), 0, 1e-9);
        const std::vector<Coordinate> m = {xyz(0, 0, 0), at(chain, 3, " CA "), at(chain, 5, " CA ")};
        const std::vector<Coordinate> t = {xyz(9, 9, 9), shifted(at(bent, 3, " CA "), 0.001, 0, 0),
                                           shifted(at(bent, 5, " CA "), 0, 0.001, 0)};
        const std::vector<Coordinate> m0 = m, t0 = t;
        overlapFBCCD(chain, 4, m, t, 0.1, 1);
        EXPECT_NEAR(chain.getTorsion("psi", 1), c.expected, c.tolerance) << c.what;
        EXPECT_TRUE(samePoints(m, m0) && samePoints(t, t0));
        // The step's unclamped prediction met the threshold: no other torsion moved.
        for (int r = 2; r < 8; ++r) EXPECT_NEAR(chain.getTorsion("phi", r), -120, 1e-9) << c.what << r;
    }
}

TEST_F(FBCCDOverlap, APairOnItsStepsAxisIsNotClamped) {
    // Pair (1, 2) is CA and C of residue 1, both on the axis of the first step, psi 1: that step
    // turns nothing and has no angle to put on a window bound, so psi 1 keeps its value. The phi
    // step after it does fit the pair. The pair stands 0.44 A off its targets: a step that
    // turned nothing does not end the pair on a threshold above that either.
    const Protein before = uniform(8, -120, 130, 'L');
    const std::vector<Coordinate> m = {xyz(0, 0, 0), at(before, 1, " CA "), at(before, 1, " C  ")};
    const std::vector<Coordinate> t = {xyz(0, 0, 0), shifted(m[1], 0.4, 0.2, 0), shifted(m[2], 0.3, -0.3, 0.1)};
    ASSERT_LT(rmsd({m[1], m[2]}, {t[1], t[2]}), 0.5);
    for (double thr : {0.01, 0.5}) {
        Protein chain = before;
        overlapFBCCD(chain, 4, m, t, thr, 1);
        EXPECT_NEAR(chain.getTorsion("psi", 1), 130, 1e-9) << thr;
        EXPECT_TRUE(sameResidues(chain, before, 0, 1)) << thr;
        EXPECT_GT(std::fabs(angleGap(chain.getTorsion("phi", 2), -120)), 1e-6) << thr;
    }
}

TEST_F(FBCCDOverlap, APairWhosePullsCancelIsNotClamped) {
    // Residue 1's CA and C moved onto the z axis, so that psi 1 turns about it: pair (1, 2) is
    // one point pulled a quarter turn each way, and no turn about z changes its RMSD. The step
    // has no angle to put on a window bound, and psi 1 keeps its value.
    Protein before = uniform(8, -120, 130, 'L');
    before.AAs[1].atoms[before.getAtomIndx(1, " CA ")].coord = xyz(0, 0, 0);
    before.AAs[1].atoms[before.getAtomIndx(1, " C  ")].coord = xyz(0, 0, 1.5);
    const std::vector<Coordinate> m = {xyz(0, 0, 0), xyz(1, 0, 0), xyz(1, 0, 0)};
    const std::vector<Coordinate> t = {xyz(0, 0, 0), xyz(0, 1, 0), xyz(0, -1, 0)};
    const double psi = before.getTorsion("psi", 1);
    ASSERT_TRUE(validTorsion(psi, 'L', "psi") && psi != -60 && psi != 170);
    Protein chain = before;
    overlapFBCCD(chain, 4, m, t, 0.01, 1);
    EXPECT_EQ(chain.getTorsion("psi", 1), psi);
    EXPECT_TRUE(sameResidues(chain, before, 0, 1));
}

TEST_F(FBCCDOverlap, EachPairWalksItsOwnSegments) {
    // Axis points on every fourth residue of a strand; one step per pair shows where each
    // pair's walk begins: psi of 4 (p - 1) + 1 and phi of the residue after it.
    const int n = 17;
    const Protein chain = uniform(n, -120, 130, 'L');
    Protein bent = chain;
    turnPsi(bent, 3, 10);
    turnPhi(bent, 6, -12);
    turnPsi(bent, 9, 9);
    turnPhi(bent, 11, 8);
    std::vector<Coordinate> m, t;
    for (int r = 0; r < n; r += 4) {
        m.push_back(at(chain, r, " CA "));
        t.push_back(at(bent, r, " CA "));
    }
    Protein p = chain;
    overlapFBCCD(p, 4, m, t, 0.1, 1);
    for (int r = 1; r < n - 1; ++r) {
        bool psiTurned = r == 1 || r == 5 || r == 9, phiTurned = r == 2 || r == 6 || r == 10;
        EXPECT_EQ(std::fabs(angleGap(p.getTorsion("psi", r), 130)) > 1e-9, psiTurned) << r;
        EXPECT_EQ(std::fabs(angleGap(p.getTorsion("phi", r), -120)) > 1e-9, phiTurned) << r;
    }
    EXPECT_TRUE(sameResidues(p, chain, 0, 0));
    // Each pair's walk stops on the prediction for its two points.
    Protein q = chain;
    overlapFBCCD(q, 4, m, t, 0.1, 100);
    EXPECT_LT(getDistance(at(q, 16, " CA "), t[4]), getDistance(m[4], t[4]));
}

TEST_F(FBCCDOverlap, RefusesShortTargetsAndSkipsPairsPastTheChain) {
    const Protein chain = uniform(6, -120, 130, 'L');
    std::vector<Coordinate> m = {at(chain, 0, " CA "), at(chain, 1, " CA "), at(chain, 3, " CA "), at(chain, 5, " CA ")};
    std::vector<Coordinate> t = m;
    for (Coordinate& c : t) c = shifted(c, 0.5, 0, 0);
    Protein p = chain;
    std::string out = printed([&] { overlapFBCCD(p, 4, m, {t[0], t[1]}, 0.1, 50); });
    EXPECT_EQ(out, frame("overlapFBCCD",
                         "The number of target points (2) should not be less than the number of moving points (4)."));
    EXPECT_TRUE(sameChain(p, chain));
    // The pair (2, 3) would begin its walk at residue 5, the last one: only (1, 2) is fitted.
    out = printed([&] { overlapFBCCD(p, 4, m, t, 0.1, 50); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(keysRead(), 0);
    EXPECT_FALSE(sameChain(p, chain));
}

// --- loop descent

using FBCCDLoopDescent = Guarded;

namespace {

// The residues whose psi or phi differ between two chains of the same length, a residue once
// for each torsion.
std::vector<int> turnedResidues(const Protein& a, const Protein& b) {
    std::vector<int> turned;
    const int n = a.numOfAA();
    for (int i = 0; i < n; ++i) {
        if (i < n - 1 && std::fabs(angleGap(a.getTorsion("psi", i), b.getTorsion("psi", i))) > 1e-9) turned.push_back(i);
        if (i > 0 && std::fabs(angleGap(a.getTorsion("phi", i), b.getTorsion("phi", i))) > 1e-9) turned.push_back(i);
    }
    return turned;
}

}  // namespace

TEST_F(FBCCDLoopDescent, FitsPairsAndReportsEach) {
    // Each line reports pair (p, p + 1) as a move left it: a move at a residue before corrAA[p]
    // fitted both points and reports their RMSD, one at or after it fitted point p + 1 alone and
    // reports the mean of the two distances. The numbers are measured on the points that runs
    // ending where a line is printed hand back; with three points a run ends after pair (1, 2).
    const int n = 16;
    const Protein chain = uniform(n, -100, 120, 'L');
    Protein bent = chain;
    turnPsi(bent, 2, 12);
    turnPhi(bent, 4, -10);
    turnPsi(bent, 8, 9);
    turnPhi(bent, 10, 7);
    const std::vector<short> corr = {1, 6, 11, 14};
    std::vector<Coordinate> moving, target;
    for (short r : corr) {
        moving.push_back(at(chain, r, " CA "));
        target.push_back(at(bent, r, " CA "));
    }
    struct Run {
        Protein chain;
        std::vector<Coordinate> m;
        std::string out;
    };
    auto run = [&](std::vector<double> tolerances) {
        const std::size_t k = tolerances.size();
        Run r{chain, std::vector<Coordinate>(moving.begin(), moving.begin() + k), ""};
        const std::vector<Coordinate> t(target.begin(), target.begin() + k);
        const std::vector<short> c(corr.begin(), corr.begin() + k);
        r.out = printed([&] { loopFBCCD(r.chain, r.m, t, c, tolerances, 100); });
        return r;
    };
    auto both = [&](const Run& r, int p) { return toString(rmsd({r.m[p], r.m[p + 1]}, {target[p], target[p + 1]})); };
    auto mean = [&](const Run& r, int p) {
        return toString((getDistance(r.m[p], target[p]) + getDistance(r.m[p + 1], target[p + 1])) / 2);
    };
    // After the one move a run made since `before`, in the form that the turned residue calls for.
    auto afterOneMove = [&](const Protein& before, const Run& r, int p) {
        const std::vector<int> turned = turnedResidues(before, r.chain);
        EXPECT_EQ(turned.size(), 1u) << p;
        return turned.empty() ? std::string("none") : turned[0] < corr[p] ? both(r, p) : mean(r, p);
    };
    auto lines = [](int p, const std::string& greedy, const std::string& value, int steps) {
        return "minRMSD= " + greedy + "\npnt " + std::to_string(p + 1) + " and " + std::to_string(p + 2) +
               "  minRMSD= " + value + " nIterations= " + std::to_string(steps) + "\n";
    };

    // Thresholds of 0.7: the move that ends the first greedy sweep of each pair meets them, and
    // the pair ends there. The sweeps run psi 0 to 9 and psi 5 to 12 (corrAA[p - 1] - 1 to
    // corrAA[p + 1] - 2), 10 and 8 steps.
    const Run loose3 = run({0.7, 0.7, 0.7}), loose4 = run({0.7, 0.7, 0.7, 0.7});
    const std::string loose1 = afterOneMove(chain, loose3, 1), loose2 = afterOneMove(loose3.chain, loose4, 2);
    EXPECT_EQ(loose3.out, lines(1, loose1, loose1, 10));
    EXPECT_EQ(loose4.out, loose3.out + lines(2, loose2, loose2, 8));

    // Thresholds of 0 are never met: each pair spends its 100 steps, and the walk ends them on
    // phi 6, and on psi 11 and phi 12, steps that fit the pair's second point alone. The greedy
    // phase of each pair makes the same first move as a run whose threshold that move meets:
    // `loose` for pair (1, 2), and `mixed` for pair (2, 3) after the same pair (1, 2).
    const Run tight3 = run({0, 0, 0}), tight4 = run({0, 0, 0, 0}), mixed4 = run({0, 0, 0, 1.4});
    const std::string mixed2 = afterOneMove(tight3.chain, mixed4, 2);
    EXPECT_EQ(tight3.out, lines(1, loose1, mean(tight3, 1), 100));
    EXPECT_EQ(tight4.out, tight3.out + lines(2, mixed2, mean(tight4, 2), 100));
    EXPECT_EQ(mixed4.out, tight3.out + lines(2, mixed2, mixed2, 8));

    // The moving points from p + 1 on travel with the chain; nothing before the walks moves.
    EXPECT_TRUE(sameBits(tight4.m[2], at(tight4.chain, 11, " CA ")));
    EXPECT_TRUE(sameBits(tight4.m[3], at(tight4.chain, 14, " CA ")));
    EXPECT_TRUE(sameBits(at(tight4.chain, 0, " C  "), at(chain, 0, " C  ")));
}

TEST_F(FBCCDLoopDescent, GreedyPhaseBudgetAndEmptySweeps) {
    // Torsions outside every helix window: no trial or step is ever applied, so once a step has
    // run the pair reports its points measured as they stand, in the form of that step: the RMSD
    // of pairs 1 and 2 before residue corrAA[1], the mean of their two distances from it on.
    const Protein chain = uniform(8, 60, 130, 'H');
    // Carbonyl oxygens lie on no axis.
    const std::vector<Coordinate> m0 = {at(chain, 3, " O  "), at(chain, 4, " O  "), at(chain, 6, " O  ")};
    const std::vector<Coordinate> t = {m0[0], shifted(m0[1], 0.2, 0.1, 0), shifted(m0[2], 0.3, 0, 0)};
    const std::string bothPairs = toString(rmsd({m0[1], m0[2]}, {t[1], t[2]}));
    const std::string meanDistance = toString((getDistance(m0[1], t[1]) + getDistance(m0[2], t[2])) / 2);
    ASSERT_NE(bothPairs, meanDistance);
    const struct {
        std::vector<short> corr;
        int tIteration;
        double tolerance;
        std::string greedy;  // the first line
    } cases[] = {
        {{3, 4, 4}, 9, 0.05, "minRMSD= 1.05"},  // no greedy step ran: RMSDthr + 1
        // Every sweep is one step long, psi 2 and phi 3, both before residue corrAA[1].
        {{3, 4, 4}, 30, 0.05, "minRMSD= " + bothPairs},
        // Within the tolerance as they stand, but no move was made: both phases go on.
        {{3, 4, 4}, 30, 0.5, "minRMSD= " + bothPairs},
        // A sweep of two steps, (psi 2, phi 3) and (psi 3, phi 4): its last trial is at corrAA[1].
        {{3, 4, 5}, 30, 0.05, "minRMSD= " + meanDistance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corr[2]);
        Protein p = chain;
        std::vector<Coordinate> m = m0;
        std::string out = printed([&] { loopFBCCD(p, m, t, c.corr, {c.tolerance, c.tolerance, c.tolerance}, c.tIteration); });
        // The descent phase ends on steps at residues 5 and 6.
        EXPECT_EQ(out, c.greedy + "\npnt 2 and 3  minRMSD= " + meanDistance + " nIterations= " +
                           std::to_string(c.tIteration) + "\n");
        EXPECT_TRUE(sameChain(p, chain) && samePoints(m, m0));
    }
}

TEST_F(FBCCDLoopDescent, RecordedTrialsLeaveTheValueAlone) {
    // Every torsion lies outside its helix window, and a phi turn at residue 2, the first
    // sweep's second trial, would fit pairs 1 and 2 exactly. Only recorded, it neither ends the
    // greedy phase nor shows in its report: each sweep ends on the points measured as they stand.
    const Protein chain = uniform(8, 60, 130, 'H');
    Protein bent = chain;
    turnPhi(bent, 2, 10);
    const std::vector<short> corr = {2, 4, 6};
    const std::vector<Coordinate> m0 = {at(chain, 2, " O  "), at(chain, 4, " O  "), at(chain, 6, " O  ")};
    const std::vector<Coordinate> t = {m0[0], at(bent, 4, " O  "), at(bent, 6, " O  ")};
    double exact = -1;
    getMinAngle({m0[1], m0[2]}, at(chain, 2, " N  "), at(chain, 2, " CA "), {t[1], t[2]}, exact);
    ASSERT_LT(exact, 0.05);
    // Each sweep ends on phi 5, at or after residue corrAA[1]: the mean of the two distances.
    const std::string standing = toString((getDistance(m0[1], t[1]) + getDistance(m0[2], t[2])) / 2);
    Protein p = chain;
    std::vector<Coordinate> m = m0;
    const std::string out = printed([&] { loopFBCCD(p, m, t, corr, {0.05, 0.05, 0.05}, 40); });
    EXPECT_EQ(out.substr(0, out.find('\n')), "minRMSD= " + standing);
    EXPECT_TRUE(sameChain(p, chain) && samePoints(m, m0));
}

TEST_F(FBCCDLoopDescent, APointOnItsStepsAxisTurnsNothing) {
    // Point 2 is CA of residue 7, and from residue corrAA[1] = 5 on the steps fit it alone: the
    // phi step at 7 has it on its axis, so that step never turns the chain, and no value the
    // descent prints is undefined.
    const Protein chain = uniform(12, -100, 120, 'L');
    const std::vector<short> corr = {2, 5, 8};
    std::vector<Coordinate> m = {at(chain, 2, " CA "), at(chain, 5, " O  "), at(chain, 7, " CA ")};
    const std::vector<Coordinate> t = {m[0], shifted(m[1], 0.4, 0, 0), shifted(m[2], 0, 1.0, -0.5)};
    Protein p = chain;
    const std::string out = printed([&] { loopFBCCD(p, m, t, corr, {0.05, 0.05, 0.05}, 40); });
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    EXPECT_NEAR(p.getTorsion("phi", 7), -100, 1e-9);
    EXPECT_FALSE(sameChain(p, chain));

    // The same points on a chain whose other torsions all lie outside their helix windows: phi 7
    // is the one step inside its window, and no sweep of the greedy phase may choose it. Nothing
    // moves, and both phases report the points as they stand, in the form of steps at or after
    // residue 5 (the first sweep ends on phi 7, the last descent step is phi 5).
    std::vector<double> phi(12, 60);
    phi[7] = -100;
    const Protein helices = backbone(phi, std::vector<double>(12, 130), "HHHHHHHLHHHH");
    std::vector<Coordinate> hm = {at(helices, 2, " CA "), at(helices, 5, " O  "), at(helices, 7, " CA ")};
    const std::vector<Coordinate> ht = {hm[0], shifted(hm[1], 0.4, 0, 0), shifted(hm[2], 0, 1.0, -0.5)};
    const std::vector<Coordinate> hm0 = hm;
    const std::string mean = toString((getDistance(hm[1], ht[1]) + getDistance(hm[2], ht[2])) / 2);
    Protein q = helices;
    EXPECT_EQ(printed([&] { loopFBCCD(q, hm, ht, corr, {0.05, 0.05, 0.05}, 100); }),
              "minRMSD= " + mean + "\npnt 2 and 3  minRMSD= " + mean + " nIterations= 100\n");
    EXPECT_TRUE(sameChain(q, helices) && samePoints(hm, hm0));
}

TEST_F(FBCCDLoopDescent, PairsOutsideTheChainAreSkipped) {
    const Protein chain = uniform(10, -100, 120, 'L');
    const std::vector<Coordinate> m = {at(chain, 1, " CA "), at(chain, 5, " CA "), at(chain, 9, " CA ")};
    const std::vector<Coordinate> t = {m[0], shifted(m[1], 0.3, 0, 0), shifted(m[2], 0, 0.3, 0)};
    const struct {
        const char* what;
        std::vector<short> corr;
        std::vector<double> rmsd;
        std::string out;
    } cases[] = {
        {"walk would start at n - 2", {9, 9, 9}, {0.2, 0.2, 0.2}, ""},
        {"walk would start before the chain", {0, 5, 9}, {0.2, 0.2, 0.2}, ""},
        {"descent restart would leave the chain", {7, 8, 9}, {0.2, 0.2, 0.2}, ""},
        {"short residue list", {1, 5}, {0.2, 0.2, 0.2},
         frame("loopFBCCD", "The lists of corresponding AAs (2) and RMSDs (3) should not be shorter than the moving points (3).")},
        {"short tolerance list", {1, 5, 9}, {0.2},
         frame("loopFBCCD", "The lists of corresponding AAs (3) and RMSDs (1) should not be shorter than the moving points (3).")},
    };
    for (const auto& c : cases) {
        Protein p = chain;
        std::vector<Coordinate> mm = m;
        std::string out = printed([&] { loopFBCCD(p, mm, t, c.corr, c.rmsd, 100); });
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_TRUE(sameChain(p, chain) && samePoints(mm, m)) << c.what;
    }
    Protein p = chain;
    std::vector<Coordinate> mm = m;
    std::string out = printed([&] { loopFBCCD(p, mm, {t[0]}, {1, 5, 9}, {0.2, 0.2, 0.2}, 100); });
    EXPECT_EQ(out, frame("loopFBCCD", "The number of target points (1) should not be less than the number of moving points (3)."));
    EXPECT_EQ(keysRead(), 0);
}

namespace {

// Chain A's residues first..first + 16 with CA every third residue as moving points, and as
// targets the same CAs after a fixed pattern of turns of up to 7.5 degrees on residues 1 to 14.
struct BentSegment {
    Protein chain;
    std::vector<short> corr;
    std::vector<Coordinate> moving, target;
    std::vector<double> tolerance;
};

BentSegment bentSegment(int first, int variant) {
    BentSegment b;
    copyBBone(chainA(), first, first + 16, b.chain);
    Protein bent = b.chain;
    for (int r = 1; r < 15; ++r) {
        const double angle = ((r * 7 + variant * 13) % 11 - 5) * 1.5;
        if (r % 2) turnPsi(bent, r, angle);
        else turnPhi(bent, r, angle);
    }
    b.corr = {1, 4, 7, 10, 13};
    for (short r : b.corr) {
        b.moving.push_back(at(b.chain, r, " CA "));
        b.target.push_back(at(bent, r, " CA "));
    }
    b.tolerance.assign(5, 0.05 * (variant % 3));
    return b;
}

}  // namespace

TEST_F(FBCCDLoopDescent, HandsBackThePointsOfTheChain) {
    // The first step of pair p, psi at corrAA[p - 1] - 1, turns point p - 1 with its residue.
    for (int first : {20, 60, 100, 160})
        for (int variant = 1; variant <= 3; ++variant) {
            SCOPED_TRACE(std::to_string(first) + ", " + std::to_string(variant));
            BentSegment b = bentSegment(first, variant);
            printed([&] { loopFBCCD(b.chain, b.moving, b.target, b.corr, b.tolerance, 100); });
            for (std::size_t j = 0; j < b.corr.size(); ++j)
                EXPECT_TRUE(sameBits(b.moving[j], at(b.chain, b.corr[j], " CA "))) << j;
        }

    // What the loop descent printed and did before it turned those points; no later pair reads
    // them, so it prints and does the same now.
    const struct {
        int first, variant;
        const char* out;
        Coordinate lastCA;
    } runs[] = {
        {20, 2,
         "minRMSD= 0.428129\npnt 2 and 3  minRMSD= 0.22964 nIterations= 100\nminRMSD= 0.318352\n"
         "pnt 3 and 4  minRMSD= 0.21022 nIterations= 100\nminRMSD= 0.233484\n"
         "pnt 4 and 5  minRMSD= 0.0950886 nIterations= 24\n",
         xyz(0x1.fdaec25a429afp+5, -0x1.62439fcce585cp+4, 0x1.da0e2385bab13p+5)},
        {100, 4,
         "minRMSD= 0.318378\npnt 2 and 3  minRMSD= 0.054421 nIterations= 100\nminRMSD= 0.12468\n"
         "pnt 3 and 4  minRMSD= 0.177948 nIterations= 100\nminRMSD= 0.351117\n"
         "pnt 4 and 5  minRMSD= 0.0489717 nIterations= 19\n",
         xyz(0x1.050ecc094cddcp+5, -0x1.ce192212c5229p+3, 0x1.b23bf14d29c6p+5)},
    };
    for (const auto& run : runs) {
        BentSegment b = bentSegment(run.first, run.variant);
        EXPECT_EQ(printed([&] { loopFBCCD(b.chain, b.moving, b.target, b.corr, b.tolerance, 100); }), run.out);
        const Coordinate ca = at(b.chain, 16, " CA ");
        expectExact(ca.x, run.lastCA.x);
        expectExact(ca.y, run.lastCA.y);
        expectExact(ca.z, run.lastCA.z);
    }
}

// --- greedy and n-point descent

using FBCCDGreedy = Guarded;

TEST_F(FBCCDGreedy, RefusedArguments) {
    const Protein chain = uniform(12, -120, 130, 'L');
    const std::vector<Coordinate> moving = {at(chain, 11, " CA ")};
    const std::vector<Coordinate> target = {xyz(1, 2, 3)};
    const std::string direction = "The direction should be either 1 (Forward walk) or -1 (backward walk).";
    const struct {
        short start, end, direction;
        std::vector<Coordinate> target;
        std::string msg;
    } cases[] = {
        {1, 5, 0, target, direction},
        {5, 1, 2, target, direction},
        {0, 9, 1, target, "The given two indeces (0 , 9are not allowed...should be b/w [1 ,10]."},
        {3, 12, 1, target, "The given two indeces (3 , 12are not allowed...should be b/w [1 ,10]."},
        {9, 0, -1, target, "The given two indeces (9 , 0are not allowed...should be b/w [10,1]."},
        {12, 3, -1, target, "The given two indeces (12 , 3are not allowed...should be b/w [10,1]."},
        {3, 9, 1, {}, "The number of target points (0) should not be less than the number of moving points (1)."},
    };
    for (const auto& c : cases)
        for (int greedy = 0; greedy < 2; ++greedy) {
            Protein p = chain;
            std::vector<Coordinate> m = moving;
            double result = 0;
            std::string out = printed([&] {
                if (greedy) result = greedyFBCCD(p, m, c.target, {}, c.start, c.end, 0, 11, c.direction, 0.1, 5, false);
                else result = FBCCDnPoints(p, m, c.target, {}, c.start, c.end, 0, 11, 0.1, 5, c.direction, true, true, 0.5, false);
            });
            EXPECT_EQ(result, 9999.9);
            EXPECT_EQ(out, frame(greedy ? "greedyFBCD" : "FBCDnPoints", c.msg));
            EXPECT_TRUE(sameChain(p, chain) && samePoints(m, moving));
        }
    EXPECT_EQ(keysRead(), 0);
}

TEST_F(FBCCDGreedy, NothingToDo) {
    const Protein chain = uniform(12, -120, 130, 'L');
    const std::vector<Coordinate> moving = {at(chain, 11, " CA ")};
    const std::vector<Coordinate> target = {shifted(moving[0], 1, 1, 1)};
    const struct {
        const char* what;
        bool greedyOnly;
        short start, end, direction;
        int iterations;
        bool greedy;
        double expected;
    } cases[] = {
        {"no greedy pass", true, 3, 9, 1, 0, false, 9999.9},
        {"no sweep", false, 3, 9, 1, 0, false, 10000.9},
        {"empty forward walk", false, 6, 6, 1, 5, false, 10000.9},
        {"empty backward walk", false, 6, 6, -1, 5, false, 10000.9},
        {"backward walk leading up", false, 3, 9, -1, 5, false, 10000.9},
        {"forward walk leading down", false, 9, 3, 1, 5, false, 10000.9},
        {"empty walk, greedy share", false, 6, 6, 1, 5, true, 9999.9},
    };
    for (const auto& c : cases) {
        Protein p = chain;
        std::vector<Coordinate> m = moving;
        double result = c.greedyOnly
                            ? greedyFBCCD(p, m, target, {}, c.start, c.end, 0, 11, c.direction, 0.1, c.iterations, true)
                            : FBCCDnPoints(p, m, target, {}, c.start, c.end, 0, 11, 0.1, c.iterations, c.direction, true,
                                           c.greedy, 0.5, true);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_TRUE(sameChain(p, chain) && samePoints(m, moving)) << c.what;
    }
}

TEST_F(FBCCDGreedy, WalksTouchOnlyTheirTorsions) {
    // Forward 3 -> 6 and backward 6 -> 3 both turn psi of residues 2..4 and phi of 3..5.
    const int n = 10;
    const Protein chain = uniform(n, -100, 120, 'L');
    Protein bent = chain;
    for (int r = 1; r < 8; ++r) {
        turnPsi(bent, r, 7);
        turnPhi(bent, r + 1, -5);
    }
    const std::vector<Coordinate> target = backboneOf(bent, 9);
    const struct {
        short start, end, direction;
        bool greedyOnly;
    } cases[] = {{3, 6, 1, true}, {6, 3, -1, true}, {3, 6, 1, false}, {6, 3, -1, false}};
    for (const auto& c : cases) {
        Protein p = chain;
        std::vector<Coordinate> m = backboneOf(chain, 9);
        if (c.greedyOnly) greedyFBCCD(p, m, target, {}, c.start, c.end, 0, n - 1, c.direction, 0.001, 30, true);
        else FBCCDnPoints(p, m, target, {}, c.start, c.end, 0, n - 1, 0.001, 30, c.direction, false, false, 0, true);
        int changed = 0;
        for (int r = 1; r < n - 1; ++r) {
            double dPsi = angleGap(p.getTorsion("psi", r), chain.getTorsion("psi", r));
            double dPhi = angleGap(p.getTorsion("phi", r), chain.getTorsion("phi", r));
            bool psiFree = r >= 2 && r <= 4, phiFree = r >= 3 && r <= 5;
            if (!psiFree) {
                EXPECT_NEAR(dPsi, 0, 1e-9) << r;
            }
            if (!phiFree) {
                EXPECT_NEAR(dPhi, 0, 1e-9) << r;
            }
            changed += (psiFree && std::fabs(dPsi) > 1e-6) + (phiFree && std::fabs(dPhi) > 1e-6);
        }
        EXPECT_GE(changed, 2) << c.start << "->" << c.end;
    }
}

TEST_F(FBCCDGreedy, RefusedBestMoveLeavesTheValueWithTheChain) {
    const int n = 14;
    const Protein chain = uniform(n, -100, 120, 'L');
    Protein bent = chain;
    turnPsi(bent, 2, 40);
    turnPhi(bent, 7, -40);
    const std::vector<Coordinate> target = backboneOf(bent, n - 1);
    // Free passes: where the first and the second best move take the chain.
    Protein first = chain, second = chain;
    std::vector<Coordinate> firstMoving = backboneOf(chain, n - 1), secondMoving = firstMoving;
    const double firstValue = greedyFBCCD(first, firstMoving, target, {}, 3, 8, 0, n - 1, 1, 0.001, 1, true);
    greedyFBCCD(second, secondMoving, target, {}, 3, 8, 0, n - 1, 1, 0.001, 2, true);
    ASSERT_FALSE(sameChain(first, chain));
    ASSERT_FALSE(sameChain(second, first));
    auto across = [](const Coordinate& c) {
        return std::vector<std::vector<Coordinate>>{{shifted(c, -0.5, 0, 0), shifted(c, 0.5, 0, 0)}};
    };

    // A trace where the first move takes the last CA refuses it: nothing moves, and the value is
    // the RMSD of the points as they stand, whatever the number of passes.
    for (int passes : {1, 4}) {
        Protein vetoed = chain;
        std::vector<Coordinate> moving = backboneOf(chain, n - 1);
        const double value = greedyFBCCD(vetoed, moving, target, across(at(first, n - 1, " CA ")), 3, 8, 0, n - 1, 1,
                                         0.001, passes, false);
        EXPECT_TRUE(sameChain(vetoed, chain)) << passes;
        EXPECT_TRUE(samePoints(moving, backboneOf(chain, n - 1))) << passes;
        EXPECT_EQ(value, rmsd(moving, target)) << passes;
    }
    // A trace where only the second move takes the last CA keeps the value of the first, the move
    // that was made.
    const Coordinate goesTo = at(second, n - 1, " CA ");
    for (int i = 0; i < n; ++i) ASSERT_GT(getDistance(at(first, i, " CA "), goesTo), 4.5) << i;
    Protein vetoed = chain;
    std::vector<Coordinate> moving = backboneOf(chain, n - 1);
    EXPECT_EQ(greedyFBCCD(vetoed, moving, target, across(goesTo), 3, 8, 0, n - 1, 1, 0.001, 3, false), firstValue);
    EXPECT_TRUE(sameChain(vetoed, first));
    EXPECT_TRUE(samePoints(moving, firstMoving));
}

using FBCCDnPointsDescent = Guarded;

TEST_F(FBCCDnPointsDescent, GreedyShareAndItsStrictStop) {
    // tIteration 10 and a share of 0.25 give int(2.5) = 2 greedy passes.
    const Protein chain = uniform(10, -100, 120, 'L');
    Protein bent = chain;
    for (int r = 2; r < 7; ++r) turnPsi(bent, r, 9);
    const std::vector<Coordinate> target = backboneOf(bent, 9);

    Protein greedyOnly = chain;
    std::vector<Coordinate> greedyMoving = backboneOf(chain, 9);
    const double afterGreedy = greedyFBCCD(greedyOnly, greedyMoving, target, {}, 2, 8, 0, 9, 1, 0.0, 2, true);
    ASSERT_GT(afterGreedy, 0.01);

    // A threshold just above the greedy result returns it at once.
    Protein early = chain;
    std::vector<Coordinate> earlyMoving = backboneOf(chain, 9);
    double above = std::nextafter(afterGreedy, 1e9);
    EXPECT_EQ(FBCCDnPoints(early, earlyMoving, target, {}, 2, 8, 0, 9, above, 10, 1, false, true, 0.25, true), afterGreedy);
    EXPECT_TRUE(sameChain(early, greedyOnly) && samePoints(earlyMoving, greedyMoving));

    // A threshold equal to it does not: the sweeps start and improve on it.
    Protein swept = chain;
    std::vector<Coordinate> sweptMoving = backboneOf(chain, 9);
    double result = FBCCDnPoints(swept, sweptMoving, target, {}, 2, 8, 0, 9, afterGreedy, 10, 1, false, true, 0.25, true);
    EXPECT_LE(result, afterGreedy);
    EXPECT_FALSE(sameChain(swept, greedyOnly));
}

TEST_F(FBCCDnPointsDescent, GreedyShareStaysWithinTheBudget) {
    const Protein chain = uniform(10, -100, 120, 'L');
    Protein bent = chain;
    for (int r = 2; r < 7; ++r) turnPsi(bent, r, 9);
    const std::vector<Coordinate> target = backboneOf(bent, 9);
    auto run = [&](bool greedyOnly, int iterations, double share, Protein& p) {
        p = chain;
        std::vector<Coordinate> m = backboneOf(chain, 9);
        return greedyOnly ? greedyFBCCD(p, m, target, {}, 2, 8, 0, 9, 1, 0.0, iterations, true)
                          : FBCCDnPoints(p, m, target, {}, 2, 8, 0, 9, 0.0, iterations, 1, false, true, share, true);
    };
    // A share above 1 spends the whole budget on greedy passes and no more.
    Protein greedyOnly, allGreedy;
    EXPECT_EQ(run(false, 3, 2.0, allGreedy), run(true, 3, 0, greedyOnly));
    EXPECT_TRUE(sameChain(allGreedy, greedyOnly));
    // A share that is negative or not a number gives no greedy pass.
    Protein none, p;
    const double noGreedy = run(false, 3, 0.0, none);
    for (double share : {-0.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(run(false, 3, share, p), noGreedy) << share;
        EXPECT_TRUE(sameChain(p, none)) << share;
    }
}

TEST_F(FBCCDnPointsDescent, RelaxTurnsToTheNearerBoundAndReportsThatTurn) {
    // One walk position, r = 2: psi of residue 2 wants 175 but its window ends at 170; phi of
    // residue 3 (-120) lies outside its helix window, and relax turns it 40 degrees onto -80,
    // which takes the points further off. So the best state is the one after the psi turn.
    Protein chain = backbone(std::vector<double>(8, -120), {130, 130, 150, 130, 130, 130, 130, 130}, "LLLHLLLL");
    Protein bent = chain;
    turnPsi(bent, 2, 150 - 175.0);
    const std::vector<Coordinate> target = {shifted(at(bent, 5, " CA "), 0.001, 0, 0), shifted(at(bent, 7, " CA "), 0, 0.001, 0)};
    auto pointsOf = [](const Protein& p) { return std::vector<Coordinate>{at(p, 5, " CA "), at(p, 7, " CA ")}; };
    for (bool relax : {false, true}) {
        SCOPED_TRACE(relax);
        Protein p = chain;
        std::vector<Coordinate> m = pointsOf(chain);
        const double value = FBCCDnPoints(p, m, target, {}, 3, 4, 0, 7, 0.0001, 1, 1, relax, false, 0, true);
        EXPECT_NEAR(p.getTorsion("psi", 2), relax ? 170 : 150, 1e-9);
        EXPECT_NEAR(p.getTorsion("phi", 3), -120, 1e-9);
        // The chain comes back with its points, and a value that is that state's RMSD: measured when
        // no move was made, after the turn to the bound otherwise.
        EXPECT_TRUE(samePoints(m, pointsOf(p)));
        EXPECT_NEAR(value, rmsd(pointsOf(p), target), 1e-9);
    }

    // A moving point on the axis of psi 2 (CA of residue 2, with its C moved to the same x, which
    // the foot of the perpendicular then gives exactly) leaves that step without an angle: relax
    // has no bound to turn it to, and psi 2 stays where it was.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool relax : {false, true}) {
        Protein p = chain;
        p.AAs[2].atoms[2].coord.x = p.AAs[2].atoms[1].coord.x;
        const double psi = p.getTorsion("psi", 2);
        std::vector<Coordinate> m = {at(p, 2, " CA ")};
        FBCCDnPoints(p, m, {shifted(m[0], 1, 1, 1)}, {}, 3, 4, 0, 7, 0.0001, 1, 1, relax, false, 0, true);
        EXPECT_EQ(p.getTorsion("psi", 2), psi) << relax;
    }
    // Nor for a torsion that cannot be measured (residue 2 without a place for its N): there is
    // no bound to turn psi 2 to. The phi step after it still fits.
    Protein p = chain;
    p.AAs[2].atoms[0].coord = xyz(nan, nan, nan);
    std::vector<Coordinate> m = {at(p, 7, " CA ")};
    FBCCDnPoints(p, m, target, {}, 3, 4, 0, 7, 0.0001, 1, 1, true, false, 0, true);
    for (int r = 3; r < 8; ++r) EXPECT_TRUE(std::isfinite(at(p, r, " CA ").x)) << r;
    EXPECT_FALSE(sameResidues(p, chain, 4, 7));
}

TEST_F(FBCCDnPointsDescent, ClosesABentLoopOf1cs4) {
    const Protein original = chainA();
    const std::vector<Coordinate> target = backboneOf(original, kLoopLast + 1);
    const Protein bent = bentLoop();
    const int last = kLoopLast + 1;
    const double thr = 0.05;

    Protein chain = bent;
    std::vector<Coordinate> moving = backboneOf(bent, last);
    double result = FBCCDnPoints(chain, moving, target, {}, kLoopFirst + 1, last, 0, last, thr, 500, 1, true, true, 0.1, false);
    EXPECT_LE(result, thr);
    // Stopped on the step that met the threshold: that state is the best one and the points sit on it.
    EXPECT_TRUE(samePoints(moving, backboneOf(chain, last)));
    EXPECT_TRUE(describes(result, moving, target));
    EXPECT_TRUE(sameResidues(chain, bent, 0, kLoopFirst - 1));

    Protein again = bent;
    std::vector<Coordinate> againMoving = backboneOf(bent, last);
    EXPECT_EQ(FBCCDnPoints(again, againMoving, target, {}, kLoopFirst + 1, last, 0, last, thr, 500, 1, true, true, 0.1, false),
              result);
    EXPECT_TRUE(sameChain(again, chain) && samePoints(againMoving, moving));
}

// --- what the descents report

namespace {

// Chain A with the loop residues' torsion of the given kind lowered by angle (psi or phi).
Protein setTorsion(Protein c, int r, const char* kind, double value) {
    const double by = c.getTorsion(kind, r) - value;
    if (std::string(kind) == "psi") turnPsi(c, r, by);
    else turnPhi(c, r, by);
    return c;
}

// The loop's window bound nearer to a torsion.
double nearerLoopBound(double torsion, const char* kind) {
    const double lo = std::string(kind) == "psi" ? -60 : -170, hi = std::string(kind) == "psi" ? 170 : -40;
    return std::fabs(angleGap(torsion, lo)) <= std::fabs(angleGap(torsion, hi)) ? lo : hi;
}

struct PerturbedLoop {
    std::string what;
    Protein chain;
    std::vector<Coordinate> target;  // for the backbone of the residue after the loop
    std::vector<std::vector<Coordinate>> traces;
    double thr;
    bool vetoes;  // the collision test refuses moves that the descent would make without it
};

std::vector<PerturbedLoop> perturbedLoops() {
    const int last = kLoopLast + 1;
    const std::vector<Coordinate> home = backboneOf(chainA(), last);
    std::vector<PerturbedLoop> loops;
    loops.push_back({"bent loop", bentLoop(), home, {}, 0.05, false});

    Protein helixLetters = bentLoop();
    for (int r = kLoopFirst; r <= kLoopLast; ++r) helixLetters.AAs[r].SStype = 'H';
    loops.push_back({"helix windows on the loop", helixLetters, home, {}, 0.05, false});

    Protein onBounds = bentLoop();
    for (int r = kLoopFirst; r <= kLoopLast; ++r) {
        if (r > kLoopFirst) onBounds = setTorsion(onBounds, r, "phi", nearerLoopBound(onBounds.getTorsion("phi", r), "phi"));
        if (r < kLoopLast) onBounds = setTorsion(onBounds, r, "psi", nearerLoopBound(onBounds.getTorsion("psi", r), "psi"));
    }
    loops.push_back({"torsions on their window bounds", onBounds, home, {}, 0.05, false});

    const Coordinate ca = home[1];
    loops.push_back({"avoid trace across the target", bentLoop(), home,
                     {{shifted(ca, -0.5, -0.5, 0), shifted(ca, 0.5, 0.5, 0)}}, 0.05, true});

    std::vector<Coordinate> beside = backboneOf(chainA(), kLoopFirst + 3);
    for (Coordinate& c : beside) c = shifted(c, 1.5, 1.0, -0.5);
    loops.push_back({"target beside an earlier residue", bentLoop(), beside, {}, 0.05, true});

    Protein reachable = setTorsion(chainA(), kLoopFirst, "psi", chainA().getTorsion("psi", kLoopFirst) - 20);
    loops.push_back({"exact fit by one psi turn", chainA(), backboneOf(reachable, last), {}, 1e-6, false});

    Protein outside = setTorsion(chainA(), kLoopFirst, "psi", 175);
    loops.push_back({"exact fit only outside the window", chainA(), backboneOf(outside, last), {}, 1e-6, false});
    return loops;
}

}  // namespace

using DescentValues = Guarded;

TEST_F(DescentValues, AStepWhosePointLiesOnItsAxisTurnsNothing) {
    // The moving point is CA of residue 5, or the midpoint of its N and CA as the loop closer
    // takes it, which lie on the axis of phi 5; the psi of residue 4 before it is refused by its
    // helix window. Every walk below takes just these two steps: neither moves anything, whichever
    // way the walk goes and whether its steps are applied at once or only the best of a pass, and
    // the value is the point's distance as it stands.
    Protein chain = uniform(8, -120, 130, 'L');
    chain.AAs[4].SStype = 'H';
    // Placed where the midpoint's foot on the axis rounds away from it, as in real models, and
    // its torsion about the axis comes out as a number.
    chain.translateBy(xyz(18.563, -18.439, 1.391));
    const Coordinate N5 = at(chain, 5, " N  "), CA5 = at(chain, 5, " CA ");
    const Coordinate mid5 = midpoint(N5, CA5);
    ASSERT_FALSE(sameBits(pointLineIntersection(mid5, N5, CA5), mid5));
    ASSERT_FALSE(std::isnan(getTorsionAngle(mid5, N5, CA5, shifted(mid5, 2, 0, 0))));
    for (const Coordinate& point : {CA5, mid5}) {
        const std::vector<Coordinate> m0 = {point};
        const std::vector<Coordinate> target = {shifted(m0[0], 2, 0, 0)};
        double unused = 0;
        const double psiAngle = getMinAngle(m0, at(chain, 4, " CA "), at(chain, 4, " C  "), target, unused);
        ASSERT_FALSE(validTorsion(chain.getTorsion("psi", 4) - psiAngle, 'H', "psi"));
        const struct {
            const char* what;
            std::function<double(Protein&, std::vector<Coordinate>&)> walk;
        } walks[] = {
            {"FBCCD backward",
             [&](Protein& p, std::vector<Coordinate>& m) { return FBCCD(p, 4, 3, -1, m, target, 0.5, 1); }},
            {"FBCCD forward", [&](Protein& p, std::vector<Coordinate>& m) { return FBCCD(p, 4, 5, 1, m, target, 0.5, 3); }},
            {"greedyFBCCD",
             [&](Protein& p, std::vector<Coordinate>& m) {
                 return greedyFBCCD(p, m, target, {}, 5, 6, 0, 7, 1, 0.5, 3, true);
             }},
            {"FBCCDnPoints",
             [&](Protein& p, std::vector<Coordinate>& m) {
                 return FBCCDnPoints(p, m, target, {}, 5, 6, 0, 7, 0.5, 3, 1, false, false, 0, true);
             }},
            {"FBCCDnPoints, greedy share",
             [&](Protein& p, std::vector<Coordinate>& m) {
                 return FBCCDnPoints(p, m, target, {}, 5, 6, 0, 7, 0.5, 3, 1, false, true, 0.5, false);
             }},
        };
        for (const auto& w : walks) {
            SCOPED_TRACE(sameBits(point, CA5) ? "CA" : "midpoint of N and CA");
            Protein p = chain;
            std::vector<Coordinate> m = m0;
            double value = 0;
            EXPECT_EQ(printed([&] { value = w.walk(p, m); }), "") << w.what;
            EXPECT_EQ(value, getDistance(m0[0], target[0])) << w.what;
            EXPECT_TRUE(sameChain(p, chain) && samePoints(m, m0)) << w.what;
        }
    }
}

TEST_F(DescentValues, WalksThroughThePhiOfTheResidueCarryingThePoints) {
    // The moving points are CA, or N, CA and C, of the loop's last residue, and every walk below
    // turns that residue's phi, whose axis runs from its N to its CA. Such a step can move none
    // of the points on it: the value stays a number and still describes the chain handed back.
    const int carrier = kLoopLast;
    const std::vector<Coordinate> home = backboneOf(chainA(), carrier);
    std::vector<Coordinate> off = home;
    for (Coordinate& c : off) c = shifted(c, 0, 0, 2);
    Protein helixLetters = bentLoop();
    for (int r = kLoopFirst; r <= kLoopLast; ++r) helixLetters.AAs[r].SStype = 'H';
    const struct {
        const char* what;
        Protein chain;
        std::vector<Coordinate> target;
    } loops[] = {
        {"bent loop", bentLoop(), home},
        {"helix windows on the loop", helixLetters, home},
        {"target 2 A off the straight loop", chainA(), off},
    };
    enum Driver { kForward, kBackward, kGreedy, kPoints, kPointsRelax, kPointsGreedy, kPointsBoth };
    const char* names[] = {"FBCCD forward", "FBCCD backward", "greedyFBCCD", "FBCCDnPoints", "FBCCDnPoints, relax",
                           "FBCCDnPoints, greedy", "FBCCDnPoints, greedy, relax"};
    for (const auto& loop : loops)
        for (bool onePoint : {true, false})
            for (int d = kForward; d <= kPointsBoth; ++d) {
                SCOPED_TRACE(std::string(loop.what) + (onePoint ? ", CA, " : ", N, CA and C, ") + names[d]);
                auto pointsOf = [&](const Protein& p) {
                    return onePoint ? std::vector<Coordinate>{at(p, carrier, " CA ")} : backboneOf(p, carrier);
                };
                const std::vector<Coordinate> target = onePoint ? std::vector<Coordinate>{loop.target[1]} : loop.target;
                Protein p = loop.chain;
                std::vector<Coordinate> m = pointsOf(p);
                const double thr = 0.01;
                double value = NAN;
                switch (d) {
                    case kForward: value = FBCCD(p, kLoopFirst, carrier, 1, m, target, thr, 30); break;
                    case kBackward: value = FBCCD(p, carrier - 1, kLoopFirst - 1, -1, m, target, thr, 30); break;
                    case kGreedy:
                        value = greedyFBCCD(p, m, target, {}, kLoopFirst + 1, carrier + 1, 0, carrier, 1, thr, 20, true);
                        break;
                    default:
                        value = FBCCDnPoints(p, m, target, {}, kLoopFirst + 1, carrier + 1, 0, carrier, thr, 30, 1,
                                             d == kPointsRelax || d == kPointsBoth,
                                             d == kPointsGreedy || d == kPointsBoth, 0.3, true);
                }
                const std::vector<Coordinate> carried = pointsOf(p);
                for (std::size_t i = 0; i < m.size(); ++i) EXPECT_LT(getDistance(m[i], carried[i]), 1e-9) << i;
                EXPECT_TRUE(describes(value, carried, target));
            }
}

TEST_F(DescentValues, EveryDescentReportsTheChainItReturns) {
    const int last = kLoopLast + 1;
    for (const PerturbedLoop& loop : perturbedLoops()) {
        for (bool onePoint : {true, false}) {
            auto pointsOf = [&](const Protein& p) {
                return onePoint ? std::vector<Coordinate>{at(p, last, " CA ")} : backboneOf(p, last);
            };
            const std::vector<Coordinate> target =
                onePoint ? std::vector<Coordinate>{loop.target[1]} : loop.target;
            auto check = [&](const std::string& driver, double value, const Protein& p, const std::vector<Coordinate>& m) {
                SCOPED_TRACE(loop.what + (onePoint ? ", one point, " : ", three points, ") + driver);
                // A move by exactly 0 leaves the chain alone but still rounds the points.
                const std::vector<Coordinate> carried = pointsOf(p);
                for (std::size_t i = 0; i < m.size(); ++i) EXPECT_LT(getDistance(m[i], carried[i]), 1e-9) << i;
                EXPECT_TRUE(describes(value, pointsOf(p), target));
            };

            Protein p = loop.chain;
            std::vector<Coordinate> m = pointsOf(p);
            double value = FBCCD(p, kLoopFirst, kLoopLast, 1, m, target, loop.thr, 60);
            check("FBCCD", value, p, m);

            p = loop.chain;
            m = pointsOf(p);
            value = greedyFBCCD(p, m, target, loop.traces, kLoopFirst + 1, last, 0, last, 1, loop.thr, 20, false);
            check("greedyFBCCD", value, p, m);

            for (bool greedy : {false, true})
                for (bool relax : {false, true}) {
                    p = loop.chain;
                    m = pointsOf(p);
                    value = FBCCDnPoints(p, m, target, loop.traces, kLoopFirst + 1, last, 0, last, loop.thr, 60, 1, relax,
                                         greedy, 0.3, false);
                    check(std::string("FBCCDnPoints") + (greedy ? ", greedy" : "") + (relax ? ", relax" : ""), value, p,
                          m);
                    if (greedy || relax || !loop.vetoes) continue;
                    // The collision test did refuse moves here.
                    Protein unchecked = loop.chain;
                    std::vector<Coordinate> um = pointsOf(unchecked);
                    FBCCDnPoints(unchecked, um, target, loop.traces, kLoopFirst + 1, last, 0, last, loop.thr, 60, 1,
                                 false, false, 0.3, true);
                    EXPECT_FALSE(sameChain(unchecked, p)) << loop.what;
                }
        }
    }
}

TEST_F(DescentValues, RunsWhosePointsTravelWithTheChainAreUnchanged) {
    // Values and last CA of descents on the bent loop, as they were before points on their axes
    // were judged in every direction and cancelling pulls turned nothing.
    const int last = kLoopLast + 1;
    const std::vector<Coordinate> home = backboneOf(chainA(), last);
    const struct {
        const char* what;
        std::function<double(Protein&, std::vector<Coordinate>&)> walk;
        double value;
        Coordinate lastCA;
    } runs[] = {
        {"FBCCD", [&](Protein& p, std::vector<Coordinate>& m) { return FBCCD(p, kLoopFirst, kLoopLast, 1, m, home, 0.05, 60); },
         0x1.8555b960d88d6p-5, xyz(0x1.f552f0e49b2b8p+4, -0x1.1b93f55e470c3p+4, 0x1.1f88ca365290bp+6)},
        {"greedyFBCCD",
         [&](Protein& p, std::vector<Coordinate>& m) {
             return greedyFBCCD(p, m, home, {}, kLoopFirst + 1, last, 0, last, 1, 0.05, 20, false);
         },
         0x1.e7e6e7bc24239p-4, xyz(0x1.f50ed21b30b4fp+4, -0x1.1a8546ef3ac5p+4, 0x1.1fb09dd6867b1p+6)},
        {"FBCCDnPoints, relax",
         [&](Protein& p, std::vector<Coordinate>& m) {
             return FBCCDnPoints(p, m, home, {}, kLoopFirst + 1, last, 0, last, 0.05, 60, 1, true, false, 0.3, false);
         },
         0x1.8555b960d88d6p-5, xyz(0x1.f552f0e49b2b8p+4, -0x1.1b93f55e470c3p+4, 0x1.1f88ca365290bp+6)},
        {"FBCCDnPoints, greedy",
         [&](Protein& p, std::vector<Coordinate>& m) {
             return FBCCDnPoints(p, m, home, {}, kLoopFirst + 1, last, 0, last, 0.05, 60, 1, false, true, 0.3, false);
         },
         0x1.127409a003a3dp-4, xyz(0x1.f59404722ae17p+4, -0x1.1aee68abecca3p+4, 0x1.1f9eed40ec759p+6)},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        Protein p = bentLoop();
        std::vector<Coordinate> m = backboneOf(p, last);
        expectExact(run.walk(p, m), run.value);
        const Coordinate ca = at(p, last, " CA ");
        expectExact(ca.x, run.lastCA.x);
        expectExact(ca.y, run.lastCA.y);
        expectExact(ca.z, run.lastCA.z);
    }
}

// --- loop closure between portions

using LoopClosure = Guarded;

TEST_F(LoopClosure, RandomStructureTorsionsAndSeed) {
    const std::vector<char> letters = {'H', 'S', 'L', 'L', 'S', 'H', 'S', 'L'};
    const Protein chain = generateRandomStructure(letters, 7);
    ASSERT_EQ(chain.numOfAA(), 8);
    const int n = 8;
    double lists[6][8];
    const double lows[6] = {-80, -170, -170, -60, 90, -60}, highs[6] = {-40, -60, -40, -20, 175, 170};
    for (int l = 0; l < 6; ++l) getRandomList(lows[l], highs[l], lists[l], n, 7);
    for (int i = 0; i < n; ++i) {
        int type = letters[i] == 'H' ? 0 : letters[i] == 'S' ? 1 : 2;
        EXPECT_EQ(chain.AAs[i].SStype, letters[i]);
        EXPECT_EQ(chain.AAs[i].atoms.size(), 4u);
        // The first phi and the last psi do not show in the coordinates.
        if (i > 0) {
            EXPECT_NEAR(chain.getTorsion("phi", i), lists[type][i], 1e-9) << i;
        }
        if (i < n - 1) {
            EXPECT_NEAR(chain.getTorsion("psi", i), lists[3 + type][i], 1e-9) << i;
        }
        EXPECT_GE(lists[type][i], lows[type]);
        EXPECT_LT(lists[type][i], highs[type]);
        EXPECT_GE(lists[3 + type][i], lows[3 + type]);
        EXPECT_LT(lists[3 + type][i], highs[3 + type]);
    }
    EXPECT_TRUE(sameChain(generateRandomStructure(letters, 7), chain));
    EXPECT_TRUE(sameChain(generateRandomStructure(letters, -7), chain));  // the seed is squared
    EXPECT_FALSE(sameChain(generateRandomStructure(letters, 8), chain));
    EXPECT_EQ(generateRandomStructure({}, 7).numOfAA(), 0);
}

TEST_F(LoopClosure, UnknownLetterBuildsNothing) {
    Protein chain;
    std::string out = printed([&] { chain = generateRandomStructure({'H', 'X', 'L'}, 3); });
    EXPECT_NE(out.find("in Protein.torsion2coord()"), std::string::npos) << out;
    ASSERT_EQ(chain.numOfAA(), 3);
    const std::string letters = "HXL";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(chain.AAs[i].atoms.empty());
        EXPECT_EQ(chain.AAs[i].SStype, letters[i]);
    }
}

namespace {

// Backbone copies of chain A's residues first..last.
Protein portion(int first, int last) {
    Protein p;
    copyBBone(chainA(), first, last, p);
    return p;
}

}  // namespace

TEST_F(LoopClosure, FirstStageClosesTheGapAndAppendsPortion2AsItIs) {
    // Strand 477..482 and 488..497 of chain A with its five loop residues rebuilt.
    Protein portion1 = portion(100, 105);
    const Protein portion2 = portion(111, 120);
    const Protein entry = portion1;
    std::vector<std::vector<Coordinate>> traces;
    Protein p2 = portion2;
    double result = 0;
    printed([&] { result = randomFBCCD(portion1, p2, 0, std::vector<char>(5, 'L'), traces, 0.05); });
    ASSERT_LT(result, 0.1);
    const int N1 = 6, L = N1 + 5;
    ASSERT_EQ(portion1.numOfAA(), N1 + 5 + 10);
    // The walks reach back to psi of residue max(1, N1 - 4) - 1 = 1.
    EXPECT_TRUE(sameResidues(portion1, entry, 0, 0));
    EXPECT_TRUE(sameBits(at(portion1, 1, " C  "), at(entry, 1, " C  ")));
    EXPECT_TRUE(describes(result, backboneOf(portion1, L), backboneOf(portion2, 0)));
    for (int i = 1; i < 10; ++i) {
        for (std::size_t k = 0; k < portion2.AAs[i].atoms.size(); ++k)
            EXPECT_TRUE(sameBits(portion1.AAs[L + i].atoms[k].coord, portion2.AAs[i].atoms[k].coord)) << i;
        EXPECT_EQ(portion1.AAs[L + i].num, portion1.AAs[L + i - 1].num + 1);
    }
    EXPECT_TRUE(sameChain(p2, portion2));
}

TEST_F(LoopClosure, SecondStageLaysPortion2OnTheLoop) {
    Protein portion1 = portion(60, 70);
    const Protein portion2 = portion(77, 90);
    const Protein entry = portion1;
    std::vector<std::vector<Coordinate>> traces;
    Protein p2 = portion2;
    double result = 0;
    printed([&] { result = randomFBCCD(portion1, p2, 0, std::vector<char>(5, 'L'), traces, 0.3); });
    ASSERT_GE(result, 0.1);
    ASSERT_LT(result, 0.5);
    const int N1 = 11, L = N1 + 5, N2 = 14, n = L + N2;
    ASSERT_EQ(portion1.numOfAA(), n);
    EXPECT_TRUE(sameResidues(portion1, entry, 0, N1 - 6));
    EXPECT_TRUE(sameBits(at(portion1, N1 - 5, " C  "), at(entry, N1 - 5, " C  ")));
    EXPECT_TRUE(sameChain(p2, portion2));
    // Portion 2 came over rigidly, its first residue laid onto residue L.
    for (int i = 1; i < N2; ++i)
        EXPECT_NEAR(getDistance(at(portion1, L + i, " CA "), at(portion1, L, " CA ")),
                    getDistance(at(portion2, i, " CA "), at(portion2, 0, " CA ")), 1e-9);
    auto centroid = [](const Protein& p, int i) { return triangleCenter(at(p, i, " C  "), at(p, i, " CA "), at(p, i, " N  ")); };
    std::vector<Coordinate> placed = {centroid(portion1, L), centroid(portion1, n - 1), centroid(portion1, L + N2 / 2)};
    std::vector<Coordinate> wanted = {centroid(portion2, 0), centroid(portion2, N2 - 1), centroid(portion2, N2 / 2)};
    EXPECT_TRUE(describes(result, placed, wanted));

    // The same call again builds the same loop, bit for bit.
    Protein again = entry;
    double againResult = 0;
    printed([&] { againResult = randomFBCCD(again, p2, 0, std::vector<char>(5, 'L'), traces, 0.3); });
    EXPECT_EQ(againResult, result);
    EXPECT_TRUE(sameChain(again, portion1));
}

TEST_F(LoopClosure, LoopLettersAndTheTraceToDrop) {
    const Protein entry = portion(60, 70);
    Protein p2 = portion(77, 90);
    auto close = [&](std::vector<char> letters, std::vector<std::vector<Coordinate>> traces, int p2Indx, double thr,
                     Protein& out) {
        out = entry;
        double result = 0;
        printed([&] { result = randomFBCCD(out, p2, p2Indx, letters, traces, thr); });
        return result;
    };
    Protein base;
    const double baseResult = close(std::vector<char>(5, 'L'), {}, 0, 0.3, base);

    // Up to five letters are all built as loop letters.
    Protein helixLetters;
    EXPECT_EQ(close(std::vector<char>(5, 'H'), {}, 0, 0.3, helixLetters), baseResult);
    EXPECT_TRUE(sameChain(helixLetters, base));
    for (int i = 11; i < 16; ++i) EXPECT_EQ(helixLetters.AAs[i].SStype, 'L') << i;

    // Six are kept.
    Protein six;
    close(std::vector<char>(6, 'H'), {}, 0, 5.0, six);
    ASSERT_GE(six.numOfAA(), 17);
    for (int i = 11; i < 17; ++i) EXPECT_EQ(six.AAs[i].SStype, 'H') << i;

    // A trace far away vetoes nothing, whether it is dropped for stage 2 or its index is past the list.
    const std::vector<std::vector<Coordinate>> far = {{xyz(500, 500, 500), xyz(510, 500, 500)}};
    for (int p2Indx : {0, 1, 7, -1}) {
        Protein p;
        EXPECT_EQ(close(std::vector<char>(5, 'L'), far, p2Indx, 0.3, p), baseResult) << p2Indx;
        EXPECT_TRUE(sameChain(p, base)) << p2Indx;
    }

    // A trace along portion2 from its third residue on lies where the second stage moves
    // portion2's residues, so it would refuse every move of that stage; the first stage's walk
    // stays clear of it. Dropped for the second stage it changes nothing.
    std::vector<Coordinate> alongPortion2;
    for (int i = 2; i < p2.numOfAA(); ++i) alongPortion2.push_back(at(p2, i, " CA "));
    Protein dropped;
    EXPECT_EQ(close(std::vector<char>(5, 'L'), {alongPortion2}, 0, 0.3, dropped), baseResult);
    EXPECT_TRUE(sameChain(dropped, base));
    // Kept, because it is not the one at p2Indx, it does refuse them.
    Protein kept;
    close(std::vector<char>(5, 'L'), {far[0], alongPortion2}, 0, 0.3, kept);
    EXPECT_FALSE(sameChain(kept, base));
}

TEST_F(LoopClosure, ValueDescribesTheClosedChain) {
    // Helix (10) - loop - helix (8) chains with random loop torsions, cut into the two helices,
    // closed with and without a trace along portion2, and a loop of chain A.
    auto helixLoopHelix = [](int loop, int seed) {
        const int n = 10 + loop + 8;
        std::vector<double> phi(n, -57), psi(n, -47), loopPhi(loop), loopPsi(loop);
        getRandomList(-170, -40, loopPhi.data(), loop, seed * 7 + loop);
        getRandomList(-60, 170, loopPsi.data(), loop, seed * 11 + loop);
        std::copy(loopPhi.begin(), loopPhi.end(), phi.begin() + 10);
        std::copy(loopPsi.begin(), loopPsi.end(), psi.begin() + 10);
        return backbone(phi, psi, std::string(10, 'H') + std::string(loop, 'L') + std::string(8, 'H'));
    };
    struct Case {
        std::string what;
        Protein portion1, portion2;
        int loop;
        bool trace;
    };
    std::vector<Case> cases;
    for (int seed : {2, 5}) {
        const Protein whole = helixLoopHelix(5, seed);
        Protein p1, p2;
        copyBBone(whole, 0, 9, p1);
        copyBBone(whole, 15, 22, p2);
        for (bool trace : {false, true}) cases.push_back({"helix-loop-helix, seed " + std::to_string(seed), p1, p2, 5, trace});
    }
    cases.push_back({"chain A", portion(60, 70), portion(77, 90), 6, true});

    auto centroid = [](const Protein& p, int i) { return triangleCenter(at(p, i, " C  "), at(p, i, " CA "), at(p, i, " N  ")); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (c.trace ? ", trace along portion2" : ""));
        std::vector<std::vector<Coordinate>> traces;
        if (c.trace) {
            traces.emplace_back();
            for (int i = 0; i < c.portion2.numOfAA(); ++i) traces.back().push_back(at(c.portion2, i, " CA "));
        }
        Protein portion1 = c.portion1, portion2 = c.portion2;
        double value = 0;
        printed([&] { value = randomFBCCD(portion1, portion2, 0, std::vector<char>(c.loop, 'L'), traces, 0.05); });
        const int L = c.portion1.numOfAA() + c.loop, N2 = c.portion2.numOfAA(), n = portion1.numOfAA();
        ASSERT_EQ(n, L + N2);
        if (sameBits(at(portion1, L + 1, " CA "), at(c.portion2, 1, " CA "))) {
            // The first stage closed: portion2 follows as it is, and residue L stands for its first.
            EXPECT_LT(value, 0.1);
            EXPECT_TRUE(describes(value, backboneOf(portion1, L), backboneOf(c.portion2, 0)));
        } else {
            EXPECT_TRUE(describes(value, {centroid(portion1, L), centroid(portion1, n - 1), centroid(portion1, L + N2 / 2)},
                                  {centroid(c.portion2, 0), centroid(c.portion2, N2 - 1), centroid(c.portion2, N2 / 2)}));
        }
    }
}

TEST_F(LoopClosure, ShortPortion1WalksFromItsSecondResidue) {
    // N1 = 3: the first stage starts its walk at max(1, 3 - 4) = 1, which the descent accepts.
    Protein portion1 = portion(68, 70);
    Protein p2 = portion(77, 90);
    std::vector<std::vector<Coordinate>> traces;
    std::string out = printed([&] { randomFBCCD(portion1, p2, 0, std::vector<char>(6, 'L'), traces, 5.0); });
    EXPECT_EQ(out.find("in FBCD."), std::string::npos) << out;
    EXPECT_GE(portion1.numOfAA(), 3 + 6 + 1);
}

TEST_F(LoopClosure, NoResultKeepsTheEntryChain) {
    // A loop letter outside H, S and L builds no loop; with a two-residue portion 2 both stages
    // then refuse their walks in every cycle.
    Protein portion1 = portion(60, 70);
    portion1.AAs.back().SStype = 'X';
    const Protein entry = portion1;
    Protein p2 = portion(77, 78);
    std::vector<std::vector<Coordinate>> traces;
    double result = 0;
    std::string out = printed([&] { result = randomFBCCD(portion1, p2, 0, std::vector<char>(6, 'L'), traces, 0.3); });
    EXPECT_EQ(result, 9999.9);
    EXPECT_TRUE(sameChain(portion1, entry));
    EXPECT_NE(out.find("in FBCD.FBCDnPoints()"), std::string::npos);

    Protein q = entry;
    out = printed([&] { result = randomFBCCD1Point(q, xyz(1, 2, 3), 12, std::vector<char>(6, 'L'), traces, 0.3); });
    EXPECT_EQ(result, 9999.9);
    EXPECT_TRUE(sameChain(q, entry));
}

TEST_F(LoopClosure, RefusesEmptyPortions) {
    Protein empty, some = portion(60, 70);
    const Protein someBefore = some;
    std::vector<std::vector<Coordinate>> traces;
    double r1 = 0, r2 = 0, r3 = 0;
    std::string out = printed([&] {
        r1 = randomFBCCD(empty, some, 0, {'L', 'L'}, traces, 0.3);
        r2 = randomFBCCD(some, empty, 0, {'L', 'L'}, traces, 0.3);
        r3 = randomFBCCD1Point(empty, xyz(0, 0, 0), 3, {'L', 'L'}, traces, 0.3);
    });
    EXPECT_EQ(r1, 9999.9);
    EXPECT_EQ(r2, 9999.9);
    EXPECT_EQ(r3, 9999.9);
    EXPECT_EQ(out, "\n================================ in FBCD.randomFBCCD() ====================\n"
                   "Both portions should hold 1 AA at least (No.AAs= 0 , 11).\n" + std::string(79, '=') + "\n" +
                   "\n================================ in FBCD.randomFBCCD() ====================\n"
                   "Both portions should hold 1 AA at least (No.AAs= 11 , 0).\n" + std::string(79, '=') + "\n" +
                   "\n================================ in FBCD.randomFBCCD1Point() ====================\n"
                   "The portion should hold 1 AA at least (No.AAs= 0).\n" + std::string(79, '=') + "\n");
    EXPECT_EQ(empty.numOfAA(), 0);
    EXPECT_TRUE(sameChain(some, someBefore));
}

TEST_F(LoopClosure, OnePointReachesItsTargetAndSeedsTheCGenerator) {
    // Residue 10 of the grown chain stands for chain A's residue 110.
    const Protein entry = portion(100, 105);
    const Coordinate N = at(chainA(), 110, " N  "), CA = at(chainA(), 110, " CA ");
    const Coordinate target = xyz((CA.x + N.x) / 2, (CA.y + N.y) / 2, (CA.z + N.z) / 2);
    std::vector<std::vector<Coordinate>> traces;
    const struct {
        double distTHR;
    } cases[] = {{0.3}, {0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distTHR);
        Protein p = entry;
        double result = 0;
        int drawn = 0;
        printed([&] {
            result = randomFBCCD1Point(p, target, 10, std::vector<char>(5, 'L'), traces, c.distTHR);
            drawn = std::rand();
        });
        ASSERT_EQ(p.numOfAA(), 11);
        EXPECT_TRUE(sameResidues(p, entry, 0, 6 - 4));
        // One point: the value is its distance from the target on the chain handed back.
        const Coordinate n10 = at(p, 10, " N  "), ca10 = at(p, 10, " CA ");
        const Coordinate mid = xyz((ca10.x + n10.x) / 2, (ca10.y + n10.y) / 2, (ca10.z + n10.z) / 2);
        EXPECT_TRUE(describes(result, {mid}, {target}));
        // Every cycle builds the same candidates, so the last seed comes from the same result
        // (or, when the first cycle succeeds, from distTHR + 1).
        if (c.distTHR > 0) {
            EXPECT_LE(result, c.distTHR);
            std::srand(static_cast<unsigned>(static_cast<int>(2 * (c.distTHR + 1) + 5)));
        } else {
            std::srand(static_cast<unsigned>(static_cast<int>(2 * result + 5)));
        }
        EXPECT_EQ(drawn, std::rand());
        if (c.distTHR == 0) continue;

        Protein again = entry;
        double againResult = 0;
        printed([&] { againResult = randomFBCCD1Point(again, target, 10, std::vector<char>(5, 'L'), traces, c.distTHR); });
        EXPECT_EQ(againResult, result);
        EXPECT_TRUE(sameChain(again, p));
    }
}

TEST_F(LoopClosure, OnePointWalksNoFurtherThanItsResidue) {
    // Chain A's residues 32..39 grow eight loop residues, 8..15; the target lies 0.37 A from
    // chain A's own N-CA midpoint of the moving residue. The walk turns psi from residue 5 on.
    const Protein entry = portion(32, 39);
    auto targetFor = [](int indxMov) { return shifted(midpoint(at(chainA(), 32 + indxMov, " N  "), at(chainA(), 32 + indxMov, " CA ")), 0.3, -0.2, 0.1); };
    std::vector<std::vector<Coordinate>> traces;
    auto grow = [&](Protein& p, int indxMov, double& value) {
        return printed([&] { value = randomFBCCD1Point(p, targetFor(indxMov), static_cast<short>(indxMov), std::vector<char>(8, 'L'), traces, 0.05); });
    };
    for (int indxMov : {6, 9, 10, 13, 14, 15}) {
        SCOPED_TRACE(indxMov);
        Protein p = entry;
        double value = 0;
        EXPECT_EQ(grow(p, indxMov, value), "");
        ASSERT_EQ(p.numOfAA(), 16);
        EXPECT_TRUE(sameResidues(p, entry, 0, 4));
        EXPECT_TRUE(describes(value, {midpoint(at(p, indxMov, " N  "), at(p, indxMov, " CA "))}, {targetFor(indxMov)}));
    }

    // The last residue, as backbone building moves it, and the one before it, which the walk
    // already ended at, give what they gave before the walk was cut short.
    const struct {
        int indxMov;
        double value;
        Coordinate lastCA;
    } before[] = {
        {15, 0x1.982930bd32dc5p-5, xyz(0x1.8efc45902d7aep+5, -0x1.958938c50449fp+4, 0x1.0943b6c145ad7p+6)},
        {14, 0x1.075ec3c162749p-5, xyz(0x1.90a115741119dp+5, -0x1.69051863f189ep+4, 0x1.20d7e06233b22p+6)},
    };
    for (const auto& b : before) {
        Protein p = entry;
        double value = 0;
        grow(p, b.indxMov, value);
        expectExact(value, b.value);
        const Coordinate ca = at(p, 15, " CA ");
        expectExact(ca.x, b.lastCA.x);
        expectExact(ca.y, b.lastCA.y);
        expectExact(ca.z, b.lastCA.z);
    }

    // Residues before 6 never move, and there is no residue past 15: refused, nothing grown.
    for (int indxMov : {5, 0, -1, 16}) {
        SCOPED_TRACE(indxMov);
        Protein p = entry;
        double value = 0;
        const Coordinate target = indxMov < 0 ? xyz(1, 2, 3) : targetFor(indxMov);
        const std::string out = printed([&] {
            value = randomFBCCD1Point(p, target, static_cast<short>(indxMov), std::vector<char>(8, 'L'), traces, 0.05);
        });
        EXPECT_EQ(out, frame("randomFBCCD1Point", "The moving residue (" + std::to_string(indxMov) +
                                                      ") should be one that the walk turns, b/w [6 ,15]."));
        EXPECT_EQ(value, 9999.9);
        EXPECT_TRUE(sameChain(p, entry));
    }
    EXPECT_EQ(keysRead(), 0);
}
