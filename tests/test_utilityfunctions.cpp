#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "support.h"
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

TEST(Rounding, PowersOfTenAreCorrectlyRounded) {
    // The decimal reader rounds correctly on every platform; MinGW's pow does not (10^-2 among others).
    for (short n = -22; n <= 22; ++n) {
        const std::string text = "1e" + std::to_string(n);
        EXPECT_EQ(util::powerOfTen<double>(n), std::strtod(text.c_str(), nullptr)) << n;
    }
#ifndef _WIN32
    // What glibc's pow gives, to the bit, so rounding on Linux is unchanged.
    for (short n = -40; n <= 40; ++n) EXPECT_EQ(util::powerOfTen<double>(n), std::pow(10.0, n)) << n;
#endif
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
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "utilityfunctions.h"

// --- combinatorics, statistics and random wrappers

namespace {

std::vector<std::vector<int>> lists(const std::vector<OnePermutation>& ps) {
    std::vector<std::vector<int>> out;
    for (const OnePermutation& p : ps) out.push_back(p.permutation);
    return out;
}

typedef TRandomCombined<CRandomMersenne, CRandomMother> Combined;

}  // namespace

TEST(Combinatorics, CombinationsInColexOrder) {
    typedef std::vector<std::vector<int>> L;
    EXPECT_EQ(lists(getAllCombinations(4, 2)), (L{{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {3, 4}}));
    EXPECT_EQ(lists(getAllCombinations(3, 3)), (L{{1, 2, 3}}));
    EXPECT_EQ(lists(getAllCombinations(3, 1)), (L{{1}, {2}, {3}}));
    const L five3 = lists(getAllCombinations(5, 3));
    ASSERT_EQ(five3.size(), 10u);
    EXPECT_EQ(five3[4], (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(five3.back(), (std::vector<int>{3, 4, 5}));
    // Outside 1..nItems: no subsets, or the one empty subset.
    EXPECT_TRUE(getAllCombinations(3, 4).empty());
    EXPECT_TRUE(getAllCombinations(3, -1).empty());
    EXPECT_EQ(lists(getAllCombinations(3, 0)), (L{{}}));
    EXPECT_EQ(lists(getAllCombinations(0, 0)), (L{{}}));
}

TEST(Combinatorics, PermutationsRearrangeTheirArgument) {
    typedef std::vector<std::vector<int>> L;
    std::vector<OnePermutation> one(1);
    one[0].permutation = {1, 2, 3};
    EXPECT_EQ(lists(getAllPermutations(one)), (L{{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}));
    EXPECT_EQ(one[0].permutation, (std::vector<int>{1, 2, 3}));

    one[0].permutation = {2, 1, 3};
    EXPECT_EQ(lists(getAllPermutations(one)), (L{{2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}));
    EXPECT_EQ(one[0].permutation, (std::vector<int>{1, 2, 3}));

    std::vector<OnePermutation> combos = getAllCombinations(4, 2);
    EXPECT_EQ(getAllPermutations(combos).size(), 12u);
}

TEST(Combinatorics, CountsRanksAndFactorials) {
    struct Case {
        short n, k;
        double want;
    } binomials[] = {{5, 2, 10}, {5, 0, 1}, {3, 5, 0}, {10, 10, 1}, {52, 5, 2598960}, {0, 0, 1}};
    for (const Case& c : binomials) EXPECT_EQ(nCombination(c.n, c.k), c.want) << c.n << " " << c.k;
    // The top of the short range ends; a 16-bit counter would wrap there forever.
    EXPECT_EQ(nCombination(32767, 1), 32767.0);

    EXPECT_EQ(factorial(0), 1.0);
    EXPECT_EQ(factorial(-3), 1.0);
    EXPECT_EQ(factorial(5), 120.0);
    EXPECT_EQ(factorial(20), 2432902008176640000.0);
    EXPECT_TRUE(std::isinf(factorial(32767)));

    struct Rank {
        short v, k;
        std::vector<short> num;
        double want;
    } ranks[] = {
        {5, 1, {4}, 4}, {4, 2, {2, 3}, 4}, {4, 2, {3, 4}, 6}, {5, 3, {1, 3, 4}, 4},
        {4, 2, {1, 2}, 1}, {5, 3, {3, 4, 5}, 10}, {6, 6, {1, 2, 3, 4, 5, 6}, 1},
    };
    for (Rank& r : ranks) EXPECT_EQ(getCombIndx(r.v, r.k, r.num.data()), r.want);
    // Every 3-subset of 1..7 in lexicographic order has the next rank.
    short num[3];
    double expected = 1;
    for (num[0] = 1; num[0] <= 7; ++num[0])
        for (num[1] = num[0] + 1; num[1] <= 7; ++num[1])
            for (num[2] = num[1] + 1; num[2] <= 7; ++num[2]) EXPECT_EQ(getCombIndx(7, 3, num), expected++);

    // Not an ascending K-subset of 1..V: no rank.
    Rank bad[] = {{4, 2, {3, 2}, -1}, {4, 2, {2, 2}, -1}, {4, 2, {0, 2}, -1}, {4, 2, {2, 5}, -1},
                  {4, 0, {1}, -1},    {3, 4, {1, 2, 3, 4}, -1}, {4, 1, {5}, -1}};
    for (Rank& r : bad) EXPECT_EQ(getCombIndx(r.v, r.k, r.num.data()), -1.0);
}

TEST(Combinatorics, PrintedList) {
    std::vector<OnePermutation> ps(2);
    ps[0].permutation = {1, 2};
    ps[1].permutation = {2, 1};
    testing::internal::CaptureStdout();
    printPermutations(ps);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 - 1 2 \n2 - 2 1 \n");
}

TEST(Statistics, MeanAndPopulationDeviation) {
    EXPECT_EQ(mean({1, 2, 3, 4}), 2.5);
    EXPECT_EQ(mean({0.1, 0.2, 0.3}), ((0.1 + 0.2) + 0.3) / 3);
    EXPECT_TRUE(std::isnan(mean({})));
    EXPECT_EQ(std_dev({1, 2, 3}), 0.8164965809277263);  // one pass: sqrt(14/3 - 4)
    EXPECT_EQ(std_dev({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
    EXPECT_TRUE(std::isnan(std_dev({})));
    // Equal values: the one-pass radicand comes out just below zero; the spread is 0, not NaN.
    EXPECT_EQ(std_dev({0.1, 0.1, 0.1}), 0.0);
    EXPECT_EQ(std_dev({7.3}), 0.0);
}

TEST(RandomWrappers, CombinedGeneratorSumsModuloOne) {
    Combined g(2);
    EXPECT_EQ(g.Random(), 0.4311973787844181);
    EXPECT_EQ(g.Random(), 0.18479972844943404);
    EXPECT_EQ(g.Random(), 0.10483831865713);
    // The second generator's seed is seed + 1, wrapping at the top of int.
    Combined top(INT_MAX);
    EXPECT_EQ(top.Random(), 0.49479623744264245);
    EXPECT_EQ(top.Random(), 0.7119946768507361);

    Combined c(5);
    EXPECT_EQ(c.IRandom(7, 7), 7);
    EXPECT_EQ(c.IRandom(8, 7), INT_MIN);
    EXPECT_EQ(c.IRandom(INT_MIN, INT_MAX), INT_MIN);  // 2^32 values: the interval wraps to 0
    for (int i = 0; i < 200; ++i) {
        int v = c.IRandom(-3, 12);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 12);
    }
    // Re-seeding restarts the sequence.
    Combined r(9), fresh(9);
    r.Random();
    r.RandomInit(9);
    EXPECT_EQ(r.Random(), fresh.Random());
}

TEST(RandomWrappers, ListsAreReproducibleFromTheSquaredSeed) {
    const double want[5] = {-49.312834546435624, -64.58071396220475, -57.632079226663336, -64.75667773396708,
                            -66.81022318685427};
    for (int seed : {3, -3}) {
        double list[5];
        getRandomList(-80.0, -40.0, list, 5, seed);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], want[i]) << "seed " << seed;
    }
    double many[400];
    getRandomList(-80.0, -40.0, many, 400, 12345);
    for (double v : many) {
        EXPECT_GE(v, -80.0);
        EXPECT_LT(v, -40.0);
    }
    // Bounds truncate towards zero: [5, 4] is empty, so each value is -2147483648 plus a fraction.
    double empty[3];
    getRandomList(5.5, 5.9, empty, 3, 7);
    EXPECT_EQ(empty[0], -2147483647.887816);
    EXPECT_EQ(empty[1], -2147483647.8241978);
    EXPECT_EQ(empty[2], -2147483647.3046005);

    short shorts[8];
    getRandomList(static_cast<short>(-3), static_cast<short>(12), shorts, static_cast<short>(8), 4);
    const short wantShorts[8] = {5, 2, 8, 7, 0, 6, 6, -1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(shorts[i], wantShorts[i]);
    // The empty-range marker does not fit a short; its low 16 bits are 0.
    short none[2] = {9, 9};
    getRandomList(static_cast<short>(5), static_cast<short>(4), none, static_cast<short>(2), 4);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);

    // One value, the seed not squared.
    EXPECT_EQ(getRandomFloat(2.0, 10.0, 11), 5.934384639374912);
}

TEST(RandomWrappers, BoundsWithoutARangeOfIntsAreRefused) {
    // The draw runs from (int) min to (int) max - 1: each bound's whole part must fit an int,
    // and max's must leave room for the minus one.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    struct Case {
        double min, max;
        bool refused;
    } cases[] = {
        {0.0, -2147483648.0, true},
        {0.0, -2147483648.5, true},
        {0.0, -2147483647.9, false},  // [0, -2147483648]: an empty range, not a refusal
        {-2147483648.9, 5.0, false},
        {-2147483649.0, 5.0, true},
        {0.0, 2147483647.9, false},
        {0.0, 2147483648.0, true},
        {2147483648.0, 2147483647.0, true},
        {nan, 5.0, true},
        {0.0, nan, true},
        {-inf, 5.0, true},
        {0.0, inf, true},
        {-80.0, -40.0, false},
    };
    for (const Case& c : cases) {
        const std::string why = "The bounds given (" + toString(c.min) + ", " + toString(c.max) +
                                ") leave no range of ints to draw from (both must be numbers whose whole parts lie in "
                                "-2147483648..2147483647, max's above -2147483648)..-2147483648 is given instead";
        double list[3] = {1, 2, 3};
        std::string out = support::printed([&] { getRandomList(c.min, c.max, list, 3, 5); });
        double value = 0;
        out += support::printed([&] { value = getRandomFloat(c.min, c.max, 5); });
        if (c.refused) {
            EXPECT_EQ(out, support::errFrame("utilityfunctions", "getRandomList", why) +
                               support::errFrame("utilityfunctions", "getRandomFloat", why))
                << c.min << " " << c.max;
            for (double v : list) EXPECT_EQ(v, -2147483648.0) << c.min << " " << c.max;
            EXPECT_EQ(value, -2147483648.0);
        } else {
            EXPECT_EQ(out, "") << c.min << " " << c.max;
            for (double v : {list[0], list[1], list[2], value}) {
                EXPECT_GE(v, -2147483648.0) << c.min << " " << c.max;
                EXPECT_LT(v, 2147483647.0) << c.min << " " << c.max;
            }
        }
    }
    // Nothing to fill: still refused, nothing written.
    EXPECT_NE(support::printed([&] { getRandomList(0.0, inf, nullptr, 0, 5); }), "");
}

TEST(RandomWrappers, GetRandomUsesTheProcessGenerator) {
    std::srand(77);
    std::vector<int> got;
    for (int i = 0; i < 50; ++i) got.push_back(getRandom(-4, 6));
    std::srand(77);
    for (int v : got) EXPECT_EQ(v, -4 + std::rand() % 11);
    EXPECT_EQ(getRandom(3, 3), 3);
    // A range of no values has nothing to divide by.
    EXPECT_EQ(getRandom(5, 4), INT_MIN);
}

// --- residue codes, atomic radii and the error report

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>

#include "utilityfunctions.h"

// Fatal messages go to standard output; death tests match standard error, so point one at the other.
#define EXPECT_EXIT_1_SAYING(statement, regex) \
    EXPECT_EXIT({ ::dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), regex)

// --- residue codes, atomic radii and the error report

namespace {

int keysRead = 0;
int countingKey() {
    ++keysRead;
    return 'k';
}

int makePipe(int fds[2]) {
#ifdef _WIN32
    // Binary, so the C runtime neither adds nor drops carriage returns on the way through.
    return ::_pipe(fds, 4096, _O_BINARY);
#else
    return ::pipe(fds);
#endif
}

// Runs f with standard input fed from `input` through a pipe; returns what f leaves unread.
template <class F>
std::string withStandardInput(const std::string& input, F f) {
    int fds[2];
    if (makePipe(fds) != 0) return "<no pipe>";
    if (static_cast<long long>(::write(fds[1], input.data(), static_cast<unsigned>(input.size()))) !=
        static_cast<long long>(input.size()))
        return "<short write>";
    ::close(fds[1]);
    int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::cin.clear();
    f();
    std::string rest;
    for (int c = std::cin.get(); c != EOF; c = std::cin.get()) rest += static_cast<char>(c);
    ::dup2(saved, 0);
    ::close(saved);
    std::cin.clear();
    std::clearerr(stdin);
    return rest;
}

}  // namespace

TEST(ResidueCodes, TableBothWaysAndFallbacks) {
    const std::string codes = "ARNDCQEGHILKMFPSTWYV";
    const char* names[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                           "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(chr2Num(codes[i]), i);
        EXPECT_EQ(num2Chr3(i), names[i]);
    }
    for (char c : {'a', 'B', 'Z', 'v', '\0'}) EXPECT_EQ(chr2Num(c), 20) << c;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const std::string chr2NumReport =
        "========================= in chr2Num(char) ===========================\n"
        "Unknown character (X) has been reached..int number 20 will be returned\n"
        "======================================================================\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(chr2Num('X'), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), chr2NumReport);

    const std::string num2Chr3Report =
        "============================= in num2Chr3(char) ======================\n"
        "Unknown number has given.... XXX AA will be returned\n"
        "======================================================================\n";
    for (int bad : {20, -1}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(num2Chr3(bad), "XXX");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), num2Chr3Report);
    }
}

TEST(AtomicRadii, TableAndUnknownClassesEndTheRun) {
    const char elements[] = "CHNOPS";
    const double v[] = {1.6, 1.0, 1.3, 1.3, 1.8, 1.7};
    const double c[] = {0.77, 0.32, 0.70, 0.66, 1.10, 1.04};
    const double o[] = {0.76, 0.31, 0.71, 0.66, 1.07, 1.03};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(getRadius(elements[i], 'V'), v[i]);
        EXPECT_EQ(getRadius(elements[i], 'C'), c[i]);
        EXPECT_EQ(getRadius(elements[i], 'O'), o[i]);
    }
    const char* report =
        "^============================= in getRadius\\(char, char\\) ===============\n"
        "The atomtype or method class sent are incorrect\n"
        "======================================================================\n$";
    EXPECT_EXIT_1_SAYING(getRadius('c', 'C'), report);
    EXPECT_EXIT_1_SAYING(getRadius('C', 'X'), report);
    EXPECT_EXIT_1_SAYING(getRadius(' ', 'C'), report);
}

TEST(ErrorReport, FrameAndTheKeyOfAnImportantOne) {
    KeyReader previous = setKeyReader(countingKey);
    keysRead = 0;
    const std::string frame =
        "\n================================ in Protein.numOfAtoms() ====================\n"
        "some text\n" +
        std::string(79, '=') + "\n";
    testing::internal::CaptureStdout();
    errMsg("Protein", "numOfAtoms", "some text", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), frame);
    EXPECT_EQ(keysRead, 0);

    testing::internal::CaptureStdout();
    errMsg("Protein", "numOfAtoms", "some text", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), frame + "\aPress any key...\n");
    EXPECT_EQ(keysRead, 1);
    setKeyReader(previous);
}

TEST(ErrorReport, StandardInputGivesExactlyOneKeyAndEndOfInputReturns) {
    setKeyReader(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(withStandardInput("xyz", [] { errMsg("C", "m", "t", true); }), "yz");
    EXPECT_EQ(withStandardInput("xyz", [] { errMsg("C", "m", "t", false); }), "xyz");
    // Closed input: the wait returns at once.
    EXPECT_EQ(withStandardInput("", [] { errMsg("C", "m", "t", true); }), "");
    testing::internal::GetCapturedStdout();
}

TEST(ToString, DefaultStreamText) {
    EXPECT_EQ(toString(-5), "-5");
    EXPECT_EQ(toString(0), "0");
    EXPECT_EQ(toString(static_cast<short>(32767)), "32767");
    EXPECT_EQ(toString(static_cast<short>(-32768)), "-32768");
}

// --- fixed-column number fields

TEST(FixedColumns, DecimalFieldsHoldWhatTheirColumnsShow) {
    struct Case {
        long long value;
        int width;
        bool fits;
    } cases[] = {
        {999, 3, true},    {1000, 3, false},  {-99, 3, true},    {-100, 3, false}, {0, 1, true},
        {9, 1, true},      {10, 1, false},    {-1, 1, false},    {99999, 5, true}, {100000, 5, false},
        {-9999, 5, true},  {-10000, 5, false}, {4294967297LL, 9, false}, {-999999999999999999LL, 18, false},
        {99999999999999999LL, 18, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitsDecimal(c.value, c.width), c.fits) << c.value << " in " << c.width;
        // Against the form itself.
        const int n = std::snprintf(nullptr, 0, "%*lld", c.width, c.value);
        EXPECT_EQ(n <= c.width, c.fits) << c.value << " in " << c.width;
    }
    EXPECT_EQ(decimalRange(3), "-99 to 999");
    EXPECT_EQ(decimalRange(5), "-9999 to 99999");
}

TEST(FixedColumns, FixedPointFieldsFitAsRounded) {
    struct Case {
        double x;
        int width, decimals;
        const char* text;
    } cases[] = {
        {9999.9994, 8, 3, "9999.999"},   {9999.9996, 8, 3, "10000.000"},  {-999.9994, 8, 3, "-999.999"},
        {-999.9996, 8, 3, "-1000.000"},  {-1000.5, 8, 3, "-1000.500"},    {10000.0, 8, 3, "10000.000"},
        {-0.0004, 8, 3, "  -0.000"},     {12.5, 8, 3, "  12.500"},        {99999.9994, 9, 3, "99999.999"},
        {-9999.9996, 9, 3, "-10000.000"}, {-4959.0, 8, 3, "-4959.000"},   {5041.0, 8, 3, "5041.000"},
        {1e300, 8, 3, nullptr},          {-1e300, 8, 3, nullptr},         {9.5, 2, 0, "10"},
        {-9.4, 2, 0, "-9"},              {-9.5, 2, 0, "-10"},
    };
    for (const Case& c : cases) {
        const std::string text = fixedText(c.x, c.width, c.decimals);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text) << c.x;
        }
        EXPECT_EQ(fitsFixed(c.x, c.width, c.decimals), text.size() <= static_cast<std::size_t>(c.width)) << c.x;
    }
    EXPECT_EQ(fixedText(-1e300, 8, 3).size(), 306u);  // written whole
    // The doubles next to each end of the 8.3 and 9.3 fields, and next to the numbers where the
    // rounding starts to matter: each fits exactly when its printed form does.
    const double ends[] = {9999.9995, -999.9995, 9999.0, -999.0, 99999.9995, -9999.9995, 99999.0, -9999.0, 0.0};
    for (int width : {8, 9})
        for (double end : ends) {
            double x = end;
            for (int k = 0; k < 64; ++k) x = std::nextafter(x, -1e300);
            for (int k = 0; k < 128; ++k, x = std::nextafter(x, 1e300)) {
                const int n = std::snprintf(nullptr, 0, "%*.3f", width, x);
                ASSERT_EQ(fitsFixed(x, width, 3), n <= width) << width << " " << x;
            }
        }
    // Not a number fits as its short text does.
    EXPECT_TRUE(fitsFixed(std::numeric_limits<double>::quiet_NaN(), 8, 3));
    EXPECT_TRUE(fitsFixed(-std::numeric_limits<double>::infinity(), 8, 3));
    EXPECT_EQ(fixedRange(8, 3), "-999.999 to 9999.999");
    EXPECT_EQ(fixedRange(9, 3), "-9999.999 to 99999.999");
    EXPECT_EQ(tooWideForColumns("x coordinate", "-1000.500", " of atom 2", 8, "a PDB file", fixedRange(8, 3), "a.pdb"),
              "The x coordinate (-1000.500) of atom 2 does not fit the 8 columns of a PDB file (-999.999 to "
              "9999.999)..nothing is written to a.pdb");
}

// --- input files and checked output

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "support.h"
#include "utilityfunctions.h"

namespace {

// The lines a reader sees, each closed by '|': the mark taken off the first.
std::string linesRead(std::istream& in) {
    std::string seen, line;
    for (bool first = true; std::getline(in, line); first = false) {
        if (first && !stripByteOrderMark(line, in)) break;
        seen += line + "|";
    }
    return seen;
}

const std::string kTextFrame =
    "(^|\n)========================== in writeTextFile \\(string\\) ==========================\n";

}  // namespace

TEST(ByteOrderMark, OnlyAWholeMarkAtTheStartIsTakenFromAFileOrAPipe) {
    const std::string dir = support::scratchDir("byte_order_mark");
    struct Case {
        std::string content, lines;
    } cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF", ""},  // the mark alone: no line at all
        {"\xEF\xBB\xBF\n", "|"},
        {"\xEF\xBB\xBF\n\n", "||"},
        {"\xEF\xBB\xBFHEADER\nEND", "HEADER|END|"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx|"},  // one mark only
        {"x\n\xEF\xBB\xBFy\n", "x|\xEF\xBB\xBFy|"},          // and only at the start
        {"\xEF", "\xEF|"},
        {"\xEF\xBB", "\xEF\xBB|"},
        {"\xEF\xBBX\n", "\xEF\xBBX|"},
        {"\xEF\xBF\xBB", "\xEF\xBF\xBB|"},
        {"\xBB\xBF", "\xBB\xBF|"},
        {"ab", "ab|"},
        {" 1 2 3 1\n", " 1 2 3 1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        support::writeFile(dir + "/file", c.content);
        std::ifstream file((dir + "/file").c_str(), std::ios::binary);
        EXPECT_EQ(linesRead(file), c.lines);
#ifndef _WIN32
        support::PipeFeed feed(dir + "/pipe", c.content);
        ASSERT_TRUE(feed.made());
        std::ifstream pipe((dir + "/pipe").c_str(), std::ios::binary);
        EXPECT_EQ(linesRead(pipe), c.lines);
#endif
    }
}

TEST(CheckedTextOutput, FileThatCannotBeCreatedEndsTheRun) {
    const std::string dir = support::scratchDir("checked_text_open");
    // A folder standing where the file should go.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/out.txt"));
    const std::string says = kTextFrame + "Can't open given text file \\( [^\n]*/out\\.txt \\)\\. \n={79}\n";
    EXPECT_EXIT({ ::dup2(2, 1); writeTextFile(dir + "/out.txt", "x\n"); }, ::testing::ExitedWithCode(1), says);
    // The writer of its own is not even called.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            writeTextFileWith(dir + "/out.txt", [](const std::string&) -> bool { std::exit(3); });
        },
        ::testing::ExitedWithCode(1), says);
    EXPECT_TRUE(support::isDir(dir + "/out.txt"));
    writeTextFile(dir + "/ok.txt", "x\n");
    EXPECT_EQ(support::readTextFile(dir + "/ok.txt"), "x\n");
}

TEST(CheckedTextOutput, FailedWritesEndTheRunAndLeaveNoPartialFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no /dev/full and no limit on file sizes to fail the writes";
#endif
    const std::string dir = support::scratchDir("checked_text_write");
    const std::string name = dir + "/out.txt";
    const std::string big = std::string(10000, 'x') + "\n";
    auto byStream = [&big](const std::string& file) {
        std::ofstream out(file.c_str());
        out << big;
        out.close();
        return !out.fail();
    };
    if (support::linkToDevFull(name)) {
        const std::string says = kTextFrame + "Could not write the whole text file \\( [^\n]*/out\\.txt \\): [^\n]+\\. \n={79}\n";
        EXPECT_EXIT({ ::dup2(2, 1); writeTextFile(name, big); }, ::testing::ExitedWithCode(1), says);
        // A short text waits in the buffer: the failure shows only when the file is closed.
        EXPECT_EXIT({ ::dup2(2, 1); writeTextFile(name, "short\n"); }, ::testing::ExitedWithCode(1), says);
        EXPECT_EXIT({ ::dup2(2, 1); writeTextFileWith(name, byStream); }, ::testing::ExitedWithCode(1), says);
        EXPECT_TRUE(support::exists("/dev/full"));
        std::remove(name.c_str());
    }
    // A file cut short by the size limit is not left behind. The limit holds for the test's own
    // record of the console as well: it leaves room for the lines before the message.
    const std::string cut = kTextFrame + "Could not write the whole text file \\( [^\n]*/out\\.txt \\): ";
    EXPECT_EXIT(
        {
            if (!support::limitFileSize(4096)) std::exit(3);
            ::dup2(2, 1);
            writeTextFile(name, big);
        },
        ::testing::ExitedWithCode(1), cut);
    EXPECT_FALSE(support::exists(name));
    EXPECT_EXIT(
        {
            if (!support::limitFileSize(4096)) std::exit(3);
            ::dup2(2, 1);
            writeTextFileWith(name, byStream);
        },
        ::testing::ExitedWithCode(1), cut);
    EXPECT_FALSE(support::exists(name));
}

TEST(CheckedTextOutput, AWriterThatFailsOrThrowsLeavesNoFile) {
    const std::string dir = support::scratchDir("checked_text_writer");
    const std::string name = dir + "/out.txt";
    auto partly = [](const std::string& file) {
        std::ofstream out(file.c_str());
        out << "half a report\n";
    };
    // A writer that says it could not write: the run ends, with no errno to name.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            writeTextFileWith(name, [&](const std::string& file) {
                partly(file);
                return false;
            });
        },
        ::testing::ExitedWithCode(1),
        kTextFrame + "Could not write the whole text file \\( [^\n]*/out\\.txt \\): write error\\. \n={79}\n");
    EXPECT_FALSE(support::exists(name));
    // One that throws: the file goes, the exception goes on to the caller.
    support::writeFile(name, "an older report\n");
    EXPECT_THROW(writeTextFileWith(name,
                                   [&](const std::string& file) -> bool {
                                       partly(file);
                                       throw std::bad_alloc();
                                   }),
                 std::bad_alloc);
    EXPECT_FALSE(support::exists(name));
    // One that writes: the file is what it wrote.
    writeTextFileWith(name, [&](const std::string& file) {
        partly(file);
        return true;
    });
    EXPECT_EQ(support::readTextFile(name), "half a report\n");
}
