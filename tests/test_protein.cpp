#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "geometry.h"
#include "protein.h"
#include "support.h"
#include "utilityfunctions.h"

// Fatal messages go to standard output; death tests match standard error, so point one at the other.
#define EXPECT_EXIT_1_SAYING(statement, regex) \
    EXPECT_EXIT({ ::dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), regex)

namespace {

std::string data(const std::string& name) { return std::string(TESTS_SOURCE_DIR) + "/data/" + name; }

int keysRead = 0;
int countKey() {
    ++keysRead;
    return EOF;
}

// Important reports take their key from a counter, never from the terminal.
struct NoKeyWait {
    KeyReader previous;
    NoKeyWait() : previous(setKeyReader(countKey)) { keysRead = 0; }
    ~NoKeyWait() { setKeyReader(previous); }
};

// Runs f and returns what it printed.
template <class F>
std::string printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::string frame(const std::string& method, const std::string& msg) {
    return "\n================================ in Protein." + method + "() ====================\n" + msg + "\n" +
           std::string(79, '=') + "\n";
}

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

AminoAcid residue(const std::string& chr3, int num, std::vector<Atom> atoms, char chr1 = 'G') {
    AminoAcid aa;
    aa.chr3 = chr3;
    aa.chr1 = chr1;
    aa.chain = "A";
    aa.num = num;
    aa.atoms = atoms;
    return aa;
}

Coordinate point(double x, double y, double z) {
    Coordinate c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

// A chain of n one-atom glycines numbered first, first + 1, ...
Protein sticks(int n, int first) {
    Protein p;
    for (int i = 0; i < n; ++i) p.AAs.push_back(residue("GLY", first + i, {atom(" CA ", 'C', i, 0, 0)}));
    return p;
}

std::vector<std::string> names(const AminoAcid& aa) {
    std::vector<std::string> v;
    for (const Atom& a : aa.atoms) v.push_back(a.name);
    return v;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

std::vector<std::string> recordsOf(const std::string& text, const std::string& kind) {
    std::vector<std::string> v;
    for (const std::string& line : linesOf(text))
        if (line.compare(0, kind.size(), kind) == 0) v.push_back(line);
    return v;
}

// An ATOM record with every column in its place (80 characters).
std::string atomRecord(int serial, const char* name, char alt, const char* res, char chain, int num, double x, double y,
                       double z, char ins = ' ') {
    char buf[100];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f  1.00 10.00           C  ", serial,
                  name, alt, res, chain, num, ins, x, y, z);
    return buf;
}

std::string strip(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

// The chain as the gemmi checker's listing (tests/clients/check_pdb.py).
std::string listing(const Protein& p) {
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
        if (s.strandNum != 1 && s.AACurIndx != -1 && s.AAPrevIndx != -1)
            o << '\t' << strip(s.curAtomName) << '\t' << p.AAs[s.AACurIndx].num << '\t' << strip(s.prevAtomName)
              << '\t' << p.AAs[s.AAPrevIndx].num;
        o << '\n';
    }
    return o.str();
}

Protein readQuietly(const std::string& path, const std::string& chain) {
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

    EXPECT_EQ(p.getAtomCoordinate(0, " C ").x, 3);
    out = printed([&] {
        Coordinate c = p.getAtomCoordinate(0, " CB ");
        EXPECT_EQ(c.x, -999);
        EXPECT_EQ(c.y, -999);
        EXPECT_EQ(c.z, -999);
    });
    EXPECT_EQ(out, frame("getAtomCoordinate", "No such atom (  CB ) found in AA (GLY-12 )"));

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
    EXPECT_EQ(p.getAAIndx(4), 1);
    EXPECT_EQ(p.getAAIndx(99), -1);
    EXPECT_EQ(p.numOfAtoms(0), 4);
    EXPECT_EQ(p.numOfSCAtoms(0, 'H'), 1);  // H and P are not heavy
    EXPECT_EQ(p.numOfSCAtoms(0, 'A'), 3);
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.numOfSCAtoms(0, 'X'), 0); }), "");
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.numOfAtoms(10), 0); }),
              frame("numOfAtoms", "The given index (10) is out of range..or the portion is empty (no.AAs= 10)"));
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.numOfSCAtoms(-1, 'H'), 0); }),
              frame("numOfSCAtoms", "AAindx given (-1is out of range.."));

    EXPECT_EQ(p.getSequence(0, 9), letters);
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.getSequence(5, 3), ""); }), "");
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.getSequence(0, 10), ""); }),
              frame("getSequence", "The given range (0, 10) is out of range..or the portion is empty (No.AAs= 10)"));
    EXPECT_EQ(printed([&] { EXPECT_EQ(p.getSequenceWmissing(-1, 3), ""); }),
              frame("getSequenceWmissing",
                    "The given range (-1, 3) is out of range..or the portion is empty (No.AAs= 10)"));
    EXPECT_EQ(p.getSequenceWmissing(2, 4), "DEF");  // no missing residues

    // Residues 3 to 6 with 1, 2 and 7 missing.
    Protein q;
    for (int i = 0; i < 4; ++i) q.AAs.push_back(residue("GLY", 3 + i, {}, "ACDE"[i]));
    for (int num : {1, 2, 7}) {
        missingAA m;
        m.num = num;
        m.chr1 = "vwx"[num == 1 ? 0 : num == 2 ? 1 : 2];
        q.missingAAs.push_back(m);
    }
    EXPECT_EQ(q.getSequenceWmissing(0, 3), "vwACDEx");
    EXPECT_EQ(q.getSequenceWmissing(2, 3), "vwDEx");  // the merge always starts at the first missing residue
    EXPECT_EQ(q.getSequenceWmissing(3, 1), "vwx");
}

TEST(ProteinLookups, RankOutOfRangeIsReportedNotRead) {
    Protein p = sticks(3, 10);
    EXPECT_EQ(p(1).num, 10);
    EXPECT_EQ(p(3).num, 12);
    for (int rank : {0, 4, -7}) {
        std::string out = printed([&] {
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

    Protein p = readQuietly(data("mini.pdb"), "");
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
    std::string out = printed([&] { p.read(data("mini.pdb"), ""); });
    EXPECT_EQ(out, frame("Chr3toChr1", "Unknown character (X) has been returned for AA (XYZ )..")) << out;
    EXPECT_EQ(p.ID, "mini");

    // Reading stops at chain B; residues 11 and 14 are absent.
    ASSERT_EQ(p.numOfAA(), 12);
    std::vector<int> nums;
    for (const AminoAcid& aa : p.AAs) nums.push_back(aa.num);
    EXPECT_EQ(nums, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}));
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
    EXPECT_EQ(p.AAs[0].atoms[0].charge, "  ");

    // Header: every line before the first residue but ATOM records; the later HETATM is dropped.
    ASSERT_EQ(p.header.size(), 23u);
    EXPECT_EQ(p.header.front().substr(0, 6), "HEADER");
    EXPECT_EQ(p.header.back().substr(0, 6), "HETATM");
    EXPECT_EQ(p.header.back().substr(17, 9), "HOH A 100");

    // Of the two helices starting at residue 7 the second survives; a helix whose end chain
    // differs and one whose residues are absent are dropped.
    ASSERT_EQ(p.hlces.size(), 2u);
    EXPECT_EQ(p.hlces[0].serialNum, 6);
    EXPECT_EQ(p.hlces[0].startIndx, 1);
    EXPECT_EQ(p.hlces[0].endIndx, 3);
    EXPECT_EQ(p.hlces[0].type, 5);
    EXPECT_EQ(p.hlces[0].comment, " SHORT ONE                    ");
    EXPECT_EQ(p.hlces[1].serialNum, 2);
    EXPECT_EQ(p.hlces[1].hlxID, 2);
    EXPECT_EQ(p.hlces[1].startIndx, 4);
    EXPECT_EQ(p.hlces[1].endIndx, 8);
    EXPECT_EQ(p.hlces[1].nAAcur, 5);
    EXPECT_EQ(p.hlces[1].nAA, 6);
    ASSERT_EQ(p.sheets.size(), 2u);
    EXPECT_EQ(p.sheets[0].startIndx, 0);
    EXPECT_EQ(p.sheets[0].sense, 0);
    EXPECT_EQ(p.sheets[0].curAtomName, "    ");
    EXPECT_EQ(p.sheets[0].AACurIndx, -1);  // blank registration fields name no residue
    EXPECT_EQ(p.sheets[0].sheetID, "  A");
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
    for (const missingAA& m : p.missingAAs) missing += m.chr3 + toString(m.num) + m.chr1 + m.SStype + " ";
    EXPECT_EQ(missing, "MET1ML GLY2GL ALA11AH LYS14KS XYZ21XL ");
    EXPECT_EQ(p.getSequenceWmissing(0, 11), "MGMAGSALVSAKTKEGX");
}

TEST(PdbReader, ChainSelectionAndStops) {
    Protein b = readQuietly(data("mini.pdb"), "B");
    ASSERT_EQ(b.numOfAA(), 2);
    EXPECT_EQ(b.AAs[0].chain, "B");
    ASSERT_EQ(b.hlces.size(), 1u);
    EXPECT_EQ(b.hlces[0].serialNum, 4);
    ASSERT_EQ(b.sheets.size(), 1u);
    EXPECT_EQ(b.sheets[0].sheetID, "  B");
    ASSERT_EQ(b.missingAAs.size(), 1u);
    EXPECT_EQ(b.missingAAs[0].SStype, 'H');

    std::string dir = support::scratchDir("pdb_stops");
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
    EXPECT_EQ(p.AAs[1].SStype, 'L');

    // A file without accepted ATOM records keeps all other lines as its header.
    support::writeFile(dir + "/none.pdb", "HEADER    X\nHETATM    1  O   HOH A   1\nATOM\nEND\n");
    Protein q;
    out = printed([&] { q.read(dir + "/none.pdb", ""); });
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
        // A heavy atom claimed by an earlier rule comes twice.
        {{" N  ", " CA ", " OA ", " C  ", " O  "}, {" N  ", " CA ", " OA ", " OA ", " C  ", " O  "}},
        // The fourth character names the group: CD1 claims HD11 and HD12, not HD21.
        {{" N  ", " CA ", " CD1", " CD2", "HD21", "HD11", "HD12", " OXT", " O  ", " C  ", " C  "},
         {" N  ", " CA ", " CD1", "HD11", "HD12", " CD2", "HD21", " C  ", " O  ", " OXT"}},
    };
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
    auto helix = [](int serial, int start, int end) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "HELIX  %3d %3d GLY A %4d  GLY A %4d  1%30s %5d", serial, serial, start, end,
                      "", end - start + 1);
        return std::string(buf);
    };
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
    for (const Case& c : cases) {
        p.header.clear();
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
    ASSERT_EQ(p.numOfAA(), 2);
    ASSERT_EQ(p.AAs[1].atoms.size(), 2u);
    EXPECT_EQ(p.AAs[1].atoms[0].name, " C  ");
    EXPECT_EQ(p.AAs[1].atoms[0].coord.z, 0.0);  // column 47 not reached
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
    EXPECT_EQ(p.missingAAs[0].resInsertion, '\0');

    // The registration cut short is not written.
    NoKeyWait noKey;
    p.writePDB(dir + "/out.pdb", 1, 2, false);
    std::vector<std::string> sheets = recordsOf(support::readTextFile(dir + "/out.pdb"), "SHEET");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0], "SHEET    2   A 2 GLY A   0  GLY A   1 -1 ");
}

TEST(PdbReader, EnsembleStopsAtTheFirstModelEnd) {
    std::string dir = support::scratchDir("pdb_models");
    // The first model alone, as a single-model file.
    std::string firstModel;
    for (const std::string& line : linesOf(support::readFile(data("1d3z.pdb")))) {
        firstModel += line + "\n";
        if (line.compare(0, 6, "ENDMDL") == 0) break;
    }
    support::writeFile(dir + "/1d3z.pdb", firstModel);
    Protein all = readQuietly(data("1d3z.pdb"), "");
    Protein one = readQuietly(dir + "/1d3z.pdb", "");
    ASSERT_EQ(all.numOfAA(), 76);
    ASSERT_EQ(one.numOfAA(), 76);
    for (int i = 0; i < 76; ++i) EXPECT_EQ(names(all.AAs[i]), names(one.AAs[i])) << i;
    EXPECT_EQ(all.AAs[75].atoms.size(), 8u);  // GLY 76 of the first model only
    NoKeyWait noKey;
    all.writePDB(dir + "/all.out", 1, all.numOfAA(), true);
    one.writePDB(dir + "/one.out", 1, one.numOfAA(), true);
    EXPECT_EQ(support::readTextFile(dir + "/all.out"), support::readTextFile(dir + "/one.out"));
    EXPECT_EQ(all.hlces.size(), 3u);
    EXPECT_EQ(all.sheets.size(), 5u);
}

TEST(PdbReader, CrlfLineEndsReadTheSame) {
    std::string dir = support::scratchDir("pdb_crlf");
    std::string crlf;
    for (const std::string& line : linesOf(support::readFile(data("mini.pdb")))) crlf += line + "\r\n";
    support::writeFile(dir + "/mini.pdb", crlf);
    Protein lf = readQuietly(data("mini.pdb"), "");
    Protein cr = readQuietly(dir + "/mini.pdb", "");
    NoKeyWait noKey;
    for (bool wHeader : {true, false}) {
        lf.writePDB(dir + "/lf.out", 1, lf.numOfAA(), wHeader);
        cr.writePDB(dir + "/cr.out", 1, cr.numOfAA(), wHeader);
        EXPECT_EQ(support::readTextFile(dir + "/lf.out"), support::readTextFile(dir + "/cr.out"));
    }
    EXPECT_EQ(cr.missingAAs.size(), lf.missingAAs.size());
    EXPECT_EQ(cr.AAs[6].atoms[3].charge, "1-");
}

TEST(PdbReader, UnreadableFileAndUntypedAtomEndTheRun) {
    Protein p;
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
    Protein p = readQuietly(data("mini.pdb"), "");
    NoKeyWait noKey;
    p.writePDB(dir + "/full.pdb", 1, p.numOfAA(), false);
    EXPECT_EQ(support::readTextFile(dir + "/full.pdb"), support::readFile(data("mini_full.golden.pdb")));
    // Ranks 3 to 8: both helices clipped, both strands written.
    p.writePDB(dir + "/clip.pdb", 3, 8, false);
    EXPECT_EQ(support::readTextFile(dir + "/clip.pdb"), support::readFile(data("mini_clip.golden.pdb")));
    // With the header: the stored lines and no HELIX or SHEET records of our own.
    p.writePDB(dir + "/header.pdb", 1, p.numOfAA(), true);
    std::string expected;
    for (const std::string& line : p.header) expected += line + "\n";
    for (const std::string& line : recordsOf(support::readTextFile(dir + "/full.pdb"), "ATOM")) expected += line + "\n";
    EXPECT_EQ(support::readTextFile(dir + "/header.pdb"), expected);
    EXPECT_EQ(keysRead, 0);
}

TEST(PdbWriter, AtomLineLayout) {
    std::string dir = support::scratchDir("pdb_atomline");
    Protein p = sticks(3, 1);
    p.AAs[0].atoms[0] = Atom();
    p.AAs[0].atoms[0].name = " CA ";
    p.AAs[0].atoms[0].coord = point(12.5, -3.25, 100);
    p.AAs[1].atoms[0].coord = point(-1000, 10000, 0.0005);
    p.AAs[2].atoms[0].coord = point(-0.0001, 0, 0);
    Atom full = atom(" OXT", 'O', 1, 2, 3);
    full.locIndicator = 'B';
    full.occupancy = "  0.50";
    full.tempFactor = " 12.34";
    full.charge = "1-";
    p.AAs[2].atoms.push_back(full);
    p.AAs[2].resInsertion = 'C';
    NoKeyWait noKey;
    p.writePDB(dir + "/a.pdb", 1, 3, false);
    std::vector<std::string> lines = linesOf(support::readTextFile(dir + "/a.pdb"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ATOM      1  CA  GLY A   1      12.500  -3.250 100.000" + std::string(26, ' '));
    EXPECT_EQ(lines[1],
              "ATOM      2  CA  GLY A   2    -1000.00010000.000   0.001" + std::string(23, ' ') + "C  ");
    EXPECT_EQ(lines[2], "ATOM      3  CA  GLY A   3C     -0.000   0.000   0.000" + std::string(23, ' ') + "C  ");
    EXPECT_EQ(lines[3], "ATOM      4  OXTBGLY A   3C      1.000   2.000   3.000  0.50 12.34           O1-");
    // Serial numbers start at 1 whatever the first rank.
    p.writePDB(dir + "/b.pdb", 3, 3, false);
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
    p.writePDB(dir + "/h.pdb", 3, 8, false);  // indices 2..7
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
    EXPECT_EQ(lines[0], "HELIX    1   1 GLY A  103  GLY Z  108  1ABC" + std::string(27, ' ') + "     6");

    // Covering records from the edge-case list: 2..10 with ranks 5..8 and 5..10.
    Protein q = sticks(12, 1);
    HelicesSecondaryStructure h;
    h.startIndx = 2;
    h.endIndx = 10;
    q.hlces.push_back(h);
    q.writePDB(dir + "/q.pdb", 5, 8, false);
    EXPECT_EQ(recordsOf(support::readTextFile(dir + "/q.pdb"), "HELIX")[0],
              "HELIX    1   1 GLY A    5  GLY A    8  1" + std::string(31, ' ') + "    4");
    q.writePDB(dir + "/q.pdb", 5, 10, false);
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
    p.writePDB(dir + "/s.pdb", 3, 5, false);
    std::vector<std::string> lines = recordsOf(support::readTextFile(dir + "/s.pdb"), "SHEET");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "SHEET    1   A 3 GLY A 101  GLY A 103  0 ",
                         "SHEET    2   A 3 GLY A 111  GLY A 112 -1  O  GLY A 111   N  GLY A 101 ",
                         "SHEET    3   A 3 GLY A 105  GLY A 106  1 ",
                     }));
    EXPECT_EQ(recordsOf(support::readTextFile(dir + "/s.pdb"), "ATOM").size(), 3u);
}

TEST(PdbWriter, BadRangesAndUnopenableFiles) {
    std::string dir = support::scratchDir("pdb_ranges");
    NoKeyWait noKey;
    Protein empty;
    std::string out = printed([&] { empty.writePDB(dir + "/e.pdb", 1, 0, false); });
    EXPECT_EQ(out, frame("writePDB", "The given range (1, 0) is incorrect..or the portion os empty (no.AA= 0)") +
                       "\aPress any key...\n");
    EXPECT_EQ(keysRead, 1);
    EXPECT_FALSE(support::exists(dir + "/e.pdb"));

    Protein p = sticks(5, 1);
    struct Case {
        int start, end;
    } bad[] = {{0, 3}, {6, 6}, {2, 6}, {3, 2}, {1, 0}, {1, -4}};
    for (const Case& c : bad) {
        out = printed([&] { p.writePDB(dir + "/p.pdb", c.start, c.end, false); });
        EXPECT_EQ(out, frame("writePDB", "The given range (" + toString(c.start) + ", " + toString(c.end) +
                                             ") is incorrect..or the portion os empty (no.AA= 5)") +
                           "\aPress any key...\n");
        EXPECT_FALSE(support::exists(dir + "/p.pdb"));
        out = printed([&] { p.writeSCModel(dir + "/p.pdb", c.start, c.end); });
        EXPECT_EQ(out, frame("writeSCModel", "The given range (" + toString(c.start) + ", " + toString(c.end) +
                                                 "is incorrect..or the portion is empty (no.AA= 5)") +
                           "\aPress any key...\n");
        EXPECT_FALSE(support::exists(dir + "/p.pdb"));
    }

    keysRead = 0;
    std::string nowhere = dir + "/missing/x.pdb";
    EXPECT_EQ(printed([&] { p.writePDB(nowhere, 1, 5, false); }),
              frame("writePDBFile", "Unable to open " + nowhere) + "\aPress any key...\n");
    EXPECT_EQ(printed([&] { p.writeAAInfo(nowhere); }),
              frame("writeAAInfo", "Unable to open " + nowhere) + "\aPress any key...\n");
    EXPECT_EQ(keysRead, 2);
    p.AAs[0].whtInCoord = 'S';
    EXPECT_EQ(printed([&] { p.writeSCModel(nowhere, 1, 1); }), frame("writeSCModel", "Unable to open " + nowhere));
    EXPECT_EQ(keysRead, 2);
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
    std::string out = printed([&] { p.writeSCModel(dir + "/sc.pdb", 1, 3); });
    EXPECT_EQ(out, frame("setScEndPoint", "Ca atom is not found (GLY-9) ....no EndPoint has been computed"));
    std::vector<std::string> lines = linesOf(support::readTextFile(dir + "/sc.pdb"));
    ASSERT_EQ(lines.size(), 8u);
    double g = std::sqrt(((1.0 + 0.77) * (1.0 + 0.77) + (1.0 + 0.66) * (1.0 + 0.66)) / 2);
    char cb[100];
    std::snprintf(cb, sizeof cb, "ATOM      5  CB  ALA A   7    %8.3f   0.000   0.000  1.00  5.00           N  ",
                  -(2 + g));
    EXPECT_EQ(lines[4], cb);
    EXPECT_EQ(lines[3].substr(12, 4), " O  ");
    EXPECT_EQ(lines[7], "ATOM      8  CB  GLY A   8       6.000   5.000   5.000" + std::string(23, ' ') + "N  ");

    Protein q;
    q.AAs.push_back(residue("GLY", 12, {atom(" CA ", 'C', 0, 0, 0)}));
    q.AAs.push_back(residue("ALA", -3, {}));
    q.AAs[1].gyration = 12.345;
    q.AAs[1].coord = point(1000, -0.5, 2.0 / 3.0);
    q.AAs[1].whtInCoord = 'B';
    q.AAs[1].angles.phi = -57.8;
    q.AAs[1].angles.psi = 1e-7;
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
    for (const char* chain : {"", "B", "C"}) {
        for (bool wHeader : {false, true}) {
            Protein p = readQuietly(data("1cs4.pdb"), chain);
            ASSERT_GT(p.numOfAA(), 100);
            p.writePDB(dir + "/first.pdb", 1, p.numOfAA(), wHeader);
            Protein q = readQuietly(dir + "/first.pdb", "");
            EXPECT_EQ(q.numOfAA(), p.numOfAA());
            EXPECT_EQ(q.hlces.size(), p.hlces.size());
            EXPECT_EQ(q.sheets.size(), p.sheets.size());
            q.writePDB(dir + "/second.pdb", 1, q.numOfAA(), wHeader);
            EXPECT_EQ(support::readTextFile(dir + "/second.pdb"), support::readTextFile(dir + "/first.pdb"))
                << "chain '" << chain << "' header " << wHeader;
        }
    }
    Protein a = readQuietly(data("1cs4.pdb"), "");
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
    std::string checker = std::string(TESTS_SOURCE_DIR) + "/clients/check_pdb.py";
    NoKeyWait noKey;
    struct Case {
        const char* file;
        const char* chain;
        bool original;  // gemmi's reading of the source agrees with ours
    } cases[] = {{"1cs4.pdb", "A", true}, {"1cs4.pdb", "B", true}, {"1cs4.pdb", "C", true},
                 {"3al1.pdb", "A", true}, {"3al1.pdb", "B", true}, {"mini.pdb", "A", false}};
    for (const Case& c : cases) {
        Protein p = readQuietly(data(c.file), c.chain);
        ASSERT_GT(p.numOfAA(), 0);
        std::string list = dir + "/listing.txt";
        support::writeFile(list, listing(p));
        if (c.original) {
            support::Run r = support::run({support::debianPython(), checker, "original", data(c.file), c.chain, list});
            EXPECT_EQ(r.status, 0) << c.file << " " << c.chain << "\n" << r.output << r.errors;
        }
        p.writePDB(dir + "/ours.pdb", 1, p.numOfAA(), false);
        support::Run r = support::run({support::debianPython(), checker, "written", dir + "/ours.pdb", list});
        EXPECT_EQ(r.status, 0) << c.file << " " << c.chain << "\n" << r.output << r.errors;
    }
}

// --- residue centres and radius of gyration

TEST(ResidueCentres, GlycineCentreAndTheCache) {
    Protein p;
    p.AAs.push_back(residue("GLY", 1,
                            {atom(" N  ", 'N', 0, 0, 0), atom(" H  ", 'H', 9, 9, 9), atom(" CA ", 'C', 1, 0, 0),
                             atom(" HA2", 'H', 9, 9, 9), atom(" C  ", 'C', 1, 1, 0), atom(" O  ", 'O', 2, 1, 0)}));
    p.setSCCenter(0, 'H');
    EXPECT_EQ(p.AAs[0].coord.x, 1);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'S');
    EXPECT_EQ(p.AAs[0].atomsIncluded, 'H');
    p.setRgyration(0, 'H');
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
    EXPECT_EQ(p.AAs[0].coord.x, 11.0);
    // No qualifying atom: AA and BB centres keep coord, the SC centre takes CA.
    p.setAACenter(0, 'X');
    EXPECT_EQ(p.AAs[0].coord.x, 11.0);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'A');
    EXPECT_EQ(p.AAs[0].atomsIncluded, 'X');

    std::string msg = "The given index (1) is out of range..or the portion is empty (No.AAs= 1)";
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
    p.setRgyration(0, 'A');
    EXPECT_EQ(p.AAs[0].gyration, gyration);

    // With all atoms the spread takes in the hydrogen, about the heavy-atom centre.
    p.AAs[0].gyration = 0;
    p.AAs[0].atoms[4].coord.x = 3;
    p.setRgyration(0, 'A');
    EXPECT_EQ(p.AAs[0].atomsIncluded, 'H');
    double dh = std::sqrt(1.0 + 25.0);
    EXPECT_DOUBLE_EQ(p.AAs[0].gyration, std::sqrt((1.77 * 1.77 + (dh + 0.32) * (dh + 0.32) + 1.66 * 1.66) / 3));
}

TEST(ResidueCentres, CentreOfChargeAndAxisSegments) {
    Protein p;
    p.AAs.push_back(residue("GLY", 1, {atom(" C  ", 'C', 0, 0, 0), atom(" N  ", 'N', 13, 0, 0)}));
    p.AAs.push_back(residue("GLY", 2, {atom(" C  ", 'C', 0, 13, 0)}));
    p.setCentOfCharge();
    EXPECT_DOUBLE_EQ(p.centOfCharge.x, 7.0 * 13 / 19);
    EXPECT_DOUBLE_EQ(p.centOfCharge.y, 6.0 * 13 / 19);
    p.setCentOfCharge();  // a second call gives the same centre
    EXPECT_DOUBLE_EQ(p.centOfCharge.x, 7.0 * 13 / 19);
    p.AAs[1].atoms[0].type = 'X';
    std::string out = printed([&] { p.setCentOfCharge(); });
    EXPECT_EQ(out, "Unknown atom X\n");
    EXPECT_DOUBLE_EQ(p.centOfCharge.x, 7.0 * 13 / 13);
    Protein none;
    none.AAs.push_back(residue("GLY", 1, {atom(" X  ", 'X', 5, 5, 5)}));
    printed([&] { none.setCentOfCharge(); });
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
    EXPECT_DOUBLE_EQ(axis[0].x, -1);
    EXPECT_DOUBLE_EQ(axis[1].x, 3.8 * 3 + 1);
    EXPECT_DOUBLE_EQ(axis[0].y, 0.875);
    h.setAxisSegments(1, 5, 2.0, axis);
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
        axis.assign(3, Coordinate());
        out = printed([&] { h.setAxisSegments(c.start, c.end, c.dist, axis); });
        EXPECT_EQ(out, frame("setAxisSegments", c.msg));
        EXPECT_TRUE(axis.empty());
    }
}
