// Finding the user's copy of the remastered edition: the search folder and its readme, the
// unpack cache of a .7z copy, the feature switches, and the arena of the HD builders.
#include "kelm/kelm.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/config.h"
#include "base/logtext.h"
#include "base/system.h"
#include "gfx/addr.h"
#include "kelm/kelm_testhooks.h"
#include "kelm/kelmarchive.h"
#include "kelm/kelmimport.h"
#include "kernel/dram.h"

namespace {

constexpr const char* kAdded = "added-content";
constexpr const char* kReadme = "WHAT GOES HERE.txt";
// Archives past the eighth are still counted for the log messages, but their paths are not kept,
// so they are not unpacked.
constexpr int kMaxArchives = 8;
constexpr size_t kPathLen = 760;
constexpr u64 kArenaSize = 268435456;
// Candidate addresses for the arena run from 64 GiB up to, but not including, 64 TiB in steps of
// 64 GiB, which gives 1023 places to try.
constexpr u64 kArenaStep = u64(64) << 30;
constexpr u64 kArenaEnd = u64(64) << 40;

char g_added[300];
// Path of the "files" folder of the dump that was found; empty means none. It is shorter than
// kPathLen, so dumpAt checks that a path fits before it stores it.
char g_files[700];
int g_initRan = 0;
int cfgKelmHd = 0;
int cfgKelmChars = 0;
int cfgKelmGuns = 1;
char cfgKelmDump[512];
char g_archive7z[kMaxArchives][kPathLen];
int g_nArchive7z = 0;
// Cached answer of kelmHdOn: -1 until it is decided, then 0 or 1 until kelmTestReset.
int on = -1;
int logged = 0;

u8* s_base = nullptr;
u64 s_used = 0;

const char* const kReadmeLines[] = {
    "Optional HD textures from your own copy of Quillfern Vex (Kelm edition).",
    "",
    "Put the UNPACKED game folder (the one named \"Vosk\", containing default.xex and a",
    "files folder with \"new\" and \"original\" inside) here. It is found up to two folders",
    "deep, so added-content/Vosk and added-content/something/Vosk both work.",
    "A .7z is read for you: it is unpacked once into data/kelm-cache and reused.",
    ".zip and .rar are not read: unpack them first.",
    "",
    "Then set Video.TexturePack = kelm in tamro.ini and start the game. The first start",
    "converts the textures into mods/kelm/textures (a few seconds); later starts reuse",
    "that cache until the files change. Nothing is uploaded or shipped, and nothing",
    "happens at all unless you select the kelm pack.",
    "",
    "The HD levels and objects are a separate setting: Mod.KelmHd = 1 in tamro.ini. It is",
    "OFF by default; once it is on, an 'KELM HD textures' row appears in the PC options",
    "(F10) so you can see it and switch it back off. Either way it",
    "applies on the next start. Mod.KelmDump in tamro.ini can point at a dump elsewhere.",
};

// The configuration keys, registered before the entry function runs.
struct KelmKeys {
    KelmKeys() { kelmConfigInit(); }
} s_kelmKeys;

// snprintf that refuses to cut: a cut path would name another folder. 1 when it fits.
template <size_t N> int fmtPath(char (&buf)[N], const char* fmt, const char* a, const char* b = nullptr) {
    const int n = b != nullptr ? std::snprintf(buf, N, fmt, a, b) : std::snprintf(buf, N, fmt, a);
    // snprintf returns the length the full text needs, so with N = 760 a path of 759 characters
    // fits and one of 760 is refused. The buffer is emptied on refusal, and isDir answers 0 for an
    // empty path.
    if (n < 0 || size_t(n) >= N) {
        buf[0] = '\0';
        return 0;
    }
    return 1;
}

int isDir(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

int dumpPresent() {
    // The environment variable counts as a dump without a look at the disk; g_files is only set
    // after both subfolders were seen.
    return envSet("QF_KELMDUMP") || g_files[0] != '\0';
}

// 1 when the file holds exactly the stamp text (trailing CR and LF ignored).
int stampMatches(const char* path, const char* want) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return 0;
    }
    char got[160];
    const size_t n = std::fread(got, 1, sizeof got - 1, f);
    std::fclose(f);
    got[n] = '\0';
    size_t len = std::strlen(got);
    // unpackAndFind writes the stamp with a line feed that its comparison text lacks, so line ends
    // are stripped before comparing.
    while (len > 0 && (got[len - 1] == '\r' || got[len - 1] == '\n')) {
        got[--len] = '\0';
    }
    return std::strcmp(got, want) == 0;
}

long long clockMs() {
    return (long long)(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

void writeReadme(const char* dir) {
    char path[kPathLen];
    if (!fmtPath(path, "%s/%s", dir, kReadme)) {
        return;
    }
    // Opening for reading is the existence test: a readme already there, even an edited one, is
    // left alone.
    FILE* f = std::fopen(path, "rb");
    if (f != nullptr) {
        std::fclose(f);
        return;
    }
    f = std::fopen(path, "wb");
    if (f == nullptr) {
        return;
    }
    for (const char* line : kReadmeLines) {
        std::fputs(line, f);
        std::fputs("\r\n", f);
    }
    std::fclose(f);
}

// The switch rule: a set variable starting "0" answers 0, any other set value skips the key
// test; then a dump must be present.
int switchWanted(const char* env, bool (*keyTest)()) {
    // With QF_KLCHARS=1 the characters are wanted even when Mod.KelmChars is 0, provided a dump is
    // present; QF_KLCHARS=0 turns them off whatever the key says. A variable set to nothing counts
    // as unset and leaves the choice to the key.
    const char* v = std::getenv(env);
    if (v != nullptr && v[0] != '\0') {
        if (v[0] == '0') {
            return 0;
        }
    } else if (!keyTest()) {
        return 0;
    }
    return dumpPresent();
}

// One search of the folder; 1 when a dump was found.
int searchAdded(int* archives) {
    // An unpacked folder wins over any archive. findDump has also filled g_archive7z by the time
    // it fails, so the loop below depends on this call coming first.
    if (dumpAt(g_added) || findDump(g_added, 0, archives)) {
        return 1;
    }
    for (int i = 0; i < g_nArchive7z; i++) {
        // The archive's listing is checked for the character folder before the costly unpacking,
        // so an unrelated .7z in the folder is passed over.
        if (kelmArchiveFindEntry(g_archive7z[i], "files/new/char/") && unpackAndFind(g_archive7z[i])) {
            return 1;
        }
    }
    return 0;
}

} // namespace

void kelmConfigInit(void) {
    configRegisterInt("Mod.KelmHd", &cfgKelmHd, 0, 1);
    configRegisterInt("Mod.KelmChars", &cfgKelmChars, 0, 1);
    configRegisterInt("Mod.KelmGuns", &cfgKelmGuns, 0, 1);
    configRegisterString("Mod.KelmDump", cfgKelmDump, sizeof cfgKelmDump);
}

// Visitor for configForEachOption. The type is tested before the value is read as text, and ctx
// must point to at least 128 bytes, the size of kelmInit's buffer.
void probeCb(const char* key, int type, void* value, double, double, double, const char*, const char**,
             void* ctx) {
    if (type == CONFIG_STRING && std::strcmp(key, "Video.TexturePack") == 0) {
        std::snprintf(static_cast<char*>(ctx), 128, "%.127s", static_cast<const char*>(value));
    }
}

// Creates one level only, so parents must be made first, as unpackAndFind does with "data" and
// then "data/kelm-cache". The second isDir accepts a folder that something else created between
// the test and mkdir.
int ensureDir(const char* path) {
    if (isDir(path)) {
        return 1;
    }
    if (mkdir(path, 0755) == 0) {
        return 1;
    }
    return isDir(path);
}

// Accepts either the folder that holds "files" or the "files" folder itself; both "new" and
// "original" must exist in it. g_files changes only on success, so a failed probe keeps the
// earlier result.
int dumpAt(const char* base) {
    char a[kPathLen];
    char b[kPathLen];
    if (fmtPath(a, "%s/files/new", base) && fmtPath(b, "%s/files/original", base) && isDir(a) && isDir(b)) {
        char files[sizeof g_files];
        if (fmtPath(files, "%s/files", base)) {
            std::memcpy(g_files, files, sizeof g_files);
            return 1;
        }
        return 0;
    }
    const size_t n = std::strlen(base);
    // The length test keeps base + n - 5 inside the string: for "/x/files", n is 8 and the
    // comparison starts at offset 3.
    if (n > 4 && std::strcmp(base + n - 5, "files") == 0 && fmtPath(a, "%s/new", base) &&
        fmtPath(b, "%s/original", base) && isDir(a) && isDir(b)) {
        char files[sizeof g_files];
        if (fmtPath(files, "%s", base)) {
            std::memcpy(g_files, files, sizeof g_files);
            return 1;
        }
    }
    return 0;
}

// Depth-first search, called with depth 0. For added-content/something/Vosk, "something" is tested
// at depth 0 and "Vosk" at depth 1. At depth 2 entries are only checked for archives and no folder
// is entered. The archive count is complete only when the answer is 0, because a hit returns at
// once.
int findDump(const char* base, int depth, int* archives) {
    DIR* d = opendir(base);
    if (d == nullptr) {
        return 0;
    }
    // Entries in byte order, so the dump found does not depend on the file system's order.
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        // Skipping names with a leading dot leaves out "." and "..", which would send the search
        // back into itself or upwards, along with hidden entries.
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        char path[kPathLen];
        if (!fmtPath(path, "%s/%s", base, name.c_str())) {
            continue;
        }
        const char* dot = std::strrchr(name.c_str(), '.');
        if (dot != nullptr && (std::strcmp(dot, ".7z") == 0 || std::strcmp(dot, ".zip") == 0 ||
                               std::strcmp(dot, ".rar") == 0 || std::strcmp(dot, ".gz") == 0)) {
            ++*archives;
            if (std::strcmp(dot, ".7z") == 0 && g_nArchive7z < kMaxArchives) {
                std::memcpy(g_archive7z[g_nArchive7z++], path, sizeof path);
            }
        }
        // A folder is tested as a dump before its contents are searched, so the outermost match on
        // a branch is taken.
        if (depth != 2 && isDir(path) && (dumpAt(path) || findDump(path, depth + 1, archives))) {
            return 1;
        }
    }
    return 0;
}

// Filter for the extraction. It compares a lower-case copy with forward slashes, so
// "Vosk\Files\New\a.bin" is tested as "vosk/files/new/a.bin" and wanted. The matches are
// substrings, so the name of the top folder does not matter.
int wantEntry(const char* name, void*) {
    char low[600];
    size_t n = 0;
    for (; name[n] != '\0' && n < sizeof low - 1; n++) {
        char c = name[n];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        } else if (c == '\\') {
            c = '/';
        }
        low[n] = c;
    }
    low[n] = '\0';
    // This test comes first because such a folder may lie under files/new/ and would otherwise be
    // accepted.
    if (std::strstr(low, "_hits/") != nullptr) {
        return 0;
    }
    return std::strstr(low, "files/new/") != nullptr || std::strstr(low, "files/original/") != nullptr ||
           std::strstr(low, "default.xex") != nullptr;
}

int unpackAndFind(const char* archive) {
    const char* slash = std::strrchr(archive, '/');
    const char* back = std::strrchr(archive, '\\');
    // The later of the two separators wins, and a path without any is its own base name.
    // "added-content/Vosk.7z" gives the stem "Vosk" and the cache folder data/kelm-cache/Vosk;
    // only the last extension is dropped.
    const char* base = std::max(slash != nullptr ? slash + 1 : archive, back != nullptr ? back + 1 : archive);
    std::string stem = base;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) {
        stem.resize(dot);
    }
    // An empty, "." or ".." name would unpack into the cache folder itself or above it.
    if (stem.empty() || stem == "." || stem == "..") {
        sysLogPrintf(LOG_WARNING, "kelm: archive '%s' has no usable name; not unpacked",
                     logEscape(archive).c_str());
        return 0;
    }
    char dest[kPathLen];
    char stampPath[kPathLen];
    if (!fmtPath(dest, "data/kelm-cache/%s", stem.c_str()) || !fmtPath(stampPath, "%s/.unpacked", dest)) {
        sysLogPrintf(LOG_WARNING, "kelm: archive name '%s' is too long; not unpacked",
                     logEscape(archive).c_str());
        return 0;
    }
    struct stat st;
    if (stat(archive, &st) != 0) {
        return 0;
    }
    char want[160];
    // Size and modification time stand for the archive's identity, so replacing the file, or using
    // another one with the same stem, normally causes a fresh unpack.
    std::snprintf(want, sizeof want, "kelm-unpack 1 size=%lld mtime=%lld", (long long)st.st_size,
                  (long long)st.st_mtime);
    int archives = 0;
    // The stamp alone is not enough: if the unpacked files were deleted since, the search fails
    // and the archive is unpacked again. The search also sets g_files.
    if (stampMatches(stampPath, want) && (dumpAt(dest) || findDump(dest, 0, &archives))) {
        sysLogPrintf(LOG_INFO, "kelm: '%s' already unpacked in '%s'", logEscape(archive).c_str(),
                     logEscape(dest).c_str());
        return 1;
    }
    sysLogPrintf(LOG_INFO,
                 "kelm: unpacking '%s' into '%s' (first start only; the archive is read once, in order)",
                 logEscape(archive).c_str(), logEscape(dest).c_str());
    // The old copy goes first, so files of two different archives never mix; remove_all does
    // not follow links.
    std::error_code ec;
    std::filesystem::remove_all(dest, ec);
    ensureDir("data");
    ensureDir("data/kelm-cache");
    const long long t0 = clockMs();
    const int n = kelmArchiveExtractMatching(archive, dest, wantEntry, nullptr);
    if (n < 1) {
        sysLogPrintf(LOG_WARNING, "kelm: could not unpack '%s' (%d files written)",
                     logEscape(archive).c_str(), n < 0 ? 0 : n);
        return 0;
    }
    sysLogPrintf(LOG_INFO, "kelm: unpacked %d files from '%s' in %d s", n, logEscape(archive).c_str(),
                 int((clockMs() - t0) / 1000));
    // The stamp is written only after the extraction has returned with files. A run that is
    // interrupted earlier leaves none, since remove_all took the old one, and the next start
    // unpacks again.
    if (FILE* f = std::fopen(stampPath, "wb")) {
        std::fprintf(f, "%s\n", want);
        std::fclose(f);
    }
    return dumpAt(dest) || findDump(dest, 0, &archives);
}

void kelmInit(void) {
    g_initRan = 1;
    char pack[128] = "";
    configForEachOption(probeCb, pack);
    const int selected = std::strcmp(pack, "kelm") == 0;
    // Mod.KelmGuns is not asked here, as it is on by default. Returning here leaves g_files empty,
    // so only QF_KELMDUMP can still supply a dump.
    if (!selected && cfgKelmHd == 0 && cfgKelmChars == 0) {
        sysLogPrintf(LOG_INFO,
                     "kelm: experimental importer off (Video.TexturePack=kelm in the ini turns it on)");
        return;
    }
    if (!selected) {
        // Without the texture pack selected, no search folder or readme is created. If neither
        // folder exists, the search simply finds nothing.
        if (isDir(kAdded)) {
            std::snprintf(g_added, sizeof g_added, "%s", kAdded);
        } else {
            std::snprintf(g_added, sizeof g_added, "data/%s", kAdded);
        }
    } else {
        std::snprintf(g_added, sizeof g_added, "%s", kAdded);
        if (!ensureDir(g_added)) {
            std::snprintf(g_added, sizeof g_added, "data/%s", kAdded);
            if (!ensureDir(g_added)) {
                sysLogPrintf(LOG_WARNING, "kelm: cannot create '%s'; importer off", kAdded);
                return;
            }
            sysLogPrintf(LOG_INFO, "kelm: using fallback folder '%s'", g_added);
        }
        writeReadme(g_added);
    }
    int found = 0;
    int archives = 0;
    if (cfgKelmDump[0] != '\0') {
        // An archive named by the key is unpacked without the listing check that searchAdded
        // makes. If that fails, unpackAndFind has reported most causes itself and the search goes
        // on in g_added.
        if (kelmArchiveIsSupported(cfgKelmDump) && unpackAndFind(cfgKelmDump)) {
            found = 1;
        } else if (!kelmArchiveIsSupported(cfgKelmDump)) {
            if (dumpAt(cfgKelmDump)) {
                found = 1;
            } else {
                sysLogPrintf(LOG_WARNING,
                             "kelm: Mod.KelmDump '%s' holds no files/new + files/original; searching '%s'",
                             logEscape(cfgKelmDump).c_str(), g_added);
            }
        }
    }
    if (!found) {
        // Cleared so that the list holds only archives from this search, not those met while
        // looking through the key's unpacked archive.
        g_nArchive7z = 0;
        found = searchAdded(&archives);
    }
    if (!found) {
        if (selected) {
            sysLogPrintf(
                LOG_WARNING,
                "kelm: Video.TexturePack=kelm but no KELM dump (files/new + files/original) found in '%s'%s",
                g_added, archives > 0 ? "; archives found there must be unpacked first" : "");
        } else if (archives > 0) {
            sysLogPrintf(LOG_INFO,
                         "kelm: archive(s) in '%s' hold no Quillfern release (.zip / .rar are not read; "
                         "unpack them first)",
                         g_added);
        } else {
            const int keySet = cfgKelmDump[0] != '\0';
            // The temporary string from logEscape lives until the end of the full expression, so
            // its c_str() is still valid during the call.
            sysLogPrintf(LOG_INFO, "kelm: no KELM dump in '%s'%s%s%s (Mod.KelmDump names one elsewhere)",
                         g_added, keySet ? "; Mod.KelmDump '" : "",
                         keySet ? logEscape(cfgKelmDump).c_str() : "", keySet ? "' neither" : "");
        }
        return;
    }
    // g_files stays set although no textures are converted: the HD switches need only the path.
    if (!selected) {
        sysLogPrintf(LOG_INFO,
                     "kelm: dump found at '%s' (texture importer off: Video.TexturePack=kelm turns it on)",
                     logEscape(g_files).c_str());
        return;
    }
    kelmImportRun(g_files);
}

// QF_KELMDUMP wins over the search result and is returned unchecked. The pointer belongs to the
// environment or to g_files and must not be freed; null means no dump.
const char* kelmDumpFiles(void) {
    const char* env = std::getenv("QF_KELMDUMP");
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    return g_files[0] != '\0' ? g_files : nullptr;
}

int kelmHdOn(void) {
    if (on >= 0) {
        return on;
    }
    // Before kelmInit, g_files is still empty. Caching an answer now would fix the switch at off
    // for the whole run.
    if (!g_initRan) {
        sysLogPrintf(LOG_WARNING, "kelm: kelmHdOn() asked before kelmInit(); answering off, not cached");
        return 0;
    }
    const char* env = std::getenv("QF_KELMDUMP");
    const char* shown = nullptr;
    if (env != nullptr && env[0] != '\0') {
        on = cfgKelmHd;
        shown = env;
    } else if (g_files[0] != '\0') {
        on = cfgKelmHd;
        shown = g_files;
    } else {
        on = 0;
    }
    sysLogPrintf(LOG_INFO, "kelm: HD level + props %s (Mod.KelmHd = %d, dump %s%s%s)", on ? "on" : "off",
                 cfgKelmHd, shown != nullptr ? "'" : "not found",
                 shown != nullptr ? logEscape(shown).c_str() : "", shown != nullptr ? "'" : "");
    return on;
}

int kelmHdCharsWanted(void) {
    // Both keys must be on, but a set QF_KLCHARS that does not start with "0" skips the two of
    // them, Mod.KelmHd included.
    return switchWanted("QF_KLCHARS", [] { return cfgKelmChars == 1 && kelmHdOn(); });
}

int kelmHdGunsWanted(void) {
    return switchWanted("QF_KLGUNS", [] { return cfgKelmGuns == 1 && kelmHdOn(); });
}

int kelmHdPropsWanted(void) {
    return switchWanted("QF_KLPROPS", [] { return kelmHdOn() != 0; });
}

int kelmHdRoomsWanted(void) {
    // The switch is asked before the memory layout, so the warning below appears only when HD
    // rooms are really wanted, and then once.
    if (!switchWanted("QF_KLROOMS", [] { return kelmHdOn() != 0; })) {
        return 0;
    }
    if (!portBigDram()) {
        if (logged++ == 0) {
            sysLogPrintf(LOG_WARNING,
                         "kelm: HD level needs the big memory layout (restart with the setting on, or "
                         "unset QF_BIGDRAM=0); stock rooms drawn");
        }
        return 0;
    }
    return 1;
}

// Bump allocator over one block that is reserved at the first call and has no release. Results are
// 16-byte aligned, which the skinning ring taken from here needs for its streamed stores. It
// returns null when the block cannot be mapped or the rest is too small.
void* kelmArenaAlloc(u64 n) {
    if (s_base == nullptr) {
        for (u64 at = kArenaStep; at < kArenaEnd; at += kArenaStep) {
            // MAP_FIXED_NOREPLACE makes the call fail where something is already mapped instead of
            // replacing it, so the loop can move on to the next candidate.
            void* p = mmap(reinterpret_cast<void*>(at), kArenaSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == MAP_FAILED) {
                continue;
            }
            // A kernel without the flag takes the address as a hint only.
            if (p != reinterpret_cast<void*>(at)) {
                munmap(p, kArenaSize);
                continue;
            }
            s_base = static_cast<u8*>(p);
            // Lists name HD pictures' proxies and HD vertices here by their host addresses.
            gfx_register_host_range(p, kArenaSize);
            break;
        }
        if (s_base == nullptr) {
            return nullptr;
        }
    }
    // Tested before rounding, because a size near the top of u64 would wrap around to a small
    // number when 15 is added.
    if (n > kArenaSize) {
        return nullptr;
    }
    // Rounds up to a multiple of 16: 20 becomes 32 and 32 stays 32. Since s_used grows only by
    // such multiples and stays within the block, the subtraction below cannot wrap.
    const u64 rounded = (n + 15) & ~u64(15);
    if (kArenaSize - s_used < rounded) {
        return nullptr;
    }
    void* p = s_base + s_used;
    s_used += rounded;
    return p;
}

int kelmTestArchiveCount(void) {
    return g_nArchive7z;
}

const char* kelmTestArchive(int i) {
    return i >= 0 && i < g_nArchive7z ? g_archive7z[i] : nullptr;
}

// Puts the search state and keys back to their starting values. The arena is kept, so memory
// handed out earlier stays valid.
void kelmTestReset(void) {
    g_added[0] = '\0';
    g_files[0] = '\0';
    g_initRan = 0;
    g_nArchive7z = 0;
    on = -1;
    logged = 0;
    kelmTestSetKeys(0, 0, 1, "");
}

// Does not clear the cached answer of kelmHdOn: once that is decided, a new hd value shows only
// after kelmTestReset, which must therefore come first. The dump text must not be null.
void kelmTestSetKeys(int hd, int chars, int guns, const char* dump) {
    cfgKelmHd = hd;
    cfgKelmChars = chars;
    cfgKelmGuns = guns;
    std::snprintf(cfgKelmDump, sizeof cfgKelmDump, "%s", dump);
}
