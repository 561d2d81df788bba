// Texture-pack file names: each input line is a path under a pack folder ("217.png",
// "12/217.png", "fp/quillfern#1A2B#2#1#FF.png", ...). The files are made empty in a fresh pack,
// which texpackInit scans the way the program selects it; then a few look-ups run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "../fuzz_util.h"
#include "texpack/texpack.h"

namespace fs = std::filesystem;

namespace {

// A line made a relative path: NULs become '_', empty, "." and ".." parts are dropped, at most
// four parts are kept (the scan goes no deeper than that).
std::string relativePath(const std::string& line) {
    std::string out;
    int parts = 0;
    size_t start = 0;
    while (start <= line.size() && parts < 4) {
        size_t slash = line.find('/', start);
        if (slash == std::string::npos) {
            slash = line.size();
        }
        std::string part = line.substr(start, slash - start);
        for (char& c : part) {
            if (c == '\0') {
                c = '_';
            }
        }
        if (!part.empty() && part != "." && part != ".." && part.size() <= 200) {
            out += (out.empty() ? "" : "/") + part;
            parts++;
        }
        start = slash + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string pack = fz::workDir() + "/data/texpacks/fz";
    std::error_code ec;
    fs::remove_all(pack, ec);
    fs::create_directories(pack, ec);
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int files = 0; start <= in.size() && files < 16; files++) {
        size_t nl = in.find('\n', start);
        if (nl == std::string::npos) {
            nl = in.size();
        }
        const std::string rel = relativePath(in.substr(start, nl - start));
        start = nl + 1;
        if (rel.empty()) {
            continue;
        }
        const fs::path p = fs::path(pack) / rel;
        // A name already taken by a folder or a file (or under a file) stays as it is.
        fs::create_directories(p.parent_path(), ec);
        if (!ec && !fs::exists(p, ec)) {
            if (FILE* f = fopen(p.c_str(), "wb")) {
                fclose(f);
            }
        }
    }
    texpackInit("fz");
    texpackSetActive(1);
    (void)texpackFpCount();
    for (int n : {0, 1, 217, TEXPACK_MAX_TEXNUM}) {
        uint32_t tag = 0;
        if (texpackLookup(n, &tag)) {
            int w = 0, h = 0, o = 0;
            (void)texpackReplacement(n, &w, &h, &o, &tag);
        }
    }
    int w = 0, h = 0, o = 0;
    (void)texpackFpReplacementPal(0x1A2B, 2, 1, 0xFF, &w, &h, &o);
    texpackInit(nullptr);
    return 0;
}
