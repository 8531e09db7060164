#include "geometry.h"

#include <cmath>
#include <cstdio>
#include <fstream>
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

// --- helix-axis interpolation

void catmullRom(std::vector<Coordinate>* helixAxis, double stepSize) {
    std::vector<Coordinate>& axis = *helixAxis;
    if (axis.empty()) return;

    std::vector<Coordinate> tempAxis;
    tempAxis.push_back(axis[0]);

    // The end points are repeated so every input segment has four control points.
    Coordinate first = axis.front();
    Coordinate last = axis.back();
    axis.insert(axis.begin(), first);
    axis.push_back(last);

    Coordinate p0, p1, p2, p3;
    for (std::size_t i = 1; i < axis.size() - 2; ++i) {
        p0 = axis[i - 1];
        p1 = axis[i];
        p2 = axis[i + 1];
        p3 = axis[i + 2];
        double approxDistance = getDistance(p1, p2);
        // A count that is NaN, infinite, negative or beyond int would never end the loop (or
        // cannot be converted): such a segment keeps its first point only, as a count of 0 does.
        double count = approxDistance / stepSize;
        int numInterpPoints = (count >= 0.0 && count <= 2147483647.0) ? static_cast<int>(count) : 0;
        double step = 1.0 / numInterpPoints;
        for (double t = 0.0; t < 1.0; t += step) {
            double t2 = t * t;
            double t3 = t2 * t;
            Coordinate p;
            p.x = 0.5 * (2 * p1.x + (p2.x - p0.x) * t + (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) * t2 +
                         (3 * p1.x - p0.x - 3 * p2.x + p3.x) * t3);
            p.y = 0.5 * (2 * p1.y + (p2.y - p0.y) * t + (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) * t2 +
                         (3 * p1.y - p0.y - 3 * p2.y + p3.y) * t3);
            p.z = 0.5 * (2 * p1.z + (p2.z - p0.z) * t + (2 * p0.z - 5 * p1.z + 4 * p2.z - p3.z) * t2 +
                         (3 * p1.z - p0.z - 3 * p2.z + p3.z) * t3);
            tempAxis.push_back(p);
        }
    }

    axis.clear();
    for (std::size_t i = 1; i < tempAxis.size(); ++i) axis.push_back(tempAxis[i]);
    if (tempAxis.size() == 1 && axis.empty()) axis.push_back(tempAxis[0]);
}

void printAsPnts(std::vector<Coordinate>* helixAxis, std::string outputFileName) {
    std::ofstream out(outputFileName.c_str());
    if (!out) return;
    const std::vector<Coordinate>& axis = *helixAxis;
    for (std::size_t j = 0; j < axis.size(); ++j) {
        char line[160];
        std::snprintf(line, sizeof line, "ATOM  %5d CA GLY A%4d    %9.3f%9.3f%9.3f", static_cast<int>(j),
                      static_cast<int>(j), axis[j].x, axis[j].y, axis[j].z);
        out << line << '\n';
    }
}
