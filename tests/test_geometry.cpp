#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry.h"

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
