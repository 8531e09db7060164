// Loop closure by forward-backward cyclic coordinate descent: backbone torsions are changed one
// at a time, each by the closed-form angle that brings points carried by the chain (the moving
// points) closest to fixed target points. Every move turns the C-terminal side of its bond; a
// turn by theta about A -> B lowers that dihedral by theta.
#ifndef QUORVANEL_FBCCD_H
#define QUORVANEL_FBCCD_H

#include <string>
#include <vector>

#include "geometry.h"
#include "protein.h"

// What a descent returns when it refused its arguments. The value a descent returns otherwise
// describes the chain and moving points it hands back: the RMSD its last move made predicts for
// them (a turn to a window bound: the RMSD after that turn), or, when steps ran but no move was
// made, their RMSD as they stand. Moves that are refused never change it.
const double kRefusedRMSD = 9999.9;

// --- descent core

// The angle in degrees (-180 to 180) of the turn about p2 -> p3 that brings the moving points
// closest to their targets (pair i with i); nDist receives the RMSD the closed form predicts after
// that turn (0 for an exact fit). A pair whose moving or target point lies on the axis keeps its
// distance under any turn: it counts with that distance and has no say in the angle, and when
// every pair is such a pair, or the pairs' pulls cancel so that every turn gives the same RMSD,
// there is no angle (not a number), no step turns by it, and the prediction is the RMSD as the
// points stand. Both are not a number when there is no pair or a pair has no target point.
double getMinAngle(std::vector<Coordinate> moving, Coordinate p2, Coordinate p3, std::vector<Coordinate> target,
                   double& nDist);
// The same over the pairs sIndx..eIndx.
double getMinAngle(std::vector<Coordinate> moving, Coordinate p2, Coordinate p3, std::vector<Coordinate> target,
                   short sIndx, short eIndx, double& nDist);
// Turns the points by angle degrees about p2 -> p3 exactly as Protein::rotate turns atoms.
void updatePoints(std::vector<Coordinate>& mPoints, Coordinate p2, Coordinate p3, double angle);
// The same for the points sIndx..eIndx that exist; the others stay.
void updatePoints(std::vector<Coordinate>& mPoints, Coordinate p2, Coordinate p3, short sIndx, short eIndx,
                  double angle);
// Over the pairs of pnts1; not a number when pnts1 is empty or pnts2 is shorter.
double getRMSD(std::vector<Coordinate>& pnts1, std::vector<Coordinate>& pnts2);
// Whether turning the "psi" (or else the phi) bond of residue cAA by deltaAngle keeps every moved CA
// up to endAA at least 2.5 Å from the CAs from startAA on before it, and 4.0 Å from every segment
// of avoidTrace. The chain is not changed.
bool collisionFree(Protein& mStructure, std::vector<std::vector<Coordinate>>& avoidTrace, short startAA, short endAA,
                   short cAA, std::string torsion, double deltaAngle);
// Whether torsion (degrees) lies in the "phi" or "psi" window of secondary-structure type sType.
bool validTorsion(double torsion, char sType, std::string type);
// Psi of cAA then phi of cAA + 1, walking from sAAindx towards eAAindx and starting over, until a
// move predicts at most RMSDthr or tIteration x (|eAAindx - sAAindx| + 1) steps are spent; moves
// that would leave their windows are skipped. Returns RMSDthr + 1 when no step ran; 9999.9 when
// the walk does not lead from sAAindx to eAAindx inside the chain or there are fewer targets than
// moving points.
double FBCCD(Protein& mStructure, short sAAindx, short eAAindx, short direction, std::vector<Coordinate>& mPoints,
             std::vector<Coordinate> tPoints, double RMSDthr, int tIteration);

// --- segment overlap and loop descent

// Lays the chain onto a curve, one pair of neighbouring points at a time (point 0 never fits);
// torsions that would leave their window are put on the nearer bound.
void overlapFBCCD(Protein& mStructure, short nAAperSegment, std::vector<Coordinate> mPoints,
                  std::vector<Coordinate> tPoints, double RMSDthr, int tIteration);
// Closes a loop pair by pair: a greedy phase (the best valid trial of each sweep is applied), then
// plain descent; prints its progress. Moving point j stands for the N or CA of residue corrAA[j]
// and turns with every move of that residue, so the points handed back are the chain's.
void loopFBCCD(Protein& mStructure, std::vector<Coordinate>& mPoints, std::vector<Coordinate> tPoints,
               std::vector<short> corrAA, std::vector<double> corrRMSD, int tIteration);

// --- greedy and n-point descent

// gIterations passes, each applying only the single best valid, collision-free trial of the walk.
double greedyFBCCD(Protein& mStructure, std::vector<Coordinate>& mPoints, std::vector<Coordinate> tPoints,
                   std::vector<std::vector<Coordinate>> avoidTrace, short startAA, short endAA, short collStartAA,
                   short collEndAA, short direction, double RMSDthr, int gIterations, bool dontCheckColl);
// Optional greedy passes, then descent sweeps; hands back the best chain seen, with its moving
// points, and its value (10000.9 when no step ran, 9999.9 when that follows a greedy share).
double FBCCDnPoints(Protein& mStructure, std::vector<Coordinate>& mPoints, std::vector<Coordinate> tPoints,
                    std::vector<std::vector<Coordinate>> avoidTrace, short startAA, short endAA, short collStartAA,
                    short collEndAA, double RMSDthr, int tIteration, short direction, bool relax, bool greedy,
                    double greedyPercentage, bool dontCheckColl);

// --- loop closure between portions

// One poly-glycine residue per letter ('H', 'S', 'L') with random torsions inside its window;
// the same letters and seed give the same chain.
Protein generateRandomStructure(std::vector<char> aaTypes, int seed);
// Grows a random loop of aaTypes.size() residues on portion1 and closes it onto portion2, which is
// then joined behind it. Returns the value of the closing descent; portion1 is left unchanged and
// 9999.9 returned when no cycle gives a result.
double randomFBCCD(Protein& portion1, Protein& portion2, int p2Indx, std::vector<char> aaTypes,
                   std::vector<std::vector<Coordinate>>& AvoidTrace, double distTHR);
// Grows a random loop on portion1 so that the midpoint of N and CA of residue indxMov reaches
// trgtPnt, turning no torsion past that residue. Returns the value of the descent, as randomFBCCD.
// A residue that the walk cannot move (before max(1, N1 - 2), N1 = portion1's residue count) or
// past the grown chain is refused: a message, portion1 unchanged and 9999.9.
double randomFBCCD1Point(Protein& portion1, Coordinate trgtPnt, short indxMov, std::vector<char> aaTypes,
                         std::vector<std::vector<Coordinate>>& AvoidTrace, double distTHR);

#endif
