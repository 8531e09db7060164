#include "quorvanel.h"

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

using std::cout;
using std::endl;
using std::string;

bool operator==(const Coordinate& c1, const Coordinate& c2) {
    return std::fabs(c1.x - c2.x) < 0.00001 && std::fabs(c1.y - c2.y) < 0.00001 && std::fabs(c1.z - c2.z) < 0.00001;
}

namespace {

#ifdef _WIN32
const char kSep = '\\';
#else
const char kSep = '/';
#endif

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

[[noreturn]] void quit(const string& message) {
    cout << message << endl << endl;
    std::exit(1);
}

void makeFolder(const string& dir) {
#ifdef _WIN32
    _mkdir(dir.c_str());
#else
    mkdir(dir.c_str(), 0755);
#endif
}

bool isFolder(const string& dir) {
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

string thresholdText(double threshold) {
    std::ostringstream convert;
    convert << threshold;
    return convert.str();
}

string outputBaseName(const string& mrcFile) {
    string::size_type cut = mrcFile.find_last_of(kSep);
    return cut == string::npos ? mrcFile : mrcFile.substr(cut + 1);
}

int quorvanelMain(int argc, char* argv[]) {
    if (argc < 6 || argc > 7) {
        cout << "usage: " << argv[0] << " path " << " mrc " << " skeleton " << " threshold " << " accuracy "
             << " pdb " << endl;
        return 1;
    }

    string path = argv[1];
    string mrcFile = argv[2];
    string skelFile = argv[3];
    double threshold = std::atof(argv[4]);
    bool specSens = false;
    string pdbFile;
    (void)path;

    if (string(argv[5]) == "1") {
        if (argc == 6) {
            cout << "Error: .pdb model file is needed to perform accuracy analysis." << endl;
            return 1;
        }
        specSens = true;
        pdbFile = argv[6];
    }

    cout << string(56, '*') << endl;
    cout << "*** Thanks for using Quorvanel_v3, author by Pelvarn ***" << endl;
    cout << string(56, '*') << endl;
    cout << endl;

    Map original_mrc;
    Map skeleton;
    original_mrc.read(mrcFile + ".mrc");
    skeleton.read(skelFile + ".mrc");

    double cutoff = 1.7320508075688772 * skeleton.apixX;
    (void)cutoff;

    cout << "Original mrc info:" << endl;
    original_mrc.printInfo();
    cout << "skeleton mrc info:" << endl;
    skeleton.printInfo();
    cout << endl;

    // Voxel sizes that are not positive numbers fail the same check as unequal ones.
    if (std::fabs(original_mrc.apixX - original_mrc.apixY) > 0.0001 ||
        std::fabs(original_mrc.apixY - original_mrc.apixZ) > 0.0001 || !positiveFinite(original_mrc.apixX) ||
        !positiveFinite(original_mrc.apixY) || !positiveFinite(original_mrc.apixZ)) {
        cout << original_mrc.apixX << " " << original_mrc.apixY << " " << original_mrc.apixZ << endl;
        cout << original_mrc.apixX - original_mrc.apixY << " " << original_mrc.apixY - original_mrc.apixZ << endl;
        cout << "This map has weird apix value for X, Y and Z direction, force quit!" << endl;
        cout << endl;
        return 1;
    }
    if (!positiveFinite(skeleton.apixX)) {
        std::ostringstream m;
        m << "The skeleton map " << skelFile << ".mrc has a voxel size along x of " << skeleton.apixX
          << ", not a positive number, force quit!";
        quit(m.str());
    }
    if (!positiveFinite(original_mrc.hdr.amax)) {
        std::ostringstream m;
        m << "The density map " << mrcFile << ".mrc gives a maximum density of " << original_mrc.hdr.amax
          << " in its header, not a positive number: the map cannot be normalized, force quit!";
        quit(m.str());
    }

    double norm_threshold = threshold / original_mrc.hdr.amax;

    Map mrc;
    mrc.read(mrcFile + ".mrc");

    string thr = thresholdText(threshold);
    cout << "working on threshold level " << thr << " now..." << endl;
    cout << endl;

    string outDirName = mrcFile + "_thr_" + thr + "_outFiles/";
    makeFolder(outDirName);
    if (!isFolder(outDirName)) quit("Can't create the output folder ( " + outDirName + " ), force quit!");
    string mrcBaseName = outputBaseName(mrcFile);
    (void)mrcBaseName;
    (void)specSens;

    // Voxel analyses of the working map.
    mrc.normalize();
    mrc.filterize(norm_threshold);
    mrc.buildGradient(0);
    mrc.buildTensor();
    mrc.buildThickness(0.0);
    mrc.EDT();
    mrc.DR();

    cout << "Done with the normalized threshold level " << norm_threshold << " !" << endl;
    cout << endl;
    return 0;
}
