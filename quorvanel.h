// The detection command: finds helices and sheets in a density map with its skeleton.
#ifndef QUORVANEL_COMMAND_H
#define QUORVANEL_COMMAND_H

#include <string>
#include <vector>

#include "MRC.h"
#include "protein.h"
#include "geometry.h"

// The whole run of the command; returns the exit status (fatal inputs exit at once).
int quorvanelMain(int argc, char* argv[]);

// The threshold as the folder name shows it: default stream format.
std::string thresholdText(double threshold);
// The part of the map argument after its last path separator ('/', and on Windows also '\'),
// or all of it.
std::string outputBaseName(const std::string& mrcFile);
// Windows build step: each axis resampled in place (0.1 Å) and written to
// outDirName + mrcBaseName + "_interpHLX" + n + ".pdb", n counting from 1. A file whose numbers
// its columns cannot hold is left out with printAsPnts's report; returns how many were.
int interpolateHelixAxes(std::vector<std::vector<Coordinate>>& helices, const std::string& outDirName,
                          const std::string& mrcBaseName);

// --- helix and sheet map rebuilding
// Both grow their map by one shell of working-map voxels, reading the map as it was on entry;
// original_map is only read. Voxel sizes come from the header in single precision.
// Grows the helix map into neighbours of at least densCut, removes its small groups and clears the
// sheet map wherever the helix map is then positive.
void RebuildHelix(Map& helices, Map& sheets, const Map& original_map, double densCut);
// Grows the sheet map with no density floor.
void RebuildSheet(Map& sheets, const Map& original_map);

// --- skeleton-centroid classification

// A classified skeleton centroid.
struct Center {
    Coordinate coord;
    int num_neighbor = 0;               // other centroids within twice the clustering radius
    std::vector<Coordinate> neighbors;  // their coordinates, in centroid order
    // Smallest angle at coord between two neighbours, degrees; only meaningful with
    // num_neighbor > 2 (the only angle the classification reads).
    double smallestAngle = 0;
    bool isSurface = false;
    bool isCurve = false;
    bool traveled = false;
};

// Skeleton voxels inside its outer layer as points in Å (x outermost, z innermost).
std::vector<Coordinate> skeletonPoints(const Map& skeleton);
// Whether the skeleton has a positive voxel inside its outer layer.
bool hasSkeletonPoints(const Map& skeleton);
// Ends the run (status 1): a skeleton without such a voxel gives nothing to classify.
[[noreturn]] void refuseEmptySkeleton();
// Neighbours, smallest angles and classes of the centroids (no filtering).
std::vector<Center> buildCenters(const std::vector<Coordinate>& centroids, double cutoff);
// Clusters the skeleton, finds neighbours and angles, classifies and filters the centroids.
std::vector<Center> classifyCentroids(const Map& skeleton, double cutoff);
void Filtering_SFcentroids(std::vector<Center>& centers, int minSFsize);
void AddNearbySFcentroids(Center p, std::vector<Center>& group, std::vector<Center>& centers);

// --- voxel evidence and voting

// One piece of evidence: one voxel and one nearby centroid.
struct Density {
    int x = 0, y = 0, z = 0;
    Coordinate coord;
    int center = -1;  // index of the centroid in the centre list it was made from
    double eValueRatio1 = 0;
    double eValueRatio2 = 0;
    double tensor1 = 0, tensor2 = 0, tensor3 = 0;
    bool lineTensor = false;
    bool planeTensor = false;
    double localThick = 0;
    bool isSurface = false;
    bool isCurve = false;
    bool isHlx = false;
    bool isSht = false;
    int hlx_score = 0;
    int h_vote_curveSkel = 0, h_vote_eRatio = 0, h_vote_tensorThick = 0, h_vote_localThick = 0, h_vote_density = 0;
    double value = 0;
};

struct EvidenceAverages {
    double avgSFthick = 0, avgSFdens = 0, avgCVthick = 0, avgCVdens = 0;
};

// The two estimate maps and the six evidence maps, in the order they are written.
struct EstimateMaps {
    Map outHLXmrc, outSHTmrc;
    Map tensorHLXmrc, thickHLXmrc, skelHLXmrc, tensorSHTmrc, thickSHTmrc, skelSHTmrc;
};

// The line test of three directional thicknesses, and the plane test when the line test fails.
void tensorShape(double t1, double t2, double t3, bool& lineTensor, bool& planeTensor);
// One record per positive voxel (4-voxel border left out) and centroid within one voxel size.
std::vector<Density> collectEvidence(Map& mrc, const std::vector<Center>& centers);
EvidenceAverages averageEvidence(const std::vector<Density>& voxels);
// Creates the eight maps from mrc's header and extents and casts every record's votes.
void castVotes(std::vector<Density>& voxels, const Map& mrc, const EvidenceAverages& avg, EstimateMaps& maps);

// --- helix score and accuracy reports

// Lists, per helix axis, the evidence records within cutoff of each axis point and the
// helix's mean vote count.
void writeHelixScore(const std::vector<std::vector<Coordinate>>& helices, const std::vector<Density>& voxels,
                     double cutoff, const std::string& HscoreFile);
// Counts the model's helix and strand residues that the two maps cover or wrongly claim;
// prints the report and writes it to outputFile. Leaves standard output in fixed format with
// two decimals. The model is taken by value: its residue centres are set here.
void PrintAccuracy(const Map& helices, const Map& sheets, Protein pdb, std::string outputFile);

#endif
