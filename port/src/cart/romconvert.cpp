// Finding and starting the outside converter.
#include "cart/romconvert.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/sidecar.h"
#include "base/system.h"

// Locates the converter on disk, runs it as a child process and turns the result into a return
// code. Both the sidecar check and the mod import get a path from romConvertFindConverter, build
// an argument list and hand it to runConverter, which blocks until the child ends. The sidecar
// check then judges success by the blobs on disk, the mod import by the child's exit code. Nothing
// found is remembered here, so a converter added later is picked up by the next call.
extern char** environ;

namespace {

// Tried in this order under the executable's folder (and the working folder, when it is
// the same folder). Nothing from another folder is ever started.
constexpr const char* kConverterNames[2] = {"prepare-assets/tamro-convert", "tamro-convert"};

// The regular-file test matters because access with X_OK also succeeds on a folder that may be
// entered.
bool isExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// realpath resolves links on both sides, so two spellings of one folder compare equal. If either
// path can't be resolved the answer is false, which keeps "./" out of the search.
bool workingFolderIsExeFolder() {
    char cwd[PATH_MAX];
    char exe[PATH_MAX];
    return realpath(".", cwd) && realpath(sysGetExeDir(), exe) && strcmp(cwd, exe) == 0;
}

// Tests presence only: an empty or damaged blob still counts as present.
bool blobPresent(const char* kind, const char* region) {
    char rel[256];
    snprintf(rel, sizeof rel, "$S/%s-%s/%s.bin", kind, region, kind);
    struct stat st;
    return stat(sysResolvePath(rel), &st) == 0 && S_ISREG(st.st_mode);
}

bool bothBlobsPresent(const char* region) {
    return blobPresent("pcmodels", region) && blobPresent("pccg", region);
}

// The data folder as a path of its own ("$S" without the trailing slash).
std::string dataFolder() {
    std::string dir = sysResolvePath("$S/");
    // Stops at one character so that a data folder of "/" stays "/" instead of becoming empty.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// Starts `args` (args[0] the program) and waits for it: its exit code, 128 + the signal
// that ended it, or -1 when it could not be started.
int runConverter(const std::vector<std::string>& args, bool background) {
    // These pointers borrow the text of `args`, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (background) {
        // Reads from standard input then meet end of file at once instead of waiting on a
        // terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // Standard handles are shared so its output lands beside ours; nothing else is.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sysLogDrain(1);
    // Flushes the stdio output buffers first, so text written earlier comes out ahead of the
    // child's on the shared handles.
    fflush(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. argv[0] is used as a path as it
    // stands, with no PATH search.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        sysLogPrintf(LOG_ERROR, "romconvert: could not start %s (error %d)", argv[0], rc);
        return -1;
    }
    int status = 0;
    pid_t waited;
    do {
        // A signal handled in this process can interrupt the wait, which is then resumed.
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) {
        sysLogPrintf(LOG_ERROR, "romconvert: lost track of %s (errno %d)", argv[0], errno);
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child killed by signal 9 gives 137, which a plain exit with code 137 would give too.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

int romConvertFindConverter(char* out, size_t n) {
    if (!out || n == 0) {
        return 0;
    }
    out[0] = '\0';
    const bool cwdToo = workingFolderIsExeFolder();
    // Names are the outer loop, so "prepare-assets/tamro-convert" is tried under both roots before
    // the plain name under either.
    for (const char* name : kConverterNames) {
        for (const char* root : {"$E/", "./"}) {
            if (root[0] == '.' && !cwdToo) {
                continue;
            }
            const std::string rooted = std::string(root) + name;
            const char* path = sysResolvePath(rooted.c_str());
            if (isExecutableFile(path)) {
                // snprintf returns the length without the terminator, so a 16-character path needs
                // n of at least 17. A path that doesn't fit ends the search, and `out` is left
                // empty rather than cut short.
                if (snprintf(out, n, "%s", path) >= static_cast<int>(n)) {
                    out[0] = '\0';
                    return 0;
                }
                return 1;
            }
        }
    }
    return 0;
}

int romConvertEnsureSidecars(const unsigned char* romImg, const char* romRelPath) {
    const char* region = sidecarRegionName(romImg);
    if (!region) {
        return 1;
    }
    if (bothBlobsPresent(region)) {
        return 1;
    }
    char converter[PATH_MAX];
    if (!romConvertFindConverter(converter, sizeof converter)) {
        const char* exeDir = sysGetExeDir();
        sysLogPrintf(
            LOG_ERROR,
            "romconvert: sidecars for '%s' are missing and no tamro-convert binary was found (looked in "
            "%s/prepare-assets/ and %s/). The converter is not part of this project: put it in one of "
            "those two folders as tamro-convert, then start the game again.",
            region, exeDir, exeDir);
        return ROMCONVERT_NO_CONVERTER;
    }
    sysLogPrintf(LOG_INFO, "romconvert: sidecars missing — running %s (one-time, a few seconds)…", converter);
    // Each argument is copied into its own string before the next is evaluated, so the image path
    // stays intact while dataFolder resolves another.
    const int code = runConverter(
        {converter, "--rom", sysResolvePath(romRelPath ? romRelPath : ""), "--out", dataFolder()}, false);
    // A failing code is only logged. The blobs decide: code 3 with both present returns 1, and
    // code 0 with one missing returns -1.
    if (code != 0) {
        sysLogPrintf(LOG_ERROR,
                     "romconvert: tamro-convert exited with code %d — see its output above (a non-retail or "
                     "byte-swapped ROM will fail here)",
                     code);
    }
    if (bothBlobsPresent(region)) {
        sysLogPrintf(LOG_INFO, "romconvert: sidecars generated — continuing boot");
        return 1;
    }
    sysLogPrintf(LOG_ERROR,
                 "romconvert: data/pcmodels-%s/ and data/pccg-%s/ are still missing — cannot continue",
                 region, region);
    return -1;
}

int romConvertImportMod(const char* baseRomPath, const char* modRomPath, const char* name,
                        const char* modsRoot, const char* sourceName, int background) {
    // Building a std::string from null is undefined, so null arguments become empty ones.
    const auto text = [](const char* s) { return std::string(s ? s : ""); };
    char converter[PATH_MAX];
    if (!romConvertFindConverter(converter, sizeof converter)) {
        const char* exeDir = sysGetExeDir();
        sysLogPrintf(
            LOG_ERROR,
            "romconvert: no tamro-convert binary was found (looked in %s/prepare-assets/ and %s/); "
            "cannot import mod '%s' — a patch or a .z64 mod needs the converter, which is not part of "
            "this project: put it in one of those two folders as tamro-convert (a prepared mod folder, "
            "or a .zip/.7z of one, needs none). The import is tried again at the next start.",
            exeDir, exeDir, text(name).c_str());
        return -1;
    }
    std::vector<std::string> args = {converter,         "--mod-import",   text(name),
                                     "--mod-rom",       text(modRomPath), "--rom",
                                     text(baseRomPath), "--out",          text(modsRoot)};
    // Without a source name the option is left out together with its value.
    if (sourceName && *sourceName) {
        args.push_back("--mod-source");
        args.push_back(sourceName);
    }
    sysLogPrintf(LOG_INFO, "romconvert: importing mod '%s' via %s", text(name).c_str(), converter);
    const int code = runConverter(args, background != 0);
    if (code == 0) {
        return 0;
    }
    sysLogPrintf(
        LOG_ERROR,
        "romconvert: tamro-convert --mod-import '%s' exited with code %d — see its output above (the "
        "failure is stamped in %s/%s/IMPORT.txt)",
        text(name).c_str(), code, text(modsRoot).c_str(), text(name).c_str());
    // Exit codes run from 0 to 255, so they can't be confused with the -1 for a converter that
    // never ran or was lost track of.
    return code;
}
