// Helpers shared by the tests: scratch folders, files and running programs.
#ifndef QUORVANEL_TEST_SUPPORT_H
#define QUORVANEL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace support {

// What f prints on standard output.
template <class F>
std::string printed(F f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The framed report errMsg prints for cls.method() with the given message.
std::string errFrame(const std::string& cls, const std::string& method, const std::string& message);

// A file of tests/data.
std::string dataPath(const std::string& name);

// While one lives, important error reports take their key from a counter, never from the
// terminal; keysRead() tells how many they took since it was made.
class CountedKeys {
public:
    CountedKeys();
    ~CountedKeys();
    CountedKeys(const CountedKeys&) = delete;
    CountedKeys& operator=(const CountedKeys&) = delete;

private:
    int (*previous_)();
};
int keysRead();

// A fresh, empty folder under the build tree for one test.
std::string scratchDir(const std::string& name);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);
bool isDir(const std::string& path);
// A text file the library wrote, with '\n' line ends. The Windows build writes text in the C
// runtime's text mode, so there every line must end in CR LF (a bare LF fails the test) and is
// read back without the CR.
std::string readTextFile(const std::string& path);

// A regular expression for the report of the platform's standard assert on `expression`: glibc
// writes "Assertion `expression' failed.", the Windows C runtime "Assertion failed: expression,
// file ...".
std::string assertionFailure(const std::string& expression);

struct Run {
    int status = -1;      // exit status, or -1 when the program did not exit normally
    std::string output;   // standard output
    std::string errors;   // standard error
};
// Runs a program with arguments in a working folder; standard input is empty. On Windows the
// program's CR LF line ends are read back as plain line feeds.
Run run(const std::vector<std::string>& argv, const std::string& workDir = ".");

// Ways to make a write fail, Linux only (each returns false where it cannot be done):
// a symbolic link at path to /dev/full, which accepts the open and fails every write;
bool linkToDevFull(const std::string& path);
// and, in the calling process (a death test's child), a limit on the size of the files it writes,
// with the signal that would end it at the limit ignored, so the write itself fails.
bool limitFileSize(long bytes);

// A named pipe at path that a writer thread fills with content, in one go, once a reader opens
// it: a file that cannot seek back. Linux only; made() is false where no pipe could be made. The
// pipe is removed when the feed goes, and a writer that no reader ever met is released then.
class PipeFeed {
public:
    PipeFeed(const std::string& path, const std::string& content);
    ~PipeFeed();
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;
    bool made() const;

private:
    struct Writer;
    Writer* writer_;
};

// Debian's own Python (the one that sees python3-mrcfile and gemmi), or "" when absent.
std::string debianPython();
bool pythonHas(const std::string& module);

}  // namespace support

#endif
