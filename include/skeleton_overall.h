// Density sticks: the chains and point lists that stand for straight density segments.
#ifndef QUORVANEL_SKELETON_OVERALL_H
#define QUORVANEL_SKELETON_OVERALL_H

#include <string>
#include <vector>

#include "geometry.h"
#include "protein.h"
#include "utilityfunctions.h"

// --- helix stick chains
// One residue per point, in point order: "GLY" of chain "A" numbered 1, 2, 3, ..., holding a
// single " CA " atom at the point. Every other field keeps its default.
Protein points2stick(std::vector<Coordinate> lPoints);

// --- density sticks and topologies

// One straight density segment standing for a helix or a strand of the model to be built.
struct EdgeStick {
    Coordinate start;
    Coordinate end;
    int stickNum;        // the number it carries in the stick file; strands above all helices
    int ssAssigned;      // index into the reference chain's hlces; -1 = none
    char ssType;         // 'H' helix, 'S' strand
    int direction;       // 1: the sequence runs from start to end; anything else: from end to start
    int nAA;             // residues the stick carries
    int startAAIndx;     // reference residue of the stick's window (set by setShiftValidity)
    int shift;
    int translation;
    int validityRight;   // reference residues after the window
    int validityLeft;    // reference residues before the window
    double rotation;

    EdgeStick();
};

// One topology: the sticks with one assignment of directions.
struct sticksRec {
    std::vector<EdgeStick> sticks;
};

// Stick files: one point per line ("x y z number", separated by tabs, commas or blanks); only
// lines beginning with a blank are read (after a UTF-8 byte-order mark at the start of the file),
// and consecutive lines with the same number form one stick. A file that cannot be opened, a
// folder among them, ends the run with status 1.
// One stick per run: start at its first point, end at its last (the origin for a run of one).
std::vector<EdgeStick> getHlcesSticks(std::string mrcFile);
// One point list per run appended to edges, each point kept once within its run.
void edge2points(std::string edgeFile, std::vector<std::vector<Coordinate>>& edges);
// The reference chain's strands as sticks from CA to CA, numbered from the largest helix stick
// number + 3 on. Numbers that would pass the largest int are reported and no strand is made.
std::vector<EdgeStick> getStrandsSticks(Protein nativePDB, std::vector<EdgeStick> sticks);
// Sets each stick's residue count (1.5 Å per helix residue, 3.0 Å per strand residue plus one)
// and appends helices, then strands, to allSticks.
void combineSticks(std::vector<EdgeStick> hlces, std::vector<EdgeStick> strands, std::vector<EdgeStick>& allSticks,
                   bool prnt);
void printSticksInfo(std::vector<EdgeStick> allSticks, int NhlcesSticks, int NstrandsSticks);
// Chain i written to path/stick_<num>_hlx_|_Strand_<ssAssigned + 1>_<TAG>.pdb for stick i, as
// writePDBWhole writes it: a file that cannot be written whole ends the run with the checked
// writer's message and status 1, leaving no partial file; a chain without residues, or with a
// number its PDB columns cannot hold, is only reported and its file left out.
void printSkeleton(std::vector<Protein> hlces, std::vector<EdgeStick> sticks, std::string path, std::string TAG);
// The points as atoms named atom in residues named AA of chain "A": one residue up to 99999
// points, beyond that cut after every point i with (i + 2) a multiple of 100000.
Protein points2pdb(std::vector<Coordinate> lPoints, std::string AA, std::string atom);
// Appends 2^n topologies: the direction digits of a binary counter (stick 0 the lowest digit)
// after 1, 2, ..., 2^n - 1 increments and, last, all 0. No sticks give one empty topology.
void generateAllTopologies(std::vector<EdgeStick> sticks, std::vector<sticksRec>& allTopologies);
// Kept for callers; does nothing.
void genrateAllValidTopologies(Protein nativePDBFile, std::vector<Protein> initialSkeleton,
                               std::vector<OnePermutation> hlcesPermutations,
                               std::vector<OnePermutation> strandsPermutations, std::vector<EdgeStick> sticks);

// --- initial skeleton on sticks

// One ideal segment per stick (helix phi -57 psi -47, anything else strand phi -139 psi 135)
// laid onto it; writes outDir/InitialSkeleton_<ID>.pdb and one outDir/<ID>_stick_<num>_<type>.pdb
// per stick. Ends the run with status 0 when the reference chain has too few helix or strand
// records for the sticks (or none at all), and with status 1, before anything is built, when a
// stick has no finite length, asks for more than 32767 residues or has a number that a PDB
// residue number cannot hold. Files are written as by printSkeleton: whole, left out with a
// report, or the run ends.
std::vector<Protein> getInitialSkeleton(Protein nativePDBFile, std::string mrcFile, std::vector<EdgeStick>& sticks,
                                        std::string outDir);
// Moves segment i rigidly onto stick i and slides it along the stick until the feet of its first
// N and last C overhang the two stick ends alike.
void overlapSticks(std::vector<Protein>& sticksSS, std::vector<EdgeStick> sticks);
// A half-turn (3.14159 rad) of the segment about the axis through the stick's middle across it.
void flipHelix(Protein& stickHlx, EdgeStick stick);
// Turns the segment about the line through the mean CAs of its two ends (up to four each).
void rotateAroundAxis(Protein& portion, double angleDegree);
// Shifts a polyline of three or more points by |tAmount| Å in the direction from the mean of
// its first half to the mean of its second half, whatever the sign of tAmount.
void translateEdge(std::vector<Coordinate>& edge, double tAmount);
// From the C ending segment indx1 to the N starting segment indx2, each end chosen by its
// direction (1: last C / first N; otherwise first C / last N).
double getDistancebwSticks(std::vector<Protein> skeleton, int indx1, int direction1, int indx2, int direction2);

// --- sequence register on sticks

// One helix or strand of the reference chain in sequence order.
struct SecondaryStruct {
    int startIndx;
    int startAAnum;
    int endIndx;       // inclusive
    int endAAnum;
    int nAA;           // residues spanned by number
    char type;         // 'H' helix, 'S' strand
    short order;       // 1-based position among the records of its own kind

    SecondaryStruct();
};

// Appends the reference chain's helices and strands to seqSS merged by start index (a strand
// before a helix starting at the same residue, with a report); prints the list when prnt.
void buildSeqSS(Protein nativePDB, std::vector<SecondaryStruct>& seqSS, bool prnt);
void printSSlist(Protein nativePDB, std::vector<SecondaryStruct> SSlist);
// Centres each stick's window of nAA residues on its assigned helix and records the room left
// before and after it in the reference chain.
void setShiftValidity(Protein nativePDBFile, std::vector<EdgeStick>& sticks);
// Names residues 0..nAA - 1 of portion after reference residues startAAIndx + shift upward.
void AssignSeqToSkeleton(Protein nativePDBFile, Protein& portion, int shift, int stickIndx,
                         std::vector<EdgeStick> sticks);

// --- curves, helix axis and ideal segments

// Inserts midpoints, pass after pass, until no two neighbours are more than dist apart. A list
// that cannot get there (dist not above 0 with a gap to close, a gap that will not halve, or more
// than 4194304 points) is reported and left as it was.
void fineStick(std::vector<Coordinate>& SS, double dist);
// Replaces the points by points exactly dist apart, from the first point towards each following
// one in turn; the list stops within dist of the last point. A spacing not above 0, or more than
// 4194304 points, is reported and the list left as it was.
void reWritePntsOnStick(std::vector<Coordinate>& stick, double dist);
// The curve sampled every cutOffDist from its first point (its last when direction is false),
// closed by a point a whole number of rises from the last sample towards the curve's end. An
// empty curve ends the run with status 1.
std::vector<Coordinate> extractCurves(std::vector<Coordinate> edge, double rise, double cutOffDist, bool direction);
// The feet of the CAs of residues 0, axisAA, 2 axisAA, ... and of the last residue on the line
// through the backbone centres of the segment's two ends (4 residues or more; axis cleared first).
// Shorter segments append one or two atoms to what axis holds. No residues ends the run with
// status 1; a step below 1 is reported and axis left as it was.
void setAxis(Protein SS, short axisAA, std::vector<Coordinate>& axis);
// An ideal helix ('H'), strand ('S') or loop (anything else, torsions from getRandom) as long as
// the curve, laid along it and fitted to it every four residues. Ends the run with status 1 when
// the curve is empty or its axis and curve point counts differ; a curve whose length is not a
// number or needs more than 32767 residues is reported and gives an empty chain.
Protein buildStructure(std::vector<Coordinate> points, char sType, bool direction);

// --- building along a trace

// Builds the loop of aaTypes.size() residues between portion1 and portion2 along tracePnts
// (which runs from the end of portion1 to the start of portion2): the loop residues nearest to a
// trace point every 15 A are driven onto it, and the rest is closed onto portion2, retried from
// earlier points while the closure stays above 1.7 A. portion1 grows in place and a copy is
// returned; tracePnts ends as the trace points used; aaTypes gains an 'H' at both ends unless
// the trace is too short for an intermediate point. Empty portions or trace, or a chain too long
// for 16-bit residue indices, are reported and nothing is changed.
Protein buildStructureOnTrace(Protein& portion1, Protein& portion2, int p2Indx, std::vector<Coordinate>& tracePnts,
                              std::vector<std::vector<Coordinate>> traceToAvoid, std::vector<char>& aaTypes);

#endif
