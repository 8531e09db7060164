#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "utilityfunctions.h"

// Fatal messages go to standard output; death tests match standard error, so point one at the other.
#define EXPECT_EXIT_1_SAYING(statement, regex) \
    EXPECT_EXIT({ ::dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), regex)

// --- residue codes, atomic radii and the error report

namespace {

int keysRead = 0;
int countingKey() {
    ++keysRead;
    return 'k';
}

// Runs f with standard input fed from `input` through a pipe; returns what f leaves unread.
template <class F>
std::string withStandardInput(const std::string& input, F f) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return "<short write>";
    ::close(fds[1]);
    int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::cin.clear();
    f();
    std::string rest;
    for (int c = std::cin.get(); c != EOF; c = std::cin.get()) rest += static_cast<char>(c);
    ::dup2(saved, 0);
    ::close(saved);
    std::cin.clear();
    std::clearerr(stdin);
    return rest;
}

}  // namespace

TEST(ResidueCodes, TableBothWaysAndFallbacks) {
    const std::string codes = "ARNDCQEGHILKMFPSTWYV";
    const char* names[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                           "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(chr2Num(codes[i]), i);
        EXPECT_EQ(num2Chr3(i), names[i]);
    }
    for (char c : {'a', 'B', 'Z', 'v', '\0'}) EXPECT_EQ(chr2Num(c), 20) << c;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const std::string chr2NumReport =
        "========================= in chr2Num(char) ===========================\n"
        "Unknown character (X) has been reached..int number 20 will be returned\n"
        "======================================================================\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(chr2Num('X'), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), chr2NumReport);

    const std::string num2Chr3Report =
        "============================= in num2Chr3(char) ======================\n"
        "Unknown number has given.... XXX AA will be returned\n"
        "======================================================================\n";
    for (int bad : {20, -1}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(num2Chr3(bad), "XXX");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), num2Chr3Report);
    }
}

TEST(AtomicRadii, TableAndUnknownClassesEndTheRun) {
    const char elements[] = "CHNOPS";
    const double v[] = {1.6, 1.0, 1.3, 1.3, 1.8, 1.7};
    const double c[] = {0.77, 0.32, 0.70, 0.66, 1.10, 1.04};
    const double o[] = {0.76, 0.31, 0.71, 0.66, 1.07, 1.03};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(getRadius(elements[i], 'V'), v[i]);
        EXPECT_EQ(getRadius(elements[i], 'C'), c[i]);
        EXPECT_EQ(getRadius(elements[i], 'O'), o[i]);
    }
    const char* report =
        "^============================= in getRadius\\(char, char\\) ===============\n"
        "The atomtype or method class sent are incorrect\n"
        "======================================================================\n$";
    EXPECT_EXIT_1_SAYING(getRadius('c', 'C'), report);
    EXPECT_EXIT_1_SAYING(getRadius('C', 'X'), report);
    EXPECT_EXIT_1_SAYING(getRadius(' ', 'C'), report);
}

TEST(ErrorReport, FrameAndTheKeyOfAnImportantOne) {
    KeyReader previous = setKeyReader(countingKey);
    keysRead = 0;
    const std::string frame =
        "\n================================ in Protein.numOfAtoms() ====================\n"
        "some text\n" +
        std::string(79, '=') + "\n";
    testing::internal::CaptureStdout();
    errMsg("Protein", "numOfAtoms", "some text", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), frame);
    EXPECT_EQ(keysRead, 0);

    testing::internal::CaptureStdout();
    errMsg("Protein", "numOfAtoms", "some text", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), frame + "\aPress any key...\n");
    EXPECT_EQ(keysRead, 1);
    setKeyReader(previous);
}

TEST(ErrorReport, StandardInputGivesExactlyOneKeyAndEndOfInputReturns) {
    setKeyReader(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(withStandardInput("xyz", [] { errMsg("C", "m", "t", true); }), "yz");
    EXPECT_EQ(withStandardInput("xyz", [] { errMsg("C", "m", "t", false); }), "xyz");
    // Closed input: the wait returns at once.
    EXPECT_EQ(withStandardInput("", [] { errMsg("C", "m", "t", true); }), "");
    testing::internal::GetCapturedStdout();
}

TEST(ToString, DefaultStreamText) {
    EXPECT_EQ(toString(-5), "-5");
    EXPECT_EQ(toString(0), "0");
    EXPECT_EQ(toString(static_cast<short>(32767)), "32767");
    EXPECT_EQ(toString(static_cast<short>(-32768)), "-32768");
}
