// Points, vectors and the geometry routines built on them.
#ifndef QUORVANEL_GEOMETRY_H
#define QUORVANEL_GEOMETRY_H

#include <string>
#include <vector>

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

// --- helix-axis interpolation
// Used by the Windows build of the command; compiled everywhere so every build tests it.
// Replaces the axis by Catmull-Rom points about stepSize apart along each segment: the result
// starts at the first point, passes through every inner point and stops short of the last one.
// An empty axis stays empty; a segment whose point count is not a finite, non-negative number
// (non-finite points, a step of zero or below) contributes its first point only.
void catmullRom(std::vector<Coordinate>* helixAxis, double stepSize);
// One "ATOM" line of 55 columns per point (not the standard PDB columns); no file, no report.
void printAsPnts(std::vector<Coordinate>* helixAxis, std::string outputFileName);

#endif
