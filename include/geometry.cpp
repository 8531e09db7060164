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
