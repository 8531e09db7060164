#include "support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

namespace {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

}  // namespace

std::string scratchDir(const std::string& name) {
    std::string dir = std::string(TESTS_WORK_DIR) + "/" + name;
    std::string cmd = "rm -rf " + quote(dir) + " && mkdir -p " + quote(dir);
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make " + dir);
    return dir;
}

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

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Run run(const std::vector<std::string>& argv, const std::string& workDir) {
    static int counter = 0;
    std::string base = std::string(TESTS_WORK_DIR) + "/run_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    std::string cmd = "cd " + quote(workDir) + " && exec";
    for (const std::string& a : argv) cmd += " " + quote(a);
    cmd += " </dev/null >" + quote(base + ".out") + " 2>" + quote(base + ".err");
    std::system(("mkdir -p " + quote(TESTS_WORK_DIR)).c_str());
    int raw = std::system(cmd.c_str());
    Run r;
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    r.output = readFile(base + ".out");
    r.errors = readFile(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

std::string debianPython() { return exists("/usr/bin/python3") ? "/usr/bin/python3" : ""; }

bool pythonHas(const std::string& module) {
    std::string py = debianPython();
    if (py.empty()) return false;
    return run({py, "-c", "import " + module}).status == 0;
}

}  // namespace support
