#include "skeleton_overall.h"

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
