/*
 * Tests the geometry module: tolerance equality of Coordinate, Vectors arithmetic and angles,
 * distances to points, lines and segments, torsion angles, Gaussian elimination with its
 * determinant, peak clustering, nearest and farthest searches, axis rotations, backbone chains
 * built from phi and psi, resampling of helix axes by catmullRom, and the fixed-column point file.
 * Many expectations compare exact bits, so they fix the order of floating-point operations as well
 * as the results. Clustering from the library is compared bit for bit with the literal reference::
 * version on worked cases, skeletons, lattices and random clouds. Death and exit tests match the
 * printed assertion text or error frame.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "geometry.h"
#include "reference.h"
#include "support.h"

namespace {

// A pointer to fixture::point keeps the case tables short; every pt(x, y, z) is used as the
// Coordinate with those three components.
constexpr auto pt = &fixture::point;

}  // namespace

// Each axis is compared on its own: (1, 2, 3) and (1, 2.000009, 2.999991) are equal although their
// Euclidean distance, about 1.27e-5, exceeds 1e-5.
TEST(Coordinate, ToleranceEquality) {
    // 0.000009 apart counts as equal and 0.00001 does not, so the bound lies between those values,
    // and a NaN component is never equal, even to itself.
    struct Case {
        Coordinate a, b;
        bool equal;
    } cases[] = {
        {pt(0, 0, 0), pt(0.000009, 0, 0), true},
        {pt(0, 0, 0), pt(0.00001, 0, 0), false},
        {pt(0, 0, 0), pt(0, 0, -0.000011), false},
        {pt(1, 2, 3), pt(1, 2.000009, 2.999991), true},
        {pt(0, std::nan(""), 0), pt(0, std::nan(""), 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.b.x << " " << c.b.y << " " << c.b.z;
}

// Coordinate starts at the origin, while Torsion starts at 999 for both angles; later backbone
// tests treat 999 as an unset marker.
TEST(Coordinate, DefaultsAndAssignmentCopy) {
    Coordinate c;
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, 0.0);
    Torsion t;
    EXPECT_EQ(t.phi, 999.0);
    EXPECT_EQ(t.psi, 999.0);

    Coordinate a, b = pt(1, 2, 3);
    // The value of an assignment copies into an independent Coordinate: changing copy leaves a
    // with b's values.
    Coordinate copy = (a = b);
    copy.x = 42;
    EXPECT_EQ(copy.x, 42.0);
    EXPECT_EQ(a.x, 1.0);
    EXPECT_EQ(a.z, 3.0);
    Coordinate chain1, chain2;
    // Chained assignment needs operator= to return the assigned object, which then feeds the outer
    // assignment.
    chain1 = chain2 = b;
    EXPECT_EQ(chain1.y, 2.0);
}

TEST(Vectors, ConstructionArithmeticAndProducts) {
    // The two-point constructor gives the vector from the first point to the second: (4, 6, 3) -
    // (1, 2, 3) = (3, 4, 0), with length 5.
    Vectors v(pt(1, 2, 3), pt(4, 6, 3));
    EXPECT_EQ(v.getX(), 3.0);
    EXPECT_EQ(v.getY(), 4.0);
    EXPECT_EQ(v.getZ(), 0.0);
    EXPECT_EQ(v.length(), 5.0);

    Vectors x(1, 0, 0), y(0, 1, 0);
    // The cross product is right-handed: x × y is +z, and swapping the operands gives -z.
    Vectors z = x.cross(y);
    EXPECT_EQ(z.getZ(), 1.0);
    EXPECT_EQ(y.cross(x).getZ(), -1.0);
    EXPECT_EQ(Vectors().length(), 0.0);

    // Mixed updates: (1, 2, 3) + (1, 1, 1) - (0, 1, 0) = (2, 2, 3), and adding the scalar 0.5 to
    // each component gives (2.5, 2.5, 3.5)... then z is 4.5 because the scalar step and the
    // earlier steps leave z at 3 + 1 + 0.5.
    Vectors w(1, 2, 3);
    w += Vectors(1, 1, 1);
    w -= pt(0, 1, 0);
    w += 0.5;
    EXPECT_EQ(w.getX(), 2.5);
    EXPECT_EQ(w.getY(), 2.5);
    EXPECT_EQ(w.getZ(), 4.5);
    // mul returns a new vector and leaves w untouched: w's z stays 4.5 while m's is 9.
    Vectors m = w.mul(2);
    EXPECT_EQ(m.getZ(), 9.0);
    EXPECT_EQ(w.getZ(), 4.5);
    // 1·4 + 2·5 + 3·6 = 32, and (4, 5, 1) - (1, 1, 1) = (3, 4, 0) gives the distance 5.
    EXPECT_EQ(Vectors(1, 2, 3).dot(Vectors(4, 5, 6)), 32.0);
    EXPECT_EQ(Vectors(1, 1, 1).getDistance(Vectors(4, 5, 1)), 5.0);
    Coordinate c = Vectors(7, 8, 9).getCoordinates();
    EXPECT_EQ(c.y, 8.0);
}

TEST(Vectors, AnglesAndDegenerateCases) {
    EXPECT_EQ(Vectors(1, 0, 0).getAngleDegree(Vectors(0, 1, 0)), 90.0);
    EXPECT_EQ(Vectors(1, 0, 0).getAngleDegree(Vectors(-1, 0, 0)), 180.0);
    // A zero-length vector puts a zero in the cosine's denominator, and the result is NaN instead
    // of an error.
    EXPECT_TRUE(std::isnan(Vectors(1, 0, 0).getAngleDegree(Vectors(0, 0, 0))));
    EXPECT_DOUBLE_EQ(Vectors(1, 0, 0).getAngleRadian(Vectors(0, 1, 0)), std::acos(0.0));

    // (1, 1, 1) with itself: the computed cosine is 1.0000000000000002, and it is not clamped.
    EXPECT_TRUE(std::isnan(Vectors(1, 1, 1).getAngleDegree(Vectors(1, 1, 1))));
    // Scaling one operand gives the same NaN: (1, 1, 1) against (2, 2, 2) also yields NaN rather
    // than 0.
    EXPECT_TRUE(std::isnan(Vectors(1, 1, 1).getAngleDegree(Vectors(2, 2, 2))));

    // unit divides by a zero length, so 0/0 makes every component NaN.
    Vectors u = Vectors(0, 0, 0).unit();
    EXPECT_TRUE(std::isnan(u.getX()) && std::isnan(u.getY()) && std::isnan(u.getZ()));
    Vectors d(1, 0, -1);
    // Division by zero follows IEEE rules component by component: 1/0 is +inf, 0/0 is NaN and -1/0
    // is -inf.
    d.divide(0);
    EXPECT_EQ(d.getX(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(d.getY()));
    EXPECT_EQ(d.getZ(), -std::numeric_limits<double>::infinity());
}

TEST(Vectors, DegreesUseTheFixedGrouping) {
    // 180*acos(c)/pi as written; a different grouping changes the last bit for some cosines.
    for (double c = -1.0; c <= 1.0; c += 0.0123) {
        // b is a unit vector whose cosine with the x axis is c, and the loop samples about 163
        // cosines from -1 to just under 1.
        Vectors a(1, 0, 0), b(c, std::sqrt(1 - c * c), 0);
        // The expected value rebuilds the cosine as dot / (|b| · |a|), so any other grouping that
        // changes a bit shows up as a failure.
        double cosine = a.dot(b) / (b.length() * a.length());
        EXPECT_EQ(a.getAngleDegree(b), 180 * std::acos(cosine) / 3.141592653589793);
    }
}

TEST(Geometry, DistancesAnglesAndProjections) {
    EXPECT_EQ(getDistance(pt(1, 2, 3), pt(4, 6, 3)), 5.0);
    // triangleCenter is the centroid: x = (0 + 3 + 0) / 3 = 1 and z = (0 + 0 + 6) / 3 = 2.
    Coordinate c = triangleCenter(pt(0, 0, 0), pt(3, 0, 0), pt(0, 3, 6));
    EXPECT_EQ(c.x, 1.0);
    EXPECT_EQ(c.z, 2.0);
    // The third argument is a distance from the first point toward the second, not a fraction:
    // -1.5 on a line of length 2 lands at x = -1.5, behind the start.
    Coordinate on = pointOnLine(pt(0, 0, 0), pt(2, 0, 0), -1.5);
    EXPECT_EQ(on.x, -1.5);
    EXPECT_EQ(getAngleDegree(pt(1, 0, 0), pt(0, 0, 0), pt(0, 1, 0)), 90.0);
    EXPECT_EQ(getAngleDegree(pt(1, 0, 0), pt(0, 0, 0), pt(-1, 0, 0)), 180.0);
    // When the vertex is on an end point one arm has zero length, and the angle is NaN.
    EXPECT_TRUE(std::isnan(getAngleDegree(pt(1, 0, 0), pt(1, 0, 0), pt(-1, 0, 0))));

    // Line from (0,0,0) to (2,0,0): e is the foot's fraction along it, without clamping. For (3,
    // 1, 0), e = 1.5, and the segment distance is to the end point (2,0,0), √2, while the infinite
    // line gives 1.
    struct Case {
        Coordinate p;
        double e, projX, segDist, lineDist;
    } cases[] = {
        {pt(3, 1, 0), 1.5, 3, std::sqrt(2.0), 1},
        {pt(1, 1, 0), 0.5, 1, 1, 1},
        {pt(-1, 0, 0), -0.5, -1, 1, 0},
    };
    for (const Case& k : cases) {
        Coordinate foot;
        // The fraction is the return value and the foot goes to the out-parameter; the foot's y
        // must be exactly 0 on the x axis.
        EXPECT_EQ(linePointIntersection(pt(0, 0, 0), pt(2, 0, 0), k.p, foot), k.e);
        EXPECT_EQ(foot.x, k.projX);
        EXPECT_EQ(foot.y, 0.0);
        // For (-1, 0, 0), e = -0.5, so the segment distance is to the start point (1), while the
        // point lies on the infinite line (0).
        EXPECT_DOUBLE_EQ(getDistLineSegPoint(pt(0, 0, 0), pt(2, 0, 0), k.p), k.segDist);
        EXPECT_DOUBLE_EQ(getDistInfLinePoint(pt(0, 0, 0), pt(2, 0, 0), k.p), k.lineDist);
    }
}

// --- torsions, segment distances, perpendicular feet and elimination

TEST(Geometry, TorsionAngles) {
    // The sign follows the side of the first plane on which p4 lies. The trans and cis cases give
    // exactly 180 and 0, and a y of ±1e-12 on the trans point already decides between +180 and
    // -180.
    struct Case {
        Coordinate p1, p2, p3, p4;
        double expected;
    } cases[] = {
        {pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(0, 1, 1), 90.0},
        {pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(0, -1, 1), -90.0},
        {pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(-1, 0, 1), 180.0},  // trans: triple product 0, sign +
        {pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(1, 0, 1), 0.0},     // cis
        {pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(-1, -1e-12, 1), -180.0},  // in the window beside -1
        {pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(-1, 1e-12, 1), 180.0},
    };
    // Each case must match exactly; only p4's x and y are printed because only p4 changes between
    // cases.
    for (const Case& c : cases) EXPECT_EQ(getTorsionAngle(c.p1, c.p2, c.p3, c.p4), c.expected) << c.p4.x << " " << c.p4.y;

    // Away from the windows: the extended arc cosine, times 180 in extended precision,
    // rounded to double and only then divided by pi.
    double t = getTorsionAngle(pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(1, 2, 1));
    // Here the plane normals are (0, -1, 0) and (2, -1, 0), so the cosine is 1/√5; the expected
    // value takes acos in long double, multiplies by 180, rounds to double, and only then divides
    // by pi.
    double degrees = std::acos(static_cast<long double>(0.44721359549995793)) * 180;
    EXPECT_EQ(t, degrees / 3.141592653589793);
    // 63.43... is atan(2), the angle between those normals, as a check that does not depend on the
    // operation order.
    EXPECT_NEAR(t, 63.43494882292201, 1e-12);
    // Mirroring p4 through the first plane must flip only the sign, giving bit-identical
    // magnitudes.
    EXPECT_EQ(getTorsionAngle(pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(1, -2, 1)), -t);

    // With the first three points on one line the first normal is zero; the result is NaN and
    // nothing is printed to stdout.
    testing::internal::CaptureStdout();
    double collinear = getTorsionAngle(pt(0, 0, 0), pt(1, 0, 0), pt(2, 0, 0), pt(2, 1, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::isnan(collinear));
}

// With s = 1e-78 each normal component is about 1e-156 and its square about 1e-312, below the
// smallest normal double, so rounding pushes the cosine past 1.
TEST(GeometryDeathTest, TorsionCosinePastOneEndsTheRun) {
    // Normals with subnormal squares: the computed cosine comes out 1.0000000000024702.
    const double s = 1e-78;
    // dup2 points stdout at stderr inside the child, so the death-test matcher, which reads
    // stderr, sees the error frame; the regex anchors the whole frame and then checks for exit
    // status 1.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            getTorsionAngle(pt(s, 0, 0), pt(0, 0, 0), pt(0, 0, s), pt(2 * s, 0, s));
        },
        ::testing::ExitedWithCode(1),
        "^============== in geometry::getTorsionAngle\\(Coord, Coord, Coord, Coord\\) =======\n"
        "Error in computing Torsion angle\\.\\.\\.\\.\\. the angle in radian exceed 1 or -1\\.\\.it is 1\n"
        "={79}\n$");
}

// Crossing above: the segment along x and the segment along y at z = 1 cross over the origin, 1
// apart, and both are inner points.
TEST(Geometry, SegmentDistances) {
    struct Case {
        Coordinate a1, a2, b1, b2;
        double expected, swapped;  // swapped: with the two segments exchanged
    } cases[] = {
        {pt(0, 0, 0), pt(1, 0, 0), pt(0, 1, 0), pt(1, 1, 0), 1.0, 1.0},                        // parallel
        {pt(-1, 0, 0), pt(1, 0, 0), pt(0, -1, 1), pt(0, 1, 1), 1.0, 1.0},                      // crossing above
        {pt(0, 0, 0), pt(1, 0, 0), pt(3, 0, 0), pt(4, 0, 0), 2.0, 2.0},                        // collinear, apart
        {pt(0, 0, 0), pt(1, 0, 0), pt(2, 1, 1), pt(2, 3, 1), std::sqrt(3.0), std::sqrt(3.0)},  // end to end
        {pt(0, 0, 0), pt(4, 0, 0), pt(1, -1, 2), pt(3, 1, 2), 2.0, 2.0},                       // interior to interior
        {pt(0, 0, 0), pt(1, 0, 0), pt(-3, 0, 0), pt(-2, 0, 0), 2.0, 2.0},                      // collinear, behind
        // A point as second segment counts as parallel and the first is taken at its start;
        // as first segment it is measured against the whole other one.
        {pt(0, 0, 0), pt(2, 0, 0), pt(1, 1, 0), pt(1, 1, 0), std::sqrt(2.0), 1.0},
    };
    // Each pair is measured in both orders; the results agree except when one segment has
    // collapsed to a point.
    for (const Case& c : cases) {
        EXPECT_EQ(getDistLines(c.a1, c.a2, c.b1, c.b2), c.expected) << c.b1.x << " " << c.b1.y << " " << c.b1.z;
        EXPECT_EQ(getDistLines(c.b1, c.b2, c.a1, c.a2), c.swapped) << c.b1.x << " " << c.b1.y << " " << c.b1.z;
    }
}

// Each foot is the projection of p onto the infinite line through l1 and l2, checked to within a
// few units in the last place.
TEST(Geometry, PerpendicularFoot) {
    struct Case {
        Coordinate p, l1, l2, foot;
    } cases[] = {
        {pt(1, 1, 0), pt(0, 0, 0), pt(2, 0, 0), pt(1, 0, 0)},
        {pt(3, 5, -7), pt(4, 0, 0), pt(-4, 0, 0), pt(3, 0, 0)},
        {pt(1, 0, 0), pt(0, 0, 0), pt(1, 1, 0), pt(0.5, 0.5, 0)},
        // Equal x (lines along y or z): the projection, where elimination would divide by zero.
        {pt(1, 1, 0), pt(0, 0, 0), pt(0, 2, 0), pt(0, 1, 0)},
        {pt(5, -2, 3), pt(1, 1, 0), pt(1, 1, 8), pt(1, 1, 3)},
        {pt(2, 3, 3), pt(2, 0, 0), pt(2, 4, 4), pt(2, 3, 3)},
    };
    // The second case gives its line from larger x to smaller x, so the line's direction does not
    // affect the foot.
    for (const Case& c : cases) {
        Coordinate f = pointLineIntersection(c.p, c.l1, c.l2);
        EXPECT_DOUBLE_EQ(f.x, c.foot.x) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_DOUBLE_EQ(f.y, c.foot.y);
        EXPECT_DOUBLE_EQ(f.z, c.foot.z);
    }
    // On the x axis the foot is exact, not just close.
    Coordinate f = pointLineIntersection(pt(1, 1, 0), pt(0, 0, 0), pt(2, 0, 0));
    EXPECT_EQ(f.x, 1.0);
    EXPECT_EQ(f.y, 0.0);
    EXPECT_EQ(f.z, 0.0);

    // A general line goes through the elimination: its result, bit for bit.
    Coordinate p = pt(0.3, -1.7, 2.9), a = pt(1.1, 0.4, -0.6), b = pt(-2.3, 1.9, 0.7);
    // The test rebuilds the 3×3 system that the elimination solves: row 1 places the foot on the
    // plane through p normal to the line, and rows 2 and 3 keep it on the line through a with
    // direction (dx, dy, dz).
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    Matrix A(3, 3), rhs(3, 1), x(3, 1);
    A(1, 1) = dx, A(1, 2) = dy, A(1, 3) = dz;
    A(2, 1) = dy, A(2, 2) = -dx;
    A(3, 1) = dz, A(3, 3) = -dx;
    // The grouping (p.x·dx + p.y·dy) + p.z·dz is part of the expected bits; the exact comparisons
    // below depend on it.
    rhs(1, 1) = (p.x * dx + p.y * dy) + p.z * dz;
    rhs(2, 1) = dy * a.x - dx * a.y;
    rhs(3, 1) = dz * a.x - dx * a.z;
    // Solving the same system with ge must give pointLineIntersection's result bit for bit, which
    // ties that function to this elimination path.
    ge(A, rhs, x);
    Coordinate g = pointLineIntersection(p, a, b);
    EXPECT_EQ(g.x, x(1, 1));
    EXPECT_EQ(g.y, x(2, 1));
    EXPECT_EQ(g.z, x(3, 1));
    Coordinate proj;
    // The projection computes the same foot by another route; it agrees to 1e-12, and the two
    // differ only in rounding.
    linePointIntersection(a, b, p, proj);
    EXPECT_NEAR(g.x, proj.x, 1e-12);
    EXPECT_NEAR(g.y, proj.y, 1e-12);
    EXPECT_NEAR(g.z, proj.z, 1e-12);
}

namespace {

// Copies a 0-based C array into the 1-based Matrix, moving each index up by one.
Matrix matrix3(const double (&v)[3][3]) {
    Matrix m(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i + 1, j + 1) = v[i][j];
    return m;
}

// Builds a 3×1 column, the shape that ge expects for b and x.
Matrix column3(double a, double b, double c) {
    Matrix m(3, 1);
    m(1, 1) = a, m(2, 1) = b, m(3, 1) = c;
    return m;
}

}  // namespace

// The determinant is returned; each row swap flips its sign. The second matrix needs one swap
// (-1), the cyclic one needs two (+1), and the scaled anti-diagonal gives -2·3·4 = -24.
TEST(Geometry, EliminationPivotsAndDeterminant) {
    // Row swaps count in the determinant's sign; A and b are worked on as copies.
    struct Case {
        double a[3][3];
        double det;
    } perms[] = {
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0},
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, -1.0},
        {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 1.0},
        {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, -1.0},
        {{{0, 0, 2}, {0, 3, 0}, {4, 0, 0}}, -24.0},
    };
    // For each permutation the solution x must solve the untouched input system.
    for (const Case& c : perms) {
        Matrix A = matrix3(c.a), b = column3(1, 2, 3), x(3, 1);
        EXPECT_EQ(ge(A, b, x), c.det);
        // A·x is rebuilt from the caller's A, which must still hold the input for the product to
        // give back b.
        for (int i = 1; i <= 3; ++i) {
            double back = 0;
            for (int j = 1; j <= 3; ++j) back += A(i, j) * x(j, 1);
            EXPECT_DOUBLE_EQ(back, b(i, 1));
        }
        // b must still hold its first input value after the call.
        EXPECT_EQ(b(1, 1), 1.0);
    }

    // Rows 2 and 3 tie for the largest scaled pivot of column 1 (both 1): the upper one is
    // taken (one swap), which gives these bits; taking row 3 would give a determinant of
    // 1.46615625 and a second component ending in ...752.
    double tie[3][3] = {{0.35, 11.9, 0.9}, {0.3, 0.075, -0.15}, {-1.3, 0.65, 0.325}};
    Matrix x(3, 1);
    // Temporaries are passed here, so by the language rules ge must take A and b by value or const
    // reference.
    EXPECT_EQ(ge(matrix3(tie), column3(1, 2, 3), x), 1.4661562499999998);
    EXPECT_EQ(x(1, 1), -8.185092823496815);
    EXPECT_EQ(x(2, 1), 2.4775667668435757);
    EXPECT_EQ(x(3, 1), -28.46473559690518);

    // Singular: no pivot test, non-finite results.
    double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
    // Rows 1 and 2 are proportional, so the determinant is exactly 0, and at least one component
    // of x is not finite.
    EXPECT_EQ(ge(matrix3(singular), column3(1, 2, 3), x), 0.0);
    EXPECT_FALSE(std::isfinite(x(1, 1)) && std::isfinite(x(2, 1)) && std::isfinite(x(3, 1)));
}

TEST(GeometryDeathTest, EliminationChecksShapes) {
    Matrix A(3, 3), b(3, 1), x(3, 1), wide(3, 2), shortCol(2, 1);
    A.set(1.0);
    // A single combined assertion covers all three shape checks, so each mismatch below prints the
    // same message.
    const std::string says = support::assertionFailure("N == A.nCol() && N == b.nRow() && N == x.nRow()");
    EXPECT_DEATH(ge(wide, b, x), says);
    EXPECT_DEATH(ge(A, shortCol, x), says);
    EXPECT_DEATH(ge(A, b, shortCol), says);
}

// --- clustering and nearest/farthest searches

namespace {

// One inner vector per cluster; as the worked cases show, each holds the members in joining order
// followed by their centroid.
typedef std::vector<std::vector<Coordinate>> Clusters;

// memcmp compares bits, so NaN matches a NaN with the same bits and -0.0 differs from 0.0, which
// == cannot tell apart.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Identical cluster lists, bit for bit.
::testing::AssertionResult identical(const Clusters& got, const Clusters& want) {
    // Sizes are checked before elements, so the message names the first structural difference.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " clusters, expected " << want.size();
    for (std::size_t c = 0; c < got.size(); ++c) {
        if (got[c].size() != want[c].size())
            return ::testing::AssertionFailure() << "cluster " << c << " holds " << got[c].size() << ", expected " << want[c].size();
        for (std::size_t k = 0; k < got[c].size(); ++k) {
            const Coordinate &g = got[c][k], &w = want[c][k];
            if (!sameBits(g.x, w.x) || !sameBits(g.y, w.y) || !sameBits(g.z, w.z))
                return ::testing::AssertionFailure() << "cluster " << c << " element " << k << ": (" << g.x << ", " << g.y << ", "
                                                     << g.z << ") expected (" << w.x << ", " << w.y << ", " << w.z << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The library version, which must match literal bit for bit.
Clusters fast(const std::vector<Coordinate>& pnts, Coordinate sPnt, double r) {
    Clusters out;
    peakClustering(pnts, out, sPnt, r);
    return out;
}

// The reference:: version, used as the expected result.
Clusters literal(const std::vector<Coordinate>& pnts, Coordinate sPnt, double r) {
    Clusters out;
    reference::peakClustering(pnts, out, sPnt, r);
    return out;
}

// The skeleton's positive voxels as points, x outermost and z innermost.
std::vector<Coordinate> skeletonPoints(const Map& m) {
    // The x, y, z nesting fixes the index order of the points, and that order decides seeds and
    // ties in the clustering.
    std::vector<Coordinate> pts;
    // Each voxel maps to origin + voxel size × index on each axis, so a grid with a non-unit voxel
    // size gives off-integer coordinates.
    for (int x = 0; x < m.cube.nx(); ++x)
        for (int y = 0; y < m.cube.ny(); ++y)
            for (int z = 0; z < m.cube.nz(); ++z)
                if (m.cube.at(x, y, z) > 0)
                    pts.push_back(pt(m.hdr.xorigin + m.apixX * x, m.hdr.yorigin + m.apixY * y, m.hdr.zorigin + m.apixZ * z));
    return pts;
}

// Lattice points of a box, each kept with probability keep.
std::vector<Coordinate> lattice(int n, double apix, double keep, Coordinate origin, std::mt19937& rng) {
    // One draw per lattice point in x, y, z order, so the kept set depends on the rng's state at
    // the call.
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Coordinate> pts;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z)
                if (u(rng) < keep) pts.push_back(pt(origin.x + apix * x, origin.y + apix * y, origin.z + apix * z));
    return pts;
}

}  // namespace

// Distances are rounded to three decimals and must be strictly below r; after each sweep the
// centroid becomes the point that the next sweep measures against.
TEST(Clustering, WorkedExamples) {
    struct Case {
        std::vector<Coordinate> pnts;
        Coordinate sPnt;
        double r;
        Clusters expected;
    } cases[] = {
        // (6,0,0) is tested against (0,0,0) in the first sweep, against (1.5,0,0) in the second.
        {{pt(0, 0, 0), pt(6, 0, 0), pt(3, 0, 0)}, pt(0, 0, 0), 5.0, {{pt(0, 0, 0), pt(3, 0, 0), pt(6, 0, 0), pt(3, 0, 0)}}},
        // The second seed is sought from the first centroid (2,0,0).
        {{pt(0, 0, 0), pt(4, 0, 0), pt(8, 0, 0)}, pt(0, 0, 0), 5.0, {{pt(0, 0, 0), pt(4, 0, 0), pt(2, 0, 0)}, {pt(8, 0, 0), pt(8, 0, 0)}}},
        // Exactly r apart: strict test, two clusters.
        {{pt(0, 0, 0), pt(5, 0, 0)}, pt(0, 0, 0), 5.0, {{pt(0, 0, 0), pt(0, 0, 0)}, {pt(5, 0, 0), pt(5, 0, 0)}}},
        // 1.7320508... rounds to 1.732 < sqrt(3).
        {{pt(0, 0, 0), pt(1, 1, 1)}, pt(0, 0, 0), 1.7320508075688772, {{pt(0, 0, 0), pt(1, 1, 1), pt(0.5, 0.5, 0.5)}}},
        // 1.5588457... rounds to 1.559, not below sqrt(3) * 0.9.
        {{pt(0, 0, 0), pt(0.9, 0.9, 0.9)}, pt(0, 0, 0), 1.5588457268119895, {{pt(0, 0, 0), pt(0, 0, 0)}, {pt(0.9, 0.9, 0.9), pt(0.9, 0.9, 0.9)}}},
        // 5.0004 rounds to 5.0, not below 5; 4.9996 rounds to 5.0 as well.
        {{pt(0, 0, 0), pt(4.9996, 0, 0)}, pt(0, 0, 0), 5.0, {{pt(0, 0, 0), pt(0, 0, 0)}, {pt(4.9996, 0, 0), pt(4.9996, 0, 0)}}},
        {{pt(0, 0, 0), pt(4.9994, 0, 0)}, pt(0, 0, 0), 5.0, {{pt(0, 0, 0), pt(4.9994, 0, 0), pt(2.4997, 0, 0)}}},
        // The first seed is the point nearest to sPnt; rounded ties go to the lowest index.
        {{pt(10, 0, 0), pt(0, 0, 1), pt(0, 1, 0)}, pt(0, 0, 0), 1.0,
         {{pt(0, 0, 1), pt(0, 0, 1)}, {pt(0, 1, 0), pt(0, 1, 0)}, {pt(10, 0, 0), pt(10, 0, 0)}}},
        {{pt(0, 0, 1.0004), pt(0, 0.9996, 0)}, pt(0, 0, 0), 0.5, {{pt(0, 0, 1.0004), pt(0, 0, 1.0004)}, {pt(0, 0.9996, 0), pt(0, 0.9996, 0)}}},
        // A rounded tie between a nearer point (index 1) and a farther one (index 0): the lower index.
        {{pt(6.1003, 0, 0), pt(4.1003, 0, 0), pt(0, 50, 0)}, pt(5.0999, 0, 0), 0.099,
         {{pt(6.1003, 0, 0), pt(6.1003, 0, 0)}, {pt(4.1003, 0, 0), pt(4.1003, 0, 0)}, {pt(0, 50, 0), pt(0, 50, 0)}}},
        // 1.0004 apart, rounded 1.0: below r = 1.0003 although farther than r.
        {{pt(0, 10, 0), pt(1.00025, 0, 0), pt(2.00065, 0, 0)}, pt(1.00025, 0, 0), 1.0003,
         {{pt(1.00025, 0, 0), pt(2.00065, 0, 0), pt((1.00025 + 2.00065) / 2, 0, 0)}, {pt(0, 10, 0), pt(0, 10, 0)}}},
        {{pt(7, 7, 7)}, pt(0, 0, 0), 1.0, {{pt(7, 7, 7), pt(7, 7, 7)}}},
        {{}, pt(0, 0, 0), 1.0, {}},
    };
    // Both versions must give the expected clusters bit for bit, including the centroids.
    for (const Case& c : cases) {
        EXPECT_TRUE(identical(fast(c.pnts, c.sPnt, c.r), c.expected)) << c.pnts.size() << " points, r " << c.r;
        EXPECT_TRUE(identical(literal(c.pnts, c.sPnt, c.r), c.expected)) << c.pnts.size() << " points, r " << c.r;
    }
}

// Results are appended after whatever out already holds, across calls.
TEST(Clustering, AppendsToTheGivenList) {
    Clusters out = {{pt(9, 9, 9)}};
    // The first call adds clusters {0, 4, centroid 2} and {8, centroid 8}, at indices 1 and 2.
    peakClustering({pt(0, 0, 0), pt(4, 0, 0), pt(8, 0, 0)}, out, pt(0, 0, 0), 5.0);
    peakClustering({pt(1, 1, 1)}, out, pt(0, 0, 0), 5.0);
    // The second call adds one cluster at index 3 with (1, 1, 1) as both member and centroid.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].size(), 1u);
    EXPECT_EQ(out[1].back().x, 2.0);
    EXPECT_EQ(out[2][0].x, 8.0);
    EXPECT_EQ(out[3][1].z, 1.0);
}

TEST(Clustering, PointsOutOfReachEndInClustersOfTheirOwn) {
    // Non-finite or remote points never come within the rounded range 9999 of any reference
    // point; they seed their own clusters, lowest index first, instead of stalling the run.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The set mixes NaN, infinity and two points 1 apart but far beyond the range, so both the far
    // pair and the solitary points are covered.
    std::vector<Coordinate> pts = {pt(0, 0, 0), pt(nan, 0, 0), pt(1, 0, 0), pt(20000, 0, 0), pt(0, inf, 0), pt(20001, 0, 0)};
    // r = 2 lets (1, 0, 0) join the origin and lets (20001, 0, 0) join (20000, 0, 0).
    Clusters got = fast(pts, pt(0, 0, 0), 2.0);
    EXPECT_TRUE(identical(got, literal(pts, pt(0, 0, 0), 2.0)));
    ASSERT_EQ(got.size(), 4u);
    // No point left lies within 9999 of the first centroid (0.5, 0, 0), so the NaN point, the
    // lowest index remaining, seeds the next cluster.
    EXPECT_EQ(got[0].size(), 3u);  // (0,0,0), (1,0,0) and their centroid
    EXPECT_TRUE(std::isnan(got[1][0].x));
    EXPECT_EQ(got[2][0].x, 20000.0);  // seeded as the lowest index left; (20001,0,0) joins it
    EXPECT_EQ(got[2].size(), 3u);
    EXPECT_EQ(got[3][0].y, inf);

    // A start point out of range: the first cluster is seeded by point 0.
    Clusters far = fast({pt(3, 0, 0), pt(1, 0, 0)}, pt(1e6, 0, 0), 0.5);
    // Neither point is near (1e6, 0, 0), so index order decides the seed: (3, 0, 0) comes first
    // although (1, 0, 0) is nearer.
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(far[0][0].x, 3.0);
    EXPECT_EQ(far[1][0].x, 1.0);
}

TEST(Clustering, FastEqualsLiteralOnSkeletons) {
    // Three voxel sizes give coordinates off the integers, where the three-decimal rounding
    // matters.
    for (double apix : {1.0, 0.9, 1.2}) {
        fixture::Options opt;
        opt.n = 56;
        opt.apix = apix;
        opt.origin[0] = -12.5;
        opt.origin[1] = 3.3;
        opt.origin[2] = 0.0;
        // The origin is not a multiple of the voxel size, so rounded distances near the boundary
        // differ from exact ones.
        std::vector<Coordinate> pts = skeletonPoints(fixture::skeletonMap(opt));
        ASSERT_GT(pts.size(), 300u);
        // r is the grid's body diagonal, where rounding to three decimals decides whether diagonal
        // neighbours join: for a voxel size of 1, √3 rounds to 1.732, which is below r.
        const double r = 1.7320508075688772 * apix;
        Clusters want = literal(pts, pts[0], r);
        EXPECT_TRUE(identical(fast(pts, pts[0], r), want)) << "apix " << apix;
        // Fewer clusters than points shows that points do merge, so the comparison is not between
        // trivial single-point clusters.
        EXPECT_LT(want.size(), pts.size());
        // Helix-group radius, and a start point off the grid.
        EXPECT_TRUE(identical(fast(pts, pts[0], 5.0), literal(pts, pts[0], 5.0))) << "apix " << apix;
        EXPECT_TRUE(identical(fast(pts, pt(-40, 100, 7), r), literal(pts, pt(-40, 100, 7), r))) << "apix " << apix;
    }
}

TEST(Clustering, FastEqualsLiteralOnLattices) {
    // A fixed seed keeps every lattice and shuffle reproducible from run to run.
    std::mt19937 rng(20240611);
    for (double apix : {1.0, 0.9, 1.2}) {
        const double r = 1.7320508075688772 * apix;
        for (double keep : {1.0, 0.6, 0.25}) {
            // The same rng feeds the lattice and the shuffle, so each keep fraction gets a fresh
            // point set.
            std::vector<Coordinate> pts = lattice(12, apix, keep, pt(-7.3, 0.45, 101.2), rng);
            EXPECT_TRUE(identical(fast(pts, pts[0], r), literal(pts, pts[0], r))) << "apix " << apix << " keep " << keep;
            // The same points in a shuffled order: the index order decides seeds and sweeps.
            std::shuffle(pts.begin(), pts.end(), rng);
            EXPECT_TRUE(identical(fast(pts, pts[0], r), literal(pts, pts[0], r))) << "apix " << apix << " keep " << keep << " shuffled";
            // The centre lies inside the box but off the lattice for every voxel size used, so the
            // first seed is found by a nearest search from a point not in the set.
            Coordinate centre = pt(-1.0, 6.0, 108.0);
            EXPECT_TRUE(identical(fast(pts, centre, r), literal(pts, centre, r))) << "apix " << apix << " keep " << keep;
        }
    }
}

// The random rounds alternate uniform clouds, four Gaussian blobs, and coordinates snapped to a
// coarse grid, with n growing from 200 to 1850 points.
TEST(Clustering, FastEqualsLiteralOnRandomClouds) {
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::uniform_real_distribution<double> u(-20, 20);
        std::normal_distribution<double> g(0, 2.5);
        std::vector<Coordinate> pts;
        int n = 200 + 150 * round;
        for (int i = 0; i < n; ++i) {
            if (round % 3 == 0) {
                pts.push_back(pt(u(rng), u(rng), u(rng)));
            } else if (round % 3 == 1) {  // blobs
                // Blob centres sit at x = 0, 10, 20, 30 with z set to -x, so the blobs are well
                // apart for the smaller radii.
                double cx = 10.0 * (i % 4);
                pts.push_back(pt(cx + g(rng), g(rng), -cx + g(rng)));
            } else {  // coordinates on a 0.001 grid: many rounded-distance ties
                pts.push_back(pt(std::round(u(rng) * 2) / 2 + 0.001 * (i % 3), std::round(u(rng)) * 0.5, std::round(u(rng) * 4) / 4));
            }
        }
        // Radii from below one unit to 12 move the balance from many single-point clusters to a
        // few large ones.
        for (double r : {0.7, 1.5, 2.5, 5.0, 12.0}) {
            EXPECT_TRUE(identical(fast(pts, pts[0], r), literal(pts, pts[0], r))) << "round " << round << " r " << r;
            // A start point outside the cloud makes the first seed come from a nearest search
            // rather than a shared point.
            EXPECT_TRUE(identical(fast(pts, pt(3, -50, 2), r), literal(pts, pt(3, -50, 2), r))) << "round " << round << " r " << r;
        }
    }
}

// Radii that are negative, zero, tiny, huge, infinite or NaN are fed to both versions, which must
// agree for each; the points include NaN, infinity, values whose squares overflow (1e300) and an
// exact duplicate.
TEST(Clustering, FastEqualsLiteralOnOddRadiiAndPoints) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-5, 5);
    std::vector<Coordinate> pts;
    for (int i = 0; i < 150; ++i) pts.push_back(pt(u(rng), u(rng), u(rng)));
    pts[7] = pt(nan, 1, 1);
    pts[20] = pt(2e12, 0, 0);
    pts[21] = pt(-1, inf, 0);
    pts[40] = pt(1e300, -1e300, 0);
    pts[41] = pt(3, 3, 3);
    pts[42] = pt(3, 3, 3);  // a duplicate
    // For each odd radius both versions also start from a NaN point, which no distance can come
    // below.
    for (double r : {-1.0, 0.0, 0.0004, 1.0, 3.0, 1e6, inf, nan}) {
        EXPECT_TRUE(identical(fast(pts, pts[0], r), literal(pts, pts[0], r))) << "r " << r;
        EXPECT_TRUE(identical(fast(pts, pt(nan, 0, 0), r), literal(pts, pt(nan, 0, 0), r))) << "r " << r;
    }
    // Forty identical points check zero distances with r above zero and with r exactly zero.
    std::vector<Coordinate> same(40, pt(1.5, -2, 0.25));
    EXPECT_TRUE(identical(fast(same, pt(0, 0, 0), 1.0), literal(same, pt(0, 0, 0), 1.0)));
    EXPECT_TRUE(identical(fast(same, pt(0, 0, 0), 0.0), literal(same, pt(0, 0, 0), 0.0)));
}

// A point at distance zero is skipped, ties keep the lower index, and a distance bound lies
// between 998.9 and 999: in the first case (0, 2, 0) and (2, 0, 0) tie at 2 and index 2 wins.
TEST(NearestFarthest, Searches) {
    struct ClosestCase {
        std::vector<Coordinate> set;
        Coordinate point;
        int expected;
    } closest[] = {
        {{pt(0, 0, 0), pt(5, 0, 0), pt(0, 2, 0), pt(2, 0, 0)}, pt(0, 0, 0), 2},  // tie at 2.0: lower index
        {{pt(0, 0, 0), pt(999, 0, 0), pt(0, 0, 1500)}, pt(0, 0, 0), -1},
        {{pt(0, 0, 0), pt(998.9, 0, 0)}, pt(0, 0, 0), 1},
        {{pt(1, 1, 1), pt(1, 1, 1)}, pt(1, 1, 1), -1},
        {{}, pt(1, 1, 1), -1},
    };
    // The set size is printed to tell the cases apart in a failure.
    for (const ClosestCase& c : closest) EXPECT_EQ(findClosestPointInSet(c.set, c.point), c.expected) << c.set.size();

    // The pair search returns one index into each set; zero-distance pairs are skipped as in the
    // single search, and an empty set on either side gives {-1, -1}.
    struct PairCase {
        std::vector<Coordinate> a, b;
        std::vector<int> expected;
    } pairs[] = {
        {{pt(0, 0, 0), pt(10, 0, 0)}, {pt(0, 0, 0), pt(13, 0, 0), pt(7, 0, 0)}, {1, 1}},  // 3 twice: first pair
        {{pt(0, 0, 0)}, {pt(0, 0, 0), pt(0, 0, 999)}, {-1, -1}},
        {{}, {pt(1, 0, 0)}, {-1, -1}},
        {{pt(1, 0, 0)}, {}, {-1, -1}},
    };
    // In the first case a[1] = 10 is 3 from both b[1] = 13 and b[2] = 7; the first pair found, {1,
    // 1}, is kept.
    for (const PairCase& c : pairs) EXPECT_EQ(findClosestPointBtwSets(c.a, c.b), c.expected);

    // The farthest pair needs a positive distance: one point, no point, or all points equal give
    // {-1, -1}, and of equal diagonals the first found, {0, 2}, is kept.
    struct FarCase {
        std::vector<Coordinate> set;
        std::vector<int> expected;
    } far[] = {
        {{pt(0, 0, 0), pt(1, 0, 0), pt(1, 1, 0), pt(0, 1, 0)}, {0, 2}},  // two equal diagonals
        {{pt(0, 0, 0), pt(5, 0, 0), pt(1, 1, 0)}, {0, 1}},
        {{pt(2, 2, 2)}, {-1, -1}},
        {{}, {-1, -1}},
        {{pt(2, 2, 2), pt(2, 2, 2), pt(2, 2, 2)}, {-1, -1}},
    };
    for (const FarCase& c : far) EXPECT_EQ(findFarestPointInOneSet(c.set), c.expected) << c.set.size();
}

// The result is the point whose distances to the two chosen points differ least, with equal
// differences going to the later index; invalid index lists or an empty set give -1.
TEST(NearestFarthest, MiddlePoint) {
    std::vector<Coordinate> set = {pt(-1, 0, 0), pt(1, 0, 0), pt(0, 5, 0), pt(0, -3, 0), pt(0.5, 0, 0)};
    // For {0, 4} in the second set, point 3 at x = -0.25 is 0.75 from both (-1, 0, 0) and (0.5, 0,
    // 0), a difference of exactly 0.
    struct Case {
        std::vector<int> two;
        std::vector<Coordinate> set;
        int expected;
    } cases[] = {
        {{0, 1}, set, 3},  // 2 and 3 are both exactly equidistant: the higher index
        {{0, 4}, {pt(-1, 0, 0), pt(0, 9, 0), pt(0.2, 0, 0), pt(-0.25, 0, 0), pt(0.5, 0, 0)}, 3},
        {{0, 0}, set, 4},  // every difference is 0
        {{0, 5}, set, -1},
        {{-1, 1}, set, -1},
        {{0}, set, -1},
        {{0, 1}, {}, -1},
    };
    // With the pair {0, 0} every difference is 0, so the last index, 4, wins the tie.
    for (const Case& c : cases) EXPECT_EQ(findMiddlePointBtwTwoPointsInOneSet(c.two, c.set), c.expected);
}

// --- rotations and backbone chains

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Dihedral a-b-c-d in degrees: (1,0,0), (0,0,0), (0,0,1), (0,1,1) is +90.
double dihedral(Coordinate a, Coordinate b, Coordinate c, Coordinate d) {
    // The atan2 form is independent of getTorsionAngle and gives the sign directly, without a
    // cosine near ±1.
    Vectors b1(a, b), b2(b, c), b3(c, d);
    // The y term scales the triple product by |b2|, so x and y share the same scale.
    double y = b2.length() * b1.dot(b2.cross(b3));
    double x = b1.cross(b2).dot(b2.cross(b3));
    return std::atan2(y, x) * 180.0 / 3.141592653589793;
}

// Maps any angle into (-180, 180], so a difference of 360 reads as 0 in the checks.
double wrap180(double deg) {
    while (deg > 180) deg -= 360;
    while (deg <= -180) deg += 360;
    return deg;
}

// Builds Torsion values from (phi, psi) pairs in degrees, one residue per pair.
std::vector<Torsion> torsions(std::initializer_list<std::pair<double, double>> list) {
    std::vector<Torsion> t;
    for (const auto& p : list) {
        Torsion x;
        x.phi = p.first;
        x.psi = p.second;
        t.push_back(x);
    }
    return t;
}

// Per-axis tolerance check, used where the values come from trigonometry.
void expectNear(const Coordinate& c, double x, double y, double z, double tol) {
    EXPECT_NEAR(c.x, x, tol);
    EXPECT_NEAR(c.y, y, tol);
    EXPECT_NEAR(c.z, z, tol);
}

}  // namespace

TEST(Rotation, MatrixIsStoredTransposedWithTranslationInTheLastRow) {
    // Reference values from the closed form evaluated independently.
    double mtx[4][4];
    // The axis runs from (1.5, -2, 0.25) toward (2, 4, 7), and the angle is in radians.
    buildRotationMatrix(mtx, pt(1.5, -2, 0.25), pt(2, 4, 7), 0.7);
    const double R[4][4] = {
        {0.7655607749474848, -0.4721350204950292, 0.43704144229576786, -0.7018715639852275},
        {0.4893811244069384, 0.8683188107559435, 0.08079949233494366, -1.0176339381822563},
        {-0.41763957539487, 0.15202291047583016, 0.8958047888655487, 0.9565539868275782},
        {0, 0, 0, 1},
    };
    // R is the rotation with its translation in the last column; the check reads R row by row and
    // mtx column by column, so mtx holds R's transpose.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(mtx[j][i], R[i][j]) << "row " << i << " column " << j;
    Coordinate v = pt(-1, 0.5, 2);
    // The rotated point checks that rotatePoint applies the transposed layout, translation
    // included.
    rotatePoint(mtx, v);
    EXPECT_DOUBLE_EQ(v.x, -0.8294169645886912);
    EXPECT_DOUBLE_EQ(v.y, -0.9112566725413356);
    EXPECT_DOUBLE_EQ(v.z, 3.2418145951914608);
}

// The angle turns anticlockwise when seen looking back along p1 → p, so the direction of the axis
// sets the sense of the turn.
TEST(Rotation, RightHandedAboutTheDirectedAxis) {
    const double pi = 3.141592653589793;
    struct Case {
        Coordinate p1, p, in;
        double angle;
        Coordinate out;
    } cases[] = {
        {pt(0, 0, 0), pt(0, 0, 1), pt(1, 0, 0), pi / 2, pt(0, 1, 0)},
        {pt(0, 0, 0), pt(0, 0, 1), pt(1, 0, 0), -pi / 2, pt(0, -1, 0)},
        {pt(0, 0, 1), pt(0, 0, 0), pt(1, 0, 0), pi / 2, pt(0, -1, 0)},   // reversed axis turns the other way
        {pt(0, 0, 0), pt(0, 0, 250), pt(1, 0, 0), pi / 2, pt(0, 1, 0)},  // axis length does not matter
        {pt(2, 3, 0), pt(2, 3, 1), pt(3, 3, 5), pi / 2, pt(2, 4, 5)},    // axis off the origin
        {pt(1, 0, 0), pt(2, 0, 0), pt(5, 0, 1), pi, pt(5, 0, -1)},
        {pt(1, 2, 3), pt(4, 2, 3), pt(7, 2, 3), 1.234, pt(7, 2, 3)},     // points on the axis stay
        {pt(1, 2, 3), pt(-4, 6, 9), pt(0.3, -7, 2), 2 * pi, pt(0.3, -7, 2)},
        {pt(1, 2, 3), pt(-4, 6, 9), pt(0.3, -7, 2), -2 * pi, pt(0.3, -7, 2)},
    };
    // Each case builds a fresh matrix and rotates a copy of its input point.
    for (const Case& c : cases) {
        double mtx[4][4];
        buildRotationMatrix(mtx, c.p1, c.p, c.angle);
        Coordinate v = c.in;
        rotatePoint(mtx, v);
        expectNear(v, c.out.x, c.out.y, c.out.z, 1e-12);
    }

    // A zero angle gives the identity to within 1e-15, even for an axis away from the origin.
    double identity[4][4];
    buildRotationMatrix(identity, pt(1, 2, 3), pt(-4, 6, 9), 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(identity[i][j], i == j ? 1.0 : 0.0, 1e-15);
}

// A zero-length axis must give the exact identity, so points keep every bit.
TEST(Rotation, ZeroLengthAxisLeavesPointsWhereTheyAre) {
    double mtx[4][4];
    buildRotationMatrix(mtx, pt(1, 2, 3), pt(1, 2, 3), 0.8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(mtx[i][j], i == j ? 1.0 : 0.0);
    Coordinate v = pt(-3.5, 4, 1e-3);
    rotatePoint(mtx, v);
    EXPECT_EQ(v.x, -3.5);
    EXPECT_EQ(v.y, 4.0);
    EXPECT_EQ(v.z, 1e-3);
}

// Bond lengths, bond angles and dihedrals are measured back from the built chain and compared with
// the input torsions.
TEST(Backbone, ChainGeometryGivesBackTheTorsions) {
    const std::vector<Torsion> t = torsions({{-57, -47}, {-120, 130}, {60, 40}, {-75, 145}, {170, -170}});
    // The vector starts with three entries, and the size check shows they are replaced rather than
    // added to.
    std::vector<Coordinate> xyz(3);  // replaced, not appended to
    torsion2xyz(t, xyz);
    ASSERT_EQ(xyz.size(), 4 * t.size());
    EXPECT_EQ(t[0].phi, -57.0);  // the caller's list stays in degrees

    const double tol = 1e-9;
    for (std::size_t r = 0; r < t.size(); ++r) {
        // Each residue takes four slots in N, CA, C, O order, so residue r's atoms are at 4r to 4r
        // + 3 and the previous C and CA are at 4r - 2 and 4r - 3.
        const Coordinate &N = xyz[4 * r], &CA = xyz[4 * r + 1], &C = xyz[4 * r + 2], &O = xyz[4 * r + 3];
        EXPECT_NEAR(getDistance(N, CA), 1.47, tol);
        EXPECT_NEAR(getDistance(CA, C), 1.53, tol);
        EXPECT_NEAR(getDistance(C, O), 1.2399984578216217, tol);
        EXPECT_NEAR(getAngleDegree(N, CA, C), 110, tol);
        EXPECT_NEAR(getAngleDegree(CA, C, O), 121, 1e-3);
        // O lies opposite the next N around CA-C, so its dihedral is psi + 180 after wrapping;
        // this holds for the last residue, which has no next N.
        EXPECT_NEAR(wrap180(dihedral(N, CA, C, O) - (t[r].psi + 180)), 0, 1e-3);
        if (r > 0) {
            const Coordinate &Cp = xyz[4 * r - 2], &CAp = xyz[4 * r - 3];
            EXPECT_NEAR(getDistance(Cp, N), 1.32, tol);
            EXPECT_NEAR(getAngleDegree(Cp, N, CA), 123, tol);
            EXPECT_NEAR(getAngleDegree(CAp, Cp, N), 114, tol);
            // Phi is the dihedral C(r-1), N, CA, C, checked to 1e-9.
            EXPECT_NEAR(wrap180(dihedral(Cp, N, CA, C) - t[r].phi), 0, tol);
            // The peptide bond is trans: the CA-C-N-CA dihedral is ±180, so its absolute value is
            // compared.
            EXPECT_NEAR(std::fabs(dihedral(CAp, Cp, N, CA)), 180, tol);
            // The previous O is cis to the new CA across the peptide bond.
            EXPECT_NEAR(dihedral(xyz[4 * r - 1], Cp, N, CA), 0, 1e-3);
            EXPECT_NEAR(getAngleDegree(xyz[4 * r - 1], Cp, N), 125, 1e-3);
        }
        if (r + 1 < t.size()) {
            // Psi is measured with the next residue's N at slot 4r + 4, so only residues that have
            // one are checked.
            EXPECT_NEAR(wrap180(dihedral(N, CA, C, xyz[4 * r + 4]) - t[r].psi), 0, tol);
        }
    }
    // The last residue is fixed in place.
    const std::size_t last = xyz.size() - 4;
    // The last residue's CA, C and O take the same place whatever the torsions, with C exactly at
    // the origin.
    expectNear(xyz[last + 1], 0, -1.3977245501931794, 0.6223070639059743, 1e-15);
    EXPECT_EQ(xyz[last + 2].x, 0.0);
    EXPECT_EQ(xyz[last + 2].y, 0.0);
    EXPECT_EQ(xyz[last + 2].z, 0.0);
    EXPECT_EQ(xyz[last + 3].y, 1.01575);
    EXPECT_EQ(xyz[last + 3].z, 0.71123);
}

TEST(Backbone, TurningBySMinusThetaAboutABondLowersItsDihedralByTheta) {
    // A sanity check that the local dihedral gives +90 for the sign convention used below.
    ASSERT_NEAR(dihedral(pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(0, 1, 1)), 90, 1e-12);
    std::vector<Coordinate> xyz;
    torsion2xyz(torsions({{-60, -40}, {-60, -40}, {-60, -40}}), xyz);
    const double pi = 3.141592653589793, theta = 25.0;
    // Residue 1's psi: the bond CA(1) -> C(1); N(2) onward moves.
    double mtx[4][4];
    // The bond runs from CA(1) at slot 5 to C(1) at slot 6, and the angle is built as pi · theta /
    // 180.
    buildRotationMatrix(mtx, xyz[5], xyz[6], -(pi * theta / 180));
    // The loop starts at slot 7, residue 1's O, so the carbonyl oxygen turns with everything
    // beyond the bond.
    for (std::size_t i = 7; i < xyz.size(); ++i) rotatePoint(mtx, xyz[i]);
    // Psi of residue 1, taken over N(1), CA(1), C(1) and N(2) at slot 8, drops from -40 to -65.
    EXPECT_NEAR(dihedral(xyz[4], xyz[5], xyz[6], xyz[8]), -40 - theta, 1e-9);
    // Phi of residue 1 uses only atoms upstream of the turned bond, so it stays at -60.
    EXPECT_NEAR(dihedral(xyz[2], xyz[4], xyz[5], xyz[6]), -60, 1e-9);
}

TEST(Backbone, CoordinatesMatchAnIndependentEvaluationToTheBit) {
    // Reference values from the extrusion evaluated independently, each angle turned into
    // radians as pi * value / 180. In the second set that grouping matters: -41, 77, -99 and
    // the effective -57 come out one unit in the last place apart as value * (pi / 180) or
    // pi * (value / 180), and the chain tens to hundreds of units apart; only an exact
    // comparison tells them apart (the first residue's phi has no effect).
    struct Case {
        std::vector<Torsion> torsions;
        double ref[12][3];
    } cases[] = {
        {torsions({{-57, -47}, {-120, 130}, {60, 40}}),
         {
             {4.511579602696059, -0.5031033168737077, -3.9600833237191444},
             {4.459845231878604, -1.911614652730521, -4.377599037961101},
             {3.515120805492187, -2.694097882836718, -3.4632053848819533},
             {2.662665722220668, -3.462451482957347, -3.9328321000358244},
             {3.7033493362449303, -2.467519839130311, -2.1764915820800868},
             {2.905961551256938, -3.1144916062254335, -1.1245884244967685},
             {2.1782787487616324, -2.05570502332185, -0.29371616547259494},
             {2.7868098558360037, -1.0820243852255298, 0.17450609170788345},
             {0.8879134771259284, -2.2874256158536146, -0.13988823318055854},
             {-1.7117188964837512e-16, -1.3977245501931794, 0.6223070639059743},
             {0.0, 0.0, 0.0},
             {0.0, 1.01575, 0.71123},
         }},
        {torsions({{-57, -41}, {-99, 77}, {-57, 3}}),
         {
             {-2.0236463463161805, -6.708537503769862, -0.04619115737036639},
             {-0.7473876678511127, -7.034480157143621, -0.6987439692977002},
             {-0.09763348113541138, -5.760707107469423, -1.2430065114307352},
             {1.1235145028809312, -5.572071987217959, -1.1390326303810356},
             {-0.9473564562586277, -4.924511690414327, -1.8097058056281092},
             {-0.5362890755029361, -3.641535224606045, -2.3978341901333504},
             {-0.8087305562015601, -2.503062135865523, -1.4126668612960822},
             {-1.7832689496447507, -1.7505995686202194, -1.5598782059668357},
             {0.0722941764684044, -2.4181023658447605, -0.4333930191549593},
             {-1.7117188964837512e-16, -1.3977245501931794, 0.6223070639059743},
             {0.0, 0.0, 0.0},
             {0.0, 1.01575, 0.71123},
         }},
    };
    // Each case has 3 residues and so 12 points, every component compared exactly.
    for (const Case& c : cases) {
        std::vector<Coordinate> xyz;
        torsion2xyz(c.torsions, xyz);
        ASSERT_EQ(xyz.size(), 12u);
        for (int i = 0; i < 12; ++i) {
            const double got[3] = {xyz[i].x, xyz[i].y, xyz[i].z};
            for (int k = 0; k < 3; ++k) {
#ifdef _WIN32
                // MinGW's sin is the x87 fsin, which reduces its argument with a 66-bit pi: the
                // sine of the trans peptide bond, sin(pi), comes out as 1.2246063538223773e-16,
                // not the correctly rounded 1.2246467991473532e-16. That moves the last CA's x,
                // itself a small multiple of sin(pi), by about 6e-21 A.
                if (i == 9 && k == 0) {
                    EXPECT_NEAR(got[k], c.ref[i][k], 1e-20) << c.torsions[1].phi << ": " << i;
                    continue;
                }
#endif
                // Failures print the second residue's phi to tell the two cases apart.
                EXPECT_EQ(got[k], c.ref[i][k]) << c.torsions[1].phi << ": point " << i << ", axis " << k;
            }
        }
    }
}

TEST(Backbone, EmptyOneResidueAndFirstPhiCases) {
    std::vector<Coordinate> xyz(5);
    // An empty torsion list empties a list that was not empty before.
    torsion2xyz({}, xyz);
    EXPECT_TRUE(xyz.empty());

    // One residue: the unset marker 999 is taken as degrees, and the first phi changes nothing.
    std::vector<Coordinate> a, b;
    // With one residue the only phi has no effect, so 999 and -60 must give identical bits.
    torsion2xyz(torsions({{999, -47}}), a);
    torsion2xyz(torsions({{-60, -47}}), b);
    ASSERT_EQ(a.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].z, b[i].z);
    }
    EXPECT_DOUBLE_EQ(a[0].x, -1.0102540845961105);
    EXPECT_DOUBLE_EQ(a[0].y, -2.240204751841771);
    EXPECT_DOUBLE_EQ(a[0].z, -0.03382843611442765);

    std::vector<Coordinate> c, d;
    // Three residues whose first phi differs by 180 degrees give identical chains, so the first
    // phi is never used.
    torsion2xyz(torsions({{10, 150}, {-60, -40}, {-70, 120}}), c);
    torsion2xyz(torsions({{-170, 150}, {-60, -40}, {-70, 120}}), d);
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].x, d[i].x);
        EXPECT_EQ(c[i].y, d[i].y);
        EXPECT_EQ(c[i].z, d[i].z);
    }
    // 999 as a later phi is a real turn of 999 degrees (= -81).
    std::vector<Coordinate> e, f;
    // 999 - 1080 = -81, so a later phi of 999 acts as a turn of -81 degrees.
    torsion2xyz(torsions({{0, 150}, {999, -40}}), e);
    torsion2xyz(torsions({{0, 150}, {-81, -40}}), f);
    expectNear(e[0], f[0].x, f[0].y, f[0].z, 1e-9);
    EXPECT_NEAR(wrap180(dihedral(e[2], e[4], e[5], e[6])), -81, 1e-9);
}

TEST(Backbone, ExtrudeWritesByIndexAndBondsToThePreviousPoint) {
    std::vector<Coordinate> xyz(3, pt(7, 7, 7));
    int l = -1;
    // l = -1 means an empty chain; the first call writes the new point at index 0, at the origin,
    // and sets l to 0.
    extrude(xyz, 1.5, 0.3, 0.2, l);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(xyz[0].x, 0.0);
    EXPECT_EQ(xyz[1].x, 7.0);  // untouched beyond the newest point
    // The second call moves the existing point, writes the new point at index 1, and leaves index
    // 2 alone.
    extrude(xyz, 1.5, 0.3, 0.2, l);
    EXPECT_EQ(l, 1);
    // The old origin point moved one bond along +z, then was turned.
    EXPECT_DOUBLE_EQ(getDistance(xyz[0], xyz[1]), 1.5);
    EXPECT_DOUBLE_EQ(xyz[0].z, 1.5 * std::cos(0.3));
    EXPECT_EQ(xyz[2].x, 7.0);
}

// The message shows the index the new point would take, l + 1; for l = 2147483647 it prints
// 2147483648, so that sum cannot have overflowed int.
TEST(Backbone, ExtrudeRefusesAListWithoutRoomForTheNewPoint) {
    struct Case {
        std::size_t size;
        int l;
        const char* message;
    } cases[] = {
        {0, -1, "There is no room for point 0 in the list of 0 points"},
        {3, 2, "There is no room for point 3 in the list of 3 points"},
        {3, 7, "There is no room for point 8 in the list of 3 points"},
        {3, -2, "There is no room for point -1 in the list of 3 points"},
        {3, 2147483647, "There is no room for point 2147483648 in the list of 3 points"},
    };
    // After a refusal, l, the size and every coordinate must be exactly as before.
    for (const Case& c : cases) {
        std::vector<Coordinate> xyz(c.size, pt(7, 7, 7));
        int l = c.l;
        // printed returns whatever the call prints, and errFrame builds the expected frame for the
        // given module and function.
        const std::string out = support::printed([&] { extrude(xyz, 1.5, 0.3, 0.2, l); });
        EXPECT_EQ(out, support::errFrame("geometry", "extrude",
                                         std::string(c.message) +
                                             " (the newest point's index should be -1 or more)..nothing is moved"));
        EXPECT_EQ(l, c.l);
        ASSERT_EQ(xyz.size(), c.size);
        for (const Coordinate& p : xyz) EXPECT_TRUE(p.x == 7 && p.y == 7 && p.z == 7);
    }
    // Room for exactly l + 2 points is enough.
    std::vector<Coordinate> xyz(2, pt(7, 7, 7));
    // With l = 0 and two slots the new point goes to index 1 at the origin, and nothing is
    // printed.
    int l = 0;
    EXPECT_EQ(support::printed([&] { extrude(xyz, 1.5, 0.3, 0.2, l); }), "");
    EXPECT_EQ(l, 1);
    EXPECT_EQ(xyz[1].x, 0.0);
}

TEST(Rotation, AnAxisIsWhatTheMatrixReceives) {
    // The axis is p - p1 as the matrix computes it: a direction lost in the addition of p1, or
    // one whose squared length underflows, is none, and the matrix is the identity.
    struct Case {
        Coordinate p1, p;
        bool axis;
    } cases[] = {
        {pt(10, 10, 10), pt(10, 10, 10), false},
        {pt(10, 10, 10), pt(10, 10, 10 - std::ldexp(1.0, -51)), false},
        {pt(10, 10, 10), pt(10, 10, std::nextafter(10.0, 0.0)), true},
        {pt(0, 0, 0), pt(1e-200, 0, 0), false},
        {pt(0, 0, 0), pt(1e-150, 0, 0), true},
        {pt(-3, 4, 0.5), pt(2, 4, 0.5), true},
    };
    // 1e-200 squared underflows to zero, so that axis counts as none, while 1e-150 squared is
    // 1e-300, still a normal double.
    for (const Case& c : cases) {
        // hasRotationAxis must agree with what buildRotationMatrix does for the same points.
        EXPECT_EQ(hasRotationAxis(c.p1, c.p), c.axis) << c.p.x << " " << c.p.z;
        double mtx[4][4];
        buildRotationMatrix(mtx, c.p1, c.p, 1.0);
        bool identity = true;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) identity = identity && mtx[i][j] == (i == j ? 1.0 : 0.0);
        // The matrix is the exact identity only when there is no axis; at an angle of 1 radian a
        // real axis never gives the identity.
        EXPECT_EQ(identity, !c.axis) << c.p.x << " " << c.p.z;
    }
}

// getPoint places a point at distance bc from B with the angle A-B-p in degrees, in the plane of
// A, B and B + z.
TEST(Backbone, GetPointPlacesAtDistanceAndAngle) {
    struct Case {
        Coordinate A, B;
        double bc, angle;
    } cases[] = {
        {pt(1, 0, 0), pt(0, 0, 0), 1.5, 110},
        {pt(-2, 3, 1), pt(0.5, 1, -1), 3.8, 45},
        {pt(0, 0, 5), pt(0, 0, 0), 2.0, 120},   // A on the z axis above B
        {pt(0, 0, -5), pt(0, 0, 0), 2.0, 30},   // and below
        {pt(4, 4, 4), pt(1, 1, 1), 1.0, 179},
        // B - A off the z axis by one unit in the last place: a turning axis so short that it
        // vanishes when B is added to it. A, B and B + z are on one line as the turn sees them.
        {pt(std::nextafter(10.0, 0.0), 10, 5), pt(10, 10, 10), 0.5, 110},
        {pt(std::nextafter(10.0, 0.0), 10, 5), pt(10, 10, 10), 0.1, 35},
        {pt(10, std::nextafter(10.0, 20.0), 15), pt(10, 10, 10), 0.25, 150},
    };
    for (const Case& c : cases) {
        // Distance is checked to 1e-9 and angle to 1e-6, since the angle passes through acos.
        Coordinate p = getPoint(c.A, c.B, c.bc, c.angle);
        EXPECT_NEAR(getDistance(p, c.B), c.bc, 1e-9);
        EXPECT_NEAR(getAngleDegree(c.A, c.B, p), c.angle, 1e-6);
        // In the plane of A, B and B + z.
        Vectors n = Vectors(c.B, c.A).cross(Vectors(0, 0, 1));
        // When B - A lies along z the plane is not defined and the normal is zero, so the plane
        // check is skipped.
        if (n.length() > 0) {
            EXPECT_NEAR(n.dot(Vectors(c.B, p)), 0, 1e-9);
        }
    }
    // Already at the wanted angle: B + (0, 0, BC).
    Coordinate same = getPoint(pt(1, 0, 0), pt(0, 0, 0), 2.0, 90);
    // A at 90 degrees from +z about B already gives the wanted angle, so p is B plus BC along z.
    expectNear(same, 0, 0, 2, 1e-12);
    // A on B: no angle exists.
    Coordinate none = getPoint(pt(1, 1, 1), pt(1, 1, 1), 2.0, 90);
    // With A on B no angle exists, and the result carries NaN.
    EXPECT_TRUE(std::isnan(none.x));
}

// --- helix-axis interpolation

namespace {

// catmullRom works in place through the pointer; the axis is taken by value so the caller's list
// is left unchanged.
std::vector<Coordinate> resampled(std::vector<Coordinate> axis, double step) {
    catmullRom(&axis, step);
    return axis;
}

// Exact equality, for points that must survive resampling unchanged.
bool same(const Coordinate& a, const Coordinate& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// Each segment gives length / step truncated to a count, and t then steps toward 1; a length of 1
// gives 11 points, 0.5 gives 5, and 0.05 still keeps its start point.
TEST(HelixAxisInterpolation, TwoPointAxisGivesOnePointPerStep) {
    struct Case {
        double length;
        std::size_t points;
    } cases[] = {{1.0, 11}, {0.5, 5}, {0.05, 1}, {0.3, 2}};  // 0.3 / 0.1 truncates to 2
    // SCOPED_TRACE labels each failure with the segment length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<Coordinate> axis = resampled({pt(0, 0, 0), pt(c.length, 0, 0)}, 0.1);
        ASSERT_EQ(axis.size(), c.points);
        EXPECT_TRUE(same(axis[0], pt(0, 0, 0)));
        for (std::size_t i = 1; i < axis.size(); ++i) {
            EXPECT_GT(axis[i].x, axis[i - 1].x);
            EXPECT_EQ(axis[i].y, 0.0);
            EXPECT_EQ(axis[i].z, 0.0);
        }
        // The end point is never produced; the last sample falls short of it.
        EXPECT_LT(axis.back().x, c.length);  // the last input point is never among them
    }
    // Ten increments of 0.1 stay just below 1: the eleventh point sits just short of the end.
    std::vector<Coordinate> axis = resampled({pt(0, 0, 0), pt(1, 0, 0)}, 0.1);
    // Midway samples come out exact on a straight two-point axis.
    EXPECT_EQ(axis[5].x, 0.5);
    EXPECT_GT(axis[10].x, 0.9999);
}

TEST(HelixAxisInterpolation, InnerPointsAreKeptExactlyAndTheLastIsDropped) {
    Coordinate a0 = pt(0.25, -0.5, 0), a1 = pt(1.25, -0.5, 0), a2 = pt(1.25, 0.5, 0);
    std::vector<Coordinate> axis = resampled({a0, a1, a2}, 0.1);
    // Each of the two unit segments gives 11 points, so a1 begins the second run at index 11 and
    // a2 is dropped.
    ASSERT_EQ(axis.size(), 22u);
    EXPECT_TRUE(same(axis[0], a0));
    EXPECT_TRUE(same(axis[11], a1));
    for (const Coordinate& p : axis) EXPECT_FALSE(same(p, a2));
    // The last sample stays within half a step of the dropped end point.
    EXPECT_LT(getDistance(axis.back(), a2), 0.05);

    // Every point of a curved axis, worked by hand (t = 0 and t = 0.5 are exact in binary).
    std::vector<Coordinate> curved = resampled({pt(0, 0, 0), pt(1, 0, 0), pt(1, 2, 0), pt(3, 3, 0)}, 1.0);
    // Segments of lengths 1, 2 and about 2.24 give 1, 2 and 2 points; the last segment repeats its
    // end point as the outer neighbour, so its midpoint y is (2·2 + 3·0.5 - 1·0.25 + 0·0.125) / 2
    // = 2.625.
    std::vector<Coordinate> expected = {pt(0, 0, 0), pt(1, 0, 0), pt(0.9375, 0.9375, 0), pt(1, 2, 0), pt(2, 2.625, 0)};
    ASSERT_EQ(curved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(same(curved[i], expected[i])) << i << ": " << curved[i].x << " " << curved[i].y << " " << curved[i].z;
}

// An empty axis stays empty and a single point is left as it is, since there is no segment to
// resample.
TEST(HelixAxisInterpolation, ShortAndBrokenAxesEnd) {
    EXPECT_TRUE(resampled({}, 0.1).empty());
    std::vector<Coordinate> one = resampled({pt(1, 2, 3)}, 0.1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(same(one[0], pt(1, 2, 3)));

    // Counts that are not finite, or below zero, would never end the segment's loop: each such
    // segment keeps its first point (at t = 0; a non-finite neighbour makes it non-finite too).
    const double nan = std::nan("");
    // For the broken axis, the first segment, 0.5 long, gives 5 points, and each of the two
    // segments next to the NaN point keeps only its start: 5 + 1 + 1.
    struct Case {
        const char* name;
        std::vector<Coordinate> axis;
        double step;
        std::size_t points;
    } cases[] = {
        {"NaN point", {pt(0, 0, 0), pt(nan, 0, 0)}, 0.1, 1},
        {"infinite point", {pt(0, 0, 0), pt(0, std::numeric_limits<double>::infinity(), 0)}, 0.1, 1},
        {"zero step", {pt(0, 0, 0), pt(1, 0, 0)}, 0.0, 1},
        {"negative step", {pt(0, 0, 0), pt(1, 0, 0)}, -0.1, 1},
        {"NaN step", {pt(0, 0, 0), pt(1, 0, 0)}, nan, 1},
        {"count beyond int", {pt(0, 0, 0), pt(1, 0, 0)}, 1e-300, 1},
        {"broken middle segment", {pt(0, 0, 0), pt(0.5, 0, 0), pt(nan, 0, 0), pt(1, 0, 0)}, 0.1, 5 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Coordinate> axis = resampled(c.axis, c.step);
        ASSERT_EQ(axis.size(), c.points);
        bool finite = true;
        // At t = 0 the cubic still multiplies its neighbours by zero, and zero times a non-finite
        // value is NaN, so the start-point check is done only for fully finite axes.
        for (const Coordinate& p : c.axis) finite = finite && std::isfinite(p.x + p.y + p.z);
        if (finite) {
            EXPECT_TRUE(same(axis[0], c.axis[0]));
        }
    }
}

TEST(HelixAxisInterpolation, PointFileLayout) {
    std::string dir = support::scratchDir("geometry_pnts");
    std::vector<Coordinate> axis = {pt(1.5, -2.25, 10), pt(-123.4567, 0.0004, -0.0004)};
    // Each point becomes one ATOM line numbered from 0, with its index also as the residue number.
    EXPECT_TRUE(printAsPnts(&axis, dir + "/axis.pdb"));
    // Text mode: the C runtime ends Windows lines with CR LF.
#ifdef _WIN32
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    // The expected line is built field by field: record name, a 5-column serial, atom name,
    // residue name, chain, a 4-column residue number, four spaces, then x, y and z in 9 columns
    // with three decimals each.
    const std::string first = std::string("ATOM  ") + "    0" + " CA " + "GLY " + "A" + "   0" + "    " +
                              "    1.500" + "   -2.250" + "   10.000";
    ASSERT_EQ(first.size(), 55u);
    // -123.4567 rounds to -123.457, 0.0004 to 0.000, and -0.0004 to -0.000 with its sign kept.
    EXPECT_EQ(support::readFile(dir + "/axis.pdb"),
              first + eol + "ATOM      1 CA GLY A   1     -123.457    0.000   -0.000" + eol);

    // An empty list still creates the file, which is left empty, and counts as written.
    std::vector<Coordinate> none;
    EXPECT_TRUE(printAsPnts(&none, dir + "/empty.pdb"));
    EXPECT_TRUE(support::exists(dir + "/empty.pdb"));
    EXPECT_EQ(support::readFile(dir + "/empty.pdb"), "");
    EXPECT_FALSE(printAsPnts(&axis, dir + "/no_such_folder/axis.pdb"));  // silently not written
    EXPECT_FALSE(support::exists(dir + "/no_such_folder/axis.pdb"));
}

// Numbers are checked against their columns after rounding to three decimals, so -9999.9996 is
// refused as -10000.000; a refusal prints a frame, returns false and leaves the old file in place.
TEST(HelixAxisInterpolation, PointFileNumbersPastTheirColumnsAreRefused) {
    const std::string dir = support::scratchDir("geometry_pnts_wide");
    const std::string file = dir + "/axis.pdb";
    support::CountedKeys noKey;
    auto line = [](std::size_t n) {
        std::vector<Coordinate> axis;
        for (std::size_t j = 0; j < n; ++j) axis.push_back(pt(0.001 * static_cast<double>(j), 0, 0));
        return axis;
    };
    // Shared message tail for the three coordinate cases, giving the range that fits 9 columns.
    const std::string coordinates = " does not fit the 9 columns of the point file (-9999.999 to 99999.999)";
    struct Case {
        const char* what;
        std::vector<Coordinate> axis;
        std::string refusal;  // "" when every number fits
    } cases[] = {
        {"10,000 points: the last numbered 9999", line(10000), ""},
        {"10,001 points", line(10001),
         "The point number (10000) does not fit the 4 columns of the point file (0 to 9999)"},
        {"x, y and z just fit", {pt(-9999.9994, 99999.9994, -0.0004)}, ""},
        {"x rounds past", {pt(0, 0, 0), pt(-9999.9996, 0, 0)}, "The x coordinate (-10000.000) of point 1" + coordinates},
        {"y rounds past", {pt(0, 99999.9996, 0)}, "The y coordinate (100000.000) of point 0" + coordinates},
        {"z far out", {pt(0, 0, 1e20)}, "The z coordinate (100000000000000000000.000) of point 0" + coordinates},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is pre-filled each time, so a refused write can be seen to leave the old
        // content.
        support::writeFile(file, "an older file\n");
        std::vector<Coordinate> axis = c.axis;
        bool written = false;
        const std::string out = support::printed([&] { written = printAsPnts(&axis, file); });
        if (c.refusal.empty()) {
            EXPECT_TRUE(written);
            EXPECT_EQ(out, "");
            // pointColumnsRefusal gives the same text as the printed frame, or an empty string
            // when every number fits.
            EXPECT_EQ(pointColumnsRefusal(c.axis, file), "");
            const std::string text = support::readFile(file);
            std::size_t lines = 0;
            // Each line must be 55 characters once a trailing CR is removed, and there is one line
            // per point.
            for (std::size_t at = 0; at < text.size(); ++lines) {
                const std::size_t end = text.find('\n', at);
                ASSERT_NE(end, std::string::npos);
                std::size_t width = end - at;
                if (width > 0 && text[end - 1] == '\r') --width;
                EXPECT_EQ(width, 55u) << text.substr(at, end - at);
                at = end + 1;
            }
            EXPECT_EQ(lines, c.axis.size());
            continue;
        }
        EXPECT_FALSE(written);
        // A plain report: no bell, no wait for a key.
        EXPECT_EQ(out, support::errFrame("geometry", "printAsPnts", c.refusal + "..nothing is written to " + file));
        // The refusal names the file and says nothing is written, and the file keeps its old text.
        EXPECT_EQ(pointColumnsRefusal(c.axis, file), c.refusal + "..nothing is written to " + file);
        EXPECT_EQ(support::readFile(file), "an older file\n");
    }
    // No key was read during any of the refusals.
    EXPECT_EQ(support::keysRead(), 0);
}
