#include "protein.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <unordered_set>

#include "utilityfunctions.h"

namespace {

// printf-style formatting into a string of any length.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::vector<char> buf(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), fmt, again);
    va_end(again);
    return std::string(buf.data());
}

// Right-justified in width w; longer text is kept whole.
std::string padLeft(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string padRight(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// PDB columns first..last (counted from 1), as far as the line reaches them.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
    if (line.size() < first) return "";
    return line.substr(first - 1, last - first + 1);
}

// One PDB column; the character with code 0 past the end of the line.
char column(const std::string& line, std::size_t col) { return col <= line.size() ? line.c_str()[col - 1] : '\0'; }

bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

int readInt(const std::string& field) { return std::atoi(field.c_str()); }
double readDouble(const std::string& field) { return std::atof(field.c_str()); }

// A number field that holds nothing but blanks, or that the line does not reach, is absent:
// read as 0 it would name residue 0.
bool present(const std::string& field) { return field.find_first_not_of(' ') != std::string::npos; }

bool heavy(char type) { return type == 'C' || type == 'N' || type == 'O' || type == 'S'; }

std::string indexMessage(int indx, int n) {
    return "The given index (" + toString(indx) + ") is out of range..or the portion is empty (No.AAs= " +
           toString(n) + ")";
}

// The identifier of a structure from its file name: the four characters of a PDB code.
std::string idFromFileName(const std::string& fileName) {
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
    if (count == 0) return false;
    aa.coord.x = sx / count;
    aa.coord.y = sy / count;
    aa.coord.z = sz / count;
    return true;
}

std::string atomLine(int serial, const Atom& a, const AminoAcid& aa) {
    return "ATOM" + format("%7d", serial) + " " + padLeft(a.name, 4) + std::string(1, a.locIndicator) +
           padLeft(aa.chr3, 3) + padLeft(aa.chain, 2) + format("%4d", aa.num) + std::string(1, aa.resInsertion) +
           "   " + format("%8.3f%8.3f%8.3f", a.coord.x, a.coord.y, a.coord.z) + padLeft(a.occupancy, 6) +
           padLeft(a.tempFactor, 6) + "          " + padLeft(std::string(1, a.type), 2) + padLeft(a.charge, 2);
}

}  // namespace

// --- data model

Protein::Protein() { initialize(); }

Protein::Protein(std::string filePath, std::string chain) : ID(""), path("") { read(filePath, chain); }

void Protein::initialize() {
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

int Protein::getAAIndx(int AANum) const {
    for (int i = 0; i < numOfAA(); ++i)
        if (AAs[i].num == AANum) return i;
    return -1;
}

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
    if (AAs[aaIndx].SStype != 'H') return -1;
    for (std::size_t h = 0; h < hlces.size(); ++h)
        if (hlces[h].startIndx <= aaIndx && aaIndx <= hlces[h].endIndx) return static_cast<int>(h);
    return -1;
}

std::string Protein::getSequence(int startIndx, int endIndx) const {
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
    while (i <= endIndx) {
        if (m < missingAAs.size() && missingAAs[m].num < AAs[i].num) seq += missingAAs[m++].chr1;
        else seq += AAs[i++].chr1;
    }
    for (; m < missingAAs.size(); ++m) seq += missingAAs[m].chr1;
    return seq;
}

// --- PDB reading

char Protein::chr3ToChr1(std::string chr3) const {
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
    for (char c : {'N', 'C', 'O', 'P', 'S', 'H'})
        if (atomName.find(c) != std::string::npos) return c;
    errMsg("Protein", "getAtomType", "Unknown atom type.....", false);
    std::exit(1);
}

bool Protein::isSideChainAtom(std::string atomName) const {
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
    const AminoAcid& aa = AAs[AAIndx];
    const std::vector<Atom>& in = aa.atoms;
    auto tail = [](const std::string& n) { return n == " C  " || n == " O  " || n == " OXT"; };
    auto at = [](const std::string& n, std::size_t k) { return k < n.size() ? n[k] : ' '; };
    std::vector<Atom> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& name = in[i].name;
        if (tail(name) || in[i].type == 'H') continue;
        out.push_back(in[i]);
        char third = at(name, 2), fourth = at(name, 3);
        std::string s = {third, fourth};
        for (std::size_t j = i + 1; j < in.size(); ++j) {
            const std::string& other = in[j].name;
            bool claimed;
            if (fourth != ' ') {
                claimed = other.find(s) != std::string::npos && !tail(other);
            } else if (third != ' ') {
                claimed = (at(other, 2) == third || at(other, 3) == third) && !tail(other);
            } else {
                claimed = other == " H  " || other == " H1 " || other == " H2 " || other == " H3 ";
            }
            if (claimed) out.push_back(in[j]);
        }
    }
    for (const char* last : {" C  ", " O  ", " OXT"}) {
        for (const Atom& a : in)
            if (a.name == last) {
                out.push_back(a);
                break;
            }
    }
    AminoAcid result = aa;
    result.atoms = out;
    return result;
}

void Protein::read(std::string fileName, std::string chain) {
    initialize();
    path = fileName;
    ID = idFromFileName(fileName);
    std::ifstream in(fileName.c_str());
    if (!in) {
        errMsg("Protein", "read", "Unable to open " + fileName, false);
        std::exit(1);
    }
    std::string line, readingChain;
    std::unordered_set<int> storedNums;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An ensemble's later models repeat the residue numbers of the first.
        if (!AAs.empty() && startsWith(line, "ENDMDL")) break;
        bool isAtom = startsWith(line, "ATOM");
        std::string lineChain = columns(line, 22, 22);
        // Records too short for their coordinates are not atoms.
        bool accepted = isAtom && line.size() >= 46 && line[17] != ' ' && (chain.empty() || lineChain == chain);
        if (!accepted) {
            if (!isAtom && AAs.empty()) header.push_back(line);
            continue;
        }
        if (AAs.empty()) readingChain = lineChain;
        if (line[26] != ' ') {
            std::cout << ID << " has code of residue inserting" << std::endl;
            break;
        }
        if (lineChain != readingChain) break;
        char alt = line[16];
        if (alt != ' ' && alt != 'A') continue;
        int num = readInt(columns(line, 23, 26));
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
        if (line.size() > 54) a.occupancy = columns(line, 55, 60);
        if (line.size() > 60) a.tempFactor = columns(line, 61, 66);
        if (line.size() > 78) a.charge = columns(line, 79, 80);
        a.type = getAtomType(a.name);
        a.isSideChain = isSideChainAtom(a.name);
        AAs.back().atoms.push_back(a);
    }
    in.close();

    for (int i = 0; i < numOfAA(); ++i) {
        AAs[i] = reOrderAtoms(i);
        setScEndPoint(i, 'H');
    }
    buildSS();
    for (int i = 0; i < numOfAA(); ++i) {
        for (const SheetsSecondaryStructure& s : sheets)
            if (s.startIndx <= i && i <= s.endIndx) AAs[i].SStype = 'S';
        for (const HelicesSecondaryStructure& h : hlces)
            if (h.startIndx <= i && i <= h.endIndx) AAs[i].SStype = 'H';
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
    const std::string chain = AAs[0].chain;
    auto indexOf = [this](const std::string& field) { return present(field) ? getAAIndx(readInt(field)) : -1; };
    for (const std::string& line : header) {
        if (startsWith(line, "HELIX") && columns(line, 20, 20) == chain) {
            HelicesSecondaryStructure h;
            h.serialNum = readInt(columns(line, 8, 10));
            h.hlxID = readInt(columns(line, 12, 14));
            h.startIndx = indexOf(columns(line, 22, 25));
            h.endIndx = indexOf(columns(line, 34, 37));
            h.type = readInt(columns(line, 39, 40));
            h.comment = columns(line, 41, 70);
            if (h.startIndx != -1 && h.endIndx != -1 && columns(line, 32, 32) == columns(line, 20, 20)) {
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
    if (leftArg >= rightArg) return;
    int pivot = a[leftArg].startIndx;
    unsigned int i = leftArg - 1;  // wraps for 0; raised before first use
    unsigned int j = rightArg + 1;
    while (true) {
        do --j;
        while (a[j].startIndx > pivot);
        do ++i;
        while (a[i].startIndx < pivot);
        if (i >= j) break;
        std::swap(a[i], a[j]);
    }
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
    for (++k; k < header.size() && startsWith(header[k], "REMARK 465"); ++k) {
        const std::string& line = header[k];
        // Too short to hold a residue number.
        if (line.size() < 26) continue;
        if (columns(line, 20, 20) != chain) continue;
        if (!modelFixed) {
            model = column(line, 14);
            modelFixed = true;
        } else if (column(line, 14) != model) {
            continue;
        }
        missingAA m;
        m.chr3 = columns(line, 16, 18);
        m.chr1 = chr3ToChr1(m.chr3);
        m.num = readInt(columns(line, 23, 26));
        m.resInsertion = column(line, 27);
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

void Protein::writePDB(std::string outFile, int startAARank, int endAARank, bool wHeader) {
    int n = numOfAA();
    // An end before the start (or below 1) would write an empty or inverted selection.
    if (startAARank < 1 || startAARank > n || endAARank > n || endAARank < startAARank) {
        errMsg("Protein", "writePDB",
               "The given range (" + toString(startAARank) + ", " + toString(endAARank) +
                   ") is incorrect..or the portion os empty (no.AA= " + toString(n) + ")",
               true);
        return;
    }
    std::ofstream out(outFile.c_str());
    if (!out) {
        errMsg("Protein", "writePDBFile", "Unable to open " + outFile, true);
        return;
    }
    int r0 = startAARank - 1, r1 = endAARank - 1;
    auto valid = [n](int indx) { return indx >= 0 && indx < n; };
    if (wHeader) {
        for (const std::string& line : header) out << line << '\n';
    } else {
        int hCounter = 1;
        for (const HelicesSecondaryStructure& h : hlces) {
            int hs = h.startIndx, he = h.endIndx;
            // Records left stale by edits name no residue to write.
            if (!valid(hs) || !valid(he)) continue;
            int serial = hCounter, id = hCounter, first, last, length;
            if (hs >= r0 && he <= r1) {
                serial = h.serialNum;
                id = h.hlxID;
                first = hs;
                last = he;
                length = h.nAAcur;
            } else if (hs < r0 && he > r1) {
                first = r0;
                last = r1;
                length = r1 - r0 + 1;
            } else if (r0 <= hs && hs <= r1 && he > r1) {
                first = hs;
                last = r1;
                length = r1 - hs + 1;
            } else if (hs < r0 && r0 <= he && he <= r1) {
                first = r0;
                last = he;
                length = he - r0 + 1;
            } else {
                continue;
            }
            const AminoAcid& a = AAs[first];
            const AminoAcid& b = AAs[last];
            out << "HELIX  " << format("%3d", serial) << " " << format("%3d", id) << " " << a.chr3 << " "
                << AAs[hs].chain << " " << format("%4d", a.num) << a.resInsertion << " " << b.chr3 << " "
                << AAs[he].chain << " " << format("%4d", b.num) << b.resInsertion << format("%2d", h.type)
                << padRight(h.comment, 30) << " " << format("%5d", length) << '\n';
            ++hCounter;
        }
        for (const SheetsSecondaryStructure& s : sheets) {
            if (!valid(s.startIndx) || !valid(s.endIndx)) continue;
            const AminoAcid& a = AAs[s.startIndx];
            const AminoAcid& b = AAs[s.endIndx];
            out << "SHEET  " << format("%3d", s.strandNum) << " " << s.sheetID << format("%2d", s.nStrand) << " "
                << a.chr3 << " " << a.chain << format("%4d", a.num) << a.resInsertion << " " << b.chr3 << " "
                << b.chain << format("%4d", b.num) << b.resInsertion << format("%2d", s.sense) << " ";
            // A strand read without its registration has no residues to name there.
            if (s.strandNum != 1 && valid(s.AACurIndx) && valid(s.AAPrevIndx)) {
                const AminoAcid& c = AAs[s.AACurIndx];
                const AminoAcid& p = AAs[s.AAPrevIndx];
                out << s.curAtomName << c.chr3 << " " << c.chain << format("%4d", c.num) << c.resInsertion << " "
                    << s.prevAtomName << p.chr3 << " " << p.chain << format("%4d", p.num) << p.resInsertion;
            }
            out << '\n';
        }
    }
    int serial = 1;
    for (int i = r0; i <= r1; ++i)
        for (const Atom& a : AAs[i].atoms) out << atomLine(serial++, a, AAs[i]) << '\n';
}

void Protein::writeSCModel(std::string outFile, int startAARank, int endAARank) {
    int n = numOfAA();
    if (startAARank < 1 || startAARank > n || endAARank > n || endAARank < startAARank) {
        errMsg("Protein", "writeSCModel",
               "The given range (" + toString(startAARank) + ", " + toString(endAARank) +
                   "is incorrect..or the portion is empty (no.AA= " + toString(n) + ")",
               true);
        return;
    }
    std::ofstream out(outFile.c_str());
    if (!out) {
        errMsg("Protein", "writeSCModel", "Unable to open " + outFile, false);
        return;
    }
    int serial = 1;
    for (int i = startAARank - 1; i <= endAARank - 1; ++i) {
        if (AAs[i].whtInCoord != 'S') setScEndPoint(i, 'H');
        const AminoAcid& aa = AAs[i];
        for (const Atom& a : aa.atoms)
            if (!a.isSideChain) out << atomLine(serial++, a, aa) << '\n';
        // An atomless residue has no end point and nothing to copy the pseudo-atom's fields from.
        if (aa.atoms.empty()) continue;
        Atom cb;
        cb.name = " CB ";
        cb.locIndicator = ' ';
        cb.coord = aa.ScEndPoint;
        cb.occupancy = aa.atoms[0].occupancy;
        cb.tempFactor = aa.atoms[0].tempFactor;
        cb.type = aa.atoms[0].type;
        cb.charge = aa.atoms[0].charge;
        out << atomLine(serial++, cb, aa) << '\n';
    }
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
    if (aa.whtInCoord == 'S' && aa.atomsIncluded == atomsIncluded) return;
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
    if (AAs[AAIndx].gyration != 0) return;
    int n = numOfSCAtoms(AAIndx, atomsIncluded);
    if (n == 0) {
        double g = std::sqrt(getRadius('C', 'C'));
        AminoAcid& aa = AAs[AAIndx];
        aa.gyration = g;
        aa.gyCoord.x = g;
        aa.gyCoord.y = g;
        aa.gyCoord.z = g;
        return;
    }
    if (!(AAs[AAIndx].whtInCoord == 'S' && AAs[AAIndx].atomsIncluded == atomsIncluded)) setSCCenter(AAIndx, 'H');
    AminoAcid& aa = AAs[AAIndx];
    Coordinate c = aa.coord;
    double R = 0.0, Gx = 0.0, Gy = 0.0, Gz = 0.0;
    for (const Atom& a : aa.atoms) {
        if (!a.isSideChain || (atomsIncluded == 'H' && !heavy(a.type))) continue;
        double r = getRadius(a.type, 'C');
        double dx = a.coord.x - c.x, dy = a.coord.y - c.y, dz = a.coord.z - c.z;
        double len = std::sqrt(dx * dx + dy * dy + dz * dz);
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
    if (AAs[AAIndx].whtInCoord == 'S' && AAs[AAIndx].atomsIncluded == atomsIncluded) return;
    int k = getAtomIndx(AAIndx, "CA");
    if (k == -1) {
        errMsg("Protein", "setScEndPoint",
               "Ca atom is not found (" + AAs[AAIndx].chr3 + "-" + toString(AAs[AAIndx].num) +
                   ") ....no EndPoint has been computed",
               false);
        return;
    }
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
    for (int i = startIndx; i <= endIndx; ++i) setBBCenter(i, 'H');
    std::vector<Coordinate> q;
    for (int i = startIndx; i <= endIndx - 2; ++i)
        q.push_back(triangleCenter(AAs[i].coord, AAs[i + 1].coord, AAs[i + 2].coord));

    auto atomOf = [this](int i, const char* name, Coordinate& c) {
        int k = getAtomIndx(i, name);
        if (k == -1) return false;
        c = AAs[i].atoms[k].coord;
        return true;
    };
    Coordinate start;
    if (!atomOf(startIndx, " N  ", start) && !atomOf(startIndx, " CA ", start)) {
        errMsg("Protein", "setAxisSegments",
               "First AA (" + AAs[startIndx].chr3 + "-" + toString(AAs[startIndx].num) + ") has no N or Ca atoms..",
               false);
        start = Coordinate();
    }
    Coordinate end;
    if (!atomOf(endIndx, " C  ", end) && !atomOf(endIndx, " CA ", end)) {
        errMsg("Protein", "setAxisSegments",
               "Last AA (" + AAs[endIndx].chr3 + "-" + toString(AAs[endIndx].num) + ") has no C or Ca atoms..",
               false);
        end = start;
    }
    Coordinate first, last;
    linePointIntersection(q[0], q[1], start, first);
    linePointIntersection(q[q.size() - 2], q[q.size() - 1], end, last);
    q.insert(q.begin(), first);
    q.push_back(last);

    std::size_t m = q.size() - 1;
    Coordinate p = q[0];
    axis.push_back(p);
    std::size_t i = 1;
    while (i <= m) {
        if (getDistance(p, q[i]) > dist) {
            p = pointOnLine(p, q[i], dist);
            axis.push_back(p);
        } else {
            ++i;
        }
    }
    if (getDistance(p, q[m]) > 0) axis.push_back(q[m]);
}
