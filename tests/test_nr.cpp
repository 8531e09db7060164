#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "gaussj.h"
#include "nr/nrtypes_nr.h"

namespace {

// Builds a Mat_DP row by row from nested braces. The column count comes from the first row, so
// every row is expected to have that many entries; an empty list gives a 0 by 0 matrix.
Mat_DP mat(std::initializer_list<std::initializer_list<double>> rows) {
    const int n = static_cast<int>(rows.size());
    const int m = n > 0 ? static_cast<int>(rows.begin()->size()) : 0;
    Mat_DP a(n, m);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double v : row) a[i][j++] = v;
        ++i;
    }
    return a;
}

// The shape is compared with ASSERT, so a wrong size stops before any element is read. Elements
// are compared exactly, because the expected values are the bits the fixed pivot order produces,
// and a failure names its row and column.
void expectMat(const Mat_DP& a, std::initializer_list<std::initializer_list<double>> rows) {
    ASSERT_EQ(a.nrows(), static_cast<int>(rows.size()));
    int i = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(a.ncols(), static_cast<int>(row.size()));
        int j = 0;
        for (double v : row) {
            EXPECT_EQ(a[i][j], v) << "(" << i << ", " << j << ")";
            ++j;
        }
        ++i;
    }
}

// Matches the whole fatal report for a singular matrix. It is anchored at both ends, so nothing
// else may be printed, and its dots are escaped to match literally.
const char* const kSingular =
    "^Numerical Recipes run-time error\\.\\.\\.\ngaussj: Singular Matrix\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";

}  // namespace

TEST(GaussJordan, SmallSystemsInvertAndSolve) {
    {
        // Diagonal case: the inverse holds the reciprocals 1/2 and 1/4, and the solutions are 2 ×
        // 0.5 = 1 and 8 × 0.25 = 2.
        Mat_DP a = mat({{2, 0}, {0, 4}}), b = mat({{2}, {8}});
        NR::gaussj(a, b);
        expectMat(a, {{0.5, 0}, {0, 0.25}});
        expectMat(b, {{1}, {2}});
    }
    {
        // The tie between the two 1s goes to the later one, (1, 0); the column swap at the end
        // restores the order.
        Mat_DP a = mat({{0, 1}, {1, 0}}), b = mat({{1, 0}, {0, 1}});
        NR::gaussj(a, b);
        expectMat(a, {{0, 1}, {1, 0}});
        expectMat(b, {{0, 1}, {1, 0}});
    }
    {
        // One by one: 5 inverts to 0.2, and 10 × 0.2 gives 2.
        Mat_DP a = mat({{5}}), b = mat({{10}});
        NR::gaussj(a, b);
        expectMat(a, {{0.2}});
        expectMat(b, {{2}});
    }
    {
        // No right-hand sides: only the inverse.
        Mat_DP a = mat({{4, 7}, {2, 6}}), b(2, 0);
        NR::gaussj(a, b);
        // The determinant is 4 × 6 - 7 × 2 = 10, so the inverse is [[6, -7], [-2, 4]] / 10.
        // DOUBLE_EQ allows for the tenths not being exact in binary.
        EXPECT_DOUBLE_EQ(a[0][0], 0.6);
        EXPECT_DOUBLE_EQ(a[0][1], -0.7);
        EXPECT_DOUBLE_EQ(a[1][0], -0.2);
        EXPECT_DOUBLE_EQ(a[1][1], 0.4);
    }
}

TEST(GaussJordan, PivotTiesGoToTheLaterCandidate) {
    // The first pivot search meets two 3s, at (0, 2) and at (2, 1), and takes the later one.
    // The earlier one starts another elimination order, whose results differ in their last
    // places (a^-1[0][1] = -0.20588235294117649, b[0] = 0.47058823529411747).
    Mat_DP a = mat({{0, 2, 3}, {-2, -2, 2}, {-2, 3, 1}}), b = mat({{0}, {2}, {-3}});
    // Copies of the inputs, kept for the residual checks, since gaussj overwrites a and b.
    const Mat_DP a0(a), b0(b);
    NR::gaussj(a, b);
    expectMat(a, {{0.23529411764705879, -0.20588235294117652, -0.29411764705882354},
                  {0.058823529411764698, -0.17647058823529413, 0.1764705882352941},
                  {0.29411764705882348, 0.1176470588235294, -0.11764705882352938}});
    expectMat(b, {{0.47058823529411759}, {-0.88235294117647056}, {0.58823529411764697}});
    // And they are the inverse and the solution.
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int j = 0; j < 3; ++j) {
            double e = 0;
            // Row i of the inverse times column j of the original must give the identity. s
            // meanwhile collects row i of the original times the solution, to compare with the
            // original right-hand side.
            for (int k = 0; k < 3; ++k) e += a[i][k] * a0[k][j];
            EXPECT_NEAR(e, i == j ? 1.0 : 0.0, 1e-15);
            s += a0[i][j] * b[j][0];
        }
        EXPECT_NEAR(s, b0[i][0], 1e-15);
    }
}

TEST(GaussJordan, LargerSystemGivesInverseAndSolutions) {
    const int n = 6, m = 3;
    Mat_DP a0(n, n), b0(n, m);
    for (int i = 0; i < n; ++i) {
        // Sines fill a dense matrix. The 3 is added to exactly one entry in each row and each
        // column, where i = (j + 2) mod n.
        for (int j = 0; j < n; ++j) a0[i][j] = std::sin(1.0 + i * 7 + j * 3) + (i == (j + 2) % n ? 3.0 : 0.0);
        for (int k = 0; k < m; ++k) b0[i][k] = std::cos(0.5 * i + k);
    }
    Mat_DP a(a0), b(b0);
    NR::gaussj(a, b);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += a[i][k] * a0[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
        for (int k = 0; k < m; ++k) {
            double s = 0;
            for (int j = 0; j < n; ++j) s += a0[i][j] * b[j][k];
            EXPECT_NEAR(s, b0[i][k], 1e-12);
        }
    }
    // The copies kept their own values.
    EXPECT_EQ(a0[0][0], std::sin(1.0) + 0.0);
}

TEST(GaussJordan, SingularAndMisshapenInputEndTheRun) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Takes both matrices by value, so each death test hands gaussj named copies of the
    // temporaries built in its call.
    auto solve = [](Mat_DP a, Mat_DP b) { NR::gaussj(a, b); };
    // The second row is twice the first, so elimination runs out of nonzero pivots.
    EXPECT_EXIT(solve(mat({{1, 2}, {2, 4}}), mat({{1}, {1}})), ::testing::ExitedWithCode(1), kSingular);
    // Mat_DP(value, rows, cols) fills every entry; all zeros fail at the very first pivot search.
    EXPECT_EXIT(solve(Mat_DP(0.0, 2, 2), Mat_DP(2, 1)), ::testing::ExitedWithCode(1), kSingular);
    // Only NaN entries: no pivot can be chosen.
    EXPECT_EXIT(solve(Mat_DP(nan, 2, 2), Mat_DP(2, 1)), ::testing::ExitedWithCode(1), kSingular);
    // Unchecked, these shapes would run past the rows.
    EXPECT_EXIT(solve(Mat_DP(1.0, 2, 3), Mat_DP(2, 1)), ::testing::ExitedWithCode(1),
                "gaussj: the matrix is not square\n");
    // Only a part of the output needs to match here, since these regexes are not anchored.
    EXPECT_EXIT(solve(mat({{1, 0}, {0, 1}}), Mat_DP(3, 1)), ::testing::ExitedWithCode(1),
                "gaussj: the right-hand sides do not have as many rows as the matrix\n");
}

TEST(NumericalTemplates, OwnDeepCopiesAndRefuseNegativeSizes) {
    // Vec_INT(value, length) makes four 3s. w is a deep copy, so writing to w leaves v as it was.
    Vec_INT v(3, 4);
    Vec_INT w(v);
    w[1] = 9;
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(w.size(), 4);
    Vec_INT x;
    x = w;
    // Self-assignment must keep the contents rather than lose them.
    x = x;
    EXPECT_EQ(x[1], 9);
    // Assigning a scalar fills every element with it.
    x = 5;
    EXPECT_EQ(x[3], 5);
    EXPECT_EQ(Vec_INT(0).size(), 0);

    const double values[6] = {1, 2, 3, 4, 5, 6};
    // Filled from a flat array in row-major order, so values[3] = 4 lands at row 1, column 0.
    Mat_DP a(values, 2, 3);
    EXPECT_EQ(a[1][0], 4.0);
    Mat_DP b;
    b = a;
    b[1][0] = -1;
    EXPECT_EQ(a[1][0], 4.0);
    EXPECT_EQ(b.nrows(), 2);
    EXPECT_EQ(b.ncols(), 3);
    Mat_DP empty(0, 5), flat(3, 0);
    EXPECT_EQ(empty.nrows(), 0);
    EXPECT_EQ(flat.ncols(), 0);

    int p = 1, q = 2;
    SWAP(p, q);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(q, 1);

    // A negative size ends the run with exit code 1 and a report naming the container.
    EXPECT_EXIT(Vec_INT(-1), ::testing::ExitedWithCode(1), "Numerical Recipes run-time error\\.\\.\\.\nNRVec: negative length\n");
    EXPECT_EXIT(Mat_DP(2, -2), ::testing::ExitedWithCode(1), "NRMat: negative size\n");
}
