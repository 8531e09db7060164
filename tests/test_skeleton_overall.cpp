/*
 * Tests the skeleton code with GoogleTest. The areas covered are: stick chains and their PDB text,
 * reading helix sticks from text files and pipes, numbering strand sticks, residue counts per
 * stick, direction topologies, ideal backbone segments laid on sticks and the files they produce,
 * rigid moves of segments, the reference sequence register on sticks, resampling and sampling of
 * curves, helix axes, and building chains along a CA trace. Helpers in anonymous namespaces build
 * sticks, ideal segments and reference chains, and compare coordinates exactly, with NaN
 * tolerated, or within a per-axis tolerance. Runs that must end are death tests, which run the
 * statement in a child process, so the parent's state and files are only changed by what the child
 * wrote to disk. QuietKeys answers interactive reports from a counter, and keysRead tells how many
 * such answers were taken. Tests that draw random torsions reseed the C generator first, and chain
 * A of 1cs4 is read once and shared.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FBCCD.h"
#include "MRC.h"
#include "protein.h"
#include "skeleton_overall.h"
#include "fixture.h"
#include "support.h"
#include "utilityfunctions.h"

// --- helix stick chains

namespace {

// Pointer to fixture::point, so every point literal below reads xyz(x, y, z); it is constexpr so
// it can sit at namespace scope without a runtime initializer.
constexpr auto xyz = &fixture::point;

}  // namespace

// points2stick must keep one residue per input point in input order, with no merging: the first
// and third points here are equal and still give residues 1 and 3.
TEST(HelixStickChain, OneGlycineCAlphaPerPoint) {
    const std::vector<Coordinate> points = {xyz(12.5, -3.25, 100), xyz(0, 0, 0), xyz(12.5, -3.25, 100),
                                            xyz(-1e-7, 1e4, -999.9995)};
    // Four points with a repeated one and extreme values (1e4, -1e-7) check that no coordinate is
    // rounded or deduplicated on the way in.
    const Protein p = points2stick(points);
    ASSERT_EQ(p.numOfAA(), 4);
    // Default-constructed residue and atom serve as the reference, so the test only pins that
    // these fields are left at whatever their defaults are, not any particular value.
    const AminoAcid plainResidue;
    const Atom plainAtom;
    for (int i = 0; i < 4; ++i) {
        const AminoAcid& aa = p.AAs[static_cast<std::size_t>(i)];
        EXPECT_EQ(aa.chr3, "GLY");
        EXPECT_EQ(aa.chain, "A");
        // Residue numbers start at 1, not 0, so index i carries number i + 1.
        EXPECT_EQ(aa.num, i + 1);
        EXPECT_EQ(aa.chr1, plainResidue.chr1);
        EXPECT_EQ(aa.resInsertion, plainResidue.resInsertion);
        EXPECT_EQ(aa.SStype, plainResidue.SStype);
        EXPECT_EQ(aa.whtInCoord, plainResidue.whtInCoord);
        EXPECT_EQ(aa.gyration, plainResidue.gyration);
        ASSERT_EQ(aa.atoms.size(), 1u);
        const Atom& a = aa.atoms[0];
        EXPECT_EQ(a.name, " CA ");
        // Exact equality on each axis: the chain stores the given doubles, not values formatted
        // and read back.
        EXPECT_TRUE(a.coord.x == points[static_cast<std::size_t>(i)].x && a.coord.y == points[static_cast<std::size_t>(i)].y &&
                    a.coord.z == points[static_cast<std::size_t>(i)].z);
        EXPECT_EQ(a.type, plainAtom.type);
        EXPECT_EQ(a.occupancy, plainAtom.occupancy);
        EXPECT_EQ(a.tempFactor, plainAtom.tempFactor);
        EXPECT_EQ(a.charge, plainAtom.charge);
        EXPECT_EQ(a.locIndicator, plainAtom.locIndicator);
        EXPECT_FALSE(a.isSideChain);
    }
    // Only residues are made; no helix, sheet or header records appear, which later writers rely
    // on when they emit no HELIX or header lines.
    EXPECT_TRUE(p.hlces.empty());
    EXPECT_TRUE(p.sheets.empty());
    EXPECT_TRUE(p.header.empty());
    // An empty point list gives an empty chain instead of a failure.
    EXPECT_EQ(points2stick({}).numOfAA(), 0);
}

// Pins the exact bytes writePDB produces for a stick chain, column by column.
TEST(HelixStickChain, WrittenAsOneAtomLinePerPoint) {
    const std::string dir = support::scratchDir("stick_chain");
    Protein p = points2stick({xyz(12.5, -3.25, 100), xyz(-1.25, 0, 7)});
    // Residues 1 to numOfAA are written, here both of the two.
    EXPECT_TRUE(p.writePDB(dir + "/stick.pdb", 1, p.numOfAA(), false));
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

// --- density sticks and topologies

// Fatal messages go to standard output; death tests match standard error, so point one at the other.
#define EXPECT_EXIT_SAYING(statement, status, regex) \
    EXPECT_EXIT({ ::dup2(2, 1); statement; }, ::testing::ExitedWithCode(status), regex)

namespace {

using support::dataPath;
using support::keysRead;

// Important reports take their key from a counter, never from the terminal.
using QuietKeys = support::CountedKeys;

// Thin forwarder to support::printed; its result is the text compared against the skeleton's
// reports throughout the tests.
template <class F>
std::string printedBy(F f) {
    return support::printed(f);
}

// Plain == per axis: -0 equals 0, and a NaN never equals anything, itself included.
bool same(const Coordinate& a, const Coordinate& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Equal, or not a number in the same places.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
// Used wherever the stick reader may produce NaN from a "nan" field, so two reads of the same text
// still compare equal.
bool sameRead(const Coordinate& a, const Coordinate& b) {
    return sameValue(a.x, b.x) && sameValue(a.y, b.y) && sameValue(a.z, b.z);
}

// Per-axis (box) tolerance, not Euclidean distance: each of x, y and z must lie within tol on its
// own.
bool near(const Coordinate& a, const Coordinate& b, double tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// False as soon as any atom of any residue has a NaN or infinite coordinate; geometric moves are
// checked with it before any distance is trusted.
bool finite(const Protein& p) {
    for (const AminoAcid& aa : p.AAs)
        for (const Atom& a : aa.atoms)
            if (!std::isfinite(a.coord.x) || !std::isfinite(a.coord.y) || !std::isfinite(a.coord.z)) return false;
    return true;
}

// Formats a point for failure messages only.
std::string show(const Coordinate& c) {
    return "(" + toString(c.x) + ", " + toString(c.y) + ", " + toString(c.z) + ")";
}

// Sets only type, number, ends and residue count; every other field keeps the EdgeStick default
// pinned by StickRecords.Defaults, and nAA defaults to 0 here as well.
EdgeStick makeStick(char type, int num, Coordinate start, Coordinate end, int nAA = 0) {
    EdgeStick s;
    s.ssType = type;
    s.stickNum = num;
    s.start = start;
    s.end = end;
    s.nAA = nAA;
    return s;
}

// One stick as a file should yield it: its number and every point in file order, repeats included,
// since getHlcesSticks takes the raw first and last point.
struct PointRun {
    int number;
    std::vector<Coordinate> points;
};

// The literal reading of one run: a point is left out when one already kept equals it exactly.
std::vector<Coordinate> literalUnique(const std::vector<Coordinate>& run) {
    // Quadratic scan in file order, which keeps the first of equal points. Because == is used, -0
    // is dropped after 0, while each NaN is kept, since it equals nothing.
    std::vector<Coordinate> kept;
    for (const Coordinate& c : run) {
        bool seen = false;
        for (const Coordinate& k : kept)
            if (c.x == k.x && c.y == k.y && c.z == k.z) seen = true;
        if (!seen) kept.push_back(c);
    }
    return kept;
}

// Both readers on one file against the runs it should give. With piped content, each reader
// reads it from a pipe of its own at file, one that cannot seek back.
void expectRuns(const std::string& file, const std::vector<PointRun>& runs, const std::string& what,
                const std::string* piped = nullptr) {
    // Runs both readers on the same file: getHlcesSticks for stick records and edge2points for
    // point lists. On a pipe each reader gets its own feed, since a pipe's content can be read
    // once only.
    SCOPED_TRACE(what);
    std::unique_ptr<support::PipeFeed> feed;
    if (piped) feed.reset(new support::PipeFeed(file, *piped));
    const std::vector<EdgeStick> sticks = getHlcesSticks(file);
    if (piped) {
        // The old feed is released before a new one is made at the same path, so two feeds never
        // hold that path at once.
        feed.reset();
        feed.reset(new support::PipeFeed(file, *piped));
    }
    // One stick per run: the count and order of sticks must follow the runs as the file lists
    // them.
    ASSERT_EQ(sticks.size(), runs.size());
    const EdgeStick plain;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const EdgeStick& s = sticks[i];
        EXPECT_EQ(s.stickNum, runs[i].number) << i;
        EXPECT_TRUE(sameRead(s.start, runs[i].points.front())) << i << " " << show(s.start);
        // A run of one point leaves the stick's end at a default Coordinate, so the end is
        // compared with the last point only when the run has two or more. For example, the run {7,
        // 8, 9} alone expects end = Coordinate().
        const Coordinate end = runs[i].points.size() > 1 ? runs[i].points.back() : Coordinate();
        EXPECT_TRUE(sameRead(s.end, end)) << i << " " << show(s.end);
        // The reader sets type 'H' on every stick and leaves assignment, direction and residue
        // count at their defaults.
        EXPECT_EQ(s.ssType, 'H');
        EXPECT_EQ(s.ssAssigned, plain.ssAssigned);
        EXPECT_EQ(s.direction, plain.direction);
        EXPECT_EQ(s.nAA, plain.nAA);
    }
    // Lists already held stay in front.
    Coordinate held;
    // A held list with one point of x = 42 goes in front to show edge2points appends a list per
    // run instead of clearing what the caller passed.
    held.x = 42;
    std::vector<std::vector<Coordinate>> edges(1, std::vector<Coordinate>(1, held));
    edge2points(file, edges);
    ASSERT_EQ(edges.size(), runs.size() + 1);
    EXPECT_TRUE(edges[0].size() == 1 && same(edges[0][0], held));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Unlike the stick records, edge2points drops exact repeats within a run, so each list is
        // compared with literalUnique of its run.
        const std::vector<Coordinate> want = literalUnique(runs[i].points);
        ASSERT_EQ(edges[i + 1].size(), want.size()) << i;
        for (std::size_t j = 0; j < want.size(); ++j) {
            const Coordinate& got = edges[i + 1][j];
            EXPECT_TRUE(sameRead(got, want[j])) << i << "," << j << " " << show(got);
        }
    }
}

}  // namespace

// Pins the default of every EdgeStick field; makeStick and many expectations below rely on these
// values, such as stickNum -1 and direction 1.
TEST(StickRecords, Defaults) {
    const EdgeStick s;
    EXPECT_TRUE(same(s.start, Coordinate()) && same(s.end, Coordinate()));
    EXPECT_EQ(s.stickNum, -1);
    EXPECT_EQ(s.ssAssigned, -1);
    EXPECT_EQ(s.ssType, 'H');
    EXPECT_EQ(s.direction, 1);
    EXPECT_EQ(s.nAA, 0);
    EXPECT_EQ(s.startAAIndx, -1);
    EXPECT_EQ(s.shift, 0);
    EXPECT_EQ(s.translation, 0);
    EXPECT_EQ(s.validityRight, 0);
    EXPECT_EQ(s.validityLeft, 0);
    EXPECT_EQ(s.rotation, 0.0);
    // A default topology record holds no sticks.
    EXPECT_TRUE(sticksRec().sticks.empty());
}

// Pins how the stick reader splits a text file into runs. A data line must begin with a blank; its
// fields are x, y, z and the stick number. A change of number starts a new run, and a field
// missing at the end keeps its value from the line before.
TEST(StickFile, LinesAndRuns) {
    const std::string dir = support::scratchDir("stick_file_lines");
    const std::string file = dir + "/sticks.txt";
    struct Case {
        const char* what;
        std::string text;
        std::vector<PointRun> runs;
    } cases[] = {
        {"no data line", "\n\t1 2 3 1\n1 2 3 1\n-1 2 3 1\n\n--- Number of detected helices = 0\n", {}},
        {"empty file", "", {}},
        {"two sticks", " 1 2 3 1\n 4 5 6 1\n 7 8 9 2\n", {{1, {xyz(1, 2, 3), xyz(4, 5, 6)}}, {2, {xyz(7, 8, 9)}}}},
        {"a number that comes back starts a new stick",
         " 1 1 1 1\n 2 2 2 1\n 3 3 3 2\n 4 4 4 1\n",
         {{1, {xyz(1, 1, 1), xyz(2, 2, 2)}}, {2, {xyz(3, 3, 3)}}, {1, {xyz(4, 4, 4)}}}},
        {"x filling twelve columns is no data line",
         " 1 2 3 1\n-1.23457e+06\t 2\t 3\t 1\n 4 5 6 1\n",
         {{1, {xyz(1, 2, 3), xyz(4, 5, 6)}}}},
        {"a line without its number continues the stick",
         " 1 2 3 5\n 4 5 6\n 7 8 9 6\n",
         {{5, {xyz(1, 2, 3), xyz(4, 5, 6)}}, {6, {xyz(7, 8, 9)}}}},
        {"missing values keep those of the line before", " 1 2 3 5\n 4\n", {{5, {xyz(1, 2, 3), xyz(4, 2, 3)}}}},
        {"tabs, commas and blanks; leading numbers only",
         " 1.5abc,\t,2 , 3e1 7x\n \t-4,,abc\t9 7 99 100\n",
         {{7, {xyz(1.5, 2, 30), xyz(-4, 0, 9)}}}},
        {"CR LF and no final line break",
         " 1 2 3 1\r\n 4 5 6 1\r\n\r\n 7 8 9 1",
         {{1, {xyz(1, 2, 3), xyz(4, 5, 6), xyz(7, 8, 9)}}}},
        {"a first line without a number belongs to no stick", " 9 9 9\n 1 2 3 4\n", {{4, {xyz(1, 2, 3)}}}},
        {"-1 on the first line is a stick number", " 1 2 3 -1\n 4 5 6\n", {{-1, {xyz(1, 2, 3), xyz(4, 5, 6)}}}},
        {"a blank line repeats the point before", " 1 2 3 1\n \n", {{1, {xyz(1, 2, 3), xyz(1, 2, 3)}}}},
        {"a byte-order mark before the first data line",
         "\xEF\xBB\xBF 1 2 3 1\n 4 5 6 1\n",
         {{1, {xyz(1, 2, 3), xyz(4, 5, 6)}}}},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF# sticks\n 1 2 3 1\n", {{1, {xyz(1, 2, 3)}}}},
        {"only at the start of the file", " 1 2 3 1\n\xEF\xBB\xBF 4 5 6 1\n", {{1, {xyz(1, 2, 3)}}}},
        {"two bytes of a mark are no mark", "\xEF\xBB 1 2 3 1\n 4 5 6 2\n", {{2, {xyz(4, 5, 6)}}}},
        {"one byte of a mark is no mark", "\xEF 1 2 3 1\n 4 5 6 2\n", {{2, {xyz(4, 5, 6)}}}},
        {"a mark alone", "\xEF\xBB\xBF", {}},
        {"shorter than a mark", "\xEF\xBB", {}},
        {"a mark and the last line without its line break", "\xEF\xBB\xBF 7 8 9 3", {{3, {xyz(7, 8, 9)}}}},
    };
    // The same scratch file is overwritten for each case, so no case sees another's text.
    for (const Case& c : cases) {
        support::writeFile(file, c.text);
        expectRuns(file, c.runs, c.what);
    }
#ifndef _WIN32
    // A pipe reads as the file does.
    const std::string pipe = dir + "/sticks.pipe";
    // Every case again through a pipe, which cannot seek back, so the reader must get the same
    // runs in one forward pass.
    for (const Case& c : cases) expectRuns(pipe, c.runs, std::string(c.what) + ", through a pipe", &c.text);
    // Long enough that the writer waits for the reader more than once.
    std::string many;
    std::vector<PointRun> manyRuns;
    for (int i = 0; i < 4000; ++i) {
        many += " " + std::to_string(i) + " 0.5 -2 " + std::to_string(i / 10) + "\n";
        if (i % 10 == 0) manyRuns.push_back({i / 10, {}});
        manyRuns.back().points.push_back(xyz(i, 0.5, -2));
    }
    support::writeFile(file, many);
    expectRuns(file, manyRuns, "many lines");
    expectRuns(pipe, manyRuns, "many lines, through a pipe", &many);
#endif
}

// Checks that point lists drop exact repeats inside a run, while stick ends still use the raw
// first and last points of each run.
TEST(StickFile, RepeatedPointsAreDroppedWithinTheirRunOnly) {
    const std::string dir = support::scratchDir("stick_file_repeats");
    const std::string file = dir + "/sticks.txt";
    // A, B, A, C keeps A, B, C; -0 equals 0; a point of another run is not compared.
    std::string text = " 0 0 0 1\n 1 0 0 1\n 0 0 0 1\n 2 0 0 1\n -0 0 0 1\n 1 0 0 1\n";
    // Run 1 as written, repeats included, because expectRuns compares stick ends with the raw run
    // and the lists with literalUnique of it.
    std::vector<Coordinate> run1 = {xyz(0, 0, 0), xyz(1, 0, 0), xyz(0, 0, 0), xyz(2, 0, 0), xyz(-0.0, 0, 0),
                                    xyz(1, 0, 0)};
    // Not a number equals nothing, itself included (where the C library reads "nan" at all).
    const bool nanRead = std::isnan(std::atof("nan"));
    if (nanRead) {
        text += " nan 0 0 1\n nan 0 0 1\n";
        run1.push_back(xyz(std::nan(""), 0, 0));
        run1.push_back(xyz(std::nan(""), 0, 0));
    }
    text += " 1 0 0 2\n 1 0 0 2\n";
    support::writeFile(file, text);
    // Run 2 repeats (1, 0, 0): as a stick its start and end are both that point, and as a list it
    // keeps one.
    expectRuns(file, {{1, run1}, {2, {xyz(1, 0, 0), xyz(1, 0, 0)}}}, "repeats");
    std::vector<std::vector<Coordinate>> edges;
    edge2points(file, edges);
    ASSERT_EQ(edges.size(), 2u);
    // Run 1 keeps 0, 1 and 2 (-0 and the second 1 are repeats), so 3 points; the two NaN points
    // never equal anything and add 2, making 5.
    EXPECT_EQ(edges[0].size(), nanRead ? 5u : 3u);
    EXPECT_EQ(edges[1].size(), 1u);
}

// Writes helix axes with Map::writeHelixSticks and reads them back exactly, numbering runs from 1
// in the order the axes are given.
TEST(StickFile, RoundTripOfTheHelixStickList) {
    const std::string dir = support::scratchDir("stick_file_round_trip");
    const std::string file = dir + "/emd_helixSticks.txt";
    // -0.000123457, -0.000500001 and -1.23457e+06 fill the twelve columns of x, and -1.23457e+100
    // needs thirteen: each line still begins with the blank the reader looks for.
    const std::vector<std::vector<Coordinate>> axes = {
        {xyz(12.5, -3.25, 100), xyz(1, 2, 3), xyz(-0.000123457, 5, 6), xyz(7, 8, 9)},
        {xyz(-1.23457e+06, 0, 0), xyz(4, 4, 4), xyz(-2.5, 0.125, 1e-05)},
        {xyz(0.5, 0.25, -7)},
        {xyz(-0.000500001, -1, -1), xyz(-1.23457e+100, 1e-300, -1e+300)},
    };
    // The found texts show six significant digits, and every value in axes has no more, so the
    // exact comparison in expectRuns holds after the round trip.
    Map::writeHelixSticks(file, axes);
    const std::string text = support::readTextFile(file);
    // Each find checks that a line's x field is preceded by a line break and a blank, which is
    // what makes the reader take it as a data line even when x needs twelve or thirteen columns.
    ASSERT_NE(text.find("\n -0.000123457\t"), std::string::npos) << text;
    ASSERT_NE(text.find("\n -1.23457e+06\t"), std::string::npos) << text;
    ASSERT_NE(text.find("\n -0.000500001\t"), std::string::npos) << text;
    ASSERT_NE(text.find("\n -1.23457e+100\t"), std::string::npos) << text;
    std::vector<PointRun> runs;
    // Run numbers are 1-based: axis i is expected back as stick i + 1.
    for (std::size_t i = 0; i < axes.size(); ++i) runs.push_back({static_cast<int>(i) + 1, axes[i]});
    expectRuns(file, runs, "helix stick list");
}

// A path that cannot be opened ends the run with status 1 and a framed message from each reader,
// naming the path.
TEST(StickFile, UnopenableFileEndsTheRun) {
    const std::string missing = support::scratchDir("stick_file_missing") + "/none/sticks.txt";
    // The macro runs the call in a child with standard output pointed at standard error, so the
    // framed message can be matched; the regex pins the heading, the path line and the
    // 83-character closing rule.
    EXPECT_EXIT_SAYING(getHlcesSticks(missing), 1,
                       "^=================================== in skeleton::setMRCSticks\\(string\\) =============\n"
                       "Unable to open [^\n]*none/sticks\\.txt\n={83}\n");
    std::vector<std::vector<Coordinate>> edges;
    EXPECT_EXIT_SAYING(edge2points(missing, edges), 1,
                       "^=================================== in skeleton::edge2Points\\(\\.{7}\\) =============\n"
                       "Unable to open [^\n]*none/sticks\\.txt\n={83}\n");
    // A folder is no stick file, though it may open as a stream that reads nothing.
    const std::string folder = support::scratchDir("stick_file_folder");
    // A directory must be refused with the same message as a missing file, not read as an empty
    // stick list.
    EXPECT_EXIT_SAYING(getHlcesSticks(folder), 1,
                       "setMRCSticks[^\n]*\nUnable to open [^\n]*stick_file_folder\n={83}\n");
    EXPECT_EXIT_SAYING(edge2points(folder, edges), 1,
                       "edge2Points[^\n]*\nUnable to open [^\n]*stick_file_folder\n={83}\n");
}

// Strand sticks come from the reference's sheet records in their order, typed 'S'. They are
// numbered from three above the largest helix stick number: largest 4 gives 7 to 14 for eight
// strands.
TEST(StrandSticks, FromTheReferenceStrandsNumberedAboveTheHelices) {
    QuietKeys keys;
    const Protein ref(dataPath("1cs4.pdb"), "A");
    ASSERT_EQ(ref.sheets.size(), 8u);
    std::vector<EdgeStick> helices;
    // Helix numbers are given out of order to show the largest one is found, not the last.
    for (int num : {4, 1, 3, 2}) helices.push_back(makeStick('H', num, xyz(0, 0, 0), xyz(1, 0, 0)));
    const std::vector<EdgeStick> strands = getStrandsSticks(ref, helices);
    ASSERT_EQ(strands.size(), 8u);
    for (std::size_t k = 0; k < strands.size(); ++k) {
        EXPECT_EQ(strands[k].stickNum, 7 + static_cast<int>(k));
        EXPECT_EQ(strands[k].ssType, 'S');
        EXPECT_EQ(strands[k].nAA, 0);
        EXPECT_EQ(strands[k].direction, 1);
    }
    // Strands ILE 384 - ILE 397 and LEU 433 - LEU 438 come first: CA to CA.
    EXPECT_TRUE(same(strands[0].start, xyz(32.802, -21.935, 48.690)));
    EXPECT_TRUE(same(strands[0].end, xyz(56.546, -11.705, 62.624)));
    EXPECT_TRUE(same(strands[1].start, xyz(40.396, -23.389, 63.128)));
    EXPECT_TRUE(same(strands[1].end, xyz(52.348, -17.415, 54.830)));

    // No helix stick (or none numbered above -1): the first strand is 2.
    EXPECT_EQ(getStrandsSticks(ref, {}).front().stickNum, 2);
    EXPECT_EQ(getStrandsSticks(ref, {makeStick('H', -5, xyz(0, 0, 0), xyz(1, 0, 0))}).front().stickNum, 2);
}

// Strand numbering must not wrap past INT_MAX: it is refused with a report and an empty result
// instead.
TEST(StrandSticks, NumbersNearTheTopOfAnIntAreNotWrapped) {
    QuietKeys keys;
    const Protein ref(dataPath("1cs4.pdb"), "A");
    ASSERT_EQ(ref.sheets.size(), 8u);
    // Eight strands from the largest number + 3: the last one is INT_MAX exactly.
    std::vector<EdgeStick> strands = getStrandsSticks(
        ref, {makeStick('H', INT_MAX - 10, xyz(0, 0, 0), xyz(1, 0, 0)), makeStick('H', 4, xyz(0, 0, 0), xyz(1, 0, 0))});
    ASSERT_EQ(strands.size(), 8u);
    EXPECT_EQ(strands.front().stickNum, INT_MAX - 7);
    EXPECT_EQ(strands.back().stickNum, INT_MAX);
    // One more, and the numbers do not fit: reported, no strand sticks.
    for (int largest : {INT_MAX - 9, INT_MAX - 2, INT_MAX}) {
        const std::string out =
            printedBy([&] { strands = getStrandsSticks(ref, {makeStick('H', largest, xyz(0, 0, 0), xyz(1, 0, 0))}); });
        EXPECT_TRUE(strands.empty()) << largest;
        EXPECT_EQ(out, support::errFrame("skeleton", "getStrandsSticks",
                                         "The 8 strand sticks cannot be numbered above the largest stick number (" +
                                             toString(largest) + ") within 2147483647..no strand sticks are made"));
    }
    // The number as a stick file gives it.
    const std::string file = support::scratchDir("strand_numbers") + "/sticks.txt";
    // Both lines carry number 2147483647, so the stick file yields one helix stick with that
    // number and the refusal must name it as read.
    support::writeFile(file, " 1 2 3 2147483647\n 4 5 6 2147483647\n");
    const std::string out = printedBy([&] { strands = getStrandsSticks(ref, getHlcesSticks(file)); });
    EXPECT_TRUE(strands.empty());
    EXPECT_NE(out.find("largest stick number (2147483647)"), std::string::npos) << out;
    // Without strands there is nothing to number.
    EXPECT_EQ(printedBy([&] {
                  strands = getStrandsSticks(Protein(), {makeStick('H', INT_MAX, xyz(0, 0, 0), xyz(1, 0, 0))});
              }),
              "");
    EXPECT_TRUE(strands.empty());
    // None of these reports took a key from the counter.
    EXPECT_EQ(keysRead(), 0);
}

// A strand whose end residue lacks a CA gets (-999, -999, -999) for that end, with a report, while
// the other end still uses its CA.
TEST(StrandSticks, MissingCAlphaGivesTheSentinel) {
    Protein ref;
    for (int i = 0; i < 3; ++i) {
        AminoAcid aa;
        aa.chr3 = "GLY";
        aa.num = 10 + i;
        Atom a;
        // Residue 0 holds only N, so the strand's start has no CA; residues 1 and 2 hold a CA at
        // (1, 1, 1) and (2, 2, 2).
        a.name = i == 0 ? " N  " : " CA ";
        a.coord = xyz(i, i, i);
        aa.atoms.push_back(a);
        ref.AAs.push_back(aa);
    }
    SheetsSecondaryStructure strand;
    strand.startIndx = 0;
    strand.endIndx = 2;
    ref.sheets.push_back(strand);
    std::vector<EdgeStick> strands;
    const std::string out = printedBy([&] { strands = getStrandsSticks(ref, {}); });
    ASSERT_EQ(strands.size(), 1u);
    EXPECT_TRUE(same(strands[0].start, xyz(-999, -999, -999)));
    // The end comes from residue 2's CA, the record's endIndx.
    EXPECT_TRUE(same(strands[0].end, xyz(2, 2, 2)));
    EXPECT_NE(out.find("No such atom (  CA ) found in AA (GLY-10 )"), std::string::npos) << out;
}

// combineSticks appends the helix and then the strand sticks after what the list held, replacing
// their residue counts by counts from length, and can list them all.
TEST(CombineSticks, ResidueCountsOrderAndListing) {
    struct Case {
        char type;
        double length;
        int nAA;
    } cases[] = {
        {'H', 10.0, 7}, {'H', 0.0, 0}, {'H', 0.74, 0}, {'H', 0.75, 1}, {'H', 2.25, 2},
        {'S', 10.0, 4}, {'S', 0.0, 1}, {'S', 1.5, 2},  {'S', 4.49, 2},
    };
    std::vector<EdgeStick> helices, strands;
    int num = 1;
    for (const Case& c : cases) {
        // Each stick starts with nAA 99 and runs along z for its length, so only the recount can
        // give the expected values.
        EdgeStick s = makeStick(c.type, num++, xyz(1, 2, 3), xyz(1, 2, 3 + c.length), 99);
        (c.type == 'H' ? helices : strands).push_back(s);
    }
    // Already held sticks stay in front and are not recounted.
    std::vector<EdgeStick> all(1, makeStick('S', 50, xyz(0, 0, 0), xyz(30, 0, 0), 5));
    // true asks for the listing; it names every stick in the result, the held one included, while
    // the counts at its foot (4 strands, 5 helices, 9) cover only the sticks added by this call.
    const std::string out = printedBy([&] { combineSticks(helices, strands, all, true); });
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0].nAA, 5);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(all[i + 1].nAA, cases[i].nAA) << cases[i].type << " " << cases[i].length;
        // Sticks keep their own numbers 1 to 9, but the listing numbers lines from 1 over the
        // whole list, so stick i is line i + 2 after the held stick.
        EXPECT_EQ(all[i + 1].stickNum, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(helices[0].nAA, 99);  // the caller's lists are copies
    std::string want = "\t\t======================================\n\t\t\tDensity Sticks information\n"
                       "\t\t======================================\n"
                       "\t\t1. stickNum= 50 Type= S vLength= 5\n";
    for (std::size_t i = 0; i < 9; ++i)
        want += "\t\t" + toString(i + 2) + ". stickNum= " + toString(i + 1) + " Type= " + cases[i].type +
                " vLength= " + toString(cases[i].nAA) + "\n";
    want += "\n\t\t# of Strands Sticks= 4\n\t\t# of Hlces Sticks= 5\n\t\tTotal # of Sticks= 9\n"
            "\t\t======================================\n\t\t======================================\n\n";
    EXPECT_EQ(out, want);

    std::vector<EdgeStick> quiet;
    // false prints nothing but still appends all nine.
    EXPECT_EQ(printedBy([&] { combineSticks(helices, strands, quiet, false); }), "");
    EXPECT_EQ(quiet.size(), 9u);
}

// Lengths that are not a number or are too large for an int must still give a defined count.
TEST(CombineSticks, LengthsWithoutAResidueCount) {
    // A length that is no number carries no residue; one beyond an int saturates.
    std::vector<EdgeStick> all;
    // NaN length carries 0 residues. A helix of 1e300 saturates at 2147483646, and an infinite
    // strand at 2147483647, one more, which matches the strand's added residue.
    combineSticks({makeStick('H', 1, xyz(0, 0, 0), xyz(std::nan(""), 0, 0)),
                   makeStick('H', 2, xyz(0, 0, 0), xyz(1e300, 0, 0))},
                  {makeStick('S', 3, xyz(0, 0, 0), xyz(HUGE_VAL, 0, 0))}, all, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].nAA, 0);
    EXPECT_EQ(all[1].nAA, 2147483646);
    EXPECT_EQ(all[2].nAA, 2147483647);
}

// printSkeleton pairs chains with sticks by index and writes each chain to a file named by stick
// number, kind and assigned element, tagged with the given suffix.
TEST(PrintSkeleton, OneFilePerStickNamedByKindAndHelix) {
    QuietKeys keys;
    const std::string dir = support::scratchDir("print_skeleton");
    std::vector<Protein> chains = {points2stick({xyz(1, 2, 3), xyz(4, 5, 6)}), points2stick({xyz(7, 8, 9)})};
    EdgeStick hlx = makeStick('H', 12, xyz(0, 0, 0), xyz(1, 0, 0));
    // ssAssigned 2 appears as 3 in the helix file name; the default -1 appears as 0, as the
    // BackboneFiles tests show.
    hlx.ssAssigned = 2;
    EdgeStick strand = makeStick('S', 15, xyz(0, 0, 0), xyz(1, 0, 0));
    EdgeStick extra = makeStick('H', 16, xyz(0, 0, 0), xyz(1, 0, 0));
    // A third stick without a chain writes nothing.
    printSkeleton(chains, {hlx, strand, extra}, dir, "T1");
    // The expected files are written with writePDB so the comparison tests the pairing and naming,
    // not the PDB format; they are the two files beyond the two output files, making four in all.
    EXPECT_TRUE(chains[0].writePDB(dir + "/want0.pdb", 1, 2, false));
    EXPECT_TRUE(chains[1].writePDB(dir + "/want1.pdb", 1, 1, false));
    EXPECT_EQ(support::readTextFile(dir + "/stick_12_hlx_3_T1.pdb"), support::readTextFile(dir + "/want0.pdb"));
    EXPECT_EQ(support::readTextFile(dir + "/stick_15_Strand_0_T1.pdb"), support::readTextFile(dir + "/want1.pdb"));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4u);
    // Writing these files needs no key from the counter.
    EXPECT_EQ(keysRead(), 0);
}

// points2pdb puts all points into one-atom-name residues, with 99999 atoms in the first residue
// and at most 100000 in each later one.
TEST(PointsToPdb, ResiduesOfAtMostOneHundredThousandAtoms) {
    struct Case {
        std::size_t points;
        std::vector<std::size_t> atoms;
    } cases[] = {
        {0, {0}}, {1, {1}}, {99999, {99999}}, {100000, {99999, 1}}, {200000, {99999, 100000, 1}},
        {299999, {99999, 100000, 100000}},
    };
    for (const Case& c : cases) {
        std::vector<Coordinate> points(c.points);
        for (std::size_t i = 0; i < c.points; ++i) points[i] = xyz(static_cast<double>(i), 0.5, -1);
        const Protein p = points2pdb(points, "HOH", " O  ");
        ASSERT_EQ(p.AAs.size(), c.atoms.size()) << c.points;
        std::size_t next = 0;
        for (std::size_t r = 0; r < c.atoms.size(); ++r) {
            const AminoAcid& aa = p.AAs[r];
            EXPECT_EQ(aa.num, static_cast<int>(r) + 1);
            EXPECT_EQ(aa.chr3, "HOH");
            EXPECT_EQ(aa.chain, "A");
            EXPECT_EQ(aa.chr1, ' ');
            ASSERT_EQ(aa.atoms.size(), c.atoms[r]) << c.points << " residue " << r;
            for (const Atom& a : aa.atoms) {
                // Stops at the first bad atom of a residue so one fault reports once; next walks
                // the points in order across residues, proving no point is skipped or repeated.
                if (a.name != " O  " || a.type != ' ' || !same(a.coord, points[next])) {
                    ADD_FAILURE() << c.points << ": point " << next;
                    break;
                }
                ++next;
            }
        }
    }
}

// generateAllTopologies appends one copy of the sticks per assignment of directions, 2^n in all,
// with every other field copied.
TEST(Topologies, EveryDirectionAssignmentInCounterOrder) {
    struct Case {
        std::size_t n;
        std::vector<std::vector<int>> directions;
    } cases[] = {
        {0, {{}}},
        {1, {{1}, {0}}},
        {2, {{1, 0}, {0, 1}, {1, 1}, {0, 0}}},
        {3, {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<EdgeStick> sticks;
        for (std::size_t k = 0; k < c.n; ++k) {
            EdgeStick s = makeStick(k % 2 ? 'S' : 'H', 10 + static_cast<int>(k), xyz(k, 1, 2), xyz(3, k, 4), 7);
            // direction 5 is no real direction; the copies overwrite it while the caller's list
            // must still hold 5 afterwards.
            s.direction = 5;
            s.startAAIndx = 3;
            sticks.push_back(s);
        }
        // One empty record in front shows the call appends and leaves it in place.
        std::vector<sticksRec> all(1);  // already held records stay
        generateAllTopologies(sticks, all);
        ASSERT_EQ(all.size(), c.directions.size() + 1) << c.n;
        EXPECT_TRUE(all[0].sticks.empty());
        for (std::size_t t = 0; t < c.directions.size(); ++t) {
            const std::vector<EdgeStick>& got = all[t + 1].sticks;
            ASSERT_EQ(got.size(), c.n);
            for (std::size_t k = 0; k < c.n; ++k) {
                EXPECT_EQ(got[k].direction, c.directions[t][k]) << c.n << " sticks, topology " << t << " stick " << k;
                EXPECT_EQ(got[k].stickNum, sticks[k].stickNum);
                EXPECT_EQ(got[k].ssType, sticks[k].ssType);
                EXPECT_EQ(got[k].nAA, 7);
                EXPECT_EQ(got[k].startAAIndx, 3);
                EXPECT_TRUE(same(got[k].start, sticks[k].start) && same(got[k].end, sticks[k].end));
            }
        }
        for (const EdgeStick& s : sticks) EXPECT_EQ(s.direction, 5);
    }
}

// --- initial skeleton on sticks

namespace {

// A chain of nAA residues sharing one phi and psi, laid out by torsion2coord; -57/-47 gives a
// helix and -139/135 a strand in the tests below.
Protein idealSegment(int nAA, double phi, double psi) {
    Protein p;
    AminoAcid aa;
    aa.angles.phi = phi;
    aa.angles.psi = psi;
    for (int i = 0; i < nAA; ++i) p.AAs.push_back(aa);
    p.torsion2coord();
    return p;
}

// Coordinate of the named atom of one residue, found through getAtomIndx.
Coordinate atomOf(const Protein& p, int AAIndx, const char* name) {
    const int k = p.getAtomIndx(AAIndx, name);
    return p.AAs[static_cast<std::size_t>(AAIndx)].atoms[static_cast<std::size_t>(k)].coord;
}

// Plain mean of the CA positions of the listed residues, in the order given.
Coordinate meanCA(const Protein& p, const std::vector<int>& residues) {
    Coordinate m;
    for (int r : residues) {
        Coordinate c = atomOf(p, r, " CA ");
        m.x += c.x;
        m.y += c.y;
        m.z += c.z;
    }
    m.x /= residues.size();
    m.y /= residues.size();
    m.z /= residues.size();
    return m;
}

// Centroid of one residue's N, CA and C, the point a strand end is placed by in the tests below.
Coordinate meanNCCA(const Protein& p, int r) {
    Coordinate n = atomOf(p, r, " N  "), c = atomOf(p, r, " C  "), ca = atomOf(p, r, " CA ");
    return xyz(((n.x + c.x) + ca.x) / 3, ((n.y + c.y) + ca.y) / 3, ((n.z + c.z) + ca.z) / 3);
}

// Perpendicular distance from p to the infinite line through the stick's two ends, not to the
// segment between them.
double offLine(const Coordinate& p, const EdgeStick& s) { return getDistInfLinePoint(s.start, s.end, p); }

double dot3(const Coordinate& a, const Coordinate& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Coordinate sub3(const Coordinate& a, const Coordinate& b) { return xyz(a.x - b.x, a.y - b.y, a.z - b.z); }

// How far the feet of residue 0's N and of the last residue's C on the stick's line reach past
// the stick's start and its end (negative: they stop short of it), measured along start -> end.
struct Overhang {
    double atStart, atEnd;
};
// Projects the first N and the last C onto the unit direction u from start to end. t is a length
// along the stick from its start: with the stick from (0, 0, 0) to (10, 0, 0), N at x = -1 and C
// at x = 11, atStart = 1 and atEnd = 11 - 10 = 1.
Overhang overhangOf(const Protein& seg, const EdgeStick& s) {
    const double S = getDistance(s.start, s.end);
    const Coordinate d = sub3(s.end, s.start);
    const Coordinate u = xyz(d.x / S, d.y / S, d.z / S);
    const double tN = dot3(sub3(atomOf(seg, 0, " N  "), s.start), u);
    const double tC = dot3(sub3(atomOf(seg, seg.numOfAA() - 1, " C  "), s.start), u);
    return {-tN, tC - S};
}

// Compares atoms by index, as many as want holds for each residue, and stops at the first mismatch
// so a broken segment adds one failure, not thousands.
void expectSameAtoms(const Protein& got, const Protein& want, double tol, const std::string& what) {
    ASSERT_EQ(got.numOfAA(), want.numOfAA()) << what;
    for (int r = 0; r < got.numOfAA(); ++r)
        for (std::size_t k = 0; k < want.AAs[r].atoms.size(); ++k) {
            const Coordinate& g = got.AAs[r].atoms[k].coord;
            const Coordinate& w = want.AAs[r].atoms[k].coord;
            if (!near(g, w, tol)) {
                ADD_FAILURE() << what << ": residue " << r << " atom " << k << " " << show(g) << " want " << show(w);
                return;
            }
        }
}

// Reference with only the given numbers of empty helix and sheet records; the ID gives the names
// of the files getInitialSkeleton writes.
Protein referenceWithRecords(int nHelices, int nStrands) {
    Protein p;
    p.ID = "1ABC";
    for (int i = 0; i < nHelices; ++i) p.hlces.push_back(HelicesSecondaryStructure());
    for (int i = 0; i < nStrands; ++i) p.sheets.push_back(SheetsSecondaryStructure());
    return p;
}

// Counts regular files only, so a directory entry that is not a regular file is left out of every
// count below.
std::size_t filesIn(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace

// When the reference holds fewer records than there are sticks of a kind, getInitialSkeleton ends
// the run with status 0 and writes nothing.
TEST(InitialSkeleton, TooFewReferenceRecordsEndTheRunWithStatusZero) {
    const std::string dir = support::scratchDir("initial_skeleton_refused");
    struct Case {
        int helices, strands;
        std::string kinds;
    } cases[] = {{2, 0, "HHH"}, {2, 0, "HS"}, {0, 0, ""}, {0, 0, "X"}, {1, 1, "SS"}};
    for (const Case& c : cases) {
        std::vector<EdgeStick> sticks;
        for (char k : c.kinds) sticks.push_back(makeStick(k, 1, xyz(0, 0, 0), xyz(6, 0, 0), 4));
        const Protein ref = referenceWithRecords(c.helices, c.strands);
        EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "unused", sticks, dir), 0,
                           "^=============================== In skeleton::SetInitialSkeleton ===============\n"
                           "The native pdb contains more number of sticks \\(hlces and/or sheets\\) than actual # of "
                           "SS\\.\\.\n={79}\n$")
            << c.kinds;
    }
    EXPECT_EQ(filesIn(dir), 0u);
}

// Sticks whose chain could not be built, or whose number cannot be a PDB residue number, end the
// run with status 1 before any file is written.
TEST(InitialSkeleton, SticksThatCannotMakeAChainEndTheRunBeforeAnythingIsBuilt) {
    const std::string dir = support::scratchDir("initial_skeleton_unusable");
    const Protein ref = referenceWithRecords(3, 1);
    const std::string heading = "^=============================== In skeleton::SetInitialSkeleton ===============\n";
    const EdgeStick fine = makeStick('H', 1, xyz(0, 0, 0), xyz(6, 0, 0), 4);
    // 32767 residues are still a chain: the refusal names the stick after it.
    const EdgeStick longest = makeStick('H', 2, xyz(0, 0, 0), xyz(6, 0, 0), 32767);
    struct Case {
        EdgeStick bad;
        std::string message;
    } cases[] = {
        {makeStick('H', 7, xyz(0, 0, 0), xyz(HUGE_VAL, 0, 0), 2147483646),
         "The stick \\(7\\) has no finite length\\.\\.no chain can be built on it"},
        {makeStick('S', 8, xyz(std::nan(""), 0, 0), xyz(1, 0, 0), 0),
         "The stick \\(8\\) has no finite length\\.\\.no chain can be built on it"},
        {makeStick('H', 9, xyz(0, 0, 0), xyz(1e30, 0, 0), 2147483646),
         "The stick \\(9\\) asks for 2147483646 AAs, more than the 32767 of a chain\\.\\.no chain can be built on it"},
        {makeStick('H', 10, xyz(0, 0, 0), xyz(49150, 0, 0), 32768),
         "The stick \\(10\\) asks for 32768 AAs, more than the 32767 of a chain\\.\\.no chain can be built on it"},
        // A stick's number becomes the residue number of its file.
        {makeStick('H', 2147483647, xyz(0, 0, 0), xyz(6, 0, 0), 4),
         "The stick \\(2147483647\\) cannot number the residue of its stick file: PDB residue numbers run from "
         "-999 to 2436111\\.\\.no chain is built"},
        {makeStick('S', 2436112, xyz(0, 0, 0), xyz(6, 0, 0), 3),
         "The stick \\(2436112\\) cannot number the residue of its stick file"},
        {makeStick('H', -1000, xyz(0, 0, 0), xyz(6, 0, 0), 4),
         "The stick \\(-1000\\) cannot number the residue of its stick file"},
    };
    for (const Case& c : cases) {
        std::vector<EdgeStick> sticks = {fine, longest, c.bad};
        EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "unused", sticks, dir), 1, heading + c.message + "[^\n]*\n={79}\n$")
            << c.bad.stickNum;
    }
    // Too few records is still the refusal with status 0, checked first.
    std::vector<EdgeStick> sticks = {cases[0].bad, fine, fine, fine};
    EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "unused", sticks, dir), 0, heading + "The native pdb contains");
    EXPECT_EQ(filesIn(dir), 0u);

    // The same from a stick file whose coordinates read as infinity or as 1e30.
    support::writeFile(dir + "/sticks.txt", " 0 0 0 1\n 6 0 0 1\n 0 0 0 2\n 1e30 0 0 2\n");
    std::vector<EdgeStick> read;
    // combineSticks recounts nAA from length as in CombineSticks, so the 1e30 stick read from the
    // file gets the saturated 2147483646 and is refused for its count.
    combineSticks(getHlcesSticks(dir + "/sticks.txt"), {}, read, false);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "unused", read, dir), 1,
                       heading + "The stick \\(2\\) asks for 2147483646 AAs");
    // Only where atof reads "inf" as infinity; elsewhere the file line would not give an infinite
    // length.
    if (std::isinf(std::atof("inf"))) {
        support::writeFile(dir + "/sticks.txt", " 0 0 0 1\n 6 0 0 1\n inf 0 0 2\n 1 0 0 2\n");
        read.clear();
        combineSticks(getHlcesSticks(dir + "/sticks.txt"), {}, read, false);
        EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "unused", read, dir), 1,
                           heading + "The stick \\(2\\) has no finite length");
    }
    // Neither refused run wrote anything beside the stick file the test made.
    EXPECT_EQ(filesIn(dir), 1u);  // the stick file only
}

// One ideal segment per stick, placed on the stick, plus a joined chain file and one two-atom file
// per stick, written with no report and no key.
TEST(InitialSkeleton, IdealSegmentsOnTheSticksAndTheirFiles) {
    QuietKeys keys;
    const std::string dir = support::scratchDir("initial_skeleton");
    const Protein ref(dataPath("1cs4.pdb"), "A");
    ASSERT_EQ(ref.ID, "1cs4");
    std::vector<EdgeStick> sticks = {
        makeStick('H', 7, xyz(5, 2, -3), xyz(15, 12, 2), 10),
        makeStick('H', 3, xyz(-4, 1, 1), xyz(-4, 1, 4), 2),
        makeStick('S', 12, xyz(0, 20, 0), xyz(0, 23, 9), 4),
        makeStick('X', 13, xyz(1, -10, 0), xyz(8, -10, 0.5), 3),
    };
    // Copy of the sticks to prove getInitialSkeleton leaves them unchanged.
    const std::vector<EdgeStick> before = sticks;
    std::vector<Protein> segments;
    const std::string out = printedBy([&] { segments = getInitialSkeleton(ref, "unused", sticks, dir); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(keysRead(), 0);
    ASSERT_EQ(segments.size(), 4u);
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        EXPECT_TRUE(same(sticks[i].start, before[i].start) && sticks[i].nAA == before[i].nAA);
        ASSERT_EQ(segments[i].numOfAA(), sticks[i].nAA);
        for (const AminoAcid& aa : segments[i].AAs) {
            // Each residue holds exactly N, CA, C and O, in that order.
            ASSERT_EQ(aa.atoms.size(), 4u);
            EXPECT_EQ(aa.atoms[0].name + aa.atoms[1].name + aa.atoms[2].name + aa.atoms[3].name, " N   CA  C   O  ");
        }
    }
    // Rigid moves keep the torsions: helix for 'H', strand for every other kind.
    EXPECT_NEAR(segments[0].getTorsion("phi", 4), -57, 1e-9);
    EXPECT_NEAR(segments[0].getTorsion("psi", 4), -47, 1e-9);
    EXPECT_NEAR(segments[2].getTorsion("phi", 1), -139, 1e-9);
    EXPECT_NEAR(segments[3].getTorsion("phi", 1), -139, 1e-9);
    EXPECT_NEAR(segments[3].getTorsion("psi", 1), 135, 1e-9);

    // Each segment centred on its stick: its two ends overhang the stick's ends alike.
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        const Overhang o = overhangOf(segments[i], sticks[i]);
        EXPECT_NEAR(o.atStart, o.atEnd, 1e-9) << "segment " << i;
    }
    // So the ends that were averaged lie on the stick: three CAs per end for 10 residues (four
    // would not), one for 2 residues.
    EXPECT_LT(offLine(meanCA(segments[0], {0, 1, 2}), sticks[0]), 1e-9);
    EXPECT_LT(offLine(meanCA(segments[0], {9, 8, 7}), sticks[0]), 1e-9);
    EXPECT_GT(offLine(meanCA(segments[0], {0, 1, 2, 3}), sticks[0]), 0.01);
    EXPECT_LT(offLine(atomOf(segments[1], 0, " CA "), sticks[1]), 1e-9);
    EXPECT_LT(offLine(atomOf(segments[1], 1, " CA "), sticks[1]), 1e-9);
    // The 4-residue strand segment's end is placed by the N, CA and C centroid of its last
    // residue, not by CA means.
    EXPECT_LT(offLine(meanNCCA(segments[2], 3), sticks[2]), 1e-9);

    // The joined chain: all segments in order, numbered on.
    const Protein whole(dir + "/InitialSkeleton_1cs4.pdb", "");
    // 10 + 2 + 4 + 3 = 19 residues, numbered on to 19.
    ASSERT_EQ(whole.numOfAA(), 19);
    EXPECT_EQ(whole.AAs[18].num, 19);
    // The joined chain is read back from a PDB file with three decimals, hence the 0.0005
    // tolerance; residue 10 is the first of the second segment and 18 the last of the fourth.
    EXPECT_TRUE(near(atomOf(whole, 10, " N  "), atomOf(segments[1], 0, " N  "), 0.0005));
    EXPECT_TRUE(near(atomOf(whole, 18, " O  "), atomOf(segments[3], 2, " O  "), 0.0005));

    // One residue per stick file: N at the stick's start, CA at its end, numbered as the stick.
    for (const EdgeStick& s : sticks) {
        // Each stick file is named after the reference ID, the stick number and its kind letter.
        const std::string name = dir + "/1cs4_stick_" + std::to_string(s.stickNum) + "_" + s.ssType + ".pdb";
        const std::string text = support::readTextFile(name);
        char want[200];
        std::snprintf(want, sizeof want,
                      "ATOM      1  N   GLY A%4d    %8.3f%8.3f%8.3f                       N  \n"
                      "ATOM      2  CA  GLY A%4d    %8.3f%8.3f%8.3f                       C  \n",
                      s.stickNum, s.start.x, s.start.y, s.start.z, s.stickNum, s.end.x, s.end.y, s.end.z);
        EXPECT_EQ(text, want) << name;
    }
    // One joined chain file plus four stick files.
    EXPECT_EQ(filesIn(dir), 5u);
}

// A stick with nAA 0 gives an empty segment; writing the empty joined chain and the empty stick
// file are both refused by writePDB, each taking one key.
TEST(InitialSkeleton, SegmentsWithoutResiduesAreReportedByTheWriter) {
    QuietKeys keys;
    const std::string dir = support::scratchDir("initial_skeleton_empty");
    const Protein ref = referenceWithRecords(1, 0);
    std::vector<EdgeStick> sticks = {makeStick('H', 4, xyz(0, 0, 0), xyz(0.5, 0, 0), 0)};
    std::vector<Protein> segments;
    const std::string out = printedBy([&] { segments = getInitialSkeleton(ref, "", sticks, dir); });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].numOfAA(), 0);
    // The joined chain and the stick file are both empty: two refused writes, nothing on disk.
    EXPECT_EQ(keysRead(), 2);
    EXPECT_NE(out.find("in Protein.writePDB()"), std::string::npos) << out;
    EXPECT_EQ(filesIn(dir), 0u);
}

// -999 and 2436111, the two ends of the range the refusals name, are accepted and come back as the
// residue numbers of the stick files.
TEST(InitialSkeleton, StickNumbersAtTheEndsOfTheResidueColumns) {
    QuietKeys keys;
    const std::string dir = support::scratchDir("initial_skeleton_numbers");
    const Protein ref = referenceWithRecords(1, 1);
    std::vector<EdgeStick> sticks = {makeStick('H', 2436111, xyz(0, 0, 0), xyz(6, 0, 0), 4),
                                     makeStick('S', -999, xyz(0, 5, 0), xyz(6, 5, 0), 3)};
    printedBy([&] { getInitialSkeleton(ref, "", sticks, dir); });
    EXPECT_EQ(keysRead(), 0);
    for (const EdgeStick& s : sticks) {
        const std::string name = dir + "/1ABC_stick_" + std::to_string(s.stickNum) + "_" + s.ssType + ".pdb";
        ASSERT_TRUE(support::exists(name));
        const Protein read(name, "");
        ASSERT_EQ(read.numOfAA(), 1);
        EXPECT_EQ(read.AAs[0].num, s.stickNum);
    }
}

namespace {

// Regex for the heading of the writer's report, with parentheses escaped.
const std::string kTextFrame = "========================== in writeTextFile \\(string\\) ==========================\n";

// The checked writer's message for a file it could not write whole.
std::string couldNotWrite(const std::string& name) {
    return kTextFrame + "Could not write the whole text file \\( [^\n]*/" + name + " \\): [^\n]+\\. \n={79}\n";
}

// 20 + 4 residues, so the joined chain these sticks give holds 24 residues.
std::vector<EdgeStick> twoSticks() {
    return {makeStick('H', 7, xyz(5, 2, -3), xyz(15, 12, 2), 20), makeStick('S', 12, xyz(0, 20, 0), xyz(0, 23, 9), 4)};
}

}  // namespace

// A write that fails ends the run with status 1; the files written before it stay whole, and later
// files are never begun.
TEST(BackboneFiles, AFileThatCannotBeWrittenEndsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no /dev/full to fail the writes";
#endif
    if (!support::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    QuietKeys keys;
    const Protein ref = referenceWithRecords(1, 1);

    // The joined chain: the run ends before any stick file is written.
    std::string dir = support::scratchDir("backbone_full_joined");
    // The joined chain's path is made to refer to /dev/full, so writing it fails.
    ASSERT_TRUE(support::linkToDevFull(dir + "/InitialSkeleton_1ABC.pdb"));
    std::vector<EdgeStick> sticks = twoSticks();
    EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "", sticks, dir), 1, couldNotWrite("InitialSkeleton_1ABC\\.pdb"));
    // filesIn counts regular files only; the entry made by linkToDevFull is not one, so zero means
    // nothing else was written either.
    EXPECT_EQ(filesIn(dir), 0u);

    // A stick file: the joined chain before it is whole, the stick file after it never begun.
    dir = support::scratchDir("backbone_full_stick");
    ASSERT_TRUE(support::linkToDevFull(dir + "/1ABC_stick_7_H.pdb"));
    // sticks is still the original list here, since the death test ran in a child and could not
    // change it.
    EXPECT_EXIT_SAYING(getInitialSkeleton(ref, "", sticks, dir), 1, couldNotWrite("1ABC_stick_7_H\\.pdb"));
    EXPECT_EQ(filesIn(dir), 1u);
    ASSERT_TRUE(support::exists(dir + "/InitialSkeleton_1ABC.pdb"));
    // The joined chain was written whole before the failing stick file: 20 + 4 = 24 residues.
    EXPECT_EQ(Protein(dir + "/InitialSkeleton_1ABC.pdb", "").numOfAA(), 24);
    EXPECT_FALSE(support::exists(dir + "/1ABC_stick_12_S.pdb"));

    // A chain of printSkeleton.
    dir = support::scratchDir("backbone_full_print");
    ASSERT_TRUE(support::linkToDevFull(dir + "/stick_7_hlx_0_T.pdb"));
    const std::vector<Protein> chains = {points2stick({xyz(1, 2, 3), xyz(4, 5, 6)}), points2stick({xyz(7, 8, 9)})};
    EXPECT_EXIT_SAYING(printSkeleton(chains, twoSticks(), dir, "T"), 1, couldNotWrite("stick_7_hlx_0_T\\.pdb"));
    EXPECT_EQ(filesIn(dir), 0u);
    // The failed write must not have removed the device through the path that referred to it.
    EXPECT_TRUE(support::exists("/dev/full"));
}

// Under a file size limit, a file cut short ends the run and is removed, so no partial file is
// left.
TEST(BackboneFiles, AFileCutShortIsNotLeftBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no limit on file sizes to fail the writes";
#endif
    QuietKeys keys;
    const Protein ref = referenceWithRecords(1, 1);
    // 80 atom lines of the joined chain pass the limit; a stick file of two lines does not. The
    // limit holds for the test's own record of the console as well: it leaves room for the message.
    const long kSizeLimit = 4096;
    std::string dir = support::scratchDir("backbone_cut_joined");
    std::vector<EdgeStick> sticks = twoSticks();
    EXPECT_EXIT_SAYING(
        {
            if (!support::limitFileSize(kSizeLimit)) std::exit(3);
            getInitialSkeleton(ref, "", sticks, dir);
        },
        1, kTextFrame + "Could not write the whole text file \\( [^\n]*/InitialSkeleton_1ABC\\.pdb \\): ");
    EXPECT_EQ(filesIn(dir), 0u);

    // printSkeleton: the short chain's file is whole, the long one's is gone.
    dir = support::scratchDir("backbone_cut_print");
    std::vector<Coordinate> points;
    for (int i = 0; i < 100; ++i) points.push_back(xyz(i, 0, 0));
    // A one-point chain and a hundred-point chain: about 8100 bytes for the second passes the
    // limit, the first does not.
    const std::vector<Protein> chains = {points2stick({xyz(1, 2, 3)}), points2stick(points)};
    EXPECT_EXIT_SAYING(
        {
            if (!support::limitFileSize(kSizeLimit)) std::exit(3);
            printSkeleton(chains, twoSticks(), dir, "T");
        },
        1, kTextFrame + "Could not write the whole text file \\( [^\n]*/stick_12_Strand_0_T\\.pdb \\): ");
    EXPECT_EQ(filesIn(dir), 1u);
    ASSERT_TRUE(support::exists(dir + "/stick_7_hlx_0_T.pdb"));
    EXPECT_EQ(Protein(dir + "/stick_7_hlx_0_T.pdb", "").numOfAA(), 1);
}

// A chain whose residue number does not fit the PDB columns is refused alone with a report, and
// the run goes on to the next chain.
TEST(BackboneFiles, AChainNumberedPastItsColumnsIsLeftOutAlone) {
    QuietKeys keys;
    const std::string dir = support::scratchDir("backbone_too_wide");
    std::vector<Protein> chains = {points2stick({xyz(1, 2, 3), xyz(4, 5, 6)}), points2stick({xyz(7, 8, 9)})};
    // Residue 1 of the first chain gets -1000, one below the lowest number the report allows.
    chains[0].AAs[1].num = -1000;
    const std::string out = printedBy([&] { printSkeleton(chains, twoSticks(), dir, "T"); });
    EXPECT_EQ(out, support::errFrame("Protein", "writePDB",
                                     "The residue number (-1000) does not fit the 4 columns of a PDB file (-999 to "
                                     "2436111)..nothing is written to " +
                                         dir + "/stick_7_hlx_0_T.pdb"));
    EXPECT_EQ(keysRead(), 0);
    // Only the second chain's file exists; the refused one was never created.
    EXPECT_EQ(filesIn(dir), 1u);
    ASSERT_TRUE(support::exists(dir + "/stick_12_Strand_0_T.pdb"));
    EXPECT_EQ(Protein(dir + "/stick_12_Strand_0_T.pdb", "").numOfAA(), 1);
}

// overlapSticks moves each segment rigidly so it is centred on its stick, with its averaged ends
// on the stick's line and its sequence running from the stick's start to its end.
TEST(OverlapSticks, SegmentsCentredOnSticksOfEveryLengthAndDirection) {
    // Helix segments span about 1.5 A per residue, strands about 3.3 A: sticks shorter, about as
    // long as and longer than their segments, in several directions (the slides are along the
    // stick, whichever way it runs).
    struct Case {
        char kind;
        int nAA;
        Coordinate start, end;
    } cases[] = {
        {'H', 10, xyz(0, 0, 0), xyz(15.3, 0, 0)},
        {'H', 6, xyz(0, 0, 0), xyz(12, 0, 0)},
        {'H', 6, xyz(12, 0, 0), xyz(0, 0, 0)},
        {'H', 20, xyz(5, 2, -3), xyz(11, 8, 0)},
        {'H', 20, xyz(-1, 30, 4), xyz(-1, 1.5, 4)},
        {'H', 14, xyz(3, -4, 7), xyz(-9.5, 6, -8.25)},
        {'H', 4, xyz(2, 2, 2), xyz(2, 2, 30)},
        {'S', 5, xyz(0, 20, 0), xyz(0, 23, 9)},
        {'S', 5, xyz(0, 0, 0), xyz(-30, 0, 0)},
        {'S', 8, xyz(1, 1, 1), xyz(15, -9, 4)},
        {'S', 8, xyz(40, 40, 40), xyz(30, 35, 60)},
        {'S', 3, xyz(-7, 2, 0.5), xyz(-7.5, 2.5, 0.5)},
    };
    for (const Case& c : cases) {
        // The stick number plays no part here, so every case uses 1.
        const EdgeStick stick = makeStick(c.kind, 1, c.start, c.end, c.nAA);
        std::vector<Protein> segs = {c.kind == 'H' ? idealSegment(c.nAA, -57, -47) : idealSegment(c.nAA, -139, 135)};
        // Copy of the segment before the move, to show the N-to-C distance is unchanged.
        const Protein built = segs[0];
        overlapSticks(segs, {stick});
        const Protein& seg = segs[0];
        const std::string what =
            std::string(1, c.kind) + toString(c.nAA) + " on " + show(c.start) + " -> " + show(c.end);
        ASSERT_TRUE(finite(seg)) << what;
        // Centred: as far past (or short of) the start as of the end.
        const Overhang o = overhangOf(seg, stick);
        EXPECT_NEAR(o.atStart, o.atEnd, 1e-9) << what << ": " << o.atStart << " / " << o.atEnd;
        // Along the stick: the two averaged ends on its line, the sequence running from its start
        // to its end, and the segment moved rigidly.
        const int n = c.nAA, k = std::min(3, n - 1);
        std::vector<int> first, last;
        for (int r = 0; r < k; ++r) {
            first.push_back(r);
            last.push_back(n - 1 - r);
        }
        // Helix ends use the CA means; strand ends use the N, CA and C centroid of the end
        // residue.
        const Coordinate startEnd = c.kind == 'H' ? meanCA(seg, first) : meanNCCA(seg, 0);
        const Coordinate endEnd = c.kind == 'H' ? meanCA(seg, last) : meanNCCA(seg, n - 1);
        EXPECT_LT(offLine(startEnd, stick), 1e-9) << what;
        EXPECT_LT(offLine(endEnd, stick), 1e-9) << what;
        // A positive dot product means the segment runs the same way as start -> end, including
        // sticks given end first.
        EXPECT_GT(dot3(sub3(endEnd, startEnd), sub3(c.end, c.start)), 0) << what;
        EXPECT_NEAR(getDistance(atomOf(seg, 0, " N  "), atomOf(seg, n - 1, " C  ")),
                    getDistance(atomOf(built, 0, " N  "), atomOf(built, n - 1, " C  ")), 1e-9)
            << what;
    }
}

// One-residue segments, sticks of no length, and more segments than sticks.
TEST(OverlapSticks, SingleResiduesZeroLengthSticksAndSpareSegments) {
    QuietKeys keys;
    struct Case {
        const char* what;
        char kind;
        EdgeStick stick;
    } cases[] = {
        {"helix residue", 'H', makeStick('H', 1, xyz(3, 1, 2), xyz(4, 2, 2))},
        {"strand residue", 'S', makeStick('S', 1, xyz(3, 1, 2), xyz(3, 1, 3.5))},
    };
    for (const Case& c : cases) {
        std::vector<Protein> segs = {idealSegment(1, -57, -47)};
        const std::string out = printedBy([&] { overlapSticks(segs, {c.stick}); });
        EXPECT_EQ(out, "") << c.what;
        ASSERT_TRUE(finite(segs[0])) << c.what;
        // Its own N -> C direction goes along the stick.
        EXPECT_LT(offLine(atomOf(segs[0], 0, " N  "), c.stick), 1e-9) << c.what;
        EXPECT_LT(offLine(atomOf(segs[0], 0, " C  "), c.stick), 1e-9) << c.what;
        EXPECT_GT(dot3(sub3(atomOf(segs[0], 0, " C  "), atomOf(segs[0], 0, " N  ")), sub3(c.stick.end, c.stick.start)),
                  0)
            << c.what;
    }
    // A stick without length: the segment's start end is put on its point, nothing else.
    std::vector<Protein> segs = {idealSegment(1, -139, 135), idealSegment(3, -57, -47), idealSegment(3, -57, -47)};
    const Protein spare = segs[2];
    const Coordinate n0 = atomOf(segs[0], 0, " N  "), c0 = atomOf(segs[0], 0, " C  ");
    // Two sticks for three segments: the third segment has no stick.
    overlapSticks(segs, {makeStick('S', 1, xyz(5, 5, 5), xyz(5, 5, 5)), makeStick('H', 2, xyz(1, 1, 1), xyz(1, 1, 1))});
    // The strand residue's N lands on the stick's only point; its C keeps its distance from N.
    EXPECT_TRUE(near(atomOf(segs[0], 0, " N  "), xyz(5, 5, 5), 1e-12));
    EXPECT_NEAR(getDistance(atomOf(segs[0], 0, " C  "), xyz(5, 5, 5)), getDistance(c0, n0), 1e-12);
    // The 3-residue helix uses min(3, 3 - 1) = 2 CAs for its start end, so the mean of CAs 0 and 1
    // lands on the point.
    EXPECT_LT(getDistance(meanCA(segs[1], {0, 1}), xyz(1, 1, 1)), 1e-12);
    // A segment without a stick stays where it was.
    expectSameAtoms(segs[2], spare, 0, "spare segment");
}

// flipHelix turns the chain half a turn about an axis across the stick through its middle, and
// resets whtInCoord and gyration.
TEST(FlipHelix, HalfTurnAcrossTheStickAboutItsMiddle) {
    QuietKeys keys;
    // t is not exactly pi: the start is checked against the turn by t itself to 1e-12, the end
    // only to 1e-5 of where a full half turn would put it.
    const double t = 3.14159;
    struct Case {
        const char* what;
        EdgeStick stick;
        Coordinate startGoesTo;
    } cases[] = {
        // Axis middle x (middle - start) = (0, 0, -1) through (2, 1, 0).
        {"plain", makeStick('H', 1, xyz(1, 1, 0), xyz(3, 1, 0)), xyz(2 - std::cos(t), 1 + std::sin(t), 0)},
        // The line through the origin: turned about z through (1, 0, 0) instead.
        {"through the origin", makeStick('H', 1, xyz(0, 0, 0), xyz(2, 0, 0)), xyz(1 - std::cos(t), -std::sin(t), 0)},
    };
    for (const Case& c : cases) {
        Protein p = points2stick({c.stick.start, c.stick.end});
        p.AAs[0].whtInCoord = 'B';
        p.AAs[0].gyration = 2;
        flipHelix(p, c.stick);
        EXPECT_TRUE(near(p.AAs[0].atoms[0].coord, c.startGoesTo, 1e-12)) << c.what << show(p.AAs[0].atoms[0].coord);
        EXPECT_TRUE(near(p.AAs[1].atoms[0].coord, c.stick.start, 1e-5)) << c.what;
        // The turn sets 'N' and 0 over the 'B' and 2 put there before.
        EXPECT_EQ(p.AAs[0].whtInCoord, 'N');
        EXPECT_EQ(p.AAs[0].gyration, 0);
    }
    // A slanted line through the origin: the ends swap, every value a number.
    Protein p = points2stick({xyz(1, 1, 1), xyz(2, 2, 2), xyz(1.5, 1.5, 2)});
    flipHelix(p, makeStick('H', 1, xyz(1, 1, 1), xyz(2, 2, 2)));
    ASSERT_TRUE(finite(p));
    EXPECT_TRUE(near(p.AAs[0].atoms[0].coord, xyz(2, 2, 2), 1e-5));
    EXPECT_TRUE(near(p.AAs[1].atoms[0].coord, xyz(1, 1, 1), 1e-5));
    // No length, no axis across: reported, nothing turned.
    Protein q = points2stick({xyz(1, 2, 3)});
    // A zero-length stick has no middle direction at all: reported, coordinates unchanged.
    const std::string out = printedBy([&] { flipHelix(q, makeStick('H', 1, xyz(0, 0, 0), xyz(0, 0, 0))); });
    EXPECT_NE(out.find("in skeleton.flipHelix()"), std::string::npos) << out;
    EXPECT_TRUE(same(q.AAs[0].atoms[0].coord, xyz(1, 2, 3)));
}

// rotateAroundAxis turns a segment by an angle in degrees about its own axis. For ten residues
// that axis runs through the means of the first four and of the last four CAs, which stay fixed.
TEST(RotateAroundAxis, AboutTheMeansOfUpToFourCAlphasPerEnd) {
    QuietKeys keys;
    const Protein ten = idealSegment(10, -57, -47);
    Protein p = ten;
    // Angle 0 must leave every atom bit for bit where it was.
    rotateAroundAxis(p, 0);
    expectSameAtoms(p, ten, 0, "angle 0");
    rotateAroundAxis(p, 40);
    EXPECT_TRUE(near(meanCA(p, {0, 1, 2, 3}), meanCA(ten, {0, 1, 2, 3}), 1e-12));
    EXPECT_TRUE(near(meanCA(p, {9, 8, 7, 6}), meanCA(ten, {9, 8, 7, 6}), 1e-12));
    // The mean of three CAs moves, so the axis is the four-CA mean and not a three-CA one.
    EXPECT_GT(getDistance(meanCA(p, {0, 1, 2}), meanCA(ten, {0, 1, 2})), 0.01);
    // Distances within the segment stay the same: the turn is rigid.
    EXPECT_NEAR(getDistance(atomOf(p, 0, " N  "), atomOf(p, 9, " O  ")),
                getDistance(atomOf(ten, 0, " N  "), atomOf(ten, 9, " O  ")), 1e-9);

    // Two residues: the axis through the two CAs.
    const Protein two = idealSegment(2, -57, -47);
    Protein q = two;
    rotateAroundAxis(q, -75);
    EXPECT_TRUE(near(atomOf(q, 0, " CA "), atomOf(two, 0, " CA "), 1e-12));
    EXPECT_TRUE(near(atomOf(q, 1, " CA "), atomOf(two, 1, " CA "), 1e-12));
    EXPECT_GT(getDistance(atomOf(q, 0, " N  "), atomOf(two, 0, " N  ")), 0.1);

    const Protein one = idealSegment(1, -57, -47);
    Protein r = one;
    rotateAroundAxis(r, 30);
    // A single residue has no axis and stays exactly where it was.
    expectSameAtoms(r, one, 0, "one residue");
}

// translateEdge moves all points by |amount| along the direction from the centre of the first half
// to the centre of the second, the first half holding size / 2 points.
TEST(TranslateEdge, ShiftsAlongTheHalvesWhateverTheSign) {
    const std::vector<Coordinate> line = {xyz(0, 0, 0), xyz(1, 0, 0), xyz(2, 0, 0), xyz(3, 0, 0)};
    struct Case {
        const char* what;
        std::vector<Coordinate> points;
        double amount;
        Coordinate shift;
    } cases[] = {
        {"+2", line, 2, xyz(2, 0, 0)},
        {"-2", line, -2, xyz(2, 0, 0)},
        {"0", line, 0, xyz(0, 0, 0)},
        {"two points", {xyz(0, 0, 0), xyz(1, 0, 0)}, 2, xyz(0, 0, 0)},
        {"three points: first alone", {xyz(0, 0, 0), xyz(0, 3, 0), xyz(0, 5, 0)}, 0.5, xyz(0, 0.5, 0)},
        {"odd halves", {xyz(0, 0, 9), xyz(0, 0, 7), xyz(0, 0, 2), xyz(0, 0, 1), xyz(0, 0, 0)}, 3, xyz(0, 0, -3)},
        {"halves with one centre", {xyz(0, 0, 0), xyz(2, 0, 0), xyz(2, 0, 0), xyz(0, 0, 0)}, 1, xyz(0, 0, 0)},
    };
    for (const Case& c : cases) {
        std::vector<Coordinate> p = c.points;
        translateEdge(p, c.amount);
        ASSERT_EQ(p.size(), c.points.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Coordinate want =
                xyz(c.points[i].x + c.shift.x, c.points[i].y + c.shift.y, c.points[i].z + c.shift.z);
            EXPECT_TRUE(near(p[i], want, 1e-12)) << c.what << " " << i << " " << show(p[i]);
        }
    }
}

// getDistancebwSticks measures from a C atom of one segment to an N atom of another; each
// direction picks which end residue is used.
TEST(DistanceBetweenSticks, FromTheChosenCarbonylToTheChosenNitrogen) {
    QuietKeys keys;
    // Strand segment b is moved 20 A away so the distances differ for every pair of end residues.
    Protein a = idealSegment(5, -57, -47), b = idealSegment(3, -139, 135);
    b.translateBy(xyz(20, -3, 4));
    const std::vector<Protein> skeleton = {a, b};
    struct Case {
        int d1, d2;
        int cResidue, nResidue;
    } cases[] = {{1, 1, 4, 0}, {0, 0, 0, 2}, {1, 0, 4, 2}, {7, 1, 0, 0}, {-1, 2, 0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(getDistancebwSticks(skeleton, 0, c.d1, 1, c.d2),
                  getDistance(a.AAs[c.cResidue].atoms[2].coord, b.AAs[c.nResidue].atoms[0].coord))
            << c.d1 << " " << c.d2;
    // The same segment on both sides is allowed.
    EXPECT_EQ(getDistancebwSticks(skeleton, 1, 1, 1, 1), getDistance(b.AAs[2].atoms[2].coord, b.AAs[0].atoms[0].coord));
    double bad = 0;
    // Segment index 2 is past the two segments: -1 with a report.
    const std::string out = printedBy([&] { bad = getDistancebwSticks(skeleton, 0, 1, 2, 1); });
    EXPECT_EQ(bad, -1);
    EXPECT_NE(out.find("in skeleton.getDistancebwSticks()"), std::string::npos) << out;
}

// --- sequence register on sticks

namespace {

// Seven names that referenceChain cycles through, so a residue's name shows its index mod 7.
const char* const kNames[] = {"ALA", "GLU", "LYS", "SER", "GLY", "TRP", "MET"};

// n one-atom residues, named in a cycle and numbered from firstNum on.
Protein referenceChain(int n, int firstNum = 1) {
    Protein p;
    for (int i = 0; i < n; ++i) {
        AminoAcid aa;
        aa.chr3 = kNames[i % 7];
        aa.num = firstNum + i;
        aa.chain = "A";
        Atom a;
        a.name = " CA ";
        a.coord = xyz(i, 0, 0);
        aa.atoms.push_back(a);
        p.AAs.push_back(aa);
    }
    return p;
}

// nAAcur counts residues by index; nAA counts by residue numbers and is set only when endIndx lies
// in the chain, so a record may be built past the chain's end.
HelicesSecondaryStructure helixRecord(const Protein& p, int startIndx, int endIndx, int serialNum = 0) {
    HelicesSecondaryStructure h;
    h.startIndx = startIndx;
    h.endIndx = endIndx;
    h.serialNum = serialNum;
    h.nAAcur = endIndx - startIndx + 1;
    if (endIndx < p.numOfAA()) h.nAA = std::abs(p.AAs[endIndx].num - p.AAs[startIndx].num) + 1;
    return h;
}

// Like helixRecord, but endIndx must lie in the chain since nAA is always computed.
SheetsSecondaryStructure strandRecord(const Protein& p, int startIndx, int endIndx, int strandNum = 0) {
    SheetsSecondaryStructure s;
    s.startIndx = startIndx;
    s.endIndx = endIndx;
    s.strandNum = strandNum;
    s.nAAcur = endIndx - startIndx + 1;
    s.nAA = std::abs(p.AAs[endIndx].num - p.AAs[startIndx].num) + 1;
    return s;
}

// Compact form for comparing lists, like "H3 S10 H30 S40", using type and startIndx.
std::string sequenceOf(const std::vector<SecondaryStruct>& list) {
    std::string s;
    for (const SecondaryStruct& e : list) s += std::string(s.empty() ? "" : " ") + e.type + toString(e.startIndx);
    return s;
}

// Searches again from one past each hit, so overlapping hits are counted too.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const char* const kTieHeading = "=================== in Skeleton::buildSeqSS(.........) =======================\n";

}  // namespace

// Pins SecondaryStruct defaults, which the listing test relies on when a record names no residue.
TEST(SequenceRegister, RecordDefaults) {
    const SecondaryStruct e;
    EXPECT_EQ(e.startIndx, -1);
    EXPECT_EQ(e.startAAnum, 0);
    EXPECT_EQ(e.endIndx, -1);
    EXPECT_EQ(e.endAAnum, 0);
    EXPECT_EQ(e.nAA, 0);
    EXPECT_EQ(e.type, 'H');
    EXPECT_EQ(e.order, 0);
}

// buildSeqSS merges helix and strand records into one list ordered by start index. A strand goes
// before a helix that starts on the same residue, with a report, and order counts each type from
// 1.
TEST(SequenceRegister, HelicesAndStrandsMergedByStart) {
    const Protein chain = referenceChain(60, 101);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> helices, strands;
        std::string sequence;
        std::vector<short> orders;
        std::size_t ties;
    } cases[] = {
        {"interleaved", {{3, 8}, {30, 35}}, {{10, 14}, {40, 44}}, "H3 S10 H30 S40", {1, 1, 2, 2}, 0},
        {"tie with the last strand", {{12, 20}}, {{12, 15}}, "S12 H12", {1, 1}, 2},
        {"tie with an earlier strand", {{12, 20}}, {{12, 15}, {25, 28}}, "S12 H12 S25", {1, 1, 2}, 1},
        {"tie after a helix", {{5, 9}, {15, 20}}, {{15, 18}}, "H5 S15 H15", {1, 1, 2}, 2},
        {"no strands", {{2, 5}, {8, 9}}, {}, "H2 H8", {1, 2}, 0},
        {"no helices", {}, {{1, 2}, {4, 7}}, "S1 S4", {1, 2}, 0},
        {"nothing", {}, {}, "", {}, 0},
    };
    for (const Case& c : cases) {
        Protein p = chain;
        int serial = 1;
        for (const auto& h : c.helices) p.hlces.push_back(helixRecord(p, h.first, h.second, serial++));
        int strandNum = 1;
        for (const auto& s : c.strands) p.sheets.push_back(strandRecord(p, s.first, s.second, strandNum++));
        std::vector<SecondaryStruct> list;
        // false leaves out the listing, so the only printed text is tie reports.
        const std::string out = printedBy([&] { buildSeqSS(p, list, false); });
        EXPECT_EQ(sequenceOf(list), c.sequence) << c.what;
        EXPECT_EQ(occurrences(out, kTieHeading), c.ties) << c.what << "\n" << out;
        ASSERT_EQ(list.size(), c.orders.size()) << c.what;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].order, c.orders[i]) << c.what << " " << i;
            // Numbers run from 101, so each start number is its index + 101.
            EXPECT_EQ(list[i].startAAnum, list[i].startIndx + 101);
            EXPECT_EQ(list[i].endAAnum, list[i].endIndx + 101);
        }
    }
    // The report names the helix's serial number and the strand's number.
    Protein p = chain;
    p.hlces.push_back(helixRecord(p, 12, 20, 9));
    p.sheets.push_back(strandRecord(p, 12, 15, 4));
    std::vector<SecondaryStruct> list;
    const std::string report = std::string(kTieHeading) +
                               "Hlx ( 9 ) starts from the same AA that strand ( 4 ) starts from..\n" +
                               std::string(79, '=') + "\n";
    // The tie report appears twice for one tie, each naming the helix's serial 9 and the strand's
    // number 4.
    EXPECT_EQ(printedBy([&] { buildSeqSS(p, list, false); }), report + report);
}

TEST(SequenceRegister, ListingAndRepeatedCalls) {
    // Numbers jump by 2 after index 23, so the strand spans more numbers than residues.
    Protein p = referenceChain(30, 1);
    // Residue numbers jump by 2 after index 23: indices 22 to 25 carry 23, 24, 27 and 28, so the
    // strand spans 28 - 23 + 1 = 6 numbers over 4 residues.
    for (int i = 24; i < 30; ++i) p.AAs[i].num = i + 3;
    p.AAs[4].chr3 = "GLU";
    p.AAs[19].chr3 = "LYS";
    p.AAs[22].chr3 = "VAL";
    p.AAs[25].chr3 = "ILE";
    p.hlces.push_back(helixRecord(p, 4, 19));
    p.sheets.push_back(strandRecord(p, 22, 25));
    std::vector<SecondaryStruct> list;
    buildSeqSS(p, list, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].nAA, 6);
    EXPECT_EQ(list[1].endAAnum, 28);
    const std::string rule = "\t\t" + std::string(52, '=') + "\n";
    const std::string head = "\n" + rule + "\t\tSecondary Structures...in Original order\n" + rule;
    const std::string tail =
        "\n\t\t# of Seq. Strands= 1\n\t\t# of Seq. Hlces= 1\n\t\tTotal # of SS= 2\n" + rule + rule + "\n";
    const std::string h = "\t\t1. SS : H GLU5-LYS20 ( AAs indx 4-19 )  Length= 16\n";
    // Length is nAA, and the listed index range runs nAA residues from the start: 22 to 27, not to
    // the record's endIndx 25.
    const std::string s = "\t\t2. SS : S VAL23-ILE28 ( AAs indx 22-27 )  Length= 6\n";
    EXPECT_EQ(printedBy([&] { printSSlist(p, list); }), head + h + s + tail);
    // A second call appends again and prints everything the list holds; counts come from the chain.
    const std::string out = printedBy([&] { buildSeqSS(p, list, true); });
    // The list is not cleared: the two records are appended again after the two already held.
    EXPECT_EQ(sequenceOf(list), "H4 S22 H4 S22");
    EXPECT_EQ(out, head + h + s + "\t\t3. SS : H GLU5-LYS20 ( AAs indx 4-19 )  Length= 16\n" +
                       "\t\t4. SS : S VAL23-ILE28 ( AAs indx 22-27 )  Length= 6\n" + tail);
    // An empty list prints only the heading and the counts, which come from the chain's records,
    // not from the list.
    EXPECT_EQ(printedBy([&] { printSSlist(p, {}); }), head + tail);

    // A record edited past the chain's end names no residue there.
    Protein edited = p;
    // endIndx 40 lies past the 30 residues, so no residue names the end: endAAnum stays 0 and the
    // listing shows "GLU5-0".
    edited.hlces[0].endIndx = 40;
    std::vector<SecondaryStruct> shortList;
    const std::string listing = printedBy([&] { buildSeqSS(edited, shortList, true); });
    EXPECT_EQ(shortList[0].endAAnum, 0);
    EXPECT_NE(listing.find("\t\t1. SS : H GLU5-0 ( AAs indx 4-19 )  Length= 16\n"), std::string::npos) << listing;
}

// On chain A of 1cs4: the merged order of its fifteen secondary structures, then a stick assigned
// to a helix placing its sequence window.
TEST(SequenceRegister, ReferenceChainInSequenceOrder) {
    QuietKeys keys;
    const Protein ref(dataPath("1cs4.pdb"), "A");
    std::vector<SecondaryStruct> list;
    const std::string out = printedBy([&] { buildSeqSS(ref, list, true); });
    std::string kinds, numbers;
    for (const SecondaryStruct& e : list) {
        kinds += e.type;
        numbers += toString(e.startAAnum) + " ";
    }
    EXPECT_EQ(kinds, "SHHSSHSSHSHSHHS");
    EXPECT_EQ(numbers, "384 399 408 433 441 454 483 505 508 526 530 542 546 551 561 ");
    EXPECT_EQ(occurrences(out, kTieHeading), 0u);
    const int i399 = ref.getAAIndx(399);
    EXPECT_NE(out.find("\t\t2. SS : H GLY399-SER405 ( AAs indx " + toString(i399) + "-" + toString(i399 + 6) +
                       " )  Length= 7\n"),
              std::string::npos)
        << out;
    // Counts come from chain A's records: 8 strands and 7 helices.
    EXPECT_NE(out.find("\t\t# of Seq. Strands= 8\n\t\t# of Seq. Hlces= 7\n\t\tTotal # of SS= 15\n"), std::string::npos);

    // A stick on helix THR 408 - ASN 430 (23 residues) carrying 15, sequence from start to end:
    // its window begins four residues into the helix and names the segment built on it.
    std::vector<EdgeStick> sticks(1, makeStick('H', 1, xyz(0, 0, 0), xyz(21, 0, 0), 15));
    // ssAssigned 1 is the list's second element, the helix at 408.
    sticks[0].ssAssigned = 1;
    setShiftValidity(ref, sticks);
    const int i408 = ref.getAAIndx(408);
    // The helix has 23 residues and the stick 15: (23 - 15) / 2 = 4, so the window starts four
    // residues in.
    EXPECT_EQ(sticks[0].startAAIndx, i408 + 4);
    EXPECT_EQ(sticks[0].validityLeft, i408 + 4);
    // validityRight is the room after the window: residues left after start + nAA.
    EXPECT_EQ(sticks[0].validityRight, ref.numOfAA() - (i408 + 4) - 15);
    Protein segment = idealSegment(15, -57, -47);
    // Shift 0 and stick 0: the segment takes the names of the window's residues.
    AssignSeqToSkeleton(ref, segment, 0, 0, sticks);
    EXPECT_EQ(segment.getSequence(0, 14), ref.getSequence(i408 + 4, i408 + 18));
    EXPECT_EQ(segment.AAs[0].chr3, ref.AAs[i408 + 4].chr3);
}

// setShiftValidity centres a window of the stick's nAA residues on its assigned helix, keeping it
// inside the chain, and sets the room left on either side of it.
TEST(SequenceRegister, WindowsCentredOnTheirHelices) {
    const Protein base = referenceChain(100);
    Protein ref = base;
    ref.hlces.push_back(helixRecord(ref, 10, 29));  // 20 residues
    ref.hlces.push_back(helixRecord(ref, 90, 99));
    ref.hlces.push_back(helixRecord(ref, 0, 9));
    struct Case {
        const char* what;
        int helix, direction, nAA;
        int startAAIndx, left, right;
    } cases[] = {
        {"forward", 0, 1, 15, 12, 12, 73},
        {"reverse", 0, 0, 15, 27, 13, 72},
        {"any other direction is reverse", 0, 7, 15, 27, 13, 72},
        {"odd difference: the extra residue after the window", 0, 1, 17, 11, 11, 72},
        {"odd difference, reverse", 0, 0, 17, 28, 12, 71},
        {"longer than the helix", 0, 1, 25, 8, 8, 67},
        {"longer than the helix, reverse", 0, 0, 25, 31, 7, 68},
        {"one longer: half of -1 is 0", 0, 1, 21, 10, 10, 69},
        {"past the chain's end", 1, 1, 14, 86, 86, 0},
        {"before the chain's start, reverse", 2, 0, 14, 13, 0, 86},
    };
    std::vector<EdgeStick> sticks;
    for (const Case& c : cases) {
        EdgeStick s = makeStick(c.helix == 2 ? 'S' : 'H', 1, xyz(0, 0, 0), xyz(1, 0, 0), c.nAA);
        s.ssAssigned = c.helix;
        s.direction = c.direction;
        // 555 shows the fields are overwritten, not added to.
        s.validityLeft = s.validityRight = 555;
        sticks.push_back(s);
    }
    setShiftValidity(ref, sticks);
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        EXPECT_EQ(sticks[i].startAAIndx, cases[i].startAAIndx) << cases[i].what;
        EXPECT_EQ(sticks[i].validityLeft, cases[i].left) << cases[i].what;
        EXPECT_EQ(sticks[i].validityRight, cases[i].right) << cases[i].what;
    }
}

// With no sticks, or a first stick with no valid helix, setShiftValidity only reports. A later
// stick with no valid helix is reported and keeps its fields.
TEST(SequenceRegister, SticksWithoutHelices) {
    Protein ref = referenceChain(40);
    ref.hlces.push_back(helixRecord(ref, 10, 29));
    const std::string report = "========================= in skeleton::setReverseValidity (Protein) ===========\n"
                               "The 'sticks' data structure is empty or the hlces are not assigned to sticks...\n" +
                               std::string(79, '=') + "\n\a";
    std::vector<EdgeStick> none;
    // The report ends with a bell character after the closing rule.
    EXPECT_EQ(printedBy([&] { setShiftValidity(ref, none); }), report);
    // The first stick keeps the default ssAssigned -1, so the call stops there even though the
    // second is assigned; the second keeps its default startAAIndx.
    std::vector<EdgeStick> unassigned(2, makeStick('H', 1, xyz(0, 0, 0), xyz(1, 0, 0), 10));
    unassigned[1].ssAssigned = 0;
    EXPECT_EQ(printedBy([&] { setShiftValidity(ref, unassigned); }), report);
    EXPECT_EQ(unassigned[1].startAAIndx, -1);

    // Only the first stick is checked there; a later one without a valid helix keeps its fields.
    std::vector<EdgeStick> sticks(3, makeStick('H', 1, xyz(0, 0, 0), xyz(1, 0, 0), 10));
    sticks[0].ssAssigned = 0;
    sticks[1].ssAssigned = -1;
    // Index 1 is past the one helix record, so it is no more valid than -1.
    sticks[2].ssAssigned = 1;
    const std::string out = printedBy([&] { setShiftValidity(ref, sticks); });
    // Helix 10..29 and nAA 10: 10 + (20 - 10) / 2 = 15.
    EXPECT_EQ(sticks[0].startAAIndx, 15);
    EXPECT_EQ(occurrences(out, "in skeleton.setShiftValidity()"), 2u) << out;
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(sticks[i].startAAIndx, -1);
        EXPECT_EQ(sticks[i].validityLeft, 0);
    }
}

// AssignSeqToSkeleton names a segment's residues from the reference, from the given stick's
// startAAIndx plus the shift, upward, whatever the stick's direction.
TEST(SequenceRegister, SegmentNamedAfterTheWindow) {
    const Protein ref = referenceChain(20);
    EdgeStick stick = makeStick('H', 1, xyz(0, 0, 0), xyz(6, 0, 0), 4);
    stick.startAAIndx = 12;
    stick.direction = 0;  // names run upward whatever the direction
    struct Case {
        const char* what;
        int shift;
        int residues;
        std::vector<std::string> names;
        std::size_t renameMessages, rangeMessages;
    } cases[] = {
        {"window", 0, 4, {"TRP", "MET", "ALA", "GLU"}, 0, 0},
        {"shifted back", -2, 4, {"SER", "GLY", "TRP", "MET"}, 0, 0},
        {"segment shorter than the window", 0, 3, {"TRP", "MET", "ALA"}, 1, 0},
        {"past the chain's end", 6, 4, {"GLY", "TRP", "NON", "NON"}, 0, 2},
    };
    for (const Case& c : cases) {
        Protein seg = referenceChain(c.residues);
        for (AminoAcid& aa : seg.AAs) aa.chr3 = "NON";
        const std::string out = printedBy([&] { AssignSeqToSkeleton(ref, seg, c.shift, 1, {stick, stick}); });
        ASSERT_EQ(seg.numOfAA(), c.residues);
        for (int i = 0; i < c.residues; ++i) EXPECT_EQ(seg.AAs[i].chr3, c.names[i]) << c.what << " " << i;
        EXPECT_EQ(occurrences(out, "in Protein.renameAA()"), c.renameMessages) << c.what << out;
        EXPECT_EQ(occurrences(out, "in skeleton.AssignSeqToSkeleton()"), c.rangeMessages) << c.what << out;
    }
    Protein seg = referenceChain(4);
    seg.AAs[0].chr3 = "NON";
    // Stick index 2 is past the two sticks: one report and nothing renamed.
    const std::string out = printedBy([&] { AssignSeqToSkeleton(ref, seg, 0, 2, {stick, stick}); });
    EXPECT_EQ(seg.AAs[0].chr3, "NON");
    EXPECT_EQ(occurrences(out, "in skeleton.AssignSeqToSkeleton()"), 1u) << out;
    // The one-letter code follows the name.
    AssignSeqToSkeleton(ref, seg, 0, 0, {stick});
    EXPECT_EQ(seg.getSequence(0, 3), "WMAE");
}

// --- curves, helix axis and ideal segments

namespace {

// The densifying passes as written: insert a midpoint wherever a gap is wider than dist, the
// count read anew at every step, until a pass inserts nothing.
void literalFineStick(std::vector<Coordinate>& SS, double dist) {
    bool inserted = true;
    while (inserted) {
        inserted = false;
        for (std::size_t j = 0; j + 1 < SS.size(); ++j) {
            if (getDistance(SS[j], SS[j + 1]) > dist) {
                const Coordinate& a = SS[j];
                const Coordinate& b = SS[j + 1];
                const Coordinate m = xyz((b.x + a.x) / 2, (b.y + a.y) / 2, (b.z + a.z) / 2);
                SS.insert(SS.begin() + static_cast<std::ptrdiff_t>(j) + 1, m);
                inserted = true;
            }
        }
    }
}

// Same size and each point equal by sameRead, so NaN points may match.
bool samePoints(const std::vector<Coordinate>& a, const std::vector<Coordinate>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameRead(a[i], b[i])) return false;
    return true;
}

std::string showPoints(const std::vector<Coordinate>& points) {
    std::string s;
    for (const Coordinate& c : points) s += show(c) + " ";
    return s;
}

// nPoints points from from, each one step further.
std::vector<Coordinate> straightCurve(int nPoints, const Coordinate& from, const Coordinate& step) {
    std::vector<Coordinate> curve;
    for (int i = 0; i < nPoints; ++i) curve.push_back(xyz(from.x + i * step.x, from.y + i * step.y, from.z + i * step.z));
    return curve;
}

// Residues and atoms the same, bit for bit, with the same letters and numbers.
bool sameChain(const Protein& a, const Protein& b) {
    if (a.numOfAA() != b.numOfAA()) return false;
    for (int i = 0; i < a.numOfAA(); ++i) {
        const AminoAcid& x = a.AAs[static_cast<std::size_t>(i)];
        const AminoAcid& y = b.AAs[static_cast<std::size_t>(i)];
        if (x.SStype != y.SStype || x.num != y.num || x.chr3 != y.chr3 || x.atoms.size() != y.atoms.size())
            return false;
        for (std::size_t k = 0; k < x.atoms.size(); ++k)
            if (x.atoms[k].name != y.atoms[k].name || !sameRead(x.atoms[k].coord, y.atoms[k].coord)) return false;
    }
    return true;
}

// The SStype letter of each residue in order, like "SSSSLSLLS".
std::string ssLetters(const Protein& p) {
    std::string s;
    for (const AminoAcid& aa : p.AAs) s += aa.SStype;
    return s;
}

// Read on first use and kept for the rest of the run; every caller shares this one unchanged copy.
const Protein& chainA1cs4() {
    static const Protein a(dataPath("1cs4.pdb"), "A");
    return a;
}

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

}  // namespace

// fineStick inserts midpoints until no gap is wider than dist, matching the literal passes point
// for point and printing nothing.
TEST(FineStick, MidpointsUntilNoGapIsWider) {
    QuietKeys keys;
    // Points exactly dist apart stay; a gap of 3 is first split at 1.5 and 2.25, then each half.
    EXPECT_TRUE(samePoints([] {
        // 0..4 with dist 1: the first pass gives 2, then 3 between 2 and 4; the second gives 1,
        // leaving 0, 1, 2, 3, 4.
        std::vector<Coordinate> p = {xyz(0, 0, 0), xyz(4, 0, 0)};
        fineStick(p, 1);
        return p;
    }(), {xyz(0, 0, 0), xyz(1, 0, 0), xyz(2, 0, 0), xyz(3, 0, 0), xyz(4, 0, 0)}));
    EXPECT_TRUE(samePoints([] {
        std::vector<Coordinate> p = {xyz(0, 0, 0), xyz(3, 0, 0)};
        fineStick(p, 1);
        return p;
    }(), {xyz(0, 0, 0), xyz(0.75, 0, 0), xyz(1.5, 0, 0), xyz(2.25, 0, 0), xyz(3, 0, 0)}));

    // Against the passes as written, on gaps equal to dist, repeated points, uneven gaps and
    // points that are not numbers.
    const std::vector<Coordinate> bent = {xyz(0.1, 0.2, 0.3), xyz(3.7, -1.1, 2.2), xyz(3.7, -1.1, 2.2),
                                          xyz(10, 5, -3),     xyz(10.5, 5, -3),    xyz(-7.25, 19.125, 0.5)};
    struct Case {
        const char* what;
        std::vector<Coordinate> points;
        double dist;
    } cases[] = {
        {"exactly dist apart", {xyz(0, 0, 0), xyz(1, 0, 0), xyz(2, 0, 0)}, 1},
        {"empty", {}, 1},
        {"one point", {xyz(1, 2, 3)}, 0.5},
        {"bent 0.7", bent, 0.7},
        {"bent 1.3", bent, 1.3},
        {"bent 2.5", bent, 2.5},
        {"bent 0.05", bent, 0.05},
        {"spacing not a number", bent, kNaN},
        {"not a number inside", {xyz(0, 0, 0), xyz(kNaN, 0, 0), xyz(5, 0, 0), xyz(5, 3, 4)}, 0.9},
        {"coincident points, no spacing", {xyz(2, 2, 2), xyz(2, 2, 2)}, 0},
    };
    for (const Case& c : cases) {
        std::vector<Coordinate> fast = c.points, literal = c.points;
        const std::string out = printedBy([&] { fineStick(fast, c.dist); });
        literalFineStick(literal, c.dist);
        EXPECT_TRUE(samePoints(fast, literal)) << c.what << ": " << fast.size() << " against " << literal.size();
        EXPECT_EQ(out, "") << c.what;
        for (std::size_t j = 0; j + 1 < fast.size(); ++j)
            EXPECT_FALSE(getDistance(fast[j], fast[j + 1]) > c.dist) << c.what << " " << j;
    }
}

// Inputs that would never settle are refused with a report and the points left as they were.
TEST(FineStick, RefusesGapsThatWouldNeverClose) {
    QuietKeys keys;
    struct Case {
        const char* what;
        std::vector<Coordinate> points;
        double dist;
    } cases[] = {
        {"no spacing", {xyz(0, 0, 0), xyz(1, 0, 0)}, 0},
        {"negative spacing, even for one place", {xyz(2, 2, 2), xyz(2, 2, 2)}, -1},
        {"point at infinity", {xyz(0, 0, 0), xyz(kInf, 0, 0)}, 1},
        {"far too many points", {xyz(0, 0, 0), xyz(1e9, 0, 0)}, 1e-3},
        // Near 1e16 neighbouring doubles are 2 apart: a midpoint soon rounds onto an end.
        {"gap below the doubles' resolution", {xyz(1e16, 0, 0), xyz(1e16 + 8, 0, 0)}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Coordinate> p = c.points;
        const std::string out = printedBy([&] { fineStick(p, c.dist); });
        EXPECT_TRUE(samePoints(p, c.points)) << c.what;
        EXPECT_NE(out.find("================================ in skeleton.fineStick() ===================="),
                  std::string::npos)
            << c.what << out;
        EXPECT_NE(out.find("..the points are left as they were"), std::string::npos) << c.what << out;
    }
    EXPECT_EQ(keysRead(), 0);
}

// reWritePntsOnStick replaces the points with points exactly dist apart, walking from the first
// point along the polyline.
TEST(ReWritePntsOnStick, PointsExactlyDistApartFromTheFirst) {
    QuietKeys keys;
    const double r13 = std::sqrt(13.0);
    struct Case {
        const char* what;
        std::vector<Coordinate> points;
        double dist;
        std::vector<Coordinate> want;
    } cases[] = {
        {"spacing 3", {xyz(0, 0, 0), xyz(10, 0, 0)}, 3, {xyz(0, 0, 0), xyz(3, 0, 0), xyz(6, 0, 0), xyz(9, 0, 0)}},
        {"spacing 5", {xyz(0, 0, 0), xyz(10, 0, 0)}, 5, {xyz(0, 0, 0), xyz(5, 0, 0)}},
        // The corner is cut: (4, 0, 0) is only 2 from the last new point, so the walk turns to
        // (4, 3, 0) from (2, 0, 0).
        {"corner",
         {xyz(0, 0, 0), xyz(4, 0, 0), xyz(4, 3, 0)},
         2,
         {xyz(0, 0, 0), xyz(2, 0, 0), xyz(2 + 2 * (2 / r13), 0 + 3 * (2 / r13), 0)}},
        {"one point", {xyz(1, 2, 3)}, 2, {xyz(1, 2, 3)}},
        {"empty", {}, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<Coordinate> p = c.points;
        const std::string out = printedBy([&] { reWritePntsOnStick(p, c.dist); });
        EXPECT_TRUE(samePoints(p, c.want)) << c.what << ": " << showPoints(p);
        EXPECT_EQ(out, "") << c.what;
    }

    // Along a bent line each new point lies dist from the one before.
    std::vector<Coordinate> bent = {xyz(0.1, 0.2, 0.3), xyz(3.7, -1.1, 2.2), xyz(10, 5, -3), xyz(-7.25, 19.125, 0.5)};
    reWritePntsOnStick(bent, 0.5);
    // The bent line is about 39 A long, so at 0.5 there are more than 70 points.
    ASSERT_GT(bent.size(), 70u);
    for (std::size_t i = 0; i + 1 < bent.size(); ++i) EXPECT_NEAR(getDistance(bent[i], bent[i + 1]), 0.5, 1e-12) << i;
    // The last new point lies within one step of the last original point.
    EXPECT_LE(getDistance(bent.back(), xyz(-7.25, 19.125, 0.5)), 0.5);
}

// Spacings that are not positive, that need more than 4194304 points, or that round to no step are
// refused with the count of points left untouched.
TEST(ReWritePntsOnStick, RefusesSpacingsThatWouldNeverEnd) {
    QuietKeys keys;
    const std::vector<Coordinate> line = {xyz(0, 0, 0), xyz(10, 0, 0)};
    struct Case {
        const char* what;
        std::vector<Coordinate> points;
        double dist;
        const char* why;
    } cases[] = {
        {"no spacing", line, 0, "The spacing (0) should be greater than 0..the 2 points are left as they were"},
        {"negative spacing", line, -1, "The spacing (-1) should be greater than 0..the 2 points are left as they were"},
        {"spacing not a number", line, kNaN, "should be greater than 0..the 2 points are left as they were"},
        {"far too many points", {xyz(0, 0, 0), xyz(1e7, 0, 0)}, 1,
         "The spacing (1) is too small for the points to be resampled in at most 4194304 points..the 2 points are "
         "left as they were"},
        // Near 1e17 a step of 1 rounds to nothing.
        {"step below the doubles' resolution", {xyz(1e17, 0, 0), xyz(1e17 + 64, 0, 0)}, 1, "is too small"},
    };
    for (const Case& c : cases) {
        std::vector<Coordinate> p = c.points;
        const std::string out = printedBy([&] { reWritePntsOnStick(p, c.dist); });
        EXPECT_TRUE(samePoints(p, c.points)) << c.what;
        EXPECT_NE(out.find("in skeleton.reWritePntsOnStick()"), std::string::npos) << c.what << out;
        EXPECT_NE(out.find(c.why), std::string::npos) << c.what << out;
    }
    EXPECT_EQ(keysRead(), 0);
}

// extractCurves samples a polyline, in the given direction, at points cutOff apart, then goes on
// in whole rises from the last sample.
TEST(ExtractCurves, SamplesEveryCutOffAndClosesOnAWholeRise) {
    const std::vector<Coordinate> three = {xyz(0, 0, 0), xyz(2, 0, 0), xyz(20, 0, 0)};
    const std::vector<Coordinate> two = {xyz(0, 0, 0), xyz(2, 0, 0)};
    struct Case {
        const char* what;
        std::vector<Coordinate> edge;
        double rise, cutOff;
        bool direction;
        std::vector<Coordinate> want;
    } cases[] = {
        // 14 / 1.5 + 0.5 = 9.83: nine rises from (6, 0, 0); one sample only for the far vertex.
        {"forward", three, 1.5, 6, true, {xyz(0, 0, 0), xyz(6, 0, 0), xyz(19.5, 0, 0)}},
        // From (20, 0, 0) down: one sample per vertex visited, then five rises from (8, 0, 0).
        {"backward", three, 1.5, 6, false, {xyz(20, 0, 0), xyz(14, 0, 0), xyz(8, 0, 0), xyz(0.5, 0, 0)}},
        {"short forward", two, 1.5, 6, true, {xyz(0, 0, 0), xyz(1.5, 0, 0)}},
        {"short backward: no sample, no end", two, 1.5, 6, false, {xyz(2, 0, 0)}},
        {"a vertex exactly cutOff away is no sample", {xyz(0, 0, 0), xyz(6, 0, 0)}, 1.5, 6, true,
         {xyz(0, 0, 0), xyz(6, 0, 0)}},
        {"one point", {xyz(1, 2, 3)}, 1.5, 6, true, {xyz(1, 2, 3)}},
        {"no rise gives no end point", two, 0, 6, true, {xyz(0, 0, 0)}},
    };
    for (const Case& c : cases) {
        const std::vector<Coordinate> got = extractCurves(c.edge, c.rise, c.cutOff, c.direction);
        EXPECT_TRUE(samePoints(got, c.want)) << c.what << ": " << showPoints(got);
    }
}

// Curves longer than 32767 points must be sampled the same way.
TEST(ExtractCurves, CurvesOfMoreThan32767Points) {
    // 40001 points 1 mA apart along 40 A: samples every 6 A, then three rises from 36 A.
    const std::vector<Coordinate> curve = straightCurve(40001, xyz(0, 0, 0), xyz(0.001, 0, 0));
    // Samples at 0, 6, ..., 36 make seven; the last 4 A gives int(4 / 1.5 + 0.5) = 3 rises, so 36
    // + 4.5 = 40.5, past the curve's end.
    const std::vector<Coordinate> forward = extractCurves(curve, 1.5, 6, true);
    ASSERT_EQ(forward.size(), 8u) << showPoints(forward);
    for (std::size_t k = 0; k < 7; ++k) EXPECT_TRUE(near(forward[k], xyz(6.0 * k, 0, 0), 1e-9)) << k;
    EXPECT_TRUE(near(forward[7], xyz(40.5, 0, 0), 1e-9));
    // Backward from 40 the samples reach 4, then three rises give 4 - 4.5 = -0.5.
    const std::vector<Coordinate> backward = extractCurves(curve, 1.5, 6, false);
    ASSERT_EQ(backward.size(), 8u) << showPoints(backward);
    for (std::size_t k = 0; k < 7; ++k) EXPECT_TRUE(near(backward[k], xyz(40 - 6.0 * k, 0, 0), 1e-9)) << k;
    EXPECT_TRUE(near(backward[7], xyz(-0.5, 0, 0), 1e-9));
}

// An empty curve ends the run with status 1 and a framed message.
TEST(ExtractCurves, EmptyCurveEndsTheRun) {
    EXPECT_EXIT_SAYING(extractCurves({}, 1.5, 6, true), 1,
                       "^================= in extractCurves \\(vector<Coordinate> edge\\) ==================\n"
                       "The given edge vector is empty\\.\\.\\.\n={79}\n$");
}

namespace {

// The feet of the CAs of residues on the line through the backbone centres of the two ends.
std::vector<Coordinate> feetOf(const Protein& segment, const std::vector<int>& residues) {
    Protein p = segment;
    const int n = p.numOfAA();
    for (int i : {0, 1, 2, n - 3, n - 2, n - 1}) p.setBBCenter(i, 'H');
    const Coordinate pOne = triangleCenter(p.AAs[0].coord, p.AAs[1].coord, p.AAs[2].coord);
    const Coordinate pLast = triangleCenter(p.AAs[n - 3].coord, p.AAs[n - 2].coord, p.AAs[n - 1].coord);
    std::vector<Coordinate> feet;
    for (int r : residues) feet.push_back(pointLineIntersection(p.getAtomCoordinate(r, " CA "), pOne, pLast));
    return feet;
}

}  // namespace

// setAxis clears the list, then puts the foot of every step-th residue's CA, and of the last
// residue when the steps miss it, on the line through the centres of the two end triples.
TEST(SetAxis, FeetOfEveryStepAndOfTheLastResidue) {
    QuietKeys keys;
    struct Case {
        int nAA;
        short step;
        std::vector<int> residues;
    } cases[] = {
        {10, 4, {0, 4, 8, 9}}, {9, 4, {0, 4, 8}}, {4, 4, {0, 3}}, {5, 1, {0, 1, 2, 3, 4}}, {10, 20, {0, 9}},
    };
    for (const Case& c : cases) {
        const Protein helix = idealSegment(c.nAA, -57, -47);
        std::vector<Coordinate> axis(3, xyz(7, 7, 7));  // cleared first
        setAxis(helix, c.step, axis);
        EXPECT_TRUE(samePoints(axis, feetOf(helix, c.residues))) << c.nAA << " step " << c.step;
    }

    // Short segments append to what the list held.
    const Coordinate held = xyz(7, 7, 7);
    // Under four residues the list is not cleared: two residues append N of the first and C of the
    // second, while one or three append the first CA.
    for (int nAA : {1, 2, 3}) {
        const Protein p = idealSegment(nAA, -57, -47);
        std::vector<Coordinate> axis(1, held);
        setAxis(p, 4, axis);
        std::vector<Coordinate> want = {held};
        if (nAA == 2) {
            want.push_back(atomOf(p, 0, " N  "));
            want.push_back(atomOf(p, 1, " C  "));
        } else {
            want.push_back(atomOf(p, 0, " CA "));
        }
        EXPECT_TRUE(samePoints(axis, want)) << nAA;
    }

    // A step that would never reach the end leaves the list alone.
    for (short step : {short(0), short(-4)}) {
        std::vector<Coordinate> axis(1, held);
        const std::string out = printedBy([&] { setAxis(idealSegment(10, -57, -47), step, axis); });
        EXPECT_TRUE(samePoints(axis, {held})) << step;
        EXPECT_NE(out.find("in skeleton.setAxis()"), std::string::npos) << out;
        EXPECT_NE(out.find("The step between axis residues (" + toString(step) + ") should be 1 or more"),
                  std::string::npos)
            << out;
    }
}

// An empty segment ends the run with status 1.
TEST(SetAxis, SegmentWithoutResiduesEndsTheRun) {
    std::vector<Coordinate> axis;
    EXPECT_EXIT_SAYING(setAxis(Protein(), 4, axis), 1,
                       "^================= in setAxis \\(Protein, axisAA\\) ================================\n"
                       "The number of AA in the portion sent should be greater than 0\\.\\.\\.\n={79}\n$");
}

namespace {

// Sum of the segment lengths of the polyline.
double curveLength(const std::vector<Coordinate>& c) {
    double d = 0;
    for (std::size_t k = 0; k + 1 < c.size(); ++k) d += getDistance(c[k], c[k + 1]);
    return d;
}

// The nearest distance from p to the polyline.
double offCurve(const Coordinate& p, const std::vector<Coordinate>& curve) {
    double best = HUGE_VAL;
    for (std::size_t k = 0; k + 1 < curve.size(); ++k) best = std::min(best, getDistLineSegPoint(curve[k], curve[k + 1], p));
    return best;
}

// Skips the first and last residue, whose phi or psi needs an atom outside the chain, and allows
// 1e-9 either way for rounding.
bool torsionsWithin(const Protein& p, double phiLo, double phiHi, double psiLo, double psiHi) {
    for (int i = 1; i + 1 < p.numOfAA(); ++i) {
        const double phi = p.getTorsion("phi", i), psi = p.getTorsion("psi", i);
        if (!(phi >= phiLo - 1e-9 && phi <= phiHi + 1e-9 && psi >= psiLo - 1e-9 && psi <= psiHi + 1e-9)) return false;
    }
    return true;
}

}  // namespace

// buildStructure lays an ideal helix along a straight curve so that its axis follows the samples
// extractCurves gives, in either direction.
TEST(BuildStructure, HelixOnAStraightCurve) {
    QuietKeys keys;
    // 31 points 1 A apart: samples at 0, 6, ..., 30 A and 30 / 1.5 + 0.5 -> 20, plus 1 residues,
    // whose axis (residues 0, 4, ..., 20) has six points as well.
    const std::vector<Coordinate> curve = straightCurve(31, xyz(1, -2, 3), xyz(0.6, 0.8, 0));
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        Protein helix;
        const std::string out = printedBy([&] { helix = buildStructure(curve, 'H', forward); });
        EXPECT_EQ(out, "");
        ASSERT_EQ(helix.numOfAA(), 21);
        EXPECT_EQ(ssLetters(helix), std::string(21, 'H'));
        EXPECT_TRUE(torsionsWithin(helix, -80, -40, -60, -20));
        const std::vector<Coordinate> samples = extractCurves(curve, 1.5, 6, forward);
        ASSERT_EQ(samples.size(), 6u);
        std::vector<Coordinate> axis;
        setAxis(helix, 4, axis);
        ASSERT_EQ(axis.size(), 6u);
        // The fitted axis keeps each of its six points within 0.2 A of the matching sample.
        for (std::size_t k = 0; k < 6; ++k) EXPECT_LT(getDistance(axis[k], samples[k]), 0.2) << k;
        // The chain runs the way of the walk: its first residue at the walk's start.
        EXPECT_LT(getDistance(atomOf(helix, 0, " N  "), samples.front()), 3.0);
        EXPECT_LT(getDistance(atomOf(helix, 20, " C  "), samples.back()), 3.0);
        for (int i = 0; i < 21; ++i) EXPECT_LT(offCurve(atomOf(helix, i, " CA "), curve), 3.0) << i;
        // A second build from the same curve gives the same chain bit for bit; nothing random
        // enters a helix.
        EXPECT_TRUE(sameChain(buildStructure(curve, 'H', forward), helix));
    }
}

TEST(BuildStructure, HelixFollowsACurvedAxisOf1cs4) {
    QuietKeys keys;
    // The running means of four CAs along chain A's helix ASP 454 .. GLY 478 (indices 77..101).
    const Protein& a = chainA1cs4();
    std::vector<Coordinate> curve;
    // 22 running means, from the window starting at 77 to the one ending at 101.
    for (int i = 77; i + 3 <= 101; ++i) {
        Coordinate m;
        for (int k = 0; k < 4; ++k) {
            const Coordinate c = a.getAtomCoordinate(i + k, " CA ");
            m.x += c.x / 4;
            m.y += c.y / 4;
            m.z += c.z / 4;
        }
        curve.push_back(m);
    }
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        const std::vector<Coordinate> samples = extractCurves(curve, 1.5, 6, forward);
        Protein helix;
        const std::string out = printedBy([&] { helix = buildStructure(curve, 'H', forward); });
        EXPECT_EQ(out, "");
        // Residue count from the sampled curve's length: int(length / 1.5 + 0.5) + 1.
        ASSERT_EQ(helix.numOfAA(), static_cast<int>(curveLength(samples) / 1.5 + 0.5) + 1);
        std::vector<Coordinate> axis;
        setAxis(helix, 4, axis);
        ASSERT_EQ(axis.size(), samples.size());
        // The fit bends the ideal helix along the curve: its axis stays near every sample and
        // its CAs keep about a helix radius (2.3 A) from the curve.
        for (std::size_t k = 0; k < axis.size(); ++k) EXPECT_LT(getDistance(axis[k], samples[k]), 2.0) << k;
        for (int i = 0; i < helix.numOfAA(); ++i) {
            const double off = offCurve(atomOf(helix, i, " CA "), curve);
            EXPECT_GT(off, 1.2) << i;
            EXPECT_LT(off, 3.5) << i;
        }
        EXPECT_TRUE(torsionsWithin(helix, -80, -40, -60, -20));
        EXPECT_TRUE(sameChain(buildStructure(curve, 'H', forward), helix));
    }
}

// Strands use 3 A per residue and strand torsions; any other kind draws one phi and one psi from
// the C generator for the whole segment.
TEST(BuildStructure, StrandAndLoopKinds) {
    QuietKeys keys;
    // Strand: samples every 12 A and 30 / 3 + 0.5 -> 10, plus 1 residues.
    const std::vector<Coordinate> curve = straightCurve(61, xyz(-4, 2, 1), xyz(0, 0.3, 0.4));
    const Protein strand = buildStructure(curve, 'S', true);
    ASSERT_EQ(strand.numOfAA(), 11);
    EXPECT_EQ(ssLetters(strand), std::string(11, 'S'));
    EXPECT_TRUE(torsionsWithin(strand, -170, -60, 90, 175));

    // Any other kind: one torsion pair drawn from the C generator, phi first, for every residue.
    // A curve of 8 A samples to 0 and 7.6 A: three residues, and two axis points for two curve
    // points, too few to fit, so the drawn torsions stay.
    for (char kind : {'L', 'X'}) {
        // Seeding with 11 twice gives the same phi and psi here as inside buildStructure, as long
        // as it draws phi first and then psi.
        std::srand(11);
        const double phi = getRandom(-175, -40), psi = getRandom(-60, 175);
        std::srand(11);
        const Protein loop = buildStructure({xyz(0, 0, 0), xyz(8, 0, 0)}, kind, true);
        ASSERT_EQ(loop.numOfAA(), 3) << kind;
        EXPECT_EQ(ssLetters(loop), std::string(3, kind));
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                EXPECT_NEAR(loop.getTorsion("phi", i), phi, 1e-9) << kind << i;
            }
            if (i < 2) {
                EXPECT_NEAR(loop.getTorsion("psi", i), psi, 1e-9) << kind << i;
            }
        }
        // The first residue's CA stays at the curve's start.
        EXPECT_LT(getDistance(atomOf(loop, 0, " CA "), xyz(0, 0, 0)), 1e-9);
    }

    // The same draws give the same fitted loop: 0, 15.2 and 30.4 A, nine residues.
    std::srand(5);
    const Protein loop = buildStructure(curve, 'L', true);
    ASSERT_EQ(loop.numOfAA(), 9);
    std::srand(5);
    EXPECT_TRUE(sameChain(buildStructure(curve, 'L', true), loop));
}

// A curve whose length is not a number, or gives more than 32767 residues, is refused with a
// report and an empty segment.
TEST(BuildStructure, CurvesWithoutAUsableLength) {
    QuietKeys keys;
    struct Case {
        const char* what;
        std::vector<Coordinate> curve;
        const char* length;
    } cases[] = {
        // The sample towards a point at infinity is not a number.
        {"point at infinity", {xyz(0, 0, 0), xyz(kInf, 0, 0)}, "nan"},
        {"too long for 16-bit residue indices", {xyz(0, 0, 0), xyz(1e6, 0, 0)}, "1e+06"},
    };
    for (const Case& c : cases) {
        Protein p;
        const std::string out = printedBy([&] { p = buildStructure(c.curve, 'H', true); });
        EXPECT_EQ(p.numOfAA(), 0) << c.what;
        EXPECT_NE(out.find("in skeleton.buildStructure()"), std::string::npos) << c.what << out;
        EXPECT_NE(out.find("The curve's length ("), std::string::npos) << c.what << out;
        EXPECT_NE(out.find(") gives no residue count of at most 32767..no segment is built"), std::string::npos)
            << c.what << out;
    }
    EXPECT_EQ(keysRead(), 0);
}

// When the axis points and the samples differ in count, the fit cannot pair them and the run ends
// with status 1.
TEST(BuildStructure, UnequalAxisAndCurveCountsEndTheRun) {
    const char* const heading = "^=================================== in buildStructure\\(\\.{10}\\) =================\n";
    // Two residues: both axis calls append N and C (four points) for two curve points.
    EXPECT_EXIT_SAYING(buildStructure({xyz(0, 0, 0), xyz(2, 0, 0)}, 'H', true), 1,
                       std::string(heading) +
                           "Number of moving points \\( 4 \\) and target points \\( 2 \\) are not equal\\.\n={83}\n$");
    // One curve point makes one residue, whose CA both axis calls append.
    EXPECT_EXIT_SAYING(buildStructure({xyz(1, 2, 3)}, 'H', true), 1,
                       std::string(heading) +
                           "Number of moving points \\( 2 \\) and target points \\( 1 \\) are not equal\\.\n={83}\n$");
    // An empty curve ends in extractCurves before any building.
    EXPECT_EXIT_SAYING(buildStructure({}, 'S', false), 1, "^================= in extractCurves");

    // Only the middle line goes to standard error.
    const std::string out = support::scratchDir("build_structure_unequal") + "/stdout.txt";
    // Standard output goes to a file, without the macro's redirection, so the regex sees only what
    // is written to standard error: the single middle line.
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::exit(3);
            buildStructure({xyz(0, 0, 0), xyz(2, 0, 0)}, 'H', true);
        },
        ::testing::ExitedWithCode(1), "^Number of moving points \\( 4 \\) and target points \\( 2 \\) are not equal\\.\r?\n$");
    // The heading and closing rule went to standard output, so they are in the file.
    EXPECT_EQ(support::readTextFile(out),
              "=================================== in buildStructure(..........) =================\n" +
                  std::string(83, '=') + "\n");
}

// --- building along a trace

namespace {

// Backbone copies of chain A's residues first..last (index = residue number - 377).
Protein portionOf1cs4(int first, int last) {
    Protein p;
    copyBBone(chainA1cs4(), first, last, p);
    return p;
}

// The CA positions of residues first..last of chain A, used as traces.
std::vector<Coordinate> caOf1cs4(int first, int last) {
    std::vector<Coordinate> trace;
    for (int i = first; i <= last; ++i) trace.push_back(chainA1cs4().getAtomCoordinate(i, " CA "));
    return trace;
}

// A resampled copy; the caller's points are left unchanged.
std::vector<Coordinate> resampledAt(std::vector<Coordinate> points, double dist) {
    reWritePntsOnStick(points, dist);
    return points;
}

std::vector<char> letterList(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Root mean square distance over N, CA and C of n residues paired from the two starting indices.
double backboneRMSD(const Protein& a, int firstA, const Protein& b, int firstB, int n) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (const char* name : {" N  ", " CA ", " C  "}) {
            const double d = getDistance(atomOf(a, firstA + i, name), atomOf(b, firstB + i, name));
            sum += d * d;
            ++count;
        }
    return std::sqrt(sum / count);
}

}  // namespace

// buildStructureOnTrace refuses empty inputs, chains too long and loops it cannot join. It reports
// each, returns portion1 and changes none of its inputs.
TEST(BuildOnTrace, RefusesWhatItCannotBuild) {
    QuietKeys keys;
    const Protein p1 = portionOf1cs4(66, 69), p2 = portionOf1cs4(77, 80);
    const std::vector<Coordinate> trace = caOf1cs4(69, 77);
    struct Case {
        const char* what;
        Protein portion1, portion2;
        std::vector<Coordinate> trace;
        std::vector<char> letters;
        const char* why;
    } cases[] = {
        {"no portion1", Protein(), p2, trace, letterList("LLLLLLL"),
         "Both portions should hold 1 AA and the trace 1 point at least (No.AAs= 0 , 4 , No.trace points= 9)..nothing "
         "is built"},
        {"no portion2", p1, Protein(), trace, letterList("LLLLLLL"), "(No.AAs= 4 , 0 , No.trace points= 9)"},
        {"no trace", p1, p2, {}, letterList("LLLLLLL"), "(No.AAs= 4 , 4 , No.trace points= 0)"},
        {"too long for 16-bit residue indices", p1, p2, trace, std::vector<char>(40000, 'L'),
         "The closed chain (40008 AAs) would have more than 32767 AAs..nothing is built"},
        // CAs only: the trial loop cannot be joined (connect reports the missing atom).
        {"no backbone to join to", points2stick(caOf1cs4(66, 69)), p2, trace, letterList("LLLLLLL"),
         "The trial loop of 7 AAs could not be joined to portion1..nothing is built"},
    };
    for (Case& c : cases) {
        Protein portion1 = c.portion1, portion2 = c.portion2;
        std::vector<Coordinate> tracePnts = c.trace;
        std::vector<char> letters = c.letters;
        Protein result;
        const std::string out = printedBy(
            [&] { result = buildStructureOnTrace(portion1, portion2, 0, tracePnts, {}, letters); });
        EXPECT_NE(out.find("================================ in skeleton.buildStructureOnTrace() ===================="),
                  std::string::npos)
            << c.what << out;
        EXPECT_NE(out.find(c.why), std::string::npos) << c.what << out;
        // Every argument is passed by reference, so each one is checked against its original.
        EXPECT_TRUE(sameChain(portion1, c.portion1)) << c.what;
        EXPECT_TRUE(sameChain(result, c.portion1)) << c.what;
        EXPECT_TRUE(sameChain(portion2, c.portion2)) << c.what;
        EXPECT_TRUE(samePoints(tracePnts, c.trace)) << c.what;
        EXPECT_TRUE(letters == c.letters) << c.what;
    }
    EXPECT_EQ(keysRead(), 0);
}

// With fewer than two trace pairs inside the loop, the whole loop is closed from portion1 at once,
// exactly as randomFBCCD does alone.
TEST(BuildOnTrace, ShortTraceClosesStraightOntoPortion2) {
    QuietKeys keys;
    const Coordinate start = atomOf(chainA1cs4(), 69, " CA ");
    struct Case {
        const char* what;
        int p1First, p2First;
        std::vector<Coordinate> trace;
        std::string letters;
        std::size_t pairs;
    } cases[] = {
        // 10 A: no point 15 A along, so only the two ends pair up.
        {"trace shorter than 15 A", 67, 77, {start, pointOnLine(start, atomOf(chainA1cs4(), 77, " CA "), 10)},
         "LSLLSLL", 2},
        // No loop residue after the first pair's: the end pair has no residue and goes. (Portion2
        // is the next residue of chain A, so nothing needs to be built.)
        {"no loop residues", 68, 70, caOf1cs4(69, 77), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Protein p1 = portionOf1cs4(c.p1First, 69), p2 = portionOf1cs4(c.p2First, c.p2First + 1);
        Protein portion1 = p1, portion2 = p2;
        std::vector<Coordinate> tracePnts = c.trace;
        std::vector<char> aaTypes = letterList(c.letters);
        Protein result;
        printedBy([&] { result = buildStructureOnTrace(portion1, portion2, 0, tracePnts, {}, aaTypes); });

        // The whole loop is closed at once, as the closer builds it from portion1 itself.
        Protein reference = p1, p2copy = p2;
        std::vector<std::vector<Coordinate>> none;
        // The same closure run by hand; with no random reseeding between, sameChain below holds
        // only if both make the same draws in the same order.
        printedBy([&] { randomFBCCD(reference, p2copy, 0, letterList(c.letters), none, 0.05); });
        EXPECT_TRUE(sameChain(portion1, reference));
        EXPECT_TRUE(sameChain(result, portion1));
        // portion1 grows by the loop letters plus two residues.
        EXPECT_EQ(portion1.numOfAA(), p1.numOfAA() + static_cast<int>(c.letters.size()) + 2);
        EXPECT_TRUE(sameChain(portion2, p2));
        EXPECT_TRUE(aaTypes == letterList(c.letters));

        ASSERT_EQ(tracePnts.size(), c.pairs);
        EXPECT_TRUE(sameRead(tracePnts[0], c.trace[0]));
        if (c.pairs == 2) {
            // The end pair's trace point is the last point of the trace resampled at 0.5 A.
            EXPECT_TRUE(sameRead(tracePnts[1], resampledAt(c.trace, 0.5).back()));
        }
    }
}

// A trace over 15 A is laid in segments between pairs of trace points 15 A apart, and the
// remaining tail is closed onto portion2.
TEST(BuildOnTrace, LongTraceLaysSegmentsPairByPairAndClosesTheTail) {
    QuietKeys keys;
    // Chain A's strand end 443..446 and helix start 454..457 with the eight CAs from 446 to 454
    // between them as the trace (about 23 A): pairs at 0, 15 A and the end.
    const Protein p1 = portionOf1cs4(66, 69), p2 = portionOf1cs4(77, 80);
    const std::vector<Coordinate> trace = caOf1cs4(69, 77);
    const std::string loop = "LSLLSLL";
    // Runs one build with a fresh copy of portion2 and checks portion2 comes back unchanged.
    auto build = [&](Protein& portion1, std::vector<Coordinate>& tracePnts, std::vector<char>& aaTypes) {
        Protein portion2 = p2, result;
        printedBy([&] { result = buildStructureOnTrace(portion1, portion2, 0, tracePnts, {}, aaTypes); });
        EXPECT_TRUE(sameChain(portion2, p2));
        return result;
    };
    Protein portion1 = p1;
    std::vector<Coordinate> tracePnts = trace;
    std::vector<char> aaTypes = letterList(loop);
    const Protein result = build(portion1, tracePnts, aaTypes);

    EXPECT_TRUE(sameChain(result, portion1));
    // The letters are returned with one 'H' added at each end.
    EXPECT_TRUE(aaTypes == letterList("H" + loop + "H"));
    const std::vector<Coordinate> resampled = resampledAt(trace, 0.5);
    ASSERT_GT(resampled.size(), 31u);
    ASSERT_LT(resampled.size(), 61u);
    ASSERT_EQ(tracePnts.size(), 3u);
    EXPECT_TRUE(sameRead(tracePnts[0], resampled[0]));
    // Resampled points are 0.5 A apart, so the 15 A pair sits at index 30.
    EXPECT_TRUE(sameRead(tracePnts[1], resampled[30]));
    EXPECT_TRUE(sameRead(tracePnts[2], resampled.back()));

    // Four strand residues, the first segment with its own letters up to the residue of the
    // 15 A pair, a tail of two (built as loop letters by the closer) and portion2 in place.
    ASSERT_EQ(result.numOfAA(), 4 + 7 + 4);
    EXPECT_EQ(ssLetters(result), "SSSS" + loop.substr(0, 5) + "LL" + "HHHH");
    // Each consecutive CA pair must stay at 3.8 A, within 0.1.
    for (int i = 0; i + 1 < result.numOfAA(); ++i)
        EXPECT_NEAR(getDistance(atomOf(result, i, " CA "), atomOf(result, i + 1, " CA ")), 3.8, 0.1) << i;
    // The first residue of portion1 keeps every atom bit for bit.
    for (std::size_t k = 0; k < p1.AAs[0].atoms.size(); ++k)
        EXPECT_TRUE(sameRead(result.AAs[0].atoms[k].coord, p1.AAs[0].atoms[k].coord)) << k;
    // Portion2's residues after its first come over rigidly.
    for (int i = 2; i < 4; ++i)
        EXPECT_NEAR(getDistance(atomOf(result, 11 + i, " CA "), atomOf(result, 12, " CA ")),
                    getDistance(atomOf(p2, i, " CA "), atomOf(p2, 1, " CA ")), 1e-9);
    // The last four residues lie within 0.5 A RMSD of portion2's backbone.
    EXPECT_LT(backboneRMSD(result, 11, p2, 0, 4), 0.5);

    // The same inputs build the same chain, bit for bit.
    Protein again = p1;
    std::vector<Coordinate> againTrace = trace;
    std::vector<char> againTypes = letterList(loop);
    // A second build from fresh copies must give the same chain and pairs bit for bit.
    EXPECT_TRUE(sameChain(build(again, againTrace, againTypes), result));
    EXPECT_TRUE(samePoints(againTrace, tracePnts));
}

// When the tail cannot close onto portion2, the build is retried from the pair before, here the
// first, rebuilding the loop from there.
TEST(BuildOnTrace, PoorTailIsRebuiltFromAnEarlierPair) {
    QuietKeys keys;
    // Portion2 moved 20 A off the trace's end: the two-residue tail after the 15 A pair cannot
    // reach it, the whole loop rebuilt from portion1's end can.
    const Protein p1 = portionOf1cs4(68, 69);
    Protein p2 = portionOf1cs4(77, 78);
    p2.translateBy(xyz(20, 0, 0));
    Protein portion1 = p1, portion2 = p2;
    std::vector<Coordinate> tracePnts = caOf1cs4(69, 77);
    std::vector<char> aaTypes(7, 'L');
    Protein result;
    printedBy([&] { result = buildStructureOnTrace(portion1, portion2, 0, tracePnts, {}, aaTypes); });
    ASSERT_EQ(tracePnts.size(), 3u);

    // The retry from the first pair keeps portion1 and closes a loop of every residue up to the
    // one that takes portion2's place, exactly as the closer alone does.
    const int loopLength = result.numOfAA() - 2 - 2;
    ASSERT_GT(loopLength, 2);
    Protein reference = p1, p2copy = p2;
    std::vector<std::vector<Coordinate>> none;
    double closure = 0;
    printedBy([&] { closure = randomFBCCD(reference, p2copy, 0, std::vector<char>(loopLength, 'L'), none, 0.05); });
    // The closure distance the reference run reports must stay within 1.7.
    EXPECT_LE(closure, 1.7);
    EXPECT_TRUE(sameChain(result, reference));
}

// With more pairs, a failed tail is retried from the pair before the last, keeping what was laid
// up to there.
TEST(BuildOnTrace, EachRetryStartsOnePairFurtherBack) {
    QuietKeys keys;
    // Chain A's loop 520..530 between the ends of a helix and a strand: a trace of about 38 A with
    // pairs at 0, 15 and 30 A and at its end. Where the trace ends portion2 is closed by the first
    // tail; moved 15 A off, the tail after the third pair cannot reach it and the first retry, after
    // the second pair, does.
    const Protein p1 = portionOf1cs4(140, 143), p2 = portionOf1cs4(153, 156);
    const int N1 = 4;
    // Each build starts from fresh copies and a fresh trace, so both runs differ only in where
    // portion2 lies.
    auto build = [&](const Protein& portion2, std::vector<Coordinate>& tracePnts) {
        Protein portion1 = p1, copy = portion2, result;
        tracePnts = caOf1cs4(143, 153);
        std::vector<char> aaTypes(9, 'L');
        printedBy([&] { result = buildStructureOnTrace(portion1, copy, 0, tracePnts, {}, aaTypes); });
        return result;
    };
    Protein moved = p2;
    moved.translateBy(xyz(15, 0, 0));
    std::vector<Coordinate> pairs, pairsMoved;
    const Protein direct = build(p2, pairs);
    const Protein retried = build(moved, pairsMoved);
    // About 38 A of trace gives pairs at 0, 15, 30 A and the end: four.
    ASSERT_EQ(pairs.size(), 4u);
    ASSERT_EQ(retried.numOfAA(), direct.numOfAA());
    // The moved portion2 must change the chain, so the retry really rebuilt part of it.
    EXPECT_FALSE(sameChain(retried, direct));

    // Both builds lay the same segments along the trace; the retry rebuilt what follows the second
    // pair's residue, reaching back a few torsions, and kept portion1 and the backbone of the loop's
    // first residue as they were laid.
    for (int i = 0; i < N1; ++i)
        for (std::size_t k = 0; k < direct.AAs[i].atoms.size(); ++k)
            EXPECT_TRUE(sameRead(retried.AAs[i].atoms[k].coord, direct.AAs[i].atoms[k].coord)) << i << " " << k;
    for (const char* name : {" N  ", " CA ", " C  "})
        EXPECT_TRUE(sameRead(atomOf(retried, N1, name), atomOf(direct, N1, name))) << name;
    // The retried loop's last residue lies within 1.7 A RMSD of the moved portion2's first
    // residue.
    EXPECT_LT(backboneRMSD(retried, retried.numOfAA() - 4, moved, 0, 1), 1.7);
}
