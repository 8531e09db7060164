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
