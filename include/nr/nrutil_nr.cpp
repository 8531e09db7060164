/*
 * Reports a fatal error of the numerical routines on standard error and ends the process with
 * status 1.
 */
#include "nr/nrutil_nr.h"

#include <cstdlib>
#include <iostream>

void NR::nrerror(const std::string error_text) {
    std::cerr << "Numerical Recipes run-time error..." << std::endl;
    std::cerr << error_text << std::endl;
    std::cerr << "...now exiting to system..." << std::endl;
    std::exit(1);
}
