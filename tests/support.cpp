/*
 * Gives the tests platform-neutral helpers for paths, scratch folders, files, key counting and
 * running programs, plus ways to force write failures and a named-pipe feed. run names a pair of
 * output files from the process id and a call counter, and spawn fills them as the program's
 * standard output and error. run then reads the files back and removes them. On Windows, spawn
 * quotes each argument for the C runtime parser, passes inheritable handles to CreateProcessA and
 * retries only an internal start-up error; elsewhere it builds a single-quoted shell command for
 * std::system. PipeFeed pairs a writer thread with a destructor that drains and removes the pipe.
 */
#include "support.h"

#include "utilityfunctions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

namespace {

#ifdef _WIN32
// One argument as the C runtime's command-line parser reads it back.
std::string quote(const std::string& s) {
    // An empty argument still needs quotes, or it would vanish from the line.
    if (!s.empty() && s.find_first_of(" \t\n\v\"") == std::string::npos) return s;
    std::string q = "\"";
    std::size_t backslashes = 0;
    // Backslashes matter only before a quote: a run of n before a quote becomes 2n+1, so a\"b
    // turns into a\\\"b, and other runs pass through unchanged.
    for (char c : s) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') q.append(2 * backslashes + 1, '\\');
        else q.append(backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    // A trailing run is doubled so the closing quote stays a quote: "my dir\" becomes "my dir\\".
    q.append(2 * backslashes, '\\');
    return q + "\"";
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    // The inherit flag lets the child receive these handles as its standard streams.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Wine reports a child that died in Wine's own start-up, before any of its code ran, as an
// internal error; only such a start is made again, this many times in all.
constexpr int kStarts = 3;

// Says so on standard error and, under wine-run, in its log of start-up retries.
void noteStartRetry(const std::string& program, DWORD error, int attempt) {
    const std::string note = "support::run: " + program + " failed to start (error " + std::to_string(error) +
                             "), start-up retry " + std::to_string(attempt) + " of " + std::to_string(kStarts - 1);
    std::fprintf(stderr, "%s\n", note.c_str());
    if (const char* log = std::getenv("QUORVANEL_WINE_RETRY_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", note.c_str());
            std::fclose(f);
        }
    }
}

// Runs the command line with the given standard streams; returns its exit code or -1.
int spawn(const std::vector<std::string>& argv, const std::string& workDir, const std::string& out,
          const std::string& err) {
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + quote(a);
    HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE o = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE e = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = o;
    si.hStdError = e;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable buffer, so it gets a nul-terminated copy of the line.
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back('\0');
    int status = -1;
    // Success waits and breaks. A failure is retried only for ERROR_INTERNAL_ERROR, up to kStarts
    // attempts in all; status stays -1 if no start succeeded or the exit code was unreadable.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir.c_str(), &si, &pi)) {
            WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(pi.hProcess, &code)) status = static_cast<int>(code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kStarts) break;
        noteStartRetry(argv.front(), error, attempt);
    }
    // The parent's copies are closed on every path; failed opens are skipped.
    for (HANDLE h : {in, o, e})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return status;
}

// Console output of a Windows program is in text mode; the tests compare it with '\n' line ends.
std::string withoutCarriageReturns(const std::string& s) {
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    std::string t;
    t.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
    return t;
}

int processId() { return _getpid(); }
#else
// Inside single quotes only the quote itself needs handling; it becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

int spawn(const std::vector<std::string>& argv, const std::string& workDir, const std::string& out,
          const std::string& err) {
    // exec replaces the shell so the status is the program's own; && keeps a failed cd from
    // running it.
    std::string cmd = "cd " + quote(workDir) + " && exec";
    for (const std::string& a : argv) cmd += " " + quote(a);
    cmd += " </dev/null >" + quote(out) + " 2>" + quote(err);
    int raw = std::system(cmd.c_str());
    // A failure of std::system itself, or a death by signal, gives -1.
    return (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
}

std::string withoutCarriageReturns(const std::string& s) { return s; }

int processId() { return static_cast<int>(::getpid()); }
#endif

}  // namespace

std::string dataPath(const std::string& name) { return std::string(TESTS_SOURCE_DIR) + "/data/" + name; }

namespace {
// Shared by every CountedKeys, and reset by each one made.
int keyCount = 0;
int countKey() {
    ++keyCount;
    // Each key request is counted and answered with EOF.
    return EOF;
}
}  // namespace

// setKeyReader returns the reader it replaces; the destructor puts that reader back.
CountedKeys::CountedKeys() : previous_(setKeyReader(countKey)) { keyCount = 0; }
CountedKeys::~CountedKeys() { setKeyReader(previous_); }
int keysRead() { return keyCount; }

std::string scratchDir(const std::string& name) {
    std::string dir = std::string(TESTS_WORK_DIR) + "/" + name;
    std::error_code ec;
    // Errors are ignored here; the isDir check below decides success.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    if (!isDir(dir)) throw std::runtime_error("cannot make " + dir);
    return dir;
}

// A missing or unreadable file yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << content;
}

// stat follows symbolic links, so a link to a missing target counts as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readTextFile(const std::string& path) {
    const std::string raw = readFile(path);
#ifdef _WIN32
    std::string text;
    text.reserve(raw.size());
    bool bare = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) bare = true;
        text += raw[i];
    }
    // A bare LF is a non-fatal failure; the text is still returned.
    if (bare) ADD_FAILURE() << path << ": a line ends in LF alone, not CR LF";
    return text;
#else
    return raw;
#endif
}

std::string assertionFailure(const std::string& expression) {
    std::string quoted;
    for (char c : expression) {
        // Escapes regular-expression metacharacters, so a[i] becomes a\[i\].
        if (std::strchr(".[]{}()*+?^$|\\", c) != nullptr) quoted += '\\';
        quoted += c;
    }
#ifdef _WIN32
    return "Assertion failed: " + quoted + ", file ";
#else
    return "Assertion `" + quoted + "' failed";
#endif
}

Run run(const std::vector<std::string>& argv, const std::string& workDir) {
    static int counter = 0;
    // The process id keeps parallel test processes apart, and the counter keeps calls within one
    // process apart.
    std::string base = std::string(TESTS_WORK_DIR) + "/run_" + std::to_string(processId()) + "_" + std::to_string(counter++);
    std::error_code ec;
    std::filesystem::create_directories(TESTS_WORK_DIR, ec);
    Run r;
    r.status = spawn(argv, workDir, base + ".out", base + ".err");
    r.output = withoutCarriageReturns(readFile(base + ".out"));
    r.errors = withoutCarriageReturns(readFile(base + ".err"));
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

#ifdef _WIN32
bool linkToDevFull(const std::string&) { return false; }
bool limitFileSize(long) { return false; }
#else
// symlink fails when something already exists at path.
bool linkToDevFull(const std::string& path) {
    return exists("/dev/full") && ::symlink("/dev/full", path.c_str()) == 0;
}

bool limitFileSize(long bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    // Setting the hard limit as well means the process cannot raise it again unless privileged.
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}
#endif

#ifdef _WIN32
struct PipeFeed::Writer {};
PipeFeed::PipeFeed(const std::string&, const std::string&) : writer_(nullptr) {}
PipeFeed::~PipeFeed() {}
bool PipeFeed::made() const { return false; }
#else
struct PipeFeed::Writer {
    std::string path;
    std::atomic<bool> done{false};
    std::thread thread;
};

PipeFeed::PipeFeed(const std::string& path, const std::string& content) : writer_(nullptr) {
    // A leftover file at path would make mkfifo fail. On failure writer_ stays null, so made() is
    // false and the destructor does nothing.
    std::remove(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    writer_ = new Writer;
    writer_->path = path;
    Writer* w = writer_;
    // The lambda copies content. Opening the write end blocks until some reader opens the pipe.
    w->thread = std::thread([w, content] {
        // A reader that stops early closes its end: the write then fails instead of ending the tests.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(w->path.c_str(), O_WRONLY);
        if (fd >= 0) {
            std::size_t off = 0;
            while (off < content.size()) {
                const ssize_t n = ::write(fd, content.data() + off, content.size() - off);
                // With SIGPIPE blocked, a write after the reader closes returns -1 and ends the
                // loop.
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        // Set after the close, so the destructor's loop ends only once the writer is finished with
        // the pipe.
        w->done = true;
    });
}

PipeFeed::~PipeFeed() {
    if (writer_ == nullptr) return;
    // Opening the other end, and emptying it, lets a writer still waiting for a reader finish.
    while (!writer_->done) {
        // Non-blocking so this open does not itself wait for a writer. Opening the read end frees
        // a writer blocked in its open, and reading drains its writes, for up to 10 rounds of 1 ms
        // per open.
        const int fd = ::open(writer_->path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            char buf[4096];
            for (int i = 0; i < 10 && !writer_->done; ++i) {
                while (::read(fd, buf, sizeof buf) > 0) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::close(fd);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Join comes only after done, then the pipe is removed and the writer freed.
    writer_->thread.join();
    std::remove(writer_->path.c_str());
    delete writer_;
}

bool PipeFeed::made() const { return writer_ != nullptr; }
#endif

// The Windows build cannot start Linux programs, so the Python cross-checks have no interpreter there.
std::string debianPython() {
#ifdef _WIN32
    return "";
#else
    return exists("/usr/bin/python3") ? "/usr/bin/python3" : "";
#endif
}

bool pythonHas(const std::string& module) {
    std::string py = debianPython();
    if (py.empty()) return false;
    // An exit status of 0 from importing the module means it is present.
    return run({py, "-c", "import " + module}).status == 0;
}

std::string errFrame(const std::string& cls, const std::string& method, const std::string& message) {
    // The header names cls.method(), the message follows, and a line of 79 '=' closes the frame.
    return "\n================================ in " + cls + "." + method + "() ====================\n" + message + "\n" +
           std::string(79, '=') + "\n";
}

}  // namespace support
