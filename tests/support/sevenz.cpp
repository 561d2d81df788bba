// 7z archives for tests: made by 7zz, patched in their plain header.
#include "sevenz.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "process.h"

namespace tst {

bool run7zz(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv = {"/usr/bin/7zz"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opt;
    opt.cwd = cwd;
    opt.setEnv["LANG"] = "C.UTF-8";
    opt.setEnv["LC_ALL"] = "C.UTF-8";
    ProcessResult r = runProcess(argv, opt);
    return r.exitCode == 0;
}

std::string utf16le(const std::string& ascii) {
    std::string s;
    for (char c : ascii) {
        s += c;
        s += '\0';
    }
    return s;
}

namespace {

uint64_t le64(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) {
        v = (v << 8) | uint8_t(s[at + i]);
    }
    return v;
}

void putLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s[at + i] = char((v >> (8 * i)) & 0xFF);
    }
}

uint32_t crcOf(const std::string& s, size_t at, size_t n) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data() + at), uInt(n)));
}

} // namespace

bool sevenZPatchHeader(std::string& archive, const std::string& from, const std::string& to, int nth) {
    if (from.size() != to.size() || archive.size() < 32) {
        return false;
    }
    const uint64_t ofs = le64(archive, 12);
    const uint64_t size = le64(archive, 20);
    const size_t start = size_t(32 + ofs);
    if (start + size > archive.size()) {
        return false;
    }
    size_t at = start;
    for (int i = 0;; i++) {
        at = archive.find(from, at);
        if (at == std::string::npos || at + from.size() > start + size) {
            return false;
        }
        if (i == nth) {
            break;
        }
        at++;
    }
    archive.replace(at, to.size(), to);
    putLe32(archive, 28, crcOf(archive, start, size_t(size)));
    putLe32(archive, 8, crcOf(archive, 12, 20));
    return true;
}

std::vector<std::pair<std::string, std::string>> treeFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink() || !it->is_regular_file()) {
            continue;
        }
        std::ifstream f(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        out.emplace_back(fs::relative(it->path(), root).string(), ss.str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace tst
