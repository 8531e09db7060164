#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protein.h"
#include "skeleton_overall.h"
#include "support.h"

// --- helix stick chains

namespace {

Coordinate xyz(double x, double y, double z) {
    Coordinate c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

}  // namespace

TEST(HelixStickChain, OneGlycineCAlphaPerPoint) {
    const std::vector<Coordinate> points = {xyz(12.5, -3.25, 100), xyz(0, 0, 0), xyz(12.5, -3.25, 100),
                                            xyz(-1e-7, 1e4, -999.9995)};
    const Protein p = points2stick(points);
    ASSERT_EQ(p.numOfAA(), 4);
    const AminoAcid plainResidue;
    const Atom plainAtom;
    for (int i = 0; i < 4; ++i) {
        const AminoAcid& aa = p.AAs[static_cast<std::size_t>(i)];
        EXPECT_EQ(aa.chr3, "GLY");
        EXPECT_EQ(aa.chain, "A");
        EXPECT_EQ(aa.num, i + 1);
        EXPECT_EQ(aa.chr1, plainResidue.chr1);
        EXPECT_EQ(aa.resInsertion, plainResidue.resInsertion);
        EXPECT_EQ(aa.SStype, plainResidue.SStype);
        EXPECT_EQ(aa.whtInCoord, plainResidue.whtInCoord);
        EXPECT_EQ(aa.gyration, plainResidue.gyration);
        ASSERT_EQ(aa.atoms.size(), 1u);
        const Atom& a = aa.atoms[0];
        EXPECT_EQ(a.name, " CA ");
        EXPECT_TRUE(a.coord.x == points[static_cast<std::size_t>(i)].x && a.coord.y == points[static_cast<std::size_t>(i)].y &&
                    a.coord.z == points[static_cast<std::size_t>(i)].z);
        EXPECT_EQ(a.type, plainAtom.type);
        EXPECT_EQ(a.occupancy, plainAtom.occupancy);
        EXPECT_EQ(a.tempFactor, plainAtom.tempFactor);
        EXPECT_EQ(a.charge, plainAtom.charge);
        EXPECT_EQ(a.locIndicator, plainAtom.locIndicator);
        EXPECT_FALSE(a.isSideChain);
    }
    EXPECT_TRUE(p.hlces.empty());
    EXPECT_TRUE(p.sheets.empty());
    EXPECT_TRUE(p.header.empty());
    EXPECT_EQ(points2stick({}).numOfAA(), 0);
}

TEST(HelixStickChain, WrittenAsOneAtomLinePerPoint) {
    const std::string dir = support::scratchDir("stick_chain");
    Protein p = points2stick({xyz(12.5, -3.25, 100), xyz(-1.25, 0, 7)});
    p.writePDB(dir + "/stick.pdb", 1, p.numOfAA(), false);
    // Occupancy, temperature factor, element and charge are blank; no header, HELIX, TER or END.
    const std::string tail(26, ' ');
    std::string want = "ATOM      1  CA  GLY A   1      12.500  -3.250 100.000" + tail + "\n" +
                       "ATOM      2  CA  GLY A   2      -1.250   0.000   7.000" + tail + "\n";
#ifdef _WIN32
    std::string crlf;
    for (char c : want) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    want = crlf;
#endif
    EXPECT_EQ(support::readFile(dir + "/stick.pdb"), want);
}
