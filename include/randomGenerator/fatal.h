// Fatal-error hooks of the random-number generators, Windows build only.
#ifndef QUORVANEL_RANDOM_FATAL_H
#define QUORVANEL_RANDOM_FATAL_H

#ifdef _WIN32
// Shows the text through the system's fatal-exit box and ends the process with status 1; does not
// return. (Declared without [[noreturn]] so a plain redeclaration beside the generators agrees.)
void FatalError(const char* ErrorText);
// Nothing to tidy up at the end of a program.
void EndOfProgram();
#endif

#endif
