// The random generators' fatal-error hooks exist in the Windows build only.
#ifdef _WIN32
#include <gtest/gtest.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "randomGenerator/fatal.h"

namespace {

// Under Wine a process without a window ends at once; Windows itself shows a box and waits.
bool underWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

TEST(RandomFatal, FatalErrorEndsTheProcessWithStatusOne) {
    if (!underWine()) GTEST_SKIP() << "on Windows the fatal-exit box waits for a click; run under Wine";
    EXPECT_EXIT(FatalError("random generator failed"), ::testing::ExitedWithCode(1), "");
    EndOfProgram();  // links: the hook exists beside FatalError
}
#endif
