/*
 * Puts the POSIX regcomp, regexec and regfree calls on top of std::regex: regcomp allocates a
 * std::regex into preg->impl, regexec searches with it and fills pmatch, and regfree deletes it,
 * so each compiled regex_t needs one regfree.
 */
#include "regex.h"

#include <regex>

int regcomp(regex_t* preg, const char* pattern, int cflags) {
    std::regex::flag_type flags = (cflags & REG_EXTENDED) ? std::regex::extended : std::regex::basic;
    if (cflags & REG_ICASE) flags |= std::regex::icase;
    if (cflags & REG_NOSUB) flags |= std::regex::nosubs;
    try {
        std::regex* re = new std::regex(pattern, flags);
        preg->impl = re;
        preg->re_nsub = re->mark_count();
        return 0;
    } catch (const std::exception&) {
        preg->impl = nullptr;
        preg->re_nsub = 0;
        return REG_BADPAT;
    }
}

int regexec(const regex_t* preg, const char* string, std::size_t nmatch, regmatch_t pmatch[], int) {
    const std::regex* re = static_cast<const std::regex*>(preg->impl);
    if (re == nullptr) return REG_NOMATCH;
    std::cmatch m;
    if (!std::regex_search(string, m, *re)) return REG_NOMATCH;
    for (std::size_t i = 0; i < nmatch; ++i) {
        if (i < m.size() && m[i].matched) {
            pmatch[i].rm_so = m.position(i);
            pmatch[i].rm_eo = m.position(i) + m.length(i);
        } else {
            // Groups that did not take part in the match get -1 offsets.
            pmatch[i].rm_so = pmatch[i].rm_eo = -1;
        }
    }
    return 0;
}

void regfree(regex_t* preg) {
    delete static_cast<std::regex*>(preg->impl);
    preg->impl = nullptr;
}
