// The cartridge image: found under the program's names and roots, checked, and mapped at the
// console's cartridge address; an image of another region starts that region's program.
#include "cart/romdata.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "kernel/dram.h"
#include "boot/main.h"
#include "cart/pccg.h"
#include "cart/pcmodels.h"
#include "region.h"
#include "cart/romconvert.h"
#include "cart/romfixups.h"
#include "mods/rommod.h"
#include "base/system.h"

extern char** environ;

namespace {

constexpr u32 kHeaderSize = 64;
constexpr u8 kMagic[4] = {0x80, 0x37, 0x12, 0x40};
constexpr u32 kTitleOffset = 0x20;
constexpr u32 kIdOffset = 0x3C;
constexpr u32 kCountryOffset = 0x3E;
constexpr size_t kPathMax = 1024;

// The window has to end below console memory at 0x70000000.
constexpr u64 kWindowMax = 0x70000000ull - ROMDATA_CART_BASE;

constexpr const char* kRoots[3] = {"$S/", "$E/", "./"};
constexpr const char kExeStem[] = "tamro";

struct CartRegion {
    char country;
    const char* label;
    const char* exeSuffix; // null: no program of this region is built
    const char* romNames[2];
};

// Every region's cartridges, in the order the all-regions scan tries them. No NTSC program
// is built, but its cartridges are still recognised so the user is told what they have.
constexpr CartRegion kCartRegions[3] = {
    {'E', "NTSC", nullptr, {"tamro.ntsc-final.z64", "baserom.u.z64"}},
    {kRegionPal.cartCountry,
     kRegionPal.cartLabel,
     kRegionPal.exeSuffix,
     {kRegionPal.romNames[0], kRegionPal.romNames[1]}},
    {kRegionJpn.cartCountry,
     kRegionJpn.cartLabel,
     kRegionJpn.exeSuffix,
     {kRegionJpn.romNames[0], kRegionJpn.romNames[1]}},
};

u32 s_romSize;
bool s_mapped;
u64 s_windowLen;
u32 s_modelSidecarLoaded;
u32 s_stageSidecarLoaded;
char s_userError[ROMDATA_USER_ERROR_MAX];
char s_exePathOverride[kPathMax];

// ---- sidecars and mod area ------------------------------------------------------------
// The converter's sidecar blobs: the model blob ("pcmodels.bin") and the stage blob
// ("pccg.bin") of the image's region, made by the converter when missing from the data folder.

// The image's path with its root left unresolved ("$S/tamro.jpn-final.z64"): the first root
// that holds `name`, as the discovery found it.
void rootedImagePath(const char* name, char* out, size_t n) {
    snprintf(out, n, "$S/%s", name);
    for (const char* root : kRoots) {
        char rooted[kPathMax];
        snprintf(rooted, sizeof rooted, "%s%s", root, name);
        struct stat st;
        if (stat(sysResolvePath(rooted), &st) == 0 && S_ISREG(st.st_mode)) {
            snprintf(out, n, "%s", rooted);
            return;
        }
    }
}

int sidecarsEnsure(const u8* img, const char* name) {
    char rooted[kPathMax];
    rootedImagePath(name, rooted, sizeof rooted);
    return romConvertEnsureSidecars(img, rooted);
}

// The user text for an image whose sidecars could not be made: what stopped it and what to do.
void sidecarFailureText(const char* name, int why) {
    if (why == ROMCONVERT_NO_CONVERTER) {
        snprintf(s_userError, sizeof s_userError,
                 "The game found your ROM (%s) but could not convert its assets.\n\nThe converter "
                 "tamro-convert, which makes them from your ROM once, was not found. It is not part of this "
                 "project: put it in the program's folder %s, as prepare-assets/tamro-convert or "
                 "tamro-convert, then start the game again (see the README, \"Your own cartridge image\"). "
                 "Details are in data/tamro.log.",
                 name, sysGetExeDir());
        return;
    }
    char converter[kPathMax] = "tamro-convert";
    romConvertFindConverter(converter, sizeof converter);
    char dataDir[kPathMax];
    snprintf(dataDir, sizeof dataDir, "%s", sysResolvePath("$S/"));
    snprintf(s_userError, sizeof s_userError,
             "The game found your ROM (%s) but could not convert its assets.\n\nThe converter %s ran but "
             "did not make them; its messages are in data/tamro.log. Make sure the data folder %s is "
             "writable, then start the game again.",
             name, converter[0] ? converter : "tamro-convert", dataDir);
}
u32 sidecarModelReserveSize(const u8* img) {
    return pcmodelsReserveSize(img);
}
u32 sidecarStageReserveSize(const u8* img) {
    return pccgReserveSize(img);
}
u32 sidecarModelLoad(u8* /*at: the image's end*/, u32 /*room*/) {
    return pcmodelsLoadSidecars(ROMDATA_CART_BASE, s_romSize) ? pcmodelsTotalSize() : 0;
}
u32 sidecarStageLoad(u8* at, u32 /*room*/) {
    return pccgLoadSidecars(reinterpret_cast<uintptr_t>(at)) ? pccgTotalSize() : 0;
}

// Room for the mod area after the sidecars.
u32 modAreaReserveSize() {
    return rommodReserveSize();
}

// ---- files ----------------------------------------------------------------------------

struct Image {
    std::unique_ptr<u8[]> data;
    u64 size = 0;
};

bool envSet(const char* name) {
    const char* v = getenv(name);
    return v && *v;
}

// A regular file opened for reading, or -1. Folders of the same name do not count.
int openRegular(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The first root that holds `name`: its open descriptor, or -1.
int openFirstRoot(const char* name) {
    for (const char* root : kRoots) {
        char rooted[kPathMax];
        snprintf(rooted, sizeof rooted, "%s%s", root, name);
        const int fd = openRegular(sysResolvePath(rooted));
        if (fd >= 0) {
            return fd;
        }
    }
    return -1;
}

bool readAll(int fd, u8* dst, u64 size) {
    u64 done = 0;
    while (done < size) {
        const ssize_t n = read(fd, dst + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<u64>(n);
    }
    return true;
}

// The whole file on the heap. False drops the file without a reason.
bool readImage(int fd, const char* name, Image& img) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    const u64 size = static_cast<u64>(st.st_size);
    if (size > kWindowMax) {
        // Cartridge addresses are 32 bits and must stay below console memory.
        sysLogPrintf(LOG_WARNING, "romdataInit: %s is too large to map (%llu bytes)", name,
                     static_cast<unsigned long long>(size));
        return false;
    }
    img.data.reset(new (std::nothrow) u8[size ? size : 1]);
    if (!img.data || !readAll(fd, img.data.get(), size)) {
        img.data.reset();
        return false;
    }
    img.size = size;
    return true;
}

// ---- header ---------------------------------------------------------------------------

bool headerNamesThisGame(const u8* d) {
    return memcmp(d, kMagic, sizeof kMagic) == 0 &&
           memcmp(d + kTitleOffset, g_region.cartTitle, strlen(g_region.cartTitle)) == 0 &&
           memcmp(d + kIdOffset, g_region.cartId, strlen(g_region.cartId)) == 0;
}

} // namespace

// Empty `why` when the image is usable by this program.
void romdataCheckImage(const u8* d, u64 size, char* why, size_t n) {
    why[0] = '\0';
    if (size < kHeaderSize) {
        snprintf(why, n, "the file is only %u bytes", static_cast<u32>(size));
    } else if (memcmp(d, kMagic, sizeof kMagic) != 0) {
        snprintf(why, n, "bad console magic at 0x00 (got %02x%02x%02x%02x)", d[0], d[1], d[2], d[3]);
    } else if (memcmp(d + kTitleOffset, g_region.cartTitle, strlen(g_region.cartTitle)) != 0) {
        snprintf(why, n, "ROM name at 0x20 is not %s", g_region.cartTitle);
    } else if (memcmp(d + kIdOffset, g_region.cartId, strlen(g_region.cartId)) != 0) {
        snprintf(why, n, "cartridge ID at 0x3C is not %s", g_region.cartId);
    } else if (d[kCountryOffset] != static_cast<u8>(g_region.cartCountry)) {
        snprintf(why, n, "country byte at 0x3E is %c, expected %c", d[kCountryOffset], g_region.cartCountry);
    } else if (size < ROMDATA_MIN_SIZE) {
        snprintf(why, n, "the file is %u bytes; a complete cart dump is %u (12 MiB) -- truncated or bad dump",
                 static_cast<u32>(size), ROMDATA_MIN_SIZE);
    }
}

namespace {

// The region of a header that is this game's but another region's, or null.
const CartRegion* otherRegionOf(const u8* header) {
    if (!headerNamesThisGame(header)) {
        return nullptr;
    }
    for (const CartRegion& r : kCartRegions) {
        if (r.country == g_region.cartCountry) {
            continue;
        }
        if (header[kCountryOffset] == static_cast<u8>(r.country)) {
            return &r;
        }
    }
    return nullptr;
}

// Every region's names in every root, headers only. An image of this build's region found
// under another region's name is kept in `misnamed` (its resolved path), for the message.
const CartRegion* scanAllRegions(char* misnamed, size_t misnamedCap) {
    for (const CartRegion& r : kCartRegions) {
        for (const char* name : r.romNames) {
            for (const char* root : kRoots) {
                char rooted[kPathMax];
                snprintf(rooted, sizeof rooted, "%s%s", root, name);
                const int fd = openRegular(sysResolvePath(rooted));
                if (fd < 0) {
                    continue;
                }
                u8 header[kHeaderSize];
                const bool full = readAll(fd, header, sizeof header);
                close(fd);
                if (!full) {
                    continue;
                }
                if (const CartRegion* other = otherRegionOf(header)) {
                    return other;
                }
                if (r.country != g_region.cartCountry && misnamed[0] == '\0' && headerNamesThisGame(header) &&
                    header[kCountryOffset] == static_cast<u8>(g_region.cartCountry)) {
                    snprintf(misnamed, misnamedCap, "%s", sysResolvePath(rooted));
                }
            }
        }
    }
    return nullptr;
}

// ---- window ---------------------------------------------------------------------------

// What occupies the window's start, from the process's memory map, for the log.
void logWindowState(u64 len) {
    const auto base = static_cast<unsigned long long>(ROMDATA_CART_BASE);
    FILE* maps = fopen("/proc/self/maps", "re");
    char line[512];
    bool found = false;
    unsigned long long lo = 0;
    unsigned long long hi = 0;
    char perms[8] = "";
    while (maps && fgets(line, sizeof line, maps)) {
        if (sscanf(line, "%llx-%llx %7s", &lo, &hi, perms) != 3) {
            continue;
        }
        if (hi > base && lo < base + len) {
            found = true;
            break;
        }
    }
    if (maps) {
        fclose(maps);
    }
    const char* state = "free (range too small?)";
    if (found && lo <= base) {
        state = strncmp(perms, "---", 3) == 0 ? "reserved by another allocation"
                                              : "committed by another allocation";
    }
    if (found) {
        sysLogPrintf(LOG_ERROR, "romdataInit: 0x%08X is %s (mapping %p+0x%llx, %s)", ROMDATA_CART_BASE, state,
                     reinterpret_cast<void*>(lo), hi - lo, perms);
    } else {
        sysLogPrintf(LOG_ERROR, "romdataInit: 0x%08X is %s (no mapping overlaps the window)",
                     ROMDATA_CART_BASE, state);
    }
}

bool reserveWindow(u64 len) {
    void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(ROMDATA_CART_BASE));
    void* got = MAP_FAILED;
    int err = EINVAL;
    if (len <= kWindowMax) {
        got =
            mmap(want, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        err = errno;
    }
    if (got == want) {
        return true;
    }
    const char* what = "failed";
    if (got != MAP_FAILED) {
        // A kernel that ignores the no-replace flag places the block elsewhere.
        munmap(got, len);
        what = "returned a different address";
        err = 0;
    }
    sysLogPrintf(LOG_ERROR, "romdataInit: mmap(0x%08X, %llu bytes) %s (errno=%d)", ROMDATA_CART_BASE,
                 static_cast<unsigned long long>(len), what, err);
    logWindowState(len);
    sysLogPrintf(
        LOG_ERROR,
        "romdataInit: the game needs the ROM mapped at 0x%08X and cannot run from a heap copy; aborting "
        "boot (something in this process, often a preloaded overlay/hook library, occupies that address)",
        ROMDATA_CART_BASE);
    snprintf(
        s_userError, sizeof s_userError,
        "The game could not reserve the memory it needs at start-up.\n\nThis is usually an overlay or hook "
        "program injecting into games (recording, FPS counters, RGB tools). Close it and start the game "
        "again. Details are in data/tamro.log.");
    return false;
}

int mapImage(const char* name, Image& img) {
    const int sidecars = sidecarsEnsure(img.data.get(), name);
    if (sidecars != 1) {
        sidecarFailureText(name, sidecars);
        return -1;
    }
    const u32 modelReserve = sidecarModelReserveSize(img.data.get());
    const u32 stageReserve = sidecarStageReserveSize(img.data.get());
    const u32 modReserve = modAreaReserveSize();
    const u64 len = img.size + modelReserve + stageReserve + modReserve;
    if (!reserveWindow(len)) {
        return -1;
    }
    u8* base = reinterpret_cast<u8*>(static_cast<uintptr_t>(ROMDATA_CART_BASE));
    memcpy(base, img.data.get(), img.size);
    img.data.reset();
    s_romSize = static_cast<u32>(img.size);
    s_windowLen = len;
    s_mapped = true;
    sysLogPrintf(LOG_INFO, "romdataInit: %s (%u bytes) mapped at 0x%08X (cart base)%s%s", name, s_romSize,
                 ROMDATA_CART_BASE, modelReserve ? ", + model sidecars" : "",
                 stageReserve ? ", + bg/stan sidecars" : "");

    // Each part starts right after what the one before it loaded; a failed sidecar leaves its
    // reserved bytes empty at the end of the window.
    s_modelSidecarLoaded = sidecarModelLoad(base + s_romSize, modelReserve);
    s_stageSidecarLoaded = sidecarStageLoad(base + s_romSize + s_modelSidecarLoaded, stageReserve);
    rommodLoadExtension(
        static_cast<u32>(ROMDATA_CART_BASE + s_romSize + s_modelSidecarLoaded + s_stageSidecarLoaded));
    romdataFixupStartup();
    return 0;
}

// ---- relaunch -------------------------------------------------------------------------

bool ownExePath(char* out, size_t n) {
    if (s_exePathOverride[0] != '\0') {
        return snprintf(out, n, "%s", s_exePathOverride) < static_cast<int>(n);
    }
    const ssize_t len = readlink("/proc/self/exe", out, n);
    if (len <= 0 || static_cast<size_t>(len) >= n) {
        return false;
    }
    out[len] = '\0';
    return true;
}

// Starts the other region's program beside this one with the same arguments and ends this
// process with its exit code. Returns only when that cannot be done; `missingName` then holds
// the other program's file name when it does not exist.
void relaunch(const CartRegion& other, char* missingName, size_t missingCap) {
    char self[kPathMax];
    if (!ownExePath(self, sizeof self)) {
        return;
    }
    char* slash = strrchr(self, '/');
    const char* file = slash ? slash + 1 : self;
    char ownName[64];
    snprintf(ownName, sizeof ownName, "%s%s", kExeStem, g_region.exeSuffix);
    if (strncmp(file, ownName, strlen(ownName)) != 0) {
        return;
    }
    const char* rest = file + strlen(ownName);
    const int dirLen = static_cast<int>(file - self);

    char sibling[kPathMax];
    const int len =
        snprintf(sibling, sizeof sibling, "%.*s%s%s%s", dirLen, self, kExeStem, other.exeSuffix, rest);
    if (len < 0 || static_cast<size_t>(len) >= sizeof sibling) {
        return;
    }
    struct stat st;
    if (stat(sibling, &st) != 0) {
        snprintf(missingName, missingCap, "%s", sibling + dirLen);
        return;
    }
    if (envSet("QF_REGION_REEXEC")) {
        sysLogPrintf(LOG_WARNING,
                     "romdataInit: QF_REGION_REEXEC is already set; not relaunching %s (loop guard)",
                     sibling);
        return;
    }
    sysLogPrintf(LOG_INFO, "romdata: ROM is region %s; relaunching %s", other.label, sibling);
    setenv("QF_REGION_REEXEC", "1", 1);

    // The arguments pass as they stand: an argument vector, no shell, no quoting.
    const int argc = sysArgCount();
    std::unique_ptr<char*[]> argv(new char*[static_cast<size_t>(argc > 1 ? argc : 1) + 1]);
    int out = 0;
    argv[out++] = sibling;
    for (int i = 1; i < argc; i++) {
        if (const char* a = sysArgAt(i)) {
            argv[out++] = const_cast<char*>(a);
        }
    }
    argv[out] = nullptr;

    if (sysStderrIsFileOrPipe()) {
        setenv("QF_NOMSGBOX", "1", 1);
    }

    // Standard handles are shared; nothing else this process has open reaches the child.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sysLogDrain(1);
    fflush(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, sibling, &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        sysLogPrintf(LOG_WARNING, "romdata: posix_spawn failed (error %d)", rc);
        sysLogPrintf(LOG_WARNING, "romdataInit: could not start %s", sibling);
        return;
    }

    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    int code = 1;
    if (waited != pid) {
        sysLogPrintf(LOG_ERROR, "romdata: lost track of %s (errno %d)", sibling, errno);
    } else if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        code = 128 + WTERMSIG(status); // the shell's convention for a child ended by a signal
    }
    // This process did nothing the exit hooks would need to undo.
    sysLogDrain(1);
    fflush(nullptr);
    _exit(code);
}

int finalFailure(const char* missingName, const CartRegion* other, const char* rejectedName,
                 const char* rejectedWhy, const char* misnamed) {
    if (other && !other->exeSuffix) {
        sysLogPrintf(LOG_ERROR,
                     "romdataInit: the ROM on disk is %s; this executable is %s, and only the JPN and PAL "
                     "programs are built.",
                     other->label, g_region.cartLabel);
        snprintf(s_userError, sizeof s_userError,
                 "Your ROM is the %s version, but this is the %s build of the game.\n\nOnly the JPN and PAL "
                 "versions of the game are built, so this ROM cannot be played here.",
                 other->label, g_region.cartLabel);
    } else if (missingName[0] != '\0' && other) {
        sysLogPrintf(LOG_ERROR, "romdataInit: the ROM on disk is %s; this executable is %s. Run %s instead.",
                     other->label, g_region.cartLabel, missingName);
        snprintf(s_userError, sizeof s_userError,
                 "Your ROM is the %s version, but this is the %s build of the game.\n\nRun %s instead.",
                 other->label, g_region.cartLabel, missingName);
    } else if (rejectedName[0] != '\0') {
        // Its own warning above says why; it was found, so this is no "not found".
        snprintf(s_userError, sizeof s_userError,
                 "data/%s was found, but it can't be used: %s.\n\nUse an unmodified Quillfern Vex (%s) dump "
                 "in .z64 (big-endian) byte order (see the README, \"What's a ROM?\").",
                 rejectedName, rejectedWhy, g_region.cartLabel);
    } else if (misnamed[0] != '\0') {
        // An image that would do, under a name this build does not look for.
        sysLogPrintf(LOG_ERROR,
                     "romdataInit: no ROM found (tried %s|%s in data/ and exe dir); %s is a %s ROM",
                     g_region.romNames[0], g_region.romNames[1], misnamed, g_region.cartLabel);
        snprintf(s_userError, sizeof s_userError,
                 "%s is a %s ROM, but it is named for another version of the game.\n\nThis %s build looks "
                 "for its ROM as %s (or %s): rename the file to %s, then start the game again.",
                 misnamed, g_region.cartLabel, g_region.cartLabel, g_region.romNames[0], g_region.romNames[1],
                 g_region.romNames[0]);
    } else {
        sysLogPrintf(LOG_ERROR, "romdataInit: no ROM found (tried %s|%s in data/ and exe dir)",
                     g_region.romNames[0], g_region.romNames[1]);
        snprintf(s_userError, sizeof s_userError,
                 "No Quillfern Vex ROM was found.\n\nCopy your %s ROM into the game's data folder, named "
                 "exactly\ndata/%s\nthen start the game again (see the README, \"What's a ROM?\").",
                 g_region.cartLabel, g_region.romNames[0]);
    }
    return -1;
}

} // namespace

int romdataInit(void) {
    romfixupsInitBase();
    s_userError[0] = '\0';
    if (s_mapped) {
        return 0;
    }

    char rejectedName[64] = "";
    char rejectedWhy[160] = "";
    const CartRegion* other = nullptr;
    for (const char* name : g_region.romNames) {
        const int fd = openFirstRoot(name);
        if (fd < 0) {
            continue;
        }
        Image img;
        const bool read = readImage(fd, name, img);
        close(fd);
        if (!read) {
            continue;
        }
        char why[128];
        romdataCheckImage(img.data.get(), img.size, why, sizeof why);
        if (why[0] == '\0') {
            return mapImage(name, img);
        }
        sysLogPrintf(LOG_WARNING, "romdataInit: %s rejected: %s", name, why);
        if (rejectedName[0] == '\0') {
            snprintf(rejectedName, sizeof rejectedName, "%s", name);
            snprintf(rejectedWhy, sizeof rejectedWhy, "%s", why);
        }
        if (!other && img.size >= kHeaderSize) {
            other = otherRegionOf(img.data.get());
        }
    }

    char misnamed[kPathMax] = "";
    if (!other) {
        other = scanAllRegions(misnamed, sizeof misnamed);
    }
    char missingName[201] = "";
    if (other && other->exeSuffix) {
        relaunch(*other, missingName, sizeof missingName);
    }
    return finalFailure(missingName, other, rejectedName, rejectedWhy, misnamed);
}

const char* romdataUserError(void) {
    return s_userError;
}

u32 romdataGetRomSize(void) {
    return s_romSize;
}

const u8* romdataGetRom(void) {
    return s_mapped ? reinterpret_cast<const u8*>(static_cast<uintptr_t>(ROMDATA_CART_BASE)) : nullptr;
}

int romdataCartAddrValid(u32 addr, u32 size) {
    if (!s_mapped || s_romSize == 0 || addr < ROMDATA_CART_BASE) {
        return 0;
    }
    // 64-bit sums: a range that wraps past 4 GiB is not inside the window.
    const u64 end = static_cast<u64>(addr) + size - ROMDATA_CART_BASE;
    const u64 limit =
        static_cast<u64>(s_romSize) + s_modelSidecarLoaded + s_stageSidecarLoaded + rommodCartExtent();
    return end <= limit ? 1 : 0;
}

int portAddrIsMapped(const void* p) {
    if (dramIsConsolePtr(p)) {
        return 1;
    }
    if (!s_mapped) {
        return 0;
    }
    const auto a = reinterpret_cast<uintptr_t>(p);
    const u64 end =
        static_cast<u64>(ROMDATA_CART_BASE) + s_romSize + s_modelSidecarLoaded + s_stageSidecarLoaded;
    return a >= ROMDATA_CART_BASE && a < end ? 1 : 0;
}

int romdataResolveBasePath(char* out, size_t n) {
    if (!out || n == 0) {
        return 0;
    }
    for (const char* name : g_region.romNames) {
        for (const char* root : kRoots) {
            char rooted[kPathMax];
            snprintf(rooted, sizeof rooted, "%s%s", root, name);
            struct stat st;
            if (stat(sysResolvePath(rooted), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            if (snprintf(out, n, "%s", rooted) >= static_cast<int>(n)) {
                out[0] = '\0';
                return 0;
            }
            return 1;
        }
    }
    out[0] = '\0';
    return 0;
}

void romdataDestroy(void) {
    if (s_mapped) {
        munmap(reinterpret_cast<void*>(static_cast<uintptr_t>(ROMDATA_CART_BASE)), s_windowLen);
    }
    s_mapped = false;
    s_romSize = 0;
    s_windowLen = 0;
    s_modelSidecarLoaded = 0;
    s_stageSidecarLoaded = 0;
}

void romdataSetExePathForTest(const char* path) {
    snprintf(s_exePathOverride, sizeof s_exePathOverride, "%s", path ? path : "");
}
