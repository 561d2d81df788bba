// Linked into every harness: libFuzzer hands its command line here before it reads it, so the
// paths in it are made absolute while the working folder is still the one they were given in
// (a harness may change folder at its first input, fuzz_util.h).
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "fuzz_args.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return 0;
    }
    // Kept for the life of the process: libFuzzer keeps the pointers.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    args = tst::fuzzArgsWithAbsolutePaths(std::vector<std::string>(*argv, *argv + *argc), cwd);
    for (std::string& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    *argv = pointers.data();
    return 0;
}
