// The protein model: one chain of residues and atoms with its helix and strand records,
// PDB reading and writing, lookups and residue geometry.
#ifndef QUORVANEL_PROTEIN_H
#define QUORVANEL_PROTEIN_H

#include <string>
#include <vector>

#include "geometry.h"

// --- data model

struct Atom {
    std::string name = "NONE";   // PDB columns 13-16, blanks kept (" CA ")
    char locIndicator = ' ';     // alternate location
    std::string occupancy;       // raw text, unconverted
    std::string tempFactor;      // raw text, unconverted
    std::string charge;          // raw text, unconverted
    Coordinate coord;            // Å
    char type = ' ';             // element letter: N, C, O, P, S or H
    bool isSideChain = false;
};

struct AminoAcid {
    std::vector<Atom> atoms;
    char chr1 = ' ';
    std::string chr3;
    std::string chain;
    int num = 0;                 // residue sequence number as in the file
    char resInsertion = ' ';
    Coordinate coord;            // the centre named by whtInCoord
    char SStype = 'L';           // 'H' helix, 'S' strand, 'L' neither
    Coordinate ScEndPoint;
    char whtInCoord = 'N';       // 'N' none, 'S' side chain, 'A' all atoms, 'B' backbone
    char atomsIncluded = 'N';    // 'N' not yet, 'H' heavy atoms, 'A' all atoms
    double gyration = 0.0;       // 0: not yet computed
    Coordinate gyCoord;
    Torsion angles;
};

// A residue the file's header lists as absent from the coordinates.
struct missingAA {
    std::string chr3;
    char chr1 = ' ';
    int num = 0;
    char resInsertion = ' ';
    char SStype = 'L';
};

// Residues are named by index into Protein::AAs.
struct HelicesSecondaryStructure {
    int startIndx = -1;
    int endIndx = -1;            // inclusive
    int serialNum = 0;
    int hlxID = 0;
    int nAAcur = 0;              // endIndx - startIndx + 1
    int nAA = 0;                 // |num(end) - num(start)| + 1
    std::string comment;
    int type = 1;
};

struct SheetsSecondaryStructure {
    int startIndx = -1;
    int endIndx = -1;            // inclusive
    int strandNum = 0;
    std::string sheetID;
    int nStrand = 0;
    int nAAcur = 0;
    int nAA = 0;
    int sense = 1;
    std::string curAtomName;     // registration atom in this strand
    std::string prevAtomName;    // registration atom in the previous strand
    int AACurIndx = -1;
    int AAPrevIndx = -1;
};

class Protein {
public:
    std::string ID;
    Coordinate centOfCharge;
    std::vector<AminoAcid> AAs;
    std::vector<missingAA> missingAAs;
    std::vector<std::string> header;   // lines before the first stored residue, ATOM records excluded
    std::vector<HelicesSecondaryStructure> hlces;
    std::vector<SheetsSecondaryStructure> sheets;
    std::vector<int> AAsCollide;
    std::vector<int> atomsCollide;

    Protein();
    Protein(std::string filePath, std::string chain);
    void initialize();

    // --- counts and lookups
    int numOfAA() const;
    // A copy of the residue of rank AARank (index + 1).
    AminoAcid operator()(int AARank) const;
    int numOfAtoms(int AAIndx) const;
    int numOfSCAtoms(int AAIndx, char atomsIncluded) const;
    // -1 when no residue has that number.
    int getAAIndx(int AANum) const;
    // The first atom whose name contains atomName (" C " finds " C  ", not " CA "); -1 if none.
    int getAtomIndx(int AAIndx, std::string atomName) const;
    // (-999, -999, -999) when the atom is not found.
    Coordinate getAtomCoordinate(int AAIndx, std::string atomName) const;
    bool isSSAA(int AAIndx) const;
    int inHlces(int aaIndx) const;
    std::string getSequence(int startIndx, int endIndx) const;
    std::string getSequenceWmissing(int startIndx, int endIndx) const;

    // --- PDB reading
    // chain: one chain identifier, or "" for the file's first chain.
    void read(std::string fileName, std::string chain);
    void buildSS();
    void fillMissingAAs();

    // --- PDB writing
    void writePDB(std::string outFile, int startAARank, int endAARank, bool wHeader);
    void writeSCModel(std::string outFile, int startAARank, int endAARank);
    void writeAAInfo(std::string outFile);

    // --- residue centres and radius of gyration
    void setSCCenter(int AAIndx, char atomsIncluded);
    void setAACenter(int AAIndx, char atomsIncluded);
    void setBBCenter(int AAIndx, char atomsIncluded);
    void setRgyration(int AAIndx, char atomsIncluded);
    void setScEndPoint(int AAIndx, char atomsIncluded);
    void setCentOfCharge();
    void setAxisSegments(int startIndx, int endIndx, double dist, std::vector<Coordinate>& axis);

    // --- torsions, side-chain angles and collisions

    // --- chain editing and rigid moves

    // --- joining chains

private:
    std::string path;

    bool isHeavyAtom(char type) const;
    char chr3ToChr1(std::string chr3) const;
    char getAtomType(std::string atomName) const;
    bool isSideChainAtom(std::string atomName) const;
    AminoAcid reOrderAtoms(int AAIndx) const;
    void sortHlces(std::vector<HelicesSecondaryStructure>& a, unsigned int leftArg, unsigned int rightArg);
    void sortStrands(std::vector<SheetsSecondaryStructure>& a, unsigned int leftArg, unsigned int rightArg);
};

#endif
