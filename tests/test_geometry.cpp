#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry.h"
#include "support.h"

namespace {

Coordinate pt(double x, double y, double z) {
    Coordinate c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

}  // namespace

TEST(Coordinate, ToleranceEquality) {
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

TEST(Coordinate, DefaultsAndAssignmentCopy) {
    Coordinate c;
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, 0.0);
    Torsion t;
    EXPECT_EQ(t.phi, 999.0);
    EXPECT_EQ(t.psi, 999.0);

    Coordinate a, b = pt(1, 2, 3);
    Coordinate copy = (a = b);
    copy.x = 42;
    EXPECT_EQ(copy.x, 42.0);
    EXPECT_EQ(a.x, 1.0);
    EXPECT_EQ(a.z, 3.0);
    Coordinate chain1, chain2;
    chain1 = chain2 = b;
    EXPECT_EQ(chain1.y, 2.0);
}

TEST(Vectors, ConstructionArithmeticAndProducts) {
    Vectors v(pt(1, 2, 3), pt(4, 6, 3));
    EXPECT_EQ(v.getX(), 3.0);
    EXPECT_EQ(v.getY(), 4.0);
    EXPECT_EQ(v.getZ(), 0.0);
    EXPECT_EQ(v.length(), 5.0);

    Vectors x(1, 0, 0), y(0, 1, 0);
    Vectors z = x.cross(y);
    EXPECT_EQ(z.getZ(), 1.0);
    EXPECT_EQ(y.cross(x).getZ(), -1.0);
    EXPECT_EQ(Vectors().length(), 0.0);

    Vectors w(1, 2, 3);
    w += Vectors(1, 1, 1);
    w -= pt(0, 1, 0);
    w += 0.5;
    EXPECT_EQ(w.getX(), 2.5);
    EXPECT_EQ(w.getY(), 2.5);
    EXPECT_EQ(w.getZ(), 4.5);
    Vectors m = w.mul(2);
    EXPECT_EQ(m.getZ(), 9.0);
    EXPECT_EQ(w.getZ(), 4.5);
    EXPECT_EQ(Vectors(1, 2, 3).dot(Vectors(4, 5, 6)), 32.0);
    EXPECT_EQ(Vectors(1, 1, 1).getDistance(Vectors(4, 5, 1)), 5.0);
    Coordinate c = Vectors(7, 8, 9).getCoordinates();
    EXPECT_EQ(c.y, 8.0);
}

TEST(Vectors, AnglesAndDegenerateCases) {
    EXPECT_EQ(Vectors(1, 0, 0).getAngleDegree(Vectors(0, 1, 0)), 90.0);
    EXPECT_EQ(Vectors(1, 0, 0).getAngleDegree(Vectors(-1, 0, 0)), 180.0);
    EXPECT_TRUE(std::isnan(Vectors(1, 0, 0).getAngleDegree(Vectors(0, 0, 0))));
    EXPECT_DOUBLE_EQ(Vectors(1, 0, 0).getAngleRadian(Vectors(0, 1, 0)), std::acos(0.0));

    // (1, 1, 1) with itself: the computed cosine is 1.0000000000000002, and it is not clamped.
    EXPECT_TRUE(std::isnan(Vectors(1, 1, 1).getAngleDegree(Vectors(1, 1, 1))));
    EXPECT_TRUE(std::isnan(Vectors(1, 1, 1).getAngleDegree(Vectors(2, 2, 2))));

    Vectors u = Vectors(0, 0, 0).unit();
    EXPECT_TRUE(std::isnan(u.getX()) && std::isnan(u.getY()) && std::isnan(u.getZ()));
    Vectors d(1, 0, -1);
    d.divide(0);
    EXPECT_EQ(d.getX(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(d.getY()));
    EXPECT_EQ(d.getZ(), -std::numeric_limits<double>::infinity());
}

TEST(Vectors, DegreesUseTheFixedGrouping) {
    // 180*acos(c)/pi as written; a different grouping changes the last bit for some cosines.
    for (double c = -1.0; c <= 1.0; c += 0.0123) {
        Vectors a(1, 0, 0), b(c, std::sqrt(1 - c * c), 0);
        double cosine = a.dot(b) / (b.length() * a.length());
        EXPECT_EQ(a.getAngleDegree(b), 180 * std::acos(cosine) / 3.141592653589793);
    }
}

TEST(Geometry, DistancesAnglesAndProjections) {
    EXPECT_EQ(getDistance(pt(1, 2, 3), pt(4, 6, 3)), 5.0);
    Coordinate c = triangleCenter(pt(0, 0, 0), pt(3, 0, 0), pt(0, 3, 6));
    EXPECT_EQ(c.x, 1.0);
    EXPECT_EQ(c.z, 2.0);
    Coordinate on = pointOnLine(pt(0, 0, 0), pt(2, 0, 0), -1.5);
    EXPECT_EQ(on.x, -1.5);
    EXPECT_EQ(getAngleDegree(pt(1, 0, 0), pt(0, 0, 0), pt(0, 1, 0)), 90.0);
    EXPECT_EQ(getAngleDegree(pt(1, 0, 0), pt(0, 0, 0), pt(-1, 0, 0)), 180.0);
    EXPECT_TRUE(std::isnan(getAngleDegree(pt(1, 0, 0), pt(1, 0, 0), pt(-1, 0, 0))));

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
        EXPECT_EQ(linePointIntersection(pt(0, 0, 0), pt(2, 0, 0), k.p, foot), k.e);
        EXPECT_EQ(foot.x, k.projX);
        EXPECT_EQ(foot.y, 0.0);
        EXPECT_DOUBLE_EQ(getDistLineSegPoint(pt(0, 0, 0), pt(2, 0, 0), k.p), k.segDist);
        EXPECT_DOUBLE_EQ(getDistInfLinePoint(pt(0, 0, 0), pt(2, 0, 0), k.p), k.lineDist);
    }
}

// --- helix-axis interpolation

namespace {

std::vector<Coordinate> resampled(std::vector<Coordinate> axis, double step) {
    catmullRom(&axis, step);
    return axis;
}

bool same(const Coordinate& a, const Coordinate& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

TEST(HelixAxisInterpolation, TwoPointAxisGivesOnePointPerStep) {
    struct Case {
        double length;
        std::size_t points;
    } cases[] = {{1.0, 11}, {0.5, 5}, {0.05, 1}, {0.3, 2}};  // 0.3 / 0.1 truncates to 2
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
        EXPECT_LT(axis.back().x, c.length);  // the last input point is never among them
    }
    // Ten increments of 0.1 stay just below 1: the eleventh point sits just short of the end.
    std::vector<Coordinate> axis = resampled({pt(0, 0, 0), pt(1, 0, 0)}, 0.1);
    EXPECT_EQ(axis[5].x, 0.5);
    EXPECT_GT(axis[10].x, 0.9999);
}

TEST(HelixAxisInterpolation, InnerPointsAreKeptExactlyAndTheLastIsDropped) {
    Coordinate a0 = pt(0.25, -0.5, 0), a1 = pt(1.25, -0.5, 0), a2 = pt(1.25, 0.5, 0);
    std::vector<Coordinate> axis = resampled({a0, a1, a2}, 0.1);
    ASSERT_EQ(axis.size(), 22u);
    EXPECT_TRUE(same(axis[0], a0));
    EXPECT_TRUE(same(axis[11], a1));
    for (const Coordinate& p : axis) EXPECT_FALSE(same(p, a2));
    EXPECT_LT(getDistance(axis.back(), a2), 0.05);

    // Every point of a curved axis, worked by hand (t = 0 and t = 0.5 are exact in binary).
    std::vector<Coordinate> curved = resampled({pt(0, 0, 0), pt(1, 0, 0), pt(1, 2, 0), pt(3, 3, 0)}, 1.0);
    std::vector<Coordinate> expected = {pt(0, 0, 0), pt(1, 0, 0), pt(0.9375, 0.9375, 0), pt(1, 2, 0), pt(2, 2.625, 0)};
    ASSERT_EQ(curved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(same(curved[i], expected[i])) << i << ": " << curved[i].x << " " << curved[i].y << " " << curved[i].z;
}

TEST(HelixAxisInterpolation, ShortAndBrokenAxesEnd) {
    EXPECT_TRUE(resampled({}, 0.1).empty());
    std::vector<Coordinate> one = resampled({pt(1, 2, 3)}, 0.1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(same(one[0], pt(1, 2, 3)));

    // Counts that are not finite, or below zero, would never end the segment's loop: each such
    // segment keeps its first point (at t = 0; a non-finite neighbour makes it non-finite too).
    const double nan = std::nan("");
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
        for (const Coordinate& p : c.axis) finite = finite && std::isfinite(p.x + p.y + p.z);
        if (finite) {
            EXPECT_TRUE(same(axis[0], c.axis[0]));
        }
    }
}

TEST(HelixAxisInterpolation, PointFileLayout) {
    std::string dir = support::scratchDir("geometry_pnts");
    std::vector<Coordinate> axis = {pt(1.5, -2.25, 10), pt(-123.4567, 0.0004, -0.0004)};
    printAsPnts(&axis, dir + "/axis.pdb");
    // Text mode: the C runtime ends Windows lines with CR LF.
#ifdef _WIN32
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    const std::string first = std::string("ATOM  ") + "    0" + " CA " + "GLY " + "A" + "   0" + "    " +
                              "    1.500" + "   -2.250" + "   10.000";
    ASSERT_EQ(first.size(), 55u);
    EXPECT_EQ(support::readFile(dir + "/axis.pdb"),
              first + eol + "ATOM      1 CA GLY A   1     -123.457    0.000   -0.000" + eol);

    std::vector<Coordinate> none;
    printAsPnts(&none, dir + "/empty.pdb");
    EXPECT_TRUE(support::exists(dir + "/empty.pdb"));
    EXPECT_EQ(support::readFile(dir + "/empty.pdb"), "");
    printAsPnts(&axis, dir + "/no_such_folder/axis.pdb");  // silently not written
    EXPECT_FALSE(support::exists(dir + "/no_such_folder/axis.pdb"));
}
