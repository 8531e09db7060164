/*
 * Reads one chain of a PDB file into residues with their atoms, header lines, helix and strand
 * records and missing residues, edits and moves that chain, and writes it back as PDB text. read
 * collects ATOM lines and the header, reorders each residue's atoms and computes side-chain end
 * points. buildSS then turns HELIX and SHEET header lines into residue index ranges that set each
 * residue's SStype, and fillMissingAAs reads the REMARK 465 block. Each residue caches its centre
 * (whtInCoord, atomsIncluded) and gyration, and edits that move or remove atoms reset them so the
 * next set call recomputes. Writers check every number against its column width before a file is
 * created.
 */
#include "protein.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "utilityfunctions.h"

namespace {

// printf-style formatting into a string of any length.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    // ap is used up by the first vsnprintf, so the copy is what the second, full-length pass
    // reads.
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    // Fields are short: one pass into a small buffer, a second only for longer text.
    char small[64];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    // n counts the text without its terminating NUL, so it fits only when strictly below the
    // buffer size.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<std::size_t>(n));
    }
    // A negative n, an encoding error, leaves a one-byte buffer and so an empty string.
    std::vector<char> buf(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), fmt, again);
    va_end(again);
    return std::string(buf.data());
}

// Right-justified in width w; longer text is kept whole.
std::string padLeft(const std::string& s, std::size_t w) {
    // padLeft("CA", 4) gives "  CA"; padRight adds the blanks on the other side in the same way.
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string padRight(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// PDB columns first..last (counted from 1), as far as the line reaches them.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
    // A range that starts inside the line is cut at its end: columns("ATOM", 3, 6) gives "OM", and
    // one starting past the end gives "".
    if (line.size() < first) return "";
    return line.substr(first - 1, last - first + 1);
}

// One PDB column; the character with code 0 past the end of the line.
char column(const std::string& line, std::size_t col) { return col <= line.size() ? line.c_str()[col - 1] : '\0'; }

bool startsWith(const std::string& line, const char* prefix) {
    // A line shorter than the prefix compares unequal, so short records never match.
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Both skip leading blanks and give 0 for text that holds no number, so a blank field reads as 0.
int readInt(const std::string& field) { return std::atoi(field.c_str()); }
double readDouble(const std::string& field) { return std::atof(field.c_str()); }

// A number field that holds nothing but blanks, or that the line does not reach, is absent:
// read as 0 it would name residue 0.
bool present(const std::string& field) { return field.find_first_not_of(' ') != std::string::npos; }

// Hydrogen and phosphorus do not count as heavy here.
bool heavy(char type) { return type == 'C' || type == 'N' || type == 'O' || type == 'S'; }

std::string indexMessage(int indx, int n) {
    return "The given index (" + toString(indx) + ") is out of range..or the portion is empty (No.AAs= " +
           toString(n) + ")";
}

// The identifier of a structure from its file name: the four characters of a PDB code.
std::string idFromFileName(const std::string& fileName) {
    // A digit 1 to 9 nine characters from the end starts the code, so "1abcA.pdb" gives "1abc";
    // otherwise the four characters before a four-character extension are used, as "x/1abc.pdb"
    // gives "1abc". Names of exactly eight characters give their first four, shorter names of four
    // or more drop their last four, and names below four characters stay whole.
    std::size_t len = fileName.size();
    if (len > 8) {
        char c = fileName[len - 9];
        return c >= '1' && c <= '9' ? fileName.substr(len - 9, 4) : fileName.substr(len - 8, 4);
    }
    if (len == 8) return fileName.substr(0, 4);
    return len < 4 ? fileName : fileName.substr(0, len - 4);
}

// Whether atom a counts for the centre `which` ('S' side chain, 'A' all, 'B' backbone).
bool countsFor(const Atom& a, char which, char atomsIncluded) {
    // which 'A' admits every atom; atomsIncluded 'H' keeps heavy atoms, 'A' all, and any other
    // letter none, so meanInto then reports failure.
    if (which == 'S' && !a.isSideChain) return false;
    if (which == 'B' && a.isSideChain) return false;
    if (atomsIncluded == 'H') return heavy(a.type);
    return atomsIncluded == 'A';
}

// Stores the mean of the counted atoms in the residue's coord; false when none counts.
bool meanInto(AminoAcid& aa, char which, char atomsIncluded) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int count = 0;
    for (const Atom& a : aa.atoms) {
        if (!countsFor(a, which, atomsIncluded)) continue;
        sx += a.coord.x;
        sy += a.coord.y;
        sz += a.coord.z;
        ++count;
    }
    // With no counted atom the residue's coord keeps its old value; each caller chooses what to do
    // on false.
    if (count == 0) return false;
    aa.coord.x = sx / count;
    aa.coord.y = sy / count;
    aa.coord.z = sz / count;
    return true;
}

// Residue numbers take four columns of an ATOM, HELIX or SHEET line, atom serial numbers five.
const int kResidueColumns = 4;
const int kSerialColumns = 5;
// The largest value fitsHybrid36 accepts in five columns: 100000 + 2 * 26 * 36^4 - 1.
const long long kMostSerials = 87440031;
// Shared by every writer in the process; setAtomSerialLimit lowers it and hands back the old
// value.
long long atomSerialLimit = kMostSerials;

// The first number of a write that its columns cannot hold, kept as the refusal to report.
class ColumnCheck {
public:
    // Only a reference to outFile is kept, so the string must outlive the check.
    explicit ColumnCheck(const std::string& outFile) : outFile_(outFile) {}
    // Every check first tests refused, so only the first failing number is recorded and reported.
    bool refused() const { return !why_.empty(); }
    const std::string& why() const { return why_; }

    // For four columns hybrid36Ranges gives 10000 and 1213056, so the top is 10000 + 2 * 1213056 -
    // 1 = 2436111, and -999 is the lowest value "%4d" fits.
    void residueNumber(int num) {
        if (!refused() && !fitsHybrid36(num, kResidueColumns))
            refuse("residue number", toString(num), "", kResidueColumns, "-999 to 2436111");
    }
    // The count must fit five hybrid-36 columns and also stay within the current atomSerialLimit.
    void serials(long long needed) {
        if (!refused() && !atomSerialsFit(needed))
            refuse("atom serial number", toString(needed), "", kSerialColumns, "1 to " + toString(atomSerialLimit));
    }
    // A number written in printf's "%*d" form.
    void decimal(const char* what, long long value, int width) {
        if (!refused() && !fitsDecimal(value, width)) refuse(what, toString(value), "", width, decimalRange(width));
    }
    // The numbers of the ATOM line with this serial number.
    void atom(long long serial, const Atom& a, const AminoAcid& aa) {
        // Coordinates must fit "%8.3f". Occupancy, temperature factor and charge are kept as the
        // text read and are refused only by length, since atomLine writes them whole.
        if (refused()) return;
        // Named only for a refusal: building it for every atom would slow every write.
        auto whose = [&] { return " of atom " + toString(serial) + " (residue " + toString(aa.num) + ")"; };
        const double xyz[3] = {a.coord.x, a.coord.y, a.coord.z};
        const char* const axis[3] = {"x", "y", "z"};
        // The loops stop at the first refusal, so whose is built at most once per atom.
        for (int k = 0; k < 3 && !refused(); ++k)
            if (!fitsFixed(xyz[k], 8, 3))
                refuse(std::string(axis[k]) + " coordinate", fixedText(xyz[k], 8, 3), whose(), 8, fixedRange(8, 3));
        const std::string* const texts[3] = {&a.occupancy, &a.tempFactor, &a.charge};
        const char* const textNames[3] = {"occupancy", "temperature factor", "charge"};
        const std::size_t widths[3] = {6, 6, 2};
        for (int k = 0; k < 3 && !refused(); ++k)
            if (texts[k]->size() > widths[k])
                refuse(textNames[k], *texts[k], whose(), static_cast<int>(widths[k]),
                       toString(widths[k]) + " characters at most");
    }

private:
    void refuse(const std::string& what, const std::string& t, const std::string& whose, int width,
                const std::string& holds) {
        why_ = tooWideForColumns(what, t, whose, width, "a PDB file", holds, outFile_);
    }

    const std::string& outFile_;
    std::string why_;
};

// The writers' range check: an end before the start (or below 1) would write an empty or
// inverted selection.
bool rangeRefused(int startAARank, int endAARank, int n) {
    // Ranks count from 1: with n = 10, (1, 10) passes, (3, 2) and (0, 5) are refused, and n = 0
    // refuses every range because the start then exceeds n.
    return startAARank < 1 || startAARank > n || endAARank > n || endAARank < startAARank;
}

std::string rangeMessage(int startAARank, int endAARank, int n) {
    return "The given range (" + toString(startAARank) + ", " + toString(endAARank) +
           ") is incorrect..or the portion is empty (no.AA= " + toString(n) + ")";
}

bool validIndex(int indx, int n) { return indx >= 0 && indx < n; }

// Strand records left stale by edits name no residue to write.
bool strandWritten(const SheetsSecondaryStructure& s, int n) {
    return validIndex(s.startIndx, n) && validIndex(s.endIndx, n);
}

// A strand read without its registration has no residues to name there.
bool registered(const SheetsSecondaryStructure& s, int n) {
    // Strand number 1 is never written with registration fields, whatever it holds.
    return s.strandNum != 1 && validIndex(s.AACurIndx, n) && validIndex(s.AAPrevIndx, n);
}

// One HELIX line of writePDB: the record and the numbers written for it.
struct HelixLine {
    // Points into hlces, so the lines stay valid only while hlces is unchanged.
    const HelicesSecondaryStructure* record;
    // first and last are 0-based positions in AAs, not residue numbers.
    int serial, id, first, last, length;
};

// The HELIX lines of ranks r0 + 1 to r1 + 1: each record clipped to the range, counted as it goes.
std::vector<HelixLine> helixLines(const std::vector<HelicesSecondaryStructure>& hlces, int n, int r0, int r1) {
    std::vector<HelixLine> lines;
    // hCounter advances only for lines kept, so clipped lines are numbered 1, 2, ... without gaps,
    // while a helix wholly inside the range keeps its own serial and ID.
    int hCounter = 1;
    for (const HelicesSecondaryStructure& h : hlces) {
        int hs = h.startIndx, he = h.endIndx;
        // Records left stale by edits name no residue to write.
        if (hs < 0 || hs >= n || he < 0 || he >= n) continue;
        HelixLine l = {&h, hCounter, hCounter, 0, 0, 0};
        // The four cases with r0 = 5 and r1 = 9: helix 6..8 is kept whole, 3..12 becomes 5..9 of
        // length 5, 7..12 becomes 7..9 of length 3, and 2..6 becomes 5..6 of length 2.
        if (hs >= r0 && he <= r1) {
            l.serial = h.serialNum;
            l.id = h.hlxID;
            l.first = hs;
            l.last = he;
            l.length = h.nAAcur;
        } else if (hs < r0 && he > r1) {
            l.first = r0;
            l.last = r1;
            l.length = r1 - r0 + 1;
        } else if (r0 <= hs && hs <= r1 && he > r1) {
            l.first = hs;
            l.last = r1;
            l.length = r1 - hs + 1;
        } else if (hs < r0 && r0 <= he && he <= r1) {
            l.first = r0;
            l.last = he;
            l.length = he - r0 + 1;
        } else {
            continue;
        }
        lines.push_back(l);
        ++hCounter;
    }
    return lines;
}

// writeSCModel's pseudo-atom of a residue that has atoms: its side-chain end, with the fields of
// its first atom.
Atom pseudoCB(const AminoAcid& aa) {
    // Needs at least one atom, since atoms[0] supplies the copied fields; the callers test for
    // that.
    Atom cb;
    cb.name = " CB ";
    cb.locIndicator = ' ';
    cb.coord = aa.ScEndPoint;
    cb.occupancy = aa.atoms[0].occupancy;
    cb.tempFactor = aa.atoms[0].tempFactor;
    cb.type = aa.atoms[0].type;
    cb.charge = aa.atoms[0].charge;
    return cb;
}

// Column layout: "ATOM" and the serial padded to seven fill 1-11, name 13-16, alternate location
// 17, residue name 18-20, chain 21-22, residue number 23-26, insertion code 27, coordinates 31-54,
// occupancy 55-60, temperature factor 61-66, element 77-78 and charge 79-80, the same columns read
// takes them from.
std::string atomLine(int serial, const Atom& a, const AminoAcid& aa) {
    return "ATOM" + padLeft(hybrid36(serial, 5), 7) + " " + padLeft(a.name, 4) + std::string(1, a.locIndicator) +
           padLeft(aa.chr3, 3) + padLeft(aa.chain, 2) + hybrid36(aa.num, 4) + std::string(1, aa.resInsertion) +
           "   " + format("%8.3f%8.3f%8.3f", a.coord.x, a.coord.y, a.coord.z) + padLeft(a.occupancy, 6) +
           padLeft(a.tempFactor, 6) + "          " + padLeft(std::string(1, a.type), 2) + padLeft(a.charge, 2);
}

// The first value past the decimal range of a hybrid-36 field, and how many values each case
// of base-36 digits holds after it.
void hybrid36Ranges(int width, long long& decimalEnd, long long& perCase) {
    // For width 4 this gives decimalEnd 10000 and perCase 26 * 36^3 = 1213056; width 5 gives
    // 100000 and 43670016.
    decimalEnd = 10;
    perCase = 26;
    for (int k = 1; k < width; ++k) {
        decimalEnd *= 10;
        perCase *= 36;
    }
}

}  // namespace

// --- PDB number fields

std::string hybrid36(int value, int width) {
    long long decimalEnd, perCase;
    hybrid36Ranges(width, decimalEnd, perCase);
    long long v = value;
    // Negative values and values past both base-36 blocks are written in decimal, wider than width
    // if need be; writers keep those out with fitsHybrid36.
    if (v < decimalEnd || v >= decimalEnd + 2 * perCase) return format("%*d", width, value);
    v -= decimalEnd;
    // The first perCase values after the decimal range use upper-case digits, the next perCase
    // lower-case ones.
    const char* digits = v < perCase ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    // The first digit runs from A (or a), the tenth base-36 digit.
    v = v % perCase + perCase / 26 * 10;
    // v stays below 36^width, so width digits always hold it: a block's top is 26 * 36^(w-1) - 1 +
    // 10 * 36^(w-1) = 36^w - 1, written all Z or all z.
    std::string s(static_cast<std::size_t>(width), '0');
    for (int k = width - 1; k >= 0; --k) {
        s[k] = digits[v % 36];
        v /= 36;
    }
    return s;
}

bool fitsHybrid36(long long value, int width) {
    long long decimalEnd, perCase;
    hybrid36Ranges(width, decimalEnd, perCase);
    // The lower bound is exclusive: -1000 is refused for width 4 because "%4d" needs five
    // characters for it.
    return value > -(decimalEnd / 10) && value < decimalEnd + 2 * perCase;
}

bool atomSerialsFit(long long lines) { return fitsHybrid36(lines, kSerialColumns) && lines <= atomSerialLimit; }

long long setAtomSerialLimit(long long lines) {
    const long long previous = atomSerialLimit;
    // Never raised above what five columns can hold, whatever the caller asks.
    atomSerialLimit = std::min(lines, kMostSerials);
    return previous;
}

// The inverse of hybrid36: "A000" gives v = 466560, and 466560 - 466560 + 10000 = 10000; "a000"
// adds perCase, giving 1223056.
int readHybrid36(const std::string& field, int width) {
    bool upper = !field.empty() && field[0] >= 'A' && field[0] <= 'Z';
    bool lower = !field.empty() && field[0] >= 'a' && field[0] <= 'z';
    // Only a field of exactly width characters that starts with a letter is base 36; anything
    // else, including blank-padded decimals, goes to atoi.
    if (static_cast<int>(field.size()) != width || !(upper || lower)) return std::atoi(field.c_str());
    long long v = 0;
    for (char c : field) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (upper && c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else if (lower && c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else return std::atoi(field.c_str());
        v = v * 36 + d;
    }
    long long decimalEnd, perCase;
    hybrid36Ranges(width, decimalEnd, perCase);
    return static_cast<int>(v - perCase / 26 * 10 + decimalEnd + (lower ? perCase : 0));
}

// --- data model

Protein::Protein() { initialize(); }

// Reading starts at once, and read ends the process if the file cannot be opened.
Protein::Protein(std::string filePath, std::string chain) : ID(""), path("") { read(filePath, chain); }

void Protein::initialize() {
    // ID and path read "Unknown" until read or append sets them; every list, including the
    // collision record, is emptied.
    ID = "Unknown";
    path = "Unknown";
    AAs.clear();
    missingAAs.clear();
    header.clear();
    hlces.clear();
    sheets.clear();
    AAsCollide.clear();
    atomsCollide.clear();
}

// --- counts and lookups

int Protein::numOfAA() const { return static_cast<int>(AAs.size()); }

// Ranks count from 1; an out-of-range rank is reported and yields a default residue rather than
// stopping.
AminoAcid Protein::operator()(int AARank) const {
    if (AARank < 1 || AARank > numOfAA()) {
        errMsg("Protein", "operator()",
               "The given rank (" + toString(AARank) + ") is out of range..or the portion is empty (No.AAs= " +
                   toString(numOfAA()) + ")",
               false);
        return AminoAcid();
    }
    return AAs[AARank - 1];
}

int Protein::numOfAtoms(int AAIndx) const {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "numOfAtoms",
               "The given index (" + toString(AAIndx) + ") is out of range..or the portion is empty (no.AAs= " +
                   toString(numOfAA()) + ")",
               false);
        return 0;
    }
    return static_cast<int>(AAs[AAIndx].atoms.size());
}

// Counts side-chain atoms only; an atomsIncluded other than 'H' or 'A' counts none.
int Protein::numOfSCAtoms(int AAIndx, char atomsIncluded) const {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "numOfSCAtoms", "AAindx given (" + toString(AAIndx) + "is out of range..", false);
        return 0;
    }
    int n = 0;
    for (const Atom& a : AAs[AAIndx].atoms) {
        if (!a.isSideChain) continue;
        if (atomsIncluded == 'H' && isHeavyAtom(a.type)) ++n;
        else if (atomsIncluded == 'A') ++n;
    }
    return n;
}

bool Protein::isHeavyAtom(char type) const { return heavy(type); }

// Linear scan; the first residue with that number wins, and -1 means none has it.
int Protein::getAAIndx(int AANum) const {
    for (int i = 0; i < numOfAA(); ++i)
        if (AAs[i].num == AANum) return i;
    return -1;
}

// Matching is by substring, so "CA" matches " CA " and any name containing those letters; the
// first match in atom order wins, which is why the order read leaves matters.
int Protein::getAtomIndx(int AAIndx, std::string atomName) const {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "getAtomIndx", indexMessage(AAIndx, numOfAA()), false);
        return -1;
    }
    const std::vector<Atom>& atoms = AAs[AAIndx].atoms;
    for (std::size_t k = 0; k < atoms.size(); ++k)
        if (atoms[k].name.find(atomName) != std::string::npos) return static_cast<int>(k);
    return -1;
}

Coordinate Protein::getAtomCoordinate(int AAIndx, std::string atomName) const {
    int k = getAtomIndx(AAIndx, atomName);
    if (k != -1) return AAs[AAIndx].atoms[k].coord;
    Coordinate missing;
    // An atom not found gives (-999, -999, -999) after a message, a value each caller must test
    // for.
    missing.x = missing.y = missing.z = -999;
    if (AAIndx >= 0 && AAIndx < numOfAA())
        errMsg("Protein", "getAtomCoordinate",
               "No such atom ( " + atomName + ") found " + "in AA (" + AAs[AAIndx].chr3 + "-" +
                   toString(AAs[AAIndx].num) + " )",
               false);
    else
        errMsg("Protein", "getAtomCoordinate",
               "No such atom ( " + atomName + ") found " + "...pad AA indx (" + toString(AAIndx) + ").", false);
    return missing;
}

bool Protein::isSSAA(int AAIndx) const {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "isSSAA", indexMessage(AAIndx, numOfAA()), false);
        return false;
    }
    return AAs[AAIndx].SStype == 'H' || AAs[AAIndx].SStype == 'S';
}

int Protein::inHlces(int aaIndx) const {
    if (aaIndx < 0 || aaIndx >= numOfAA()) {
        errMsg("Protein", "inHlces", indexMessage(aaIndx, numOfAA()), false);
        return -1;
    }
    // Only residues marked 'H' are searched; the first helix whose index range holds the residue
    // is returned.
    if (AAs[aaIndx].SStype != 'H') return -1;
    for (std::size_t h = 0; h < hlces.size(); ++h)
        if (hlces[h].startIndx <= aaIndx && aaIndx <= hlces[h].endIndx) return static_cast<int>(h);
    return -1;
}

std::string Protein::getSequence(int startIndx, int endIndx) const {
    // An end before the start passes the check and gives "" without a message.
    if (startIndx < 0 || endIndx >= numOfAA()) {
        errMsg("Protein", "getSequence",
               "The given range (" + toString(startIndx) + ", " + toString(endIndx) +
                   ") is out of range..or the portion is empty (No.AAs= " + toString(numOfAA()) + ")",
               false);
        return "";
    }
    std::string seq;
    for (int i = startIndx; i <= endIndx; ++i) seq += AAs[i].chr1;
    return seq;
}

std::string Protein::getSequenceWmissing(int startIndx, int endIndx) const {
    if (startIndx < 0 || endIndx >= numOfAA()) {
        errMsg("Protein", "getSequenceWmissing",
               "The given range (" + toString(startIndx) + ", " + toString(endIndx) +
                   ") is out of range..or the portion is empty (No.AAs= " + toString(numOfAA()) + ")",
               false);
        return "";
    }
    if (missingAAs.empty()) return getSequence(startIndx, endIndx);
    std::string seq;
    std::size_t m = 0;
    int i = startIndx;
    // Merges by residue number: a missing residue goes before the first present residue numbered
    // above it, and any left when the range ends are appended after it. With residues 1, 2, 4 (A,
    // B, D) and missing 3 (C), indices 0..2 give "ABCD".
    while (i <= endIndx) {
        if (m < missingAAs.size() && missingAAs[m].num < AAs[i].num) seq += missingAAs[m++].chr1;
        else seq += AAs[i++].chr1;
    }
    for (; m < missingAAs.size(); ++m) seq += missingAAs[m].chr1;
    return seq;
}

// --- PDB reading

char Protein::chr3ToChr1(std::string chr3) const {
    // Names and letters pair by position, so both tables must keep the same length and order; any
    // unlisted name maps to 'X' after a message.
    static const char* const names[25] = {"ALA", "ASX", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE",
                                          "XLE", "LYS", "LEU", "MET", "ASN", "PYL", "PRO", "GLN", "ARG",
                                          "SER", "THR", "SEC", "VAL", "TRP", "TYR", "GLX"};
    static const char codes[] = "ABCDEFGHIJKLMNOPQRSTUVWYZ";
    for (int i = 0; i < 25; ++i)
        if (chr3 == names[i]) return codes[i];
    errMsg("Protein", "Chr3toChr1", "Unknown character (X) has been returned for AA (" + chr3 + " )..", false);
    return 'X';
}

char Protein::getAtomType(std::string atomName) const {
    // The first of N, C, O, P, S, H found anywhere in the name wins, in that order: " NE2" gives
    // 'N', " OG1" 'O', " HB2" 'H'. A name holding none of them ends the process.
    for (char c : {'N', 'C', 'O', 'P', 'S', 'H'})
        if (atomName.find(c) != std::string::npos) return c;
    errMsg("Protein", "getAtomType", "Unknown atom type.....", false);
    std::exit(1);
}

bool Protein::isSideChainAtom(std::string atomName) const {
    // Exact four-character names; every other name, hydrogens such as " HB2" included, counts as
    // side chain.
    static const char* const backbone[13] = {" N  ", " O  ", " C  ", " CA ", " H  ", " H1 ", " H2 ",
                                             " H3 ", " HA ", " HA1", " HA2", " HA3", " OXT"};
    for (const char* b : backbone)
        if (atomName == b) return false;
    return true;
}

AminoAcid Protein::reOrderAtoms(int AAIndx) const {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "reOrderAtoms", indexMessage(AAIndx, numOfAA()), false);
        std::exit(1);
    }
    // Each heavy atom opens a group: itself, then the later atoms its name claims. An atom that
    // several groups claim, or that is claimed and opens a group of its own, is placed once, in
    // the first group that holds it. Every group's claim is the claim of a key taken from its
    // atom's name, and of atoms that share a key only the first claims anything, so each atom
    // needs only the keys its own name could match: residues of thousands of same-named atoms
    // stay linear.
    const AminoAcid& aa = AAs[AAIndx];
    const std::vector<Atom>& in = aa.atoms;
    const int n = static_cast<int>(in.size());
    // C, O and OXT never join a group; they are appended last, in that order.
    auto tail = [](const std::string& name) { return name == " C  " || name == " O  " || name == " OXT"; };
    auto at = [](const std::string& name, std::size_t k) { return k < name.size() ? name[k] : ' '; };
    // Hydrogens and the tail atoms never open a group.
    auto opens = [&](int i) { return !tail(in[i].name) && in[i].type != 'H'; };
    // Keys: a pair of characters that later names contain (fourth character not blank), one
    // character that later names hold third or fourth (third not blank), or the amino hydrogens.
    const int kPairs = 1 << 16, kAmino = kPairs + 256;
    auto pairKey = [](char a, char b) {
        return (static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b);
    };
    // " CG1" keys the pair G1, " CB " the single B, and " N  " the amino key, so the amino
    // hydrogens join the N group.
    auto keyOf = [&](const std::string& name) {
        char third = at(name, 2), fourth = at(name, 3);
        if (fourth != ' ') return pairKey(third, fourth);
        if (third != ' ') return kPairs + static_cast<unsigned char>(third);
        return kAmino;
    };
    auto isAmino = [](const std::string& name) {
        return name == " H  " || name == " H1 " || name == " H2 " || name == " H3 ";
    };

    std::vector<std::pair<int, int>> firstOpener;  // (key, first atom opening a group with it)
    for (int i = 0; i < n; ++i)
        if (opens(i)) firstOpener.emplace_back(keyOf(in[i].name), i);
    // A stable sort followed by unique keeps, for each key, the earliest atom opening a group with
    // it.
    std::stable_sort(firstOpener.begin(), firstOpener.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    firstOpener.erase(std::unique(firstOpener.begin(), firstOpener.end(),
                                  [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
                                      return a.first == b.first;
                                  }),
                      firstOpener.end());
    // The group atom j lands in: the earliest opener before it whose key it matches, else its own.
    std::vector<int> group(static_cast<std::size_t>(n), -1);
    // Example: " CB " opens with key B; a later " HB2" tries the pairs " H", "HB", "B2" and the
    // singles B and 2, matches B and so joins the CB group.
    for (int j = 0; j < n; ++j) {
        int g = opens(j) ? j : -1;
        auto claimedBy = [&](int key) {
            // Atom indices are never below 0, so (key, -1) sorts first among any entries of that
            // key and lower_bound finds the key's single entry.
            auto it = std::lower_bound(firstOpener.begin(), firstOpener.end(), std::make_pair(key, -1));
            // A claim counts only from an earlier opener, and the earliest of all claims wins,
            // even over the atom's own group.
            if (it != firstOpener.end() && it->first == key && it->second < j && (g == -1 || it->second < g))
                g = it->second;
        };
        const std::string& name = in[j].name;
        if (!tail(name)) {
            for (std::size_t k = 0; k + 1 < name.size(); ++k) claimedBy(pairKey(name[k], name[k + 1]));
            for (std::size_t k : {2, 3})
                if (at(name, k) != ' ') claimedBy(kPairs + static_cast<unsigned char>(at(name, k)));
        }
        if (isAmino(name)) claimedBy(kAmino);
        group[j] = g;
    }
    // Claimed atoms in group order, each group's in atom order (a counting sort).
    std::vector<int> start(static_cast<std::size_t>(n) + 1, 0), claimed(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        if (group[j] != -1 && group[j] != j) ++start[group[j] + 1];
    for (int i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int j = 0; j < n; ++j)
        if (group[j] != -1 && group[j] != j) claimed[fill[group[j]]++] = j;

    std::vector<Atom> out;
    out.reserve(in.size());
    for (int i = 0; i < n; ++i) {
        if (!opens(i)) continue;
        // An opener claimed by an earlier group appears inside that group rather than at its own
        // place.
        if (group[i] == i) out.push_back(in[i]);
        for (int k = start[i]; k < start[i + 1]; ++k) out.push_back(in[claimed[k]]);
    }
    // Only the first atom of each tail name is kept.
    for (const char* last : {" C  ", " O  ", " OXT"}) {
        for (const Atom& a : in)
            if (a.name == last) {
                out.push_back(a);
                break;
            }
    }
    // The residue is returned as a copy; read stores it back in place.
    AminoAcid result = aa;
    result.atoms = std::move(out);
    return result;
}

void Protein::read(std::string fileName, std::string chain) {
    // All previous content is dropped before the path and ID are set.
    initialize();
    path = fileName;
    ID = idFromFileName(fileName);
    std::ifstream in(fileName.c_str());
    if (!in || isDirectory(fileName)) {
        errMsg("Protein", "read", "Unable to open " + fileName, false);
        std::exit(1);
    }
    std::string line, readingChain;
    std::unordered_set<int> storedNums;
    // first is true only while the first line is handled.
    for (bool first = true; readLine(in, line); first = false) {
        // A byte-order mark would hide the first record's name.
        if (first && !stripByteOrderMark(line, in)) break;
        // Drops the carriage return of CRLF lines so the column positions and the ENDMDL test
        // hold.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An ensemble's later models repeat the residue numbers of the first.
        if (!AAs.empty() && startsWith(line, "ENDMDL")) break;
        bool isAtom = startsWith(line, "ATOM");
        std::string lineChain = columns(line, 22, 22);
        // Records too short for their coordinates are not atoms.
        bool accepted = isAtom && line.size() >= 46 && line[17] != ' ' && (chain.empty() || lineChain == chain);
        if (!accepted) {
            // Non-ATOM lines count as header only before the first accepted atom; later ones are
            // skipped.
            if (!isAtom && AAs.empty()) header.push_back(line);
            continue;
        }
        if (AAs.empty()) readingChain = lineChain;
        // line[26] is column 27, the insertion code: reading stops at the first inserted residue,
        // keeping what came before.
        if (line[26] != ' ') {
            std::cout << ID << " has code of residue inserting" << std::endl;
            break;
        }
        if (lineChain != readingChain) break;
        char alt = line[16];
        // Of alternate locations only the blank one and 'A' are kept.
        if (alt != ' ' && alt != 'A') continue;
        int num = readHybrid36(columns(line, 23, 26), 4);
        // insert reports true only for a number not seen before, which creates a new residue;
        // every atom joins the most recently created residue, so a residue's atoms must be
        // consecutive in the file.
        if (storedNums.insert(num).second) {
            AminoAcid aa;
            aa.chr3 = columns(line, 18, 20);
            aa.num = num;
            aa.chain = lineChain;
            aa.chr1 = chr3ToChr1(aa.chr3);
            aa.resInsertion = line[26];
            AAs.push_back(aa);
        }
        Atom a;
        a.name = columns(line, 13, 16);
        a.locIndicator = alt;
        a.coord.x = readDouble(columns(line, 31, 38));
        a.coord.y = readDouble(columns(line, 39, 46));
        a.coord.z = readDouble(columns(line, 47, 54));
        // Fields the line does not reach stay empty strings and are written back as blanks.
        if (line.size() > 54) a.occupancy = columns(line, 55, 60);
        if (line.size() > 60) a.tempFactor = columns(line, 61, 66);
        if (line.size() > 78) a.charge = columns(line, 79, 80);
        a.type = getAtomType(a.name);
        a.isSideChain = isSideChainAtom(a.name);
        AAs.back().atoms.push_back(a);
    }
    in.close();

    for (int i = 0; i < numOfAA(); ++i) {
        // Atoms are ordered before setScEndPoint, whose CA search takes the first matching name.
        AAs[i] = reOrderAtoms(i);
        setScEndPoint(i, 'H');
    }
    buildSS();
    // A helix wins over a strand. Records are counted in and out along the chain, so that long
    // chains with many records stay linear.
    std::vector<int> helixCount(AAs.size() + 1, 0), strandCount(AAs.size() + 1, 0);
    for (const SheetsSecondaryStructure& s : sheets)
        if (s.startIndx <= s.endIndx) {
            ++strandCount[s.startIndx];
            --strandCount[s.endIndx + 1];
        }
    for (const HelicesSecondaryStructure& h : hlces)
        if (h.startIndx <= h.endIndx) {
            ++helixCount[h.startIndx];
            --helixCount[h.endIndx + 1];
        }
    int inHelix = 0, inStrand = 0;
    for (int i = 0; i < numOfAA(); ++i) {
        inHelix += helixCount[i];
        inStrand += strandCount[i];
        // A helix wins over a strand, and a residue in neither keeps the SStype it already had.
        if (inHelix > 0) AAs[i].SStype = 'H';
        else if (inStrand > 0) AAs[i].SStype = 'S';
    }
    fillMissingAAs();
}

void Protein::buildSS() {
    if (AAs.empty()) {
        errMsg("Protein", "buildSS",
               "Be sure the portion (" + path + ") contains AAs or you have read the pdb file..", false);
        return;
    }
    hlces.clear();
    sheets.clear();
    // Only records for the chain of the first residue are read.
    const std::string chain = AAs[0].chain;
    // getAAIndx for every residue number at once: the first residue holding it.
    std::unordered_map<int, int> firstWithNum;
    // emplace leaves an existing key alone, so the first residue with a number is kept, as
    // getAAIndx would find it.
    for (int i = 0; i < numOfAA(); ++i) firstWithNum.emplace(AAs[i].num, i);
    auto indexOf = [&firstWithNum](const std::string& field) {
        // A blank number field or a number no residue holds gives -1, and such a record is
        // dropped.
        if (!present(field)) return -1;
        auto it = firstWithNum.find(readHybrid36(field, 4));
        return it == firstWithNum.end() ? -1 : it->second;
    };
    for (const std::string& line : header) {
        if (startsWith(line, "HELIX") && columns(line, 20, 20) == chain) {
            HelicesSecondaryStructure h;
            h.serialNum = readInt(columns(line, 8, 10));
            h.hlxID = readInt(columns(line, 12, 14));
            h.startIndx = indexOf(columns(line, 22, 25));
            h.endIndx = indexOf(columns(line, 34, 37));
            h.type = readInt(columns(line, 39, 40));
            h.comment = columns(line, 41, 70);
            // A helix is kept only with both ends found and the same chain letter in columns 20
            // and 32.
            if (h.startIndx != -1 && h.endIndx != -1 && columns(line, 32, 32) == columns(line, 20, 20)) {
                // nAA spans residue numbers while nAAcur counts residues present: ends numbered 10
                // and 20 at indices 3 and 11 give 11 and 9.
                h.nAA = std::abs(AAs[h.endIndx].num - AAs[h.startIndx].num) + 1;
                h.nAAcur = h.endIndx - h.startIndx + 1;
                hlces.push_back(h);
            }
        } else if (startsWith(line, "SHEET") && columns(line, 22, 22) == chain) {
            SheetsSecondaryStructure s;
            s.strandNum = readInt(columns(line, 8, 10));
            s.sheetID = columns(line, 12, 14);
            s.nStrand = readInt(columns(line, 15, 16));
            s.startIndx = indexOf(columns(line, 23, 26));
            s.endIndx = indexOf(columns(line, 34, 37));
            s.sense = readInt(columns(line, 39, 40));
            // Registration fields exist only on lines longer than 44 characters; otherwise they
            // keep their defaults.
            if (line.size() > 44) {
                s.curAtomName = columns(line, 42, 45);
                s.AACurIndx = indexOf(columns(line, 51, 54));
                s.prevAtomName = columns(line, 57, 60);
                s.AAPrevIndx = indexOf(columns(line, 66, 69));
            }
            if (s.startIndx != -1 && s.endIndx != -1) {
                s.nAA = std::abs(AAs[s.endIndx].num - AAs[s.startIndx].num) + 1;
                s.nAAcur = s.endIndx - s.startIndx + 1;
                sheets.push_back(s);
            }
        }
    }
    if (!hlces.empty()) {
        // After sorting, every later record sharing a start index with an earlier one is erased,
        // leaving one record per start.
        sortHlces(hlces, 0, static_cast<unsigned int>(hlces.size() - 1));
        for (std::size_t i = 0; i < hlces.size(); ++i)
            for (std::size_t j = i + 1; j < hlces.size();) {
                if (hlces[j].startIndx == hlces[i].startIndx) hlces.erase(hlces.begin() + j);
                else ++j;
            }
    }
    if (!sheets.empty()) {
        sortStrands(sheets, 0, static_cast<unsigned int>(sheets.size() - 1));
        for (std::size_t i = 0; i < sheets.size(); ++i)
            for (std::size_t j = i + 1; j < sheets.size();) {
                if (sheets[j].startIndx == sheets[i].startIndx) sheets.erase(sheets.begin() + j);
                else ++j;
            }
    }
}

namespace {

// Quicksort by startIndx with Hoare's partition; which of equal records ends first follows
// from these exact steps, and decides which duplicate record survives.
template <class Record>
void hoareSort(std::vector<Record>& a, unsigned int leftArg, unsigned int rightArg) {
    // Ranges of fewer than two records end here; the indices are unsigned, so callers must not
    // pass a size of 0 minus 1, which buildSS avoids by testing empty first.
    if (leftArg >= rightArg) return;
    int pivot = a[leftArg].startIndx;
    unsigned int i = leftArg - 1;  // wraps for 0; raised before first use
    unsigned int j = rightArg + 1;
    while (true) {
        do --j;
        while (a[j].startIndx > pivot);
        do ++i;
        while (a[i].startIndx < pivot);
        // Once i meets or passes j, every record in [leftArg, j] starts at or below the pivot and
        // every one after j at or above it.
        if (i >= j) break;
        std::swap(a[i], a[j]);
    }
    // j stays below rightArg, so both halves are smaller and the recursion ends.
    hoareSort(a, leftArg, j);
    hoareSort(a, j + 1, rightArg);
}

}  // namespace

void Protein::sortHlces(std::vector<HelicesSecondaryStructure>& a, unsigned int leftArg, unsigned int rightArg) {
    hoareSort(a, leftArg, rightArg);
}

void Protein::sortStrands(std::vector<SheetsSecondaryStructure>& a, unsigned int leftArg, unsigned int rightArg) {
    hoareSort(a, leftArg, rightArg);
}

void Protein::fillMissingAAs() {
    // Runs once: an existing list or an empty chain leaves everything as it is.
    if (!missingAAs.empty() || AAs.empty()) return;
    std::size_t k = 0;
    while (k < header.size() && header[k].find("MISSING RESIDUES") == std::string::npos) ++k;
    if (k == header.size()) return;
    ++k;
    while (k < header.size() && header[k].find("RES C SSSEQI") == std::string::npos) ++k;
    if (k == header.size()) return;
    const std::string chain = AAs[0].chain;
    auto valid = [this](int indx) { return indx >= 0 && indx < numOfAA(); };
    bool modelFixed = false;
    char model = ' ';
    // Records are the consecutive REMARK 465 lines right after the heading; the first other line
    // ends the block.
    for (++k; k < header.size() && startsWith(header[k], "REMARK 465"); ++k) {
        const std::string& line = header[k];
        // Too short to hold a residue number.
        if (line.size() < 26) continue;
        if (columns(line, 20, 20) != chain) continue;
        // The first line of this chain fixes the model in column 14; lines of other models are
        // skipped.
        if (!modelFixed) {
            model = column(line, 14);
            modelFixed = true;
        } else if (column(line, 14) != model) {
            continue;
        }
        missingAA m;
        m.chr3 = columns(line, 16, 18);
        m.chr1 = chr3ToChr1(m.chr3);
        m.num = readHybrid36(columns(line, 23, 26), 4);
        m.resInsertion = column(line, 27);
        // A missing residue is 'L' unless its number lies within a helix's numbered span or,
        // failing that, a strand's; helices win.
        char ss = 'L';
        for (const HelicesSecondaryStructure& h : hlces)
            if (valid(h.startIndx) && valid(h.endIndx) && AAs[h.startIndx].num <= m.num &&
                m.num <= AAs[h.endIndx].num)
                ss = 'H';
        if (ss == 'L')
            for (const SheetsSecondaryStructure& s : sheets)
                if (valid(s.startIndx) && valid(s.endIndx) && AAs[s.startIndx].num <= m.num &&
                    m.num <= AAs[s.endIndx].num)
                    ss = 'S';
        m.SStype = ss;
        missingAAs.push_back(m);
    }
}

// --- PDB writing

bool Protein::writePDB(std::string outFile, int startAARank, int endAARank, bool wHeader) {
    int n = numOfAA();
    if (rangeRefused(startAARank, endAARank, n)) {
        errMsg("Protein", "writePDB",
               "The given range (" + toString(startAARank) + ", " + toString(endAARank) +
                   ") is incorrect..or the portion os empty (no.AA= " + toString(n) + ")",
               true);
        return false;
    }
    // Widths are checked before the file is opened, so a refusal creates no file.
    const std::string refusal = columnsRefusal(outFile, startAARank, endAARank, wHeader);
    if (!refusal.empty()) {
        errMsg("Protein", "writePDB", refusal, false);
        return false;
    }
    int r0 = startAARank - 1, r1 = endAARank - 1;
    // Built by the same helixLines that columnsRefusal checks, so the numbers written are the ones
    // checked.
    const std::vector<HelixLine> helices = wHeader ? std::vector<HelixLine>() : helixLines(hlces, n, r0, r1);
    std::ofstream out(outFile.c_str());
    if (!out) {
        errMsg("Protein", "writePDBFile", "Unable to open " + outFile, true);
        return false;
    }
    if (wHeader) {
        // With wHeader the stored header replaces the HELIX and SHEET lines, which are then not
        // written.
        for (const std::string& line : header) out << line << '\n';
    } else {
        for (const HelixLine& l : helices) {
            const HelicesSecondaryStructure& h = *l.record;
            const AminoAcid& a = AAs[l.first];
            const AminoAcid& b = AAs[l.last];
            // The chain letter of each end comes from the record's own residues, while names and
            // numbers come from the clipped ends.
            out << "HELIX  " << format("%3d", l.serial) << " " << format("%3d", l.id) << " " << a.chr3 << " "
                << AAs[h.startIndx].chain << " " << hybrid36(a.num, 4) << a.resInsertion << " " << b.chr3 << " "
                << AAs[h.endIndx].chain << " " << hybrid36(b.num, 4) << b.resInsertion << format("%2d", h.type)
                << padRight(h.comment, 30) << " " << format("%5d", l.length) << '\n';
        }
        for (const SheetsSecondaryStructure& s : sheets) {
            // Strands are written whole, whatever the range, with their original residues.
            if (!strandWritten(s, n)) continue;
            const AminoAcid& a = AAs[s.startIndx];
            const AminoAcid& b = AAs[s.endIndx];
            out << "SHEET  " << format("%3d", s.strandNum) << " " << s.sheetID << format("%2d", s.nStrand) << " "
                << a.chr3 << " " << a.chain << hybrid36(a.num, 4) << a.resInsertion << " " << b.chr3 << " "
                << b.chain << hybrid36(b.num, 4) << b.resInsertion << format("%2d", s.sense) << " ";
            if (registered(s, n)) {
                const AminoAcid& c = AAs[s.AACurIndx];
                const AminoAcid& p = AAs[s.AAPrevIndx];
                out << s.curAtomName << c.chr3 << " " << c.chain << hybrid36(c.num, 4) << c.resInsertion << " "
                    << s.prevAtomName << p.chr3 << " " << p.chain << hybrid36(p.num, 4) << p.resInsertion;
            }
            out << '\n';
        }
    }
    // Serial numbers start at 1 for the first atom of the range.
    int atomSerial = 1;
    for (int i = r0; i <= r1; ++i)
        for (const Atom& a : AAs[i].atoms) out << atomLine(atomSerial++, a, AAs[i]) << '\n';
    out.close();
    // close flushes, so a failed write shows up in fail.
    return !out.fail();
}

std::string Protein::columnsRefusal(const std::string& outFile, int startAARank, int endAARank, bool wHeader) const {
    const int n = numOfAA();
    // A bad range returns "", leaving its report to the caller.
    if (rangeRefused(startAARank, endAARank, n)) return "";
    const int r0 = startAARank - 1, r1 = endAARank - 1;
    // A number wider than its columns would shift the rest of its line, and a reader would find
    // no residue there. HELIX lines name residues of the range only; SHEET lines any residue.
    ColumnCheck check(outFile);
    for (int i = r0; i <= r1; ++i) check.residueNumber(AAs[i].num);
    if (!wHeader)
        for (const SheetsSecondaryStructure& s : sheets) {
            if (!strandWritten(s, n)) continue;
            check.residueNumber(AAs[s.startIndx].num);
            check.residueNumber(AAs[s.endIndx].num);
            if (registered(s, n)) {
                check.residueNumber(AAs[s.AACurIndx].num);
                check.residueNumber(AAs[s.AAPrevIndx].num);
            }
        }
    // Counts every atom of the range, the number writePDB will write.
    check.serials(atomSerialsNeeded(startAARank, endAARank, false));
    if (!wHeader)
        for (const HelixLine& l : helixLines(hlces, n, r0, r1)) {
            check.decimal("HELIX serial number", l.serial, 3);
            check.decimal("HELIX identifier", l.id, 3);
            check.decimal("HELIX class", l.record->type, 2);
            check.decimal("HELIX length", l.length, 5);
        }
    if (!wHeader)
        for (const SheetsSecondaryStructure& s : sheets) {
            if (!strandWritten(s, n)) continue;
            check.decimal("SHEET strand number", s.strandNum, 3);
            check.decimal("SHEET strand count", s.nStrand, 2);
            check.decimal("SHEET sense", s.sense, 2);
        }
    long long serial = 1;
    // Stops at the first refusal, since only that one is reported.
    for (int i = r0; i <= r1 && !check.refused(); ++i)
        for (const Atom& a : AAs[i].atoms) check.atom(serial++, a, AAs[i]);
    return check.why();
}

long long Protein::atomSerialsNeeded(int startAARank, int endAARank, bool sideChainModel) const {
    if (rangeRefused(startAARank, endAARank, numOfAA())) {
        errMsg("Protein", "atomSerialsNeeded", rangeMessage(startAARank, endAARank, numOfAA()), false);
        return -1;
    }
    // The side-chain model writes backbone atoms plus one pseudo-atom per residue that has atoms,
    // so N, CA, C, O, CB and CG count 5.
    long long lines = 0;
    for (int i = startAARank - 1; i <= endAARank - 1; ++i) {
        const std::vector<Atom>& atoms = AAs[i].atoms;
        if (!sideChainModel) {
            lines += static_cast<long long>(atoms.size());
            continue;
        }
        for (const Atom& a : atoms) lines += a.isSideChain ? 0 : 1;
        if (!atoms.empty()) ++lines;
    }
    return lines;
}

bool Protein::writeSCModel(std::string outFile, int startAARank, int endAARank) {
    int n = numOfAA();
    if (rangeRefused(startAARank, endAARank, n)) {
        errMsg("Protein", "writeSCModel",
               "The given range (" + toString(startAARank) + ", " + toString(endAARank) +
                   "is incorrect..or the portion is empty (no.AA= " + toString(n) + ")",
               true);
        return false;
    }
    const int r0 = startAARank - 1, r1 = endAARank - 1;
    // Residue numbers and the count are refused before any end point is computed.
    ColumnCheck check(outFile);
    // These checks need no end point, so a refusal here costs no computation.
    for (int i = r0; i <= r1; ++i) check.residueNumber(AAs[i].num);
    check.serials(atomSerialsNeeded(startAARank, endAARank, true));
    if (check.refused()) {
        errMsg("Protein", "writeSCModel", check.why(), false);
        return false;
    }
    // The pseudo-atoms' coordinates are known only once the end points are: they are computed on a
    // copy of the range, which replaces it once the file is written, so that a refused write or a
    // file that cannot be opened leaves the chain as it was.
    Protein part;
    part.AAs.assign(AAs.begin() + r0, AAs.begin() + r1 + 1);
    const int m = part.numOfAA();
    for (int i = 0; i < m; ++i)
        if (part.AAs[i].whtInCoord != 'S') part.setScEndPoint(i, 'H');
    long long serial = 1;
    // Serials follow the order of the write loop below, so the checked numbers match the written
    // ones.
    for (int i = 0; i < m && !check.refused(); ++i) {
        const AminoAcid& aa = part.AAs[i];
        for (const Atom& a : aa.atoms)
            if (!a.isSideChain) check.atom(serial++, a, aa);
        // An atomless residue has no end point and nothing to copy the pseudo-atom's fields from.
        if (!aa.atoms.empty()) check.atom(serial++, pseudoCB(aa), aa);
    }
    if (check.refused()) {
        errMsg("Protein", "writeSCModel", check.why(), false);
        return false;
    }
    std::ofstream out(outFile.c_str());
    if (!out) {
        errMsg("Protein", "writeSCModel", "Unable to open " + outFile, false);
        return false;
    }
    int atomSerial = 1;
    for (int i = 0; i < m; ++i) {
        const AminoAcid& aa = part.AAs[i];
        for (const Atom& a : aa.atoms)
            if (!a.isSideChain) out << atomLine(atomSerial++, a, aa) << '\n';
        if (!aa.atoms.empty()) out << atomLine(atomSerial++, pseudoCB(aa), aa) << '\n';
    }
    // The computed centres and end points replace the original residues only after the file has
    // been written.
    for (int i = 0; i < m; ++i) AAs[r0 + i] = std::move(part.AAs[i]);
    out.close();
    return !out.fail();
}

bool writePDBWhole(Protein& chain, const std::string& fileName, int endAARank) {
    // A refusal is found before the checked writer creates the file, so nothing is left behind.
    if (rangeRefused(1, endAARank, chain.numOfAA()) || !chain.columnsRefusal(fileName, 1, endAARank, false).empty())
        return chain.writePDB(fileName, 1, endAARank, false);
    // Otherwise the write goes through writeTextFileWith, and writePDBWhole returns true.
    writeTextFileWith(fileName, [&](const std::string& file) { return chain.writePDB(file, 1, endAARank, false); });
    return true;
}

void Protein::writeAAInfo(std::string outFile) {
    std::ofstream out(outFile.c_str());
    if (!out) {
        errMsg("Protein", "writeAAInfo", "Unable to open " + outFile, true);
        return;
    }
    out << "AA#  AA  chain SeqNum   RG    RG.x    RG.y    RG.z   WhtInCoord   wht.x   wht.y   wht.z   phi     psi    "
           "#ofAtoms\n";
    out << std::string(111, '=') << '\n';
    for (int i = 0; i < numOfAA(); ++i) {
        const AminoAcid& aa = AAs[i];
        // "%6.3g" keeps three significant digits, so wide coordinates lose precision or switch to
        // exponent form.
        out << format("%4d", i + 1) << padLeft(aa.chr3, 4) << " " << padLeft(aa.chain, 5) << " "
            << format("%6d", aa.num) << " " << format("%5.3g", aa.gyration) << " " << format("%6.3g", aa.gyCoord.x)
            << "  " << format("%6.3g", aa.gyCoord.y) << "  " << format("%6.3g", aa.gyCoord.z) << " "
            << padLeft(std::string(1, aa.whtInCoord), 7) << "       " << format("%6.3g", aa.coord.x) << "  "
            << format("%6.3g", aa.coord.y) << "  " << format("%6.3g", aa.coord.z) << " "
            << format("%6.3g", aa.angles.phi) << " " << format("%6.3g", aa.angles.psi) << "   "
            << format("%8d", static_cast<int>(aa.atoms.size())) << '\n';
    }
}

// --- residue centres and radius of gyration

void Protein::setSCCenter(int AAIndx, char atomsIncluded) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "setSCCenter", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    AminoAcid& aa = AAs[AAIndx];
    // Recomputes only when the centre kind or the atom set changed.
    if (aa.whtInCoord == 'S' && aa.atomsIncluded == atomsIncluded) return;
    // A residue with no counted side-chain atom takes its CA position, or (-999, -999, -999) when
    // it has no CA.
    if (!meanInto(aa, 'S', atomsIncluded)) aa.coord = getAtomCoordinate(AAIndx, " CA ");
    aa.whtInCoord = 'S';
    aa.atomsIncluded = atomsIncluded;
}

void Protein::setAACenter(int AAIndx, char atomsIncluded) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "setAACenter", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    AminoAcid& aa = AAs[AAIndx];
    if (aa.whtInCoord == 'A' && aa.atomsIncluded == atomsIncluded) return;
    // The cached kind is set even when no atom counted and coord kept its previous value.
    meanInto(aa, 'A', atomsIncluded);
    aa.whtInCoord = 'A';
    aa.atomsIncluded = atomsIncluded;
}

void Protein::setBBCenter(int AAIndx, char atomsIncluded) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "setBBCenter", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    AminoAcid& aa = AAs[AAIndx];
    if (aa.whtInCoord == 'B' && aa.atomsIncluded == atomsIncluded) return;
    meanInto(aa, 'B', atomsIncluded);
    aa.whtInCoord = 'B';
    aa.atomsIncluded = atomsIncluded;
}

void Protein::setRgyration(int AAIndx, char atomsIncluded) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "setRgyration", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    // A non-zero gyration is taken as current; edits that move atoms set it back to 0.
    if (AAs[AAIndx].gyration != 0) return;
    int n = numOfSCAtoms(AAIndx, atomsIncluded);
    if (n == 0) {
        // Without side-chain atoms every component is the square root of getRadius('C', 'C').
        double g = std::sqrt(getRadius('C', 'C'));
        AminoAcid& aa = AAs[AAIndx];
        aa.gyration = g;
        aa.gyCoord.x = g;
        aa.gyCoord.y = g;
        aa.gyCoord.z = g;
        return;
    }
    // Unless the cached centre is the side-chain one for this atom set, it is recomputed from
    // heavy side-chain atoms.
    if (!(AAs[AAIndx].whtInCoord == 'S' && AAs[AAIndx].atomsIncluded == atomsIncluded)) setSCCenter(AAIndx, 'H');
    AminoAcid& aa = AAs[AAIndx];
    Coordinate c = aa.coord;
    double R = 0.0, Gx = 0.0, Gy = 0.0, Gz = 0.0;
    for (const Atom& a : aa.atoms) {
        if (!a.isSideChain || (atomsIncluded == 'H' && !heavy(a.type))) continue;
        double r = getRadius(a.type, 'C');
        double dx = a.coord.x - c.x, dy = a.coord.y - c.y, dz = a.coord.z - c.z;
        double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Each atom adds its distance from the centre plus its radius, squared: a single atom 2
        // away with radius 1.7 gives gyration 3.7. Per axis the signed offset plus the radius is
        // squared.
        R += (len + r) * (len + r);
        Gx += (dx + r) * (dx + r);
        Gy += (dy + r) * (dy + r);
        Gz += (dz + r) * (dz + r);
    }
    aa.gyCoord.x = std::sqrt(Gx / n);
    aa.gyCoord.y = std::sqrt(Gy / n);
    aa.gyCoord.z = std::sqrt(Gz / n);
    aa.gyration = std::sqrt(R / n);
}

void Protein::setScEndPoint(int AAIndx, char atomsIncluded) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "setScEndPoint", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    // A residue whose centre is already the side-chain one for this atom set keeps its end point.
    if (AAs[AAIndx].whtInCoord == 'S' && AAs[AAIndx].atomsIncluded == atomsIncluded) return;
    // Substring search: the first atom whose name contains "CA" is taken.
    int k = getAtomIndx(AAIndx, "CA");
    if (k == -1) {
        errMsg("Protein", "setScEndPoint",
               "Ca atom is not found (" + AAs[AAIndx].chr3 + "-" + toString(AAs[AAIndx].num) +
                   ") ....no EndPoint has been computed",
               false);
        return;
    }
    // Order matters: the gyration used below needs the side-chain centre set first.
    setSCCenter(AAIndx, atomsIncluded);
    setRgyration(AAIndx, atomsIncluded);
    AminoAcid& aa = AAs[AAIndx];
    Coordinate ca = aa.atoms[k].coord;
    double vx = ca.x - aa.coord.x, vy = ca.y - aa.coord.y, vz = ca.z - aa.coord.z;
    double len = std::sqrt(vx * vx + vy * vy + vz * vz);
    // A centre on CA itself (no side chain) gives no direction to extend along.
    if (len == 0) {
        aa.ScEndPoint = ca;
        return;
    }
    // The end point is CA + f * (CA - centre) with f = 1 + gyration / len: len 2 and gyration 3
    // give f = 2.5.
    double f = 1 + aa.gyration / len;
    aa.ScEndPoint.x = ca.x + vx * f;
    aa.ScEndPoint.y = ca.y + vy * f;
    aa.ScEndPoint.z = ca.z + vz * f;
}

void Protein::setCentOfCharge() {
    // Each call starts from the origin, so a repeated call gives the same centre.
    Coordinate sum;
    double W = 0.0;
    for (const AminoAcid& aa : AAs)
        for (const Atom& a : aa.atoms) {
            double w;
            // H, C, N, O, P and S weigh their atomic numbers; unknown types are printed and weigh
            // 0.
            switch (a.type) {
                case 'H': w = 1; break;
                case 'C': w = 6; break;
                case 'N': w = 7; break;
                case 'A': w = 7; break;
                case 'O': w = 8; break;
                case 'P': w = 15; break;
                case 'S': w = 16; break;
                case 'W': w = 18; break;
                default:
                    std::printf("Unknown atom %c\n", a.type);
                    w = 0;
            }
            sum.x += w * a.coord.x;
            sum.y += w * a.coord.y;
            sum.z += w * a.coord.z;
            W += w;
        }
    // No weighted atom: no centre to divide out; the origin stays.
    if (W == 0) {
        centOfCharge = Coordinate();
        return;
    }
    centOfCharge.x = sum.x / W;
    centOfCharge.y = sum.y / W;
    centOfCharge.z = sum.z / W;
}

void Protein::setAxisSegments(int startIndx, int endIndx, double dist, std::vector<Coordinate>& axis) {
    axis.clear();
    int L = endIndx - startIndx + 1;
    // Length is checked before the indices, so a short segment is refused even when its indices
    // are out of range.
    if (L < 4) {
        errMsg("Protein", "setAxisSegments", "Be sure the segment sent is longer than 3 AAs..no segments ", false);
        return;
    }
    if (startIndx < 0 || endIndx >= numOfAA()) {
        errMsg("Protein", "setAxisSegments", indexMessage(startIndx < 0 ? startIndx : endIndx, numOfAA()), false);
        return;
    }
    // A step of zero or less never moves along the polyline.
    if (dist <= 0) {
        errMsg("Protein", "setAxisSegments",
               "The distance between axis points (" + toString(dist) + ") should be greater than 0..no segments ",
               false);
        return;
    }
    // Sets backbone centres from heavy atoms for the whole segment, replacing any other centre
    // cached there.
    for (int i = startIndx; i <= endIndx; ++i) setBBCenter(i, 'H');
    std::vector<Coordinate> q;
    // L - 2 triangle centres, at least two since L is at least 4, so q[1] and q[size - 2] exist.
    for (int i = startIndx; i <= endIndx - 2; ++i)
        q.push_back(triangleCenter(AAs[i].coord, AAs[i + 1].coord, AAs[i + 2].coord));

    auto atomOf = [this](int i, const char* name, Coordinate& c) {
        int k = getAtomIndx(i, name);
        if (k == -1) return false;
        c = AAs[i].atoms[k].coord;
        return true;
    };
    Coordinate start;
    // The start falls back from N to CA, then to the origin after a message.
    if (!atomOf(startIndx, " N  ", start) && !atomOf(startIndx, " CA ", start)) {
        errMsg("Protein", "setAxisSegments",
               "First AA (" + AAs[startIndx].chr3 + "-" + toString(AAs[startIndx].num) + ") has no N or Ca atoms..",
               false);
        start = Coordinate();
    }
    Coordinate end;
    // The end falls back from C to CA, then to the start point.
    if (!atomOf(endIndx, " C  ", end) && !atomOf(endIndx, " CA ", end)) {
        errMsg("Protein", "setAxisSegments",
               "Last AA (" + AAs[endIndx].chr3 + "-" + toString(AAs[endIndx].num) + ") has no C or Ca atoms..",
               false);
        end = start;
    }
    Coordinate first, last;
    // The results of linePointIntersection for the start and end atoms become the first and last
    // points of the polyline.
    linePointIntersection(q[0], q[1], start, first);
    linePointIntersection(q[q.size() - 2], q[q.size() - 1], end, last);
    q.insert(q.begin(), first);
    q.push_back(last);

    std::size_t m = q.size() - 1;
    Coordinate p = q[0];
    axis.push_back(p);
    std::size_t i = 1;
    // While q[i] is farther than dist from the last point, pointOnLine(p, q[i], dist) gives the
    // next axis point; otherwise the walk moves on to the next vertex.
    while (i <= m) {
        if (getDistance(p, q[i]) > dist) {
            p = pointOnLine(p, q[i], dist);
            axis.push_back(p);
        } else {
            ++i;
        }
    }
    // The last vertex closes the axis unless the last point already lies on it.
    if (getDistance(p, q[m]) > 0) axis.push_back(q[m]);
}

// --- torsions, side-chain angles and collisions

double Protein::getTorsion(std::string angleName, int AAIndx) const {
    int n = numOfAA();
    if (AAIndx < 0 || AAIndx >= n) {
        errMsg("Protein", "getTorsion", indexMessage(AAIndx, n), true);
        // 999 marks an angle that cannot be measured: a bad index, an unknown name or a missing
        // atom.
        return 999;
    }
    if (angleName != "phi" && angleName != "psi") {
        errMsg("Protein", "getTorsion",
               "The name of the torsion angle sent (" + angleName + ") is wrong...plz choose phi or psi.", true);
        return 999;
    }
    int N = getAtomIndx(AAIndx, " N  ");
    int CA = getAtomIndx(AAIndx, " CA ");
    int C = getAtomIndx(AAIndx, " C  ");
    if (N == -1 || CA == -1 || C == -1) return 999;
    const std::vector<Atom>& atoms = AAs[AAIndx].atoms;
    Coordinate neighbour;  // the origin stands in for the atom of a residue that is not there
    if (angleName == "phi") {
        if (AAIndx > 0) {
            int prevC = getAtomIndx(AAIndx - 1, " C  ");
            if (prevC == -1) return 999;
            neighbour = AAs[AAIndx - 1].atoms[prevC].coord;
        }
        return getTorsionAngle(neighbour, atoms[N].coord, atoms[CA].coord, atoms[C].coord);
    }
    if (AAIndx < n - 1) {
        int nextN = getAtomIndx(AAIndx + 1, " N  ");
        if (nextN == -1) return 999;
        neighbour = AAs[AAIndx + 1].atoms[nextN].coord;
    }
    return getTorsionAngle(atoms[N].coord, atoms[CA].coord, atoms[C].coord, neighbour);
}

int Protein::getNumOfChi(char aa1chr) const {
    // Counts of side-chain dihedrals per one-letter code; 'X' is reported, and any unlisted letter
    // gives 0.
    switch (aa1chr) {
        case 'A': return 0;
        case 'R': return 4;
        case 'N': return 2;
        case 'D': return 2;
        case 'C': return 1;
        case 'Q': return 3;
        case 'E': return 3;
        case 'G': return 0;
        case 'H': return 2;
        case 'I': return 2;
        case 'L': return 2;
        case 'K': return 4;
        case 'M': return 3;
        case 'F': return 2;
        case 'P': return 2;
        case 'S': return 1;
        case 'T': return 1;
        case 'W': return 2;
        case 'Y': return 2;
        case 'V': return 1;
        case 'X':
            errMsg("Protein", "getNumOfChi", "Unknown character (X) has been reached..no chi angles will be returned",
                   false);
            return 0;
        default: return 0;
    }
}

double Protein::getChi(int AAIndx, int chiNum) const {
    int N = getAtomIndx(AAIndx, " N  ");
    int CA = getAtomIndx(AAIndx, " CA ");
    int CB = getAtomIndx(AAIndx, " CB ");
    // No index check of its own: getAtomIndx reports a bad index and returns -1, giving 999.
    if (N == -1 || CA == -1 || CB == -1) return 999;
    // Two-digit numbers select by their tens digit: 21 and 22 check the count against 2, 12
    // against 1, so a residue with one chi, like valine, gives 999 for chi 2.
    int category = chiNum <= 10 ? chiNum : chiNum / 10;
    if (getNumOfChi(AAs[AAIndx].chr1) < category) return 999;

    // The four atoms of each angle, found by the substring rule ("G" finds CG, OG, SG or CG1).
    struct Angle {
        int chiNum;
        const char* atoms[4];
    };
    static const Angle table[] = {
        {1, {" N  ", " CA ", " CB ", "G"}},  {11, {" N  ", " CA ", " CB ", "G1"}}, {12, {" N  ", " CA ", " CB ", "G2"}},
        {2, {" CA ", " CB ", "G", "D"}},     {21, {" CA ", " CB ", "G", "D1"}},    {22, {" CA ", " CB ", "G", "D2"}},
        {3, {" CB ", "G", "D", "E"}},        {31, {" CB ", "G", "D", "E1"}},       {32, {" CB ", "G", "D", "E2"}},
        {4, {"G", "D", "E", "Z"}},
    };
    // Only the first table row with this number is used.
    for (const Angle& angle : table) {
        if (angle.chiNum != chiNum) continue;
        Coordinate p[4];
        for (int j = 0; j < 4; ++j) {
            int k = getAtomIndx(AAIndx, angle.atoms[j]);
            if (k == -1) return 999;
            p[j] = AAs[AAIndx].atoms[k].coord;
        }
        return getTorsionAngle(p[0], p[1], p[2], p[3]);
    }
    // A number that names no angle: 0 and below, 13 to 19, 23 to 29, 33 to 39, 41 to 49.
    return 999;
}

int Protein::doesCollide(double cutOff) {
    // Runs only on an empty record, so a found pair must be cleared before another search.
    if (numOfAA() == 0 || !AAsCollide.empty()) {
        errMsg("Protein", "doesCollide",
               "The portion is empty (No.AAs= " + toString(numOfAA()) +
                   ") or a list of collide AAs already computed in AAsCollide and atomsCollide.",
               false);
        return 0;
    }
    // Every pair of atoms in different residues; chains stay within a few thousand residues, and
    // the first pair in this order is the one recorded.
    int n = numOfAA();
    for (int i = 0; i < n; ++i) {
        const std::vector<Atom>& first = AAs[i].atoms;
        for (std::size_t a = 0; a < first.size(); ++a)
            for (int k = i + 1; k < n; ++k) {
                const std::vector<Atom>& second = AAs[k].atoms;
                // The later residue's first atom (its N) bonds to the residue before it.
                for (std::size_t b = 1; b < second.size(); ++b) {
                    double ra = getRadius(first[a].type, 'C');
                    double rb = getRadius(second[b].type, 'C');
                    double d = getDistance(first[a].coord, second[b].coord);
                    // The overlap is the sum of radii minus the distance: radii 1.7 and 1.7 at 3.0
                    // apart overlap by 0.4, a collision for any cutOff up to 0.4. Only the first
                    // pair found is recorded, as two entries in each list.
                    if (ra + rb - d >= cutOff) {
                        AAsCollide.push_back(i);
                        AAsCollide.push_back(k);
                        atomsCollide.push_back(static_cast<int>(a));
                        atomsCollide.push_back(static_cast<int>(b));
                        return 1;
                    }
                }
            }
    }
    return 0;
}

double Protein::VDW(double VDW_radius1, double VDW_radius2, double dist) const {
    double Rij = VDW_radius1 + VDW_radius2;
    // Worked for Rij = 3.4: a distance of 3.4 or more gives 0, 2.806 or less gives 10, and 3.0
    // gives (1 - 3.0 / 3.4) * 57.272 = 6.74.
    if (dist >= Rij) return 0;
    // At the meeting point of the two branches the full penalty applies.
    if (dist <= 0.8254 * Rij) return 10.0;
    return (1 - dist / Rij) * 57.272;
}

// --- chain editing and rigid moves

namespace {

const double kPi = 3.141592653589793;

// Whether p1 -> p2 can carry a rotation: a finite axis of non-zero length.
bool usableAxis(const Coordinate& p1, const Coordinate& p2) {
    double u = p2.x - p1.x, v = p2.y - p1.y, w = p2.z - p1.z;
    double L2 = u * u + v * v + w * w;
    // A non-finite direction or first point is refused too, since a rotation built from it would
    // not be numbers.
    return L2 > 0 && std::isfinite(L2) && std::isfinite(p1.x) && std::isfinite(p1.y) && std::isfinite(p1.z);
}

const char* const kNoAxis = "The rotation axis given is not defined (p1 = p2) or the angle is not a number..nothing is rotated";

void turnAtoms(std::vector<Atom>& atoms, std::size_t from, std::size_t to, double mtx[4][4]) {
    // Turns the atoms from index from up to but not including to.
    for (std::size_t k = from; k < to; ++k) rotatePoint(mtx, atoms[k].coord);
}

}  // namespace

void Protein::removeHAtoms() {
    // A recorded atom that no longer exists (stale lists) is not a hydrogen.
    auto recordedHydrogen = [this](std::size_t j) {
        if (j >= AAsCollide.size() || j >= atomsCollide.size()) return false;
        int r = AAsCollide[j], a = atomsCollide[j];
        if (r < 0 || r >= numOfAA() || a < 0 || a >= static_cast<int>(AAs[r].atoms.size())) return false;
        return AAs[r].atoms[a].type == 'H';
    };
    // Decided before removal, while the recorded indices still name the original atoms.
    bool pairHasHydrogen = !atomsCollide.empty() && (recordedHydrogen(0) || recordedHydrogen(1));
    for (AminoAcid& aa : AAs) {
        std::size_t before = aa.atoms.size();
        std::vector<Atom> kept;
        kept.reserve(before);
        for (const Atom& a : aa.atoms)
            if (a.type != 'H') kept.push_back(a);
        // Residues that lost no atom keep their cached centre and gyration.
        if (kept.size() == before) continue;
        aa.atoms.swap(kept);
        aa.gyration = 0;
        aa.whtInCoord = 'N';
    }
    if (pairHasHydrogen) {
        // Removal shifts atom indices, so a recorded pair naming a hydrogen is dropped.
        AAsCollide.clear();
        atomsCollide.clear();
    }
}

void Protein::renameAA(int AAIndx, std::string newName) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "renameAA", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    AAs[AAIndx].chr3 = newName;
    // The one-letter code follows the new name; an unlisted name gives 'X'.
    AAs[AAIndx].chr1 = chr3ToChr1(newName);
}

void Protein::deleteAA(int AAIndx) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "deleteAA", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    AAs.erase(AAs.begin() + AAIndx);
    // A record spanning the deleted residue loses one from its end; one starting at it has its
    // start index raised by one.
    for (std::size_t h = 0; h < hlces.size(); ++h) {
        int s = hlces[h].startIndx, e = hlces[h].endIndx;
        if (s < AAIndx && AAIndx <= e) hlces[h].endIndx = e - 1;
        else if (s == AAIndx) hlces[h].startIndx = s + 1;
        else std::cout << h << std::endl;
    }
    for (SheetsSecondaryStructure& strand : sheets) {
        int s = strand.startIndx, e = strand.endIndx;
        if (s < AAIndx && AAIndx <= e) strand.endIndx = e - 1;
        else if (s == AAIndx) strand.startIndx = s + 1;
    }
}

void Protein::deleteAtom(int AAIndx, std::string atomName) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "deleteAtom", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    // Removes the first atom whose name contains atomName; nothing happens when none does.
    int k = getAtomIndx(AAIndx, atomName);
    if (k == -1) return;
    AminoAcid& aa = AAs[AAIndx];
    bool sideChain = aa.atoms[k].isSideChain;
    aa.atoms.erase(aa.atoms.begin() + k);
    // Only the cached centre that used the removed atom is reset; losing a side-chain atom also
    // resets gyration.
    if (sideChain && aa.whtInCoord == 'S') {
        aa.whtInCoord = 'N';
        aa.gyration = 0;
    } else if (!sideChain && aa.whtInCoord == 'A') {
        aa.whtInCoord = 'N';
    }
}

void Protein::append(Protein AAList, int startIndx, int endIndx, int skip) {
    if (AAList.numOfAA() == 0 || startIndx < 0 || endIndx >= AAList.numOfAA()) {
        errMsg("Protein", "append",
               "The given portion to be appended is empty or the given range (" + toString(startIndx) + "-" +
                   toString(endIndx) + " is incorrect.",
               false);
        return;
    }
    std::string chainLetter;
    int lastNum;
    // Appending to an empty chain takes the portion's path, ID and chain letter, numbering from
    // skip + 1.
    if (AAs.empty()) {
        path = AAList.path;
        ID = AAList.ID;
        chainLetter = AAList.AAs[0].chain;
        lastNum = 0;
    } else {
        chainLetter = AAs[0].chain;
        lastNum = AAs.back().num;
    }
    // Residues are renumbered consecutively in this chain's letter: a last number of 50 with skip
    // 2 gives 53, 54 and so on.
    int number = lastNum + skip;
    for (int i = startIndx; i <= endIndx; ++i) {
        // Helix and strand records of the portion are not carried over.
        AAs.push_back(AAList.AAs[i]);
        AAs.back().chain = chainLetter;
        AAs.back().num = ++number;
    }
}

void copyBBone(Protein originalPortion, int startIndx, int endIndx, Protein& newPortion) {
    int S = startIndx, E = endIndx;
    if (S < 0 || E >= originalPortion.numOfAA()) {
        errMsg("Protein", "copyBBone",
               "The given range (" + toString(S) + "-" + toString(E) +
                   ") is out of range..or the portion is empty (No.AAs= " + toString(originalPortion.numOfAA()) + ")",
               false);
        return;
    }
    newPortion.path = originalPortion.path;
    newPortion.ID = originalPortion.ID;
    // The header and records come from the original; residues and helices are added to whatever
    // newPortion already held.
    newPortion.header = originalPortion.header;
    newPortion.AAsCollide.clear();
    newPortion.atomsCollide.clear();
    for (const HelicesSecondaryStructure& h : originalPortion.hlces) {
        int s = h.startIndx, e = h.endIndx;
        int newStart, newEnd;
        // Helix index ranges are clipped and shifted as in helixLines: with S = 5 and E = 9, 3..7
        // becomes 0..2 and 6..12 becomes 1..4.
        if (S <= s && e <= E) {
            newStart = s - S;
            newEnd = e - S;
        } else if (s < S && e > E) {
            newStart = 0;
            newEnd = E - S;
        } else if (S <= s && s <= E && e > E) {
            newStart = s - S;
            newEnd = E - S;
        } else if (s < S && S <= e && e <= E) {
            newStart = 0;
            newEnd = e - S;
        } else {
            continue;
        }
        HelicesSecondaryStructure copy = h;
        copy.startIndx = newStart;
        copy.endIndx = newEnd;
        copy.nAAcur = newEnd - newStart + 1;
        newPortion.hlces.push_back(copy);
    }
    // Strands are copied with the original's indices, not shifted to the new range.
    newPortion.sheets = originalPortion.sheets;
    for (int i = S; i <= E; ++i) {
        // The residue just added is the one stripped, whatever newPortion held before.
        AminoAcid aa = originalPortion.AAs[i];
        std::vector<Atom> backbone;
        for (const Atom& a : aa.atoms)
            if (!a.isSideChain) backbone.push_back(a);
        aa.atoms.swap(backbone);
        aa.gyration = 0;
        aa.whtInCoord = 'N';
        // Only backbone atoms are kept, and the caches are reset since the side chain is gone.
        newPortion.AAs.push_back(aa);
    }
}

void Protein::translateBy(Coordinate transAmount) {
    for (AminoAcid& aa : AAs) {
        for (Atom& a : aa.atoms) {
            a.coord.x += transAmount.x;
            a.coord.y += transAmount.y;
            a.coord.z += transAmount.z;
        }
        // Every residue's cached centre, gyration and gyCoord are reset, since its atoms moved.
        aa.whtInCoord = 'N';
        aa.gyration = 0;
        aa.gyCoord = Coordinate();
    }
}

void Protein::translateBy(int numOfCaAtoms) {
    int n = numOfAA();
    if (n < 2) {
        errMsg("Protein", "translateBy",
               "The size of the portion (" + toString(n) + ") should be greater or equal 2 AA's...", false);
        return;
    }
    if (numOfCaAtoms == 0) return;
    // Up to four CA atoms at each end are averaged: n = 3 gives k = 2.
    int k = n - 1 < 4 ? n - 1 : 4;
    Coordinate startEndCoord, endEndCoord;
    for (int i = 0; i < k; ++i) {
        Coordinate ca = getAtomCoordinate(i, " CA ");
        startEndCoord.x += ca.x;
        startEndCoord.y += ca.y;
        startEndCoord.z += ca.z;
    }
    for (int i = n - 1; i >= n - k; --i) {
        Coordinate ca = getAtomCoordinate(i, " CA ");
        endEndCoord.x += ca.x;
        endEndCoord.y += ca.y;
        endEndCoord.z += ca.z;
    }
    startEndCoord.x /= k;
    startEndCoord.y /= k;
    startEndCoord.z /= k;
    endEndCoord.x /= k;
    endEndCoord.y /= k;
    endEndCoord.z /= k;
    // pointLineIntersection is applied to the CA atoms of the last two residues against the line
    // through the two averages; the shift is numOfCaAtoms times the step from the last result back
    // to the one before it.
    Coordinate imiginaryCaLast = pointLineIntersection(getAtomCoordinate(n - 1, " CA "), startEndCoord, endEndCoord);
    Coordinate imiginaryCaBeforeLast =
        pointLineIntersection(getAtomCoordinate(n - 2, " CA "), startEndCoord, endEndCoord);
    Coordinate shift;
    shift.x = numOfCaAtoms * (imiginaryCaBeforeLast.x - imiginaryCaLast.x);
    shift.y = numOfCaAtoms * (imiginaryCaBeforeLast.y - imiginaryCaLast.y);
    shift.z = numOfCaAtoms * (imiginaryCaBeforeLast.z - imiginaryCaLast.z);
    // Two ends that coincide give no axis: the feet, and so every atom, would not be numbers.
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || !std::isfinite(shift.z)) {
        errMsg("Protein", "translateBy",
               "The axis of the portion is not defined (its two ends coincide)..nothing is moved", false);
        return;
    }
    translateBy(shift);
}

void Protein::overlapLine(Coordinate atom1Coord, Coordinate atom2Coord, Coordinate p3, Coordinate p4) {
    // The chain is first translated by vectorL2 so atom1 lands on p3; atom2 is shifted by the same
    // amount.
    Coordinate vectorL2;
    vectorL2.x = p3.x - atom1Coord.x;
    vectorL2.y = p3.y - atom1Coord.y;
    vectorL2.z = p3.z - atom1Coord.z;
    atom2Coord.x += vectorL2.x;
    atom2Coord.y += vectorL2.y;
    atom2Coord.z += vectorL2.z;
    Vectors a(atom2Coord, p3);  // p3 - atom2Coord
    Vectors b(p4, p3);          // p3 - p4
    double la = a.length(), lb = b.length();
    if (!(la > 0) || !(lb > 0) || !std::isfinite(la) || !std::isfinite(lb) || !std::isfinite(vectorL2.x) ||
        !std::isfinite(vectorL2.y) || !std::isfinite(vectorL2.z)) {
        errMsg("Protein", "overlapLine",
               "The points given define no direction (atom1Coord = atom2Coord or p3 = p4)..nothing is moved", false);
        return;
    }
    // The angle between the directions atom2 -> p3 and p4 -> p3, both taken after the shift.
    double angle = a.getAngleRadian(b);
    // A cosine rounded just past 1 or -1: the directions are parallel.
    if (std::isnan(angle)) angle = a.dot(b) > 0 ? 0.0 : kPi;
    translateBy(vectorL2);
    // Already aligned: the translation alone is the result.
    if (angle == 0) return;
    Vectors vNormal = b.cross(a);
    // The turn's axis runs from p3 along b x a.
    vNormal += p3;
    if (!hasRotationAxis(p3, vNormal.getCoordinates())) {
        // Parallel directions, to the precision the turn sees its axis in (a cross product too
        // small to survive the addition of p3 is none), leave no plane to turn in: the same
        // direction needs no turn, the opposite one a half-turn about any axis across it.
        if (angle < kPi / 2) return;
        double ax = std::fabs(a.getX()), ay = std::fabs(a.getY()), az = std::fabs(a.getZ());
        // Crossing a with the coordinate axis along which a is smallest keeps the product far from
        // zero.
        Vectors across = ax <= ay && ax <= az ? Vectors(1, 0, 0) : ay <= az ? Vectors(0, 1, 0) : Vectors(0, 0, 1);
        vNormal = a.cross(across);
        vNormal += p3;
    }
    double mtx[4][4];
    buildRotationMatrix(mtx, p3, vNormal.getCoordinates(), -angle);
    // Every residue turns about the same axis and has its caches reset.
    for (AminoAcid& aa : AAs) {
        turnAtoms(aa.atoms, 0, aa.atoms.size(), mtx);
        aa.whtInCoord = 'N';
        aa.gyration = 0;
    }
}

void Protein::rotate(int startAAIndx, int endAAIndx, int startAtomIndx, Coordinate p1, Coordinate p2,
                     double degreeAngle) {
    // numOfAtoms reports on its own when startAAIndx is out of range, before the check here.
    int nAtoms = numOfAtoms(startAAIndx);
    if (startAAIndx < 0 || endAAIndx >= numOfAA() || startAtomIndx < 0 || startAtomIndx >= nAtoms) {
        errMsg("Protein", "rotate", indexMessage(startAtomIndx, numOfAA()), false);
        return;
    }
    if (degreeAngle == 0) return;
    if (!usableAxis(p1, p2) || !std::isfinite(degreeAngle)) {
        errMsg("Protein", "rotate", kNoAxis, false);
        return;
    }
    double mtx[4][4];
    // Degrees become radians, with the sign reversed for buildRotationMatrix.
    buildRotationMatrix(mtx, p1, p2, -(kPi * degreeAngle / 180));
    std::vector<Atom>& first = AAs[startAAIndx].atoms;
    // In the first residue only atoms from startAtomIndx on turn; every atom of the later residues
    // through endAAIndx turns.
    turnAtoms(first, static_cast<std::size_t>(startAtomIndx), first.size(), mtx);
    for (int i = startAAIndx + 1; i <= endAAIndx; ++i) {
        AminoAcid& aa = AAs[i];
        turnAtoms(aa.atoms, 0, aa.atoms.size(), mtx);
        aa.whtInCoord = 'N';
        aa.gyration = 0;
    }
}

void Protein::rotateSideChain(int AAIndx, int atomIndx, Coordinate p1, Coordinate p2, double degreeAngle) {
    if (AAIndx < 0 || AAIndx >= numOfAA() || atomIndx < 0 || atomIndx >= numOfAtoms(AAIndx)) {
        errMsg("Protein", "rotateSideChain",
               "AAindx given (" + toString(AAIndx) + ") is out of range..or atomIndx (" + toString(atomIndx) +
                   ") is out of range",
               false);
        return;
    }
    if (degreeAngle == 0) return;
    if (!usableAxis(p1, p2) || !std::isfinite(degreeAngle)) {
        errMsg("Protein", "rotateSideChain", kNoAxis, false);
        return;
    }
    double mtx[4][4];
    buildRotationMatrix(mtx, p1, p2, -(kPi * degreeAngle / 180));
    int c = getAtomIndx(AAIndx, " C  ");
    AminoAcid& aa = AAs[AAIndx];
    // Atoms from atomIndx up to the C atom turn, relying on reOrderAtoms having put C, O and OXT
    // last; with no C found, or C at or before atomIndx, nothing turns.
    if (c > atomIndx) turnAtoms(aa.atoms, static_cast<std::size_t>(atomIndx), static_cast<std::size_t>(c), mtx);
    // Only a side-chain centre is invalidated; gyration always is.
    if (aa.whtInCoord == 'S') aa.whtInCoord = 'N';
    aa.gyration = 0;
}

void Protein::torsion2coord() {
    if (AAs.empty()) return;
    std::vector<Torsion> torsions;
    torsions.reserve(AAs.size());
    for (const AminoAcid& aa : AAs) {
        // 999 in either angle marks it unset; one unset residue stops the conversion before
        // anything changes.
        if (aa.angles.phi == 999 || aa.angles.psi == 999) {
            errMsg("Protein", "torsion2coord",
                   "Torsion angles of the protein could not be converted to xyz if they are not set for AA (" +
                       aa.chr3 + toString(aa.num) + ") they are not set...",
                   false);
            return;
        }
        torsions.push_back(aa.angles);
    }
    std::vector<Coordinate> xyz;
    // xyz is read as four points per residue, in N, CA, C, O order.
    torsion2xyz(torsions, xyz);
    AAs.clear();
    static const char* const names[4] = {" N  ", " CA ", " C  ", " O  "};
    static const char types[4] = {'N', 'C', 'C', 'O'};
    // Every residue becomes a glycine backbone in chain A numbered from 1; header and missing
    // residues are kept, helix and strand records cleared.
    for (std::size_t r = 0; r < torsions.size(); ++r) {
        AminoAcid aa;
        aa.chr3 = "GLY";
        aa.chr1 = 'G';
        aa.chain = "A";
        aa.num = static_cast<int>(r) + 1;
        for (int j = 0; j < 4; ++j) {
            Atom a;
            a.name = names[j];
            a.type = types[j];
            a.coord = xyz[4 * r + j];
            aa.atoms.push_back(a);
        }
        AAs.push_back(aa);
    }
    hlces.clear();
    sheets.clear();
}

// --- joining chains

namespace {

const char* const kJoinLength =
    "The length of connected portion should be 2 AAs or more and the number of AAs in the portion (the one u r "
    "connecting with) should be 1 AA at least.";

std::string methodMessage(char method) {
    return "The method sent (" + std::string(1, method) +
           ") is incorrect..plz choose S (from the beginning) or E (from the end)";
}

// Whether residue AAIndx of p has every atom named; the first missing one is reported, since a
// placement from the (-999, -999, -999) sentinel would scatter the joined chain.
bool hasAtoms(const Protein& p, int AAIndx, std::initializer_list<const char*> atomNames, const std::string& method) {
    for (const char* name : atomNames)
        if (p.getAtomIndx(AAIndx, name) == -1) {
            const AminoAcid& aa = p.AAs[AAIndx];
            errMsg("Protein", method,
                   std::string("No such atom ( ") + name + ") found in AA (" + aa.chr3 + "-" + toString(aa.num) +
                       " )..nothing is joined",
                   false);
            return false;
        }
    return true;
}

// The dihedrals (ref, a, b, c) and (ref, a, b, d) measured from one reference point off the line a-b.
// The origin serves unless it lies on that line, where both would not be numbers.
void halfPlaneTorsions(Coordinate a, Coordinate b, Coordinate c, Coordinate d, double& atC, double& atD,
                       bool refFirst) {
    // Reference points are tried in turn: the origin, then the unit points on x, y and z; the
    // first giving both angles as numbers is kept.
    Coordinate refs[4];
    refs[1].x = 1;
    refs[2].y = 1;
    refs[3].z = 1;
    for (const Coordinate& ref : refs) {
        // refFirst puts the reference at the start of both dihedrals, otherwise at the end.
        if (refFirst) {
            atC = getTorsionAngle(ref, a, b, c);
            atD = getTorsionAngle(ref, a, b, d);
        } else {
            atC = getTorsionAngle(c, a, b, ref);
            atD = getTorsionAngle(d, a, b, ref);
        }
        if (!std::isnan(atC) && !std::isnan(atD)) return;
    }
}

// Copies of portion residues 0..lastIndx in front of the chain, numbered down from its first
// residue and given its chain letter; numbers below 1 make the whole chain count from 1.
void insertInFront(std::vector<AminoAcid>& AAs, const Protein& portion, int lastIndx) {
    // Numbering example: a chain starting at 5 with three residues inserted gives them 2, 3 and 4;
    // starting at 2 they would get -1, 0 and 1, so the whole chain is renumbered 1, 2, 3 and on.
    int num0 = AAs[0].num;
    std::string c = AAs[0].chain;
    std::vector<AminoAcid> front(portion.AAs.begin(), portion.AAs.begin() + (lastIndx + 1));
    for (int i = 0; i <= lastIndx; ++i) {
        front[i].chain = c;
        front[i].num = num0 - (lastIndx + 1 - i);
    }
    AAs.insert(AAs.begin(), front.begin(), front.end());
    if (AAs[0].num < 1)
        for (std::size_t i = 0; i < AAs.size(); ++i) AAs[i].num = static_cast<int>(i) + 1;
}

}  // namespace

void Protein::getCPosition(Protein& movablePortion, char method) {
    // 'E' joins the movable portion's first residue to this chain's last; any other method joins
    // its last residue to this chain's first.
    int target = method == 'E' ? numOfAA() - 1 : 0;
    int moving = method == 'E' ? 0 : movablePortion.numOfAA() - 1;
    Coordinate NAtomCoord = getAtomCoordinate(target, " N  ");
    Coordinate CaAtomCoord = getAtomCoordinate(target, " CA ");
    Coordinate CAtomCoord = getAtomCoordinate(target, " C  ");
    Coordinate NAtomMovable = movablePortion.getAtomCoordinate(moving, " N  ");
    Coordinate CaAtomMovable = movablePortion.getAtomCoordinate(moving, " CA ");
    // Superposes the moving residue's CA -> N onto the target's, carrying the whole movable
    // portion.
    movablePortion.overlapLine(CaAtomMovable, NAtomMovable, CaAtomCoord, NAtomCoord);
    Coordinate CAtomMovableCoord = movablePortion.getAtomCoordinate(moving, " C  ");
    double targetTorsion, currentTorsion;
    // The movable portion then turns about the target's CA - N axis by the difference of the two
    // dihedrals, measured from one shared reference point.
    halfPlaneTorsions(NAtomCoord, CaAtomCoord, CAtomCoord, CAtomMovableCoord, targetTorsion, currentTorsion, true);
    movablePortion.rotate(0, movablePortion.numOfAA() - 1, 0, CaAtomCoord, NAtomCoord, targetTorsion - currentTorsion);
}

void Protein::connect(Protein portionToBeConnected, char method) {
    // The portion is a by-value copy, so the caller's portion does not move.
    Protein& portion = portionToBeConnected;
    int n = numOfAA(), m = portion.numOfAA();
    // This chain needs one residue and the portion two, since one portion residue is used up by
    // the overlap.
    if (n == 0 || m < 2) {
        errMsg("Protein", "connect", kJoinLength, false);
        return;
    }
    if (method != 'E' && method != 'S') {
        errMsg("Protein", "connect", methodMessage(method), false);
        return;
    }
    if (method == 'E') {
        if (!hasAtoms(*this, n - 1, {" N  ", " CA ", " C  ", " O  "}, "connect") ||
            !hasAtoms(portion, 0, {" N  ", " CA ", " C  ", " O  "}, "connect"))
            return;
        getCPosition(portion, 'E');
        AminoAcid& last = AAs[n - 1];
        // The overlapped residue lends its O to this chain's last residue, whose OXT goes since
        // the chain continues.
        last.atoms[getAtomIndx(n - 1, " O  ")].coord = portion.AAs[0].atoms[portion.getAtomIndx(0, " O  ")].coord;
        int oxt = getAtomIndx(n - 1, " OXT");
        if (oxt != -1) last.atoms.erase(last.atoms.begin() + oxt);
        last.gyration = 0;
        last.whtInCoord = 'N';
        // Portion residue 0 sat on this chain's last residue and is not copied; the rest follow,
        // renumbered.
        append(portion, 1, m - 1, 0);
    } else {
        if (!hasAtoms(*this, 0, {" N  ", " CA ", " C  "}, "connect") ||
            !hasAtoms(portion, m - 1, {" N  ", " CA ", " C  "}, "connect"))
            return;
        getCPosition(portion, 'S');
        // The portion's last residue overlaps this chain's first, so only residues 0..m-2 go in
        // front.
        insertInFront(AAs, portion, m - 2);
    }
}

void Protein::concat(Protein portionToBeConnected, char method, double desiredPhi, double desiredPsi) {
    Protein& portion = portionToBeConnected;
    int old = numOfAA(), m = portion.numOfAA();
    if (old == 0 || m < 2) {
        errMsg("Protein", "concat", kJoinLength, false);
        return;
    }
    if (method != 'E' && method != 'S') {
        errMsg("Protein", "concat", methodMessage(method), false);
        return;
    }
    if (method == 'E') {
        int L = old - 1, F = old;
        // Portion residue 1 must have N, since its position becomes the joint nitrogen.
        if (!hasAtoms(*this, L, {" N  ", " CA ", " C  ", " O  "}, "concat") ||
            !hasAtoms(portion, 0, {" N  ", " CA ", " C  ", " O  "}, "concat") ||
            !hasAtoms(portion, 1, {" N  "}, "concat"))
            return;
        getCPosition(portion, 'E');
        AminoAcid& last = AAs[L];
        last.atoms[getAtomIndx(L, " O  ")].coord = portion.AAs[0].atoms[portion.getAtomIndx(0, " O  ")].coord;
        int oxt = getAtomIndx(L, " OXT");
        if (oxt != -1) last.atoms.erase(last.atoms.begin() + oxt);
        last.gyration = 0;
        last.whtInCoord = 'N';

        Coordinate portionNAtomCoord = portion.getAtomCoordinate(1, " N  ");
        Coordinate firstN = portion.getAtomCoordinate(0, " N  ");
        Coordinate shift;
        shift.x = portionNAtomCoord.x - firstN.x;
        shift.y = portionNAtomCoord.y - firstN.y;
        shift.z = portionNAtomCoord.z - firstN.z;
        // Moves the portion by its own N0 -> N1 step, so its first residue takes the place its
        // second had, one residue past the overlap.
        portion.translateBy(shift);
        // All m residues are appended, F being the first of them.
        append(portion, 0, m - 1, 0);
        int last_ = numOfAA() - 1;

        // Omega is measured over CA(L), C(L), the joint N and CA(F), and turned by its difference
        // from 178 degrees.
        double deltaOmega = getTorsionAngle(getAtomCoordinate(L, " CA "), getAtomCoordinate(L, " C  "),
                                            portionNAtomCoord, getAtomCoordinate(F, " CA ")) -
                            178;
        // Atom 0 of F, its N, lies on the axis, so the turn starts at atom 1.
        rotate(F, last_, 1, getAtomCoordinate(L, " C  "), portionNAtomCoord, deltaOmega);

        double deltaPsi = getTorsion("psi", L) - desiredPsi;
        // psi of L turns everything from L's C atom onward about the CA - C bond, taking the joint
        // N from F.
        rotate(L, last_, getAtomIndx(L, " C  "), getAtomCoordinate(L, " CA "), getAtomCoordinate(L, " C  "), deltaPsi);

        double deltaPhi = getTorsion("phi", F) - desiredPhi;
        Coordinate NF = getAtomCoordinate(F, " N  ");
        Coordinate CaF = getAtomCoordinate(F, " CA ");
        // phi of F turns from F's CA onward about N - CA, measured after psi has moved F.
        rotate(F, last_, getAtomIndx(F, " CA "), NF, CaF, deltaPhi);
    } else {
        // P is the portion's last residue and Q this chain's first after insertion.
        int P = m - 1, Q = m;
        if (!hasAtoms(*this, 0, {" N  ", " CA ", " C  "}, "concat") ||
            !hasAtoms(portion, m - 1, {" N  ", " CA ", " C  "}, "concat") ||
            !hasAtoms(portion, m - 2, {" C  "}, "concat"))
            return;
        getCPosition(portion, 'S');
        Coordinate portionCAtomCoord = portion.getAtomCoordinate(m - 2, " C  ");
        Coordinate lastC = portion.getAtomCoordinate(m - 1, " C  ");
        Coordinate shift;
        shift.x = portionCAtomCoord.x - lastC.x;
        shift.y = portionCAtomCoord.y - lastC.y;
        shift.z = portionCAtomCoord.z - lastC.z;
        // Mirrors the 'E' case: the portion's last residue takes the place its second-to-last had.
        portion.translateBy(shift);
        insertInFront(AAs, portion, m - 1);
        int last_ = numOfAA() - 1;

        double deltaOmega = getTorsionAngle(getAtomCoordinate(P, " CA "), portionCAtomCoord,
                                            getAtomCoordinate(Q, " N  "), getAtomCoordinate(Q, " CA ")) -
                            178;
        rotate(Q, last_, 1, portionCAtomCoord, getAtomCoordinate(Q, " N  "), deltaOmega);

        double deltaPsi = getTorsionAngle(getAtomCoordinate(P, " N  "), getAtomCoordinate(P, " CA "),
                                          portionCAtomCoord, getAtomCoordinate(Q, " N  ")) -
                          desiredPsi;
        // psi of P is measured with the joint C and turned by its difference from desiredPsi, from
        // P's C atom onward.
        rotate(P, last_, getAtomIndx(P, " C  "), getAtomCoordinate(P, " CA "), portionCAtomCoord, deltaPsi);

        Coordinate NQ = getAtomCoordinate(Q, " N  ");
        Coordinate CaQ = getAtomCoordinate(Q, " CA ");
        Coordinate CQ = getAtomCoordinate(Q, " C  ");
        double deltaPhi = getTorsionAngle(portionCAtomCoord, NQ, CaQ, CQ) - desiredPhi;
        rotate(Q, last_, getAtomIndx(Q, " CA "), NQ, CaQ, deltaPhi);
    }
}

void Protein::plugSideChain(int AAIndx, Protein AAWithSideChain) {
    if (AAIndx < 0 || AAIndx >= numOfAA()) {
        errMsg("Protein", "plugSideChain", indexMessage(AAIndx, numOfAA()), false);
        return;
    }
    Protein& tmpl = AAWithSideChain;
    // The template must be exactly one residue with atoms.
    if (tmpl.numOfAA() != 1 || tmpl.AAs[0].atoms.empty()) {
        errMsg("Protein", "plugSideChain", "AAWithSideChain given is empty, or greater than 1 AA...", false);
        return;
    }
    // Under the substring rule the three-character names " N ", " CA " and " C " match " N  ", "
    // CA " and " C  ".
    if (!hasAtoms(*this, AAIndx, {" N ", " CA ", " C "}, "plugSideChain") ||
        !hasAtoms(tmpl, 0, {" N ", " CA ", " C "}, "plugSideChain"))
        return;
    Coordinate NCoord = getAtomCoordinate(AAIndx, " N ");
    Coordinate CaCoord = getAtomCoordinate(AAIndx, " CA ");
    Coordinate CCoord = getAtomCoordinate(AAIndx, " C ");
    Coordinate sideChainCaCoord = tmpl.getAtomCoordinate(0, " CA ");
    Coordinate sideChainCCoord = tmpl.getAtomCoordinate(0, " C ");
    // The template is superposed CA -> C onto this residue's, then turned about CA - C by the
    // difference of the two N dihedrals, measured from one shared reference point.
    tmpl.overlapLine(sideChainCaCoord, sideChainCCoord, CaCoord, CCoord);
    Coordinate sideChainNCoord = tmpl.getAtomCoordinate(0, " N ");
    double originalTorsion, currentTorsion;
    halfPlaneTorsions(CaCoord, CCoord, NCoord, sideChainNCoord, originalTorsion, currentTorsion, false);
    tmpl.rotate(0, 0, 0, CaCoord, CCoord, originalTorsion - currentTorsion);

    AminoAcid& aa = AAs[AAIndx];
    std::vector<Atom> kept;
    // Side-chain atoms are dropped first; the template's side chain then goes between the backbone
    // atoms before C and C with everything after it.
    for (const Atom& a : aa.atoms)
        if (!a.isSideChain) kept.push_back(a);
    aa.atoms.swap(kept);
    std::vector<Atom> afterCAtom;
    int c = getAtomIndx(AAIndx, " C  ");
    if (c != -1) {
        afterCAtom.assign(aa.atoms.begin() + c, aa.atoms.end());
        aa.atoms.erase(aa.atoms.begin() + c, aa.atoms.end());
    }
    for (const Atom& a : tmpl.AAs[0].atoms)
        if (a.isSideChain) aa.atoms.push_back(a);
    aa.atoms.insert(aa.atoms.end(), afterCAtom.begin(), afterCAtom.end());
    // Caches reset because the side chain changed.
    aa.whtInCoord = 'N';
    aa.gyration = 0;
}
