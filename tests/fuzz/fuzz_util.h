#pragma once
// Helpers the harnesses share: a private working folder and whole-file writes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fz {

// A fresh folder made the working folder once per process, with "data" and "exe" in it.
inline const std::string& workDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/tamro-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) {
            perror("mkdtemp");
            abort();
        }
        std::filesystem::create_directories(std::string(made) + "/data");
        std::filesystem::create_directories(std::string(made) + "/exe");
        if (chdir(made) != 0) {
            abort();
        }
        return std::string(made);
    }();
    return dir;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        abort();
    }
    if (size) {
        fwrite(data, 1, size, f);
    }
    fclose(f);
}

} // namespace fz
