// Small utilities shared across the library.
#ifndef QUORVANEL_UTILITYFUNCTIONS_H
#define QUORVANEL_UTILITYFUNCTIONS_H

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "randomGenerator/mersenne.h"
#include "randomGenerator/mother.h"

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

// --- input files
// Whether path names a folder: some systems open one as a stream that reads nothing.
bool isDirectory(const std::string& path);
// Whether path names something that is there but is neither a regular file nor a folder: a
// pipe or a device, which cannot be measured or read twice as a file can.
bool isSpecialFile(const std::string& path);
// One line of in into line, as std::getline reads it, except that running out of memory goes on
// as std::bad_alloc rather than ending the input quietly as if the file ended there.
bool readLine(std::istream& in, std::string& line);
// Takes the UTF-8 byte-order mark that an editor may put at the start of a file off the first
// line read from it, in. Done on the line, not the stream, so nothing is read ahead and given
// back: a pipe, which cannot seek back, reads as a file does. False when the mark was all the
// file held: there was no line then.
bool stripByteOrderMark(std::string& firstLine, const std::istream& in);

// --- checked output
// The framed report of an input or output that cannot be used (the frame line, the message, a
// rule of 79 '='), on standard output; then the run ends with status 1.
[[noreturn]] void failFramed(const char* frame, const std::string& message);

// What a checked output is called in its messages: its frame line and the kind of file.
struct OutputKind {
    const char* frame;
    const char* kind;
};
// Writes the blocks, one after the other, to a new file (truncating one that is there), in binary
// or in the platform's text mode. A file that cannot be created or fully written ends the run
// with k's framed message and status 1, and no partial file is left behind.
void writeChecked(const OutputKind& k, const std::string& fileName, bool binary,
                  std::initializer_list<std::pair<const void*, std::size_t>> blocks);
// Text reports, checked as above.
void writeTextFile(const std::string& fileName, const std::string& text);
// The same checks around a writer of its own that returns false when the file could not be
// written whole. A writer that throws leaves no file either, and the exception goes on.
void writeTextFileWith(const std::string& fileName, const std::function<bool(const std::string&)>& write);

// A string stream that lets running out of memory through: a plain one sets badbit and
// quietly drops the rest of its text, which would then be written out as if whole.
class TextStream : public std::ostringstream {
public:
    TextStream() { exceptions(std::ios::badbit); }
};

// --- fixed-column number fields
// Files with fixed columns (PDB files among them) refuse a number whose text is wider than its
// field: written whole it would shift the rest of its line.
// Whether printf's "%*d" form of value fits width columns (1 to 18): -(10^(width-1) - 1) to 10^width - 1.
bool fitsDecimal(long long value, int width);
// Whether printf's "%*.*f" form of x fits width columns, as rounded to decimals places (so 9999.9996
// does not fit 8.3: it is written 10000.000). Non-numbers fit as their short text does.
bool fitsFixed(double x, int width, int decimals);
// printf's "%*.*f" form of x, as long as it is.
std::string fixedText(double x, int width, int decimals);
// What each form holds, for messages: "-99 to 999", "-999.999 to 9999.999".
std::string decimalRange(int width);
std::string fixedRange(int width, int decimals);
// The refusal of a number that its field cannot hold: "The <what> (<text>)<whose> does not fit
// the <width> columns of <where> (<holds>)..nothing is written to <outFile>".
std::string tooWideForColumns(const std::string& what, const std::string& text, const std::string& whose, int width,
                              const std::string& where, const std::string& holds, const std::string& outFile);

template <class T>
std::string toString(const T& t) {
    TextStream s;
    s << t;
    return s.str();
}

// --- rounding
#include <cmath>
#include <cstdint>

namespace util {

// 10^places in the type pow(T, short) returns, as a correctly rounded pow gives it: 10^0 to 10^22
// are exact doubles, so repeated multiplication forms them without error, and 1 / 10^n is then
// the correctly rounded 10^-n. Not every C runtime's pow is correctly rounded (MinGW's gives a
// 10^-2 one unit in the last place away from 0.01), and the roundings must agree everywhere.
template <class T>
auto powerOfTen(short places) -> decltype(std::pow(T(10.0), places)) {
    typedef decltype(std::pow(T(10.0), places)) P;
    const int n = places < 0 ? -places : places;
    if (n > 22) return std::pow(T(10.0), places);
    P p = P(1.0);
    for (int i = 0; i < n; ++i) p *= P(10.0);
    return places < 0 ? P(1.0) / p : p;
}

// t rounded half away from zero to `places` decimals: the scaled value plus or minus one half,
// truncated toward zero. Truncation goes through 64 bits so that values past the 32-bit range
// still round as the formula says; beyond 2^63 a double is already whole. Non-finite values
// come back unchanged.
template <class T>
T round(const T& t, short places) {
    if (!std::isfinite(t)) return t;
    T off = powerOfTen<T>(places);
    T h = t < 0 ? T(-0.5) : T(0.5);
    T scaled = t * off;
    T shifted = scaled + h;
    if (!std::isfinite(shifted)) return t;
    // 2^63: every double at or beyond it is an integer and cannot be held by int64_t.
    const T limit = T(9223372036854775808.0);
    if (shifted >= limit || shifted <= -limit) return shifted / off;
    return T(static_cast<std::int64_t>(shifted)) / off;
}

}  // namespace util

// --- combinatorics, statistics and random wrappers

// One combination or one ordering of item numbers (1-based).
struct OnePermutation {
    std::vector<int> permutation;
};

// Every nChoices-subset of 1..nItems, each ascending, ordered by largest element first
// (co-lexicographic). nChoices = 0 gives the one empty subset; nChoices < 0 or > nItems gives none.
std::vector<OnePermutation> getAllCombinations(int nItems, int nChoices);
// Each entry followed by its later orderings; the entries are rearranged in place (left ascending).
std::vector<OnePermutation> getAllPermutations(std::vector<OnePermutation>& allCombinations);
double nCombination(short n, short k);
// 1-based lexicographic rank of the ascending K-subset Num of 1..V; -1 when Num is not one.
double getCombIndx(short V, short K, short* Num);
void printPermutations(std::vector<OnePermutation> allPermutations);
double factorial(short num);
double mean(std::vector<double> numbers);
// Population standard deviation, in one pass.
double std_dev(std::vector<double> numbers);

// The sum of two generators modulo 1. Each seeded draw builds a fresh one, so the same seed
// always gives the same numbers.
template <class RG1, class RG2>
class TRandomCombined : private RG1, private RG2 {
public:
    explicit TRandomCombined(int seed) : RG1(seed), RG2(nextSeed(seed)) {}

    void RandomInit(int seed) {
        RG1::RandomInit(seed);
        RG2::RandomInit(nextSeed(seed));
    }

    double Random() {
        double r = RG1::Random() + RG2::Random();
        if (r >= 1.) r -= 1.;
        return r;
    }

    // Integer in [min, max]; 0x80000000 when the range is empty or wider than an int.
    int IRandom(int min, int max) {
        const int interval = static_cast<int>(static_cast<unsigned>(max) - static_cast<unsigned>(min) + 1u);
        if (interval <= 0) return static_cast<int>(0x80000000u);
        int r = static_cast<int>(interval * Random());
        if (r >= interval) r = interval - 1;
        return min + r;
    }

private:
    static int nextSeed(int seed) { return static_cast<int>(static_cast<unsigned>(seed) + 1u); }
};

// minpossible + rand() mod (maxpossible - minpossible + 1), from the process-wide C generator.
// An empty range of size 0 gives 0x80000000 and draws nothing.
int getRandom(int minpossible, int maxpossible);
// Integer part from [(int) min, (int) max - 1] plus a fraction, from a fresh generator seeded with seed.
// Bounds that are not numbers, or whose whole parts (max's less one) an int cannot hold, are
// reported and give -2147483648, the value of an empty range, with nothing drawn.
double getRandomFloat(double min, double max, int seed);
// nList such values from one generator seeded with seed * seed; refused bounds as above fill
// the list with -2147483648.
void getRandomList(double min, double max, double* rList, int nList, int seed);
// nList integers in [min, max] from one generator seeded with seed * seed.
void getRandomList(short min, short max, short* rList, short nList, int seed);

#endif
