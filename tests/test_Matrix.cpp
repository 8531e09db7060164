/*
 * Checks the 1-based Matrix class: zero-filled construction from positive row and column counts,
 * element access through operator() on both const and non-const objects, whole-matrix set, deep
 * copies, and assignment that takes the source's shape. Assertion deaths are checked for
 * non-positive shapes and for indices outside 1..nRow or 1..nCol. The two helpers write and check
 * 10 i + j in each cell, so a shifted or transposed element fails and reports its position.
 */
#include <gtest/gtest.h>

#include <string>

#include "Matrix.h"
#include "support.h"

namespace {

// Fills element (i, j) with 10 i + j so that a misplaced element shows.
void fillByPosition(Matrix& m) {
    // Indices run from 1 through nRow() and nCol() inclusive, matching the class's 1-based access.
    for (int i = 1; i <= m.nRow(); ++i)
        for (int j = 1; j <= m.nCol(); ++j) m(i, j) = 10 * i + j;
}

// Reports each mismatch with its row and column, so a single misplaced cell is easy to find.
void expectFilledByPosition(const Matrix& m) {
    for (int i = 1; i <= m.nRow(); ++i)
        for (int j = 1; j <= m.nCol(); ++j) EXPECT_EQ(m(i, j), 10 * i + j) << i << "," << j;
}

}  // namespace

TEST(Matrix, ShapeZeroFillAndOneBasedAccess) {
    Matrix m(2, 3);
    EXPECT_EQ(m.nRow(), 2);
    EXPECT_EQ(m.nCol(), 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m(i, j), 0.0);
    fillByPosition(m);
    expectFilledByPosition(m);
    m.set(-2.5);
    EXPECT_EQ(m(1, 1), -2.5);
    EXPECT_EQ(m(2, 3), -2.5);

    Matrix column(3, 1);
    column(3, 1) = 7;
    EXPECT_EQ(column(3, 1), 7.0);
}

TEST(Matrix, CopiesAreDeep) {
    Matrix a(3, 2);
    fillByPosition(a);
    // Copy construction must give b its own storage: the write to b(1, 1) must leave a(1, 1) at
    // 11.
    Matrix b(a);
    b(1, 1) = 99;
    EXPECT_EQ(a(1, 1), 11.0);
    expectFilledByPosition(Matrix(a));

    Matrix c(1, 1);
    c = a;  // takes a's shape
    EXPECT_EQ(c.nRow(), 3);
    EXPECT_EQ(c.nCol(), 2);
    expectFilledByPosition(c);
    c(3, 2) = -1;
    EXPECT_EQ(a(3, 2), 32.0);

    // Self-assignment through a reference must keep every value, including the -1 written after
    // the copy.
    Matrix& self = c;
    c = self;
    EXPECT_EQ(c(3, 2), -1.0);
    EXPECT_EQ(c(2, 1), 21.0);

    Matrix d;
    EXPECT_EQ(d.nRow(), 0);
    EXPECT_EQ(d.nCol(), 0);
    Matrix e(d);
    EXPECT_EQ(e.nRow(), 0);
    d = a;
    expectFilledByPosition(d);
    d = Matrix();
    EXPECT_EQ(d.nRow(), 0);
}

TEST(MatrixDeathTest, BadShapesAndIndicesFailTheirAssertions) {
    using support::assertionFailure;
    EXPECT_DEATH(Matrix(0, 3), assertionFailure("nR > 0 && nC > 0"));
    EXPECT_DEATH(Matrix(3, -1), assertionFailure("nR > 0 && nC > 0"));
    Matrix m(2, 3);
    const Matrix& r = m;
    const std::string row = assertionFailure("i > 0 && i <= nRow_"), col = assertionFailure("j > 0 && j <= nCol_");
    // Each case refers to one of the two expected messages, and each case has exactly one index
    // out of range.
    struct Case {
        int i, j;
        const std::string& says;
    } cases[] = {
        {0, 1, row},
        {3, 1, row},
        {1, 0, col},
        {1, 4, col},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(m(c.i, c.j) = 1, c.says);
        // The const overload is checked as well; the cast discards the value that is read.
        EXPECT_DEATH((void)r(c.i, c.j), c.says);
    }
    // A default matrix has 0 rows, so i = 1 already exceeds nRow_ and the row assertion fires.
    Matrix empty;
    EXPECT_DEATH(empty(1, 1) = 0, row);
}
