#include "geometry.h"

#include <cmath>
#include <iostream>

void Vectors::operator+=(Vectors v) { x_ += v.x_; y_ += v.y_; z_ += v.z_; }
void Vectors::operator+=(Coordinate p) { x_ += p.x; y_ += p.y; z_ += p.z; }
void Vectors::operator+=(double num) { x_ += num; y_ += num; z_ += num; }
void Vectors::operator-=(Vectors v) { x_ -= v.x_; y_ -= v.y_; z_ -= v.z_; }
void Vectors::operator-=(Coordinate p) { x_ -= p.x; y_ -= p.y; z_ -= p.z; }
void Vectors::operator-=(double num) { x_ -= num; y_ -= num; z_ -= num; }

void Vectors::set(Coordinate p1, Coordinate p2) {
    x_ = p2.x - p1.x;
    y_ = p2.y - p1.y;
    z_ = p2.z - p1.z;
}

void Vectors::set(Coordinate p) { x_ = p.x; y_ = p.y; z_ = p.z; }

Vectors Vectors::mul(double num) { return Vectors(x_ * num, y_ * num, z_ * num); }

void Vectors::divide(double num) { x_ /= num; y_ /= num; z_ /= num; }

double Vectors::dot(Vectors v) { return x_ * v.x_ + y_ * v.y_ + z_ * v.z_; }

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

Coordinate pointOnLine(Coordinate p1, Coordinate p2, double dist) {
    double distPercantage = dist / getDistance(p1, p2);
    Coordinate c;
    c.x = p1.x + (p2.x - p1.x) * distPercantage;
    c.y = p1.y + (p2.y - p1.y) * distPercantage;
    c.z = p1.z + (p2.z - p1.z) * distPercantage;
    return c;
}

double getAngleDegree(Coordinate p1, Coordinate p2, Coordinate p3) {
    Vectors a(p1, p2), c(p3, p2);
    return a.getAngleDegree(c);
}

double getAngleRadian(Coordinate p1, Coordinate p2, Coordinate p3) {
    Vectors a(p1, p2), c(p3, p2);
    return a.getAngleRadian(c);
}

double getDistInfLinePoint(Coordinate lineP1, Coordinate lineP2, Coordinate p) {
    Vectors d(lineP2, lineP1), w(p, lineP1);
    return d.cross(w).length() / d.length();
}

namespace {

// The line parameter of p's projection: 0 at lineP1, 1 at lineP2.
double projectionParameter(const Coordinate& lineP1, const Coordinate& lineP2, const Coordinate& p) {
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

double linePointIntersection(Coordinate lineP1, Coordinate lineP2, Coordinate p, Coordinate& intersectionPnt) {
    double e = projectionParameter(lineP1, lineP2, p);
    intersectionPnt = along(lineP1, lineP2, e);
    return e;
}

double getDistLineSegPoint(Coordinate lineP1, Coordinate lineP2, Coordinate p) {
    double e = projectionParameter(lineP1, lineP2, p);
    Coordinate newP = e < 0 ? lineP1 : (e > 1.0 ? lineP2 : along(lineP1, lineP2, e));
    return getDistance(newP, p);
}

// --- rotations and backbone chains

void buildRotationMatrix(double mtx[4][4], Coordinate p1, Coordinate p, double angle) {
    const double a = p1.x, b = p1.y, c = p1.z;
    const double u = p.x - p1.x, v = p.y - p1.y, w = p.z - p1.z;
    const double u2 = u * u, v2 = v * v, w2 = w * w;
    const double l2 = u2 + v2 + w2;
    if (l2 == 0.0) {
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

void extrude(std::vector<Coordinate>& XYZlist, double DZ, double theta, double TAU, int& l) {
    const double cos1 = std::cos(theta), sin1 = std::sin(theta);
    const double cos2 = std::cos(TAU), sin2 = std::sin(TAU);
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

Coordinate getPoint(Coordinate A, Coordinate B, double BC, double ABCangle) {
    const double pi = 3.141592653589793;
    Coordinate cPoint = B;
    cPoint.z = B.z + BC;

    Vectors ab(A, B), cb(cPoint, B);
    double angle = ab.getAngleDegree(cb) - ABCangle;

    Vectors normal = ab.cross(cb);
    // A, B and B + z on one line: every plane through that line will do, so turn about x.
    if (normal.getX() == 0.0 && normal.getY() == 0.0 && normal.getZ() == 0.0) normal = Vectors(1.0, 0.0, 0.0);
    normal += B;
    Coordinate abNormal = normal.getCoordinates();

    double mtx[4][4];
    buildRotationMatrix(mtx, B, abNormal, -(pi * angle / 180));
    rotatePoint(mtx, cPoint);
    return cPoint;
}
