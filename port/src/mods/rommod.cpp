// The mod registry: the mods roots and the list of imported mods, the "Game.Mod" key, and the
// request that reads one named mod into the module state (manifest, stamp, packing, checks).
#include "mods/rommod.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/logtext.h"
#include "base/system.h"
#include "cart/romdata.h"
#include "cart/rzdecomp.h"
#include "fileentry.h"
#include "game/prop/prop_limits.h"
#include "mods/modname.h"
#include "mods/modvalidate.h"
#include "mods/rommod_apply.h"
#include "mods/rommod_state.h"
#include "mods/sha1.h"
#include "region.h"

// ---- state ---------------------------------------------------------------------------------
int s_active = 0;
// Filled before the checks run, so that refusal messages can name the mod; rommodActiveName gives
// it out only while s_active is set.
char s_name[64];
u32 s_baseRomSize = 0;
u8 s_baseSha1[20];
// While this is 0 the base ROM check refuses the mod, and its message falls back on the digits in
// s_baseSha1Text.
int s_baseSha1Have = 0;
char s_baseSha1Text[41];
char s_modRegion[32];
int s_importerVersion = 1;
// Tells a manifest that states a version from one that does not, which selects the refusal
// message.
int s_importerVersionHave = 0;
// The mod's packed files. The off of each s_files row is a position in here, so the rows and the
// image must be replaced together.
std::vector<u8> s_romImg;
// Before packing this bounds the texture band; packImage then overwrites it with the packed size.
u32 s_romSize = 0;
int s_romSizeHave = 0;
std::vector<rommodFileRow> s_files;
std::vector<rommodSideRow> s_sidecars;
// Bytes the sidecar rows need; 0 skips both the reading of the sidecar file and the checks of its
// rows.
u32 s_sideTotal = 0;
char s_sidePath[1024];
std::vector<u8> s_sideImg;
std::vector<rommodRedirect> s_redirects;
std::vector<u32> s_texWords;
int s_texCount = 0;
int s_texHave = 0;
// packImage turns the band offset into a position in s_romImg, so its meaning changes during a
// request.
u32 s_texBandOff = 0, s_texBandSize = 0, s_texReserve = 0;
char s_texBandFile[256];
rommodModelTable s_propTbl, s_chrTbl;
// -1 means no limit was given, and a successful request then uses 2048.
int s_propLimit = -1;
unsigned s_castBufReq = 0, s_itemBufReq = 0;
std::vector<rommodLevelRow> s_levels;
std::vector<std::array<double, ROMMOD_FOG_FIELDS>> s_fog;
int s_fogVanillaRows = 0;
int s_fogHave = 0;
std::vector<s32> s_bodies, s_maleHeads, s_femaleHeads;
std::vector<rommodMemRow> s_mem;
std::array<std::string, ROMMOD_SETUP_SLOTS> s_setupNames;
int s_setupCount = 0;
std::vector<rommodWeaponCfgRow> s_weaponCfg;
std::vector<rommodAmmoCfgRow> s_ammoCfg;
f32 s_rommodDamage = 1.0f;
s32 s_rommodAmmoPickup[ROMMOD_AMMO_TYPES];
char s_rommodAmmoPickupSet[ROMMOD_AMMO_TYPES];
int s_rommodUnlocksAll = 0;
int s_keysBeyondFiles = 0;

namespace {

char s_cfgMod[64];
char s_modList[kModListMax][64];
int s_modListN = 0;
int s_modListLeftOut = 0; // as last logged

constexpr u32 kInflateLimit = 0x100000;
constexpr u32 kBriefingMax = 0x200;

// The constructor of this one static object registers the key during static initialisation, so no
// start-up call is needed for it.
struct RommodConfigInit {
    RommodConfigInit() { configRegisterString("Game.Mod", s_cfgMod, sizeof s_cfgMod); }
} s_rommodConfigInit;

// rommodFindDataFile tries the same three places in this order, so a mod present in several roots
// is loaded from the first that has its manifest.
const char* const kRoots[] = {"$S/mods", "$E/mods", "./mods"};

// How a mod is imported again, for the messages that ask for it: the import runs for a
// source in the mods folder whose mod folder holds no finished import.
constexpr char kReimportHow[] =
    "delete the mod's folder in data/mods/ and start again with its patch, .z64 or archive there";

// stat follows links, and a folder counts as existing too.
bool fileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The build's region name, as mods are stamped with it.
const char* regionName() {
    return g_region.pal ? "pal-final" : "jpn-final";
}

// Gives "?" for a row outside the table or without a name, so callers can print or compare the
// result without a null test.
std::string fileTableName(int row) {
    if (row >= 0 && row < file_entry_max && file_resource_table[row].filename) {
        return file_resource_table[row].filename;
    }
    return "?";
}

// Accepts the prefix at the start of the whole name or after a slash, because callers pass both
// bare table names and manifest paths.
bool isBriefing(const std::string& name) {
    return name.rfind("Ubrief", 0) == 0 || name.find("/Ubrief") != std::string::npos;
}

// The mod folder: the text before the last ".import" component of the manifest path, less
// trailing separators; false when there is no such component.
bool modFolderOf(const char* manifest, std::string* out) {
    const size_t len = strlen(manifest);
    const char* const part = ".import";
    const size_t plen = strlen(part);
    long found = -1;
    for (size_t i = 0; i + plen <= len; i++) {
        // The tests on both sides demand a whole path component, so "my.import" and ".imports" do
        // not match. The loop runs on after a hit, so the last one wins:
        // "a/.import/b/.import/mod.json" gives "a/.import/b".
        const bool startOk = i == 0 || manifest[i - 1] == '/' || manifest[i - 1] == '\\';
        const bool endOk = i + plen == len || manifest[i + plen] == '/' || manifest[i + plen] == '\\';
        if (startOk && endOk && strncmp(manifest + i, part, plen) == 0) {
            found = static_cast<long>(i);
        }
    }
    if (found < 0) {
        return false;
    }
    std::string folder(manifest, static_cast<size_t>(found));
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    *out = folder;
    return true;
}

// Packs the file rows (and the band file) into one image, 16-byte aligned.
int packImage(const std::string& folder) {
    // Summed in 64 bits, so that the sizes cannot wrap round and slip under the limit test below.
    u64 at = 0;
    for (rommodFileRow& f : s_files) {
        // Rounds up to a multiple of 16: 33 becomes 48, while 32 stays 32.
        at = (at + 15) & ~u64{15};
        f.off = static_cast<unsigned>(at);
        at += f.size;
    }
    // A band that is unnamed, or that starts at or past s_romSize, is left out of the image
    // without refusing the mod.
    const bool band = s_texBandFile[0] != '\0' && s_texBandOff < s_romSize;
    u64 bandAt = 0;
    u64 bandLen = 0;
    if (band) {
        // Takes 32 bytes beyond the band, but not past s_romSize. With offset 0x900 and size 0x100
        // the length is 0x120; if s_romSize is 0xA10, only 0x110. The band file must have exactly
        // this length, or rommodReadExact refuses it.
        bandLen = std::min<u64>(static_cast<u64>(s_texBandSize) + 32, s_romSize - s_texBandOff);
        at = (at + 15) & ~u64{15};
        bandAt = at;
        at += bandLen;
    }
    // Tested before the allocation, so an oversized manifest is refused without claiming the
    // memory.
    if (at > ROMMOD_MAX_PACKED) {
        sysLogPrintf(LOG_ERROR, "rommod: mod '%s' refused: its files pack to %llu bytes (limit %u)", s_name,
                     static_cast<unsigned long long>(at), ROMMOD_MAX_PACKED);
        return 0;
    }
    // Zero filling gives the alignment gaps a fixed content, and the 16 extra bytes keep the
    // buffer from being empty even when nothing is packed.
    s_romImg.assign(static_cast<size_t>(at) + 16, 0);
    for (const rommodFileRow& f : s_files) {
        const std::string path = folder + "/" + f.file;
        if (!rommodReadExact(path.c_str(), s_romImg.data() + f.off, f.size)) {
            return 0;
        }
    }
    if (band) {
        const std::string path = folder + "/" + s_texBandFile;
        if (!rommodReadExact(path.c_str(), s_romImg.data() + bandAt, static_cast<u32>(bandLen))) {
            return 0;
        }
        // This and the new s_romSize replace the values bandLen was worked out from, so packing
        // cannot be repeated on the same state; a new request has to parse the manifest again.
        s_texBandOff = static_cast<u32>(bandAt);
    }
    s_romSize = static_cast<u32>(at);
    return 1;
}

int readSidecarData() {
    FILE* f = fopen(s_sidePath, "rb");
    u64 size = 0;
    bool ok = false;
    if (f) {
        struct stat st;
        // Anything but a regular file keeps size 0 and is refused below, since the caller comes
        // here only when s_sideTotal is not 0.
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
            size = static_cast<u64>(st.st_size);
        }
        // A longer file is accepted and only its first s_sideTotal bytes are read, unlike the
        // packed files, whose sizes must match exactly.
        if (size >= s_sideTotal) {
            s_sideImg.assign(static_cast<size_t>(s_sideTotal) + 16, 0);
            ok = fread(s_sideImg.data(), 1, s_sideTotal, f) == s_sideTotal;
        }
        fclose(f);
    }
    if (!ok) {
        sysLogPrintf(LOG_ERROR, "rommod: mod '%s' refused: %s is %u bytes, the sidecar rows need %u", s_name,
                     s_sidePath, static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu)), s_sideTotal);
        s_sideImg.clear();
        return 0;
    }
    return 1;
}

// Every imported mod of the mods roots, each name once, in ascending byte order. The order
// comes from the names alone, so every machine keeps the same mods when the list is cut.
std::vector<std::string> importedModNames() {
    std::vector<std::string> names;
    for (const char* root : kRoots) {
        char dir[1024];
        snprintf(dir, sizeof dir, "%s", sysResolvePath(root));
        DIR* d = opendir(dir);
        if (!d) {
            continue;
        }
        while (dirent* e = readdir(d)) {
            const char* name = e->d_name;
            // Only names a request would take are listed.
            if (!modNameIsUsable(name)) {
                continue;
            }
            char manifest[2048];
            // The manifest's presence alone makes a mod count as imported. It is not opened here,
            // so a listed mod can still be refused when requested.
            snprintf(manifest, sizeof manifest, "%s/%s/.import/mod.json", dir, name);
            if (fileExists(manifest)) {
                // Stored as a copy, because the entry's name may be overwritten by the next
                // readdir.
                names.emplace_back(name);
            }
        }
        closedir(d);
    }
    // unique drops only neighbouring repeats, so the sort has to come first; a mod found in two
    // roots then leaves one name. rommodListRank's binary search relies on the order too.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace

// ---- configuration and list -------------------------------------------------------------------

const char* rommodConfiguredName(void) {
    return s_cfgMod;
}

// Null clears the name, and anything over 63 characters is cut to fit. No mod is requested here.
void rommodSetConfiguredName(const char* name) {
    snprintf(s_cfgMod, sizeof s_cfgMod, "%s", name ? name : "");
}

// Scans the mods roots again, so indexes handed to rommodListName before a refresh may mean other
// mods after it.
int rommodListRefresh(void) {
    const std::vector<std::string> all = importedModNames();
    s_modListN = static_cast<int>(std::min<size_t>(all.size(), kModListMax));
    for (int i = 0; i < s_modListN; i++) {
        snprintf(s_modList[i], sizeof s_modList[0], "%s", all[static_cast<size_t>(i)].c_str());
    }
    // Said once for each change, not at every look the overlay takes.
    const int leftOut = static_cast<int>(all.size()) - s_modListN;
    // A fall back to 0 is remembered without a line, so a later overflow is logged again. When
    // leftOut is above 0, all[kModListMax] exists and is the first name dropped.
    if (leftOut != s_modListLeftOut) {
        s_modListLeftOut = leftOut;
        if (leftOut > 0) {
            sysLogPrintf(LOG_WARNING,
                         "rommod: %d imported mods found; the mod list holds the first %d by name, %d left "
                         "out (from '%s' on)",
                         static_cast<int>(all.size()), kModListMax, leftOut,
                         logEscape(all[kModListMax].c_str()).c_str());
        }
    }
    return s_modListN;
}

// Ranks count the whole list on disk, not the cut one, so a rank can lie beyond what
// rommodListName reaches. With mods "a" and "c", "c" gives 1; "b" stops the search at "c", which
// differs, and gives -1.
int rommodListRank(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    const std::vector<std::string> all = importedModNames();
    const auto at = std::lower_bound(all.begin(), all.end(), std::string(name));
    return at != all.end() && *at == name ? static_cast<int>(at - all.begin()) : -1;
}

// The inverse of rommodListRank. Both scan the disk anew, so a rank holds only while the mod
// folders stay the same.
int rommodListNameAtRank(int rank, char* out, size_t n) {
    const std::vector<std::string> all = importedModNames();
    if (rank < 0 || static_cast<size_t>(rank) >= all.size() || out == nullptr || n == 0) {
        return 0;
    }
    snprintf(out, n, "%s", all[static_cast<size_t>(rank)].c_str());
    return 1;
}

// An index out of range gives an empty string, not null. The pointer leads into s_modList, so its
// text can change at the next refresh.
const char* rommodListName(int i) {
    return i >= 0 && i < s_modListN ? s_modList[i] : "";
}

// ---- helpers ---------------------------------------------------------------------------------

int rommodIsBootResident(const char* name) {
    if (!name || name[0] != 'L') {
        return 0;
    }
    static const char* const kBanks[] = {"gun", "title", "mpmenu", "propobj", "mpweapons", "options", "misc"};
    for (const char* bank : kBanks) {
        const size_t n = strlen(bank);
        if (strncmp(name + 1, bank, n) == 0) {
            // For "LgunE" n is 3, so name[4] is the language letter and name[5] must end the name.
            // name[2 + n] is read only after the letter matched, which keeps a bare "Lgun" from
            // being read past its end.
            const char lang = name[1 + n];
            if ((lang == 'E' || lang == 'J' || lang == 'P') && name[2 + n] == '\0') {
                return 1;
            }
        }
    }
    return 0;
}

// The first root that holds the path wins; out is left untouched when none does.
int rommodFindDataFile(const char* rel, char* out, size_t outsz) {
    for (const char* root : {"$S/", "$E/", "./"}) {
        char rooted[2048];
        snprintf(rooted, sizeof rooted, "%s%s", root, rel);
        const char* resolved = sysResolvePath(rooted);
        if (fileExists(resolved)) {
            snprintf(out, outsz, "%s", resolved);
            return 1;
        }
    }
    return 0;
}

// On success the caller owns *out and must free it; on failure neither output is set.
int rommodReadFile(const char* path, u8** out, u32* outSize) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        return 0;
    }
    std::vector<u8> data;
    u8 chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
        // Stops reading once over the limit, so a huge file costs at most one chunk beyond it; the
        // test after the loop then refuses the file.
        if (data.size() > ROMMOD_MAX_PACKED) {
            break;
        }
    }
    const bool failed = ferror(f) != 0 || data.size() > ROMMOD_MAX_PACKED;
    fclose(f);
    if (failed) {
        return 0;
    }
    // The extra byte holds a closing NUL that *outSize does not count, and it keeps the request
    // above zero bytes for an empty file.
    u8* buf = static_cast<u8*>(malloc(data.size() + 1));
    if (!buf) {
        return 0;
    }
    memcpy(buf, data.data(), data.size());
    buf[data.size()] = 0;
    *out = buf;
    *outSize = static_cast<u32>(data.size());
    return 1;
}

int rommodReadExact(const char* path, u8* dst, u32 want) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        sysLogPrintf(LOG_ERROR, "rommod: mod file %s is missing; re-import the mod (%s)", path, kReimportHow);
        return 0;
    }
    struct stat st;
    const u64 size = fstat(fileno(f), &st) == 0 ? static_cast<u64>(st.st_size) : 0;
    // A longer file is refused as well as a shorter one, because dst has room for want bytes only
    // and any difference means the file is not the one the manifest describes.
    if (size != want) {
        fclose(f);
        sysLogPrintf(LOG_ERROR, "rommod: %s is %u bytes, the manifest says %u; re-import the mod", path,
                     static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu)), want);
        return 0;
    }
    const size_t got = want ? fread(dst, 1, want, f) : 0;
    fclose(f);
    if (got != want) {
        sysLogPrintf(LOG_ERROR, "rommod: short read of %s", path);
        return 0;
    }
    return 1;
}

// ns and nt of -1 mark a row without model counts and skip the root node test. dsize, when given,
// receives the inflated size, or the plain size of an uncompressed row, and only when the row
// passes.
int rommodCheckRow(const char* what, int idx, const char* name, const u8* buf, u32 size, int ns, int nt,
                   u32* dsize) {
    const std::string n = name ? name : "?";
    if (isBriefing(n) && size > kBriefingMax) {
        sysLogPrintf(LOG_ERROR,
                     "rommod: %s[%d] (%s) refused: %u bytes; a briefing is loaded into a 0x200-byte buffer",
                     what, idx, n.c_str(), size);
        return 0;
    }
    const bool textBank = modvalidateIsTextBankName(n.c_str(), nullptr) != 0;
    const bool setup = modvalidateIsSetupName(n.c_str(), nullptr) != 0;
    std::vector<u8> inflated;
    const u8* dec = buf;
    u32 decSize = size;
    if (size >= 2 && buf[0] == 0x11 && buf[1] == 0x72) {
        const char* why = nullptr;
        u32 out = 0;
        int ok;
        // Only text banks and setup files have their content examined further on, so only they are
        // inflated into memory. For other rows the stream is checked and measured, and dec becomes
        // null because there are no inflated bytes to look at.
        if (textBank || setup) {
            inflated.resize(kInflateLimit);
            ok = wzInflateToBuffer(buf, size, inflated.data(), kInflateLimit, &out, &why);
            dec = inflated.data();
        } else {
            ok = wzCheckStream(buf, size, kInflateLimit, &out, &why);
            dec = nullptr;
        }
        if (!ok) {
            sysLogPrintf(LOG_ERROR, "rommod: %s[%d] (%s) refused: compressed stream %s (limit 0x%X bytes)",
                         what, idx, n.c_str(), why ? why : "could not be checked (out of memory)",
                         kInflateLimit);
            return 0;
        }
        decSize = out;
    }
    // The root node lies after nt * 12 + ns * 8 bytes: nt 10 and ns 4 put it at 152, so 151 bytes
    // are refused and 152 pass. The size compared is the inflated one, and the sum is taken in 64
    // bits so it cannot wrap.
    if (ns >= 0 && nt >= 0 &&
        static_cast<u64>(decSize) < static_cast<u64>(nt) * 12 + static_cast<u64>(ns) * 8) {
        sysLogPrintf(
            LOG_ERROR,
            "rommod: %s[%d] (%s) refused: ns %d / nt %d put the root node past the file's 0x%X bytes", what,
            idx, n.c_str(), ns, nt, decSize);
        return 0;
    }
    char why[160] = "";
    if (textBank && dec && !modvalidateTextBank(n.c_str(), dec, decSize, why, sizeof why)) {
        sysLogPrintf(LOG_ERROR, "rommod: %s[%d] (%s) refused: text bank %s", what, idx, n.c_str(), why);
        return 0;
    }
    if (setup && dec && !modvalidateSetupFile(n.c_str(), dec, decSize, why, sizeof why)) {
        sysLogPrintf(LOG_ERROR, "rommod: %s[%d] (%s) refused: setup file %s", what, idx, n.c_str(), why);
        return 0;
    }
    if (dsize) {
        *dsize = decSize;
    }
    return 1;
}

// Compares with the dsize that rommodCheckRow stored in each sidecar row, so the sidecar checks
// must have run first. A model row with no sidecar row of its name passes.
int rommodCheckModelRows(const char* key, const rommodModelTable* t) {
    for (int i = 0; i < t->count(); i++) {
        const rommodModelRow& row = t->rows[static_cast<size_t>(i)];
        for (const rommodSideRow& s : s_sidecars) {
            // A sidecar row's rename takes the place of its file table name, so model rows must
            // use the new name to be matched.
            const std::string name = s.rename ? *s.rename : fileTableName(s.table_index);
            if (name != row.name) {
                continue;
            }
            if (static_cast<u64>(s.dsize) < static_cast<u64>(row.nt) * 12 + static_cast<u64>(row.ns) * 8) {
                sysLogPrintf(
                    LOG_ERROR,
                    "rommod: %s.rows[%d] (%s) refused: ns %d / nt %d put the root node past the file's 0x%X "
                    "bytes",
                    key, i, row.name.c_str(), row.ns, row.nt, s.dsize);
                return 0;
            }
            break; // the first sidecar row of that name counts
        }
    }
    return 1;
}

// ---- request -------------------------------------------------------------------------------

void rommodResetState(void) {
    // The whole request state goes back to its defaults from here on. The configured name and the
    // mod list are left alone, since they do not belong to a single request.
    s_active = 0;
    s_name[0] = '\0';
    s_baseRomSize = 0;
    memset(s_baseSha1, 0, sizeof s_baseSha1);
    s_baseSha1Have = 0;
    s_baseSha1Text[0] = '\0';
    s_modRegion[0] = '\0';
    s_importerVersion = 1;
    s_importerVersionHave = 0;
    s_romImg.clear();
    // clear alone keeps the capacity; this asks for the memory back, as the image can be as large
    // as ROMMOD_MAX_PACKED.
    s_romImg.shrink_to_fit();
    s_romSize = 0;
    s_romSizeHave = 0;
    s_files.clear();
    s_sidecars.clear();
    s_sideTotal = 0;
    s_sidePath[0] = '\0';
    s_sideImg.clear();
    s_sideImg.shrink_to_fit();
    s_redirects.clear();
    s_texWords.clear();
    s_texCount = 0;
    s_texHave = 0;
    s_texBandOff = s_texBandSize = s_texReserve = 0;
    s_texBandFile[0] = '\0';
    s_propTbl = {};
    s_chrTbl = {};
    s_propLimit = -1;
    s_castBufReq = s_itemBufReq = 0;
    s_levels.clear();
    s_fog.clear();
    s_fogVanillaRows = 0;
    s_fogHave = 0;
    s_bodies.clear();
    s_maleHeads.clear();
    s_femaleHeads.clear();
    s_mem.clear();
    for (std::string& n : s_setupNames) {
        n.clear();
    }
    s_setupCount = 0;
    s_weaponCfg.clear();
    s_ammoCfg.clear();
    s_rommodDamage = 1.0f;
    memset(s_rommodAmmoPickup, 0, sizeof s_rommodAmmoPickup);
    memset(s_rommodAmmoPickupSet, 0, sizeof s_rommodAmmoPickupSet);
    s_rommodUnlocksAll = 0;
    s_keysBeyondFiles = 0;
    rommodResetApplied();
    // A successful request sets its own prop limit, which must not outlast the mod.
    g_MaxProps = kDefaultMaxProps;
}

namespace {

// No prepared mod of that name: the folders searched, what a mod folder holds and how one
// is made, and where its import said how it went when it has a stamp.
void logNoManifest(const char* name) {
    std::string searched;
    for (size_t i = 0; i < sizeof kRoots / sizeof kRoots[0]; i++) {
        // Joins the roots as "A, B and C": nothing before the first, " and " before the last, a
        // comma before those between.
        searched += i == 0 ? "" : i + 1 == sizeof kRoots / sizeof kRoots[0] ? " and " : ", ";
        searched += std::string(sysResolvePath(kRoots[i])) + "/" + name + "/";
    }
    const std::string mods = std::string(sysResolvePath(kRoots[0])) + "/";
    std::string stamp;
    char found[2048];
    // The stamp is mentioned only when it exists, so the message never points to a file that is
    // not there.
    if (rommodFindDataFile((std::string("mods/") + name + "/IMPORT.txt").c_str(), found, sizeof found)) {
        stamp = std::string("; ") + found + " tells how its import went";
    }
    sysLogPrintf(
        LOG_ERROR,
        "rommod: mods/%s/.import/mod.json not found (searched %s). A mod folder holds .import/mod.json "
        "and the files it names; an import makes one from a patch, .z64, .zip or .7z put into %s%s",
        name, searched.c_str(), mods.c_str(), stamp.c_str());
}

} // namespace

// Returns 0 on success, -2 for a region mismatch and -1 for other refusals. A refusal after the
// reset leaves the state partly filled; rommodRequest clears it.
int rommodRequestOne(const char* name) {
    // No name means no request: the result is 0 and a mod loaded earlier stays as it is.
    if (!name || !*name) {
        return 0;
    }
    // Names become path parts: one that could leave the mods folder, or name a hidden one, is
    // refused before any path is built.
    if (!modNameIsUsable(name)) {
        sysLogPrintf(LOG_ERROR, "rommod: mod name '%.80s' refused: %s", logEscape(name).c_str(),
                     kModNameRule);
        return -1;
    }
    // From here the previous mod is gone, even if the new one is refused later. The parser and the
    // steps after it count on starting from the defaults.
    rommodResetState();
    snprintf(s_name, sizeof s_name, "%s", name);

    // 1. The manifest.
    char rel[128];
    snprintf(rel, sizeof rel, "mods/%s/.import/mod.json", name);
    char path[2048];
    if (!rommodFindDataFile(rel, path, sizeof path)) {
        logNoManifest(name);
        return -1;
    }
    u8* text = nullptr;
    u32 textSize = 0;
    if (!rommodReadFile(path, &text, &textSize)) {
        sysLogPrintf(LOG_ERROR, "rommod: cannot read %s", path);
        return -1;
    }
    // 2. The parse.
    const int parsed = rommodParseManifest(path, reinterpret_cast<const char*>(text), textSize);
    // Freed before the result is looked at, so both outcomes release the buffer.
    free(text);
    if (!parsed) {
        return -1;
    }
    // 3. Sizes.
    const bool hasFiles = !s_files.empty() || s_texBandFile[0] != '\0';
    // A stated rom_size of 0 differs from a missing one: 0 can be a config-only mod, a missing one
    // is refused.
    if (!s_romSizeHave) {
        sysLogPrintf(LOG_ERROR, "rommod: manifest missing rom_size");
        return -1;
    }
    if (s_romSize == 0) {
        // Files or a texture band contradict a size of 0, so such a manifest is refused; the
        // message depends on whether the base size is there.
        if (hasFiles) {
            sysLogPrintf(LOG_ERROR, s_baseRomSize != 0 ? "rommod: manifest missing rom_size"
                                                       : "rommod: manifest missing base_rom_size");
            return -1;
        }
        if (s_baseRomSize == 0) {
            sysLogPrintf(LOG_ERROR, "rommod: manifest missing base_rom_size");
            return -1;
        }
        sysLogPrintf(LOG_INFO, "rommod: config-only mod '%s' (no ROM bytes; modconfig overrides only)", name);
    } else if (s_baseRomSize == 0) {
        sysLogPrintf(LOG_ERROR, "rommod: manifest missing base_rom_size");
        return -1;
    }
    // 4. Importer version.
    if (s_importerVersion != ROMMOD_IMPORTER_VERSION) {
        if (s_importerVersionHave) {
            sysLogPrintf(
                LOG_ERROR,
                "rommod: mod '%s' was imported by importer v%d, this build needs v%d: re-import it (%s)",
                name, s_importerVersion, ROMMOD_IMPORTER_VERSION, kReimportHow);
        } else {
            sysLogPrintf(LOG_ERROR,
                         "rommod: mod '%s' has no compat stamp (legacy manifest): re-import it (%s)", name,
                         kReimportHow);
        }
        return -1;
    }
    // 5. Region.
    if (strcmp(s_modRegion, regionName()) != 0) {
        sysLogPrintf(LOG_ERROR, "rommod: mod '%s' was prepared for %s, this build is %s", name,
                     s_modRegion[0] ? s_modRegion : "(unstamped)", regionName());
        // A code of its own lets callers tell a wrong region from the other refusals.
        return -2;
    }
    // 6. Base ROM.
    char romPath[1024];
    u8 romSha[20];
    // Stays in place when the base ROM cannot be found or hashed, so the refusal message shows the
    // word where digits would stand.
    char romHex[41] = "unreadable";
    bool romHashed = false;
    // The base path keeps its "$S/"-style root; resolve it to read the file.
    if (romdataResolveBasePath(romPath, sizeof romPath) && sha1File(sysResolvePath(romPath), romSha) == 0) {
        sha1Hex(romSha, romHex);
        romHashed = true;
    }
    char modHex[41];
    if (s_baseSha1Have) {
        sha1Hex(s_baseSha1, modHex);
    } else {
        // The digits read before the first bad one, zeros for the rest.
        snprintf(modHex, sizeof modHex, "%s", s_baseSha1Text);
        // Pads to 40 digits, so a text of "12ab" shows as "12ab00000000" in the 12-digit form of
        // the message.
        for (size_t i = strlen(modHex); i < 40; i++) {
            modHex[i] = '0';
        }
        modHex[40] = '\0';
    }
    // A ROM that could not be hashed, or a manifest without a usable hash, is refused just like a
    // mismatch. The comparison comes last, so romSha is not read when it was never filled.
    if (!romHashed || !s_baseSha1Have || memcmp(romSha, s_baseSha1, sizeof romSha) != 0) {
        sysLogPrintf(
            LOG_ERROR,
            "rommod: mod '%s' was prepared against a different base ROM (sha1 %.12s, this ROM %.12s)", name,
            modHex, romHex);
        return -1;
    }
    // 7. Audio redirects.
    if (!s_redirects.empty()) {
        sysLogPrintf(
            LOG_ERROR,
            "rommod: mod '%s' has %d audio redirect(s), which the per-file layout does not support yet", name,
            static_cast<int>(s_redirects.size()));
        return -1;
    }
    // 8. Mod folder.
    std::string folder;
    // File names in the manifest are relative to this folder, the one that holds .import, and
    // packImage builds its paths from it.
    if (!modFolderOf(path, &folder)) {
        sysLogPrintf(LOG_ERROR, "rommod: %s is not under a .import/ dir", path);
        return -1;
    }
    // 9. Packing.
    if (!packImage(folder)) {
        return -1;
    }
    // 10. File rows.
    for (size_t i = 0; i < s_files.size(); i++) {
        const rommodFileRow& f = s_files[i];
        // The check reads the packed image through f.off, which packImage has set; the two -1
        // values say that these rows carry no model counts.
        if (!rommodCheckRow("files", static_cast<int>(i), f.file.c_str(), s_romImg.data() + f.off, f.size, -1,
                            -1, nullptr)) {
            return -1;
        }
    }
    // 11. Sidecar data and rows.
    if (s_sideTotal != 0) {
        if (!readSidecarData()) {
            return -1;
        }
        for (size_t i = 0; i < s_sidecars.size(); i++) {
            rommodSideRow& s = s_sidecars[i];
            const std::string rowName = s.rename ? *s.rename : fileTableName(s.table_index);
            // The last argument stores the inflated size in the row itself, where
            // rommodCheckModelRows picks it up below.
            if (!rommodCheckRow("sidecars", static_cast<int>(i), rowName.c_str(), s_sideImg.data() + s.offset,
                                s.size, s.ns, s.nt, &s.dsize)) {
                return -1;
            }
        }
    }
    if (!rommodCheckModelRows("props", &s_propTbl) || !rommodCheckModelRows("chrs", &s_chrTbl)) {
        return -1;
    }
    // 12. Success.
    s_active = 1;
    sysLogPrintf(LOG_INFO, "rommod: mod '%s' stamp ok (sha1 %.12s, %s, importer v%d)", name, modHex,
                 s_modRegion, s_importerVersion);
    // A given limit is held between 600 and 4096: 0 or 100 becomes 600, and 5000 becomes 4096.
    // Without one the value is 2048.
    g_MaxProps = s_propLimit >= 0 ? std::clamp(s_propLimit, 600, 4096) : 2048;
    const char* why = "";
    if (rommodStateIsLive(&why)) {
        sysLogPrintf(LOG_INFO, "rommod: mod '%s' is files-only (live-swappable at a stage load)", name);
    } else {
        sysLogPrintf(LOG_INFO, "rommod: mod '%s' is restart-only: %s", name, why);
    }
    rommodSwapClassify();
    sysLogPrintf(LOG_INFO,
                 "rommod: mod '%s' requested (packed %u bytes from %d files%s, base %u; %d sidecar rows, %d "
                 "audio redirects)",
                 name, s_romSize, static_cast<int>(s_files.size()),
                 s_texBandFile[0] ? " + 1 texture band" : "", s_baseRomSize,
                 static_cast<int>(s_sidecars.size()), static_cast<int>(s_redirects.size()));
    return 0;
}

int rommodRequest(const char* name) {
    const int rc = rommodRequestOne(name);
    // Any refusal ends with no mod loaded, so neither a half-read mod nor the one active before
    // stays behind. A name refused before the inner reset also clears the earlier mod.
    if (rc != 0) {
        rommodResetState();
    }
    return rc;
}

const char* rommodActiveName(void) {
    // s_name is already set while a request is being checked, so s_active decides whether it is
    // given out.
    return s_active ? s_name : "";
}
