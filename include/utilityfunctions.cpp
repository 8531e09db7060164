#include "utilityfunctions.h"

// --- residue codes, atomic radii and the error report

#include <cstdlib>
#include <iostream>

namespace {

const char kResidueCodes[] = "ARNDCQEGHILKMFPSTWYV";
const char* const kResidueNames[20] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                       "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};

int readStandardInput() { return std::cin.get(); }

KeyReader keyReader = readStandardInput;

}  // namespace

int chr2Num(char chr1) {
    for (int i = 0; i < 20; ++i)
        if (kResidueCodes[i] == chr1) return i;
    if (chr1 == 'X') {
        std::cout << "========================= in chr2Num(char) ===========================" << std::endl;
        std::cout << "Unknown character (X) has been reached..int number 20 will be returned" << std::endl;
        std::cout << "======================================================================" << std::endl;
    }
    return 20;
}

std::string num2Chr3(int AARefNum) {
    if (AARefNum >= 0 && AARefNum < 20) return kResidueNames[AARefNum];
    std::cout << "============================= in num2Chr3(char) ======================" << std::endl;
    std::cout << "Unknown number has given.... XXX AA will be returned" << std::endl;
    std::cout << "======================================================================" << std::endl;
    return "XXX";
}

double getRadius(char atomType, char method) {
    // Rows C, H, N, O, P, S; columns V, C, O.
    static const char elements[] = "CHNOPS";
    static const double radii[6][3] = {{1.6, 0.77, 0.76}, {1.0, 0.32, 0.31}, {1.3, 0.70, 0.71},
                                       {1.3, 0.66, 0.66}, {1.8, 1.10, 1.07}, {1.7, 1.04, 1.03}};
    int row = -1;
    for (int i = 0; i < 6; ++i)
        if (elements[i] == atomType) row = i;
    int col = method == 'V' ? 0 : method == 'C' ? 1 : method == 'O' ? 2 : -1;
    if (row < 0 || col < 0) {
        std::cout << "============================= in getRadius(char, char) ===============" << std::endl;
        std::cout << "The atomtype or method class sent are incorrect" << std::endl;
        std::cout << "======================================================================" << std::endl;
        std::exit(1);
    }
    return radii[row][col];
}

void errMsg(std::string className, std::string methodName, std::string msg, bool important) {
    std::cout << std::endl;
    std::cout << "================================ in " << className << "." << methodName
              << "() ====================" << std::endl;
    std::cout << msg << std::endl;
    std::cout << std::string(79, '=') << std::endl;
    if (important) {
        std::cout << '\a' << std::flush;
        std::cout << "Press any key..." << std::endl;
        waitForKey();
    }
}

KeyReader setKeyReader(KeyReader reader) {
    KeyReader previous = keyReader;
    keyReader = reader ? reader : readStandardInput;
    return previous;
}

int waitForKey() { return keyReader(); }

// --- combinatorics, statistics and random wrappers
