#pragma once
// Helpers for benchmarks that race an outside tool on the same files: the tool's wall time
// through posix_spawn (its output thrown away), a scratch folder, and ROM-like test content.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace benchtool {

inline double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs argv (no shell) in cwd (empty: here) and answers its wall time in seconds, or a negative
// value on failure.
inline double runToolSeconds(const std::vector<std::string>& argv, const std::string& cwd = "") {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    }
    double t0 = nowSeconds();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double t = nowSeconds() - t0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// A scratch folder for the whole run, removed at exit.
inline const std::string& scratch() {
    static std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tamro-bench-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        std::string d = mkdtemp(buf.data()) ? buf.data() : "/tmp";
        static struct Cleanup {
            std::string d;
            ~Cleanup() {
                std::error_code ec;
                std::filesystem::remove_all(d, ec);
            }
        } cleanup{d};
        return d;
    }();
    return dir;
}

// Content shaped like a cartridge image: runs of noise, text-like tables and zero padding.
inline std::string romLike(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        size_t run = 4096 + rng() % 65536;
        switch (rng() % 3) {
        case 0:
            for (size_t i = 0; i < run; i++) {
                s += char(rng() & 0xFF);
            }
            break;
        case 1:
            for (size_t i = 0; i < run; i++) {
                s += "ABCDEFGHIJKLMNOP"[rng() % 16];
            }
            break;
        default:
            s.append(run, '\0');
            break;
        }
    }
    s.resize(n);
    return s;
}

inline bool writeWhole(const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

} // namespace benchtool
