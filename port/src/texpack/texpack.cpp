// Texture packs: the pack index, the address registry, the decode cache and host images.
#include "texpack/texpack.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/system.h"
#include "game/stage/lv.h"
#include "texpack/pngread.h"

namespace {

namespace fs = std::filesystem;

// The stage field doubles as a namespace: -1 holds files at the pack root, 0 to 255 holds
// per-stage folders and -1000 holds fingerprint files. findFile is asked only for -1 or a stage of
// 0 and up, so a fingerprint file can't be returned for a texture number.
constexpr int kStageRoot = -1;
constexpr int kStageFp = -1000;
constexpr int kNoStage = -2; // the no-replacement flags hold for no stage yet
// The fp folder itself counts as depth 1, so images are found up to four folders below it.
constexpr int kFpDepth = 5;

// One slot of an open-addressed table. Entries are never removed singly, so a probe may stop at
// the first key of 0.
struct RegEntry {
    u64 key; // lowered address; 0 = free
    int texnum;
};

// px is borrowed from whoever called texpackHostAdd and is not freed here. The buffer has to
// outlive its entry, which lasts until texpackHostReset.
struct HostImage {
    const u8* px;
    int w, h, opaque;
};

// Not recursive: the helpers in this namespace expect it to be held already, and public functions
// that take it must not be called with it held.
std::mutex g_lock;

bool g_enabled = false;
// Sorted by (stage, texnum) once texpackInit is done and not resized until the next texpackInit.
// The indices in g_fpidx and the pointers from texpackFetch depend on that.
std::vector<texpack_file> g_files;
int g_nfiles = 0;
int g_noverrides = 0;
std::vector<texpack_fpidx> g_fpidx;
int g_nfp = 0;
// Textures that keep their original image, indexed by texture number. The flags belong to
// g_cur_stage and resolveFile clears them when the stage differs.
bool g_vanilla[TEXPACK_MAX_TEXNUM + 1];
int g_cur_stage = kNoStage;
// Sum of the bytes fields of files whose px is set. Decoding and eviction must both keep it in
// step, because the eviction loop trusts it.
u64 g_cache_bytes = 0;
u64 g_use_clock = 0;
int g_maxdim = 2048;
int g_cur_texnum = -1;

RegEntry g_reg[TEXPACK_REG_SLOTS];
bool g_regFullLogged = false;
HostImage g_host[TEXPACK_MAX_HOST];
int g_nhost = 0;

TexpackStats g_stats;

// Maps the range 0x80000000 to 0x80FFFFFF down by 0x10000000, so 0x80012340 and 0x70012340 give
// the same registry key. Other addresses pass unchanged. Registering and looking up must both go
// through this, or the keys would not match.
u64 lowered(const void* p) {
    u64 a = reinterpret_cast<uintptr_t>(p);
    if (a >= 0x80000000ull && a <= 0x80FFFFFFull) {
        a -= 0x10000000ull;
    }
    return a;
}

// Drops the low four bits and folds higher ones in; the mask works as a modulo because the slot
// count is a power of two. For 0x70012340, 0x7001234 ^ 0x700 = 0x7001534, which masks to slot
// 0x1534. Addresses within the same 16 bytes start at the same slot and are told apart by the full
// key.
u32 regSlot(u64 a) {
    return static_cast<u32>((a >> 4) ^ (a >> 20)) & (TEXPACK_REG_SLOTS - 1);
}

bool endsWithPng(const char* name) {
    const size_t n = strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".png") == 0;
}

// "217.png", "0217.PNG": the number, or -1.
int numberedName(const char* name) {
    const char* dot = strchr(name, '.');
    // strchr finds the first dot, so everything from there on must be the extension: "217.old.png"
    // is refused, and so is ".png" with no digits.
    if (dot == nullptr || dot == name || strcasecmp(dot, ".png") != 0) {
        return -1;
    }
    long v = 0;
    for (const char* p = name; p < dot; p++) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
        v = v * 10 + (*p - '0');
        // Checked after each digit, so a long run of digits is refused before v can overflow,
        // while leading zeros may be of any number.
        if (v > TEXPACK_MAX_TEXNUM) {
            return -1;
        }
    }
    return static_cast<int>(v);
}

// A per-stage folder: one to three digits, 0 to 255.
int stageFolder(const char* name) {
    const size_t n = strlen(name);
    if (n < 1 || n > 3) {
        return -1;
    }
    int v = 0;
    for (size_t i = 0; i < n; i++) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        v = v * 10 + (name[i] - '0');
    }
    return v <= 255 ? v : -1;
}

// Reads hex digits and leaves p on the first character that is not one. Returns false when there
// were none. Longer numbers keep their last eight digits, since the mask drops the higher bits.
bool parseHex(const char*& p, u32* out) {
    u64 v = 0;
    const char* s = p;
    while (isxdigit(static_cast<unsigned char>(*p))) {
        v = (v << 4) |
            static_cast<u64>(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
        v &= 0xFFFFFFFFull;
        p++;
    }
    *out = static_cast<u32>(v);
    return p != s;
}

// Decimal counterpart of parseHex, except that a number too large for 32 bits sticks at 0xFFFFFFFF
// instead of wrapping.
bool parseDec(const char*& p, u32* out) {
    u64 v = 0;
    const char* s = p;
    while (*p >= '0' && *p <= '9') {
        v = std::min<u64>(v * 10 + static_cast<u64>(*p - '0'), 0xFFFFFFFFull);
        p++;
    }
    *out = static_cast<u32>(v);
    return p != s;
}

// "quillfern#CRC#fmt#siz[#pal]....png".
bool fingerprintName(const char* name, u64* key, u32* pal) {
    if (!endsWithPng(name) || strncasecmp(name, "quillfern#", 10) != 0) {
        return false;
    }
    const char* p = name + 10;
    u32 crc = 0, fmt = 0, siz = 0, pl = 0;
    // The order of the tests matters: each parse moves p to the character that should be the
    // separator, and the short-circuit stops before reading past a name that ends early.
    if (!parseHex(p, &crc) || *p++ != '#' || !parseDec(p, &fmt) || *p++ != '#' || !parseDec(p, &siz)) {
        return false;
    }
    // The palette part is optional. When no hex digits follow the '#', pal stays 0, which the
    // lookup treats as a file for whatever palette is asked for. Text after the parsed fields is
    // ignored.
    if (*p == '#') {
        const char* q = p + 1;
        if (parseHex(q, &pl)) {
            p = q;
        } else {
            pl = 0;
        }
    }
    *key = static_cast<u64>(crc) << 8 | (fmt & 0xF) << 4 | (siz & 0xF);
    *pal = pl;
    return true;
}

// The entries of a folder in name order, so that "first in scan order" does not depend on the
// file system.
std::vector<fs::directory_entry> listFolder(const fs::path& dir) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return out;
    }
    for (const fs::directory_entry& e : it) {
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    return out;
}

// Appends an index entry with no pixels yet. False means only that memory ran out, which makes the
// scans stop; a path of 512 bytes or more returns true so that the scan goes on without it.
bool addFile(int stage, int texnum, const std::string& path, u64 fpkey = 0, u32 fppal = 0) {
    if (path.size() >= sizeof(texpack_file::path)) {
        return true; // a path that cannot be stored is skipped
    }
    texpack_file f{};
    f.stage = stage;
    f.texnum = texnum;
    std::memcpy(f.path, path.c_str(), path.size() + 1);
    f.fpkey = fpkey;
    f.fppal = fppal;
    try {
        if (g_files.size() == g_files.capacity()) {
            g_files.reserve(g_files.empty() ? 1024 : g_files.size() * 2);
        }
        g_files.push_back(f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Indexes the numbered images directly inside dir under the given stage. Subfolders and other
// names are passed over; false comes only from addFile running out of memory.
bool scanNumbered(const fs::path& dir, int stage) {
    for (const fs::directory_entry& e : listFolder(dir)) {
        std::error_code ec;
        if (!e.is_regular_file(ec)) {
            continue;
        }
        const std::string name = e.path().filename().string();
        const int n = numberedName(name.c_str());
        if (n >= 0 && !addFile(stage, n, e.path().string())) {
            return false;
        }
    }
    return true;
}

// Walks the folder tree depth first and indexes the names fingerprintName accepts. Names starting
// with a dot are skipped, folders included.
bool scanFp(const fs::path& dir, int depth) {
    for (const fs::directory_entry& e : listFolder(dir)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.') {
            continue;
        }
        if (endsWithPng(name.c_str())) {
            u64 key = 0;
            u32 pal = 0;
            // The current length of g_files serves as texnum, which is different for each stored
            // fingerprint file. The duplicate pass in texpackInit therefore never merges two of
            // them, and sorting by texnum keeps them in scan order.
            if (fingerprintName(name.c_str(), &key, &pal) &&
                !addFile(kStageFp, static_cast<int>(g_files.size()), e.path().string(), key, pal)) {
                return false;
            }
            continue;
        }
        std::error_code ec;
        if (depth < kFpDepth && e.is_directory(ec) && !scanFp(e.path(), depth + 1)) {
            return false;
        }
    }
    return true;
}

// Leaves the bytes fields and g_cache_bytes alone, so the caller has to reset the total or drop
// the entries, as texpackInit does.
void freePixels() {
    for (texpack_file& f : g_files) {
        free(f.px);
        f.px = nullptr;
    }
}

// Position in g_files of (stage, texnum), or -1.
int findFile(int stage, int texnum) {
    // Binary search with the same (stage, texnum) order as the sort in texpackInit; changing one
    // without the other would make files unfindable.
    auto it = std::lower_bound(g_files.begin(), g_files.begin() + g_nfiles, std::make_pair(stage, texnum),
                               [](const texpack_file& f, const std::pair<int, int>& k) {
                                   return f.stage != k.first ? f.stage < k.first : f.texnum < k.second;
                               });
    if (it != g_files.begin() + g_nfiles && it->stage == stage && it->texnum == texnum) {
        return static_cast<int>(it - g_files.begin());
    }
    return -1;
}

// The file of a texture number under the current stage, or -1. Keeps the no-replacement
// flags for the stage being loaded.
int resolveFile(int texnum) {
    if (!g_enabled || texnum < 0 || texnum > TEXPACK_MAX_TEXNUM) {
        return -1;
    }
    // The game's stage matters only when the pack has per-stage files. Without them the stage
    // reads as -1 throughout, so the flags in g_vanilla are not cleared when the game changes
    // stage.
    const int stage = g_noverrides > 0 ? lvlGetCurrentStageToLoad() : -1;
    if (stage != g_cur_stage) {
        std::memset(g_vanilla, 0, sizeof(g_vanilla));
        g_cur_stage = stage;
    }
    if (g_vanilla[texnum]) {
        return -1;
    }
    int fi = -1;
    // A per-stage file wins over the root file of the same number; the root file serves the stages
    // that have none.
    if (g_noverrides > 0 && stage >= 0) {
        fi = findFile(stage, texnum);
    }
    if (fi < 0) {
        fi = findFile(kStageRoot, texnum);
    }
    return fi;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Halves an image with a 2 × 2 box weighted by alpha. Returns the new pixels (old ones freed)
// or null when no memory.
u8* halve(u8* px, int* w, int* h) {
    const int sw = *w, sh = *h;
    const int dw = sw > 1 ? sw / 2 : 1, dh = sh > 1 ? sh / 2 : 1;
    u8* out = static_cast<u8*>(malloc(static_cast<size_t>(dw) * dh * 4));
    if (out == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < dh; y++) {
        const int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
        for (int x = 0; x < dw; x++) {
            const int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
            const u8* s[4] = {
                px + (static_cast<size_t>(y0) * sw + x0) * 4, px + (static_cast<size_t>(y0) * sw + x1) * 4,
                px + (static_cast<size_t>(y1) * sw + x0) * 4, px + (static_cast<size_t>(y1) * sw + x1) * 4};
            // Weighting by alpha keeps the hidden colour of transparent pixels from bleeding into
            // edges. One red pixel at alpha 255 beside three transparent black ones gives red 255
            // with alpha (255 + 2) / 4 = 64, where a plain mean would darken the red to 64.
            const u32 S = u32{s[0][3]} + s[1][3] + s[2][3] + s[3][3];
            u8* d = out + (static_cast<size_t>(y) * dw + x) * 4;
            for (int c = 0; c < 3; c++) {
                if (S > 0) {
                    const u32 sum = u32{s[0][c]} * s[0][3] + u32{s[1][c]} * s[1][3] + u32{s[2][c]} * s[2][3] +
                                    u32{s[3][c]} * s[3][3];
                    d[c] = static_cast<u8>((sum + S / 2) / S);
                } else {
                    // With all four pixels transparent the weights sum to 0, so a plain rounded
                    // mean avoids dividing by zero.
                    d[c] = static_cast<u8>((u32{s[0][c]} + s[1][c] + s[2][c] + s[3][c] + 2) / 4);
                }
            }
            d[3] = static_cast<u8>((S + 2) / 4);
        }
    }
    free(px);
    *w = dw, *h = dh;
    return out;
}

int allOpaque(const u8* px, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (px[i * 4 + 3] != 255) {
            return 0;
        }
    }
    return 1;
}

// Decodes a file on first use (g_lock held).
texpack_file* texpackFetch(int fi) {
    texpack_file& f = g_files[static_cast<size_t>(fi)];
    if (f.px != nullptr) {
        f.used = ++g_use_clock;
        return &f;
    }
    const auto t0 = std::chrono::steady_clock::now();
    s32 w = 0, h = 0;
    u8* px = pngRead(f.path, &w, &h);
    if (px == nullptr) {
        return nullptr;
    }
    const int ow = w, oh = h;
    // Halves until both sides fit the cap: with 2048, an image of 5000x3000 passes through
    // 2500x1500 and ends at 1250x750. A cap of 0 turns this off.
    while (g_maxdim > 0 && (w > g_maxdim || h > g_maxdim)) {
        u8* half = halve(px, &w, &h);
        if (half == nullptr) {
            free(px);
            return nullptr;
        }
        px = half;
    }
    f.px = px;
    f.w = w, f.h = h;
    f.opaque = allOpaque(px, static_cast<size_t>(w) * h);
    f.bytes = static_cast<u64>(w) * h * 4;
    f.used = ++g_use_clock;
    g_cache_bytes += f.bytes;
    // Evicts the least recently used images until the total fits the budget. The file just decoded
    // is exempt because its pointer is about to be returned, so one image above the budget stays
    // resident on its own.
    while (g_cache_bytes > TEXPACK_BUDGET_BYTES) {
        texpack_file* oldest = nullptr;
        for (texpack_file& o : g_files) {
            if (&o != &f && o.px != nullptr && (oldest == nullptr || o.used < oldest->used)) {
                oldest = &o;
            }
        }
        if (oldest == nullptr) {
            break;
        }
        free(oldest->px);
        oldest->px = nullptr;
        g_cache_bytes -= oldest->bytes;
        oldest->bytes = 0;
        g_stats.evictions++;
    }
    const double ms = msSince(t0);
    g_stats.decodes++;
    g_stats.total_ms += ms;
    g_stats.frame_ms += ms;
    g_stats.worst_file_ms = std::max(g_stats.worst_file_ms, ms);
    g_stats.worst_frame_ms = std::max(g_stats.worst_frame_ms, g_stats.frame_ms);
    // Logs the first decode, then each sixteenth, plus those of 5 ms or more, so slow files show
    // up without a line for each image.
    if (g_stats.decodes == 1 || g_stats.decodes % 16 == 0 || ms >= 5.0) {
        sysLogPrintf(LOG_INFO,
                     "texpack: decoded %s (%dx%d -> %dx%d) in %.1f ms; %u decodes, %.1f ms total, worst file "
                     "%.1f ms, worst frame %.1f ms, %u evictions, %.0f MiB resident",
                     f.path, ow, oh, w, h, ms, g_stats.decodes, g_stats.total_ms, g_stats.worst_file_ms,
                     g_stats.worst_frame_ms, g_stats.evictions,
                     static_cast<double>(g_cache_bytes) / 1048576.0);
    }
    return &f;
}

const char* plural(int n) {
    return n == 1 ? "" : "s";
}

// Unset or empty gives 2048. Zero, negative numbers and text without leading digits give 0,
// meaning no cap; huge values are held to 1 << 30.
int maxDimFromEnv() {
    const char* v = getenv("QF_TEXPACK_MAXDIM");
    if (v == nullptr || *v == '\0') {
        return 2048;
    }
    const long n = strtol(v, nullptr, 10);
    return n < 0 ? 0 : static_cast<int>(std::min<long>(n, 1 << 30));
}

bool texnumDumpOn() {
    static const bool on = [] {
        const char* v = getenv("QF_TEXNUMDUMP");
        return v != nullptr && *v != '\0';
    }();
    return on;
}

} // namespace

void texpackInit(const char* packName) {
    std::lock_guard<std::mutex> lk(g_lock);
    // Switched off and emptied before the name is checked, so each early return below leaves no
    // pack active, and texpackSetActive can't turn one on because g_nfiles is 0.
    g_enabled = false;
    freePixels();
    g_files.clear();
    g_fpidx.clear();
    g_nfiles = g_noverrides = g_nfp = 0;
    // Has to follow freePixels, since the old total would otherwise count against the new pack and
    // cause early evictions.
    g_cache_bytes = 0;
    if (packName == nullptr || packName[0] == '\0') {
        sysLogPrintf(LOG_INFO, "texpack: no pack selected (Video.TexturePack empty)");
        return;
    }
    if (strlen(packName) > 64) {
        sysLogPrintf(LOG_WARNING, "texpack: pack name too long; ignored");
        return;
    }
    // The name is pasted into two relative paths, so separators, colons and ".." are refused to
    // keep the result under mods or data/texpacks.
    if (strpbrk(packName, "/:\\") != nullptr) {
        sysLogPrintf(LOG_WARNING, "texpack: pack name '%s' contains a path separator; ignored", packName);
        return;
    }
    if (strstr(packName, "..") != nullptr) {
        sysLogPrintf(LOG_WARNING, "texpack: pack name '%s' is not allowed; ignored", packName);
        return;
    }
    std::string root = std::string("mods/") + packName + "/textures";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        // The mods folder is tried first; data/texpacks is used only when that one does not exist.
        root = std::string("data/texpacks/") + packName;
        if (!fs::is_directory(root, ec)) {
            sysLogPrintf(LOG_WARNING,
                         "texpack: no 'mods/%s/textures' or 'data/texpacks/%s' directory; no replacements",
                         packName, packName);
            return;
        }
    }
    sysLogPrintf(LOG_INFO, "texpack: using '%s'", root.c_str());

    // When ok turns false for lack of memory the scanning stops, but the files found so far are
    // still indexed and used.
    bool ok = scanNumbered(root, kStageRoot);
    for (const fs::directory_entry& e : listFolder(root)) {
        if (!ok) {
            break;
        }
        const int stage = stageFolder(e.path().filename().string().c_str());
        std::error_code ec2;
        if (stage >= 0 && e.is_directory(ec2)) {
            const size_t before = g_files.size();
            ok = scanNumbered(e.path(), stage);
            // Counts files before duplicates are removed; the loop that drops them takes each
            // dropped one off again.
            g_noverrides += static_cast<int>(g_files.size() - before);
        }
    }
    if (ok && fs::is_directory(fs::path(root) / "fp", ec)) {
        scanFp(fs::path(root) / "fp", 1);
    }
    if (g_files.empty()) {
        sysLogPrintf(LOG_WARNING, "texpack: pack '%s' has no <texture-number>.png files; no replacements",
                     packName);
        return;
    }

    // Stable: equal (stage, number) keep scan order, so the first found is kept.
    std::stable_sort(g_files.begin(), g_files.end(), [](const texpack_file& a, const texpack_file& b) {
        return a.stage != b.stage ? a.stage < b.stage : a.texnum < b.texnum;
    });
    int warnings = 0;
    std::vector<texpack_file> kept;
    kept.reserve(g_files.size());
    for (const texpack_file& f : g_files) {
        if (!kept.empty() && kept.back().stage == f.stage && kept.back().texnum == f.texnum) {
            // Only the first eight duplicates are logged, but all of them are dropped.
            if (warnings++ < 8) {
                sysLogPrintf(LOG_WARNING,
                             "texpack: duplicate file for texture %d (stage %d) in '%s'; first wins",
                             f.texnum, f.stage, root.c_str());
            }
            if (f.stage >= 0) {
                g_noverrides--;
            }
            continue;
        }
        kept.push_back(f);
    }
    g_files.swap(kept);
    g_nfiles = static_cast<int>(g_files.size());

    // Indices are taken only now, after sorting and dropping duplicates, because both move the
    // entries.
    for (int i = 0; i < g_nfiles; i++) {
        if (g_files[static_cast<size_t>(i)].stage == kStageFp) {
            g_fpidx.push_back(
                {g_files[static_cast<size_t>(i)].fpkey, g_files[static_cast<size_t>(i)].fppal, i});
        }
    }
    // Including fi in the order puts the earliest scanned file first among equal (key, pal) pairs,
    // and std::unique keeps the first of each run. Sorting by key also serves the binary search in
    // texpackFpReplacementPal.
    std::sort(g_fpidx.begin(), g_fpidx.end(), [](const texpack_fpidx& a, const texpack_fpidx& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        return a.pal != b.pal ? a.pal < b.pal : a.fi < b.fi;
    });
    g_fpidx.erase(std::unique(g_fpidx.begin(), g_fpidx.end(),
                              [](const texpack_fpidx& a, const texpack_fpidx& b) {
                                  return a.key == b.key && a.pal == b.pal;
                              }),
                  g_fpidx.end());
    g_nfp = static_cast<int>(g_fpidx.size());

    std::memset(g_vanilla, 0, sizeof(g_vanilla));
    // Matches no stage that resolveFile computes for the root or a stage folder, so the first
    // lookup clears the flags and adopts the stage.
    g_cur_stage = kNoStage;
    g_cache_bytes = 0;
    g_use_clock = 0;
    g_maxdim = maxDimFromEnv();
    g_enabled = true;
    const int replacements = g_nfiles - g_nfp;
    sysLogPrintf(
        LOG_INFO,
        "texpack: pack '%s' selected (%d replacement%s under %s, %d per-level override%s, %d fingerprint "
        "key%s, decode cap %d)",
        packName, replacements, plural(replacements), root.c_str(), g_noverrides, plural(g_noverrides), g_nfp,
        plural(g_nfp), g_maxdim);
}

// Switching off keeps the index and the decoded pixels, so switching back on needs no new scan.
void texpackSetActive(int on) {
    std::lock_guard<std::mutex> lk(g_lock);
    g_enabled = on != 0 && g_nfiles > 0;
}

int texpackEnabled(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_enabled ? 1 : 0;
}

int texpackFpCount(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_enabled ? g_nfp : 0;
}

// Registering an address again overwrites its number, which matters when memory is reused for
// another texture.
void texpackRegister(const void* data, int texnum) {
    if (data == nullptr) {
        return;
    }
    const u64 a = lowered(data);
    {
        std::lock_guard<std::mutex> lk(g_lock);
        u32 slot = regSlot(a);
        bool stored = false;
        for (u32 probes = 0; probes < TEXPACK_REG_SLOTS;
             probes++, slot = (slot + 1) & (TEXPACK_REG_SLOTS - 1)) {
            // Linear probing: the slot is taken if it already holds this address or is free. A
            // non-null address never lowers to 0, so 0 can stand for free. In a full table,
            // addresses already present can still be updated.
            if (g_reg[slot].key == a || g_reg[slot].key == 0) {
                g_reg[slot] = {a, texnum};
                stored = true;
                break;
            }
        }
        // Warns once until texpackRegistryReset, as a full table would otherwise log on each new
        // texture.
        if (!stored && !g_regFullLogged) {
            g_regFullLogged = true;
            sysLogPrintf(LOG_WARNING,
                         "texpack: address registry full (%u entries); texture %d at %p not recorded",
                         TEXPACK_REG_SLOTS, texnum, data);
        }
    }
    if (texnumDumpOn()) {
        mkdir("texdump", 0755);
        if (FILE* f = fopen("texdump/texnumd.log", "a")) {
            fprintf(f, "%08lx  tn=%d\n", static_cast<unsigned long>(a), texnum);
            fclose(f);
        }
    }
}

int texpackTexNumFor(const void* addr) {
    if (addr == nullptr) {
        return -1;
    }
    const u64 a = lowered(addr);
    std::lock_guard<std::mutex> lk(g_lock);
    u32 slot = regSlot(a);
    for (u32 probes = 0; probes < TEXPACK_REG_SLOTS; probes++, slot = (slot + 1) & (TEXPACK_REG_SLOTS - 1)) {
        if (g_reg[slot].key == a) {
            return g_reg[slot].texnum;
        }
        // An address is stored in the first free slot on its probe path, so reaching a free slot
        // proves it is absent.
        if (g_reg[slot].key == 0) {
            break;
        }
    }
    return -1;
}

void texpackBeginImport(const void* addr) {
    // An unregistered address stores -1, so the number of the previous import does not linger. The
    // lookup takes g_lock itself.
    g_cur_texnum = texpackTexNumFor(addr);
}

int texpackCurrentTexNum(void) {
    return g_cur_texnum;
}

void texpackMarkVanilla(int texnum) {
    if (texnum >= 0 && texnum <= TEXPACK_MAX_TEXNUM) {
        std::lock_guard<std::mutex> lk(g_lock);
        g_vanilla[texnum] = true;
    }
}

// Answers from the index without decoding, so a file that later fails to decode still reports 1
// here while texpackReplacement returns null.
int texpackLookup(int texnum, uint32_t* outSrcTag) {
    if (outSrcTag != nullptr) {
        *outSrcTag = 0;
    }
    std::lock_guard<std::mutex> lk(g_lock);
    // Numbers from TEXPACK_HOST_BASE up are host images. They are handled before resolveFile and
    // so work even with no pack enabled.
    if (texnum >= TEXPACK_HOST_BASE) {
        const int i = texnum - TEXPACK_HOST_BASE;
        return i < g_nhost && g_host[i].px != nullptr ? 1 : 0;
    }
    const int fi = resolveFile(texnum);
    if (fi < 0) {
        return 0;
    }
    if (outSrcTag != nullptr) {
        *outSrcTag = static_cast<uint32_t>(g_files[static_cast<size_t>(fi)].stage + 1);
    }
    return 1;
}

const uint8_t* texpackReplacement(int texnum, int* outWidth, int* outHeight, int* outOpaque,
                                  uint32_t* outSrcTag) {
    // Null outputs are redirected to a throwaway variable that several of them may share, so these
    // references are only written and never read back.
    int dummy = 0;
    uint32_t dtag = 0;
    int& w = outWidth ? *outWidth : dummy;
    int& h = outHeight ? *outHeight : dummy;
    int& o = outOpaque ? *outOpaque : dummy;
    uint32_t& tag = outSrcTag ? *outSrcTag : dtag;
    w = h = o = 0;
    tag = 0;
    std::lock_guard<std::mutex> lk(g_lock);
    if (texnum >= TEXPACK_HOST_BASE) {
        const int i = texnum - TEXPACK_HOST_BASE;
        if (i >= g_nhost || g_host[i].px == nullptr) {
            return nullptr;
        }
        w = g_host[i].w, h = g_host[i].h, o = g_host[i].opaque;
        return g_host[i].px;
    }
    const int fi = resolveFile(texnum);
    if (fi < 0) {
        return nullptr;
    }
    texpack_file* f = texpackFetch(fi);
    if (f == nullptr) {
        return nullptr;
    }
    w = f->w, h = f->h, o = f->opaque;
    // Adding 1 makes the tag fit an unsigned value: root is 0 and stage 5 is 6. It lets a caller
    // tell apart images of the same number from different folders.
    tag = static_cast<uint32_t>(f->stage + 1);
    return f->px;
}

const uint8_t* texpackFpReplacementPal(uint32_t crc, int fmt, int siz, uint32_t pal, int* outWidth,
                                       int* outHeight, int* outOpaque) {
    int dummy = 0;
    int& w = outWidth ? *outWidth : dummy;
    int& h = outHeight ? *outHeight : dummy;
    int& o = outOpaque ? *outOpaque : dummy;
    w = h = o = 0;
    std::lock_guard<std::mutex> lk(g_lock);
    if (!g_enabled || g_nfp == 0) {
        return nullptr;
    }
    // Must pack the fields as fingerprintName does. CRC 0x12345678 with fmt 2 and siz 1 gives
    // 0x1234567821.
    const u64 key =
        static_cast<u64>(crc) << 8 | static_cast<u64>(fmt & 0xF) << 4 | static_cast<u64>(siz & 0xF);
    auto it = std::lower_bound(g_fpidx.begin(), g_fpidx.end(), key,
                               [](const texpack_fpidx& e, u64 k) { return e.key < k; });
    int exact = -1, fallback = -1;
    // Walks the entries that share the key. An exact palette match wins; otherwise a file indexed
    // with palette 0 is used. Asking with pal 0 finds only palette 0 files.
    for (; it != g_fpidx.end() && it->key == key; ++it) {
        if (it->pal == pal) {
            exact = it->fi;
            break;
        }
        if (it->pal == 0 && fallback < 0) {
            fallback = it->fi;
        }
    }
    const int fi = exact >= 0 ? exact : fallback;
    if (fi < 0) {
        return nullptr;
    }
    texpack_file* f = texpackFetch(fi);
    if (f == nullptr) {
        return nullptr;
    }
    w = f->w, h = f->h, o = f->opaque;
    return f->px;
}

const uint8_t* texpackFpReplacement(uint32_t crc, int fmt, int siz, int* outWidth, int* outHeight,
                                    int* outOpaque) {
    return texpackFpReplacementPal(crc, fmt, siz, 0, outWidth, outHeight, outOpaque);
}

namespace {
// Glide picks how the four bytes of a word are gathered; the mixing is shared. Rows are read from
// the first one on while y counts down from height - 1. Null input, no rows or fewer than 4 bytes
// per row give 0.
template <bool Glide>
uint32_t riceCrc(const uint8_t* src, uint32_t bpl, uint32_t height, uint32_t rowstride) {
    if (src == nullptr || bpl < 4 || height == 0) {
        return 0;
    }
    uint32_t crc = 0;
    const uint8_t* row = src;
    for (int64_t y = static_cast<int64_t>(height) - 1; y >= 0; y--, row += rowstride) {
        uint32_t w = 0;
        int64_t lastX = 0;
        // Goes from the end of the row towards its start, 4 bytes at a time. For bpl 10, x is 6
        // then 2, so bytes 0 and 1 are not hashed. The signed 64-bit counter lets x fall below
        // zero to end the loop.
        for (int64_t x = static_cast<int64_t>(bpl) - 4; x >= static_cast<int64_t>(bpl & 3); x -= 4) {
            if constexpr (Glide) {
                w = 0;
                for (int k = 0; k < 4; k++) {
                    // XOR with 3 reverses the byte order within each aligned word, so a
                    // word-swapped image gives the same words as the plain form on the unswapped
                    // one.
                    w = w << 8 | row[(x + k) ^ 3];
                }
            } else {
                w = static_cast<uint32_t>(row[x]) << 24 | static_cast<uint32_t>(row[x + 1]) << 16 |
                    static_cast<uint32_t>(row[x + 2]) << 8 | row[x + 3];
            }
            // Rotates the sum left by 4 bits and adds the word mixed with its offset, so the same
            // words in another order generally give another result.
            crc = ((crc << 4) | (crc >> 28)) + (w ^ static_cast<uint32_t>(x));
            lastX = x;
        }
        // Closes the row by mixing its last word and offset with the row counter, which ties the
        // sum to the row's position.
        crc += (w ^ static_cast<uint32_t>(lastX)) ^ static_cast<uint32_t>(y);
    }
    return crc;
}
} // namespace

uint32_t texpackRiceCrc(const uint8_t* src, uint32_t bpl, uint32_t height, uint32_t rowstride) {
    return riceCrc<false>(src, bpl, height, rowstride);
}

uint32_t texpackRiceCrcGlide(const uint8_t* src, uint32_t bpl, uint32_t height, uint32_t rowstride) {
    return riceCrc<true>(src, bpl, height, rowstride);
}

int texpackHostAdd(const uint8_t* rgba, int w, int h) {
    if (rgba == nullptr || w <= 0 || h <= 0) {
        return -1;
    }
    // The pixel scan runs before the lock is taken, so a large image does not hold up other users
    // of the cache.
    const int opaque = allOpaque(rgba, static_cast<size_t>(w) * h);
    std::lock_guard<std::mutex> lk(g_lock);
    if (g_nhost >= TEXPACK_MAX_HOST) {
        return -1;
    }
    g_host[g_nhost] = {rgba, w, h, opaque};
    return TEXPACK_HOST_BASE + g_nhost++;
}

// Numbers are handed out from the base again afterwards, so one kept from before the reset may
// come to mean a different image.
void texpackHostReset(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    std::memset(g_host, 0, sizeof(g_host));
    g_nhost = 0;
}

void texpackFrameStart(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    // Folded in before frame_ms is cleared, or the finished frame's time would be lost.
    g_stats.worst_frame_ms = std::max(g_stats.worst_frame_ms, g_stats.frame_ms);
    g_stats.frame_ms = 0;
}

TexpackStats texpackStats(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    TexpackStats s = g_stats;
    // Filled in on the copy, because g_stats does not track the resident size itself.
    s.resident_bytes = g_cache_bytes;
    return s;
}

void texpackRegistryReset(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    // All-zero entries are free slots, so clearing the memory empties the table.
    std::memset(g_reg, 0, sizeof(g_reg));
    g_regFullLogged = false;
}
