/*
 * Tests a Jacobi eigen-solver class and a fixed-size 3x3 function, `jacobi3`, against exact
 * printed traces, eigenpairs, iteration limits and each other. The `solve` helper sets tolerance
 * and trace before `setMatrix`, because the solve and all its printing happen inside that call,
 * and it returns what was printed. The tests check several things: one trace line per pivot
 * search, then two lines per eigenpair; tie and tolerance rules of `max`; bounded runs on NaN,
 * infinity and unreachable tolerances; orders 0 and 1; and bit-for-bit agreement of `jacobi3` with
 * the class over thousands of generated structure tensors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jacobi.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

const double kRoot2 = std::sqrt(2.0);

// Solves with the given tolerance and trace, capturing what the solve prints.
std::string solve(Jacobi& j, const Matrix& m, double e, bool debug = false) {
    // Tolerance and trace flag must be set before setMatrix, since the solve and its output run
    // during that call.
    j.setE(e);
    j.setDebug(debug);
    testing::internal::CaptureStdout();
    j.setMatrix(m);
    // Flushes the C stream buffer so printed text reaches the capture before it is read back.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Each search line and each printout line ends in a newline, so this count bounds searches: a 3x3
// solve with one search prints 1 + 6 lines.
int lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Compares representations, so -0.0 differs from 0.0 and a NaN equals an identical NaN, unlike ==.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Jacobi, TwoByTwoTraceAndResult) {
    Jacobi j;
    // Defaults before any setter: tolerance 0.00001 and no trace.
    EXPECT_EQ(j.e, 0.00001);
    EXPECT_FALSE(j.debug);
    // Trace lines read row, column, then the largest off-diagonal magnitude with nine decimals.
    std::string out = solve(j, {{2, 1}, {1, 2}}, 1e-8, true);
    // One rotation by pi/4: the search before it and the one that stops.
    EXPECT_EQ(out.substr(0, out.find("Eigenvalue")), "0  , 1  , 1.000000000\n0  , 1  , 0.000000000\n");
    // [[2,1],[1,2]] times (1,1) gives (3,3) and times (-1,1) gives (-1,1), so eigenvalue 3 pairs
    // with (1,1)/√2 and 1 with (-1,1)/√2.
    EXPECT_EQ(out.substr(out.find("Eigenvalue")),
              "Eigenvalue [0]: 3\nEigenvector[0]: [  0.707107,  0.707107,  ] \n"
              "Eigenvalue [1]: 1\nEigenvector[1]: [ -0.707107,  0.707107,  ] \n");
    // The getters are expected to return the same results as the public fields.
    std::vector<double> values = j.getEigenvalues();
    Matrix vectors = j.getEigenvectors();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 3, 1e-15);
    EXPECT_NEAR(values[1], 1, 1e-15);
    EXPECT_NEAR(vectors[0][0], 1 / kRoot2, 1e-15);
    EXPECT_NEAR(vectors[0][1], 1 / kRoot2, 1e-15);
    EXPECT_NEAR(vectors[1][0], -1 / kRoot2, 1e-15);
    EXPECT_NEAR(vectors[1][1], 1 / kRoot2, 1e-15);

    // Reusing the object with trace off replaces the earlier results: (-1,1) maps to (1,-1),
    // giving eigenvalue -1.
    solve(j, {{1, 2}, {2, 1}}, 1e-8);
    EXPECT_NEAR(j.eigenvalues[0], 3, 1e-15);
    EXPECT_NEAR(j.eigenvalues[1], -1, 1e-15);
    EXPECT_NEAR(j.eigenvectors[1][0], -1 / kRoot2, 1e-15);
    EXPECT_NEAR(j.eigenvectors[1][1], 1 / kRoot2, 1e-15);
    // The input stays as given.
    EXPECT_EQ(j.matrix, (Matrix{{1, 2}, {2, 1}}));
}

TEST(Jacobi, DiagonalInputIsLeftInPlace) {
    // With no off-diagonal weight, the first search finds 0 and stops, so eigenvalues are the
    // diagonal and eigenvectors the identity rows.
    for (const Matrix& m : {Matrix{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, Matrix(3, std::vector<double>(3, 0.0))}) {
        Jacobi j;
        std::string out = solve(j, m, 1e-8, true);
        // Even with all off-diagonals zero, the search reports its starting entry (0, 1).
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), "0  , 1  , 0.000000000\n");
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(j.eigenvalues[k], m[k][k]);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(j.eigenvectors[k][c], k == c ? 1.0 : 0.0);
        }
    }
}

TEST(Jacobi, SearchRulesTiesAndTheToleranceItself) {
    Jacobi j;
    // Ties go to the first entry in row-major order: the plane (0, 1).
    std::string out = solve(j, {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}, 1e-8, true);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "0  , 1  , 1.000000000\n");

    // A largest entry equal to the tolerance still rotates; just below it does not.
    const double e = 0.25;
    out = solve(j, {{1, 0, 0}, {0, 2, e}, {0, e, 3}}, e, true);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "1  , 2  , 0.250000000\n");
    // First search finds 0.25 at (1, 2) and rotates, so a second search follows, then two lines
    // for each of three eigenpairs.
    EXPECT_GE(lines(out), 2 + 6);  // at least two searches, then the printout
    out = solve(j, {{1, 0, 0}, {0, 2, std::nextafter(e, 0.0)}, {0, std::nextafter(e, 0.0), 3}}, e, true);
    // Just below 0.25 nothing rotates: one search line plus the six printout lines.
    EXPECT_EQ(lines(out), 1 + 6);

    // The search starts from entry (0, 1) as stored, so a negative one is beaten by its magnitude.
    int i = -1, k = -1;
    // max takes the order from dimen, so it is set before calling max directly.
    j.dimen = 3;
    // |-0.5| beats 0.1 and 0.2, and the magnitude, not the signed value, is returned.
    EXPECT_EQ(j.max({{0, -0.5, 0.1}, {-0.5, 0, 0.2}, {0.1, 0.2, 0}}, i, k), 0.5);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(k, 1);
    // Here |-0.1| loses to 0.3 at (0, 2).
    EXPECT_EQ(j.max({{0, -0.1, 0.3}, {-0.1, 0, 0.2}, {0.3, 0.2, 0}}, i, k), 0.3);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(k, 2);
}

TEST(Jacobi, DemoPrintsItsMatrixAndDecomposition) {
    Jacobi j;
    testing::internal::CaptureStdout();
    j.demo();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // For the tridiagonal matrix the eigenvalues are 2+√2, 2 and 2-√2, printed with six
    // significant digits.
    EXPECT_EQ(out,
              " 2.000000, -1.000000,  0.000000, \n"
              "-1.000000,  2.000000, -1.000000, \n"
              " 0.000000, -1.000000,  2.000000, \n"
              "Eigenvalue [0]: 3.41421\nEigenvector[0]: [  0.500000, -0.707107,  0.500000,  ] \n"
              "Eigenvalue [1]: 2\nEigenvector[1]: [  0.707107,  0.000000, -0.707107,  ] \n"
              "Eigenvalue [2]: 0.585786\nEigenvector[2]: [  0.500000,  0.707107,  0.500000,  ] \n");
    EXPECT_EQ(j.dimen, 3);
    EXPECT_EQ(j.e, 0.00001);
    // Eight rotations get there.
    double m[3][3] = {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, values[3], vectors[3][3];
    // jacobi3 returns its rotation count; this matrix needs eight at tolerance 0.00001.
    EXPECT_EQ(jacobi3(m, 0.00001, values, vectors), 8);
}

TEST(Jacobi, InputThatCannotConvergeStillReturns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Matrix m;
        double e;
    } cases[] = {
        {"NaN off the diagonal", {{1, nan, 0}, {nan, 2, 0}, {0, 0, 3}}, 1e-8},
        {"NaN reached by a rotation", {{1, 0, nan}, {0, 2, 1}, {nan, 1, 3}}, 1e-8},
        {"infinity", {{inf, 1, 0}, {1, 2, 0}, {0, 0, 3}}, 1e-8},
        {"tolerance 0", {{2, 1, 0}, {1, 2, 0.5}, {0, 0.5, 1}}, 0.0},
        {"negative tolerance", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, -1.0},
        {"entries too large for the tolerance", {{1e300, 3e299, 1e299}, {3e299, -1e300, 2e299}, {1e299, 2e299, 5e299}}, 1e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jacobi j;
        std::string out = solve(j, c.m, c.e, true);
        // At most one search per rotation plus the one that stops, then the printout.
        EXPECT_LE(lines(out), Jacobi::maxRotations(3) + 1 + 6);
        // Results keep the matrix order even when the tolerance is never met.
        ASSERT_EQ(j.eigenvalues.size(), 3u);
        ASSERT_EQ(j.eigenvectors.size(), 3u);
        double m[3][3], values[3], vectors[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) m[r][k] = c.m[r][k];
        // The fixed-size solve obeys the same rotation cap.
        EXPECT_LE(jacobi3(m, c.e, values, vectors), Jacobi::maxRotations(3));
    }
    // A tolerance that can never be met runs exactly to the cap.
    Jacobi j;
    std::string out = solve(j, {{2, 1}, {1, 2}}, -1.0, true);
    // Tolerance -1 rotates on every search: maxRotations(2) rotating searches, one final search,
    // then two lines for each of two eigenpairs.
    EXPECT_EQ(lines(out), Jacobi::maxRotations(2) + 1 + 4);
}

TEST(Jacobi, OrdersBelowTwoHaveNothingToRotate) {
    Jacobi j;
    int i = -1, k = -1;
    j.dimen = 1;
    // Order 1 has no off-diagonal entry, so max returns 0 and leaves the indices at (0, 0).
    EXPECT_EQ(j.max({{5}}, i, k), 0.0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(k, 0);
    std::string out = solve(j, {{5}}, 0.0, true);  // a tolerance of 0 would otherwise rotate
    // No trace line appears, so no search runs at order 1.
    EXPECT_EQ(out, "Eigenvalue [0]: 5\nEigenvector[0]: [  1.000000,  ] \n");
    EXPECT_EQ(j.eigenvalues, std::vector<double>{5});
    EXPECT_EQ(j.eigenvectors, (Matrix{{1}}));
    // An empty matrix yields no eigenvalues.
    solve(j, {}, 1e-8);
    EXPECT_TRUE(j.eigenvalues.empty());
}

// The fixed-size solve used by the tensor stage must give the same bits as the class.
TEST(Jacobi, FixedSizeSolveMatchesTheClassBitForBit) {
    // A fixed seed makes the engine produce the same sequence on every run.
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Matrix> cases;
    // Rejects draws shorter than 1e-3 before normalizing, so the division never uses a near-zero
    // length.
    auto unit = [&]() {
        double v[3];
        double len;
        do {
            for (double& c : v) c = u(rng);
            len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        } while (len < 1e-3);
        return std::vector<double>{v[0] / len, v[1] / len, v[2] / len};
    };
    // Smoothed structure tensors: weighted sums of outer products of unit directions.
    const double w[7] = {0.006, 0.061, 0.242, 0.383, 0.242, 0.061, 0.006};
    for (int n = 0; n < 3000; ++n) {
        Matrix m(3, std::vector<double>(3, 0.0));
        // Term counts cycle 1 to 40, so n = 0 gives a rank-one tensor and later cases mix up to 40
        // directions.
        const int terms = 1 + n % 40;
        const std::vector<double> axis = unit();
        for (int t = 0; t < terms; ++t) {
            // Mostly aligned directions make near-diagonal and near-degenerate tensors.
            std::vector<double> g = unit();
            if (n % 3 == 0)
                for (int c = 0; c < 3; ++c) g[c] = axis[c] + 1e-3 * g[c];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) m[r][c] += w[t % 7] * (g[r] * g[c]);
        }
        // Copying the upper triangle down makes the matrix symmetric bit for bit.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < r; ++c) m[r][c] = m[c][r];
        cases.push_back(m);
    }
    // Ties, degenerate and near-diagonal matrices, signed zeros, off-diagonals at the tolerance.
    const double e = 1e-8;
    cases.push_back({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}});
    cases.push_back({{1, 0.5, 0.5}, {0.5, 1, 0.5}, {0.5, 0.5, 1}});
    cases.push_back({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    cases.push_back({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    cases.push_back({{0, -0.0, 0}, {-0.0, 0, -0.0}, {0, -0.0, 0}});
    cases.push_back({{1, e, 0}, {e, 1, e}, {0, e, 1}});
    cases.push_back({{0.3, e, -e}, {e, 0.2, e}, {-e, e, 0.5}});
    cases.push_back({{0.3, 1e-9, 2e-9}, {1e-9, 0.3, 3e-9}, {2e-9, 3e-9, 0.3}});
    cases.push_back({{0.5, -0.25, 0.25}, {-0.25, 0.5, -0.25}, {0.25, -0.25, 0.5}});
    cases.push_back({{1.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}});
    cases.push_back({{1e-300, 1e-300, 0}, {1e-300, 1e-300, 0}, {0, 0, 1}});
    cases.push_back({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});

    int mismatches = 0;
    for (const Matrix& m : cases) {
        Jacobi j;
        // Fields are set directly and jacobi() is called, bypassing setMatrix and its printing;
        // the result vectors are sized to 3 first.
        j.matrix = m;
        j.dimen = 3;
        j.eigenvalues.resize(3);
        j.eigenvectors.resize(3);
        j.e = e;
        j.jacobi();
        double a[3][3], values[3], vectors[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
        jacobi3(a, e, values, vectors);
        bool same = true;
        for (int r = 0; r < 3; ++r) {
            same = same && sameBits(values[r], j.eigenvalues[r]);
            for (int c = 0; c < 3; ++c) same = same && sameBits(vectors[r][c], j.eigenvectors[r][c]);
        }
        mismatches += !same;
    }
    // Reports how many of all cases differed in any of the twelve result values.
    EXPECT_EQ(mismatches, 0) << "of " << cases.size();
}
