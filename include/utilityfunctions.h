// Small utilities shared across the library.
#ifndef QUORVANEL_UTILITYFUNCTIONS_H
#define QUORVANEL_UTILITYFUNCTIONS_H

#include <string>
#include <vector>

// --- residue codes, atomic radii and the error report

// --- rounding
#include <cmath>
#include <cstdint>

namespace util {

// t rounded half away from zero to `places` decimals: the scaled value plus or minus one half,
// truncated toward zero. Truncation goes through 64 bits so that values past the 32-bit range
// still round as the formula says; beyond 2^63 a double is already whole. Non-finite values
// come back unchanged.
template <class T>
T round(const T& t, short places) {
    if (!std::isfinite(t)) return t;
    T off = std::pow(T(10.0), places);
    T h = t < 0 ? T(-0.5) : T(0.5);
    T scaled = t * off;
    T shifted = scaled + h;
    if (!std::isfinite(shifted)) return t;
    // 2^63: every double at or beyond it is an integer and cannot be held by int64_t.
    const T limit = T(9223372036854775808.0);
    if (shifted >= limit || shifted <= -limit) return shifted / off;
    return T(static_cast<std::int64_t>(shifted)) / off;
}

}  // namespace util

// --- combinatorics, statistics and random wrappers

#endif
