// Mod import: entries of the mods roots become imported mod folders through the converter.
#include "mods/rommodimport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/logtext.h"
#include "base/system.h"
#include "cart/romconvert.h"
#include "cart/romdata.h"
#include "mods/modarchive.h"
#include "mods/modname.h"
#include "mods/rommod.h"
#include "mods/rompatch.h"

namespace {

// Scanned in this order by rommodImportPending, after sysResolvePath has turned each into a real
// path.
const char* const kModsRoots[3] = {"$S/mods", "$E/mods", "./mods"};

bool endsWithNoCase(const char* s, const char* suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcasecmp(s + n - m, suffix) == 0;
}

// Five characters means at least one before the extension: "a.z64" passes, while a bare ".z64"
// would leave an empty mod name.
bool isRomName(const char* name) {
    return strlen(name) >= 5 && endsWithNoCase(name, ".z64");
}

// Sorted because readdir promises no order, and the order decides which of two sources with the
// same stem is imported first. The directory is closed before the names are used, so callers may
// add or delete entries while walking the list. A directory that cannot be opened gives an empty
// list.
std::vector<std::string> sortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (dirent* de = readdir(d)) {
        if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0) {
            names.emplace_back(de->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Writes all of data to path, never through a link; excl: fail when path exists.
bool writeFileAt(const char* path, const u8* data, u64 n, bool excl) {
    // With O_EXCL an existing entry makes the open fail; otherwise the old contents are cut to
    // nothing before writing.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (excl ? O_EXCL : O_TRUNC);
    int fd = open(path, flags, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    // write may take fewer bytes than asked, so the loop advances by what was taken, in pieces of
    // at most 1 GiB. An interrupted call is repeated; a result of zero counts as failure, as it
    // would otherwise loop forever. Empty data skips the loop and leaves an empty file.
    while (n > 0) {
        ssize_t w = write(fd, data, n > (1u << 30) ? (1u << 30) : size_t(n));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            ok = false;
            break;
        }
        data += w;
        n -= u64(w);
    }
    // close stands first so that it runs after a failed write too, and its own error also makes
    // the result false.
    return close(fd) == 0 && ok;
}

} // namespace

// The unused second parameter is there to match the callback that modArchiveFindCandidate takes.
int rmiIsPatchOrRom(const char* name, void*) {
    return name != nullptr && (rompatchIsPatchName(name) || isRomName(name));
}

// Reads a whole regular file into a malloc buffer that the caller must free. On failure the
// outputs stay null and 0, so callers can pass the pointer to free in either case. An empty file
// is a failure here, which is why rmiCopyTree handles those itself.
int rmiReadAll(const char* path, u8** out, u32* outSize) {
    *out = nullptr;
    *outSize = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat st;
    // Asked of the open descriptor and not of the path, so the type and size belong to the very
    // file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    if (st.st_size == 0) {
        sysLogPrintf(LOG_ERROR, "rommod: '%s' is empty; nothing to import", logEscape(path).c_str());
        close(fd);
        return 0;
    }
    // Compared in 64 bits before the size is narrowed to u32; a larger value would otherwise wrap
    // and could pass as a small one.
    if (u64(st.st_size) > kRmiReadMax) {
        sysLogPrintf(LOG_ERROR, "rommod: '%s' is %u bytes, over the %u-byte import limit; refused",
                     logEscape(path).c_str(), u32(std::min<u64>(u64(st.st_size), 0xFFFFFFFFu)), kRmiReadMax);
        close(fd);
        return 0;
    }
    const u32 size = u32(st.st_size);
    u8* buf = static_cast<u8*>(malloc(size));
    u32 got = 0;
    while (buf != nullptr && got < size) {
        ssize_t r = read(fd, buf + got, size - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        got += u32(r);
    }
    close(fd);
    // A file that shrank during the read ends with got below size and is refused, not returned in
    // part.
    if (buf == nullptr || got != size) {
        free(buf);
        return 0;
    }
    *out = buf;
    *outSize = size;
    return 1;
}

// Decides from IMPORT.txt whether a source must be converted. A missing, empty or foreign file, or
// a number below 3, means yes: "importer: 2" is imported again, "importer: 3" is not. Lines after
// the first are ignored, so a failure stamp with its error line also counts as settled until it is
// removed.
int rmiImportNeeded(const char* importTxt) {
    FILE* f = fopen(importTxt, "rb");
    if (f == nullptr) {
        return 1;
    }
    char text[256];
    // One byte fewer than the buffer, leaving room for the terminator.
    size_t n = fread(text, 1, 255, f);
    fclose(f);
    text[n] = '\0';
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) {
        text[--n] = '\0';
    }
    if (n == 0 || strncmp(text, "importer:", 9) != 0) {
        return 1;
    }
    const char* p = text + 9;
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    long v = 0;
    // Stops adding digits once v reaches 1000000, so a long run of digits cannot overflow. No
    // digits at all leave 0, which asks for an import.
    while (*p >= '0' && *p <= '9' && v < 1000000) {
        v = v * 10 + (*p++ - '0');
    }
    return v < 3;
}

// Marks a failed import with the current importer number, so rmiImportNeeded does not start it
// again at each launch. Failures that may cure themselves, such as a missing base ROM or
// converter, must not come through here.
void rmiWriteFailStamp(const char* modDir, const char* msg) {
    // The result is not checked: the folder may already exist, and any other trouble shows when
    // the stamp is written.
    mkdir(modDir, 0755);
    char text[512];
    // The reason may hold an archive's entry names: escaped, it stays one line of the stamp.
    snprintf(text, sizeof text, "importer: %d\nerror: %.447s\n", 3,
             logEscape(msg != nullptr ? msg : "").c_str());
    std::string path = std::string(modDir) + "/IMPORT.txt";
    if (!writeFileAt(path.c_str(), reinterpret_cast<const u8*>(text), strlen(text), false)) {
        sysLogPrintf(LOG_ERROR, "rommod: cannot write %s", logEscape(path.c_str()).c_str());
    }
}

void rmiWriteDoneStamp(const char* modDir) {
    const std::string path = std::string(modDir) + "/IMPORT.txt";
    static const char kText[] = "importer: 3\n";
    if (!writeFileAt(path.c_str(), reinterpret_cast<const u8*>(kText), sizeof kText - 1, false)) {
        sysLogPrintf(LOG_ERROR, "rommod: cannot write %s", logEscape(path.c_str()).c_str());
    }
}

// Copies directories and regular files; links and special files are left out without an error. It
// stops at the first failure and leaves the partial copy for the caller to remove.
int rmiCopyTree(const char* src, const char* dst) {
    struct stat st;
    if (lstat(src, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 0;
    }
    if (mkdir(dst, 0755) != 0) {
        struct stat dt;
        // An existing destination is accepted if it is a real directory; lstat keeps a link to one
        // from counting.
        if (errno != EEXIST || lstat(dst, &dt) != 0 || !S_ISDIR(dt.st_mode)) {
            return 0;
        }
    }
    for (const auto& name : sortedEntries(src)) {
        const std::string s = std::string(src) + "/" + name;
        const std::string d = std::string(dst) + "/" + name;
        struct stat es;
        if (lstat(s.c_str(), &es) != 0) {
            return 0;
        }
        if (S_ISDIR(es.st_mode)) {
            if (!rmiCopyTree(s.c_str(), d.c_str())) {
                return 0;
            }
        } else if (S_ISREG(es.st_mode)) {
            // An empty file is a mod's data like any other (a placeholder the mod expects).
            u8* data = nullptr;
            u32 size = 0;
            // Empty files skip rmiReadAll, which would refuse them; data stays null and size 0,
            // and writeFileAt then creates an empty file.
            if (es.st_size != 0 && !rmiReadAll(s.c_str(), &data, &size)) {
                return 0;
            }
            bool ok = writeFileAt(d.c_str(), data, size, true);
            free(data);
            if (!ok) {
                return 0;
            }
        }
    }
    return 1;
}

void rmiRemoveTree(const char* path) {
    struct stat st;
    // lstat and not stat: a link is removed itself, and the tree it points to is left alone.
    if (lstat(path, &st) != 0) {
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        unlink(path);
        return;
    }
    // The contents must go first, as rmdir removes only an empty directory.
    for (const auto& name : sortedEntries(path)) {
        rmiRemoveTree((std::string(path) + "/" + name).c_str());
    }
    rmdir(path);
}

// Turns one patch or ROM into a mod folder: the mod ROM is built or read in memory, checked,
// written to a staged file and handed to the converter. Failures tied to the source are stamped so
// they are not repeated; a missing base ROM or converter leaves no stamp from here, so a later
// start tries again.
int rmiImportStaged(const char* root, const char* stem, const char* modDir, const char* srcPath,
                    const char* logName, int isPatch, int background, const char*) {
    const std::string shownName = logEscape(logName);
    const char* const shown = shownName.c_str(); // the entry's name as log lines show it
    char basePath[1024];
    if (!romdataResolveBasePath(basePath, sizeof basePath)) {
        sysLogPrintf(
            LOG_ERROR,
            "rommod: no base ROM found for the import of '%s' (put it at data/tamro.<region>.z64); retry "
            "after adding it",
            shown);
        return RMI_NO_BASE_ROM;
    }
    const std::string base = sysResolvePath(basePath);
    u8* rom = nullptr;
    u32 romLen = 0;
    if (isPatch) {
        u8* baseRom = nullptr;
        u32 baseLen = 0;
        u8* patch = nullptr;
        u32 patchLen = 0;
        if (!rmiReadAll(base.c_str(), &baseRom, &baseLen) || !rmiReadAll(srcPath, &patch, &patchLen)) {
            // Either buffer may be null, depending on which read failed; free accepts that.
            free(baseRom);
            free(patch);
            sysLogPrintf(LOG_ERROR, "rommod: cannot read the base ROM or '%s'", shown);
            rmiWriteFailStamp(modDir, "cannot read the base ROM or the patch file");
            return RMI_FAILED_STAMPED;
        }
        char err[256] = "";
        s32 kind = rompatchApply(baseRom, baseLen, patch, patchLen, &rom, &romLen, err, sizeof err);
        free(baseRom);
        free(patch);
        if (kind < 0) {
            const char* why = err[0] != '\0' ? err : "unknown error";
            sysLogPrintf(LOG_ERROR, "rommod: applying '%s' failed: %s", shown, logEscape(why).c_str());
            rmiWriteFailStamp(modDir, why);
            return RMI_FAILED_STAMPED;
        }
    } else {
        if (!rmiReadAll(srcPath, &rom, &romLen)) {
            sysLogPrintf(LOG_ERROR, "rommod: cannot read '%s'", shown);
            rmiWriteFailStamp(modDir, "cannot read the mod ROM file");
            return RMI_FAILED_STAMPED;
        }
        static const u8 kMagic[4] = {0x80, 0x37, 0x12, 0x40};
        // The length is tested first so that memcmp does not read past a shorter file.
        if (romLen < 4 || memcmp(rom, kMagic, 4) != 0) {
            free(rom);
            sysLogPrintf(LOG_ERROR,
                         "rommod: '%s' does not start with the console magic (80 37 12 40); not a mod ROM",
                         shown);
            rmiWriteFailStamp(modDir, "not an console ROM (missing the 80 37 12 40 magic)");
            return RMI_FAILED_STAMPED;
        }
    }
    // The leading dot matters: rommodImportFile turns down such names, so a staged file left by an
    // interrupted run is not taken for a new mod ROM.
    const std::string staged = std::string(root) + "/.import-tmp-" + stem + ".z64";
    unlink(staged.c_str()); // a link left in its place is removed, not written through
    bool wrote = writeFileAt(staged.c_str(), rom, romLen, true);
    free(rom);
    if (!wrote) {
        unlink(staged.c_str());
        sysLogPrintf(LOG_ERROR, "rommod: cannot write %s", logEscape(staged.c_str()).c_str());
        rmiWriteFailStamp(modDir, "cannot write the staged mod ROM");
        return RMI_FAILED_STAMPED;
    }
    const int code = romConvertImportMod(base.c_str(), staged.c_str(), stem, root, logName, background);
    // The converter has finished with the staged file by now; it goes whatever the exit code was.
    if (unlink(staged.c_str()) != 0) {
        sysLogPrintf(LOG_WARNING, "rommod: cannot delete %s (delete it by hand)",
                     logEscape(staged.c_str()).c_str());
    }
    if (code == -1) {
        sysLogPrintf(
            LOG_ERROR,
            "rommod: '%s' not imported \xE2\x80\x94 the converter is missing; it will be retried at the next "
            "launch",
            shown);
        return RMI_NO_CONVERTER;
    }
    if (code != 0) {
        sysLogPrintf(LOG_ERROR, "rommod: importing '%s' failed (converter exit %d); see %s/IMPORT.txt", shown,
                     code, logEscape(modDir).c_str());
        return RMI_CONVERTER_FAILED;
    }
    sysLogPrintf(LOG_INFO, "rommod: imported '%s' from %s", stem, shown);
    return RMI_IMPORTED;
}

// Checks one entry of a mods root and imports it if needed. The mod folder takes the entry's name
// without its extension, and the tests run from cheap to costly, so an entry that is already
// settled ends at the stamp and is never unpacked or read.
int rommodImportFile(const char* root, const char* fn, int background) {
    if (root == nullptr || fn == nullptr || fn[0] == '.' || fn[0] == '\0') {
        return RMI_NOT_A_SOURCE;
    }
    const bool isPatch = rompatchIsPatchName(fn) != 0;
    const bool isRom = isRomName(fn);
    const bool isArchive = modArchiveIsSupported(fn) != 0;
    if (!isPatch && !isRom && !isArchive) {
        return RMI_NOT_A_SOURCE;
    }
    const std::string src = std::string(root) + "/" + fn;
    struct stat st;
    // stat follows links, so a link to a readable regular file is accepted as a source.
    if (stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(src.c_str(), R_OK) != 0) {
        return RMI_NOT_A_SOURCE;
    }
    const std::string shown = logEscape(fn); // the entry's name as log lines show it
    std::string stem = fn;
    // Cuts at the last dot only: "Foo.v2.z64" becomes "Foo.v2".
    stem = stem.substr(0, stem.rfind('.'));
    if (stem.size() > size_t(kRmiModNameMax)) {
        sysLogPrintf(LOG_ERROR, "rommod: '%s' is too long to import (the mod name fits in %d chars)",
                     shown.c_str(), kRmiModNameMax);
        return RMI_NAME_TOO_LONG;
    }
    // A mod the request would refuse by its name is not made: nothing is written for it.
    if (!modNameIsUsable(stem.c_str())) {
        sysLogPrintf(LOG_ERROR, "rommod: '%s' is not imported: %s; rename it", shown.c_str(), kModNameRule);
        return RMI_NAME_TOO_LONG;
    }
    const std::string modDir = std::string(root) + "/" + stem;
    const std::string importTxt = modDir + "/IMPORT.txt";
    // Sources that share a stem share this folder, so once one has left a current stamp the others
    // are reported as already imported.
    if (!rmiImportNeeded(importTxt.c_str())) {
        return RMI_ALREADY_IMPORTED;
    }
    if (!isArchive) {
        return rmiImportStaged(root, stem.c_str(), modDir.c_str(), src.c_str(), fn, isPatch, background,
                               importTxt.c_str());
    }

    const std::string work = std::string(root) + "/.archive-tmp-" + stem;
    // Clears what an interrupted run may have left, so old entries are not mistaken for contents
    // of this archive.
    rmiRemoveTree(work.c_str());
    char reason[221] = "";
    char cand[1024] = "";
    int kind = 0;
    maSkipped skipped{};
    // When unpacking fails, the search is skipped and kind stays 0, so both failures meet in the
    // refusal below with their cause in reason.
    if (modArchiveExtract(src.c_str(), work.c_str(), reason, sizeof reason, &skipped) >= 0) {
        kind = modArchiveFindCandidate(work.c_str(), rmiIsPatchOrRom, nullptr, cand, sizeof cand, reason,
                                       sizeof reason, &skipped);
    }
    if (kind == 0) {
        sysLogPrintf(LOG_ERROR, "rommod: '%s' refused: %s", shown.c_str(), logEscape(reason).c_str());
        rmiWriteFailStamp(modDir.c_str(), reason);
        rmiRemoveTree(work.c_str());
        return RMI_FAILED_STAMPED;
    }
    int result;
    if (kind == 2) {
        // The copy is made beside the mod folder under a hidden name and moved into place
        // whole, so a copy that fails half-way never leaves a mod folder the list would show.
        // The move replaces an empty mod folder (one a failed import left with its stamp
        // removed), never one that holds files.
        const std::string copy = std::string(root) + "/.copy-tmp-" + stem;
        rmiRemoveTree(copy.c_str());
        bool copied = rmiCopyTree(cand, copy.c_str());
        if (copied && rename(copy.c_str(), modDir.c_str()) != 0) {
            sysLogPrintf(LOG_ERROR,
                         "rommod: cannot move the copied mod folder to %s (%s); delete that folder to "
                         "import '%s' again",
                         logEscape(modDir.c_str()).c_str(), strerror(errno), shown.c_str());
            copied = false;
        }
        // Finds nothing after a successful move; after a failed copy or move it removes the
        // partial tree.
        rmiRemoveTree(copy.c_str());
        if (copied) {
            // The stamp records the import, so later starts neither unpack the archive again
            // nor, finding the files already there, stamp the working mod as failed. A stamp
            // the folder brought along that already says so is kept.
            if (rmiImportNeeded(importTxt.c_str())) {
                rmiWriteDoneStamp(modDir.c_str());
            }
            sysLogPrintf(LOG_INFO, "rommod: imported '%s' (a prepared mod folder) from %s", stem.c_str(),
                         shown.c_str());
            result = RMI_IMPORTED;
        } else {
            rmiWriteFailStamp(modDir.c_str(), "could not copy the mod folder out of the archive");
            result = RMI_FAILED_STAMPED;
        }
    } else if (!rmiImportNeeded(importTxt.c_str())) {
        result = RMI_ALREADY_IMPORTED;
    } else {
        // The kind of import follows the name of the file found inside the archive, while fn, the
        // archive's own name, is still the one logged.
        const char* base = strrchr(cand, '/');
        base = base != nullptr ? base + 1 : cand;
        result = rmiImportStaged(root, stem.c_str(), modDir.c_str(), cand, fn, rompatchIsPatchName(base),
                                 background, importTxt.c_str());
    }
    // Done last because cand lies inside this folder and is read during the import.
    rmiRemoveTree(work.c_str());
    return result;
}

// Start-up scan of the mods roots; a root that does not exist is skipped. Returns how many entries
// were imported in this run, so entries settled earlier count as nothing.
int rommodImportPending(void) {
    int imported = 0;
    int attempts = 0;
    for (const char* r : kModsRoots) {
        const std::string root = sysResolvePath(r);
        struct stat st;
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        for (const auto& name : sortedEntries(root)) {
            if (name[0] == '.') {
                continue;
            }
            int res = rommodImportFile(root.c_str(), name.c_str(), 0);
            imported += res == RMI_IMPORTED;
            // Counts just the sources that got as far as the converter step. One import, one
            // converter failure and one stamped refusal are logged as "1 of 2".
            attempts += res == RMI_IMPORTED || res == RMI_CONVERTER_FAILED || res == RMI_NO_CONVERTER;
        }
    }
    if (attempts > 0) {
        sysLogPrintf(LOG_INFO, "rommod: import scan done (%d of %d imported)", imported, attempts);
    }
    return imported;
}
