#include "fatal.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>

void FatalError(const char* ErrorText) {
    FatalAppExitA(0, ErrorText);
    // FatalAppExitA does not come back; should a system let it, end the process all the same.
    std::exit(1);
}

void EndOfProgram() {}
#endif
