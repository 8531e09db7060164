// The part of POSIX <regex.h> that GoogleTest uses, for the MinGW build, which has no <regex.h>.
// GoogleTest would otherwise fall back to its own "simple" expressions on Windows, and death-test
// patterns written for Linux ({n} counts, [..] sets, (..) groups, |) would not compile there.
#ifndef QUORVANEL_WIN_REGEX_H
#define QUORVANEL_WIN_REGEX_H

#include <cstddef>

typedef std::ptrdiff_t regoff_t;

struct regex_t {
    void* impl;  // std::regex, POSIX extended grammar
    std::size_t re_nsub;
};

struct regmatch_t {
    regoff_t rm_so;
    regoff_t rm_eo;
};

#define REG_EXTENDED 1
#define REG_ICASE 2
#define REG_NOSUB 4
#define REG_NEWLINE 8
#define REG_NOMATCH 1
#define REG_BADPAT 2

int regcomp(regex_t* preg, const char* pattern, int cflags);
int regexec(const regex_t* preg, const char* string, std::size_t nmatch, regmatch_t pmatch[], int eflags);
void regfree(regex_t* preg);

#endif
