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

// --- rotations and backbone chains

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Dihedral a-b-c-d in degrees: (1,0,0), (0,0,0), (0,0,1), (0,1,1) is +90.
double dihedral(Coordinate a, Coordinate b, Coordinate c, Coordinate d) {
    Vectors b1(a, b), b2(b, c), b3(c, d);
    double y = b2.length() * b1.dot(b2.cross(b3));
    double x = b1.cross(b2).dot(b2.cross(b3));
    return std::atan2(y, x) * 180.0 / 3.141592653589793;
}

double wrap180(double deg) {
    while (deg > 180) deg -= 360;
    while (deg <= -180) deg += 360;
    return deg;
}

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

void expectNear(const Coordinate& c, double x, double y, double z, double tol) {
    EXPECT_NEAR(c.x, x, tol);
    EXPECT_NEAR(c.y, y, tol);
    EXPECT_NEAR(c.z, z, tol);
}

}  // namespace

TEST(Rotation, MatrixIsStoredTransposedWithTranslationInTheLastRow) {
    // Reference values from the closed form evaluated independently.
    double mtx[4][4];
    buildRotationMatrix(mtx, pt(1.5, -2, 0.25), pt(2, 4, 7), 0.7);
    const double R[4][4] = {
        {0.7655607749474848, -0.4721350204950292, 0.43704144229576786, -0.7018715639852275},
        {0.4893811244069384, 0.8683188107559435, 0.08079949233494366, -1.0176339381822563},
        {-0.41763957539487, 0.15202291047583016, 0.8958047888655487, 0.9565539868275782},
        {0, 0, 0, 1},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(mtx[j][i], R[i][j]) << "row " << i << " column " << j;
    Coordinate v = pt(-1, 0.5, 2);
    rotatePoint(mtx, v);
    EXPECT_DOUBLE_EQ(v.x, -0.8294169645886912);
    EXPECT_DOUBLE_EQ(v.y, -0.9112566725413356);
    EXPECT_DOUBLE_EQ(v.z, 3.2418145951914608);
}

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
    for (const Case& c : cases) {
        double mtx[4][4];
        buildRotationMatrix(mtx, c.p1, c.p, c.angle);
        Coordinate v = c.in;
        rotatePoint(mtx, v);
        expectNear(v, c.out.x, c.out.y, c.out.z, 1e-12);
    }

    double identity[4][4];
    buildRotationMatrix(identity, pt(1, 2, 3), pt(-4, 6, 9), 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(identity[i][j], i == j ? 1.0 : 0.0, 1e-15);
}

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

TEST(Backbone, ChainGeometryGivesBackTheTorsions) {
    const std::vector<Torsion> t = torsions({{-57, -47}, {-120, 130}, {60, 40}, {-75, 145}, {170, -170}});
    std::vector<Coordinate> xyz(3);  // replaced, not appended to
    torsion2xyz(t, xyz);
    ASSERT_EQ(xyz.size(), 4 * t.size());
    EXPECT_EQ(t[0].phi, -57.0);  // the caller's list stays in degrees

    const double tol = 1e-9;
    for (std::size_t r = 0; r < t.size(); ++r) {
        const Coordinate &N = xyz[4 * r], &CA = xyz[4 * r + 1], &C = xyz[4 * r + 2], &O = xyz[4 * r + 3];
        EXPECT_NEAR(getDistance(N, CA), 1.47, tol);
        EXPECT_NEAR(getDistance(CA, C), 1.53, tol);
        EXPECT_NEAR(getDistance(C, O), 1.2399984578216217, tol);
        EXPECT_NEAR(getAngleDegree(N, CA, C), 110, tol);
        EXPECT_NEAR(getAngleDegree(CA, C, O), 121, 1e-3);
        EXPECT_NEAR(wrap180(dihedral(N, CA, C, O) - (t[r].psi + 180)), 0, 1e-3);
        if (r > 0) {
            const Coordinate &Cp = xyz[4 * r - 2], &CAp = xyz[4 * r - 3];
            EXPECT_NEAR(getDistance(Cp, N), 1.32, tol);
            EXPECT_NEAR(getAngleDegree(Cp, N, CA), 123, tol);
            EXPECT_NEAR(getAngleDegree(CAp, Cp, N), 114, tol);
            EXPECT_NEAR(wrap180(dihedral(Cp, N, CA, C) - t[r].phi), 0, tol);
            EXPECT_NEAR(std::fabs(dihedral(CAp, Cp, N, CA)), 180, tol);
            EXPECT_NEAR(dihedral(xyz[4 * r - 1], Cp, N, CA), 0, 1e-3);
            EXPECT_NEAR(getAngleDegree(xyz[4 * r - 1], Cp, N), 125, 1e-3);
        }
        if (r + 1 < t.size()) {
            EXPECT_NEAR(wrap180(dihedral(N, CA, C, xyz[4 * r + 4]) - t[r].psi), 0, tol);
        }
    }
    // The last residue is fixed in place.
    const std::size_t last = xyz.size() - 4;
    expectNear(xyz[last + 1], 0, -1.3977245501931794, 0.6223070639059743, 1e-15);
    EXPECT_EQ(xyz[last + 2].x, 0.0);
    EXPECT_EQ(xyz[last + 2].y, 0.0);
    EXPECT_EQ(xyz[last + 2].z, 0.0);
    EXPECT_EQ(xyz[last + 3].y, 1.01575);
    EXPECT_EQ(xyz[last + 3].z, 0.71123);
}

TEST(Backbone, TurningBySMinusThetaAboutABondLowersItsDihedralByTheta) {
    ASSERT_NEAR(dihedral(pt(1, 0, 0), pt(0, 0, 0), pt(0, 0, 1), pt(0, 1, 1)), 90, 1e-12);
    std::vector<Coordinate> xyz;
    torsion2xyz(torsions({{-60, -40}, {-60, -40}, {-60, -40}}), xyz);
    const double pi = 3.141592653589793, theta = 25.0;
    // Residue 1's psi: the bond CA(1) -> C(1); N(2) onward moves.
    double mtx[4][4];
    buildRotationMatrix(mtx, xyz[5], xyz[6], -(pi * theta / 180));
    for (std::size_t i = 7; i < xyz.size(); ++i) rotatePoint(mtx, xyz[i]);
    EXPECT_NEAR(dihedral(xyz[4], xyz[5], xyz[6], xyz[8]), -40 - theta, 1e-9);
    EXPECT_NEAR(dihedral(xyz[2], xyz[4], xyz[5], xyz[6]), -60, 1e-9);
}

TEST(Backbone, CoordinatesMatchAnIndependentEvaluation) {
    std::vector<Coordinate> xyz;
    torsion2xyz(torsions({{-57, -47}, {-120, 130}, {60, 40}}), xyz);
    const double ref[12][3] = {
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
    };
    ASSERT_EQ(xyz.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(xyz[i].x, ref[i][0]) << i;
        EXPECT_DOUBLE_EQ(xyz[i].y, ref[i][1]) << i;
        EXPECT_DOUBLE_EQ(xyz[i].z, ref[i][2]) << i;
    }
}

TEST(Backbone, EmptyOneResidueAndFirstPhiCases) {
    std::vector<Coordinate> xyz(5);
    torsion2xyz({}, xyz);
    EXPECT_TRUE(xyz.empty());

    // One residue: the unset marker 999 is taken as degrees, and the first phi changes nothing.
    std::vector<Coordinate> a, b;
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
    torsion2xyz(torsions({{10, 150}, {-60, -40}, {-70, 120}}), c);
    torsion2xyz(torsions({{-170, 150}, {-60, -40}, {-70, 120}}), d);
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].x, d[i].x);
        EXPECT_EQ(c[i].y, d[i].y);
        EXPECT_EQ(c[i].z, d[i].z);
    }
    // 999 as a later phi is a real turn of 999 degrees (= -81).
    std::vector<Coordinate> e, f;
    torsion2xyz(torsions({{0, 150}, {999, -40}}), e);
    torsion2xyz(torsions({{0, 150}, {-81, -40}}), f);
    expectNear(e[0], f[0].x, f[0].y, f[0].z, 1e-9);
    EXPECT_NEAR(wrap180(dihedral(e[2], e[4], e[5], e[6])), -81, 1e-9);
}

TEST(Backbone, ExtrudeWritesByIndexAndBondsToThePreviousPoint) {
    std::vector<Coordinate> xyz(3, pt(7, 7, 7));
    int l = -1;
    extrude(xyz, 1.5, 0.3, 0.2, l);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(xyz[0].x, 0.0);
    EXPECT_EQ(xyz[1].x, 7.0);  // untouched beyond the newest point
    extrude(xyz, 1.5, 0.3, 0.2, l);
    EXPECT_EQ(l, 1);
    // The old origin point moved one bond along +z, then was turned.
    EXPECT_DOUBLE_EQ(getDistance(xyz[0], xyz[1]), 1.5);
    EXPECT_DOUBLE_EQ(xyz[0].z, 1.5 * std::cos(0.3));
    EXPECT_EQ(xyz[2].x, 7.0);
}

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
    };
    for (const Case& c : cases) {
        Coordinate p = getPoint(c.A, c.B, c.bc, c.angle);
        EXPECT_NEAR(getDistance(p, c.B), c.bc, 1e-9);
        EXPECT_NEAR(getAngleDegree(c.A, c.B, p), c.angle, 1e-6);
        // In the plane of A, B and B + z.
        Vectors n = Vectors(c.B, c.A).cross(Vectors(0, 0, 1));
        if (n.length() > 0) {
            EXPECT_NEAR(n.dot(Vectors(c.B, p)), 0, 1e-9);
        }
    }
    // Already at the wanted angle: B + (0, 0, BC).
    Coordinate same = getPoint(pt(1, 0, 0), pt(0, 0, 0), 2.0, 90);
    expectNear(same, 0, 0, 2, 1e-12);
    // A on B: no angle exists.
    Coordinate none = getPoint(pt(1, 1, 1), pt(1, 1, 1), 2.0, 90);
    EXPECT_TRUE(std::isnan(none.x));
}
