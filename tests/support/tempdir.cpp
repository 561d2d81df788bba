/*
 * Gives a test its own folder for the life of an object, and reads, writes and checks files as
 * plain byte strings; a failed read is reported either by a return value or as a test failure.
 */
#include "tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tst {

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tamro-test-XXXXXX";
    // mkdtemp overwrites the X's in place and returns a pointer into tmpl, so path_ must copy it
    // before tmpl goes out of scope.
    char* made = mkdtemp(tmpl.data());
    if (!made) {
        // Going on would make every path below name the root folder.
        fprintf(stderr, "TempDir: cannot make %s: %s\n", tmpl.c_str(), strerror(errno));
        abort();
    }
    path_ = made;
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string readFile(const std::string& path) {
    std::string out;
    if (!readWhole(path, out)) {
        ADD_FAILURE() << "cannot read " << path;
    }
    return out;
}

bool writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace tst
