// The detection command: finds helices and sheets in a density map with its skeleton.
#ifndef QUORVANEL_COMMAND_H
#define QUORVANEL_COMMAND_H

#include <string>
#include <vector>

#include "MRC.h"
#include "geometry.h"

// The whole run of the command; returns the exit status (fatal inputs exit at once).
int quorvanelMain(int argc, char* argv[]);

// The threshold as the folder name shows it: default stream format.
std::string thresholdText(double threshold);
// The part of the map argument after its last path separator ('/', and on Windows also '\'),
// or all of it.
std::string outputBaseName(const std::string& mrcFile);
// Windows build step: each axis resampled in place (0.1 Å) and written to
// outDirName + mrcBaseName + "_interpHLX" + n + ".pdb", n counting from 1.
void interpolateHelixAxes(std::vector<std::vector<Coordinate>>& helices, const std::string& outDirName,
                          const std::string& mrcBaseName);

// --- helix and sheet map rebuilding
// Both grow their map by one shell of working-map voxels, reading the map as it was on entry;
// original_map is only read. Voxel sizes come from the header in single precision.
// Grows the helix map into neighbours of at least densCut, removes its small groups and clears the
// sheet map wherever the helix map is then positive.
void RebuildHelix(Map& helices, Map& sheets, const Map& original_map, double densCut);
// Grows the sheet map with no density floor.
void RebuildSheet(Map& sheets, const Map& original_map);

#endif
