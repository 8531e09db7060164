/*
 * Tests the Protein chain model: lookups, PDB reading and writing, hybrid-36 numbering, residue
 * centres, torsions, collisions, rigid moves and joining chains. Most tests build chains in memory
 * with atom, residue, sticks and backbone, or read fixture files through readQuietly. Results are
 * compared with values worked out by hand or, for real entries, with reference numbers. Reports
 * are captured with printed and built for comparison with frame. NoKeyWait feeds reports that wait
 * for a key from a counter, so keysRead can tell how many waited. Round trips write a file, read
 * it back and compare texts; the gemmi checks run an external Python checker on listings of the
 * same chain.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry.h"
#include "protein.h"
#include "fixture.h"
#include "support.h"
#include "utilityfunctions.h"

// Fatal messages go to standard output; death tests match standard error, so point one at the other.
#define EXPECT_EXIT_1_SAYING(statement, regex) \
    EXPECT_EXIT({ ::dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), regex)

namespace {

using support::dataPath;
using support::keysRead;

// Important reports take their key from a counter, never from the terminal.
using NoKeyWait = support::CountedKeys;

using support::printed;

// Every Protein report carries the same frame around it, so expected output is built from the
// method's name and the bare message.
std::string frame(const std::string& method, const std::string& msg) { return support::errFrame("Protein", method, msg); }

// Sets only the fields the tests use; the other fields keep the Atom defaults checked in
// DefaultsAndInitialize.
Atom atom(const std::string& name, char type, double x, double y, double z, bool sideChain = false) {
    Atom a;
    a.name = name;
    a.type = type;
    a.coord.x = x;
    a.coord.y = y;
    a.coord.z = z;
    a.isSideChain = sideChain;
    return a;
}

// Residues go in chain A with one-letter code 'G' unless another code is passed. chr3 and chr1 are
// set separately, so tests can give a GLY any letter.
AminoAcid residue(const std::string& chr3, int num, std::vector<Atom> atoms, char chr1 = 'G') {
    AminoAcid aa;
    aa.chr3 = chr3;
    aa.chr1 = chr1;
    aa.chain = "A";
    aa.num = num;
    aa.atoms = atoms;
    return aa;
}

using fixture::point;

// A chain of n one-atom glycines numbered first, first + 1, ...
Protein sticks(int n, int first) {
    Protein p;
    // Atom i sits at x = i, so tests that copy, append or move residues can tell them apart by x.
    for (int i = 0; i < n; ++i) p.AAs.push_back(residue("GLY", first + i, {atom(" CA ", 'C', i, 0, 0)}));
    return p;
}

// Atom names in stored order: the form the atom-order tests compare.
std::vector<std::string> names(const AminoAcid& aa) {
    std::vector<std::string> v;
    for (const Atom& a : aa.atoms) v.push_back(a.name);
    return v;
}

// getline drops the line breaks, so text ending in a newline gives no empty last entry.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// Keeps the lines that begin with the record name; a line shorter than the name just fails the
// compare.
std::vector<std::string> recordsOf(const std::string& text, const std::string& kind) {
    std::vector<std::string> v;
    for (const std::string& line : linesOf(text))
        if (line.compare(0, kind.size(), kind) == 0) v.push_back(line);
    return v;
}

// An ATOM record with every column in its place (80 characters).
std::string atomRecord(int serial, const char* name, char alt, const char* res, char chain, int num, double x, double y,
                       double z, char ins = ' ') {
    // Room for the 80 columns plus a wider coordinate; snprintf cuts anything longer rather than
    // overflow.
    char buf[100];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f  1.00 10.00           C  ", serial,
                  name, alt, res, chain, num, ins, x, y, z);
    return buf;
}

// Drops every blank, inside a name as well, so " CA " becomes "CA" in the listing.
std::string strip(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

// The chain as the gemmi checker's listing (tests/clients/check_pdb.py).
std::string listing(const Protein& p) {
    // One tab-separated line per atom (A), helix (H) and strand (S). Helix and strand ends are
    // given as residue numbers looked up through their indices, so every record must name residues
    // present in the chain.
    std::ostringstream o;
    for (const AminoAcid& aa : p.AAs)
        for (const Atom& a : aa.atoms) {
            char xyz[120];
            std::snprintf(xyz, sizeof xyz, "%.3f\t%.3f\t%.3f", a.coord.x, a.coord.y, a.coord.z);
            o << "A\t" << aa.chain << '\t' << aa.chr3 << '\t' << aa.num << '\t' << aa.resInsertion << '\t'
              << strip(a.name) << '\t' << a.locIndicator << '\t' << a.type << '\t' << xyz << '\n';
        }
    for (const HelicesSecondaryStructure& h : p.hlces)
        o << "H\t" << p.AAs[h.startIndx].chain << '\t' << p.AAs[h.startIndx].num << '\t' << p.AAs[h.endIndx].num
          << '\t' << h.nAAcur << '\n';
    for (const SheetsSecondaryStructure& s : p.sheets) {
        o << "S\t" << strip(s.sheetID) << '\t' << p.AAs[s.startIndx].num << '\t' << p.AAs[s.endIndx].num << '\t'
          << s.sense;
        // Registration fields are listed only for a strand other than the first whose two residues
        // were both found; these are the cases in which writePDB writes them, as
        // StrandsAndTheirRegistration shows.
        if (s.strandNum != 1 && s.AACurIndx != -1 && s.AAPrevIndx != -1)
            o << '\t' << strip(s.curAtomName) << '\t' << p.AAs[s.AACurIndx].num << '\t' << strip(s.prevAtomName)
              << '\t' << p.AAs[s.AAPrevIndx].num;
        o << '\n';
    }
    return o.str();
}

Protein readQuietly(const std::string& path, const std::string& chain) {
    // Throws away whatever read prints, for tests that look only at the chain it builds.
    Protein p;
    printed([&] { p.read(path, chain); });
    return p;
}

}  // namespace

// --- data model and lookups

TEST(ProteinLookups, SubstringRuleAndSentinels) {
    Protein p;
    p.AAs.push_back(residue("GLY", 12,
                            {atom(" N  ", 'N', 1, 0, 0), atom(" CA ", 'C', 2, 0, 0), atom(" C  ", 'C', 3, 0, 0),
                             atom(" O  ", 'O', 4, 0, 0), atom(" OXT", 'O', 5, 0, 0)}));
    p.AAs.push_back(residue("ALA", 13, {}));
    // getAtomIndx gives the first atom whose name contains the pattern, and -1 quietly when none
    // does. An empty pattern matches atom 0, and "C" meets CA before C. " C " needs the blank
    // after C, so it skips CA. "N  " matches N's last three characters. A residue without atoms
    // gives -1 for any pattern.
    struct Case {
        int indx;
        const char* pattern;
        int expected;
    } cases[] = {{0, " C ", 2}, {0, "C", 1},  {0, "CA", 1},    {0, " N ", 0},   {0, "", 0},
                 {0, " O", 3},  {0, "XT", 4}, {0, " CB ", -1}, {0, "N  ", 0},   {1, "", -1}};
    std::string out = printed([&] {
        for (const Case& c : cases) EXPECT_EQ(p.getAtomIndx(c.indx, c.pattern), c.expected) << c.indx << c.pattern;
    });
    EXPECT_EQ(out, "");

    // getAtomCoordinate follows the same substring rule; a miss prints a report and gives -999 in
    // every coordinate.
    EXPECT_EQ(p.getAtomCoordinate(0, " C ").x, 3);
    out = printed([&] {
        Coordinate c = p.getAtomCoordinate(0, " CB ");
        EXPECT_EQ(c.x, -999);
        EXPECT_EQ(c.y, -999);
        EXPECT_EQ(c.z, -999);
    });
    EXPECT_EQ(out, frame("getAtomCoordinate", "No such atom (  CB ) found in AA (GLY-12 )"));

    // An index past the chain is reported by getAtomIndx itself. getAtomCoordinate then adds its
    // own report, which names the index because there is no residue to name.
    const std::string badIndex = "The given index (2) is out of range..or the portion is empty (No.AAs= 2)";
    out = printed([&] { EXPECT_EQ(p.getAtomIndx(2, " CA "), -1); });
    EXPECT_EQ(out, frame("getAtomIndx", badIndex));
    out = printed([&] { EXPECT_EQ(p.getAtomCoordinate(2, " CA ").x, -999); });
    EXPECT_EQ(out, frame("getAtomIndx", badIndex) +
                       frame("getAtomCoordinate", "No such atom (  CA ) found ...pad AA indx (2)."));
}

TEST(ProteinLookups, CountsSequencesAndTheMissingMerge) {
    Protein p;
    const std::string letters = "ACDEFGHIKL";
    for (int i = 0; i < 10; ++i) {
        p.AAs.push_back(residue("GLY", 3 + i, {atom(" N  ", 'N', 0, 0, 0), atom(" CB ", 'C', 0, 0, 0, true),
                                               atom(" HB ", 'H', 0, 0, 0, true), atom(" P  ", 'P', 0, 0, 0, true)},
                                letters[i]));
    }
    p.AAs[7].num = 4;  // a second residue numbered 4
    // Residue 4 now stands at indices 1 and 7; getAAIndx gives the first, and -1 for a number that
    // is absent.
    EXPECT_EQ(p.getAAIndx(4), 1);
    EXPECT_EQ(p.getAAIndx(99), -1);
    EXPECT_EQ(p.numOfAtoms(0), 4);
    EXPECT_EQ(p.numOfSCAtoms(0, 'H'), 1);  // H and P are not heavy
    // 'A' counts all three side-chain atoms, CB, HB and P. A selector it does not know counts none
    // and prints nothing.
    EXPECT_EQ(p.numOfSCAtoms(0, 'A'), 3);
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.numOfSCAtoms(0, 'X'), 0); }), "");
    // Index 10 is one past the ten residues.
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.numOfAtoms(10), 0); }),
              frame("numOfAtoms", "The given index (10) is out of range..or the portion is empty (no.AAs= 10)"));
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.numOfSCAtoms(-1, 'H'), 0); }),
              frame("numOfSCAtoms", "AAindx given (-1is out of range.."));

    // The range is inclusive at both ends: 0 to 9 gives all ten letters.
    EXPECT_EQ(p.getSequence(0, 9), letters);
    // A reversed range gives an empty string without a report, unlike an end past the chain.
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.getSequence(5, 3), ""); }), "");
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.getSequence(0, 10), ""); }),
              frame("getSequence", "The given range (0, 10) is out of range..or the portion is empty (No.AAs= 10)"));
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.getSequenceWmissing(-1, 3), ""); }),
              frame("getSequenceWmissing",
                    "The given range (-1, 3) is out of range..or the portion is empty (No.AAs= 10)"));
    EXPECT_EQ(p.getSequenceWmissing(2, 4), "DEF");  // no missing residues

    // Residues 3 to 6 with 1, 2 and 7 missing.
    Protein q;
    // Residues 3 to 6 carry the letters A, C, D and E; the missing residues 1, 2 and 7 carry v, w
    // and x, so the merged text shows where each came from.
    for (int i = 0; i < 4; ++i) q.AAs.push_back(residue("GLY", 3 + i, {}, "ACDE"[i]));
    for (int num : {1, 2, 7}) {
        missingAA m;
        m.num = num;
        m.chr1 = "vwx"[num == 1 ? 0 : num == 2 ? 1 : 2];
        q.missingAAs.push_back(m);
    }
    // Missing residues are merged with present ones by number: 1 and 2 come before 3, and 7 after
    // 6.
    EXPECT_EQ(q.getSequenceWmissing(0, 3), "vwACDEx");
    EXPECT_EQ(q.getSequenceWmissing(2, 3), "vwDEx");  // the merge always starts at the first missing residue
    // With the start past the end no present residue is taken, so only the missing ones remain.
    EXPECT_EQ(q.getSequenceWmissing(3, 1), "vwx");
}

TEST(ProteinLookups, RankOutOfRangeIsReportedNotRead) {
    Protein p = sticks(3, 10);
    // operator() takes a rank counted from 1: rank 1 is index 0, numbered 10 here, and rank 3 is
    // the last.
    EXPECT_EQ(p(1).num, 10);
    EXPECT_EQ(p(3).num, 12);
    for (int rank : {0, 4, -7}) {
        std::string out = printed([&] {
            // An out-of-range rank gives an empty default residue, after a report naming the rank.
            AminoAcid aa = p(rank);
            EXPECT_TRUE(aa.atoms.empty());
            EXPECT_EQ(aa.num, 0);
        });
        EXPECT_EQ(out, frame("operator()", "The given rank (" + toString(rank) +
                                               ") is out of range..or the portion is empty (No.AAs= 3)"));
    }
}

TEST(ProteinLookups, SecondaryStructureMembership) {
    Protein p = sticks(6, 1);
    const char ss[] = "LHHSHL";
    // L marks no structure, H a helix and S a strand.
    for (int i = 0; i < 6; ++i) p.AAs[i].SStype = ss[i];
    HelicesSecondaryStructure h;
    h.startIndx = 0;
    h.endIndx = 2;
    p.hlces.push_back(h);
    h.startIndx = 1;
    h.endIndx = 1;
    p.hlces.push_back(h);
    EXPECT_EQ(p.inHlces(1), 0);  // the first covering record
    EXPECT_EQ(p.inHlces(0), -1);  // covered, but not marked 'H'
    EXPECT_EQ(p.inHlces(4), -1);  // marked 'H', covered by no record
    // isSSAA goes by the residue's mark alone, H or S. inHlces also needs a helix record that
    // covers the residue.
    EXPECT_FALSE(p.isSSAA(0));
    EXPECT_TRUE(p.isSSAA(3));
    EXPECT_TRUE(p.isSSAA(4));
    std::string msg = "The given index (6) is out of range..or the portion is empty (No.AAs= 6)";
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.inHlces(6), -1); }), frame("inHlces", msg));
    EXPECT_EQ(printed([&] { EXPECT_FALSE(p.isSSAA(6)); }), frame("isSSAA", msg));
}

TEST(ProteinModel, DefaultsAndInitialize) {
    Atom a;
    EXPECT_EQ(a.name, "NONE");
    EXPECT_EQ(a.locIndicator, ' ');
    EXPECT_EQ(a.type, ' ');
    EXPECT_FALSE(a.isSideChain);
    AminoAcid aa;
    EXPECT_EQ(aa.SStype, 'L');
    EXPECT_EQ(aa.whtInCoord, 'N');
    EXPECT_EQ(aa.atomsIncluded, 'N');
    EXPECT_EQ(aa.resInsertion, ' ');
    EXPECT_EQ(aa.angles.phi, 999);
    HelicesSecondaryStructure h;
    EXPECT_EQ(h.startIndx, -1);
    EXPECT_EQ(h.type, 1);
    SheetsSecondaryStructure s;
    EXPECT_EQ(s.sense, 1);
    EXPECT_EQ(s.AAPrevIndx, -1);

    // initialize resets the ID, the residues, the header, the records, the missing residues and
    // the collision lists, but the centre of charge keeps what was set before.
    Protein p = readQuietly(dataPath("mini.pdb"), "");
    p.centOfCharge = point(1, 2, 3);
    p.AAsCollide = {1, 2};
    p.initialize();
    EXPECT_EQ(p.ID, "Unknown");
    EXPECT_EQ(p.numOfAA(), 0);
    EXPECT_TRUE(p.header.empty() && p.hlces.empty() && p.sheets.empty() && p.missingAAs.empty());
    EXPECT_TRUE(p.AAsCollide.empty());
    EXPECT_EQ(p.centOfCharge.y, 2);
}

// --- PDB reading

TEST(PdbReader, MiniFixture) {
    Protein p;
    std::string out = printed([&] { p.read(dataPath("mini.pdb"), ""); });
    // The fixture's residue XYZ has no one-letter code, so Chr3toChr1 reports it; that report is
    // all the read prints.
    EXPECT_EQ(out, frame("Chr3toChr1", "Unknown character (X) has been returned for AA (XYZ )..")) << out;
    EXPECT_EQ(p.ID, "mini");

    // Reading stops at chain B; residues 11 and 14 are absent.
    ASSERT_EQ(p.numOfAA(), 12);
    std::vector<int> nums;
    for (const AminoAcid& aa : p.AAs) nums.push_back(aa.num);
    EXPECT_EQ(nums, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}));
    // Twelve residues, indices 0 to 11, give twelve letters.
    EXPECT_EQ(p.getSequence(0, 11), "MAGSALVSKTEG");
    for (const AminoAcid& aa : p.AAs) EXPECT_EQ(aa.chain, "A");

    // Canonical order, hydrogens only where a heavy atom claims them, alternate location A kept.
    typedef std::vector<std::string> Names;
    EXPECT_EQ(names(p.AAs[0]), (Names{" N  ", " CA ", " CB ", " CG ", " SD ", " CE ", " C  ", " O  "}));
    EXPECT_EQ(names(p.AAs[1]),
              (Names{" N  ", " H  ", " CA ", " HA ", " CB ", " HB1", " HB2", " HB3", " C  ", " O  "}));
    EXPECT_EQ(names(p.AAs[2]), (Names{" N  ", " CA ", " HA2", " HA3", " HN ", " C  ", " O  "}));
    EXPECT_EQ(names(p.AAs[3]), (Names{" N  ", " CA ", " CB ", " OG ", " C  ", " O  "}));
    EXPECT_EQ(names(p.AAs[4]), (Names{" N  ", " CA ", " CB ", " C  ", " O  "}));
    EXPECT_EQ(names(p.AAs[5]), (Names{" N  ", " CA ", " CB ", " CG ", " CD1", " CD2", " C  ", " O  "}));
    EXPECT_EQ(names(p.AAs[11]), (Names{" N  ", " CA ", " C  ", " O  ", " OXT"}));

    const AminoAcid& ser = p.AAs[3];
    // Serine has two locations for CA; the A copy is kept, with its occupancy 0.60 as written in
    // the file.
    EXPECT_EQ(ser.atoms[1].locIndicator, 'A');
    EXPECT_EQ(ser.atoms[1].occupancy, "  0.60");
    EXPECT_EQ(p.AAs[4].atoms[0].locIndicator, 'A');  // the residue's first line had location B
    EXPECT_DOUBLE_EQ(p.AAs[4].atoms[0].coord.x, 2.134);

    // " HN " is nitrogen (N is looked for first) and not a backbone name.
    const Atom& hn = p.AAs[2].atoms[4];
    EXPECT_EQ(hn.type, 'N');
    EXPECT_TRUE(hn.isSideChain);
    EXPECT_EQ(p.AAs[2].atoms[2].type, 'H');
    EXPECT_FALSE(p.AAs[2].atoms[2].isSideChain);
    EXPECT_EQ(p.AAs[0].atoms[4].type, 'S');
    EXPECT_EQ(p.AAs[11].atoms[4].type, 'O');

    // Text fields by line length: 80 columns with a charge, 54 columns, 50 columns.
    const AminoAcid& val = p.AAs[6];
    // Residue 10, a valine, reads CG1 from a full line and CG2 from a line of 54 columns, which
    // ends after z.
    EXPECT_EQ(val.atoms[3].name, " CG1");
    EXPECT_EQ(val.atoms[3].charge, "1-");
    EXPECT_EQ(val.atoms[3].occupancy, "  1.00");
    EXPECT_EQ(val.atoms[4].name, " CG2");
    EXPECT_EQ(val.atoms[4].occupancy, "");
    EXPECT_EQ(val.atoms[4].tempFactor, "");
    EXPECT_EQ(val.atoms[4].charge, "");
    EXPECT_DOUBLE_EQ(val.atoms[4].coord.z, 10.11);
    EXPECT_EQ(p.AAs[7].atoms[2].name, " CB ");
    EXPECT_EQ(p.AAs[7].atoms[2].coord.z, 11.0);  // z cut at column 50
    // A full-length line with blank charge columns keeps its two blanks, where the short lines
    // give empty strings.
    EXPECT_EQ(p.AAs[0].atoms[0].charge, "  ");

    // Header: every line before the first residue but ATOM records; the later HETATM is dropped.
    ASSERT_EQ(p.header.size(), 23u);
    EXPECT_EQ(p.header.front().substr(0, 6), "HEADER");
    EXPECT_EQ(p.header.back().substr(0, 6), "HETATM");
    EXPECT_EQ(p.header.back().substr(17, 9), "HOH A 100");

    // Of the two helices starting at residue 7 the second survives; a helix whose end chain
    // differs and one whose residues are absent are dropped.
    ASSERT_EQ(p.hlces.size(), 2u);
    // Helix serial 6 covers indices 1 to 3, that is residues 4 to 6, and is stored before serial
    // 2, which starts at index 4.
    EXPECT_EQ(p.hlces[0].serialNum, 6);
    EXPECT_EQ(p.hlces[0].startIndx, 1);
    EXPECT_EQ(p.hlces[0].endIndx, 3);
    EXPECT_EQ(p.hlces[0].type, 5);
    EXPECT_EQ(p.hlces[0].comment, " SHORT ONE                    ");
    EXPECT_EQ(p.hlces[1].serialNum, 2);
    EXPECT_EQ(p.hlces[1].hlxID, 2);
    EXPECT_EQ(p.hlces[1].startIndx, 4);
    EXPECT_EQ(p.hlces[1].endIndx, 8);
    // The record spans residues 7 to 12, six numbers, which nAA keeps. Residue 11 is absent, so
    // indices 4 to 8 hold only five residues.
    EXPECT_EQ(p.hlces[1].nAAcur, 5);
    EXPECT_EQ(p.hlces[1].nAA, 6);
    ASSERT_EQ(p.sheets.size(), 2u);
    EXPECT_EQ(p.sheets[0].startIndx, 0);
    EXPECT_EQ(p.sheets[0].sense, 0);
    EXPECT_EQ(p.sheets[0].curAtomName, "    ");
    EXPECT_EQ(p.sheets[0].AACurIndx, -1);  // blank registration fields name no residue
    EXPECT_EQ(p.sheets[0].sheetID, "  A");
    // The second strand spans residues 13 to 16, four numbers, but 14 is absent, so it covers
    // three residues, indices 9 to 11.
    EXPECT_EQ(p.sheets[1].strandNum, 2);
    EXPECT_EQ(p.sheets[1].startIndx, 9);
    EXPECT_EQ(p.sheets[1].endIndx, 11);
    EXPECT_EQ(p.sheets[1].nAA, 4);
    EXPECT_EQ(p.sheets[1].nAAcur, 3);
    EXPECT_EQ(p.sheets[1].curAtomName, " O  ");
    EXPECT_EQ(p.sheets[1].AACurIndx, 9);
    EXPECT_EQ(p.sheets[1].prevAtomName, " N  ");
    EXPECT_EQ(p.sheets[1].AAPrevIndx, 0);

    std::string ss;
    for (const AminoAcid& aa : p.AAs) ss += aa.SStype;
    EXPECT_EQ(ss, "SHHHHHHHHSSS");  // a helix wins over a strand

    // Missing residues: other chain, short line and other model skipped; SS by number.
    std::string missing;
    // Each missing residue is listed as its three-letter name, number, one-letter code and SS
    // mark, so the mark taken from the records shows too.
    for (const missingAA& m : p.missingAAs) missing += m.chr3 + toString(m.num) + m.chr1 + m.SStype + " ";
    EXPECT_EQ(missing, "MET1ML GLY2GL ALA11AH LYS14KS XYZ21XL ");
    // Missing 1 and 2 come before residue 3, 11 between 10 and 12, 14 between 13 and 15, and 21 at
    // the end: MG, MAGSALVS, A, KT, K, EG, X.
    EXPECT_EQ(p.getSequenceWmissing(0, 11), "MGMAGSALVSAKTKEGX");
}

TEST(PdbReader, ChainSelectionAndStops) {
    // Asked for chain B, the reader keeps only the residues, records and missing residues of chain
    // B.
    Protein b = readQuietly(dataPath("mini.pdb"), "B");
    ASSERT_EQ(b.numOfAA(), 2);
    EXPECT_EQ(b.AAs[0].chain, "B");
    ASSERT_EQ(b.hlces.size(), 1u);
    EXPECT_EQ(b.hlces[0].serialNum, 4);
    ASSERT_EQ(b.sheets.size(), 1u);
    EXPECT_EQ(b.sheets[0].sheetID, "  B");
    ASSERT_EQ(b.missingAAs.size(), 1u);
    EXPECT_EQ(b.missingAAs[0].SStype, 'H');

    std::string dir = support::scratchDir("pdb_stops");
    // The fourth residue carries insertion code A. Reading stops there with a report naming the
    // ID, so neither it nor the next residue is read.
    std::string text = "HEADER    X\n" + atomRecord(1, " N  ", ' ', "ALA", 'A', 1, 0, 0, 0) + "\n" +
                       atomRecord(2, " CA ", ' ', "ALA", 'A', 1, 1, 0, 0) + "\n" +
                       atomRecord(3, " CA ", ' ', "GLY", 'A', 2, 2, 0, 0) + "\n" +
                       atomRecord(4, " CA ", ' ', "GLY", 'A', 3, 3, 0, 0, 'A') + "\n" +
                       atomRecord(5, " CA ", ' ', "GLY", 'A', 4, 4, 0, 0) + "\n";
    support::writeFile(dir + "/1abc.pdb", text);
    Protein p;
    std::string out = printed([&] { p.read(dir + "/1abc.pdb", ""); });
    EXPECT_EQ(out, "1abc has code of residue inserting\n");
    ASSERT_EQ(p.numOfAA(), 2);
    EXPECT_EQ(names(p.AAs[0]), (std::vector<std::string>{" N  ", " CA "}));
    // The file has no HELIX or SHEET lines, so every residue keeps its L mark.
    EXPECT_EQ(p.AAs[1].SStype, 'L');

    // A file without accepted ATOM records keeps all other lines as its header.
    support::writeFile(dir + "/none.pdb", "HEADER    X\nHETATM    1  O   HOH A   1\nATOM\nEND\n");
    Protein q;
    out = printed([&] { q.read(dir + "/none.pdb", ""); });
    // Without residues buildSS reports and builds nothing. The bare ATOM line is too short to be
    // an atom and is not kept in the header either.
    EXPECT_EQ(out, frame("buildSS", "Be sure the portion (" + dir +
                                        "/none.pdb) contains AAs or you have read the pdb file.."));
    EXPECT_EQ(q.numOfAA(), 0);
    EXPECT_EQ(q.header, (std::vector<std::string>{"HEADER    X", "HETATM    1  O   HOH A   1", "END"}));
}

TEST(PdbReader, CanonicalAtomOrder) {
    std::string dir = support::scratchDir("pdb_order");
    typedef std::vector<std::string> Names;
    struct Case {
        Names stored, expected;
    } cases[] = {
        {{" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " H  ", " HA ", " HB2", " HB3"},
         {" N  ", " H  ", " CA ", " HA ", " CB ", " HB2", " HB3", " CG ", " C  ", " O  "}},
        // A hydrogen before the atom that would claim it is dropped.
        {{" H  ", " N  ", " CA ", " C  ", " O  "}, {" N  ", " CA ", " C  ", " O  "}},
        // A heavy atom claimed by an earlier rule comes once, where it is first claimed.
        {{" N  ", " CA ", " OA ", " C  ", " O  "}, {" N  ", " CA ", " OA ", " C  ", " O  "}},
        // The fourth character names the group: CD1 claims HD11 and HD12, not HD21.
        {{" N  ", " CA ", " CD1", " CD2", "HD21", "HD11", "HD12", " OXT", " O  ", " C  ", " C  "},
         {" N  ", " CA ", " CD1", "HD11", "HD12", " CD2", "HD21", " C  ", " O  ", " OXT"}},
    };
    // Each case is written as a single LEU residue and read back; only the order of its names is
    // compared.
    for (const Case& c : cases) {
        std::string text;
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            text += atomRecord(static_cast<int>(i) + 1, c.stored[i].c_str(), ' ', "LEU", 'A', 1, 0, 0, 0) + "\n";
        support::writeFile(dir + "/o.pdb", text);
        Protein p = readQuietly(dir + "/o.pdb", "");
        ASSERT_EQ(p.numOfAA(), 1);
        EXPECT_EQ(names(p.AAs[0]), c.expected);
    }
}

TEST(PdbReader, IdentifierFromTheFileName) {
    std::string dir = support::scratchDir("pdb_ids");
    std::string line = atomRecord(1, " CA ", ' ', "GLY", 'A', 1, 0, 0, 0) + "\n";
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/sub"));
    struct Case {
        const char* file;
        const char* id;
    } cases[] = {{"sub/1abc.pdb", "1abc"}, {"sub/1abcA.pdb", "1abc"}, {"sub/model.pdb", "odel"},
                 {"sub/90abc.pdb", "90ab"}, {"sub/00abc.pdb", "0abc"},  {"2xyz.pdb", "2xyz"},
                 {"abcdefg", "abc"},        {"a.pdb", "a"},             {"ab", "ab"}};
    // Reading by relative path needs the scratch folder as the working folder. The old one is put
    // back after the loop, and EXPECT failures do not leave the loop early.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (const Case& c : cases) {
        support::writeFile(c.file, line);
        EXPECT_EQ(readQuietly(c.file, "").ID, c.id) << c.file;
    }
    std::filesystem::current_path(cwd);
}

TEST(PdbReader, DuplicateRecordsSurviveByTheSortOrder) {
    Protein p = sticks(12, 1);
    // A HELIX line in the columns buildSS reads, from residue start to residue end of chain A,
    // with the length in its last field.
    auto helix = [](int serial, int start, int end) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "HELIX  %3d %3d GLY A %4d  GLY A %4d  1%30s %5d", serial, serial, start, end,
                      "", end - start + 1);
        return std::string(buf);
    };
    // A SHEET line for strand num of sheet A, parallel sense 0, with no registration.
    auto strand = [](int num, int start, int end) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "SHEET  %3d   A 3 GLY A%4d  GLY A%4d  0", num, start, end);
        return std::string(buf);
    };
    struct Case {
        std::vector<std::pair<int, int>> records;  // (serial, start number)
        std::vector<int> survivors;                // serials in the final order
    } cases[] = {
        {{{1, 5}, {2, 5}}, {2}},
        {{{1, 5}, {2, 5}, {3, 5}}, {2}},
        {{{7, 5}, {8, 2}, {9, 5}}, {8, 9}},
        {{{1, 9}, {2, 3}, {3, 9}, {4, 1}, {5, 3}}, {4, 2, 1}},
    };
    // The same chain is used for every case: only its header is cleared, and buildSS builds hlces
    // and sheets from the header anew.
    for (const Case& c : cases) {
        p.header.clear();
        // Every record ends at residue 11, so records clash only through their start numbers.
        // Helices and strands get the same serials and starts, and the same ones must survive in
        // each.
        for (const auto& r : c.records) p.header.push_back(helix(r.first, r.second, 11));
        for (const auto& r : c.records) p.header.push_back(strand(r.first, r.second, 11));
        p.buildSS();
        std::vector<int> helices, strands;
        for (const HelicesSecondaryStructure& h : p.hlces) helices.push_back(h.serialNum);
        for (const SheetsSecondaryStructure& s : p.sheets) strands.push_back(s.strandNum);
        EXPECT_EQ(helices, c.survivors);
        EXPECT_EQ(strands, c.survivors);
    }

    // An empty chain keeps its records.
    Protein empty;
    empty.hlces.push_back(HelicesSecondaryStructure());
    empty.header.push_back(helix(1, 1, 2));
    std::string out = printed([&] { empty.buildSS(); });
    EXPECT_EQ(out, frame("buildSS", "Be sure the portion (Unknown) contains AAs or you have read the pdb file.."));
    EXPECT_EQ(empty.hlces.size(), 1u);
}

TEST(PdbReader, ShortRecords) {
    std::string dir = support::scratchDir("pdb_short");
    std::string full0 = atomRecord(1, " CA ", ' ', "GLY", 'A', 0, 1.5, 2.5, 3.5);
    std::string full1 = atomRecord(2, " CA ", ' ', "GLY", 'A', 1, 4.5, 5.5, 6.5);
    std::string text =
        "REMARK 465 MISSING RESIDUES\n"
        "REMARK 465   M RES C SSSEQI\n"
        "REMARK 465     GLY A\n"        // too short for its number: skipped
        "REMARK 465     GLY A     7\n"  // ends at column 26: insertion code 0
        "HELIX    1   1 GLY A\n"        // no residue numbers at all
        "HELIX    2   2 GLY A       GLY A       1\n"  // blank residue numbers
        "HELIX    3   3 GLY A    0  GLY A    1  1\n"  // a real record on residue 0
        "SHEET    2   A 2 GLY A   0  GLY A   1 -1  O  GLY A   1\n"  // registration cut short
        + full0 + "\n" + full1.substr(0, 45) + "\n"  // 45 columns: not an atom
        + atomRecord(3, " C  ", ' ', "GLY", 'A', 1, 7.5, 8.5, 9.5).substr(0, 46) + "\n" +
        atomRecord(4, " O  ", ' ', "GLY", 'A', 1, 7.5, 8.5, 19.25).substr(0, 51) + "\n";
    support::writeFile(dir + "/short.pdb", text);
    Protein p = readQuietly(dir + "/short.pdb", "");
    // Of the three lines after full0, only the 45-column one is rejected; the 46- and 51-column
    // lines become residue 1's C and O.
    ASSERT_EQ(p.numOfAA(), 2);
    ASSERT_EQ(p.AAs[1].atoms.size(), 2u);
    EXPECT_EQ(p.AAs[1].atoms[0].name, " C  ");
    EXPECT_EQ(p.AAs[1].atoms[0].coord.z, 0.0);  // column 47 not reached
    // Columns 47 to 51 hold "  19.", so z reads as 19.
    EXPECT_EQ(p.AAs[1].atoms[1].coord.z, 19.0);
    ASSERT_EQ(p.hlces.size(), 1u);
    EXPECT_EQ(p.hlces[0].serialNum, 3);
    ASSERT_EQ(p.sheets.size(), 1u);
    EXPECT_EQ(p.sheets[0].curAtomName, " O  ");
    EXPECT_EQ(p.sheets[0].AACurIndx, 1);
    EXPECT_EQ(p.sheets[0].prevAtomName, "");
    EXPECT_EQ(p.sheets[0].AAPrevIndx, -1);  // not residue 0
    ASSERT_EQ(p.missingAAs.size(), 1u);
    EXPECT_EQ(p.missingAAs[0].num, 7);
    // A line ending at column 26 has no insertion column, which is stored as a zero character.
    EXPECT_EQ(p.missingAAs[0].resInsertion, '\0');

    // The registration cut short is not written.
    NoKeyWait noKey;
    EXPECT_TRUE(p.writePDB(dir + "/out.pdb", 1, 2, false));
    std::vector<std::string> sheets = recordsOf(support::readTextFile(dir + "/out.pdb"), "SHEET");
    ASSERT_EQ(sheets.size(), 1u);
    // The sense -1 is written, followed by a blank, and nothing of the cut registration.
    EXPECT_EQ(sheets[0], "SHEET    2   A 2 GLY A   0  GLY A   1 -1 ");
}

TEST(PdbReader, EnsembleStopsAtTheFirstModelEnd) {
    std::string dir = support::scratchDir("pdb_models");
    // The first model alone, as a single-model file.
    std::string firstModel;
    // Copies the fixture up to and including the first ENDMDL line, as a file holding the first
    // model only.
    for (const std::string& line : linesOf(support::readFile(dataPath("1d3z.pdb")))) {
        firstModel += line + "\n";
        if (line.compare(0, 6, "ENDMDL") == 0) break;
    }
    support::writeFile(dir + "/1d3z.pdb", firstModel);
    Protein all = readQuietly(dataPath("1d3z.pdb"), "");
    Protein one = readQuietly(dir + "/1d3z.pdb", "");
    ASSERT_EQ(all.numOfAA(), 76);
    ASSERT_EQ(one.numOfAA(), 76);
    for (int i = 0; i < 76; ++i) EXPECT_EQ(names(all.AAs[i]), names(one.AAs[i])) << i;
    EXPECT_EQ(all.AAs[75].atoms.size(), 8u);  // GLY 76 of the first model only
    NoKeyWait noKey;
    EXPECT_TRUE(all.writePDB(dir + "/all.out", 1, all.numOfAA(), true));
    EXPECT_TRUE(one.writePDB(dir + "/one.out", 1, one.numOfAA(), true));
    // Both written files match, headers included: nothing after the first model's end reaches the
    // chain.
    EXPECT_EQ(support::readTextFile(dir + "/all.out"), support::readTextFile(dir + "/one.out"));
    EXPECT_EQ(all.hlces.size(), 3u);
    EXPECT_EQ(all.sheets.size(), 5u);
}

TEST(PdbReader, CrlfLineEndsReadTheSame) {
    std::string dir = support::scratchDir("pdb_crlf");
    std::string crlf;
    // Rewrites every line with a CR LF ending.
    for (const std::string& line : linesOf(support::readFile(dataPath("mini.pdb")))) crlf += line + "\r\n";
    support::writeFile(dir + "/mini.pdb", crlf);
    Protein lf = readQuietly(dataPath("mini.pdb"), "");
    Protein cr = readQuietly(dir + "/mini.pdb", "");
    NoKeyWait noKey;
    for (bool wHeader : {true, false}) {
        EXPECT_TRUE(lf.writePDB(dir + "/lf.out", 1, lf.numOfAA(), wHeader));
        EXPECT_TRUE(cr.writePDB(dir + "/cr.out", 1, cr.numOfAA(), wHeader));
        EXPECT_EQ(support::readTextFile(dir + "/lf.out"), support::readTextFile(dir + "/cr.out"));
    }
    EXPECT_EQ(cr.missingAAs.size(), lf.missingAAs.size());
    // The charge in the last two columns comes without the carriage return.
    EXPECT_EQ(cr.AAs[6].atoms[3].charge, "1-");
}

TEST(PdbReader, UnreadableFileAndUntypedAtomEndTheRun) {
    Protein p;
    // Both failures end the process with exit code 1. The report is framed by a title line and a
    // rule of 79 equals signs, and it goes to standard output, which the macro redirects.
    EXPECT_EXIT_1_SAYING(p.read("/nonexistent/x.pdb", ""),
                         "^\n================================ in Protein\\.read\\(\\) ====================\n"
                         "Unable to open /nonexistent/x\\.pdb\n={79}\n$");
    std::string dir = support::scratchDir("pdb_untyped");
    support::writeFile(dir + "/x.pdb", atomRecord(1, " N  ", ' ', "GLY", 'A', 1, 0, 0, 0) + "\n" +
                                           atomRecord(2, " X  ", ' ', "GLY", 'A', 1, 0, 0, 0) + "\n");
    EXPECT_EXIT_1_SAYING(p.read(dir + "/x.pdb", ""),
                         "^\n================================ in Protein\\.getAtomType\\(\\) ====================\n"
                         "Unknown atom type\\.\\.\\.\\.\\.\n={79}\n$");
}

// --- PDB writing

TEST(PdbWriter, GoldenFilesOfTheMiniFixture) {
    std::string dir = support::scratchDir("pdb_golden");
    Protein p = readQuietly(dataPath("mini.pdb"), "");
    NoKeyWait noKey;
    EXPECT_TRUE(p.writePDB(dir + "/full.pdb", 1, p.numOfAA(), false));
    EXPECT_EQ(support::readTextFile(dir + "/full.pdb"), support::readFile(dataPath("mini_full.golden.pdb")));
    // Ranks 3 to 8: both helices clipped, both strands written.
    EXPECT_TRUE(p.writePDB(dir + "/clip.pdb", 3, 8, false));
    EXPECT_EQ(support::readTextFile(dir + "/clip.pdb"), support::readFile(dataPath("mini_clip.golden.pdb")));
    // With the header: the stored lines and no HELIX or SHEET records of our own.
    EXPECT_TRUE(p.writePDB(dir + "/header.pdb", 1, p.numOfAA(), true));
    std::string expected;
    for (const std::string& line : p.header) expected += line + "\n";
    for (const std::string& line : recordsOf(support::readTextFile(dir + "/full.pdb"), "ATOM")) expected += line + "\n";
    EXPECT_EQ(support::readTextFile(dir + "/header.pdb"), expected);
    // None of these writes had a report that waited for a key.
    EXPECT_EQ(keysRead(), 0);
}

TEST(PdbWriter, AtomLineLayout) {
    std::string dir = support::scratchDir("pdb_atomline");
    Protein p = sticks(3, 1);
    // A default atom has a blank type and no occupancy, temperature factor or charge, so its line
    // ends in 26 blanks rather than an element and charge.
    p.AAs[0].atoms[0] = Atom();
    p.AAs[0].atoms[0].name = " CA ";
    p.AAs[0].atoms[0].coord = point(12.5, -3.25, 100);
    // The widest numbers that keep their eight columns, as rounded to three decimals.
    p.AAs[1].atoms[0].coord = point(-999.9994, 9999.9994, 0.0005);
    p.AAs[2].atoms[0].coord = point(-0.0001, 0, 0);
    Atom full = atom(" OXT", 'O', 1, 2, 3);
    full.locIndicator = 'B';
    full.occupancy = "  0.50";
    full.tempFactor = " 12.34";
    full.charge = "1-";
    p.AAs[2].atoms.push_back(full);
    p.AAs[2].resInsertion = 'C';
    NoKeyWait noKey;
    EXPECT_TRUE(p.writePDB(dir + "/a.pdb", 1, 3, false));
    std::vector<std::string> lines = linesOf(support::readTextFile(dir + "/a.pdb"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ATOM      1  CA  GLY A   1      12.500  -3.250 100.000" + std::string(26, ' '));
    // -999.9994 rounds to -999.999 and 9999.9994 to 9999.999, each exactly eight columns, so the
    // two fields touch; 0.0005 rounds up to 0.001.
    EXPECT_EQ(lines[1],
              "ATOM      2  CA  GLY A   2    -999.9999999.999   0.001" + std::string(23, ' ') + "C  ");
    // -0.0001 keeps its sign as -0.000, and insertion code C follows the residue number.
    EXPECT_EQ(lines[2], "ATOM      3  CA  GLY A   3C     -0.000   0.000   0.000" + std::string(23, ' ') + "C  ");
    // Every optional field is filled: location B after the name, occupancy, temperature factor,
    // element O and charge 1- in the last two columns.
    EXPECT_EQ(lines[3], "ATOM      4  OXTBGLY A   3C      1.000   2.000   3.000  0.50 12.34           O1-");
    // Serial numbers start at 1 whatever the first rank.
    EXPECT_TRUE(p.writePDB(dir + "/b.pdb", 3, 3, false));
    lines = linesOf(support::readTextFile(dir + "/b.pdb"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 11), "ATOM      1");
    EXPECT_EQ(lines[1].substr(0, 11), "ATOM      2");
}

TEST(PdbWriter, HelixClippingAndTheCounter) {
    std::string dir = support::scratchDir("pdb_helix");
    Protein p = sticks(12, 101);
    p.AAs[9].chain = "Z";
    struct Record {
        int start, end;
    } records[] = {{1, 9}, {3, 4}, {9, 11}, {0, 3}, {6, 10}, {-1, 3}, {5, 40}, {2, 7}};
    // {9, 11} lies past the written range and takes no number from the counter, as {0, 3} getting
    // 3 shows. {-1, 3} and {5, 40} reach outside the chain and are not written either.
    for (const Record& r : records) {
        HelicesSecondaryStructure h;
        h.startIndx = r.start;
        h.endIndx = r.end;
        h.serialNum = 11;
        h.hlxID = 21;
        h.nAAcur = 99;
        h.comment = "ABC";
        p.hlces.push_back(h);
    }
    NoKeyWait noKey;
    EXPECT_TRUE(p.writePDB(dir + "/h.pdb", 3, 8, false));  // indices 2..7
    std::vector<std::string> lines = recordsOf(support::readTextFile(dir + "/h.pdb"), "HELIX");
    // (serial, ID, first number, last number, length) per line.
    struct Expected {
        int serial, id, first, last, length;
    } expected[] = {
        {1, 1, 103, 108, 6},     // covering, chain of the record's end residue (Z)
        {11, 21, 104, 105, 99},  // inside: the record's own numbers; the counter still moves
        {3, 3, 103, 104, 2},     // head clipped
        {4, 4, 107, 108, 2},     // tail clipped
        {11, 21, 103, 108, 99},  // inside, exactly the range
    };
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        EXPECT_EQ(std::atoi(l.substr(7, 3).c_str()), expected[i].serial) << l;
        EXPECT_EQ(std::atoi(l.substr(11, 3).c_str()), expected[i].id) << l;
        EXPECT_EQ(std::atoi(l.substr(21, 4).c_str()), expected[i].first) << l;
        EXPECT_EQ(std::atoi(l.substr(33, 4).c_str()), expected[i].last) << l;
        EXPECT_EQ(std::atoi(l.substr(71, 5).c_str()), expected[i].length) << l;
    }
    // The clipped record keeps the chain of its end residue, index 9, in chain Z, though the end
    // it now names is residue 108.
    EXPECT_EQ(lines[0], "HELIX    1   1 GLY A  103  GLY Z  108  1ABC" + std::string(27, ' ') + "     6");

    // Covering records from the edge-case list: 2..10 with ranks 5..8 and 5..10.
    Protein q = sticks(12, 1);
    HelicesSecondaryStructure h;
    h.startIndx = 2;
    h.endIndx = 10;
    q.hlces.push_back(h);
    EXPECT_TRUE(q.writePDB(dir + "/q.pdb", 5, 8, false));
    EXPECT_EQ(recordsOf(support::readTextFile(dir + "/q.pdb"), "HELIX")[0],
              "HELIX    1   1 GLY A    5  GLY A    8  1" + std::string(31, ' ') + "    4");
    EXPECT_TRUE(q.writePDB(dir + "/q.pdb", 5, 10, false));
    EXPECT_EQ(recordsOf(support::readTextFile(dir + "/q.pdb"), "HELIX")[0],
              "HELIX    1   1 GLY A    5  GLY A   10  1" + std::string(31, ' ') + "    6");
}

TEST(PdbWriter, StrandsAndTheirRegistration) {
    std::string dir = support::scratchDir("pdb_strand");
    Protein p = sticks(12, 101);
    struct Record {
        int num, start, end, cur, prev, sense;
    } records[] = {{1, 0, 2, 1, 2, 0}, {2, 10, 11, 10, 0, -1}, {3, 4, 5, -1, 5, 1}, {4, 4, 20, 4, 5, 1}};
    for (const Record& r : records) {
        SheetsSecondaryStructure s;
        s.strandNum = r.num;
        s.sheetID = "  A";
        s.nStrand = 3;
        s.startIndx = r.start;
        s.endIndx = r.end;
        s.AACurIndx = r.cur;
        s.AAPrevIndx = r.prev;
        s.curAtomName = " O  ";
        s.prevAtomName = " N  ";
        s.sense = r.sense;
        p.sheets.push_back(s);
    }
    NoKeyWait noKey;
    // Ranks 3 to 5 are indices 2 to 4, yet strands are written whole and even past the range:
    // strand 2 lies wholly beyond it. Strand 1 loses its registration as a first strand, and
    // strand 3 because its current index is -1. Strand 4 names index 20, beyond the twelve
    // residues, and is left out.
    EXPECT_TRUE(p.writePDB(dir + "/s.pdb", 3, 5, false));
    std::vector<std::string> lines = recordsOf(support::readTextFile(dir + "/s.pdb"), "SHEET");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "SHEET    1   A 3 GLY A 101  GLY A 103  0 ",
                         "SHEET    2   A 3 GLY A 111  GLY A 112 -1  O  GLY A 111   N  GLY A 101 ",
                         "SHEET    3   A 3 GLY A 105  GLY A 106  1 ",
                     }));
    // Only the three atoms of the range are written.
    EXPECT_EQ(recordsOf(support::readTextFile(dir + "/s.pdb"), "ATOM").size(), 3u);
}

TEST(PdbWriter, BadRangesAndUnopenableFiles) {
    std::string dir = support::scratchDir("pdb_ranges");
    NoKeyWait noKey;
    Protein empty;
    // Even range 1 to 0 is refused on an empty chain. The report waits for a key, which the
    // counter supplies, and no file is made.
    std::string out = printed([&] { EXPECT_FALSE(empty.writePDB(dir + "/e.pdb", 1, 0, false)); });
    EXPECT_EQ(out, frame("writePDB", "The given range (1, 0) is incorrect..or the portion os empty (no.AA= 0)") +
                       "\aPress any key...\n");
    EXPECT_EQ(keysRead(), 1);
    EXPECT_FALSE(support::exists(dir + "/e.pdb"));

    Protein p = sticks(5, 1);
    struct Case {
        int start, end;
    } bad[] = {{0, 3}, {6, 6}, {2, 6}, {3, 2}, {1, 0}, {1, -4}};
    for (const Case& c : bad) {
        out = printed([&] { EXPECT_FALSE(p.writePDB(dir + "/p.pdb", c.start, c.end, false)); });
        EXPECT_EQ(out, frame("writePDB", "The given range (" + toString(c.start) + ", " + toString(c.end) +
                                             ") is incorrect..or the portion os empty (no.AA= 5)") +
                           "\aPress any key...\n");
        EXPECT_FALSE(support::exists(dir + "/p.pdb"));
        out = printed([&] { EXPECT_FALSE(p.writeSCModel(dir + "/p.pdb", c.start, c.end)); });
        EXPECT_EQ(out, frame("writeSCModel", "The given range (" + toString(c.start) + ", " + toString(c.end) +
                                                 "is incorrect..or the portion is empty (no.AA= 5)") +
                           "\aPress any key...\n");
        EXPECT_FALSE(support::exists(dir + "/p.pdb"));
    }

    NoKeyWait fromZero;  // keys counted from 0 again
    std::string nowhere = dir + "/missing/x.pdb";
    // A file that cannot be opened is reported under writePDBFile and waits for a key; writeAAInfo
    // does the same.
    EXPECT_EQ(printed([&] { EXPECT_FALSE(p.writePDB(nowhere, 1, 5, false)); }),
              frame("writePDBFile", "Unable to open " + nowhere) + "\aPress any key...\n");
    EXPECT_EQ(printed([&] { p.writeAAInfo(nowhere); }),
              frame("writeAAInfo", "Unable to open " + nowhere) + "\aPress any key...\n");
    EXPECT_EQ(keysRead(), 2);
    p.AAs[0].whtInCoord = 'S';
    // writeSCModel reports the failed open without waiting, so the count stays at 2.
    EXPECT_EQ(printed([&] { EXPECT_FALSE(p.writeSCModel(nowhere, 1, 1)); }),
              frame("writeSCModel", "Unable to open " + nowhere));
    EXPECT_EQ(keysRead(), 2);
    // Nor does the chain change: no end point is kept for a file that was not written.
    p.AAs[1].atoms.push_back(atom(" CB ", 'C', 1, 1, 0, true));
    EXPECT_FALSE(p.writeSCModel(nowhere, 2, 2));
    EXPECT_EQ(p.AAs[1].whtInCoord, 'N');
    EXPECT_EQ(p.AAs[1].gyration, 0.0);
}

TEST(PdbWriter, SideChainModelAndResidueTable) {
    std::string dir = support::scratchDir("pdb_sc");
    Protein p;
    Atom n = atom(" N  ", 'N', 1, 1, 0);
    n.occupancy = "  1.00";
    n.tempFactor = "  5.00";
    p.AAs.push_back(residue("ALA", 7,
                            {n, atom(" CA ", 'C', 0, 0, 0), atom(" CB ", 'C', 1, 0, 0, true),
                             atom(" OG ", 'O', 3, 0, 0, true), atom(" C  ", 'C', -1, 1, 0), atom(" O  ", 'O', -1, 2, 0)}));
    p.AAs.push_back(residue("GLY", 8, {atom(" N  ", 'N', 5, 5, 5), atom(" CA ", 'C', 6, 5, 5)}));
    p.AAs.push_back(residue("GLY", 9, {}));
    NoKeyWait noKey;
    std::string out = printed([&] { EXPECT_TRUE(p.writeSCModel(dir + "/sc.pdb", 1, 3)); });
    EXPECT_EQ(out, frame("setScEndPoint", "Ca atom is not found (GLY-9) ....no EndPoint has been computed"));
    std::vector<std::string> lines = linesOf(support::readTextFile(dir + "/sc.pdb"));
    ASSERT_EQ(lines.size(), 8u);
    // The side-chain centre is the mean of CB and OG, (2, 0, 0), and each lies 1 Å from it. Adding
    // the radii 0.77 and 0.66 gives g as the root mean square. The end point lies 2 + g from CA on
    // the far side from the centre.
    double g = std::sqrt(((1.0 + 0.77) * (1.0 + 0.77) + (1.0 + 0.66) * (1.0 + 0.66)) / 2);
    char cb[100];
    std::snprintf(cb, sizeof cb, "ATOM      5  CB  ALA A   7    %8.3f   0.000   0.000  1.00  5.00           N  ",
                  -(2 + g));
    // The pseudo-atom line uses the occupancy and temperature factor given to N, and ends in N's
    // element.
    EXPECT_EQ(lines[4], cb);
    // The written chain keeps what the write computed.
    EXPECT_EQ(p.AAs[0].whtInCoord, 'S');
    EXPECT_NEAR(p.AAs[0].ScEndPoint.x, -(2 + g), 1e-12);
    EXPECT_EQ(p.AAs[2].whtInCoord, 'N');
    EXPECT_EQ(lines[3].substr(12, 4), " O  ");
    // GLY 8 has no side chain, so its pseudo-atom sits on CA at (6, 5, 5). GLY 9 has no atoms and
    // writes nothing, which is why setScEndPoint reported it.
    EXPECT_EQ(lines[7], "ATOM      8  CB  GLY A   8       6.000   5.000   5.000" + std::string(23, ' ') + "N  ");

    Protein q;
    q.AAs.push_back(residue("GLY", 12, {atom(" CA ", 'C', 0, 0, 0)}));
    q.AAs.push_back(residue("ALA", -3, {}));
    q.AAs[1].gyration = 12.345;
    q.AAs[1].coord = point(1000, -0.5, 2.0 / 3.0);
    q.AAs[1].whtInCoord = 'B';
    q.AAs[1].angles.phi = -57.8;
    q.AAs[1].angles.psi = 1e-7;
    // writeAAInfo writes a title, a rule of 111 equals signs and one row per residue. Unset
    // centres show as 0 and unset angles as 999. Numbers keep three significant digits: 12.345
    // becomes 12.3, 1000 becomes 1e+03, 2/3 becomes 0.667.
    q.writeAAInfo(dir + "/info.txt");
    EXPECT_EQ(support::readTextFile(dir + "/info.txt"),
              "AA#  AA  chain SeqNum   RG    RG.x    RG.y    RG.z   WhtInCoord   wht.x   wht.y   wht.z   phi     psi  "
              "  #ofAtoms\n" +
                  std::string(111, '=') +
                  "\n"
                  "   1 GLY     A     12     0      0       0       0       N            0       0       0    999    "
                  "999          1\n"
                  "   2 ALA     A     -3  12.3      0       0       0       B        1e+03    -0.5   0.667  -57.8  "
                  "1e-07          0\n");
}

TEST(PdbRoundTrip, RealEntryIsStable) {
    std::string dir = support::scratchDir("pdb_roundtrip");
    NoKeyWait noKey;
    // For the first chain, B and C, with and without the stored header, a written file that is
    // read and written again must come out byte for byte the same.
    for (const char* chain : {"", "B", "C"}) {
        for (bool wHeader : {false, true}) {
            Protein p = readQuietly(dataPath("1cs4.pdb"), chain);
            ASSERT_GT(p.numOfAA(), 100);
            EXPECT_TRUE(p.writePDB(dir + "/first.pdb", 1, p.numOfAA(), wHeader));
            Protein q = readQuietly(dir + "/first.pdb", "");
            EXPECT_EQ(q.numOfAA(), p.numOfAA());
            EXPECT_EQ(q.hlces.size(), p.hlces.size());
            EXPECT_EQ(q.sheets.size(), p.sheets.size());
            EXPECT_TRUE(q.writePDB(dir + "/second.pdb", 1, q.numOfAA(), wHeader));
            EXPECT_EQ(support::readTextFile(dir + "/second.pdb"), support::readTextFile(dir + "/first.pdb"))
                << "chain '" << chain << "' header " << wHeader;
        }
    }
    Protein a = readQuietly(dataPath("1cs4.pdb"), "");
    // An empty chain name reads the file's first chain, A here.
    EXPECT_EQ(a.AAs[0].chain, "A");
    EXPECT_EQ(a.hlces.size(), 7u);
    EXPECT_EQ(a.sheets.size(), 8u);
    EXPECT_EQ(a.missingAAs.size(), 36u);
    EXPECT_EQ(a.missingAAs[0].chr3, "MET");
    EXPECT_EQ(a.missingAAs[0].num, 356);
}

TEST(PdbRoundTrip, GemmiReadsWhatWeReadAndWrite) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the cross-check runs Debian's Python, which the Windows build cannot start";
#endif
    if (!support::pythonHas("gemmi")) GTEST_SKIP() << "Debian's python3-gemmi is not installed; skipping the cross-check";
    std::string dir = support::scratchDir("pdb_gemmi");
    // The checker compares gemmi's reading of a file with the listing: in "original" mode the
    // source entry for the chain given, in "written" mode our own output.
    std::string checker = std::string(TESTS_SOURCE_DIR) + "/clients/check_pdb.py";
    NoKeyWait noKey;
    struct Case {
        const char* file;
        const char* chain;
        bool original;  // gemmi's reading of the source agrees with ours
    } cases[] = {{"1cs4.pdb", "A", true}, {"1cs4.pdb", "B", true}, {"1cs4.pdb", "C", true},
                 {"3al1.pdb", "A", true}, {"3al1.pdb", "B", true}, {"mini.pdb", "A", false}};
    for (const Case& c : cases) {
        Protein p = readQuietly(dataPath(c.file), c.chain);
        ASSERT_GT(p.numOfAA(), 0);
        std::string list = dir + "/listing.txt";
        support::writeFile(list, listing(p));
        if (c.original) {
            support::Run r = support::run({support::debianPython(), checker, "original", dataPath(c.file), c.chain, list});
            EXPECT_EQ(r.status, 0) << c.file << " " << c.chain << "\n" << r.output << r.errors;
        }
        // Every chain, mini.pdb included, is also written and checked in that form.
        EXPECT_TRUE(p.writePDB(dir + "/ours.pdb", 1, p.numOfAA(), false));
        support::Run r = support::run({support::debianPython(), checker, "written", dir + "/ours.pdb", list});
        EXPECT_EQ(r.status, 0) << c.file << " " << c.chain << "\n" << r.output << r.errors;
    }
}

// --- atoms claimed by more than one group, numbers past their columns, odd model files

namespace {

// The element letter the reader gives a name: the first of N, C, O, P, S, H it holds.
char elementOf(const std::string& name) {
    for (char c : {'N', 'C', 'O', 'P', 'S', 'H'})
        if (name.find(c) != std::string::npos) return c;
    return ' ';
}

// The canonical atom order step by step: each atom but C, O, OXT and hydrogens in stored order,
// every later atom its name claims right after it, then the first C, O and OXT. Stored indices;
// an atom claimed by two groups, or claimed and then in its own turn, comes more than once.
std::vector<int> literalOrder(const std::vector<std::string>& in) {
    // tail names the three backbone atoms placed last; at reads a character, and gives a blank
    // past the end of a short name.
    auto tail = [](const std::string& n) { return n == " C  " || n == " O  " || n == " OXT"; };
    auto at = [](const std::string& n, std::size_t k) { return k < n.size() ? n[k] : ' '; };
    std::vector<int> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (tail(in[i]) || elementOf(in[i]) == 'H') continue;
        out.push_back(static_cast<int>(i));
        char third = at(in[i], 2), fourth = at(in[i], 3);
        std::string s = {third, fourth};
        for (std::size_t j = i + 1; j < in.size(); ++j) {
            const std::string& other = in[j];
            bool claimed;
            // A name with a fourth character claims later names that contain its last two
            // characters. One with only a third claims later names whose third or fourth character
            // is that letter. A one-letter name such as N claims only H, H1, H2 and H3.
            if (fourth != ' ') claimed = other.find(s) != std::string::npos && !tail(other);
            else if (third != ' ') claimed = (at(other, 2) == third || at(other, 3) == third) && !tail(other);
            else claimed = other == " H  " || other == " H1 " || other == " H2 " || other == " H3 ";
            if (claimed) out.push_back(static_cast<int>(j));
        }
    }
    // C, O and OXT come last, each at its first occurrence only, so a second C is dropped.
    for (const char* last : {" C  ", " O  ", " OXT"})
        for (std::size_t j = 0; j < in.size(); ++j)
            if (in[j] == last) {
                out.push_back(static_cast<int>(j));
                break;
            }
    return out;
}

// Each atom at its first place only.
std::vector<int> firstPlaces(const std::vector<int>& order) {
    std::vector<int> out;
    std::vector<bool> seen;
    for (int k : order) {
        // seen grows as needed to the largest index met.
        if (k >= static_cast<int>(seen.size())) seen.resize(k + 1, false);
        if (!seen[k]) out.push_back(k);
        seen[k] = true;
    }
    return out;
}

// A file of residues 1, 2, ... holding the given atom names; atom k of a residue stands at x = k,
// so the x of the atoms read back gives their stored places.
std::string residuesFile(const std::vector<std::vector<std::string>>& residues) {
    std::string text;
    int serial = 1;
    for (std::size_t r = 0; r < residues.size(); ++r)
        for (std::size_t k = 0; k < residues[r].size(); ++k)
            text += atomRecord(serial++, residues[r][k].c_str(), ' ', "ALA", 'A', static_cast<int>(r) + 1,
                               static_cast<double>(k), static_cast<double>(r % 1000), 0) +
                    "\n";
    return text;
}

// Recovers each atom's stored place from its x, which residuesFile set to that place.
std::vector<int> storedPlaces(const AminoAcid& aa) {
    std::vector<int> v;
    for (const Atom& a : aa.atoms) v.push_back(static_cast<int>(a.coord.x));
    return v;
}

// The atom names of each residue of one chain of a file as stored there (first model, alternate
// location blank or A), for the literal order to work on.
std::vector<std::vector<std::string>> storedNames(const std::string& path, char chain) {
    std::vector<std::vector<std::string>> residues;
    std::string lastNum;
    for (const std::string& line : linesOf(support::readFile(path))) {
        // Stops at the end of the first model, but only once residues have been found.
        if (line.compare(0, 6, "ENDMDL") == 0 && !residues.empty()) break;
        if (line.compare(0, 4, "ATOM") != 0 || line.size() < 54 || line[21] != chain) continue;
        // An insertion code ends the reading here as it ends the reader's.
        if (line[26] != ' ') break;
        if (line[16] != ' ' && line[16] != 'A') continue;
        // A new residue starts whenever the residue-number columns change.
        if (residues.empty() || line.substr(22, 4) != lastNum) residues.emplace_back();
        lastNum = line.substr(22, 4);
        residues.back().push_back(line.substr(12, 4));
    }
    return residues;
}

// n residues of N, CA, C and O, numbered first, first + 1, ..., folded into a box a few hundred Å
// wide so that every coordinate keeps its eight columns.
Protein backboneChain(int n, int first) {
    Protein p;
    for (int i = 0; i < n; ++i) {
        // x steps 3.8 Å through 50 places, y steps every 50 residues, z every 2,500, so 25,010
        // residues keep every coordinate between -95 and 95.
        double x = (i % 50) * 3.8 - 95, y = (i / 50 % 50) * 3.8 - 95, z = (i / 2500) * 3.8 - 20;
        AminoAcid aa = residue("ALA", first + i,
                               {atom(" N  ", 'N', x - 1, y, z), atom(" CA ", 'C', x, y, z), atom(" C  ", 'C', x + 1, y, z),
                                atom(" O  ", 'O', x + 1, y + 1.25, z)},
                               'A');
        p.AAs.push_back(aa);
    }
    return p;
}

// 25,010 such residues: residue numbers past 9,999 and serials past 99,999. One helix runs across
// residue 10,000, one lies past it; two strands near the end, the second with its registration.
Protein longRecordedChain() {
    Protein p = backboneChain(25010, 1);
    for (int start : {9990, 10020}) {
        HelicesSecondaryStructure h;
        h.startIndx = start;
        // Helix 1 covers indices 9990 to 10010, residues 9991 to 10011, across residue 10,000;
        // helix 2 covers indices 10020 to 10030.
        h.endIndx = start + (start == 9990 ? 20 : 10);
        h.serialNum = h.hlxID = static_cast<int>(p.hlces.size()) + 1;
        h.nAAcur = h.endIndx - h.startIndx + 1;
        p.hlces.push_back(h);
    }
    SheetsSecondaryStructure s1, s2;
    s1.strandNum = 1;
    s1.sheetID = "  A";
    s1.nStrand = 2;
    s1.startIndx = 24980;
    s1.endIndx = 24985;
    s2 = s1;
    s2.strandNum = 2;
    s2.startIndx = 24990;
    s2.endIndx = 24995;
    // Strand 2 is antiparallel and registers its N at index 24991 against the O at index 24984 of
    // strand 1.
    s2.sense = -1;
    s2.curAtomName = " N  ";
    s2.AACurIndx = 24991;
    s2.prevAtomName = " O  ";
    s2.AAPrevIndx = 24984;
    p.sheets = {s1, s2};
    return p;
}

}  // namespace

TEST(PdbAtomOrder, AnAtomClaimedTwiceIsPlacedOnce) {
    std::string dir = support::scratchDir("pdb_claimed");
    typedef std::vector<std::string> Names;
    struct Case {
        Names stored, expected;
    } cases[] = {
        // Atoms of one name under one residue number: each read once, in file order.
        {{" CA ", " CA ", " CA "}, {" CA ", " CA ", " CA "}},
        {{" N  ", " CA ", " CB ", " CA ", " C  ", " O  "}, {" N  ", " CA ", " CA ", " CB ", " C  ", " O  "}},
        // HD11 is claimed by CD (its third character) and again by CD1 (its last two).
        {{" N  ", " CA ", " CD ", " CD1", "HD11", " C  ", " O  "}, {" N  ", " CA ", " CD ", " CD1", "HD11", " C  ", " O  "}},
        // An amino hydrogen claimed by two nitrogens stays after the first.
        {{" N  ", " N  ", " H  ", " CA "}, {" N  ", " H  ", " N  ", " CA "}},
        // A claimed hydrogen that no later group claims again, and a second C that is dropped.
        {{" N  ", " CA ", " OA ", " HA ", " C  ", " C  ", " O  "}, {" N  ", " CA ", " OA ", " HA ", " C  ", " O  "}},
    };
    for (const Case& c : cases) {
        support::writeFile(dir + "/r.pdb", residuesFile({c.stored}));
        Protein p = readQuietly(dir + "/r.pdb", "");
        ASSERT_EQ(p.numOfAA(), 1);
        EXPECT_EQ(names(p.AAs[0]), c.expected);
        // Besides the names, the stored places read back from x must equal the literal order with
        // each repeat kept only at its first place.
        EXPECT_EQ(storedPlaces(p.AAs[0]), firstPlaces(literalOrder(c.stored)));
    }

    // Three thousand atoms of one name: three thousand atoms, in file order.
    support::writeFile(dir + "/many.pdb", residuesFile({Names(3000, " CA ")}));
    Protein p = readQuietly(dir + "/many.pdb", "");
    ASSERT_EQ(p.numOfAA(), 1);
    std::vector<int> inOrder(3000);
    for (int k = 0; k < 3000; ++k) inOrder[k] = k;
    // Every atom keeps its file position, none dropped or moved.
    EXPECT_EQ(storedPlaces(p.AAs[0]), inOrder);
}

TEST(PdbAtomOrder, LiteralOrderWithRepeatsDropped) {
    // Random residues drawn from real and odd names, many of them repeated.
    const char* pool[] = {" N  ", " CA ", " C  ", " O  ", " OXT", " CB ", " CG ", " CG1", " CG2", " CD ", " CD1", " CD2",
                          " OG ", " OD1", " ND2", " NE2", " SD ", " CE ", " NZ ", " OA ", " HN ", " H  ", " H1 ", " H2 ",
                          " H3 ", " HA ", " HA2", " HB2", "HD11", "HD21", "HG12", "1HB ", " HZ1", " P  ", " CA1", "C  A",
                          " CT ", " NX ", " NHD", " C O"};
    const int poolSize = static_cast<int>(sizeof pool / sizeof pool[0]);
    // And names made up from a few letters, each holding an element letter.
    const char letters[] = " CNOHADTX1";
    // A fixed seed draws the same residues on every run.
    std::mt19937 rng(20240611);
    std::vector<std::vector<std::string>> residues;
    for (int r = 0; r < 1500; ++r) {
        std::vector<std::string> names_;
        int n = 1 + static_cast<int>(rng() % 24);
        for (int k = 0; k < n; ++k) {
            // Residues cycle through three kinds: names from the first eight of the pool (backbone
            // names, OXT, CB, CG and CG1), names from the whole pool, and made-up names.
            if (r % 3 != 2) {
                names_.push_back(pool[rng() % (r % 3 == 0 ? 8 : poolSize)]);
                continue;
            }
            std::string name(4, ' ');
            for (char& c : name) c = letters[rng() % 10];
            // A name without an element letter would end the run, as
            // UnreadableFileAndUntypedAtomEndTheRun shows, so it is given a C.
            if (elementOf(name) == ' ') name[1] = 'C';
            names_.push_back(name);
        }
        residues.push_back(names_);
    }
    std::string dir = support::scratchDir("pdb_literal");
    support::writeFile(dir + "/r.pdb", residuesFile(residues));
    Protein p = readQuietly(dir + "/r.pdb", "");
    ASSERT_EQ(p.numOfAA(), static_cast<int>(residues.size()));
    int withRepeats = 0;
    for (std::size_t r = 0; r < residues.size(); ++r) {
        std::vector<int> literal = literalOrder(residues[r]);
        std::vector<int> once = firstPlaces(literal);
        // Counts the residues in which some atom was claimed more than once.
        withRepeats += once.size() != literal.size();
        EXPECT_EQ(storedPlaces(p.AAs[r]), once) << "residue " << r + 1;
    }
    EXPECT_GT(withRepeats, 100);  // the draw exercises the repeats, not only plain residues

    // In real entries no atom is claimed twice: the literal order stands unchanged.
    struct Entry {
        const char* file;
        char chain;
    } entries[] = {{"1d3z.pdb", 'A'}, {"3al1.pdb", 'A'}, {"3al1.pdb", 'B'}, {"1cs4.pdb", 'A'}, {"1cs4.pdb", 'C'}};
    for (const Entry& e : entries) {
        std::vector<std::vector<std::string>> stored = storedNames(dataPath(e.file), e.chain);
        Protein q = readQuietly(dataPath(e.file), std::string(1, e.chain));
        ASSERT_EQ(q.numOfAA(), static_cast<int>(stored.size())) << e.file;
        for (std::size_t r = 0; r < stored.size(); ++r) {
            std::vector<int> literal = literalOrder(stored[r]);
            // Real entries must have no repeats: the literal order already names each atom once.
            ASSERT_EQ(firstPlaces(literal), literal) << e.file << " residue " << q.AAs[r].num;
            std::vector<std::string> expected;
            for (int k : literal) expected.push_back(stored[r][k]);
            EXPECT_EQ(names(q.AAs[r]), expected) << e.file << " residue " << q.AAs[r].num;
        }
    }
}

TEST(Hybrid36, FieldsAtTheirBoundaries) {
    struct Case {
        int value, width;
        const char* text;
    } cases[] = {
        {0, 4, "   0"},         {-999, 4, "-999"},       {9999, 4, "9999"},       {10000, 4, "A000"},
        {10001, 4, "A001"},     {10035, 4, "A00Z"},      {10036, 4, "A010"},      {56655, 4, "AZZZ"},
        {56656, 4, "B000"},     {1223055, 4, "ZZZZ"},    {1223056, 4, "a000"},    {2436111, 4, "zzzz"},
        {1, 5, "    1"},        {-9999, 5, "-9999"},     {99999, 5, "99999"},     {100000, 5, "A0000"},
        {43770015, 5, "ZZZZZ"}, {43770016, 5, "a0000"},  {87440031, 5, "zzzzz"},
        // Beyond both ranges a number does not fit: its text is wider than the field, and the
        // writers refuse it.
        {2436112, 4, "2436112"}, {-1000, 4, "-1000"},    {87440032, 5, "87440032"}, {-10000, 5, "-10000"},
        {2147483647, 4, "2147483647"}, {-2147483647 - 1, 5, "-2147483648"},
    };
    // hybrid36 falls back to plain decimal text when a value does not fit, so fitting means the
    // text has the field's width, and only values that fit are read back.
    for (const Case& c : cases) {
        EXPECT_EQ(hybrid36(c.value, c.width), c.text) << c.value;
        const bool fits = std::string(c.text).size() == static_cast<std::size_t>(c.width);
        EXPECT_EQ(fitsHybrid36(c.value, c.width), fits) << c.value;
        if (fits) {
            EXPECT_EQ(readHybrid36(c.text, c.width), c.value) << c.text;
        }
    }
    // Every value near the joins of the ranges and near their ends, and a stride through the rest:
    // those that fit read back, and exactly those are said to fit.
    for (int width : {4, 5}) {
        // decimalEnd is the first value past the decimal range. perCase is the count of each
        // letter case, 26 × 36^3 = 1,213,056 for four columns and 26 × 36^4 = 43,670,016 for five.
        int decimalEnd = width == 4 ? 10000 : 100000, perCase = width == 4 ? 1213056 : 43670016;
        std::vector<int> values;
        // The joins are the lowest value (-999 or -9999), the step to upper case, the step to
        // lower case, and the end of lower case.
        for (int join : {1 - decimalEnd / 10, decimalEnd, decimalEnd + perCase, decimalEnd + 2 * perCase})
            for (int v = join - 40; v < join + 40; ++v) values.push_back(v);
        // A stride of 997 samples everything between.
        for (int v = -(decimalEnd / 10) + 1; v < decimalEnd + 2 * perCase; v += 997) values.push_back(v);
        std::size_t fitting = 0;
        for (int v : values) {
            std::string text = hybrid36(v, width);
            const bool fits = text.size() == static_cast<std::size_t>(width);
            ASSERT_EQ(fitsHybrid36(v, width), fits) << v;
            if (!fits) continue;
            ++fitting;
            ASSERT_EQ(readHybrid36(text, width), v) << text;
        }
        EXPECT_EQ(values.size() - fitting, 80u);  // 40 below the lowest value, 40 past the highest
    }
    // Counts of atoms past what an int holds do not fit either.
    EXPECT_FALSE(fitsHybrid36(4294967296LL + 1, 5));
    EXPECT_FALSE(fitsHybrid36(-4294967296LL + 1, 4));
    // Anything else is read as atoi reads it.
    struct Plain {
        const char* text;
        int value;
    } plain[] = {{" 12A", 12}, {"  -7", -7}, {"A00", 0}, {"A0a0", 0}, {"a0A0", 0}, {"A 00", 0}, {"    ", 0}, {"", 0},
                 {"0A00", 0}, {"+A00", 0}};
    // " 12A" stops at A and gives 12. Text with a letter too short to be hybrid-36, with mixed
    // cases or a blank, with a leading 0 or a sign, gives what atoi gives.
    for (const Plain& c : plain) EXPECT_EQ(readHybrid36(c.text, 4), c.value) << '"' << c.text << '"';
}

TEST(Hybrid36, LongChainsWriteAndReadTheirNumbers) {
    std::string dir = support::scratchDir("pdb_hybrid36");
    NoKeyWait noKey;
    Protein p = longRecordedChain();
    EXPECT_TRUE(p.writePDB(dir + "/long.pdb", 1, p.numOfAA(), false));
    std::string text = support::readTextFile(dir + "/long.pdb");
    std::vector<std::string> atoms = recordsOf(text, "ATOM");
    // 25,010 residues of four atoms make 100,040 ATOM lines, each a full 80 columns.
    ASSERT_EQ(atoms.size(), 100040u);
    for (const std::string& line : atoms) ASSERT_EQ(line.size(), 80u) << line;
    // Atom 39,993 is the N of residue 9,999 (4 × 9,998 + 1). Residue 10,000, from atom 39,997, is
    // the first in hybrid-36, A000.
    EXPECT_EQ(atoms[39992].substr(0, 27), "ATOM  39993  N   ALA A9999 ");
    EXPECT_EQ(atoms[39996].substr(0, 27), "ATOM  39997  N   ALA AA000 ");
    // Serial 99,999 is the last decimal one and serial 100,000 becomes A0000. Residue ABKO is
    // 10,000 + 11 × 1,296 + 20 × 36 + 24 = 25,000.
    EXPECT_EQ(atoms[99998].substr(0, 27), "ATOM  99999  C   ALA AABKO ");
    EXPECT_EQ(atoms[99999].substr(0, 27), "ATOM  A0000  O   ALA AABKO ");
    // The last atom is A0014 = 100,000 + 36 + 4 = 100,040, in residue ABKY = 25,010.
    EXPECT_EQ(atoms.back().substr(0, 27), "ATOM  A0014  O   ALA AABKY ");
    // Helix 1 runs from 9991 to A00B = 10011; helix 2 from A00L = 10021 to A00V = 10031.
    EXPECT_EQ(recordsOf(text, "HELIX"),
              (std::vector<std::string>{"HELIX    1   1 ALA A 9991  ALA A A00B  1" + std::string(31, ' ') + "   21",
                                        "HELIX    2   2 ALA A A00L  ALA A A00V  1" + std::string(31, ' ') + "   11"}));
    // Strand 1 runs from ABK5 = 24981 to ABKA = 24986. Strand 2 runs from ABKF = 24991 to ABKK =
    // 24996 and registers residue ABKG = 24992 against ABK9 = 24985.
    EXPECT_EQ(recordsOf(text, "SHEET"),
              (std::vector<std::string>{"SHEET    1   A 2 ALA AABK5  ALA AABKA  1 ",
                                        "SHEET    2   A 2 ALA AABKF  ALA AABKK -1  N  ALA AABKG   O  ALA AABK9 "}));

    // Reading it back must restore every number, the record indices and the registration indices.
    Protein q = readQuietly(dir + "/long.pdb", "");
    ASSERT_EQ(q.numOfAA(), p.numOfAA());
    for (int i = 0; i < q.numOfAA(); ++i) {
        ASSERT_EQ(q.AAs[i].num, i + 1);
        ASSERT_EQ(q.AAs[i].atoms.size(), 4u) << i;
    }
    ASSERT_EQ(q.hlces.size(), 2u);
    EXPECT_EQ(q.hlces[0].startIndx, 9990);
    EXPECT_EQ(q.hlces[0].endIndx, 10010);
    EXPECT_EQ(q.hlces[1].startIndx, 10020);
    EXPECT_EQ(q.hlces[1].endIndx, 10030);
    ASSERT_EQ(q.sheets.size(), 2u);
    EXPECT_EQ(q.sheets[1].startIndx, 24990);
    EXPECT_EQ(q.sheets[1].AACurIndx, 24991);
    EXPECT_EQ(q.sheets[1].AAPrevIndx, 24984);
    EXPECT_TRUE(q.writePDB(dir + "/again.pdb", 1, q.numOfAA(), false));
    // Compared whole, not line by line: a line diff of 100,000 lines would not fit in memory.
    EXPECT_TRUE(support::readTextFile(dir + "/again.pdb") == text);

    // Numbers in the lower-case range read back; missing residues are read the same way.
    Protein r = sticks(4, 1);
    // 1,223,056 is a000, the first lower-case value, and 2,436,111 is zzzz, the last; -999 is the
    // lowest decimal value.
    int nums[] = {1223055, 1223056, 2436111, -999};
    for (int i = 0; i < 4; ++i) r.AAs[i].num = nums[i];
    EXPECT_TRUE(r.writePDB(dir + "/high.pdb", 1, 4, false));
    // A REMARK 465 line naming residue B000 reads as 10,000 + 36^3 = 56,656.
    std::string missing = "REMARK 465 MISSING RESIDUES\nREMARK 465   M RES C SSSEQI\nREMARK 465     GLY A  B000\n";
    // The remark goes in front of the written file, ahead of the atoms.
    support::writeFile(dir + "/high.pdb", missing + support::readTextFile(dir + "/high.pdb"));
    Protein back = readQuietly(dir + "/high.pdb", "");
    ASSERT_EQ(back.numOfAA(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.AAs[i].num, nums[i]);
    ASSERT_EQ(back.missingAAs.size(), 1u);
    EXPECT_EQ(back.missingAAs[0].num, 56656);
}

TEST(PdbWriter, CoordinatesPastTheirColumnsAreRefusedAndNamedWhole) {
    // Every length of number text up to 80 characters: those of eight characters or fewer are
    // written, every longer one is refused and named whole, whatever buffer the writer uses.
    std::string dir = support::scratchDir("pdb_wide");
    const std::string file = dir + "/w.pdb";
    NoKeyWait noKey;
    for (int k = 0; k <= 260; ++k) {
        SCOPED_TRACE("-2^" + std::to_string(k));
        // 400 bytes hold -2^260 printed in full.
        char text[400];
        // -512.000 still has eight characters; from -1024.000 on the text is wider and the write
        // is refused.
        std::snprintf(text, sizeof text, "%8.3f", -std::ldexp(1.0, k));
        Protein p = sticks(1, 1);
        p.AAs[0].atoms[0].coord = point(-std::ldexp(1.0, k), 0, 0);
        // Removed first, so that a refusal shows as the file's absence.
        std::remove(file.c_str());
        bool written = false;
        const std::string out = printed([&] { written = p.writePDB(file, 1, 1, false); });
        if (std::string(text).size() <= 8) {
            EXPECT_TRUE(written);
            ASSERT_EQ(support::readTextFile(file),
                      "ATOM      1  CA  GLY A   1    " + std::string(text) + "   0.000   0.000" + std::string(23, ' ') +
                          "C  \n");
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(support::exists(file));
        ASSERT_EQ(out, frame("writePDB", "The x coordinate (" + std::string(text) +
                                             ") of atom 1 (residue 1) does not fit the 8 columns of a PDB file "
                                             "(-999.999 to 9999.999)..nothing is written to " +
                                             file));
    }
}

TEST(PdbWriter, NumbersPastTheirColumnsAreRefusedBeforeTheFileIsTouched) {
    // Written whole, residue -1000 shifted the rest of its line ("A-1000"), and the reader then
    // found no residue in the file.
    std::string dir = support::scratchDir("pdb_too_wide");
    const std::string file = dir + "/n.pdb";
    NoKeyWait noKey;
    struct Case {
        int num;
        bool fits;
    } cases[] = {{-999, true}, {2436111, true}, {1223056, true}, {-1000, false}, {2436112, false},
                 {2147483647, false}, {-2147483647 - 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        Protein p = sticks(3, 1);
        p.AAs[1].num = c.num;
        // A file with older content shows that a refusal leaves an existing file untouched.
        support::writeFile(file, "an older file\n");
        bool written = true;
        std::string out = printed([&] { written = p.writePDB(file, 1, 3, false); });
        if (c.fits) {
            EXPECT_TRUE(written);
            EXPECT_EQ(out, "");
            for (const std::string& line : linesOf(support::readTextFile(file))) EXPECT_EQ(line.size(), 80u) << line;
            Protein q = readQuietly(file, "");
            ASSERT_EQ(q.numOfAA(), 3);
            EXPECT_EQ(q.AAs[1].num, c.num);
            // writeSCModel writes the same residue number, and reading its file back keeps it.
            printed([&] { EXPECT_TRUE(p.writeSCModel(file, 1, 3)); });
            EXPECT_EQ(readQuietly(file, "").AAs[1].num, c.num);
            continue;
        }
        const std::string why = "The residue number (" + toString(c.num) +
                                ") does not fit the 4 columns of a PDB file (-999 to 2436111)..nothing is written to " +
                                file;
        EXPECT_FALSE(written);
        EXPECT_EQ(out, frame("writePDB", why));
        EXPECT_EQ(support::readFile(file), "an older file\n");
        out = printed([&] { EXPECT_FALSE(p.writeSCModel(file, 1, 3)); });
        EXPECT_EQ(out, frame("writeSCModel", why));
        EXPECT_EQ(support::readFile(file), "an older file\n");
        EXPECT_EQ(p.AAs[0].whtInCoord, 'N');  // refused before any end point was computed
    }
    EXPECT_EQ(keysRead(), 0) << "a refusal is a plain report: it waits for no key";

    // Outside the range a number is written only where a SHEET line names its residue.
    HelicesSecondaryStructure across;  // clipped to the range
    across.startIndx = 0;
    across.endIndx = 3;
    SheetsSecondaryStructure strand;
    strand.strandNum = 1;
    strand.sheetID = "  A";
    strand.nStrand = 2;
    strand.startIndx = 2;
    strand.endIndx = 3;
    SheetsSecondaryStructure registered = strand;
    registered.strandNum = 2;
    registered.startIndx = 0;
    registered.endIndx = 1;
    registered.curAtomName = " N  ";
    registered.AACurIndx = 0;
    registered.prevAtomName = " O  ";
    registered.AAPrevIndx = 3;
    SheetsSecondaryStructure unregistered = registered;
    unregistered.strandNum = 1;
    struct Named {
        const char* what;
        std::vector<HelicesSecondaryStructure> helices;
        std::vector<SheetsSecondaryStructure> strands;
        bool wHeader, refused;
    } named[] = {
        {"a helix clipped to the range", {across}, {}, false, false},
        {"a strand ending there", {}, {strand}, false, true},
        {"a strand ending there, with the header instead", {}, {strand}, true, false},
        {"a registration there", {}, {registered}, false, true},
        {"a first strand, whose registration is not written", {}, {unregistered}, false, false},
    };
    for (const Named& c : named) {
        SCOPED_TRACE(c.what);
        Protein p = sticks(4, 1);
        // The fourth residue, outside the written ranks 1 to 2, gets a number too wide for four
        // columns.
        p.AAs[3].num = -1000;
        p.hlces = c.helices;
        p.sheets = c.strands;
        std::remove(file.c_str());
        bool written = false;
        std::string out = printed([&] { written = p.writePDB(file, 1, 2, c.wHeader); });
        EXPECT_EQ(written, !c.refused);
        EXPECT_EQ(support::exists(file), !c.refused);
        EXPECT_EQ(out.find("The residue number (-1000) does not fit") != std::string::npos, c.refused) << out;
        if (c.refused || !support::exists(file)) continue;
        EXPECT_EQ(readQuietly(file, "").numOfAA(), 2);
    }
}

namespace {

// Three one-atom residues with a helix over all three and a first strand over the first two: every
// kind of number a PDB writer puts in a column, each with room to spare.
Protein everyNumber() {
    Protein p = sticks(3, 1);
    HelicesSecondaryStructure h;
    h.startIndx = 0;
    h.endIndx = 2;
    h.serialNum = h.hlxID = 1;
    h.nAAcur = 3;
    p.hlces.push_back(h);
    SheetsSecondaryStructure st;
    st.strandNum = 1;
    st.sheetID = "  A";
    st.nStrand = 1;
    st.startIndx = 0;
    st.endIndx = 1;
    st.sense = 0;
    p.sheets.push_back(st);
    return p;
}

// What each record's line takes when every number fits: HELIX to its length, SHEET without
// registration to the blank after its sense.
std::size_t lineWidth(const std::string& line) {
    if (line.compare(0, 5, "HELIX") == 0) return 76;
    if (line.compare(0, 5, "SHEET") == 0) return 41;
    return 80;
}

}  // namespace

TEST(PdbWriter, EveryNumberPastItsColumnsIsRefused) {
    std::string dir = support::scratchDir("pdb_every_number");
    const std::string file = dir + "/n.pdb";
    NoKeyWait noKey;
    typedef std::function<void(Protein&)> Change;
    // Gives the first residue's only atom by reference, so a change lands in the chain itself.
    auto first = [](Protein& p) -> Atom& { return p.AAs[0].atoms[0]; };
    struct Case {
        const char* what;
        Change change;
        std::string refusal;  // "" when the number fits
        bool atomLine;        // writeSCModel writes it too (with the same serial: the first atom's)
    } cases[] = {
        {"x just fits", [&](Protein& p) { first(p).coord.x = -999.9994; }, "", true},
        {"x rounds past", [&](Protein& p) { first(p).coord.x = -999.9996; },
         "The x coordinate (-1000.000) of atom 1 (residue 1) does not fit the 8 columns of a PDB file (-999.999 to "
         "9999.999)",
         true},
        {"y just fits", [&](Protein& p) { first(p).coord.y = 9999.9994; }, "", true},
        {"y rounds past", [&](Protein& p) { first(p).coord.y = 9999.9996; },
         "The y coordinate (10000.000) of atom 1 (residue 1) does not fit the 8 columns of a PDB file (-999.999 to "
         "9999.999)",
         true},
        {"z far out", [&](Protein& p) { first(p).coord.z = -1e6; },
         "The z coordinate (-1000000.000) of atom 1 (residue 1) does not fit the 8 columns of a PDB file (-999.999 "
         "to 9999.999)",
         true},
        {"occupancy of six", [&](Protein& p) { first(p).occupancy = "100.00"; }, "", true},
        {"occupancy of seven", [&](Protein& p) { first(p).occupancy = "1000.00"; },
         "The occupancy (1000.00) of atom 1 (residue 1) does not fit the 6 columns of a PDB file (6 characters at "
         "most)",
         true},
        {"temperature factor of seven", [&](Protein& p) { first(p).tempFactor = "-100.00"; },
         "The temperature factor (-100.00) of atom 1 (residue 1) does not fit the 6 columns of a PDB file (6 "
         "characters at most)",
         true},
        {"charge of two", [&](Protein& p) { first(p).charge = "2+"; }, "", true},
        {"charge of three", [&](Protein& p) { first(p).charge = "10+"; },
         "The charge (10+) of atom 1 (residue 1) does not fit the 2 columns of a PDB file (2 characters at most)",
         true},
        {"helix serial 999 and -99", [&](Protein& p) { p.hlces[0].serialNum = 999, p.hlces[0].hlxID = -99; }, "",
         false},
        {"helix serial 1000", [&](Protein& p) { p.hlces[0].serialNum = 1000; },
         "The HELIX serial number (1000) does not fit the 3 columns of a PDB file (-99 to 999)", false},
        {"helix identifier -100", [&](Protein& p) { p.hlces[0].hlxID = -100; },
         "The HELIX identifier (-100) does not fit the 3 columns of a PDB file (-99 to 999)", false},
        {"helix class 99", [&](Protein& p) { p.hlces[0].type = 99; }, "", false},
        {"helix class 100", [&](Protein& p) { p.hlces[0].type = 100; },
         "The HELIX class (100) does not fit the 2 columns of a PDB file (-9 to 99)", false},
        {"helix length 99999 and -9999",
         [&](Protein& p) {
             p.hlces[0].nAAcur = 99999;
             // A copy of the helix carries the lowest length, so both ends of the length range are
             // written in one file.
             p.hlces.push_back(p.hlces[0]);
             p.hlces[1].nAAcur = -9999;
         },
         "", false},
        {"helix length 100000", [&](Protein& p) { p.hlces[0].nAAcur = 100000; },
         "The HELIX length (100000) does not fit the 5 columns of a PDB file (-9999 to 99999)", false},
        // A strand other than the first without its registration: no residues named after its sense.
        {"strand 999 of 99, sense -9",
         [&](Protein& p) {
             // Strand number 999, count 99 and sense -9 are the widest values their columns take.
             p.sheets[0].strandNum = 999;
             p.sheets[0].nStrand = 99;
             p.sheets[0].sense = -9;
         },
         "", false},
        {"strand 1000", [&](Protein& p) { p.sheets[0].strandNum = 1000; },
         "The SHEET strand number (1000) does not fit the 3 columns of a PDB file (-99 to 999)", false},
        {"strand count 100", [&](Protein& p) { p.sheets[0].nStrand = 100; },
         "The SHEET strand count (100) does not fit the 2 columns of a PDB file (-9 to 99)", false},
        {"sense -10", [&](Protein& p) { p.sheets[0].sense = -10; },
         "The SHEET sense (-10) does not fit the 2 columns of a PDB file (-9 to 99)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Protein p = everyNumber();
        c.change(p);
        // Each case goes through writePDB and then writeSCModel. writeSCModel writes no HELIX or
        // SHEET lines, so only atom numbers can make it refuse.
        for (int writer = 0; writer < 2; ++writer) {
            support::writeFile(file, "an older file\n");
            bool written = false;
            const std::string out = printed([&] {
                written = writer == 0 ? p.writePDB(file, 1, 3, false) : p.writeSCModel(file, 1, 3);
            });
            const bool refused = !c.refusal.empty() && (writer == 0 || c.atomLine);
            EXPECT_EQ(written, !refused) << writer;
            if (writer == 0) {
                // columnsRefusal gives the refusal text without writing anything, or an empty
                // string when every number fits; it matches what writePDB prints.
                EXPECT_EQ(p.columnsRefusal(file, 1, 3, false),
                          c.refusal.empty() ? "" : c.refusal + "..nothing is written to " + file);
            }
            if (refused) {
                EXPECT_EQ(out, frame(writer == 0 ? "writePDB" : "writeSCModel",
                                     c.refusal + "..nothing is written to " + file));
                EXPECT_EQ(support::readFile(file), "an older file\n");
                continue;
            }
            EXPECT_EQ(out, "");
            const std::vector<std::string> lines = linesOf(support::readTextFile(file));
            // writePDB writes three atoms and one line per record; writeSCModel writes three atoms
            // and three pseudo-atoms.
            EXPECT_EQ(lines.size(), writer == 0 ? 3 + p.hlces.size() + p.sheets.size() : 6u);
            for (const std::string& line : lines) EXPECT_EQ(line.size(), lineWidth(line)) << line;
        }
    }
    // With the header instead of HELIX and SHEET lines, their numbers are not written.
    Protein p = everyNumber();
    p.hlces[0].serialNum = 1000;
    p.sheets[0].sense = 100;
    EXPECT_TRUE(p.writePDB(file, 1, 3, true));
    EXPECT_EQ(recordsOf(support::readTextFile(file), "ATOM").size(), 3u);
    // Without the header the same numbers are refused, with a report.
    EXPECT_FALSE(printed([&] { EXPECT_FALSE(p.writePDB(file, 1, 3, false)); }).empty());
    // A pseudo-atom's end point past its columns is refused before the chain keeps it.
    Protein q;
    // OG alone makes the side chain, so its centre is OG at x = 9998.5 and its gyration OG's 0.66.
    // From CA at 9999 the end lies 0.5 + 0.66 further on, at 10000.16.
    q.AAs.push_back(residue("SER", 5, {atom(" N  ", 'N', 9998, 1, 0), atom(" CA ", 'C', 9999, 0, 0),
                                       atom(" OG ", 'O', 9998.5, 0, 0, true)}));
    support::writeFile(file, "an older file\n");
    bool written = true;
    const std::string out = printed([&] { written = q.writeSCModel(file, 1, 1); });
    EXPECT_FALSE(written);
    // The end lies on the far side of CA from the side chain's centre, 0.66 Å (an oxygen's radius) out.
    EXPECT_EQ(out, frame("writeSCModel", "The x coordinate (10000.160) of atom 3 (residue 5) does not fit the 8 "
                                         "columns of a PDB file (-999.999 to 9999.999)..nothing is written to " +
                                             file));
    EXPECT_EQ(support::readFile(file), "an older file\n");
    EXPECT_EQ(q.AAs[0].whtInCoord, 'N');
    EXPECT_EQ(q.AAs[0].gyration, 0.0);
    // A refusal names the atom it refuses: the third residue's atom is the third ATOM line of
    // writePDB's file and the fifth of writeSCModel's, where each residue's pseudo-atom follows it.
    Protein third = everyNumber();
    // Only the third residue's z is too wide; the refusal counts atoms the way each writer numbers
    // them.
    third.AAs[2].atoms[0].coord.z = 10000;
    for (int writer = 0; writer < 2; ++writer) {
        const std::string said = printed([&] {
            EXPECT_FALSE(writer == 0 ? third.writePDB(file, 1, 3, false) : third.writeSCModel(file, 1, 3));
        });
        EXPECT_EQ(said, frame(writer == 0 ? "writePDB" : "writeSCModel",
                              std::string("The z coordinate (10000.000) of atom ") + (writer == 0 ? "3" : "5") +
                                  " (residue 3) does not fit the 8 columns of a PDB file (-999.999 to "
                                  "9999.999)..nothing is written to " +
                                  file));
    }
    EXPECT_EQ(keysRead(), 0) << "a refusal is a plain report: it waits for no key";
}

TEST(PdbRoundTrip, GemmiReadsTheWidestNumbersThatFit) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the cross-check runs Debian's Python, which the Windows build cannot start";
#endif
    if (!support::pythonHas("gemmi")) GTEST_SKIP() << "Debian's python3-gemmi is not installed; skipping the cross-check";
    std::string dir = support::scratchDir("pdb_gemmi_widest");
    std::string checker = std::string(TESTS_SOURCE_DIR) + "/clients/check_pdb.py";
    NoKeyWait noKey;
    Protein p = everyNumber();
    // Coordinates at both ends of the eight-column range, an occupancy and a temperature factor of
    // six characters, and helix numbers of 999.
    p.AAs[0].atoms[0].coord = point(-999.999, 9999.999, -999.999);
    p.AAs[1].atoms[0].coord = point(9999.999, -999.999, 0.0);
    p.AAs[2].atoms[0].coord = point(-99.5, 5041, 1234.5);
    p.AAs[0].atoms[0].occupancy = "100.00";
    p.AAs[0].atoms[0].tempFactor = "999.99";
    p.hlces[0].serialNum = p.hlces[0].hlxID = 999;
    support::writeFile(dir + "/listing.txt", listing(p));
    ASSERT_TRUE(p.writePDB(dir + "/ours.pdb", 1, p.numOfAA(), false));
    support::Run r = support::run({support::debianPython(), checker, "written", dir + "/ours.pdb", dir + "/listing.txt"});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
}

TEST(PdbWriter, HelicesCountedPastTheirColumnsAreRefused) {
    // 1,100 helices of two residues each, numbered 1 to 999 and again from 1 as a file holds them.
    std::string dir = support::scratchDir("pdb_many_helices");
    const std::string file = dir + "/h.pdb";
    NoKeyWait noKey;
    Protein p = sticks(2200, 1);
    for (int i = 0; i < 1100; ++i) {
        HelicesSecondaryStructure h;
        h.startIndx = 2 * i;
        h.endIndx = 2 * i + 1;
        // Serials wrap after 999: helix 1,000 is stored as 1 again and helix 1,100 as 101.
        h.serialNum = h.hlxID = i % 999 + 1;
        h.nAAcur = 2;
        p.hlces.push_back(h);
    }
    struct Case {
        int endRank;
        const char* refusal;
    } cases[] = {
        {2200, nullptr},  // every helix whole: the stored numbers
        {1998, nullptr},  // 999 whole helices, the next one left out
        // 999 whole helices and the 1000th cut short: the counter gives it 1000.
        {1999, "The HELIX serial number (1000) does not fit the 3 columns of a PDB file (-99 to 999)"},
        {2000, nullptr},  // the 1000th whole again, with its stored number
        {2001, "The HELIX serial number (1001) does not fit the 3 columns of a PDB file (-99 to 999)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endRank);
        std::remove(file.c_str());
        bool written = false;
        // A helix cut at the end of the range is written with the counter's number instead of its
        // stored one, and by then the counter is past 999.
        const std::string out = printed([&] { written = p.writePDB(file, 1, c.endRank, false); });
        if (c.refusal != nullptr) {
            EXPECT_FALSE(written);
            EXPECT_EQ(out, frame("writePDB", std::string(c.refusal) + "..nothing is written to " + file));
            EXPECT_FALSE(support::exists(file));
            continue;
        }
        EXPECT_TRUE(written);
        const std::vector<std::string> helices = recordsOf(support::readTextFile(file), "HELIX");
        ASSERT_EQ(helices.size(), static_cast<std::size_t>(c.endRank / 2));
        for (const std::string& line : helices) ASSERT_EQ(line.size(), 76u) << line;
        // The last helix written is stored 999 at rank 1998, 1 at rank 2000 and 101 at rank 2200.
        const char* last = c.endRank == 1998 ? "HELIX  999 999" : c.endRank == 2000 ? "HELIX    1   1" : "HELIX  101 101";
        EXPECT_EQ(helices.back().substr(0, 14), last);
    }
}

TEST(PdbWriter, AtomSerialsAWriteNeeds) {
    Protein p;
    p.AAs.push_back(residue("ALA", 1, {atom(" N  ", 'N', 0, 0, 0), atom(" CA ", 'C', 1, 0, 0), atom(" CB ", 'C', 2, 0, 0, true)}));
    p.AAs.push_back(residue("GLY", 2, {}));
    p.AAs.push_back(residue("SER", 3, {atom(" OG ", 'O', 0, 0, 0, true)}));
    p.AAs.push_back(residue("GLY", 4, {atom(" N  ", 'N', 0, 0, 0), atom(" CA ", 'C', 1, 0, 0)}));
    struct Case {
        int start, end;
        long long pdb, sideChainModel;
    } cases[] = {
        {1, 4, 6, 7},  // every atom; backbone atoms and a pseudo-atom for each of the three with atoms
        {1, 1, 3, 3}, {2, 2, 0, 0}, {3, 3, 1, 1}, {4, 4, 2, 3}, {2, 4, 3, 4}, {1, 3, 4, 4},
    };
    // ALA 1 has N, CA and CB, GLY 2 nothing, SER 3 only the side-chain OG, GLY 4 N and CA.
    // writeSCModel drops side-chain atoms and adds one pseudo-atom per residue with atoms, so ALA
    // gives 3, SER 1 and GLY 4 gives 3.
    for (const Case& c : cases) {
        EXPECT_EQ(p.atomSerialsNeeded(c.start, c.end, false), c.pdb) << c.start << ".." << c.end;
        EXPECT_EQ(p.atomSerialsNeeded(c.start, c.end, true), c.sideChainModel) << c.start << ".." << c.end;
    }
    // The counts are what the writers number.
    std::string dir = support::scratchDir("pdb_serials");
    NoKeyWait noKey;
    for (const Case& c : cases) {
        if (c.pdb > 0) {
            ASSERT_TRUE(p.writePDB(dir + "/a.pdb", c.start, c.end, false));
            EXPECT_EQ(recordsOf(support::readTextFile(dir + "/a.pdb"), "ATOM").size(), static_cast<std::size_t>(c.pdb));
        }
        // writeSCModel stores the centres it computes in the chain, so each case works on a copy.
        Protein q = p;
        printed([&] { ASSERT_TRUE(q.writeSCModel(dir + "/b.pdb", c.start, c.end)); });
        EXPECT_EQ(linesOf(support::readTextFile(dir + "/b.pdb")).size(), static_cast<std::size_t>(c.sideChainModel));
    }
    // Five hybrid-36 columns number 87,440,031 lines and no more; so many atoms would take some
    // 15 GB, so the limit is tested on the count.
    struct Limit {
        long long lines;
        bool fits;
    } limits[] = {{0, true}, {1, true}, {99999, true}, {100000, true}, {87440031, true}, {87440032, false},
                  {4294967297LL, false}};
    for (const Limit& l : limits) EXPECT_EQ(atomSerialsFit(l.lines), l.fits) << l.lines;
    // A range outside the chain is refused, not counted past its end.
    Protein two = sticks(2, 1);
    struct Bad {
        int start, end;
    } bad[] = {{0, 3}, {0, 2}, {1, 3}, {3, 3}, {2, 1}, {-5, -1}};
    for (const Bad& b : bad) {
        long long n = 0;
        // The mode alternates with the start's parity, so both counts meet each bad range.
        const std::string out = printed([&] { n = two.atomSerialsNeeded(b.start, b.end, b.start % 2 == 0); });
        EXPECT_EQ(n, -1) << b.start << ".." << b.end;
        EXPECT_EQ(out, frame("atomSerialsNeeded", "The given range (" + std::to_string(b.start) + ", " +
                                                      std::to_string(b.end) +
                                                      ") is incorrect..or the portion is empty (no.AA= 2)"));
    }
    EXPECT_EQ(keysRead(), 0);
}

TEST(PdbWriter, MoreAtomSerialsThanTheColumnsHoldAreRefused) {
    // 87 million atoms would take some 15 GB: a lowered limit stands in for the five columns.
    struct Limit {
        // setAtomSerialLimit gives back the limit it replaced, and the destructor puts it back, so
        // a failed assertion cannot leave the lowered limit to later tests.
        explicit Limit(long long lines) : previous(setAtomSerialLimit(lines)) {}
        ~Limit() { setAtomSerialLimit(previous); }
        long long previous;
    };
    std::string dir = support::scratchDir("pdb_serial_limit");
    const std::string file = dir + "/s.pdb";
    NoKeyWait noKey;
    Protein p;
    for (int i = 0; i < 3; ++i)
        p.AAs.push_back(residue("ALA", i + 1, {atom(" N  ", 'N', i, 1, 0), atom(" CA ", 'C', i, 0, 0),
                                               atom(" CB ", 'C', i, 0, 1, true)}));
    // writePDB numbers 9 lines, writeSCModel 9 too (two backbone atoms and a pseudo-atom each).
    for (long long limit : {9LL, 8LL}) {
        SCOPED_TRACE(limit);
        Limit lowered(limit);
        for (int writer = 0; writer < 2; ++writer) {
            support::writeFile(file, "an older file\n");
            Protein q = p;
            bool written = false;
            const std::string out = printed([&] {
                written = writer == 0 ? q.writePDB(file, 1, 3, false) : q.writeSCModel(file, 1, 3);
            });
            // Nine lines fit a limit of 9. With 8, the ninth serial is refused before the file is
            // touched.
            EXPECT_EQ(written, limit == 9) << writer;
            if (written) {
                EXPECT_EQ(linesOf(support::readTextFile(file)).size(), 9u) << writer;
                continue;
            }
            EXPECT_EQ(out, frame(writer == 0 ? "writePDB" : "writeSCModel",
                                 "The atom serial number (9) does not fit the 5 columns of a PDB file (1 to 8)..nothing "
                                 "is written to " +
                                     file));
            EXPECT_EQ(support::readFile(file), "an older file\n");
        }
    }
    EXPECT_TRUE(atomSerialsFit(87440031));
    EXPECT_EQ(keysRead(), 0);
}

TEST(PdbReader, ThroughAPipeAsFromAFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the Windows build has no named pipes";
#endif
    std::string dir = support::scratchDir("pdb_pipe");
    NoKeyWait noKey;
    const std::string mini = support::readFile(dataPath("mini.pdb"));
    const std::vector<std::string> miniHeader = readQuietly(dataPath("mini.pdb"), "").header;
    ASSERT_FALSE(miniHeader.empty());
    std::vector<std::string> halfMarked = miniHeader;
    // Only two bytes of the mark are not a mark, so they stay in front of the first header line.
    halfMarked[0] = "\xEF\xBB" + halfMarked[0];
    struct Case {
        const char* what;
        std::string content;
        int residues;
        std::vector<std::string> header;
    } cases[] = {
        {"a model", mini, 12, miniHeader},
        {"a model after a byte-order mark", "\xEF\xBB\xBF" + mini, 12, miniHeader},
        {"a model after two bytes of a mark", "\xEF\xBB" + mini, 12, halfMarked},
        {"a model of one atom", atomRecord(1, " CA ", ' ', "GLY", 'A', 5, 1, 2, 3), 1, {}},
        {"nothing", "", 0, {}},
        {"two bytes", "\xEF\xBB", 0, {"\xEF\xBB"}},
        {"a mark alone", "\xEF\xBB\xBF", 0, {}},
        {"a mark and a line break", "\xEF\xBB\xBF\n", 0, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::writeFile(dir + "/file.pdb", c.content);
        Protein fromFile = readQuietly(dir + "/file.pdb", "");
        Protein fromPipe;
        {
            // The feed makes a named pipe serving the content; leaving the block ends it.
            support::PipeFeed feed(dir + "/pipe.pdb", c.content);
            ASSERT_TRUE(feed.made());
            fromPipe = readQuietly(dir + "/pipe.pdb", "");
        }
        // A pipe must give the same residues and header as a file. A whole mark is dropped, part
        // of one is kept, and a mark before a line break leaves one empty header line.
        for (const Protein* p : {&fromFile, &fromPipe}) {
            EXPECT_EQ(p->numOfAA(), c.residues);
            EXPECT_EQ(p->header, c.header);
        }
        if (c.residues == 0) continue;
        for (bool wHeader : {true, false}) {
            EXPECT_TRUE(fromFile.writePDB(dir + "/a.out", 1, fromFile.numOfAA(), wHeader));
            EXPECT_TRUE(fromPipe.writePDB(dir + "/b.out", 1, fromPipe.numOfAA(), wHeader));
            EXPECT_EQ(support::readTextFile(dir + "/b.out"), support::readTextFile(dir + "/a.out"));
        }
    }
}

TEST(PdbReader, InvertedRecordsMarkNoResidue) {
    // Residues 1 to 10; a record from 8 back to 3 is kept as read but covers nothing.
    std::string text;
    auto helix = [](int start, int end) {
        char buf[100];
        // Every record gives length 5, whatever its ends.
        std::snprintf(buf, sizeof buf, "HELIX    1   1 GLY A %4d  GLY A %4d  1%30s %5d\n", start, end, "", 5);
        return std::string(buf);
    };
    auto strand = [](int start, int end) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "SHEET    1   A 2 GLY A%4d  GLY A%4d  0\n", start, end);
        return std::string(buf);
    };
    std::string atoms;
    for (int i = 1; i <= 10; ++i) atoms += atomRecord(i, " CA ", ' ', "GLY", 'A', i, i, 0, 0) + "\n";
    struct Case {
        const char* what;
        std::string records, ss;
        std::size_t helices, strands;
    } cases[] = {
        {"helices", helix(2, 6) + helix(8, 3), "LHHHHHLLLL", 2, 0},
        {"strands", strand(2, 6) + strand(8, 3), "LSSSSSLLLL", 0, 2},
        {"an inverted helix over a strand", strand(2, 6) + helix(8, 3), "LSSSSSLLLL", 1, 1},
    };
    std::string dir = support::scratchDir("pdb_inverted");
    // An inverted record stays in hlces or sheets but marks no residue, so in the third case the
    // strand keeps its S marks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::writeFile(dir + "/inv.pdb", c.records + atoms);
        Protein p = readQuietly(dir + "/inv.pdb", "");
        ASSERT_EQ(p.numOfAA(), 10);
        std::string ss;
        for (const AminoAcid& aa : p.AAs) ss += aa.SStype;
        EXPECT_EQ(ss, c.ss);
        EXPECT_EQ(p.hlces.size(), c.helices);
        EXPECT_EQ(p.sheets.size(), c.strands);
    }
}

TEST(PdbReader, RecordsNameTheFirstResidueWithTheirNumber) {
    Protein p = sticks(5, 1);
    p.AAs[2].num = 2;  // numbers 1, 2, 2, 4, 5
    p.header = {"HELIX    1   1 GLY A    2  GLY A    4  1                                   3",
                "SHEET    1   A 1 GLY A   2  GLY A   5  0"};
    // Two residues are numbered 2. Records starting at 2 take the first, index 1; helix end 4 is
    // index 3 and strand end 5 is index 4.
    p.buildSS();
    ASSERT_EQ(p.hlces.size(), 1u);
    EXPECT_EQ(p.hlces[0].startIndx, 1);
    EXPECT_EQ(p.hlces[0].endIndx, 3);
    ASSERT_EQ(p.sheets.size(), 1u);
    EXPECT_EQ(p.sheets[0].startIndx, 1);
    EXPECT_EQ(p.sheets[0].endIndx, 4);
}

TEST(PdbRoundTrip, GemmiReadsLongChains) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the cross-check runs Debian's Python, which the Windows build cannot start";
#endif
    if (!support::pythonHas("gemmi")) GTEST_SKIP() << "Debian's python3-gemmi is not installed; skipping the cross-check";
    std::string dir = support::scratchDir("pdb_gemmi_long");
    std::string checker = std::string(TESTS_SOURCE_DIR) + "/clients/check_pdb.py";
    NoKeyWait noKey;
    // A helix stick of 10,667 points, as the helix-axis output writes it, and a long chain with
    // helix and strand records.
    Protein stick;
    // Points 1.5 Å apart in rows of a hundred. 10,667 residues run past 9,999, and with one atom
    // each their serials stay decimal.
    for (int i = 0; i < 10667; ++i) {
        AminoAcid aa = residue("GLY", i + 1, {atom(" CA ", 'C', (i % 100) * 1.5, (i / 100) * 1.5, 0)});
        stick.AAs.push_back(aa);
    }
    Protein chain = longRecordedChain();
    for (Protein* p : {&stick, &chain}) {
        support::writeFile(dir + "/listing.txt", listing(*p));
        EXPECT_TRUE(p->writePDB(dir + "/ours.pdb", 1, p->numOfAA(), false));
        support::Run r = support::run({support::debianPython(), checker, "written", dir + "/ours.pdb", dir + "/listing.txt"});
        EXPECT_EQ(r.status, 0) << p->numOfAA() << " residues\n" << r.output << r.errors;
    }
}

TEST(PdbReader, ByteOrderMarkAndFolders) {
    std::string dir = support::scratchDir("pdb_bom");
    NoKeyWait noKey;
    support::writeFile(dir + "/mini.pdb", "\xEF\xBB\xBF" + support::readFile(dataPath("mini.pdb")));
    Protein plain = readQuietly(dataPath("mini.pdb"), "");
    Protein marked = readQuietly(dir + "/mini.pdb", "");
    EXPECT_EQ(marked.header, plain.header);
    for (bool wHeader : {true, false}) {
        EXPECT_TRUE(plain.writePDB(dir + "/plain.out", 1, plain.numOfAA(), wHeader));
        EXPECT_TRUE(marked.writePDB(dir + "/marked.out", 1, marked.numOfAA(), wHeader));
        EXPECT_EQ(support::readTextFile(dir + "/marked.out"), support::readTextFile(dir + "/plain.out"));
    }
    // A model whose first record is an atom keeps it; a mark further on is no mark.
    std::string first = atomRecord(1, " CA ", ' ', "GLY", 'A', 1, 0, 0, 0) + "\n";
    std::string second = atomRecord(2, " CA ", ' ', "GLY", 'A', 2, 0, 0, 0) + "\n";
    // The second mark stands inside the second atom's line, which no longer begins with ATOM and
    // is not read as an atom.
    support::writeFile(dir + "/atoms.pdb", "\xEF\xBB\xBF" + first + "\xEF\xBB\xBF" + second);
    Protein atoms = readQuietly(dir + "/atoms.pdb", "");
    ASSERT_EQ(atoms.numOfAA(), 1);
    EXPECT_EQ(atoms.AAs[0].num, 1);

    // A folder is a model that cannot be opened.
    Protein p;
    // A folder ends the run like a file that is missing.
    EXPECT_EXIT_1_SAYING(p.read(dir, ""), "^\n================================ in Protein\\.read\\(\\) ====================\n"
                                          "Unable to open " + dir + "\n={79}\n$");
}

// --- residue centres and radius of gyration

TEST(ResidueCentres, GlycineCentreAndTheCache) {
    Protein p;
    p.AAs.push_back(residue("GLY", 1,
                            {atom(" N  ", 'N', 0, 0, 0), atom(" H  ", 'H', 9, 9, 9), atom(" CA ", 'C', 1, 0, 0),
                             atom(" HA2", 'H', 9, 9, 9), atom(" C  ", 'C', 1, 1, 0), atom(" O  ", 'O', 2, 1, 0)}));
    p.setSCCenter(0, 'H');
    // Glycine has no side chain, so its side-chain centre is CA, x = 1.
    EXPECT_EQ(p.AAs[0].coord.x, 1);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'S');
    EXPECT_EQ(p.AAs[0].atomsIncluded, 'H');
    p.setRgyration(0, 'H');
    // With no side chain the gyration is sqrt(0.77), and gyCoord takes that value on each axis.
    double g = std::sqrt(0.77);
    EXPECT_EQ(p.AAs[0].gyration, g);
    EXPECT_EQ(p.AAs[0].gyCoord.x, g);
    EXPECT_EQ(p.AAs[0].gyCoord.z, g);

    // No side chain: the end point is CA itself, not a division by zero.
    p.AAs[0].whtInCoord = 'N';
    p.setScEndPoint(0, 'H');
    EXPECT_EQ(p.AAs[0].ScEndPoint.x, 1);
    EXPECT_EQ(p.AAs[0].ScEndPoint.y, 0);
    EXPECT_FALSE(std::isnan(p.AAs[0].ScEndPoint.z));

    // Backbone centre of N, CA, C, O whatever the hydrogens.
    p.setBBCenter(0, 'H');
    // Backbone centre: the mean of N (0, 0), CA (1, 0), C (1, 1) and O (2, 1) is (1, 0.5).
    EXPECT_EQ(p.AAs[0].coord.x, 1.0);
    EXPECT_EQ(p.AAs[0].coord.y, 0.5);
    // Cache hit after the atoms moved: the old centre stays.
    for (Atom& a : p.AAs[0].atoms) a.coord.x += 10;
    p.setBBCenter(0, 'H');
    EXPECT_EQ(p.AAs[0].coord.x, 1.0);
    // Another centre in between, then the first again: recomputed.
    p.setAACenter(0, 'A');
    EXPECT_EQ(p.AAs[0].coord.x, (10 + 19 + 11 + 19 + 11 + 12) / 6.0);
    p.setBBCenter(0, 'H');
    // The backbone atoms moved by 10: (10 + 11 + 11 + 12) / 4 = 11.
    EXPECT_EQ(p.AAs[0].coord.x, 11.0);
    // No qualifying atom: AA and BB centres keep coord, the SC centre takes CA.
    p.setAACenter(0, 'X');
    EXPECT_EQ(p.AAs[0].coord.x, 11.0);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'A');
    EXPECT_EQ(p.AAs[0].atomsIncluded, 'X');

    std::string msg = "The given index (1) is out of range..or the portion is empty (No.AAs= 1)";
    // Each setter reports index 1 of the one-residue chain under its own name.
    for (const char* method : {"setSCCenter", "setAACenter", "setBBCenter", "setRgyration", "setScEndPoint"}) {
        std::string out = printed([&] {
            std::string m = method;
            if (m == "setSCCenter") p.setSCCenter(1, 'H');
            if (m == "setAACenter") p.setAACenter(1, 'H');
            if (m == "setBBCenter") p.setBBCenter(1, 'H');
            if (m == "setRgyration") p.setRgyration(1, 'H');
            if (m == "setScEndPoint") p.setScEndPoint(1, 'H');
        });
        EXPECT_EQ(out, frame(method, msg));
    }

    // Neither side chain nor CA: the sentinel, after the lookup's message.
    Protein q;
    q.AAs.push_back(residue("GLY", 4, {atom(" N  ", 'N', 0, 0, 0)}));
    std::string out = printed([&] { q.setSCCenter(0, 'H'); });
    EXPECT_EQ(out, frame("getAtomCoordinate", "No such atom (  CA ) found in AA (GLY-4 )"));
    EXPECT_EQ(q.AAs[0].coord.x, -999);
}

TEST(ResidueCentres, RadiusOfGyrationAndEndPoint) {
    Protein p;
    p.AAs.push_back(residue("SER", 1,
                            {atom(" N  ", 'N', -1, 1, 0), atom(" CA ", 'C', 0, 0, 0), atom(" CB ", 'C', 1, 0, 0, true),
                             atom(" HB ", 'H', 1, 5, 0, true), atom(" OG ", 'O', 3, 0, 0, true)}));
    p.setScEndPoint(0, 'H');
    const AminoAcid& aa = p.AAs[0];
    EXPECT_EQ(aa.coord.x, 2.0);
    EXPECT_EQ(aa.whtInCoord, 'S');
    // CB at -1 and OG at +1 from the centre, radii 0.77 and 0.66.
    EXPECT_DOUBLE_EQ(aa.gyration, std::sqrt((1.77 * 1.77 + 1.66 * 1.66) / 2));
    // On each axis the radius is added to the signed offset from the centre. On x, CB gives -1 +
    // 0.77 = -0.23 and OG gives 1 + 0.66; on y and z both offsets are 0, leaving the radii alone.
    EXPECT_DOUBLE_EQ(aa.gyCoord.x, std::sqrt((0.23 * 0.23 + 1.66 * 1.66) / 2));
    EXPECT_DOUBLE_EQ(aa.gyCoord.y, std::sqrt((0.77 * 0.77 + 0.66 * 0.66) / 2));
    EXPECT_DOUBLE_EQ(aa.gyCoord.z, aa.gyCoord.y);
    EXPECT_DOUBLE_EQ(aa.ScEndPoint.x, -(2 + aa.gyration));
    EXPECT_EQ(aa.ScEndPoint.y, 0);

    // Cached: nothing is recomputed.
    Coordinate end = aa.ScEndPoint;
    p.AAs[0].atoms[4].coord.x = 30;
    p.setScEndPoint(0, 'H');
    EXPECT_EQ(p.AAs[0].ScEndPoint.x, end.x);
    double gyration = p.AAs[0].gyration;
    p.AAs[0].whtInCoord = 'N';
    // A nonzero gyration is taken as already computed, even with the centre flag cleared and all
    // atoms asked for.
    p.setRgyration(0, 'A');
    EXPECT_EQ(p.AAs[0].gyration, gyration);

    // With all atoms the spread takes in the hydrogen, about the heavy-atom centre.
    p.AAs[0].gyration = 0;
    p.AAs[0].atoms[4].coord.x = 3;
    p.setRgyration(0, 'A');
    EXPECT_EQ(p.AAs[0].atomsIncluded, 'H');
    double dh = std::sqrt(1.0 + 25.0);
    // HB at (1, 5, 0) lies sqrt(1 + 25) from the centre (2, 0, 0) and adds a hydrogen's 0.32.
    EXPECT_DOUBLE_EQ(p.AAs[0].gyration, std::sqrt((1.77 * 1.77 + (dh + 0.32) * (dh + 0.32) + 1.66 * 1.66) / 3));
}

TEST(ResidueCentres, EachCentreIsKeptUnderItsOwnAtomSet) {
    // Heavy atoms and hydrogens on the backbone and on the side chain, each at its own place.
    Protein p;
    p.AAs.push_back(residue("SER", 1,
                            {atom(" N  ", 'N', 0, 0, 0), atom(" H  ", 'H', 0, 6, 0), atom(" CA ", 'C', 2, 0, 0),
                             atom(" HA ", 'H', 2, 6, 0), atom(" CB ", 'C', 4, 0, 0, true),
                             atom(" HB2", 'H', 4, 9, 0, true), atom(" OG ", 'O', 8, 0, 0, true),
                             atom(" C  ", 'C', 2, -2, 0), atom(" O  ", 'O', 2, -4, 0)}));
    // Centres by hand. The heavy side chain, CB and OG, gives (6, 0); with HB2 it is (16/3, 3).
    // The residue's six heavy atoms give (3, -1), all nine (24/9, 15/9). The backbone's N, CA, C
    // and O give (1.5, -1.5); with H and HA, (8/6, 1).
    struct Case {
        char centre;
        Coordinate heavy, all;
    } cases[] = {
        {'S', point(6, 0, 0), point(16.0 / 3, 3, 0)},
        {'A', point(3, -1, 0), point(24.0 / 9, 15.0 / 9, 0)},
        {'B', point(1.5, -1.5, 0), point(8.0 / 6, 1, 0)},
    };
    for (const Case& c : cases) {
        auto set = [&](char atomsIncluded) {
            if (c.centre == 'S') p.setSCCenter(0, atomsIncluded);
            if (c.centre == 'A') p.setAACenter(0, atomsIncluded);
            if (c.centre == 'B') p.setBBCenter(0, atomsIncluded);
            EXPECT_EQ(p.AAs[0].whtInCoord, c.centre);
            EXPECT_EQ(p.AAs[0].atomsIncluded, atomsIncluded);
            return p.AAs[0].coord;
        };
        // Heavy atoms, then all atoms on the same residue, then heavy atoms again: each recomputed.
        for (char atomsIncluded : {'H', 'A', 'H', 'A'}) {
            Coordinate got = set(atomsIncluded);
            const Coordinate& want = atomsIncluded == 'H' ? c.heavy : c.all;
            EXPECT_DOUBLE_EQ(got.x, want.x) << c.centre << atomsIncluded;
            EXPECT_DOUBLE_EQ(got.y, want.y) << c.centre << atomsIncluded;
        }
    }

    // The end point's cache is the side-chain centre: after setSCCenter with the same atoms the
    // end point keeps what it held; with the other atoms it is computed.
    Protein q = p;
    q.setSCCenter(0, 'H');
    q.setScEndPoint(0, 'H');
    // 'H' matches the side-chain centre just set, so the end point counts as cached and keeps its
    // default zeros.
    EXPECT_EQ(q.AAs[0].ScEndPoint.x, 0);
    EXPECT_EQ(q.AAs[0].ScEndPoint.y, 0);
    EXPECT_EQ(q.AAs[0].gyration, 0);
    q.setScEndPoint(0, 'A');
    EXPECT_EQ(q.AAs[0].atomsIncluded, 'A');
    EXPECT_GT(q.AAs[0].gyration, 0);
    // Beyond CA on the side away from the all-atom side-chain centre.
    EXPECT_LT(q.AAs[0].ScEndPoint.x, 2);
    EXPECT_LT(q.AAs[0].ScEndPoint.y, 0);
}

TEST(ResidueCentres, AxisSegmentsAtCornersAndMissingEnds) {
    // Residues whose four backbone atoms share one point: the backbone centres are those points.
    auto chain = [](const std::vector<Coordinate>& at) {
        Protein p;
        for (std::size_t i = 0; i < at.size(); ++i) {
            const Coordinate& c = at[i];
            p.AAs.push_back(residue("ALA", static_cast<int>(i) + 1,
                                    {atom(" N  ", 'N', c.x, c.y, c.z), atom(" CA ", 'C', c.x, c.y, c.z),
                                     atom(" C  ", 'C', c.x, c.y, c.z), atom(" O  ", 'O', c.x, c.y, c.z)},
                                    'A'));
        }
        return p;
    };
    std::vector<Coordinate> at = {point(0, 0, 0), point(4, 0, 0), point(8, 0, 0),
                                  point(8, 4, 0), point(8, 8, 0), point(8, 12, 0)};
    Protein p = chain(at);
    // The polyline: the start projected onto the first two triangle centres, the centres, the end
    // projected onto the last two.
    std::vector<Coordinate> q;
    for (std::size_t i = 0; i + 2 < at.size(); ++i) q.push_back(triangleCenter(at[i], at[i + 1], at[i + 2]));
    Coordinate first, last;
    linePointIntersection(q[0], q[1], at.front(), first);
    linePointIntersection(q[q.size() - 2], q.back(), at.back(), last);
    q.insert(q.begin(), first);
    q.push_back(last);
    // The corner q2 lies exactly one spacing from q0: not farther, so it is cut, and the next point
    // lies on the way to q3.
    double dist = getDistance(q[0], q[2]);
    ASSERT_GT(getDistance(q[0], q[3]), dist);
    std::vector<Coordinate> axis;
    // Points dist apart are asked for over residues 0 to 5.
    p.setAxisSegments(0, 5, dist, axis);
    ASSERT_GE(axis.size(), 3u);
    EXPECT_EQ(getDistance(axis[0], q[0]), 0);
    EXPECT_NEAR(getDistance(axis[0], axis[1]), dist, 1e-12);
    EXPECT_GT(getDistance(axis[1], q[2]), 0.5);
    EXPECT_NEAR(getDistLineSegPoint(q[0], q[3], axis[1]), 0, 1e-12);
    EXPECT_EQ(getDistance(axis.back(), q.back()), 0);

    // A last residue without C and CA ends where the start does: the axis stays at one point.
    Protein noEnd = chain({point(2, 1, 0), point(5, 1, 0), point(8, 1, 0), point(11, 1, 0)});
    noEnd.AAs[3].atoms = {atom(" N  ", 'N', 10, 1, 0), atom(" O  ", 'O', 12, 1, 0)};
    std::string out = printed([&] { noEnd.setAxisSegments(0, 3, 100, axis); });
    EXPECT_EQ(out, frame("setAxisSegments", "Last AA (ALA-4) has no C or Ca atoms.."));
    ASSERT_EQ(axis.size(), 1u);
    EXPECT_NEAR(axis[0].x, 2, 1e-12);
    EXPECT_NEAR(axis[0].y, 1, 1e-12);

    // A first residue without N and CA starts from the origin, projected onto the axis line.
    Protein noStart = chain({point(3, 1, 0), point(6, 1, 0), point(9, 1, 0), point(12, 1, 0)});
    noStart.AAs[0].atoms = {atom(" C  ", 'C', 3, 1, 0), atom(" O  ", 'O', 3, 1, 0)};
    out = printed([&] { noStart.setAxisSegments(0, 3, 100, axis); });
    EXPECT_EQ(out, frame("setAxisSegments", "First AA (ALA-1) has no N or Ca atoms.."));
    ASSERT_EQ(axis.size(), 2u);
    EXPECT_NEAR(axis[0].x, 0, 1e-12);
    EXPECT_NEAR(axis[0].y, 1, 1e-12);
    EXPECT_NEAR(axis[1].x, 12, 1e-12);
}

TEST(ResidueCentres, CentreOfChargeAndAxisSegments) {
    Protein p;
    p.AAs.push_back(residue("GLY", 1, {atom(" C  ", 'C', 0, 0, 0), atom(" N  ", 'N', 13, 0, 0)}));
    p.AAs.push_back(residue("GLY", 2, {atom(" C  ", 'C', 0, 13, 0)}));
    // Atoms are weighted 6 for carbon and 7 for nitrogen, 19 in all: x = 7 × 13 / 19 from N, y = 6
    // × 13 / 19 from the second C.
    p.setCentOfCharge();
    EXPECT_DOUBLE_EQ(p.centOfCharge.x, 7.0 * 13 / 19);
    EXPECT_DOUBLE_EQ(p.centOfCharge.y, 6.0 * 13 / 19);
    p.setCentOfCharge();  // a second call gives the same centre
    EXPECT_DOUBLE_EQ(p.centOfCharge.x, 7.0 * 13 / 19);
    p.AAs[1].atoms[0].type = 'X';
    std::string out = printed([&] { p.setCentOfCharge(); });
    EXPECT_EQ(out, "Unknown atom X\n");
    // The unknown atom leaves the weights after a report, leaving 13: x = 7 × 13 / 13.
    EXPECT_DOUBLE_EQ(p.centOfCharge.x, 7.0 * 13 / 13);
    Protein none;
    none.AAs.push_back(residue("GLY", 1, {atom(" X  ", 'X', 5, 5, 5)}));
    printed([&] { none.setCentOfCharge(); });
    // With no weight at all the centre stays at 0.
    EXPECT_EQ(none.centOfCharge.x, 0);

    // Four residues along x, 3.8 Å apart.
    Protein h;
    for (int i = 0; i < 6; ++i) {
        double x = 3.8 * i;
        h.AAs.push_back(residue("ALA", i + 1,
                                {atom(" N  ", 'N', x - 1, 1, 0), atom(" CA ", 'C', x, 1.5, 0),
                                 atom(" C  ", 'C', x + 1, 1, 0), atom(" O  ", 'O', x + 1, 0, 0)}));
    }
    std::vector<Coordinate> axis;
    h.setAxisSegments(0, 3, 100, axis);
    ASSERT_EQ(axis.size(), 2u);
    // The axis runs from the first residue's N, x = -1, to the last residue's C, x = 3.8 × 3 + 1;
    // with spacing 100 only the two ends remain.
    EXPECT_DOUBLE_EQ(axis[0].x, -1);
    EXPECT_DOUBLE_EQ(axis[1].x, 3.8 * 3 + 1);
    // y = (1 + 1.5 + 1 + 0) / 4 = 0.875, the mean of the backbone atoms' y.
    EXPECT_DOUBLE_EQ(axis[0].y, 0.875);
    h.setAxisSegments(1, 5, 2.0, axis);
    // Residues 1 to 5 span from 2.8 to 20, 17.2 Å: nine points 2 Å apart and a shorter last step
    // make ten.
    ASSERT_EQ(axis.size(), 10u);
    for (std::size_t i = 1; i + 1 < axis.size(); ++i) EXPECT_NEAR(getDistance(axis[i - 1], axis[i]), 2.0, 1e-12);
    EXPECT_LE(getDistance(axis[axis.size() - 2], axis.back()), 2.0);
    EXPECT_DOUBLE_EQ(axis.back().x, 3.8 * 5 + 1);

    // Refusals leave the axis empty.
    struct Case {
        int start, end;
        double dist;
        const char* msg;
    } refused[] = {
        {0, 2, 1.0, "Be sure the segment sent is longer than 3 AAs..no segments "},
        {-1, 3, 1.0, "The given index (-1) is out of range..or the portion is empty (No.AAs= 6)"},
        {3, 6, 1.0, "The given index (6) is out of range..or the portion is empty (No.AAs= 6)"},
        {0, 3, 0.0, "The distance between axis points (0) should be greater than 0..no segments "},
        {0, 3, -2.5, "The distance between axis points (-2.5) should be greater than 0..no segments "},
    };
    for (const Case& c : refused) {
        // Filled with three points first, so an empty vector shows that the refusal cleared it.
        axis.assign(3, Coordinate());
        out = printed([&] { h.setAxisSegments(c.start, c.end, c.dist, axis); });
        EXPECT_EQ(out, frame("setAxisSegments", c.msg));
        EXPECT_TRUE(axis.empty());
    }
}

// --- torsions, side-chain angles and collisions

namespace {

// Coordinate of the first atom matching name; the named atom must be in the residue.
Coordinate at(const Protein& p, int i, const char* name) { return p.AAs[i].atoms[p.getAtomIndx(i, name)].coord; }

// An angle difference brought into (-180, 180].
double wrapped(double degrees) { return std::remainder(degrees, 360.0); }

// A poly-glycine backbone from (phi, psi) pairs, numbered from first.
Protein backbone(const std::vector<std::pair<double, double>>& torsions, int first = 1) {
    Protein p;
    for (const auto& t : torsions) {
        AminoAcid aa;
        aa.chr3 = "GLY";
        aa.angles.phi = t.first;
        aa.angles.psi = t.second;
        p.AAs.push_back(aa);
    }
    // torsion2coord rebuilds each residue as a glycine backbone and numbers it from 1, so the
    // numbers are set afterwards.
    p.torsion2coord();
    for (int i = 0; i < p.numOfAA(); ++i) p.AAs[i].num = first + i;
    return p;
}

// Turns and shifts the whole chain so that nothing lies where torsion2coord put it.
void displace(Protein& p, Coordinate axis, double degrees, Coordinate shift) {
    // Every residue turns, from its first atom, about the line through (0.3, -0.2, 0.1) and that
    // point plus axis.
    p.rotate(0, p.numOfAA() - 1, 0, point(0.3, -0.2, 0.1), axis, degrees);
    p.translateBy(shift);
}

// Exact comparison of names and coordinates, atom by atom.
bool sameAtoms(const AminoAcid& a, const AminoAcid& b) {
    if (a.atoms.size() != b.atoms.size()) return false;
    for (std::size_t k = 0; k < a.atoms.size(); ++k) {
        const Coordinate &p = a.atoms[k].coord, &q = b.atoms[k].coord;
        if (a.atoms[k].name != b.atoms[k].name || p.x != q.x || p.y != q.y || p.z != q.z) return false;
    }
    return true;
}

// Largest change of an inter-atomic distance between two placements of the same atoms.
double distortion(const std::vector<Coordinate>& before, const std::vector<Coordinate>& after) {
    double worst = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        for (std::size_t j = i + 1; j < before.size(); ++j)
            worst = std::max(worst, std::fabs(getDistance(before[i], before[j]) - getDistance(after[i], after[j])));
    return worst;
}

// Every atom of residues from to to, inclusive, in stored order.
std::vector<Coordinate> atomsOf(const Protein& p, int from, int to) {
    std::vector<Coordinate> v;
    for (int i = from; i <= to; ++i)
        for (const Atom& a : p.AAs[i].atoms) v.push_back(a.coord);
    return v;
}

bool finiteChain(const Protein& p) {
    for (const AminoAcid& aa : p.AAs)
        for (const Atom& a : aa.atoms)
            if (!std::isfinite(a.coord.x) || !std::isfinite(a.coord.y) || !std::isfinite(a.coord.z)) return false;
    return true;
}

// Reports that wait for a key end with a bell and the prompt.
std::string important(const std::string& method, const std::string& msg) {
    return frame(method, msg) + "\aPress any key...\n";
}

}  // namespace

// Reference torsions of 1CS4 chain A, computed once with the atan2 form of the dihedral from
// the file's coordinates (the origin in place of the neighbour atom at either end).
TEST(Torsions, RealBackboneAgainstIndependentValues) {
    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    ASSERT_EQ(a.numOfAA(), 189);
    struct Case {
        int num;
        const char* chr3;
        double phi, psi;
    } cases[] = {
        {377, "MET", -89.0000787652, 154.7085608471},  // first residue: phi from the origin
        {378, "MET", -61.9129641114, -61.4707695756},  {393, "LEU", -113.2100710345, 134.1635891728},
        {403, "LEU", -63.9481849915, -53.3804501014},  {422, "ARG", -61.8185429890, -45.7871366082},
        {447, "GLY", 108.4393126466, 16.8359810971},   {500, "ARG", -117.0806858640, 149.9673129695},
        {564, "ILE", -73.7808752832, 141.2752589173},
        {565, "LEU", -87.8541707976, 12.9156966907},  // last residue: psi to the origin
    };
    for (const Case& c : cases) {
        int i = a.getAAIndx(c.num);
        ASSERT_NE(i, -1);
        EXPECT_EQ(a.AAs[i].chr3, c.chr3);
        // getTorsion must agree with the reference to within 1e-7 degrees.
        EXPECT_NEAR(a.getTorsion("phi", i), c.phi, 1e-7) << c.num;
        EXPECT_NEAR(a.getTorsion("psi", i), c.psi, 1e-7) << c.num;
    }
}

TEST(Torsions, MissingAtomsGiveTheMarker) {
    Protein p = backbone({{-60, -45}, {-120, 130}, {-65, -40}, {-70, 150}});
    p.deleteAtom(1, " C  ");
    p.deleteAtom(3, " CA ");
    struct Case {
        const char* angle;
        int indx;
        bool computed;
    } cases[] = {
        {"phi", 0, true}, {"psi", 0, true},   // the next residue's N is there
        {"phi", 1, false}, {"psi", 1, false}, // its own C is missing
        {"phi", 2, false}, {"psi", 2, true},  // the previous C is missing
        {"phi", 3, false}, {"psi", 3, false}, // no CA
    };
    std::string out = printed([&] {
        for (const Case& c : cases) {
            double t = p.getTorsion(c.angle, c.indx);
            if (c.computed) {
                EXPECT_NE(t, 999) << c.angle << c.indx;
                EXPECT_TRUE(std::isfinite(t));
            } else {
                EXPECT_EQ(t, 999) << c.angle << c.indx;
            }
        }
    });
    EXPECT_EQ(out, "");
    // torsion2coord built these from the given -45 and -40, and deleting other atoms does not move
    // them.
    EXPECT_NEAR(p.getTorsion("psi", 0), -45, 1e-9);
    EXPECT_NEAR(p.getTorsion("psi", 2), -40, 1e-9);
}

TEST(Torsions, BadIndexOrNameIsImportant) {
    NoKeyWait noKey;
    Protein p = backbone({{-60, -45}, {-120, 130}});
    struct Case {
        const char* angle;
        int indx;
        std::string msg;
    } cases[] = {
        {"phi", -1, "The given index (-1) is out of range..or the portion is empty (No.AAs= 2)"},
        {"psi", 2, "The given index (2) is out of range..or the portion is empty (No.AAs= 2)"},
        {"omega", 5, "The given index (5) is out of range..or the portion is empty (No.AAs= 2)"},  // index first
        {"PHI", 0, "The name of the torsion angle sent (PHI) is wrong...plz choose phi or psi."},
        {"", 1, "The name of the torsion angle sent () is wrong...plz choose phi or psi."},
    };
    for (const Case& c : cases) {
        NoKeyWait fromZero;  // keys counted from 0 again
        std::string out = printed([&] { EXPECT_EQ(p.getTorsion(c.angle, c.indx), 999); });
        EXPECT_EQ(out, important("getTorsion", c.msg));
        // Each of these reports waits for exactly one key.
        EXPECT_EQ(keysRead(), 1);
    }
    Protein empty;
    NoKeyWait fromZero;  // keys counted from 0 again
    EXPECT_EQ(printed([&] { empty.getTorsion("phi", 0); }),
              important("getTorsion", "The given index (0) is out of range..or the portion is empty (No.AAs= 0)"));
    EXPECT_EQ(keysRead(), 1);
}

// Reference angles computed as for the backbone, with the atoms named in each comment.
TEST(SideChainAngles, RealResiduesAndTheTable) {
    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    struct Case {
        int num, chiNum;
        double expected;
    } cases[] = {
        {382, 1, -166.4373286596},   // ILE N CA CB CG1: "G" finds CG1 first
        {382, 11, -166.4373286596},  // ILE N CA CB CG1
        {382, 12, 69.0050789905},    // ILE N CA CB CG2
        {382, 2, 179.7469934406},    // ILE CA CB CG1 CD1
        {382, 3, 999},               // ILE has two
        {382, 13, 999},              // names no angle
        {393, 2, 165.4798948466},    // LEU CA CB CG CD1: "D" finds CD1
        {393, 22, -72.4043919653},   // LEU CA CB CG CD2
        {381, 3, 179.6900176648},    // LYS CB CG CD CE
        {381, 4, -173.2800787529},   // LYS CG CD CE NZ
        {381, 41, 999},              // LYS, a number past the table
        {422, 3, -166.7848827568},   // ARG CB CG CD NE: "E" finds NE
        {422, 4, -104.0022196883},   // ARG CG CD NE CZ
        {422, 32, 999},              // ARG has no atom named with E2
        {391, 1, -66.1412710770},    // SER N CA CB OG
        {391, 21, 999},              // SER has one
        {414, 3, 132.7070223741},    // MET CB CG SD CE
        {380, 2, 96.4262644814},     // HIS CA CB CG ND1
        {380, 21, 96.4262644814},    // HIS CA CB CG ND1
        {380, 22, -86.8325467188},   // HIS CA CB CG CD2
        {401, 1, -54.3366261015},    // THR N CA CB OG1
        {401, 12, -174.3021197330},  // THR N CA CB CG2
        {447, 1, 999},               // GLY: no CB
        {395, 1, 999},               // ALA: no side-chain torsion
        {395, 11, 999},
        {382, 0, 999},
        {382, -1, 999},
        {382, 10, 999},
        {381, 50, 999},
    };
    std::string out = printed([&] {
        for (const Case& c : cases) {
            int i = a.getAAIndx(c.num);
            ASSERT_NE(i, -1);
            if (c.expected == 999) {
                EXPECT_EQ(a.getChi(i, c.chiNum), 999) << c.num << " " << c.chiNum;
            } else {
                EXPECT_NEAR(a.getChi(i, c.chiNum), c.expected, 1e-7) << c.num << " " << c.chiNum;
            }
        }
    });
    EXPECT_EQ(out, "");

    // An unknown residue letter has no side-chain torsions, with a report.
    int i = a.getAAIndx(393);
    // The letter X is reported as unknown. B is given no angles without a report.
    a.AAs[i].chr1 = 'X';
    EXPECT_EQ(printed([&] { EXPECT_EQ(a.getChi(i, 1), 999); }),
              frame("getNumOfChi", "Unknown character (X) has been reached..no chi angles will be returned"));
    a.AAs[i].chr1 = 'B';
    EXPECT_EQ(printed([&] { EXPECT_EQ(a.getChi(i, 1), 999); }), "");
    // A bad index ends in the marker after the lookups' own reports.
    std::string bad = frame("getAtomIndx", "The given index (189) is out of range..or the portion is empty (No.AAs= 189)");
    EXPECT_EQ(printed([&] { EXPECT_EQ(a.getChi(189, 1), 999); }), bad + bad + bad);
}

TEST(Collisions, FirstPairCutOffAndRefusal) {
    // A carbon of residue 0 and an oxygen of residue 1 at distance d: overlap 1.43 - d.
    struct Case {
        double d;
        bool oxygenFirst;  // the oxygen is residue 1's first atom
        int expected;
    } cases[] = {{1.0, false, 0}, {0.9, false, 1}, {0.9, true, 0}, {0.0, true, 0}, {2.0, false, 0}};
    for (const Case& c : cases) {
        Protein p;
        p.AAs.push_back(residue("GLY", 1, {atom(" C  ", 'C', 0, 0, 0)}));
        Atom far = atom(" N  ", 'N', 50, 50, 50), o = atom(" O  ", 'O', c.d, 0, 0);
        p.AAs.push_back(residue("GLY", 2, c.oxygenFirst ? std::vector<Atom>{o, far} : std::vector<Atom>{far, o}));
        EXPECT_EQ(p.doesCollide(0.5), c.expected) << c.d;
        // A collision records the two residue indices and the two atom indices of the pair.
        if (c.expected == 1) {
            EXPECT_EQ(p.AAsCollide, (std::vector<int>{0, 1}));
            EXPECT_EQ(p.atomsCollide, (std::vector<int>{0, 1}));
        } else {
            EXPECT_TRUE(p.AAsCollide.empty() && p.atomsCollide.empty());
        }
    }

    // Several overlapping pairs: the first by residue, atom, later residue, later atom is recorded.
    Protein p;
    p.AAs.push_back(residue("GLY", 1, {atom(" CA ", 'C', 100, 0, 0), atom(" C  ", 'C', 0, 0, 0)}));
    p.AAs.push_back(residue("GLY", 2, {atom(" N  ", 'N', 50, 50, 50), atom(" CA ", 'C', 40, 0, 0),
                                       atom(" C  ", 'C', 0, 0.5, 0)}));
    p.AAs.push_back(residue("GLY", 3, {atom(" N  ", 'N', 0, 0, 0.1), atom(" CA ", 'C', 0, 0, 0.3)}));
    EXPECT_EQ(p.doesCollide(0.5), 1);
    EXPECT_EQ(p.AAsCollide, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.atomsCollide, (std::vector<int>{1, 2}));

    // Filled lists: refused, even though atoms overlap.
    const std::string refusal =
        ") or a list of collide AAs already computed in AAsCollide and atomsCollide.";
    // The lists still hold the earlier pair, so the call is refused and gives 0, with the report.
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.doesCollide(0.5), 0); }),
              frame("doesCollide", "The portion is empty (No.AAs= 3" + refusal));
    EXPECT_EQ(p.AAsCollide.size(), 2u);
    p.AAsCollide.clear();
    p.atomsCollide.clear();
    EXPECT_EQ(p.doesCollide(0.5), 1);
    Protein empty;
    EXPECT_EQ(printed([&] { EXPECT_EQ(empty.doesCollide(0.5), 0); }),
              frame("doesCollide", "The portion is empty (No.AAs= 0" + refusal));
}

TEST(Collisions, RealChainsDoNotCollide) {
    NoKeyWait noKey;
    for (const char* file : {"1cs4.pdb", "1d3z.pdb"}) {
        Protein p = readQuietly(dataPath(file), "");
        ASSERT_GT(p.numOfAA(), 70);
        EXPECT_EQ(p.doesCollide(0.5), 0) << file;
        // Squeezing the chain onto itself makes it collide.
        p.AAs[5].atoms[1].coord = p.AAs[2].atoms[3].coord;
        EXPECT_EQ(p.doesCollide(0.5), 1) << file;
        EXPECT_EQ(p.AAsCollide, (std::vector<int>{2, 5})) << file;
        EXPECT_EQ(p.atomsCollide, (std::vector<int>{3, 1})) << file;
    }
}

TEST(Collisions, SoftContactPenalty) {
    Protein p;
    struct Case {
        double r1, r2, dist, expected;
    } cases[] = {
        {1, 1, 2, 0},
        {1, 1, 3, 0},
        {1, 1, 1, 10.0},
        {1, 1, 0, 10.0},
        {1, 1, 1.8, (1 - 1.8 / 2) * 57.272},
        {1, 1, 0.8254 * 2, 10.0},  // where the branches meet
        {0.5, 1.5, 1.9, (1 - 1.9 / 2) * 57.272},
    };
    // Past r1 + r2 the penalty is 0. Between 0.8254 (r1 + r2) and r1 + r2 it is (1 - dist / (r1 +
    // r2)) × 57.272, and nearer it is 10. At 1.8 with radii 1 and 1 that gives 0.1 × 57.272 =
    // 5.7272, and just past the join 0.1746 × 57.272 ≈ 9.9997.
    for (const Case& c : cases) EXPECT_EQ(p.VDW(c.r1, c.r2, c.dist), c.expected) << c.dist;
    EXPECT_NEAR(p.VDW(1, 1, 1.8), 5.7272, 1e-12);
    EXPECT_NEAR(p.VDW(1, 1, 2 * 0.8254 + 1e-12), 9.9997, 1e-3);
}

// --- chain editing and rigid moves

TEST(ChainEditing, DeleteResidueShortensRecords) {
    struct Case {
        int indx, start, end;
        const char* printed;
    } cases[] = {
        {5, 2, 7, ""}, {2, 3, 8, ""}, {8, 2, 7, ""}, {9, 2, 8, "0\n"}, {0, 2, 8, "0\n"},
    };
    for (const Case& c : cases) {
        Protein p = sticks(10, 1);
        HelicesSecondaryStructure h;
        h.startIndx = 2;
        h.endIndx = 8;
        h.nAAcur = 7;
        p.hlces.push_back(h);
        SheetsSecondaryStructure s;
        s.startIndx = 2;
        s.endIndx = 8;
        p.sheets.push_back(s);
        EXPECT_EQ(printed([&] { p.deleteAA(c.indx); }), c.printed) << c.indx;
        ASSERT_EQ(p.numOfAA(), 9);
        EXPECT_EQ(p.AAs[c.indx < 9 ? c.indx : 8].num, c.indx < 9 ? c.indx + 2 : 9);  // the later ones moved down
        EXPECT_EQ(p.hlces[0].startIndx, c.start) << c.indx;
        EXPECT_EQ(p.hlces[0].endIndx, c.end) << c.indx;
        EXPECT_EQ(p.hlces[0].nAAcur, 7);
        EXPECT_EQ(p.sheets[0].startIndx, c.start) << c.indx;
        EXPECT_EQ(p.sheets[0].endIndx, c.end) << c.indx;
    }

    // Every record left as it was is named by its position; a one-residue record empties.
    Protein p = sticks(10, 1);
    for (int start : {0, 4, 6}) {
        HelicesSecondaryStructure h;
        h.startIndx = start;
        h.endIndx = start == 4 ? 4 : start + 1;
        p.hlces.push_back(h);
    }
    EXPECT_EQ(printed([&] { p.deleteAA(4); }), "0\n2\n");
    EXPECT_EQ(p.hlces[1].startIndx, 5);
    EXPECT_EQ(p.hlces[1].endIndx, 4);
    EXPECT_EQ(p.hlces[2].startIndx, 6);  // not shifted

    EXPECT_EQ(printed([&] { p.deleteAA(9); }),
              frame("deleteAA", "The given index (9) is out of range..or the portion is empty (No.AAs= 9)"));
    EXPECT_EQ(p.numOfAA(), 9);
}

TEST(ChainEditing, AppendNumbering) {
    Protein portion = sticks(4, 20);
    portion.ID = "PPPP";
    for (AminoAcid& aa : portion.AAs) aa.chain = "Q";
    portion.hlces.push_back(HelicesSecondaryStructure());

    Protein empty;
    // An empty chain takes the portion's ID and chain name and numbers from 1, but takes none of
    // its helices.
    empty.append(portion, 0, 3, 0);
    ASSERT_EQ(empty.numOfAA(), 4);
    EXPECT_EQ(empty.ID, "PPPP");
    EXPECT_TRUE(empty.hlces.empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(empty.AAs[i].num, i + 1);
        EXPECT_EQ(empty.AAs[i].chain, "Q");
        EXPECT_EQ(empty.AAs[i].atoms[0].coord.x, i);
    }

    struct Case {
        int start, end, skip, firstNum, added;
    } cases[] = {{0, 3, 0, 58, 4}, {1, 2, 0, 58, 2}, {0, 0, 3, 61, 1}, {2, 1, 0, 0, 0}, {3, 3, -60, -2, 1}};
    for (const Case& c : cases) {
        Protein p = sticks(2, 56);
        p.ID = "OWN ";
        for (AminoAcid& aa : p.AAs) aa.chain = "B";
        EXPECT_EQ(printed([&] { p.append(portion, c.start, c.end, c.skip); }), "");
        ASSERT_EQ(p.numOfAA(), 2 + c.added);
        EXPECT_EQ(p.ID, "OWN ");
        for (int k = 0; k < c.added; ++k) {
            EXPECT_EQ(p.AAs[2 + k].num, c.firstNum + k);
            EXPECT_EQ(p.AAs[2 + k].chain, "B");
            EXPECT_EQ(p.AAs[2 + k].atoms[0].coord.x, c.start + k);
        }
    }

    struct Refusal {
        int start, end;
        bool emptyPortion;
        const char* range;
    } refusals[] = {{-1, 3, false, "-1-3"}, {0, 4, false, "0-4"}, {0, 0, true, "0-0"}};
    for (const Refusal& r : refusals) {
        Protein p = sticks(2, 56);
        std::string out = printed([&] { p.append(r.emptyPortion ? Protein() : portion, r.start, r.end, 0); });
        EXPECT_EQ(out, frame("append", std::string("The given portion to be appended is empty or the given range (") +
                                           r.range + " is incorrect."));
        EXPECT_EQ(p.numOfAA(), 2);
    }
}

TEST(ChainEditing, HydrogensAtomsAndNames) {
    Protein p = readQuietly(dataPath("1d3z.pdb"), "");
    ASSERT_EQ(p.numOfAA(), 76);
    int hydrogens = 0, heavy = 0;
    std::vector<bool> hadHydrogen;
    for (AminoAcid& aa : p.AAs) {
        bool h = false;
        // Counts hydrogens and heavy atoms, and notes which residues had a hydrogen.
        for (const Atom& a : aa.atoms) (a.type == 'H' ? (h = true, hydrogens) : heavy)++;
        hadHydrogen.push_back(h);
        // Every residue is marked as holding a centre and a gyration, to see which of them
        // removeHAtoms resets.
        aa.whtInCoord = 'S';
        aa.gyration = 2.5;
    }
    ASSERT_GT(hydrogens, 500);
    int r = 10, h = 0;
    while (p.AAs[r].atoms[h].type != 'H') ++h;
    p.AAsCollide = {r, 20};
    p.atomsCollide = {h, 0};
    p.removeHAtoms();
    int left = 0;
    for (int i = 0; i < p.numOfAA(); ++i) {
        for (const Atom& a : p.AAs[i].atoms) EXPECT_NE(a.type, 'H');
        left += p.numOfAtoms(i);
        // Only residues that lost a hydrogen have their centre and gyration reset.
        EXPECT_EQ(p.AAs[i].whtInCoord, hadHydrogen[i] ? 'N' : 'S');
        EXPECT_EQ(p.AAs[i].gyration, hadHydrogen[i] ? 0 : 2.5);
    }
    EXPECT_EQ(left, heavy);
    EXPECT_EQ(p.AAs[r].atoms[0].name, " N  ");  // order kept
    EXPECT_TRUE(p.AAsCollide.empty() && p.atomsCollide.empty());

    // No hydrogen: nothing changes, not even the flags; a pair of heavy atoms stays recorded,
    // and so does a stale pair that names atoms no longer there.
    for (AminoAcid& aa : p.AAs) aa.whtInCoord = 'S';
    for (const std::vector<int>& atoms : {std::vector<int>{0, 1}, std::vector<int>{500, 1}, std::vector<int>{0}}) {
        p.AAsCollide = {r, 20};
        p.atomsCollide = atoms;
        p.removeHAtoms();
        EXPECT_EQ(p.AAsCollide, (std::vector<int>{r, 20}));
        EXPECT_EQ(p.atomsCollide, atoms);
        EXPECT_EQ(p.AAs[r].whtInCoord, 'S');
    }

    // deleteAtom resets the centre only when the atom took part in it.
    struct Case {
        const char* name;
        char before, after;
        double gyrationAfter;
        int removed;
    } cases[] = {{" CB ", 'S', 'N', 0, 1}, {" CB ", 'B', 'B', 2.5, 1}, {" CA ", 'A', 'N', 2.5, 1},
                 {" CA ", 'S', 'S', 2.5, 1}, {" XX ", 'S', 'S', 2.5, 0},  {"CD", 'S', 'N', 0, 1}};
    int leu = 7;  // LEU 8
    ASSERT_EQ(p.AAs[leu].chr3, "LEU");
    for (const Case& c : cases) {
        Protein q = p;
        q.AAs[leu].whtInCoord = c.before;
        q.AAs[leu].gyration = 2.5;
        EXPECT_EQ(printed([&] { q.deleteAtom(leu, c.name); }), "");
        EXPECT_EQ(q.numOfAtoms(leu), p.numOfAtoms(leu) - c.removed) << c.name;
        EXPECT_EQ(q.AAs[leu].whtInCoord, c.after) << c.name << c.before;
        EXPECT_EQ(q.AAs[leu].gyration, c.gyrationAfter) << c.name << c.before;
    }
    Protein q = p;
    q.deleteAtom(leu, "CD");  // the first match only
    EXPECT_EQ(q.getAtomIndx(leu, " CD1"), -1);
    EXPECT_NE(q.getAtomIndx(leu, " CD2"), -1);

    // renameAA sets the three-letter name and derives the one-letter code; an unknown name gives X
    // after a report.
    p.renameAA(leu, "TRP");
    EXPECT_EQ(p.AAs[leu].chr3, "TRP");
    EXPECT_EQ(p.AAs[leu].chr1, 'W');
    EXPECT_EQ(printed([&] { p.renameAA(leu, "ABC"); }),
              frame("Chr3toChr1", "Unknown character (X) has been returned for AA (ABC ).."));
    EXPECT_EQ(p.AAs[leu].chr1, 'X');
    const std::string bad = "The given index (76) is out of range..or the portion is empty (No.AAs= 76)";
    EXPECT_EQ(printed([&] { p.renameAA(76, "GLY"); }), frame("renameAA", bad));
    EXPECT_EQ(printed([&] { p.deleteAtom(76, " CA "); }), frame("deleteAtom", bad));
}

TEST(ChainEditing, CopyBackboneRemapsHelices) {
    Protein p;
    p.ID = "ORIG";
    p.header = {"HEADER    ORIGINAL"};
    for (int i = 0; i < 13; ++i) {
        p.AAs.push_back(residue("SER", 100 + i,
                                {atom(" N  ", 'N', i, 0, 0), atom(" CA ", 'C', i, 1, 0), atom(" CB ", 'C', i, 2, 0, true),
                                 atom(" OG ", 'O', i, 3, 0, true), atom(" C  ", 'C', i, 4, 0), atom(" O  ", 'O', i, 5, 0)},
                                'S'));
        p.AAs.back().whtInCoord = 'S';
        p.AAs.back().gyration = 1.5;
        p.AAs.back().SStype = 'H';
    }
    int records[][2] = {{1, 10}, {5, 12}, {0, 2}, {4, 6}, {0, 5}, {8, 12}, {3, 7}};
    for (auto& r : records) {
        HelicesSecondaryStructure h;
        h.startIndx = r[0];
        h.endIndx = r[1];
        h.serialNum = r[0] * 100 + r[1];
        h.nAA = 77;
        p.hlces.push_back(h);
    }
    SheetsSecondaryStructure s;
    s.startIndx = 9;
    s.endIndx = 12;
    p.sheets.push_back(s);

    Protein q;
    q.AAsCollide = {1, 2};
    q.atomsCollide = {0, 0};
    // The target starts with collision lists, which are cleared; it takes the source's ID and
    // header.
    copyBBone(p, 3, 7, q);
    struct Expected {
        int serial, start, end;
    } expected[] = {{110, 0, 4}, {512, 2, 4}, {406, 1, 3}, {5, 0, 2}, {307, 0, 4}};
    ASSERT_EQ(q.hlces.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(q.hlces[k].serialNum, expected[k].serial);
        EXPECT_EQ(q.hlces[k].startIndx, expected[k].start) << expected[k].serial;
        EXPECT_EQ(q.hlces[k].endIndx, expected[k].end) << expected[k].serial;
        EXPECT_EQ(q.hlces[k].nAAcur, expected[k].end - expected[k].start + 1);
        EXPECT_EQ(q.hlces[k].nAA, 77);
    }
    ASSERT_EQ(q.sheets.size(), 1u);
    EXPECT_EQ(q.sheets[0].startIndx, 9);  // strands keep their indices into the original
    EXPECT_EQ(q.ID, "ORIG");
    EXPECT_EQ(q.header, p.header);
    EXPECT_TRUE(q.AAsCollide.empty() && q.atomsCollide.empty());
    ASSERT_EQ(q.numOfAA(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(names(q.AAs[i]), (std::vector<std::string>{" N  ", " CA ", " C  ", " O  "}));
        EXPECT_EQ(q.AAs[i].num, 103 + i);
        EXPECT_EQ(q.AAs[i].atoms[0].coord.x, 3 + i);
        EXPECT_EQ(q.AAs[i].whtInCoord, 'N');
        EXPECT_EQ(q.AAs[i].gyration, 0);
        // Copied residues keep their SS mark but lose the side chain, the centre and the gyration.
        EXPECT_EQ(q.AAs[i].SStype, 'H');
    }

    // A portion that already holds residues keeps them as they are.
    Protein r;
    r.AAs.push_back(p.AAs[0]);
    copyBBone(p, 12, 12, r);
    ASSERT_EQ(r.numOfAA(), 2);
    EXPECT_EQ(r.numOfAtoms(0), 6);
    EXPECT_EQ(r.numOfAtoms(1), 4);
    EXPECT_EQ(r.AAs[0].whtInCoord, 'S');

    for (auto range : {std::make_pair(-1, 3), std::make_pair(3, 13)}) {
        Protein t;
        std::string out = printed([&] { copyBBone(p, range.first, range.second, t); });
        EXPECT_EQ(out, frame("copyBBone", "The given range (" + toString(range.first) + "-" + toString(range.second) +
                                              ") is out of range..or the portion is empty (No.AAs= 13)"));
        EXPECT_EQ(t.ID, "Unknown");
        EXPECT_EQ(t.numOfAA(), 0);
    }
}

TEST(RigidMoves, TranslateByVectorAndByRises) {
    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    Protein b = a;
    for (AminoAcid& aa : b.AAs) {
        aa.whtInCoord = 'B';
        aa.gyration = 3;
        aa.gyCoord = point(1, 1, 1);
    }
    // Every atom moves by the vector, and every centre and gyration is reset.
    b.translateBy(point(1.5, -2.25, 0.125));
    for (int i = 0; i < a.numOfAA(); ++i) {
        for (std::size_t k = 0; k < a.AAs[i].atoms.size(); ++k) {
            EXPECT_EQ(b.AAs[i].atoms[k].coord.x, a.AAs[i].atoms[k].coord.x + 1.5);
            EXPECT_EQ(b.AAs[i].atoms[k].coord.y, a.AAs[i].atoms[k].coord.y + -2.25);
            EXPECT_EQ(b.AAs[i].atoms[k].coord.z, a.AAs[i].atoms[k].coord.z + 0.125);
        }
        EXPECT_EQ(b.AAs[i].whtInCoord, 'N');
        EXPECT_EQ(b.AAs[i].gyration, 0);
        EXPECT_EQ(b.AAs[i].gyCoord.x, 0);
    }

    // A straight chain with CAs 1.5 Å apart along one axis: n rises move it n × 1.5 Å back.
    struct Case {
        int axis, n, rises;
        double shift;
    } cases[] = {{0, 6, 2, -3}, {0, 6, -1, 1.5}, {0, 2, 1, -1.5}, {0, 3, 4, -6}, {1, 6, 2, -3}, {2, 5, 3, -4.5}};
    for (const Case& c : cases) {
        Protein p;
        for (int i = 0; i < c.n; ++i) {
            double v[3] = {5, -7, 2};
            v[c.axis] += 1.5 * i;
            p.AAs.push_back(residue("ALA", i + 1, {atom(" N  ", 'N', v[0] + 0.4, v[1] + 0.3, v[2] - 0.2),
                                                   atom(" CA ", 'C', v[0], v[1], v[2])}));
        }
        Protein before = p;
        // Along this straight chain each rise is the 1.5 Å CA spacing, and a positive count moves
        // the atoms toward the first residue.
        EXPECT_EQ(printed([&] { p.translateBy(c.rises); }), "");
        for (int i = 0; i < c.n; ++i)
            for (int k = 0; k < 2; ++k) {
                const Coordinate &o = before.AAs[i].atoms[k].coord, &m = p.AAs[i].atoms[k].coord;
                EXPECT_NEAR(m.x - o.x, c.axis == 0 ? c.shift : 0, 1e-12) << c.axis << " " << c.rises;
                EXPECT_NEAR(m.y - o.y, c.axis == 1 ? c.shift : 0, 1e-12) << c.axis << " " << c.rises;
                EXPECT_NEAR(m.z - o.z, c.axis == 2 ? c.shift : 0, 1e-12) << c.axis << " " << c.rises;
            }
    }

    // Nothing to do, too short, or no axis at all (both ends on one point).
    Protein p = sticks(3, 1);
    Protein before = p;
    EXPECT_EQ(printed([&] { p.translateBy(0); }), "");
    EXPECT_TRUE(sameAtoms(p.AAs[2], before.AAs[2]));
    Protein one = sticks(1, 1);
    EXPECT_EQ(printed([&] { one.translateBy(2); }),
              frame("translateBy", "The size of the portion (1) should be greater or equal 2 AA's..."));
    EXPECT_EQ(one.AAs[0].atoms[0].coord.x, 0);
    Protein folded = sticks(2, 1);
    folded.AAs[1].atoms[0].coord = folded.AAs[0].atoms[0].coord;
    EXPECT_EQ(printed([&] { folded.translateBy(1); }),
              frame("translateBy", "The axis of the portion is not defined (its two ends coincide)..nothing is moved"));
    // The refusal leaves every coordinate finite.
    EXPECT_TRUE(finiteChain(folded));
}

TEST(RigidMoves, OverlapLine) {
    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    std::vector<Coordinate> original = atomsOf(a, 0, 30);
    Coordinate atom1 = at(a, 10, " CA "), atom2 = at(a, 20, " CA ");
    Coordinate p3 = point(1, 2, 3), p4 = point(4, -2, 8);
    // overlapLine moves the chain as one body, so that atom1 lands on p3 and the direction from
    // atom1 to atom2 points from p3 toward p4.
    a.overlapLine(atom1, atom2, p3, p4);
    Coordinate m1 = at(a, 10, " CA "), m2 = at(a, 20, " CA ");
    EXPECT_NEAR(getDistance(m1, p3), 0, 1e-12);
    Vectors moved(m1, m2), wanted(p3, p4);
    EXPECT_NEAR(moved.unit().getDistance(wanted.unit()), 0, 1e-12);
    EXPECT_LT(distortion(original, atomsOf(a, 0, 30)), 1e-12);
    // Every centre is reset.
    for (const AminoAcid& aa : a.AAs) EXPECT_EQ(aa.whtInCoord, 'N');

    // Parallel directions: the same one needs a shift only, the opposite one a half-turn. The
    // last two are parallel up to rounding, with a cross product of exactly zero: a cosine just
    // below 1, and one just above it.
    struct Case {
        Coordinate atom2, p3, p4, atom2After;
    } cases[] = {
        {point(2, 0, 0), point(10, 3, 3), point(15, 3, 3), point(12, 3, 3)},
        {point(2, 0, 0), point(10, 3, 3), point(5, 3, 3), point(8, 3, 3)},
        {point(1.1, 0.7, 0.2), point(0, 0, 0), point(0.55, 0.35, 0.1), point(1.1, 0.7, 0.2)},
        {point(-0.44, 0.55, 2.32), point(0, 0, 0), point(-0.88, 1.1, 4.64), point(-0.44, 0.55, 2.32)},
    };
    for (const Case& c : cases) {
        Protein p;
        p.AAs.push_back(residue("GLY", 1, {atom(" N  ", 'N', 0, 0, 0), atom(" CA ", 'C', c.atom2.x, c.atom2.y, c.atom2.z),
                                           atom(" C  ", 'C', c.atom2.x, c.atom2.y + 1, c.atom2.z)}));
        EXPECT_EQ(printed([&] { p.overlapLine(point(0, 0, 0), c.atom2, c.p3, c.p4); }), "");
        ASSERT_TRUE(finiteChain(p));
        EXPECT_NEAR(getDistance(p.AAs[0].atoms[0].coord, c.p3), 0, 1e-12);
        EXPECT_NEAR(getDistance(p.AAs[0].atoms[1].coord, c.atom2After), 0, 1e-12);
        EXPECT_NEAR(getDistance(p.AAs[0].atoms[1].coord, p.AAs[0].atoms[2].coord), 1, 1e-12);
    }

    // Points that define no direction: refused before anything moves.
    for (int which = 0; which < 2; ++which) {
        Protein p = sticks(3, 1);
        std::string out = printed([&] {
            if (which == 0) p.overlapLine(point(1, 0, 0), point(1, 0, 0), point(5, 5, 5), point(6, 5, 5));
            else p.overlapLine(point(0, 0, 0), point(1, 0, 0), point(5, 5, 5), point(5, 5, 5));
        });
        EXPECT_EQ(out, frame("overlapLine",
                             "The points given define no direction (atom1Coord = atom2Coord or p3 = p4)..nothing is moved"));
        EXPECT_EQ(p.AAs[1].atoms[0].coord.x, 1);
        EXPECT_EQ(p.AAs[1].atoms[0].coord.y, 0);
    }
}

TEST(RigidMoves, RotateLowersTheTorsionOnTheCTerminalSide) {
    // The convention itself: 90 degrees about +z takes (1, 0, 0) to (0, -1, 0).
    Protein unit;
    unit.AAs.push_back(residue("GLY", 1, {atom(" CA ", 'C', 1, 0, 0)}));
    unit.rotate(0, 0, 0, point(0, 0, 0), point(0, 0, 1), 90);
    EXPECT_NEAR(unit.AAs[0].atoms[0].coord.x, 0, 1e-15);
    EXPECT_NEAR(unit.AAs[0].atoms[0].coord.y, -1, 1e-15);

    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    for (AminoAcid& aa : a.AAs) aa.whtInCoord = 'B', aa.gyration = 1;
    int n = a.numOfAA(), r = 50;
    struct Case {
        const char* angle;
        const char* from;
        const char* to;  // the bond turned about, in residue r
        double theta;
    } cases[] = {{"psi", " CA ", " C  ", 30}, {"psi", " CA ", " C  ", -170}, {"phi", " N  ", " CA ", 45},
                 {"phi", " N  ", " CA ", 200}};
    for (const Case& c : cases) {
        Protein p = a;
        int k = p.getAtomIndx(r, c.to);
        double before = p.getTorsion(c.angle, r);
        double otherBefore = p.getTorsion(std::string(c.angle) == "psi" ? "phi" : "psi", r);
        std::vector<Coordinate> moving = atomsOf(p, r + 1, n - 1), fixed = atomsOf(p, 0, r - 1);
        // The turned part starts at atom k + 1 of residue r, the atom after the bond's far end,
        // and runs to the chain's end; the angle falls by theta.
        p.rotate(r, n - 1, k + 1, at(p, r, c.from), at(p, r, c.to), c.theta);
        EXPECT_NEAR(wrapped(p.getTorsion(c.angle, r) - (before - c.theta)), 0, 1e-9) << c.angle << c.theta;
        EXPECT_NEAR(p.getTorsion(std::string(c.angle) == "psi" ? "phi" : "psi", r), otherBefore, 1e-9);
        // The N-terminal side stays to the bit, the C-terminal side moves as one body.
        for (int i = 0; i < r; ++i) EXPECT_TRUE(sameAtoms(p.AAs[i], a.AAs[i])) << i;
        for (int j = 0; j <= k; ++j) {
            EXPECT_EQ(p.AAs[r].atoms[j].coord.x, a.AAs[r].atoms[j].coord.x);
            EXPECT_EQ(p.AAs[r].atoms[j].coord.z, a.AAs[r].atoms[j].coord.z);
        }
        EXPECT_GT(getDistance(p.AAs[r + 1].atoms[0].coord, a.AAs[r + 1].atoms[0].coord), 0.1);
        EXPECT_LT(distortion(moving, atomsOf(p, r + 1, n - 1)), 1e-9);
        EXPECT_LT(distortion(fixed, atomsOf(p, 0, r - 1)), 1e-12);
        // Residue r keeps its centre and gyration although its later atoms move, while the
        // residues after it are reset.
        EXPECT_EQ(p.AAs[r].whtInCoord, 'B');
        EXPECT_EQ(p.AAs[r].gyration, 1);
        EXPECT_EQ(p.AAs[r + 1].whtInCoord, 'N');
        EXPECT_EQ(p.AAs[n - 1].gyration, 0);
    }

    // endAAIndx bounds the moving part; at or below startAAIndx only that residue's atoms turn.
    Protein p = a;
    p.rotate(r, r + 3, 0, point(0, 0, 0), point(1, 1, 1), 10);
    EXPECT_FALSE(sameAtoms(p.AAs[r + 3], a.AAs[r + 3]));
    EXPECT_TRUE(sameAtoms(p.AAs[r + 4], a.AAs[r + 4]));
    p = a;
    // With end 0 below start r only residue r turns, from its atom 2 on.
    p.rotate(r, 0, 2, point(0, 0, 0), point(1, 1, 1), 10);
    EXPECT_EQ(p.AAs[r].atoms[1].coord.x, a.AAs[r].atoms[1].coord.x);
    EXPECT_NE(p.AAs[r].atoms[2].coord.x, a.AAs[r].atoms[2].coord.x);
    EXPECT_TRUE(sameAtoms(p.AAs[r + 1], a.AAs[r + 1]));
}

TEST(RigidMoves, RotateRefusalsAndDegenerateAxes) {
    Protein p = backbone({{-60, -45}, {-120, 130}, {-65, -40}});
    Protein before = p;
    auto unchanged = [&] {
        for (int i = 0; i < 3; ++i)
            if (!sameAtoms(p.AAs[i], before.AAs[i])) return false;
        return true;
    };
    Coordinate o = point(0, 0, 0), z = point(0, 0, 1);
    struct Case {
        int start, end, atom;
        Coordinate p2;
        double angle;
        std::string out;
    } cases[] = {
        {-1, 2, 0, z, 10,
         frame("numOfAtoms", "The given index (-1) is out of range..or the portion is empty (no.AAs= 3)") +
             frame("rotate", "The given index (0) is out of range..or the portion is empty (No.AAs= 3)")},
        {0, 3, 0, z, 10, frame("rotate", "The given index (0) is out of range..or the portion is empty (No.AAs= 3)")},
        {1, 2, 4, z, 10, frame("rotate", "The given index (4) is out of range..or the portion is empty (No.AAs= 3)")},
        {1, 2, -1, z, 10, frame("rotate", "The given index (-1) is out of range..or the portion is empty (No.AAs= 3)")},
        {0, 2, 0, z, 0, ""},
        {0, 2, 0, o, 0, ""},
        {0, 2, 0, o, 10,
         frame("rotate",
               "The rotation axis given is not defined (p1 = p2) or the angle is not a number..nothing is rotated")},
        {0, 2, 0, z, std::nan(""),
         frame("rotate",
               "The rotation axis given is not defined (p1 = p2) or the angle is not a number..nothing is rotated")},
    };
    // Bad indices, a zero-length axis with a nonzero angle, and a NaN angle are reported and move
    // nothing. A zero angle is accepted silently, even with a zero-length axis.
    for (const Case& c : cases) {
        std::string out = printed([&] { p.rotate(c.start, c.end, c.atom, o, c.p2, c.angle); });
        EXPECT_EQ(out, c.out) << c.start << " " << c.atom;
        EXPECT_TRUE(unchanged());
    }
}

TEST(RigidMoves, RotateSideChain) {
    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    int leu = a.getAAIndx(393);
    ASSERT_EQ(names(a.AAs[leu]), (std::vector<std::string>{" N  ", " CA ", " CB ", " CG ", " CD1", " CD2", " C  ", " O  "}));
    struct Case {
        char before, after;
    } cases[] = {{'S', 'N'}, {'B', 'B'}, {'A', 'A'}};
    for (const Case& c : cases) {
        Protein p = a;
        p.AAs[leu].whtInCoord = c.before;
        p.AAs[leu].gyration = 4;
        double chi1 = p.getChi(leu, 1), chi2 = p.getChi(leu, 2);
        // Turning from atom 3, CG, about CA-CB lowers chi 1 by 25. chi 2 lies within the turned
        // part and keeps its value.
        p.rotateSideChain(leu, 3, at(p, leu, " CA "), at(p, leu, " CB "), 25);
        EXPECT_NEAR(wrapped(p.getChi(leu, 1) - (chi1 - 25)), 0, 1e-9);
        EXPECT_NEAR(p.getChi(leu, 2), chi2, 1e-9);
        // N, CA, CB, C and O stay where they were.
        for (int k : {0, 1, 2, 6, 7}) EXPECT_EQ(p.AAs[leu].atoms[k].coord.y, a.AAs[leu].atoms[k].coord.y) << k;
        EXPECT_TRUE(sameAtoms(p.AAs[leu + 1], a.AAs[leu + 1]));
        EXPECT_EQ(p.AAs[leu].whtInCoord, c.after);
        // Only a side-chain centre is reset, but the gyration is always reset.
        EXPECT_EQ(p.AAs[leu].gyration, 0);
    }

    // Without a C nothing turns, though the flags are reset all the same.
    Protein p = a;
    p.deleteAtom(leu, " C  ");
    p.AAs[leu].whtInCoord = 'S';
    p.AAs[leu].gyration = 4;
    p.rotateSideChain(leu, 3, at(p, leu, " CA "), at(p, leu, " CB "), 25);
    EXPECT_EQ(p.AAs[leu].atoms[4].coord.x, a.AAs[leu].atoms[4].coord.x);
    EXPECT_EQ(p.AAs[leu].whtInCoord, 'N');
    EXPECT_EQ(p.AAs[leu].gyration, 0);

    struct Refusal {
        int indx, atomIndx;
    } refusals[] = {{-1, 0}, {189, 0}, {leu, -1}, {leu, 8}};
    for (const Refusal& r : refusals) {
        Protein q = a;
        std::string out = printed([&] { q.rotateSideChain(r.indx, r.atomIndx, point(0, 0, 0), point(0, 0, 1), 25); });
        EXPECT_EQ(out, frame("rotateSideChain", "AAindx given (" + toString(r.indx) + ") is out of range..or atomIndx (" +
                                                    toString(r.atomIndx) + ") is out of range"));
        EXPECT_TRUE(sameAtoms(q.AAs[leu], a.AAs[leu]));
    }
    Protein q = a;
    EXPECT_EQ(printed([&] { q.rotateSideChain(leu, 3, point(1, 1, 1), point(1, 1, 1), 25); }),
              frame("rotateSideChain",
                    "The rotation axis given is not defined (p1 = p2) or the angle is not a number..nothing is rotated"));
    EXPECT_TRUE(sameAtoms(q.AAs[leu], a.AAs[leu]));
}

TEST(BackboneRebuild, FromTorsions) {
    const double phis[] = {-57, -139, 60, -65, -120}, psis[] = {-47, 135, 40, 150, 10};
    Protein p;
    p.ID = "KEEP";
    for (int i = 0; i < 5; ++i) {
        p.AAs.push_back(residue("ALA", 10 + i, {atom(" N  ", 'N', 9, 9, 9), atom(" CB ", 'C', 9, 9, 9, true)}, 'A'));
        p.AAs.back().angles.phi = phis[i];
        p.AAs.back().angles.psi = psis[i];
        p.AAs.back().SStype = 'H';
        p.AAs.back().whtInCoord = 'S';
    }
    p.hlces.push_back(HelicesSecondaryStructure());
    p.sheets.push_back(SheetsSecondaryStructure());
    p.AAsCollide = {0, 1};

    Protein unset = p;
    unset.AAs[2].angles.psi = 999;
    // An unset torsion, 999, refuses the rebuild with a report and leaves the chain as it was.
    EXPECT_EQ(printed([&] { unset.torsion2coord(); }),
              frame("torsion2coord", "Torsion angles of the protein could not be converted to xyz if they are not set "
                                     "for AA (ALA12) they are not set..."));
    EXPECT_EQ(unset.AAs[0].chr3, "ALA");
    EXPECT_EQ(unset.hlces.size(), 1u);

    p.torsion2coord();
    ASSERT_EQ(p.numOfAA(), 5);
    int atoms = 0;
    // Every residue becomes a glycine N, CA, C, O in chain A numbered from 1, with its SS mark and
    // centre reset and its torsions cleared to 999.
    for (int i = 0; i < 5; ++i) {
        const AminoAcid& aa = p.AAs[i];
        atoms += p.numOfAtoms(i);
        EXPECT_EQ(names(aa), (std::vector<std::string>{" N  ", " CA ", " C  ", " O  "}));
        EXPECT_EQ(aa.atoms[3].type, 'O');
        EXPECT_EQ(aa.chr3, "GLY");
        EXPECT_EQ(aa.chr1, 'G');
        EXPECT_EQ(aa.chain, "A");
        EXPECT_EQ(aa.num, i + 1);
        EXPECT_EQ(aa.SStype, 'L');
        EXPECT_EQ(aa.whtInCoord, 'N');
        EXPECT_EQ(aa.angles.phi, 999);
        // The first residue's phi and the last one's psi have no neighbour and are not compared.
        if (i > 0) {
            EXPECT_NEAR(p.getTorsion("phi", i), phis[i], 1e-9) << i;
        }
        if (i < 4) {
            EXPECT_NEAR(p.getTorsion("psi", i), psis[i], 1e-9) << i;
        }
    }
    EXPECT_EQ(atoms, 20);
    EXPECT_EQ(at(p, 4, " C  ").x, 0);
    EXPECT_EQ(at(p, 4, " C  ").z, 0);
    // The records are dropped, but the ID and the collision lists stay.
    EXPECT_TRUE(p.hlces.empty() && p.sheets.empty());
    EXPECT_EQ(p.ID, "KEEP");
    EXPECT_EQ(p.AAsCollide.size(), 2u);

    // An empty chain is left alone, records and all, without a report.
    Protein empty;
    empty.hlces.push_back(HelicesSecondaryStructure());
    EXPECT_EQ(printed([&] { empty.torsion2coord(); }), "");
    EXPECT_EQ(empty.hlces.size(), 1u);
}

// --- joining chains

namespace {

// Torsions for the target chain and for the portion; each pair differs, so a test can tell whose
// angles a joined residue took.
const std::vector<std::pair<double, double>> kChainTorsions = {{-57, -47}, {-60, -40}, {-139, 135}, {-70, 150}, {-65, -42}};
const std::vector<std::pair<double, double>> kPortionTorsions = {{-80, 160}, {-120, 125}, {60, 35}, {-75, -30}};

// The target chain, in chain C and moved off the place torsion2coord gave it, numbered from first.
Protein movedChain(int first = 1) {
    Protein a = backbone(kChainTorsions, first);
    displace(a, point(1, 2, -0.5), 37, point(4, -3, 11));
    for (AminoAcid& aa : a.AAs) aa.chain = "C";
    return a;
}

Protein movedPortion() {
    Protein p = backbone(kPortionTorsions, 1);
    displace(p, point(-1, 0.5, 2), 121, point(-8, 2, 5));
    return p;
}

// The peptide torsion CA-C-N-CA across the bond from residue i to i + 1.
double omega(const Protein& p, int i) {
    return getTorsionAngle(at(p, i, " CA "), at(p, i, " C  "), at(p, i + 1, " N  "), at(p, i + 1, " CA "));
}

}  // namespace

TEST(JoiningChains, ConnectAtTheEnd) {
    Protein a = movedChain();
    a.AAs[4].atoms.push_back(atom(" OXT", 'O', 0, 0, 0));
    a.AAs[4].whtInCoord = 'B';
    Protein p = movedPortion();
    Protein original = a;
    // Joining at the end lays the portion's first residue over the chain's last, so three of the
    // four portion residues are added, and the chain's last residue takes the portion's first psi.
    a.connect(p, 'E');
    ASSERT_EQ(a.numOfAA(), 8);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(a.AAs[i].num, i + 1);
        EXPECT_EQ(a.AAs[i].chain, "C");
    }
    // A 1.32 Å peptide bond and a trans omega of 180 degrees at the join.
    EXPECT_NEAR(getDistance(at(a, 4, " C  "), at(a, 5, " N  ")), 1.32, 1e-9);
    EXPECT_NEAR(std::fabs(omega(a, 4)), 180, 1e-6);
    EXPECT_NEAR(a.getTorsion("psi", 4), kPortionTorsions[0].second, 1e-6);
    EXPECT_NEAR(a.getTorsion("phi", 5), kPortionTorsions[1].first, 1e-6);
    double nCaCO = getTorsionAngle(at(a, 4, " N  "), at(a, 4, " CA "), at(a, 4, " C  "), at(a, 4, " O  "));
    // O stands opposite the next N: N-CA-C-O equals psi + 180.
    EXPECT_NEAR(wrapped(nCaCO - (kPortionTorsions[0].second + 180)), 0, 1e-6);
    // The chain's own atoms stay; of its last residue only O moved and OXT went.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameAtoms(a.AAs[i], original.AAs[i]));
    EXPECT_EQ(names(a.AAs[4]), (std::vector<std::string>{" N  ", " CA ", " C  ", " O  "}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.AAs[4].atoms[k].coord.y, original.AAs[4].atoms[k].coord.y);
    EXPECT_GT(getDistance(a.AAs[4].atoms[3].coord, original.AAs[4].atoms[3].coord), 0.1);
    EXPECT_EQ(a.AAs[4].whtInCoord, 'N');
    // The added residues are the portion's, moved as one body.
    EXPECT_LT(distortion(atomsOf(p, 1, 3), atomsOf(a, 5, 7)), 1e-9);
}

TEST(JoiningChains, ConnectAtTheStart) {
    for (int first : {10, 1}) {
        Protein a = movedChain(first);
        HelicesSecondaryStructure h;
        h.startIndx = 0;
        h.endIndx = 2;
        a.hlces.push_back(h);
        Protein p = movedPortion();
        Protein original = a;
        a.connect(p, 'S');
        ASSERT_EQ(a.numOfAA(), 8);
        for (int i = 0; i < 8; ++i) {
            // Added residues count down from the chain's first number, from 10 to 7. From 1 they
            // would reach -2, so the whole chain is numbered from 1 instead.
            EXPECT_EQ(a.AAs[i].num, first == 10 ? 7 + i : 1 + i);
            EXPECT_EQ(a.AAs[i].chain, "C");
        }
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(sameAtoms(a.AAs[3 + i], original.AAs[i])) << i;
        EXPECT_NEAR(getDistance(at(a, 2, " C  "), at(a, 3, " N  ")), 1.32, 1e-9);
        EXPECT_NEAR(std::fabs(omega(a, 2)), 180, 1e-6);
        EXPECT_NEAR(a.getTorsion("psi", 2), kPortionTorsions[2].second, 1e-6);
        EXPECT_NEAR(a.getTorsion("phi", 3), kPortionTorsions[3].first, 1e-6);
        // The added residues are portion residues 0 to 2, moved as one body.
        EXPECT_LT(distortion(atomsOf(p, 0, 2), atomsOf(a, 0, 2)), 1e-9);
        EXPECT_EQ(a.hlces[0].startIndx, 0);  // records keep their indices
        EXPECT_EQ(a.hlces[0].endIndx, 2);
    }
}

TEST(JoiningChains, ConcatAtBothEnds) {
    Protein a = movedChain();
    Protein p = movedPortion();
    Protein original = a;
    // concat adds every portion residue after the last one, setting the join's psi and phi to the
    // values given and omega to 178.
    a.concat(p, 'E', -65, 140);
    ASSERT_EQ(a.numOfAA(), 9);
    for (int i = 5; i < 9; ++i) EXPECT_EQ(a.AAs[i].num, i + 1);
    EXPECT_NEAR(omega(a, 4), 178, 1e-6);
    EXPECT_NEAR(a.getTorsion("psi", 4), 140, 1e-6);
    EXPECT_NEAR(a.getTorsion("phi", 5), -65, 1e-6);
    EXPECT_NEAR(getDistance(at(a, 4, " C  "), at(a, 5, " N  ")), 1.32, 1e-9);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameAtoms(a.AAs[i], original.AAs[i]));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(getDistance(a.AAs[4].atoms[k].coord, original.AAs[4].atoms[k].coord), 0, 1e-12);
    // The O turned with psi: still in the new peptide plane, opposite the new N.
    double nCaCO = getTorsionAngle(at(a, 4, " N  "), at(a, 4, " CA "), at(a, 4, " C  "), at(a, 4, " O  "));
    EXPECT_NEAR(wrapped(nCaCO - (140 + 180)), 0, 1e-6);
    EXPECT_LT(distortion(atomsOf(p, 1, 3), atomsOf(a, 6, 8)), 1e-9);  // after the phi bond: one body

    Protein b = movedChain();
    HelicesSecondaryStructure h;
    h.startIndx = 1;
    h.endIndx = 3;
    b.hlces.push_back(h);
    b.concat(p, 'S', -65, 140);
    ASSERT_EQ(b.numOfAA(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b.AAs[i].num, i + 1);  // -3..0 and on: renumbered
    EXPECT_NEAR(omega(b, 3), 178, 1e-6);
    EXPECT_NEAR(b.getTorsion("psi", 3), 140, 1e-6);
    EXPECT_NEAR(b.getTorsion("phi", 4), -65, 1e-6);
    EXPECT_NEAR(getDistance(at(b, 3, " C  "), at(b, 4, " N  ")), 1.32, 1e-9);
    EXPECT_EQ(b.numOfAtoms(4), 4);  // no O taken over, nothing removed
    EXPECT_LT(distortion(atomsOf(p, 0, 2), atomsOf(b, 0, 2)), 1e-9);
    // The chain's own residues move as one body behind the four added.
    EXPECT_LT(distortion(atomsOf(original, 1, 4), atomsOf(b, 5, 8)), 1e-9);
    EXPECT_EQ(b.hlces[0].startIndx, 1);
}

// When the origin lies on the target's N-CA line the superposition measures its turn from another
// reference point, with the same result.
TEST(JoiningChains, ReferencePointOnTheBondLine) {
    Protein a = movedChain();
    Coordinate n = at(a, 4, " N  ");
    // The chain's last N now lies at the origin, on the N-CA line of the residue being joined.
    a.translateBy(point(-n.x, -n.y, -n.z));
    Protein p = movedPortion();
    std::string out = printed([&] { a.connect(p, 'E'); });
    EXPECT_EQ(out, "");
    ASSERT_EQ(a.numOfAA(), 8);
    ASSERT_TRUE(finiteChain(a));
    EXPECT_NEAR(getDistance(at(a, 4, " C  "), at(a, 5, " N  ")), 1.32, 1e-9);
    EXPECT_NEAR(a.getTorsion("psi", 4), kPortionTorsions[0].second, 1e-6);
    EXPECT_NEAR(a.getTorsion("phi", 5), kPortionTorsions[1].first, 1e-6);

    Protein b = movedChain();
    n = at(b, 0, " CA ");
    // Here the chain's first CA goes to the origin.
    b.translateBy(point(-n.x, -n.y, -n.z));
    out = printed([&] { b.concat(p, 'S', -65, 140); });
    EXPECT_EQ(out, "");
    ASSERT_TRUE(finiteChain(b));
    EXPECT_NEAR(b.getTorsion("psi", 3), 140, 1e-6);
    EXPECT_NEAR(b.getTorsion("phi", 4), -65, 1e-6);
}

TEST(JoiningChains, Refusals) {
    const std::string length =
        "The length of connected portion should be 2 AAs or more and the number of AAs in the portion (the one u r "
        "connecting with) should be 1 AA at least.";
    Protein noO = movedPortion();
    noO.deleteAtom(0, " O  ");
    Protein noCA = movedPortion();
    noCA.deleteAtom(3, " CA ");
    struct Case {
        bool emptyChain;
        Protein portion;
        char method;
        std::string msg;  // after the method name
    } cases[] = {
        {false, movedPortion(), 'X',
         "The method sent (X) is incorrect..plz choose S (from the beginning) or E (from the end)"},
        {false, movedPortion(), 'e',
         "The method sent (e) is incorrect..plz choose S (from the beginning) or E (from the end)"},
        {false, backbone({{-60, -40}}), 'E', length},
        {true, movedPortion(), 'E', length},
        {true, movedPortion(), 'X', length},  // the length is tested first
        {false, noO, 'E', "No such atom (  O  ) found in AA (GLY-1 )..nothing is joined"},
        {false, noCA, 'S', "No such atom (  CA ) found in AA (GLY-4 )..nothing is joined"},
    };
    // Every refusal is tried with connect and with concat, and must leave the chain unchanged.
    for (const Case& c : cases) {
        for (const char* method : {"connect", "concat"}) {
            Protein a = c.emptyChain ? Protein() : movedChain();
            Protein before = a;
            std::string out = printed([&] {
                if (std::string(method) == "connect") a.connect(c.portion, c.method);
                else a.concat(c.portion, c.method, -65, 140);
            });
            EXPECT_EQ(out, frame(method, c.msg));
            ASSERT_EQ(a.numOfAA(), before.numOfAA());
            for (int i = 0; i < a.numOfAA(); ++i) EXPECT_TRUE(sameAtoms(a.AAs[i], before.AAs[i]));
        }
    }
    // The chain's own end residue needs its O for a join at the end.
    Protein a = movedChain();
    a.deleteAtom(4, " O  ");
    EXPECT_EQ(printed([&] { a.connect(movedPortion(), 'E'); }),
              frame("connect", "No such atom (  O  ) found in AA (GLY-5 )..nothing is joined"));
    EXPECT_EQ(a.numOfAA(), 5);
}

TEST(JoiningChains, PlugSideChainRestoresARealSideChain) {
    Protein a = readQuietly(dataPath("1cs4.pdb"), "A");
    int leu = a.getAAIndx(393), gly = a.getAAIndx(447), ser = a.getAAIndx(391);
    // The residue's C at the origin: the reference point lies on its CA-C line.
    Coordinate c = at(a, leu, " C  ");
    a.translateBy(point(-c.x, -c.y, -c.z));

    // The template: the same residue, moved elsewhere as one body.
    Protein tmpl;
    tmpl.AAs.push_back(a.AAs[leu]);
    displace(tmpl, point(2, -1, 0.5), 77, point(13, 2, -6));
    Protein p = a;
    for (const char* name : {" CD2", " CD1", " CG ", " CB "}) p.deleteAtom(leu, name);
    p.AAs[leu].whtInCoord = 'B';
    p.AAs[leu].gyration = 2;
    // The template is the same residue moved elsewhere, so every removed atom returns to its
    // place.
    EXPECT_EQ(printed([&] { p.plugSideChain(leu, tmpl); }), "");
    ASSERT_EQ(names(p.AAs[leu]), names(a.AAs[leu]));
    for (std::size_t k = 0; k < a.AAs[leu].atoms.size(); ++k)
        EXPECT_NEAR(getDistance(p.AAs[leu].atoms[k].coord, a.AAs[leu].atoms[k].coord), 0, 1e-9) << k;
    EXPECT_EQ(p.AAs[leu].whtInCoord, 'N');
    EXPECT_EQ(p.AAs[leu].gyration, 0);

    // A glycine takes a serine's side chain between its backbone and its C; its name stays.
    Protein serine;
    serine.AAs.push_back(a.AAs[ser]);
    p.plugSideChain(gly, serine);
    EXPECT_EQ(names(p.AAs[gly]), (std::vector<std::string>{" N  ", " CA ", " CB ", " OG ", " C  ", " O  "}));
    EXPECT_EQ(p.AAs[gly].chr3, "GLY");
    // The serine's CA-CB length carries over exactly; the N-CA-CB angle within 1.5 degrees.
    EXPECT_NEAR(getDistance(at(p, gly, " CA "), at(p, gly, " CB ")), getDistance(at(a, ser, " CA "), at(a, ser, " CB ")),
                1e-9);
    EXPECT_NEAR(getAngleDegree(at(p, gly, " N  "), at(p, gly, " CA "), at(p, gly, " CB ")),
                getAngleDegree(at(a, ser, " N  "), at(a, ser, " CA "), at(a, ser, " CB ")), 1.5);

    Protein two;
    two.AAs = {a.AAs[ser], a.AAs[ser + 1]};
    Protein hollow;
    hollow.AAs.push_back(residue("SER", 1, {}));
    const std::string tmplMsg = "AAWithSideChain given is empty, or greater than 1 AA...";
    struct Case {
        int indx;
        Protein tmpl;
        std::string out;
    } cases[] = {
        {leu, two, frame("plugSideChain", tmplMsg)},
        {leu, Protein(), frame("plugSideChain", tmplMsg)},
        {leu, hollow, frame("plugSideChain", tmplMsg)},
        {189, serine,
         frame("plugSideChain", "The given index (189) is out of range..or the portion is empty (No.AAs= 189)")},
    };
    for (const Case& k : cases) {
        Protein q = a;
        EXPECT_EQ(printed([&] { q.plugSideChain(k.indx, k.tmpl); }), k.out);
        // A refused plug leaves the residue as it was.
        EXPECT_TRUE(sameAtoms(q.AAs[leu], a.AAs[leu]));
    }
}

// --- side-chain torsion counts, the collision cut-off and near-parallel line overlaps

TEST(SideChainTorsionCounts, EveryResidueLetter) {
    // One residue with every side-chain atom the four angles look for, bent so that each angle
    // exists: it gives an angle for chi 1 to the residue's count, and 999 past it.
    const char* const names[] = {" N  ", " CA ", " CB ", " CG ", " CD ", " CE ", " NZ "};
    std::vector<Atom> atoms;
    for (int k = 0; k < 7; ++k)
        atoms.push_back(atom(names[k], names[k][1], 1.5 * k, std::cos(2.0 * k), std::sin(2.0 * k), k > 1));
    Protein p;
    p.AAs.push_back(residue("XXX", 1, atoms));
    const std::string letters = "ARNDCQEGHILKMFPSTWYV";
    // Side-chain torsion counts, in the order of the letters.
    const int counts[] = {0, 4, 2, 2, 1, 3, 3, 0, 2, 2, 2, 4, 3, 2, 2, 1, 1, 2, 2, 1};
    for (std::size_t r = 0; r < letters.size(); ++r) {
        p.AAs[0].chr1 = letters[r];
        for (int chi = 1; chi <= 4; ++chi) {
            const double angle = p.getChi(0, chi);
            if (chi <= counts[r]) {
                EXPECT_NE(angle, 999) << letters[r] << " chi " << chi;
                EXPECT_TRUE(std::isfinite(angle)) << letters[r] << " chi " << chi;
            } else {
                EXPECT_EQ(angle, 999) << letters[r] << " chi " << chi;
            }
        }
    }
}

TEST(Collisions, AnOverlapOfExactlyTheCutOffCollides) {
    // Carbon 0.77 and oxygen 0.66: 1.4300000000000002 - 0.9300000000000002 is 0.5 exactly.
    const double exact = 0.9300000000000002;
    // getRadius gives carbon and oxygen their radii; the sum minus exact must come to 0.5 to the
    // bit.
    ASSERT_EQ(getRadius('C', 'C') + getRadius('O', 'C') - exact, 0.5);
    for (double d : {exact, std::nextafter(exact, 1.0)}) {
        Protein p;
        p.AAs.push_back(residue("GLY", 1, {atom(" C  ", 'C', 0, 0, 0)}));
        p.AAs.push_back(residue("GLY", 2, {atom(" N  ", 'N', 50, 50, 50), atom(" O  ", 'O', d, 0, 0)}));
        // The next double above exact leaves the overlap just under 0.5, and no collision.
        EXPECT_EQ(p.doesCollide(0.5), d == exact ? 1 : 0) << d;
    }
}

TEST(RigidMoves, OverlapLineTurnsWhenTheAxisIsLostInItsBasePoint) {
    // The two directions are parallel but for one unit in the last place of p4: their cross
    // product, a quarter of a unit of p3, vanishes when p3 is added to it. Opposite directions
    // still need their half-turn; the same direction needs none.
    const double y = std::nextafter(10.0, 20.0);
    struct Case {
        Coordinate p4, atom2After;
    } cases[] = {
        {point(9, y, 10), point(9.75, 10, 10)},
        {point(11, y, 10), point(10.25, 10, 10)},
    };
    for (const Case& c : cases) {
        Protein p;
        p.AAs.push_back(residue("GLY", 1, {atom(" N  ", 'N', 0, 0, 0), atom(" CA ", 'C', 0.25, 0, 0),
                                           atom(" C  ", 'C', 0.25, 1, 0)}));
        const std::vector<Coordinate> before = atomsOf(p, 0, 0);
        // N is at the origin and CA 0.25 along x. After the move N lands on p3, and CA a quarter
        // unit along the direction to p4.
        EXPECT_EQ(printed([&] { p.overlapLine(point(0, 0, 0), point(0.25, 0, 0), point(10, 10, 10), c.p4); }), "");
        ASSERT_TRUE(finiteChain(p));
        EXPECT_NEAR(getDistance(p.AAs[0].atoms[0].coord, point(10, 10, 10)), 0, 1e-12);
        EXPECT_NEAR(getDistance(p.AAs[0].atoms[1].coord, c.atom2After), 0, 1e-12);
        EXPECT_LT(distortion(before, atomsOf(p, 0, 0)), 1e-12);
    }
}
