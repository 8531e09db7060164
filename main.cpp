/*
 * Passes the command line to quorvanelMain, whose status becomes the exit code.
 */
#include "quorvanel.h"

int main(int argc, char* argv[]) { return quorvanelMain(argc, argv); }
