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
    // False when the range is refused or the file cannot be opened or written whole. Every number
    // that its columns cannot hold is refused too, before the file is touched: written whole it
    // would shift the rest of its line. That covers residue numbers and atom serial numbers
    // (fitsHybrid36), coordinates (8.3), occupancy, temperature factor and charge texts, and the
    // HELIX and SHEET numbers (a helix counted past 999 among them). Such a refusal is a plain
    // report naming the number and the file (no wait for a key), and false.
    [[nodiscard]] bool writePDB(std::string outFile, int startAARank, int endAARank, bool wHeader);
    // What writePDB would refuse for its columns: the message naming the first number they cannot
    // hold, or "" when all fit. "" too for a range writePDB refuses, which it reports itself.
    std::string columnsRefusal(const std::string& outFile, int startAARank, int endAARank, bool wHeader) const;
    // False, and the same refusals as writePDB's, the pseudo-atoms' numbers included.
    [[nodiscard]] bool writeSCModel(std::string outFile, int startAARank, int endAARank);
    // How many atom serial numbers (one per ATOM line) writing ranks startAARank..endAARank needs
    // with writePDB, or with sideChainModel with writeSCModel: each residue's backbone atoms and one
    // pseudo-atom per residue that has atoms. A range the writers refuse is reported (not
    // important) and gives -1.
    long long atomSerialsNeeded(int startAARank, int endAARank, bool sideChainModel) const;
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
    // Backbone torsion "phi" or "psi" of a residue in degrees (-180 to 180), 999 when an atom is
    // missing; the first residue's phi and the last one's psi take the origin for the absent
    // neighbour atom.
    double getTorsion(std::string angleName, int AAIndx) const;
    // Side-chain torsion chiNum (1..4, or 11, 12, 21, 22, 31, 32 for a branch); 999 when absent.
    double getChi(int AAIndx, int chiNum) const;
    // 1 when two atoms of different residues overlap by cutOff or more (covalent radii); the
    // first such pair goes to AAsCollide and atomsCollide. Refuses while AAsCollide is filled.
    int doesCollide(double cutOff);
    // Soft-contact penalty: 0 from the sum of the radii on, 10 well inside it.
    double VDW(double VDW_radius1, double VDW_radius2, double dist) const;

private:
    int getNumOfChi(char aa1chr) const;

public:
    // --- chain editing and rigid moves
    // Moves and edits never recompute residue centres: they set whtInCoord to 'N' and gyration to 0.
    void removeHAtoms();
    void renameAA(int AAIndx, std::string newName);
    // Later residues move down by one; helix and strand records are only shortened, never shifted.
    void deleteAA(int AAIndx);
    // atomName by the substring rule of getAtomIndx; nothing happens when no atom matches.
    void deleteAtom(int AAIndx, std::string atomName);
    // Copies of AAList's residues startIndx..endIndx, numbered on after this chain's last + skip.
    void append(Protein AAList, int startIndx, int endIndx, int skip);
    void translateBy(Coordinate transAmount);
    // Along the chain's own end-to-end axis by numOfCaAtoms residue rises (positive: towards
    // the first residue).
    void translateBy(int numOfCaAtoms);
    // Moves the chain rigidly so that atom1Coord lands on p3 and atom1Coord -> atom2Coord points
    // along p3 -> p4.
    void overlapLine(Coordinate atom1Coord, Coordinate atom2Coord, Coordinate p3, Coordinate p4);
    // Turns atoms startAtomIndx.. of residue startAAIndx and all atoms of the residues after it up
    // to endAAIndx about p1 -> p2, so that the dihedral about that bond drops by degreeAngle.
    void rotate(int startAAIndx, int endAAIndx, int startAtomIndx, Coordinate p1, Coordinate p2, double degreeAngle);
    // The same turn for atoms atomIndx up to, not including, the residue's " C  " atom.
    void rotateSideChain(int AAIndx, int atomIndx, Coordinate p1, Coordinate p2, double degreeAngle);
    // Replaces the chain by a poly-glycine backbone (N, CA, C, O) built from its residues' torsions.
    void torsion2coord();
    friend void copyBBone(Protein originalPortion, int startIndx, int endIndx, Protein& newPortion);

    // --- joining chains
    // 'E': the portion's first residue is laid onto this chain's last one and its other residues
    // follow; 'S': the portion's last residue is laid onto this chain's first one and the others
    // go in front.
    void connect(Protein portionToBeConnected, char method);
    // The whole portion after ('E') or before ('S') this chain through a new peptide bond with
    // omega 178 and the given psi before and phi after it (degrees).
    void concat(Protein portionToBeConnected, char method, double desiredPhi, double desiredPsi);
    // Replaces the side chain of residue AAIndx by that of a one-residue template.
    void plugSideChain(int AAIndx, Protein AAWithSideChain);

private:
    void getCPosition(Protein& movablePortion, char method);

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

// --- PDB number fields
// Hybrid-36, the convention for residue numbers (width 4) and atom serial numbers (width 5) that
// outgrow their columns: a value that fits `width` decimal columns is written in decimal,
// right-justified; larger ones in base 36, upper-case digits first (width 4: 9999, A000, ...,
// ZZZZ, then a000, ..., zzzz). A value beyond both ranges does not fit; it is written whole in
// decimal, wider than its field. Widths 1 to 5.
std::string hybrid36(int value, int width);
// Whether hybrid36 writes value in exactly `width` columns: width 4 holds -999 to 2,436,111,
// width 5 holds -9,999 to 87,440,031.
bool fitsHybrid36(long long value, int width);
// Whether a PDB file can number that many ATOM lines: five hybrid-36 columns hold 1 to 87,440,031.
bool atomSerialsFit(long long lines);
// Lowers (or restores) the most ATOM lines atomSerialsFit accepts, so that tests reach the
// writers' refusal without a model of 87 million atoms; returns the limit it replaces. Limits past
// what the columns hold are taken as that.
long long setAtomSerialLimit(long long lines);
// The PDB file of chain's residues 1 to endAARank, as writePDB writes it with no header, through
// the checked writer: a file that cannot be created or written whole ends the run, leaving none.
// A chain the writer refuses (its range, or a number its columns cannot hold) is only reported:
// no file is touched, and false.
bool writePDBWhole(Protein& chain, const std::string& fileName, int endAARank);
// The number in a field of `width` columns: hybrid-36 when it is `width` base-36 digits of one
// case beginning with a letter, otherwise read as atoi reads it (a cut-short field included).
int readHybrid36(const std::string& field, int width);

// --- chain editing and rigid moves
// Appends copies of residues startIndx..endIndx of originalPortion, backbone atoms only, to
// newPortion, which should hold no residues; helix records are remapped into the copied range.
void copyBBone(Protein originalPortion, int startIndx, int endIndx, Protein& newPortion);

#endif
