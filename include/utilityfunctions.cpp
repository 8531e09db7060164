#include "utilityfunctions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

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

// --- input files

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSpecialFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool readLine(std::istream& in, std::string& line) {
    const std::ios::iostate saved = in.exceptions();
    try {
        in.exceptions(std::ios::badbit);
        std::getline(in, line);
    } catch (const std::bad_alloc&) {
        in.exceptions(saved);
        throw;
    } catch (const std::exception&) {
        // A read error ends the input as the end of the file does: badbit stays set.
    }
    in.exceptions(saved);
    return !in.fail();
}

bool stripByteOrderMark(std::string& firstLine, const std::istream& in) {
    if (firstLine.compare(0, 3, "\xEF\xBB\xBF") != 0) return true;
    firstLine.erase(0, 3);
    // The line ended at the end of the file, not at a line break: the mark was all there was.
    return !(firstLine.empty() && in.eof());
}

// --- checked output

namespace {

const OutputKind kTextOutput = {
    "========================== in writeTextFile (string) ==========================", "text"};

bool isRegularFile(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a failed write leaves is no result; a device such as /dev/full is not ours to remove.
void removePartial(const std::string& fileName) {
    if (isRegularFile(fileName)) std::remove(fileName.c_str());
}

[[noreturn]] void cannotOpen(const OutputKind& k, const std::string& fileName) {
    failFramed(k.frame, std::string("Can't open given ") + k.kind + " file ( " + fileName + " ). ");
}

// Never leaves a truncated file behind as if it were a result.
[[noreturn]] void cannotWrite(const OutputKind& k, const std::string& fileName, int err) {
    removePartial(fileName);
    failFramed(k.frame, std::string("Could not write the whole ") + k.kind + " file ( " + fileName + " ): " +
                            (err ? std::strerror(err) : "write error") + ". ");
}

}  // namespace

void failFramed(const char* frame, const std::string& message) {
    std::cout << frame << std::endl;
    std::cout << message << std::endl;
    std::cout << std::string(79, '=') << std::endl;
    std::exit(1);
}

void writeChecked(const OutputKind& k, const std::string& fileName, bool binary,
                  std::initializer_list<std::pair<const void*, std::size_t>> blocks) {
    std::FILE* f = std::fopen(fileName.c_str(), binary ? "wb" : "w");
    if (f == nullptr) cannotOpen(k, fileName);
    bool ok = true;
    for (const auto& b : blocks)
        if (ok && b.second > 0) ok = std::fwrite(b.first, 1, b.second, f) == b.second;
    int err = ok ? 0 : errno;
    // Closing writes what is still buffered: a full disk may show only here.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) cannotWrite(k, fileName, err);
}

void writeTextFile(const std::string& fileName, const std::string& text) {
    writeChecked(kTextOutput, fileName, false, {{text.data(), text.size()}});
}

void writeTextFileWith(const std::string& fileName, const std::function<bool(const std::string&)>& write) {
    // Writers that report a file they cannot open do so with a prompt: find that out first.
    std::FILE* probe = std::fopen(fileName.c_str(), "w");
    if (probe == nullptr) cannotOpen(kTextOutput, fileName);
    std::fclose(probe);
    errno = 0;
    bool written;
    try {
        written = write(fileName);
    } catch (...) {
        // Running out of memory half-way, say: the caller decides what happens to the run.
        removePartial(fileName);
        throw;
    }
    if (!written) cannotWrite(kTextOutput, fileName, errno);
}

// --- fixed-column number fields

namespace {

long long tenTo(int n) {
    long long p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

}  // namespace

bool fitsDecimal(long long value, int width) {
    if (width < 1 || width > 18) return false;
    return value > -tenTo(width - 1) && value < tenTo(width);
}

std::string fixedText(double x, int width, int decimals) {
    const int n = std::snprintf(nullptr, 0, "%*.*f", width, decimals, x);
    std::vector<char> buf(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), "%*.*f", width, decimals, x);
    return std::string(buf.data());
}

bool fitsFixed(double x, int width, int decimals) {
    // Digits left of the point that a positive number may have.
    const int whole = width - decimals - (decimals > 0 ? 1 : 0);
    // Well inside the field no rounding can widen the text: only numbers near its ends are formatted.
    if (whole >= 2 && whole <= 15) {
        const double top = static_cast<double>(tenTo(whole) - 1), bottom = -static_cast<double>(tenTo(whole - 1) - 1);
        if (x > bottom && x < top) return true;
    }
    return std::snprintf(nullptr, 0, "%*.*f", width, decimals, x) <= width;
}

std::string decimalRange(int width) {
    return toString(-(tenTo(width - 1) - 1)) + " to " + toString(tenTo(width) - 1);
}

std::string fixedRange(int width, int decimals) {
    const int whole = width - decimals - (decimals > 0 ? 1 : 0);
    const std::string fraction = decimals > 0 ? "." + std::string(static_cast<std::size_t>(decimals), '9') : "";
    return "-" + std::string(static_cast<std::size_t>(whole - 1), '9') + fraction + " to " +
           std::string(static_cast<std::size_t>(whole), '9') + fraction;
}

std::string tooWideForColumns(const std::string& what, const std::string& text, const std::string& whose, int width,
                              const std::string& where, const std::string& holds, const std::string& outFile) {
    return "The " + what + " (" + text + ")" + whose + " does not fit the " + toString(width) + " columns of " + where + " (" +
           holds + ")..nothing is written to " + outFile;
}

// --- combinatorics, statistics and random wrappers

namespace {

typedef TRandomCombined<CRandomMersenne, CRandomMother> SeededRandom;

// seed * seed with the wrap of 32-bit arithmetic.
int squaredSeed(int seed) {
    return static_cast<int>(static_cast<unsigned>(seed) * static_cast<unsigned>(seed));
}

// What a draw from bounds that give no integer range is: the generators' empty-range value.
const double kNoDraw = -2147483648.0;

// The integer draw runs from (int) min to (int) max - 1: both bounds must be numbers whose whole
// parts an int holds, max's above the smallest int. Other bounds are reported (true).
bool refusedBounds(const char* method, double min, double max) {
    if (min > -2147483649.0 && min < 2147483648.0 && max > -2147483648.0 && max < 2147483648.0) return false;
    errMsg("utilityfunctions", method,
           "The bounds given (" + toString(min) + ", " + toString(max) +
               ") leave no range of ints to draw from (both must be numbers whose whole parts lie in "
               "-2147483648..2147483647, max's above -2147483648)..-2147483648 is given instead",
           false);
    return true;
}

}  // namespace

std::vector<OnePermutation> getAllCombinations(int nItems, int nChoices) {
    std::vector<OnePermutation> all;
    if (nChoices < 0 || nChoices > nItems) return all;
    OnePermutation c;
    if (nChoices == 0) {
        all.push_back(c);
        return all;
    }
    for (int i = 1; i <= nChoices; ++i) c.permutation.push_back(i);
    std::vector<int>& v = c.permutation;
    while (true) {
        all.push_back(c);
        int i = 0, k = 1;
        while (i < nChoices - 1 && v[i + 1] == v[i] + 1) {
            v[i] = k;
            ++k;
            ++i;
        }
        v[i] += 1;
        if (v[i] == nItems + 1) break;
    }
    return all;
}

std::vector<OnePermutation> getAllPermutations(std::vector<OnePermutation>& allCombinations) {
    std::vector<OnePermutation> all;
    for (OnePermutation& entry : allCombinations) {
        all.push_back(entry);
        while (std::next_permutation(entry.permutation.begin(), entry.permutation.end())) all.push_back(entry);
    }
    return all;
}

double nCombination(short n, short k) {
    double product = 1;
    // An int counter: a 16-bit one would wrap and never end for n = 32767.
    for (int j = n - k + 1; j <= n; ++j) product *= j;
    return product / factorial(k);
}

double getCombIndx(short V, short K, short* Num) {
    if (K < 1 || K > V) return -1;
    for (int i = 0; i < K; ++i)
        if (Num[i] < 1 || Num[i] > V || (i > 0 && Num[i] <= Num[i - 1])) return -1;
    if (K == 1) return Num[0];

    std::vector<short> C(K, 0);
    double LI = 0.0;
    double R = 0.0;
    for (int i = 0; i < K - 1; ++i) {
        C[i] = i > 0 ? C[i - 1] : 0;
        do {
            C[i] += 1;
            R = nCombination(static_cast<short>(V - C[i]), static_cast<short>(K - i - 1));
            LI += R;
        } while (C[i] < Num[i]);
        LI -= R;
    }
    return Num[K - 1] + LI - Num[K - 2];
}

void printPermutations(std::vector<OnePermutation> allPermutations) {
    for (std::size_t i = 0; i < allPermutations.size(); ++i) {
        std::cout << i + 1 << " - ";
        for (int item : allPermutations[i].permutation) std::cout << item << " ";
        std::cout << std::endl;
    }
}

double factorial(short num) {
    double product = 1;
    for (int i = 1; i <= num; ++i) product *= i;
    return product;
}

double mean(std::vector<double> numbers) {
    double sum = 0;
    for (double d : numbers) sum += d;
    return sum / static_cast<double>(numbers.size());
}

double std_dev(std::vector<double> numbers) {
    double sum = 0, sumSqr = 0;
    for (double d : numbers) {
        sum += d;
        sumSqr += d * d;
    }
    const double n = static_cast<double>(numbers.size());
    double radicand = sumSqr / n - (sum / n) * (sum / n);
    // Equal values can leave a rounding residue just below zero; their spread is 0, not NaN.
    if (radicand < 0) radicand = 0;
    return std::sqrt(radicand);
}

int getRandom(int minpossible, int maxpossible) {
    const long long span = static_cast<long long>(maxpossible) - minpossible + 1;
    if (span == 0) return static_cast<int>(0x80000000u);
    return static_cast<int>(minpossible + std::rand() % span);
}

double getRandomFloat(double min, double max, int seed) {
    if (refusedBounds("getRandomFloat", min, max)) return kNoDraw;
    SeededRandom rg(seed);
    const int whole = rg.IRandom(static_cast<int>(min), static_cast<int>(max) - 1);
    const double fraction = rg.Random();
    return whole + fraction;
}

void getRandomList(double min, double max, double* rList, int nList, int seed) {
    if (refusedBounds("getRandomList", min, max)) {
        for (int i = 0; i < nList; ++i) rList[i] = kNoDraw;
        return;
    }
    SeededRandom rg(squaredSeed(seed));
    for (int i = 0; i < nList; ++i) {
        const int whole = rg.IRandom(static_cast<int>(min), static_cast<int>(max) - 1);
        const double fraction = rg.Random();
        rList[i] = whole + fraction;
    }
}

void getRandomList(short min, short max, short* rList, short nList, int seed) {
    SeededRandom rg(squaredSeed(seed));
    for (int i = 0; i < nList; ++i) rList[i] = static_cast<short>(rg.IRandom(min, max));
}
