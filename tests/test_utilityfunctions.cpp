#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utilityfunctions.h"

// --- rounding

TEST(Rounding, HalfAwayFromZeroAsTheScaledDoubleSays) {
    struct Case {
        double t;
        short places;
        double expected;
    } cases[] = {
        {2.5, 0, 3.0},
        {-2.5, 0, -3.0},
        {0.0, 0, 0.0},
        {2.4999999999999996, 0, 2.0},
        {1.7320508075688772, 3, 1.732},
        {1.5588457268119895, 3, 1.559},
        {-1.5588457268119895, 3, -1.559},
        {0.0005, 3, 0.001},
        {1.0045, 3, 1.005},
        {4.0005, 3, 4.0},  // 4000.4999999999995 once scaled: rounds down
        {2.0005, 3, 2.001},
        {1234.5678, 2, 1234.57},
        {1234.5678, -2, 1200.0},
        {9998.9996, 3, 9999.0},
    };
    for (const Case& c : cases) EXPECT_EQ(util::round<double>(c.t, c.places), c.expected) << c.t << " to " << c.places;
}

TEST(Rounding, NegativeValuesThatRoundToZeroGivePositiveZero) {
    double z = util::round<double>(-0.0001, 3);
    EXPECT_EQ(z, 0.0);
    EXPECT_FALSE(std::signbit(z));
    EXPECT_FALSE(std::signbit(util::round<double>(-0.4, 0)));
}

TEST(Rounding, BeyondTheInt32RangeStillFollowsTheFormula) {
    struct Case {
        double t;
        short places;
        double expected;
    } cases[] = {
        {3000000.0, 3, 3000000.0},         // 3e9 once scaled
        {5000000000.5, 0, 5000000001.0},
        {-5000000000.5, 0, -5000000001.0},
        {-2147483648.4, 0, -2147483648.0},
        {2147483647.5, 0, 2147483648.0},
        {123456789.1234567, 3, 123456789.123},
        {1e19, 0, 1e19},                   // past 2^63: already whole
        {-1e19, 2, -1e19},
        {1e306, 3, 1e306},                 // the scaled value overflows
    };
    for (const Case& c : cases) EXPECT_EQ(util::round<double>(c.t, c.places), c.expected) << c.t;
}

TEST(Rounding, NonFiniteValuesComeBackUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(util::round<double>(inf, 3), inf);
    EXPECT_EQ(util::round<double>(-inf, 3), -inf);
    EXPECT_TRUE(std::isnan(util::round<double>(std::nan(""), 3)));
}
