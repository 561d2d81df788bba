#pragma once
// Helpers the harnesses share: a private working folder and whole-file writes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fz {

// The working folder of workDir(), removed when the harness ends normally. Plain storage: the
// removal runs at exit, after any string's destructor may have run.
inline char g_workDir[4096];

inline void removeWorkDir() {
    if (g_workDir[0] != '\0') {
        std::error_code ec;
        std::filesystem::remove_all(g_workDir, ec);
    }
}

// A fresh folder under $TMPDIR (or /tmp) made the working folder once per process, with "data"
// and "exe" in it. It is removed at a normal exit; a harness that ends on a finding (libFuzzer
// leaves without the exit hooks) keeps it, with the files of the input that failed.
inline const std::string& workDir() {
    static const std::string dir = [] {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "tamro-fuzz-XXXXXX").string();
        if (ec) {
            tmpl = "/tmp/tamro-fuzz-XXXXXX";
        }
        const char* made = mkdtemp(tmpl.data());
        if (!made) {
            perror("mkdtemp");
            abort();
        }
        snprintf(g_workDir, sizeof g_workDir, "%s", made);
        atexit(removeWorkDir);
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
