#include "skeleton_overall.h"

#include "FBCCD.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>

// --- helix stick chains

Protein points2stick(std::vector<Coordinate> lPoints) {
    Protein stick;
    stick.AAs.reserve(lPoints.size());
    for (std::size_t i = 0; i < lPoints.size(); ++i) {
        AminoAcid aa;
        Atom atom;
        atom.coord = lPoints[i];
        atom.name = " CA ";
        aa.atoms.push_back(atom);
        aa.chr3 = "GLY";
        aa.num = static_cast<int>(i) + 1;
        aa.chain = "A";
        stick.AAs.push_back(aa);
    }
    return stick;
}

// --- density sticks and topologies

EdgeStick::EdgeStick()
    : stickNum(-1),
      ssAssigned(-1),
      ssType('H'),
      direction(1),
      nAA(0),
      startAAIndx(-1),
      shift(0),
      translation(0),
      validityRight(0),
      validityLeft(0),
      rotation(0.0) {}

namespace {

// A run of consecutive data lines with the same number.
struct StickRun {
    int number;
    std::vector<Coordinate> points;
};

bool isStickDelimiter(char c) { return c == '\t' || c == ',' || c == ' '; }

// The tokens of a data line between runs of tabs, commas and blanks; only the first four count.
std::vector<std::string> stickTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size() && tokens.size() < 4) {
        while (i < line.size() && isStickDelimiter(line[i])) ++i;
        if (i == line.size()) break;
        std::size_t j = i;
        while (j < line.size() && !isStickDelimiter(line[j])) ++j;
        tokens.push_back(line.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// atoi's reading, saturated where an int cannot hold the digits.
int leadingInt(const std::string& token) {
    long v = std::strtol(token.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The data lines of a stick file in runs of equal numbers. A value missing from a line keeps
// the one of the line before; a line before any number was read belongs to no stick.
std::vector<StickRun> readStickRuns(const std::string& fileName, const char* openFailureHeading) {
    std::ifstream in(fileName.c_str());
    // A folder may open as a stream that reads nothing: it would pass for a file without sticks.
    if (!in || isDirectory(fileName)) {
        std::cout << openFailureHeading << std::endl;
        std::cerr << "Unable to open " << fileName << std::endl;
        std::cout << std::string(83, '=') << std::endl;
        std::exit(1);
    }
    std::vector<StickRun> runs;
    Coordinate p;
    int number = -1;
    bool numbered = false;
    std::string line;
    for (bool first = true; readLine(in, line); first = false) {
        // An editor's byte-order mark would hide the blank that makes the first line data.
        if (first && !stripByteOrderMark(line, in)) break;
        if (line.empty() || line[0] != ' ') continue;
        const std::vector<std::string> tokens = stickTokens(line);
        if (tokens.size() > 0) p.x = std::atof(tokens[0].c_str());
        if (tokens.size() > 1) p.y = std::atof(tokens[1].c_str());
        if (tokens.size() > 2) p.z = std::atof(tokens[2].c_str());
        if (tokens.size() > 3) {
            number = leadingInt(tokens[3]);
            numbered = true;
        }
        if (!numbered) continue;
        if (runs.empty() || runs.back().number != number) runs.push_back(StickRun{number, {}});
        runs.back().points.push_back(p);
    }
    return runs;
}

}  // namespace

std::vector<EdgeStick> getHlcesSticks(std::string mrcFile) {
    const std::vector<StickRun> runs =
        readStickRuns(mrcFile, "=================================== in skeleton::setMRCSticks(string) =============");
    std::vector<EdgeStick> sticks;
    sticks.reserve(runs.size());
    for (const StickRun& run : runs) {
        EdgeStick stick;
        stick.start = run.points.front();
        stick.stickNum = run.number;
        if (run.points.size() > 1) stick.end = run.points.back();
        sticks.push_back(stick);
    }
    return sticks;
}

void edge2points(std::string edgeFile, std::vector<std::vector<Coordinate>>& edges) {
    const std::vector<StickRun> runs =
        readStickRuns(edgeFile, "=================================== in skeleton::edge2Points(.......) =============");
    for (const StickRun& run : runs) {
        edges.emplace_back();
        std::vector<Coordinate>& kept = edges.back();
        // Exact equality of all three values; a NaN equals nothing, so such a point is always kept
        // (and never enters the set, whose ordering it would break).
        std::set<std::array<double, 3>> seen;
        for (const Coordinate& c : run.points) {
            if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) {
                kept.push_back(c);
                continue;
            }
            const std::array<double, 3> key = {{c.x, c.y, c.z}};
            if (seen.insert(key).second) kept.push_back(c);
        }
    }
}

std::vector<EdgeStick> getStrandsSticks(Protein nativePDB, std::vector<EdgeStick> sticks) {
    int maxSticknum = -1;
    for (const EdgeStick& s : sticks)
        if (s.stickNum > maxSticknum) maxSticknum = s.stickNum;
    std::vector<EdgeStick> strands;
    const std::size_t nStrands = nativePDB.sheets.size();
    // Helix numbers near the top of an int leave the strands no numbers of their own.
    if (nStrands > 0 && static_cast<long long>(maxSticknum) + 3 + static_cast<long long>(nStrands - 1) > INT_MAX) {
        errMsg("skeleton", "getStrandsSticks",
               "The " + toString(nStrands) + " strand sticks cannot be numbered above the largest stick number (" +
                   toString(maxSticknum) + ") within " + toString(INT_MAX) + "..no strand sticks are made",
               false);
        return strands;
    }
    for (std::size_t k = 0; k < nStrands; ++k) {
        EdgeStick stick;
        stick.ssType = 'S';
        stick.stickNum = static_cast<int>(maxSticknum + 3 + static_cast<long long>(k));
        stick.start = nativePDB.getAtomCoordinate(nativePDB.sheets[k].startIndx, " CA ");
        stick.end = nativePDB.getAtomCoordinate(nativePDB.sheets[k].endIndx, " CA ");
        strands.push_back(stick);
    }
    return strands;
}

namespace {

// The integer part of a residue count; a length that is not a number carries none, and one
// too long for an int saturates (leaving room for the strand's extra residue).
int residueCount(double q) {
    if (!(q >= 0)) return 0;
    if (q >= static_cast<double>(INT_MAX - 1)) return INT_MAX - 1;
    return static_cast<int>(q);
}

}  // namespace

void combineSticks(std::vector<EdgeStick> hlces, std::vector<EdgeStick> strands, std::vector<EdgeStick>& allSticks,
                   bool prnt) {
    for (EdgeStick& s : hlces) {
        s.nAA = residueCount(getDistance(s.start, s.end) / 1.5 + 0.5);
        allSticks.push_back(s);
    }
    for (EdgeStick& s : strands) {
        s.nAA = residueCount(getDistance(s.start, s.end) / 3.0 + 0.5) + 1;
        allSticks.push_back(s);
    }
    if (prnt) printSticksInfo(allSticks, static_cast<int>(hlces.size()), static_cast<int>(strands.size()));
}

void printSticksInfo(std::vector<EdgeStick> allSticks, int NhlcesSticks, int NstrandsSticks) {
    const std::string rule = "\t\t" + std::string(38, '=');
    std::cout << rule << std::endl;
    std::cout << "\t\t\tDensity Sticks information" << std::endl;
    std::cout << rule << std::endl;
    for (std::size_t i = 0; i < allSticks.size(); ++i)
        std::cout << "\t\t" << i + 1 << ". stickNum= " << allSticks[i].stickNum << " Type= " << allSticks[i].ssType
                  << " vLength= " << allSticks[i].nAA << std::endl;
    std::cout << std::endl;
    std::cout << "\t\t# of Strands Sticks= " << NstrandsSticks << std::endl;
    std::cout << "\t\t# of Hlces Sticks= " << NhlcesSticks << std::endl;
    std::cout << "\t\tTotal # of Sticks= " << NhlcesSticks + NstrandsSticks << std::endl;
    std::cout << rule << std::endl;
    std::cout << rule << std::endl;
    std::cout << std::endl;
}

void printSkeleton(std::vector<Protein> hlces, std::vector<EdgeStick> sticks, std::string path, std::string TAG) {
    // Stick i goes with chain i; sticks without a chain have nothing to write.
    const std::size_t count = std::min(hlces.size(), sticks.size());
    for (std::size_t i = 0; i < count; ++i) {
        const EdgeStick& s = sticks[i];
        const std::string name = path + "/" + "stick_" + std::to_string(s.stickNum) +
                                 (s.ssType == 'H' ? "_hlx_" : "_Strand_") + std::to_string(s.ssAssigned + 1) + "_" +
                                 TAG + ".pdb";
        (void)writePDBWhole(hlces[i], name, hlces[i].numOfAA());
    }
}

Protein points2pdb(std::vector<Coordinate> lPoints, std::string AA, std::string atom) {
    Protein p;
    AminoAcid residue;
    residue.chr3 = AA;
    residue.chain = "A";
    residue.num = 1;
    if (lPoints.empty()) {
        p.AAs.push_back(residue);
        return p;
    }
    for (std::size_t i = 0; i < lPoints.size(); ++i) {
        Atom a;
        a.name = atom;
        a.coord = lPoints[i];
        residue.atoms.push_back(a);
        if ((i + 2) % 100000 == 0 || i + 1 == lPoints.size()) {
            p.AAs.push_back(residue);
            residue.atoms.clear();
            ++residue.num;
        }
    }
    return p;
}

void generateAllTopologies(std::vector<EdgeStick> sticks, std::vector<sticksRec>& allTopologies) {
    const std::size_t n = sticks.size();
    std::vector<int> counter(n, 0);
    const double total = std::pow(2.0, static_cast<double>(n));
    for (std::uint64_t made = 0; static_cast<double>(made) < total; ++made) {
        // Digit 0 is the lowest; a carry out of the highest digit is dropped.
        for (std::size_t k = 0; k < n; ++k) {
            if (++counter[k] < 2) break;
            counter[k] = 0;
        }
        for (std::size_t k = 0; k < n; ++k) sticks[k].direction = counter[k];
        allTopologies.push_back(sticksRec{sticks});
    }
}

void genrateAllValidTopologies(Protein, std::vector<Protein>, std::vector<OnePermutation>, std::vector<OnePermutation>,
                               std::vector<EdgeStick>) {}

// --- initial skeleton on sticks

namespace {

// Residue indices of the segment fits are 16-bit: no segment is built longer than this.
const int kMaxSegmentAAs = SHRT_MAX;

const char* const kInitialSkeletonHeading =
    "=============================== In skeleton::SetInitialSkeleton ===============";

// The run ends, as for every other stick input that cannot be used.
[[noreturn]] void refuseStick(const std::string& why) {
    std::cout << kInitialSkeletonHeading << std::endl;
    std::cout << why << std::endl;
    std::cout << std::string(79, '=') << std::endl;
    std::exit(1);
}

Coordinate plus(const Coordinate& a, const Coordinate& b) {
    Coordinate c;
    c.x = a.x + b.x;
    c.y = a.y + b.y;
    c.z = a.z + b.z;
    return c;
}

Coordinate minus(const Coordinate& a, const Coordinate& b) {
    Coordinate c;
    c.x = a.x - b.x;
    c.y = a.y - b.y;
    c.z = a.z - b.z;
    return c;
}

bool sameCoordinate(const Coordinate& a, const Coordinate& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool finiteCoordinate(const Coordinate& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

// The mean of atom `name` over the residues first, first + step, ... (count of them), summed in
// that order.
Coordinate meanAtom(const Protein& p, int first, int step, int count, const char* name) {
    Coordinate sum;
    for (int i = 0; i < count; ++i) sum = plus(sum, p.getAtomCoordinate(first + i * step, name));
    sum.x /= count;
    sum.y /= count;
    sum.z /= count;
    return sum;
}

// The mean of N, C and CA of one residue, added in this order.
Coordinate backboneEnd(const Protein& p, int AAIndx) {
    Coordinate n = p.getAtomCoordinate(AAIndx, " N  "), c = p.getAtomCoordinate(AAIndx, " C  "),
               ca = p.getAtomCoordinate(AAIndx, " CA ");
    Coordinate m;
    m.x = ((n.x + c.x) + ca.x) / 3;
    m.y = ((n.y + c.y) + ca.y) / 3;
    m.z = ((n.z + c.z) + ca.z) / 3;
    return m;
}

// v * sign * factor, grouped left to right.
Coordinate scaled(const Coordinate& v, int sign, double factor) {
    Coordinate c;
    c.x = v.x * sign * factor;
    c.y = v.y * sign * factor;
    c.z = v.z * sign * factor;
    return c;
}

}  // namespace

std::vector<Protein> getInitialSkeleton(Protein nativePDBFile, std::string /*mrcFile*/,
                                        std::vector<EdgeStick>& sticks, std::string outDir) {
    std::size_t nStickHlces = 0, nStickStrands = 0;
    for (const EdgeStick& s : sticks) {
        if (s.ssType == 'H') ++nStickHlces;
        if (s.ssType == 'S') ++nStickStrands;
    }
    if ((nativePDBFile.hlces.empty() && nativePDBFile.sheets.empty()) || nativePDBFile.hlces.size() < nStickHlces ||
        nativePDBFile.sheets.size() < nStickStrands) {
        std::cout << kInitialSkeletonHeading << std::endl;
        std::cout << "The native pdb contains more number of sticks (hlces and/or sheets) than actual # of SS.."
                  << std::endl;
        std::cout << std::string(79, '=') << std::endl;
        std::exit(0);
    }
    // Checked before anything is built: a stick read as "inf" or "1e30" asks for billions of residues.
    for (const EdgeStick& s : sticks) {
        if (!std::isfinite(getDistance(s.start, s.end)))
            refuseStick("The stick (" + toString(s.stickNum) + ") has no finite length..no chain can be built on it");
        if (s.nAA > kMaxSegmentAAs)
            refuseStick("The stick (" + toString(s.stickNum) + ") asks for " + toString(s.nAA) +
                        " AAs, more than the " + toString(kMaxSegmentAAs) + " of a chain..no chain can be built on it");
        // The number becomes the residue number of the stick's file.
        if (!fitsHybrid36(s.stickNum, 4))
            refuseStick("The stick (" + toString(s.stickNum) +
                        ") cannot number the residue of its stick file: PDB residue numbers run from -999 to "
                        "2436111..no chain is built");
    }

    std::vector<Protein> segments;
    segments.reserve(sticks.size());
    for (const EdgeStick& s : sticks) {
        Protein segment;
        AminoAcid residue;
        if (s.ssType == 'H') {
            residue.angles.phi = -57;
            residue.angles.psi = -47;
        } else {
            residue.angles.phi = -139;
            residue.angles.psi = 135;
        }
        for (int i = 0; i < s.nAA; ++i) segment.AAs.push_back(residue);
        segment.torsion2coord();
        segments.push_back(segment);
    }
    overlapSticks(segments, sticks);

    Protein whole;
    for (const Protein& segment : segments) whole.append(segment, 0, segment.numOfAA() - 1, 0);
    (void)writePDBWhole(whole, outDir + "/" + "InitialSkeleton_" + nativePDBFile.ID + ".pdb", whole.numOfAA());

    for (std::size_t i = 0; i < segments.size() && i < sticks.size(); ++i) {
        const EdgeStick& s = sticks[i];
        Protein stick;
        stick.append(segments[i], 0, 0, 0);
        stick.removeHAtoms();
        // A segment without residues gives nothing to edit; writePDB reports the empty chain.
        if (stick.numOfAA() > 0) {
            AminoAcid& residue = stick.AAs[0];
            if (!residue.atoms.empty()) residue.atoms[0].coord = s.start;
            const int ca = stick.getAtomIndx(0, " CA ");
            if (ca >= 0) residue.atoms[static_cast<std::size_t>(ca)].coord = s.end;
            residue.num = s.stickNum;
            if (residue.atoms.size() > 2) residue.atoms.resize(2);
        }
        (void)writePDBWhole(stick, outDir + "/" + nativePDBFile.ID + "_stick_" + std::to_string(s.stickNum) + "_" +
                                       std::string(1, s.ssType) + ".pdb",
                            1);
    }
    return segments;
}

void overlapSticks(std::vector<Protein>& sticksSS, std::vector<EdgeStick> sticks) {
    const std::size_t count = std::min(sticksSS.size(), sticks.size());
    for (std::size_t i = 0; i < count; ++i) {
        Protein& segment = sticksSS[i];
        const int n = segment.numOfAA();
        if (n == 0) continue;
        const Coordinate pnt1 = sticks[i].start, pnt2 = sticks[i].end;

        Coordinate startEndCoord, endEndCoord;
        if (n == 1) {
            // One residue has no two ends to average: its own N -> C direction goes along the stick.
            startEndCoord = segment.getAtomCoordinate(0, " N  ");
            endEndCoord = segment.getAtomCoordinate(0, " C  ");
        } else if (sticks[i].ssType == 'H') {
            const int k = std::min(3, n - 1);
            startEndCoord = meanAtom(segment, 0, 1, k, " CA ");
            endEndCoord = meanAtom(segment, n - 1, -1, k, " CA ");
        } else {
            startEndCoord = backboneEnd(segment, 0);
            endEndCoord = backboneEnd(segment, n - 1);
        }

        if (sameCoordinate(pnt1, pnt2)) {
            // A stick without length gives no direction to lay along or slide on.
            segment.translateBy(minus(pnt1, startEndCoord));
            continue;
        }
        segment.overlapLine(startEndCoord, endEndCoord, pnt1, pnt2);

        Coordinate imiginaryNterminus = pointLineIntersection(segment.getAtomCoordinate(0, " N  "), pnt1, pnt2);
        Coordinate imiginaryCterminus = pointLineIntersection(segment.getAtomCoordinate(n - 1, " C  "), pnt1, pnt2);
        Coordinate imiginaryLine = minus(imiginaryCterminus, imiginaryNterminus);
        const double imiginaryLength = Vectors(imiginaryLine).length();
        const double distanceFromNterminus = getDistance(imiginaryNterminus, pnt1);
        // The N foot goes onto pnt1: forward when it lies behind pnt1 (the C foot is then nearer
        // to pnt1 than the feet are apart), backward otherwise.
        int sign = imiginaryLength > getDistance(imiginaryCterminus, pnt1) ? 1 : -1;
        Coordinate move;
        move.x = imiginaryLine.x * sign * distanceFromNterminus / imiginaryLength;
        move.y = imiginaryLine.y * sign * distanceFromNterminus / imiginaryLength;
        move.z = imiginaryLine.z * sign * distanceFromNterminus / imiginaryLength;
        // Both ends falling on one point of the stick leave no length to scale by: no slide.
        if (finiteCoordinate(move)) segment.translateBy(move);

        imiginaryCterminus = pointLineIntersection(segment.getAtomCoordinate(n - 1, " C  "), pnt1, pnt2);
        imiginaryLine = minus(imiginaryCterminus, pnt1);
        // Half the difference of the two lengths: forward on a stick longer than the segment,
        // backward on a shorter one, so the two ends overhang alike.
        sign = getDistance(pnt1, pnt2) > imiginaryLength ? 1 : -1;
        const double translation = getDistance(imiginaryCterminus, pnt2) / 2 / imiginaryLength;
        move = scaled(imiginaryLine, sign, translation);
        if (finiteCoordinate(move)) segment.translateBy(move);
    }
}

void flipHelix(Protein& stickHlx, EdgeStick stick) {
    Coordinate middleP;
    middleP.x = (stick.start.x + stick.end.x) / 2;
    middleP.y = (stick.start.y + stick.end.y) / 2;
    middleP.z = (stick.start.z + stick.end.z) / 2;
    Vectors v1(stick.start, middleP);
    Vectors v2(middleP);
    Vectors vNormal = v2.cross(v1);
    vNormal += middleP;
    if (sameCoordinate(vNormal.getCoordinates(), middleP)) {
        // The stick's line passes through the origin: any axis across the stick through its
        // middle turns it end for end; take the one across the coordinate axis it is least along.
        if (sameCoordinate(stick.start, stick.end)) {
            errMsg("skeleton", "flipHelix", "The stick has no length..no axis across it to turn the helix about",
                   false);
            return;
        }
        const double ax = std::fabs(v1.getX()), ay = std::fabs(v1.getY()), az = std::fabs(v1.getZ());
        Vectors across = ax <= ay && ax <= az ? Vectors(1, 0, 0) : ay <= az ? Vectors(0, 1, 0) : Vectors(0, 0, 1);
        vNormal = v1.cross(across);
        vNormal += middleP;
    }
    double mtx[4][4];
    buildRotationMatrix(mtx, middleP, vNormal.getCoordinates(), 3.14159);
    for (AminoAcid& aa : stickHlx.AAs) {
        for (Atom& a : aa.atoms) rotatePoint(mtx, a.coord);
        aa.whtInCoord = 'N';
        aa.gyration = 0;
    }
}

void rotateAroundAxis(Protein& portion, double angleDegree) {
    if (angleDegree == 0) return;
    const int n = portion.numOfAA();
    if (n < 2) return;
    const int k = std::min(4, n - 1);
    const Coordinate startEndCoord = meanAtom(portion, 0, 1, k, " CA ");
    const Coordinate endEndCoord = meanAtom(portion, n - 1, -1, k, " CA ");
    portion.rotate(0, n - 1, 0, startEndCoord, endEndCoord, angleDegree);
}

void translateEdge(std::vector<Coordinate>& edge, double tAmount) {
    // No amount moves nothing (the formula below would leave rounding residue).
    if (edge.size() < 3 || tAmount == 0) return;
    const std::size_t nPnts = edge.size() / 2;
    Coordinate c1, c2;
    for (std::size_t i = 0; i < nPnts; ++i) c1 = plus(c1, edge[i]);
    for (std::size_t i = nPnts; i < edge.size(); ++i) c2 = plus(c2, edge[i]);
    const double n1 = static_cast<double>(nPnts), n2 = static_cast<double>(edge.size() - nPnts);
    c1.x /= n1;
    c1.y /= n1;
    c1.z /= n1;
    c2.x /= n2;
    c2.y /= n2;
    c2.z /= n2;
    const double d = getDistance(c1, c2);
    // Two halves with the same centre give no direction to shift along.
    if (!(d > 0)) return;
    const Coordinate pnt =
        tAmount > 0 ? minus(pointOnLine(c1, c2, d + tAmount), c2) : minus(pointOnLine(c2, c1, d + tAmount), c1);
    for (Coordinate& p : edge) p = plus(p, pnt);
}

double getDistancebwSticks(std::vector<Protein> skeleton, int indx1, int direction1, int indx2, int direction2) {
    const int nSegments = static_cast<int>(skeleton.size());
    if (indx1 < 0 || indx1 >= nSegments || indx2 < 0 || indx2 >= nSegments) {
        errMsg("skeleton", "getDistancebwSticks",
               "The given segment indices (" + toString(indx1) + ", " + toString(indx2) +
                   ") are out of range..(No.segments= " + toString(nSegments) + ")",
               false);
        return -1;
    }
    const Protein& first = skeleton[static_cast<std::size_t>(indx1)];
    const Protein& second = skeleton[static_cast<std::size_t>(indx2)];
    const Coordinate firstEnd = first.getAtomCoordinate(direction1 == 1 ? first.numOfAA() - 1 : 0, " C ");
    const Coordinate secondStart = second.getAtomCoordinate(direction2 == 1 ? 0 : second.numOfAA() - 1, " N ");
    return getDistance(firstEnd, secondStart);
}

// --- sequence register on sticks

// The order is set by whoever appends the record; 0 until then.
SecondaryStruct::SecondaryStruct()
    : startIndx(-1), startAAnum(0), endIndx(-1), endAAnum(0), nAA(0), type('H'), order(0) {}

namespace {

bool validIndex(const Protein& p, int AAIndx) { return AAIndx >= 0 && AAIndx < p.numOfAA(); }

// Number of a reference residue; a record edited past the chain's end names none (0).
int residueNumber(const Protein& p, int AAIndx) {
    return validIndex(p, AAIndx) ? p.AAs[static_cast<std::size_t>(AAIndx)].num : 0;
}

std::string residueName(const Protein& p, int AAIndx) {
    return validIndex(p, AAIndx) ? p.AAs[static_cast<std::size_t>(AAIndx)].chr3 : std::string();
}

void tieReport(int serialNum, int strandNum) {
    std::cout << "=================== in Skeleton::buildSeqSS(.........) =======================" << std::endl;
    std::cout << "Hlx ( " << serialNum << " ) starts from the same AA that strand ( " << strandNum
              << " ) starts from.." << std::endl;
    std::cout << std::string(79, '=') << std::endl;
}

SecondaryStruct element(const Protein& p, int startIndx, int endIndx, int nAA, char type, std::size_t position) {
    SecondaryStruct e;
    e.startIndx = startIndx;
    e.startAAnum = residueNumber(p, startIndx);
    e.endIndx = endIndx;
    e.endAAnum = residueNumber(p, endIndx);
    e.nAA = nAA;
    e.type = type;
    e.order = static_cast<short>(position + 1);
    return e;
}

}  // namespace

void buildSeqSS(Protein nativePDB, std::vector<SecondaryStruct>& seqSS, bool prnt) {
    const std::vector<HelicesSecondaryStructure>& hl = nativePDB.hlces;
    const std::vector<SheetsSecondaryStructure>& sh = nativePDB.sheets;
    auto helix = [&](std::size_t h) {
        return element(nativePDB, hl[h].startIndx, hl[h].endIndx, hl[h].nAA, 'H', h);
    };
    auto strand = [&](std::size_t s) {
        return element(nativePDB, sh[s].startIndx, sh[s].endIndx, sh[s].nAA, 'S', s);
    };
    std::size_t h = 0, s = 0;
    while (h < hl.size() && s < sh.size()) {
        if (hl[h].startIndx == sh[s].startIndx) tieReport(hl[h].serialNum, sh[s].strandNum);
        if (hl[h].startIndx < sh[s].startIndx) seqSS.push_back(helix(h++));
        else seqSS.push_back(strand(s++));
    }
    if (h < hl.size()) {
        if (!sh.empty() && hl[h].startIndx == sh.back().startIndx) tieReport(hl[h].serialNum, sh.back().strandNum);
        for (; h < hl.size(); ++h) seqSS.push_back(helix(h));
    }
    for (; s < sh.size(); ++s) seqSS.push_back(strand(s));
    if (prnt) printSSlist(nativePDB, seqSS);
}

void printSSlist(Protein nativePDB, std::vector<SecondaryStruct> SSlist) {
    const std::string rule = "\t\t" + std::string(52, '=');
    std::cout << std::endl;
    std::cout << rule << std::endl;
    std::cout << "\t\tSecondary Structures...in Original order" << std::endl;
    std::cout << rule << std::endl;
    for (std::size_t i = 0; i < SSlist.size(); ++i) {
        const SecondaryStruct& e = SSlist[i];
        std::cout << "\t\t" << i + 1 << ". SS : " << e.type << " " << residueName(nativePDB, e.startIndx)
                  << e.startAAnum << "-" << residueName(nativePDB, e.endIndx) << e.endAAnum << " ( AAs indx "
                  << e.startIndx << "-" << e.startIndx + e.nAA - 1 << " )  Length= " << e.nAA << std::endl;
    }
    std::cout << std::endl;
    std::cout << "\t\t# of Seq. Strands= " << nativePDB.sheets.size() << std::endl;
    std::cout << "\t\t# of Seq. Hlces= " << nativePDB.hlces.size() << std::endl;
    std::cout << "\t\tTotal # of SS= " << nativePDB.sheets.size() + nativePDB.hlces.size() << std::endl;
    std::cout << rule << std::endl;
    std::cout << rule << std::endl;
    std::cout << std::endl;
}

void setShiftValidity(Protein nativePDBFile, std::vector<EdgeStick>& sticks) {
    if (sticks.empty() || sticks[0].ssAssigned == -1) {
        std::cout << "========================= in skeleton::setReverseValidity (Protein) ===========" << std::endl;
        std::cout << "The 'sticks' data structure is empty or the hlces are not assigned to sticks..." << std::endl;
        std::cout << std::string(79, '=') << std::endl;
        std::cout << '\a' << std::flush;
        return;
    }
    const int N = nativePDBFile.numOfAA();
    const int nHlces = static_cast<int>(nativePDBFile.hlces.size());
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        EdgeStick& stick = sticks[i];
        if (stick.ssAssigned < 0 || stick.ssAssigned >= nHlces) {
            // Only the first stick is checked above; a later one without a helix has no window.
            errMsg("skeleton", "setShiftValidity",
                   "The stick (" + toString(i) + ") is not assigned to a helix of the native pdb (ssAssigned= " +
                       toString(stick.ssAssigned) + ", No.hlces= " + toString(nHlces) + ")..its window is not set",
                   false);
            continue;
        }
        const HelicesSecondaryStructure& h = nativePDBFile.hlces[static_cast<std::size_t>(stick.ssAssigned)];
        stick.validityRight = 0;
        stick.validityLeft = 0;
        const int d = (h.nAAcur - stick.nAA) / 2;
        if (stick.direction == 1) {
            stick.startAAIndx = h.startIndx + d;
            if (stick.startAAIndx < 0) stick.startAAIndx = 0;
            if (stick.startAAIndx + stick.nAA > N) stick.startAAIndx = N - stick.nAA;
            stick.validityLeft = stick.startAAIndx;
            stick.validityRight = N - stick.startAAIndx - stick.nAA;
        } else {
            stick.startAAIndx = h.endIndx - d;
            if (stick.startAAIndx >= N) stick.startAAIndx = N - 1;
            if (stick.startAAIndx - stick.nAA < -1) stick.startAAIndx = stick.nAA - 1;
            stick.validityLeft = stick.startAAIndx - stick.nAA + 1;
            stick.validityRight = N - stick.startAAIndx - 1;
        }
    }
}

void AssignSeqToSkeleton(Protein nativePDBFile, Protein& portion, int shift, int stickIndx,
                         std::vector<EdgeStick> sticks) {
    if (stickIndx < 0 || stickIndx >= static_cast<int>(sticks.size())) {
        errMsg("skeleton", "AssignSeqToSkeleton",
               "The given stick index (" + toString(stickIndx) + ") is out of range..(No.sticks= " +
                   toString(sticks.size()) + ")",
               false);
        return;
    }
    const EdgeStick& stick = sticks[static_cast<std::size_t>(stickIndx)];
    const int k = stick.startAAIndx + shift;
    for (int i = 0; i < stick.nAA; ++i) {
        if (!validIndex(nativePDBFile, k + i)) {
            // A shift past the reference chain's ends has no residue to take the name from.
            errMsg("skeleton", "AssignSeqToSkeleton",
                   "The reference residue index (" + toString(k + i) + ") is out of range..(No.AAs= " +
                       toString(nativePDBFile.numOfAA()) + ")",
                   false);
            continue;
        }
        portion.renameAA(i, nativePDBFile.AAs[static_cast<std::size_t>(k + i)].chr3);
    }
}

// --- curves, helix axis and ideal segments

namespace {

// Beyond this a curve is taken to be a mistake (a spacing far too small for its length) rather
// than densified or resampled into memory.
const std::size_t kMaxCurvePoints = std::size_t(1) << 22;

Coordinate midpoint(const Coordinate& left, const Coordinate& right) {
    Coordinate c;
    c.x = (right.x + left.x) / 2;
    c.y = (right.y + left.y) / 2;
    c.z = (right.z + left.z) / 2;
    return c;
}

// Appends to out the points that the densifying passes insert between a and b, in order. A pass
// splits a gap that is too wide at its midpoint and goes on with the midpoint's right half, so the
// first pass leaves a chain of midpoints walking towards b; later passes refine each link of that
// chain in the same way on their own. False when the passes would not end: a midpoint that
// rounds onto one of its ends, or more points than the limit.
bool densifyGap(const Coordinate& a, const Coordinate& b, double dist, std::vector<Coordinate>& out) {
    if (!(getDistance(a, b) > dist)) return true;
    std::vector<Coordinate> chain;
    Coordinate c = a;
    do {
        const Coordinate m = midpoint(c, b);
        if (sameCoordinate(m, c) || sameCoordinate(m, b)) return false;
        chain.push_back(m);
        if (out.size() + chain.size() > kMaxCurvePoints) return false;
        c = m;
    } while (getDistance(c, b) > dist);
    Coordinate left = a;
    for (const Coordinate& m : chain) {
        if (!densifyGap(left, m, dist, out)) return false;
        out.push_back(m);
        left = m;
    }
    return true;
}

enum class Resampled { kDone, kBadSpacing, kTooMany };

// The resampling of points at the spacing dist into out; out is left empty unless kDone.
Resampled resamplePoints(const std::vector<Coordinate>& points, double dist, std::vector<Coordinate>& out) {
    out.clear();
    if (points.empty()) return Resampled::kDone;
    if (points.size() > 1 && !(dist > 0)) return Resampled::kBadSpacing;
    out.push_back(points[0]);
    std::size_t i = 0, curP = 1;
    while (i < out.size() && curP < points.size()) {
        if (getDistance(out[i], points[curP]) > dist) {
            const Coordinate next = pointOnLine(out[i], points[curP], dist);
            // A step that rounds to nothing would be taken forever.
            if (sameCoordinate(next, out[i]) || out.size() == kMaxCurvePoints) {
                out.clear();
                return Resampled::kTooMany;
            }
            out.push_back(next);
            ++i;
        } else {
            ++curP;
        }
    }
    return Resampled::kDone;
}

std::string resampleRefusal(Resampled why, double dist, std::size_t nPoints) {
    if (why == Resampled::kBadSpacing)
        return "The spacing (" + toString(dist) + ") should be greater than 0..the " + toString(nPoints) +
               " points are left as they were";
    return "The spacing (" + toString(dist) + ") is too small for the points to be resampled in at most " +
           toString(kMaxCurvePoints) + " points..the " + toString(nPoints) + " points are left as they were";
}

// The whole part of a non-negative count as a double (exact wherever an int could hold it);
// a quotient that is not a finite number counts nothing.
double wholePart(double q) { return std::isfinite(q) ? std::trunc(q) : 0; }

}  // namespace

void fineStick(std::vector<Coordinate>& SS, double dist) {
    if (SS.size() < 2) return;
    // Every gap ends up no wider than dist, so the gaps' lengths in units of dist bound the
    // count from below; a spacing not above 0 leaves a gap wider than itself however often it
    // is split.
    double atLeast = 0;
    bool ended = true;
    for (std::size_t j = 0; j + 1 < SS.size(); ++j) {
        const double d = getDistance(SS[j], SS[j + 1]);
        if (!(d > dist)) continue;
        if (!(dist > 0)) ended = false;
        atLeast += d / dist;
    }
    std::vector<Coordinate> fine;
    if (ended && atLeast <= kMaxCurvePoints) {
        fine.reserve(SS.size() + static_cast<std::size_t>(std::min(2 * atLeast, double(kMaxCurvePoints))));
        for (std::size_t j = 0; j + 1 < SS.size() && ended; ++j) {
            fine.push_back(SS[j]);
            ended = densifyGap(SS[j], SS[j + 1], dist, fine);
        }
    } else {
        ended = false;
    }
    if (!ended) {
        errMsg("skeleton", "fineStick",
               "The gaps between the " + toString(SS.size()) + " points cannot be brought down to (" +
                   toString(dist) + ") in at most " + toString(kMaxCurvePoints) +
                   " points..the points are left as they were",
               false);
        return;
    }
    fine.push_back(SS.back());
    SS.swap(fine);
}

void reWritePntsOnStick(std::vector<Coordinate>& stick, double dist) {
    std::vector<Coordinate> resampled;
    const Resampled why = resamplePoints(stick, dist, resampled);
    if (why != Resampled::kDone) {
        errMsg("skeleton", "reWritePntsOnStick", resampleRefusal(why, dist, stick.size()), false);
        return;
    }
    stick.swap(resampled);
}

std::vector<Coordinate> extractCurves(std::vector<Coordinate> edge, double rise, double cutOffDist, bool direction) {
    if (edge.empty()) {
        std::cout << "================= in extractCurves (vector<Coordinate> edge) ==================" << std::endl;
        std::cout << "The given edge vector is empty..." << std::endl;
        std::cout << std::string(79, '=') << std::endl;
        std::exit(1);
    }
    // Indices wide enough for any curve (16 bits would wrap past 32767 points).
    const long long last = static_cast<long long>(edge.size()) - 1;
    const long long first = direction ? 0 : last, end = direction ? last : 0, step = direction ? 1 : -1;
    std::vector<Coordinate> nEdge;
    Coordinate curP = edge[static_cast<std::size_t>(first)];
    nEdge.push_back(curP);
    for (long long i = first + step; i - step != end; i += step) {
        const Coordinate& p = edge[static_cast<std::size_t>(i)];
        if (getDistance(p, curP) > cutOffDist) {
            curP = pointOnLine(curP, p, cutOffDist);
            nEdge.push_back(curP);
        }
    }
    if (direction || nEdge.size() > 1) {
        const Coordinate& endPoint = edge[static_cast<std::size_t>(end)];
        const double n = wholePart(getDistance(curP, endPoint) / rise + 0.5);
        if (n > 0) nEdge.push_back(pointOnLine(curP, endPoint, n * rise));
    }
    return nEdge;
}

void setAxis(Protein SS, short axisAA, std::vector<Coordinate>& axis) {
    const int n = SS.numOfAA();
    if (n == 0) {
        std::cout << "================= in setAxis (Protein, axisAA) ================================" << std::endl;
        std::cout << "The number of AA in the portion sent should be greater than 0..." << std::endl;
        std::cout << std::string(79, '=') << std::endl;
        std::exit(1);
    }
    if (n < 4) {
        if (n == 2) {
            axis.push_back(SS.getAtomCoordinate(0, " N  "));
            axis.push_back(SS.getAtomCoordinate(1, " C  "));
        } else {
            axis.push_back(SS.getAtomCoordinate(0, " CA "));
        }
        return;
    }
    // A step below one residue would never reach the segment's end.
    if (axisAA < 1) {
        errMsg("skeleton", "setAxis",
               "The step between axis residues (" + toString(axisAA) + ") should be 1 or more..the axis is left as it was",
               false);
        return;
    }
    axis.clear();
    const int ends[6] = {0, 1, 2, n - 3, n - 2, n - 1};
    for (int i : ends) SS.setBBCenter(i, 'H');
    const Coordinate pOne = triangleCenter(SS.AAs[0].coord, SS.AAs[1].coord, SS.AAs[2].coord);
    const Coordinate pLast = triangleCenter(SS.AAs[static_cast<std::size_t>(n - 3)].coord,
                                            SS.AAs[static_cast<std::size_t>(n - 2)].coord,
                                            SS.AAs[static_cast<std::size_t>(n - 1)].coord);
    int lastUsed = 0;
    for (int i = 0; i < n; i += axisAA) {
        axis.push_back(pointLineIntersection(SS.getAtomCoordinate(i, " CA "), pOne, pLast));
        lastUsed = i;
    }
    if (lastUsed < n - 1) axis.push_back(pointLineIntersection(SS.getAtomCoordinate(n - 1, " CA "), pOne, pLast));
}

Protein buildStructure(std::vector<Coordinate> points, char sType, bool direction) {
    double rise, phi, psi;
    if (sType == 'H') {
        rise = 1.5;
        phi = -57;
        psi = -47;
    } else if (sType == 'S') {
        rise = 3.0;
        phi = -139;
        psi = 135;
    } else {
        rise = 3.8;
        phi = getRandom(-175, -40);
        psi = getRandom(-60, 175);
    }
    const int nRise = 4;

    const std::vector<Coordinate> nEdge = extractCurves(points, rise, nRise * rise, direction);
    double tDist = 0;
    for (std::size_t k = 0; k + 1 < nEdge.size(); ++k) tDist += getDistance(nEdge[k], nEdge[k + 1]);
    const double count = tDist / rise + 0.5;
    // Residue indices of the fit are 16-bit; a length that is not a number gives no count at all.
    if (!(count >= 0 && count < kMaxSegmentAAs)) {
        errMsg("skeleton", "buildStructure",
               "The curve's length (" + toString(tDist) + ") gives no residue count of at most " +
                   toString(kMaxSegmentAAs) + "..no segment is built",
               false);
        return Protein();
    }
    const int nAA = static_cast<int>(count) + 1;

    Protein chain;
    AminoAcid residue;
    residue.chr3 = "GLY";
    residue.num = 1;
    residue.angles.phi = phi;
    residue.angles.psi = psi;
    chain.AAs.assign(static_cast<std::size_t>(nAA), residue);
    chain.torsion2coord();
    for (AminoAcid& aa : chain.AAs) aa.SStype = sType;

    std::vector<Coordinate> axis;
    setAxis(chain, 4, axis);
    chain.translateBy(minus(nEdge[0], axis[0]));

    // One residue has no residue nAA - 2 to lay along the curve by. A curve that ends where it
    // starts, or a chain whose atom sits on the curve's first point (two residues: the axis
    // starts at that N), gives no angle to turn by. Such chains go on unturned; for one or two
    // residues the point counts below then end the run.
    if (nAA >= 2 && !chain.AAs[static_cast<std::size_t>(nAA - 2)].atoms.empty()) {
        Vectors v1(nEdge.back(), nEdge[0]);
        Vectors v2(chain.AAs[static_cast<std::size_t>(nAA - 2)].atoms[0].coord, nEdge[0]);
        const double angle = v1.getAngleDegree(v2);
        Vectors normal = v1.cross(v2);
        normal += nEdge[0];
        if (std::isfinite(angle)) chain.rotate(0, nAA - 1, 0, nEdge[0], normal.getCoordinates(), angle);
    }

    setAxis(chain, 4, axis);
    if (axis.size() == nEdge.size()) {
        overlapFBCCD(chain, 4, axis, nEdge, 0.1, 100);
        return chain;
    }
    std::cout << "=================================== in buildStructure(..........) =================" << std::endl;
    std::cerr << "Number of moving points ( " << axis.size() << " ) and target points ( " << nEdge.size()
              << " ) are not equal." << std::endl;
    std::cout << std::string(83, '=') << std::endl;
    std::exit(1);
}

// --- building along a trace

namespace {

const double kDistOnTrace = 0.5;
const int kLoopRise = 15;
const double kTailRMSD = 1.7;

}  // namespace

Protein buildStructureOnTrace(Protein& portion1, Protein& portion2, int p2Indx, std::vector<Coordinate>& tracePnts,
                              std::vector<std::vector<Coordinate>> traceToAvoid, std::vector<char>& aaTypes) {
    const int N1 = portion1.numOfAA();
    const int nLoop = static_cast<int>(aaTypes.size());
    const int N2 = portion2.numOfAA();
    if (N1 == 0 || N2 == 0 || tracePnts.empty()) {
        errMsg("skeleton", "buildStructureOnTrace",
               "Both portions should hold 1 AA and the trace 1 point at least (No.AAs= " + toString(N1) + " , " +
                   toString(N2) + " , No.trace points= " + toString(tracePnts.size()) + ")..nothing is built",
               false);
        return portion1;
    }
    // The descents address residues with 16 bits; the closed chain must stay within them.
    if (static_cast<long long>(N1) + nLoop + N2 + 1 > SHRT_MAX) {
        errMsg("skeleton", "buildStructureOnTrace",
               "The closed chain (" + toString(static_cast<long long>(N1) + nLoop + N2) + " AAs) would have more than " +
                   toString(SHRT_MAX) + " AAs..nothing is built",
               false);
        return portion1;
    }
    std::vector<Coordinate> trace;
    const Resampled traceResampled = resamplePoints(tracePnts, kDistOnTrace, trace);
    if (traceResampled != Resampled::kDone) {
        errMsg("skeleton", "buildStructureOnTrace",
               resampleRefusal(traceResampled, kDistOnTrace, tracePnts.size()) + "..nothing is built", false);
        return portion1;
    }

    // Letter k of the anchored list belongs to residue N1 - 1 + k of the grown chain.
    aaTypes.insert(aaTypes.begin(), 'H');
    aaTypes.push_back('H');

    // The trial loop: the seed never changes, so a repeat rebuilds the same chain.
    int generations = 0;
    do {
        while (portion1.numOfAA() > N1) portion1.deleteAA(portion1.numOfAA() - 1);
        portion1.AAsCollide.clear();
        portion1.atomsCollide.clear();
        Protein sModel = generateRandomStructure(aaTypes, nLoop + 2);
        portion1.connect(sModel, 'E');
        ++generations;
    } while (portion1.doesCollide(0.5) == 1 && generations < 20);
    const int lastAA = N1 + nLoop;
    if (portion1.numOfAA() != lastAA + 1) {
        // connect has said why; there is no loop to lay along the trace.
        while (portion1.numOfAA() > N1) portion1.deleteAA(portion1.numOfAA() - 1);
        aaTypes.erase(aaTypes.begin());
        aaTypes.pop_back();
        errMsg("skeleton", "buildStructureOnTrace",
               "The trial loop of " + toString(nLoop) + " AAs could not be joined to portion1..nothing is built", false);
        return portion1;
    }

    // The loop's CA path resampled to about as many points as the trace.
    std::vector<Coordinate> path;
    for (int i = N1; i <= lastAA; ++i) path.push_back(portion1.getAtomCoordinate(i, " CA "));
    reWritePntsOnStick(path, kDistOnTrace);
    reWritePntsOnStick(path, kDistOnTrace * path.size() / trace.size());

    // Pairs of trace and path points every 2 x loopRise resampled points, and the two ends.
    std::vector<Coordinate> nEdge(1, trace[0]), mEdge(1, trace[0]);
    std::size_t lastUsed = 0;
    for (std::size_t i = 2 * kLoopRise; i < trace.size() && i < path.size(); i += 2 * kLoopRise) {
        nEdge.push_back(trace[i]);
        mEdge.push_back(path[i]);
        lastUsed = i;
    }
    if (lastUsed < trace.size() - 1 || lastUsed < path.size() - 1) {
        nEdge.push_back(trace.back());
        mEdge.push_back(path.back());
    }

    // The residue that answers each pair: the nearest N, CA or C after the previous pair's residue.
    std::vector<short> correspondantAA(mEdge.size(), -1);
    correspondantAA[0] = static_cast<short>(N1);
    for (std::size_t p = 1; p < mEdge.size();) {
        double minDist = 9999.9;
        int found = -1;
        for (int j = correspondantAA[p - 1] + 1; j < portion1.numOfAA(); ++j) {
            for (const char* name : {" N  ", " CA ", " C  "}) {
                const double d = getDistance(portion1.getAtomCoordinate(j, name), mEdge[p]);
                if (d < minDist) {
                    found = j;
                    minDist = d;
                }
            }
        }
        if (found >= 0) {
            correspondantAA[p] = static_cast<short>(found);
            mEdge[p] = midpoint(portion1.getAtomCoordinate(found, " N  "), portion1.getAtomCoordinate(found, " CA "));
            ++p;
        } else {
            // Later pairs would search from no earlier residue: pair p and every pair after it go.
            mEdge.pop_back();
            nEdge.pop_back();
            correspondantAA.pop_back();
        }
    }
    tracePnts = nEdge;

    // The letters of residues first..last.
    auto lettersOf = [&](int first, int last) {
        std::vector<char> letters;
        for (int r = first; r <= last; ++r) letters.push_back(aaTypes[static_cast<std::size_t>(r - N1 + 1)]);
        return letters;
    };

    if (mEdge.size() <= 2) {
        while (portion1.numOfAA() > N1) portion1.deleteAA(N1);
        aaTypes.erase(aaTypes.begin());
        aaTypes.pop_back();
        randomFBCCD(portion1, portion2, p2Indx, aaTypes, traceToAvoid, 0.05);
        return portion1;
    }

    // Each segment builds the residues after the chain's end up to the residue of its pair, with
    // their own letters, and drives that residue onto the pair's trace point.
    while (portion1.numOfAA() > N1) portion1.deleteAA(N1);
    const std::size_t last = mEdge.size() - 1;
    std::vector<char> segment = lettersOf(N1, correspondantAA[1]);
    std::size_t p = 1;
    while (p < last) {
        randomFBCCD1Point(portion1, nEdge[p], correspondantAA[p], segment, traceToAvoid, 0.5);
        ++p;
        segment = lettersOf(portion1.numOfAA(), correspondantAA[p]);
    }

    // The tail: its last residue is the one that takes the place of portion2's first, which the
    // closer adds itself.
    segment.pop_back();
    double rmsdLastPortion = randomFBCCD(portion1, portion2, p2Indx, segment, traceToAvoid, 0.05);
    // Retries start the tail one pair further back each time: after the residue placed on pair
    // q, or at portion1's end for pair 0; their letters are those of the residues they rebuild.
    for (std::size_t kk = 0; rmsdLastPortion > kTailRMSD && kk + 2 < correspondantAA.size(); ++kk) {
        const std::size_t q = p - kk - 2;
        const int keep = q == 0 ? N1 : correspondantAA[q] + 1;
        while (portion1.numOfAA() > keep) portion1.deleteAA(portion1.numOfAA() - 1);
        rmsdLastPortion = randomFBCCD(portion1, portion2, p2Indx, lettersOf(portion1.numOfAA(), correspondantAA[p] - 1),
                                      traceToAvoid, 0.05);
    }
    return portion1;
}
