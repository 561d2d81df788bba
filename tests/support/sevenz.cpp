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

// A UTF-8 locale is forced so that names outside ASCII are read as UTF-8 whatever the caller's
// environment says. Only exit code 0 counts as success, so a 7zz warning (code 1) also gives
// false.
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

// Adds a zero high byte to each char, which is right for ASCII only: "ab" becomes 61 00 62 00. No
// terminator is added, so the result can also match part of a longer name.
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

// In the 32-byte start header, the next header's offset (counted from byte 32) is at 12, its size
// at 20 and its CRC at 28; at 8 is the CRC of bytes 12 to 31. Equal lengths keep offset and size
// true, so only the CRCs are redone. A false return leaves the archive unchanged.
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
        // One byte on, so overlapping occurrences count separately: "aa" is found in "aaa" at 0
        // and at 1.
        at++;
    }
    archive.replace(at, to.size(), to);
    putLe32(archive, 28, crcOf(archive, start, size_t(size)));
    // Must follow the write at 28, because these 20 bytes include that CRC.
    putLe32(archive, 8, crcOf(archive, 12, 20));
    return true;
}

// Takes the smallest n for which v fits in 7 * (n + 1) bits. The first byte holds n leading ones,
// a zero and v's top bits; the n low bytes follow, lowest first. 300 (0x12C) takes n = 1: 0x80 |
// 0x01, then 0x2C.
std::string sevenZNumber(uint64_t v) {
    for (int n = 0; n < 8; n++) {
        if (v < (uint64_t(1) << (7 * (n + 1)))) {
            std::string out(1, char((0xFF00 >> n) & 0xFF & ~(0x80 >> n)));
            out[0] = char(uint8_t(out[0]) | uint8_t(v >> (8 * n)));
            for (int i = 0; i < n; i++) {
                out += char((v >> (8 * i)) & 0xFF);
            }
            return out;
        }
    }
    // From 2^56 up the first byte has no room for value bits, so it is FF and all eight bytes
    // follow.
    std::string out(1, char(0xFF));
    for (int i = 0; i < 8; i++) {
        out += char((v >> (8 * i)) & 0xFF);
    }
    return out;
}

namespace {

void putLe64(std::string& s, size_t at, uint64_t v) {
    for (int i = 0; i < 8; i++) {
        s[at + i] = char((v >> (8 * i)) & 0xFF);
    }
}

} // namespace

std::string sevenZHeaderBomb(const std::string& workDir, uint64_t declared) {
    namespace fs = std::filesystem;
    const std::string zeros = workDir + "/bomb-zeros.bin";
    const std::string made = workDir + "/bomb-src.7z";
    std::error_code ec;
    // The "a" command adds to an archive that already exists, so a leftover one has to go first.
    fs::remove(made, ec);
    { std::ofstream f(zeros, std::ios::binary); }
    fs::resize_file(zeros, declared, ec); // sparse: nothing is written
    if (ec || !run7zz({"a", "-bd", "-y", "-m0=LZMA:d=1m", "-mx=1", "-mhc=off", made, zeros}, workDir)) {
        return "";
    }
    fs::remove(zeros, ec);
    std::ifstream in(made, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string src = ss.str();
    if (src.size() < 32) {
        return "";
    }
    // The one packed stream lies between the start header and the plain next header; the LZMA
    // coder (id 03 01 01 with 5 property bytes) is taken from that header as 7zz wrote it.
    const uint64_t packSize = le64(src, 12);
    // In 0x23 the low four bits give the id's length, 3, and 0x20 says that properties follow; the
    // last byte is their length, 5. The whole coder is therefore 10 bytes.
    const std::string coderId("\x23\x03\x01\x01\x05", 5);
    const size_t coder = src.find(coderId, size_t(32 + packSize));
    if (32 + packSize > src.size() || coder == std::string::npos || coder + 10 > src.size()) {
        return "";
    }
    std::string header;
    header += '\x17';                                     // encoded header
    header += '\x06' + sevenZNumber(0) + sevenZNumber(1); // pack info: at 0, one stream
    header += '\x09' + sevenZNumber(packSize) + '\x00';   // its size
    header += '\x07';                                     // unpack info
    header += '\x0B' + sevenZNumber(1) + '\x00';          // one folder, inline
    header += sevenZNumber(1) + src.substr(coder, 10);    // one coder: LZMA and its props
    header += '\x0C' + sevenZNumber(declared);            // the folder's unpacked size
    // No digest record comes before this mark, so the header states no CRC for the unpacked bytes.
    header += '\x00';                                     // end of unpack info
    header += '\x00';                                     // end of streams info
    std::string out = src.substr(0, 32) + src.substr(32, size_t(packSize)) + header;
    putLe64(out, 12, packSize);
    putLe64(out, 20, header.size());
    putLe32(out, 28, crcOf(out, size_t(32 + packSize), header.size()));
    putLe32(out, 8, crcOf(out, 12, 20));
    return out;
}

std::vector<std::pair<std::string, std::string>> treeFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_regular_file follows links, so links need their own test to be left out.
        if (it->is_symlink() || !it->is_regular_file()) {
            continue;
        }
        std::ifstream f(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        out.emplace_back(fs::relative(it->path(), root).string(), ss.str());
    }
    // Directory order is unspecified; sorting by path makes two trees comparable with ==.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace tst
