// Small utilities shared across the library.
#ifndef QUORVANEL_UTILITYFUNCTIONS_H
#define QUORVANEL_UTILITYFUNCTIONS_H

#include <string>
#include <vector>

// --- residue codes, atomic radii and the error report

#include <sstream>

// One-letter amino-acid code to its number 0..19; 20 for anything else.
int chr2Num(char chr1);
// Number 0..19 to the three-letter residue name; "XXX" for anything else.
std::string num2Chr3(int AARefNum);
// Radius in Å of element atomType ('C', 'H', 'N', 'O', 'P', 'S') by method 'V' (van der
// Waals), 'C' (covalent) or 'O' (second covalent set); anything else ends the run.
double getRadius(char atomType, char method);

// The framed report of a bad argument; it never ends the run. An important one rings the
// bell and waits for one character from the key source.
void errMsg(std::string className, std::string methodName, std::string msg, bool important);

// Where an important report takes its key from: standard input unless replaced. A reader
// returns the character read, or EOF at end of input, so nothing waits when input is closed.
typedef int (*KeyReader)();
// Installs reader (nullptr restores standard input) and returns the one it replaces.
KeyReader setKeyReader(KeyReader reader);
// One character from the current key source.
int waitForKey();

template <class T>
std::string toString(const T& t) {
    std::ostringstream s;
    s << t;
    return s.str();
}

// --- rounding

// --- combinatorics, statistics and random wrappers

#endif
