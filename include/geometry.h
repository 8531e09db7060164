// Points, vectors and the geometry routines built on them.
#ifndef QUORVANEL_GEOMETRY_H
#define QUORVANEL_GEOMETRY_H

#include <string>
#include <vector>

#include "Matrix.h"

// A point or displacement in Å.
struct Coordinate {
    double x;
    double y;
    double z;

    Coordinate() : x(0.0), y(0.0), z(0.0) {}
    Coordinate(const Coordinate&) = default;
    // Returns a copy, not a reference: callers only ever chain it.
    Coordinate operator=(const Coordinate& c) {
        x = c.x;
        y = c.y;
        z = c.z;
        return *this;
    }
};

// Tolerant per-axis equality; defined with the detection command, its only user.
bool operator==(const Coordinate& c1, const Coordinate& c2);

// A residue's backbone torsions in degrees; 999 marks "not yet known".
struct Torsion {
    double phi;
    double psi;
    Torsion() : phi(999.0), psi(999.0) {}
};

class Vectors {
public:
    Vectors() : x_(0.0), y_(0.0), z_(0.0) {}
    explicit Vectors(Coordinate p) : x_(p.x), y_(p.y), z_(p.z) {}
    Vectors(double xPrime, double yPrime, double zPrime) : x_(xPrime), y_(yPrime), z_(zPrime) {}
    // The vector from p1 to p2.
    Vectors(Coordinate p1, Coordinate p2) : x_(p2.x - p1.x), y_(p2.y - p1.y), z_(p2.z - p1.z) {}

    void operator+=(Vectors v);
    void operator+=(Coordinate p);
    void operator+=(double num);
    void operator-=(Vectors v);
    void operator-=(Coordinate p);
    void operator-=(double num);

    void set(Coordinate p1, Coordinate p2);
    void set(Coordinate p);

    Vectors mul(double num);
    void divide(double num);
    double dot(Vectors v);
    Vectors cross(Vectors v);
    Vectors getDiff(Vectors v);
    double getDistance(Vectors v);
    double length();
    Vectors unit();
    double getAngleRadian(Vectors v);
    double getAngleDegree(Vectors v);
    Coordinate getCoordinates();
    double getX() { return x_; }
    double getY() { return y_; }
    double getZ() { return z_; }
    void print();

private:
    double x_;
    double y_;
    double z_;
};

// --- distances, angles and line geometry
double getDistance(Coordinate p1, Coordinate p2);
Coordinate triangleCenter(Coordinate p1, Coordinate p2, Coordinate p3);
Coordinate pointOnLine(Coordinate p1, Coordinate p2, double dist);
// Angles at the middle point p2.
double getAngleDegree(Coordinate p1, Coordinate p2, Coordinate p3);
double getAngleRadian(Coordinate p1, Coordinate p2, Coordinate p3);
double getDistInfLinePoint(Coordinate lineP1, Coordinate lineP2, Coordinate p);
double getDistLineSegPoint(Coordinate lineP1, Coordinate lineP2, Coordinate p);
// Projects p onto the line; returns the line parameter (0 at lineP1, 1 at lineP2).
double linePointIntersection(Coordinate lineP1, Coordinate lineP2, Coordinate p, Coordinate& intersectionPnt);
// Signed dihedral p1-p2-p3-p4 in degrees, -180 to 180; NaN when three consecutive points are
// collinear. A cosine outside [-1, 1] beyond the rounding windows ends the run with status 1.
double getTorsionAngle(Coordinate p1, Coordinate p2, Coordinate p3, Coordinate p4);
// Shortest distance between the closed segments l1P1-l1P2 and l2P1-l2P2.
double getDistLines(Coordinate l1P1, Coordinate l1P2, Coordinate l2P1, Coordinate l2P2);
// Foot of the perpendicular from p1 onto the line through p2 and p3.
Coordinate pointLineIntersection(Coordinate p1, Coordinate p2, Coordinate p3);
// Solves A x = b (A N x N, b and x N x 1) by Gaussian elimination with scaled partial
// pivoting; returns the determinant of A. No test for a zero pivot.
double ge(Matrix A, Matrix b, Matrix& x);

// --- clustering and nearest/farthest searches
// Greedy clustering with a running-mean centroid: appends one cluster per seed to clusters,
// each holding its members in joining order and then its centroid.
void peakClustering(std::vector<Coordinate> pnts, std::vector<std::vector<Coordinate>>& clusters, Coordinate sPnt, double r);
// Index of the point nearest to point at a positive distance below 999, lowest index on ties; -1 if none.
int findClosestPointInSet(std::vector<Coordinate> set, Coordinate point);
// {i, j} of the nearest pair between the sets at a positive distance below 999; {-1, -1} if none.
std::vector<int> findClosestPointBtwSets(std::vector<Coordinate> set1, std::vector<Coordinate> set2);
// {i, j}, i < j, of the farthest pair of distinct points; {-1, -1} if none.
std::vector<int> findFarestPointInOneSet(std::vector<Coordinate> set);
// Index of the point most nearly equidistant from set[twoPoints[0]] and set[twoPoints[1]],
// highest index on exact ties; -1 for an empty set or bad indices.
int findMiddlePointBtwTwoPointsInOneSet(std::vector<int> twoPoints, std::vector<Coordinate> set);

// --- rotations and backbone chains
// Fills mtx with the right-handed rotation by angle (radians) about the axis through p1 along
// p - p1, stored transposed: mtx[j][i] is the entry of row i, column j of the homogeneous matrix.
void buildRotationMatrix(double mtx[4][4], Coordinate p1, Coordinate p, double angle);
// Whether buildRotationMatrix gets an axis from p1 and p: p - p1, as it computes it, of non-zero
// squared length. Without one it builds the identity, so callers that need a turn test the axis
// they hand over, base point added, not the direction they added it to.
bool hasRotationAxis(Coordinate p1, Coordinate p);
void rotatePoint(double mtrx[4][4], Coordinate& v);
// Backbone N, CA, C, O per residue from (phi, psi) in degrees; the last residue's C ends at the origin.
void torsion2xyz(std::vector<Torsion> torsions, std::vector<Coordinate>& XYZlist);
// Moves points 0..l one bond of length DZ along the chain and places point l + 1 at the origin.
// A list without room for point l + 1 (or l below -1) is reported and left as it was.
void extrude(std::vector<Coordinate>& XYZlist, double DZ, double theta, double TAU, int& l);
// A point at distance BC from B making the angle A-B-point (degrees) in the plane of A, B and B + z.
Coordinate getPoint(Coordinate A, Coordinate B, double BC, double ABCangle);

// --- helix-axis interpolation
// Used by the Windows build of the command; compiled everywhere so every build tests it.
// Replaces the axis by Catmull-Rom points about stepSize apart along each segment: the result
// starts at the first point, passes through every inner point and stops short of the last one.
// An empty axis stays empty; a segment whose point count is not a finite, non-negative number
// (non-finite points, a step of zero or below) contributes its first point only.
void catmullRom(std::vector<Coordinate>* helixAxis, double stepSize);
// One "ATOM" line of 55 columns per point (not the standard PDB columns). False when the file
// cannot be opened or written whole, which it does not report itself; and false when a number
// does not fit its columns (more than 10,000 points, a coordinate outside -9999.999 to 99999.999
// as rounded), reported with the number and the file (no wait for a key) before the file is
// touched.
[[nodiscard]] bool printAsPnts(std::vector<Coordinate>* helixAxis, std::string outputFileName);
// What printAsPnts refuses for its columns: the message naming the first number they cannot
// hold, or "" when all fit.
std::string pointColumnsRefusal(const std::vector<Coordinate>& helixAxis, const std::string& outputFileName);

#endif
