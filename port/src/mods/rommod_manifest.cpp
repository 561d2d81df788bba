// The mod manifest ".import/mod.json": field readers that check every value against a type
// and a range (logging the first refusal of a request) and the grammar of every key.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/system.h"
#include "fileentry.h"
#include "game/chr/chr_tables.h"
#include "game/stage/fog.h"
#include "mods/rommod_json.h"
#include "mods/rommod_state.h"

// Turns a manifest's text into the shared s_ tables and settings. rommodParseManifest builds the
// JSON tree, runs one reader per section in a fixed order and frees the tree at the end. The
// readers fetch members with jpGet and pass them through rommodNum and its wrappers, which check
// type and range before narrowing. A reader returns 1 when its section is absent and 0 to stop the
// parse. Most rows are appended straight to shared tables, so a refusal can leave rows read
// earlier in place.
int s_badLogged = 0;
// Holds the field name made by the latest fld call. The next call overwrites it, so a returned
// pointer has to be used before another name is formatted.
char s_fld[96];

namespace {

constexpr double kRealLimit = 1e9;
// A double holds each 32-bit integer exactly, so comparing against this bound loses nothing.
constexpr double kU32Max = 4294967295.0;
constexpr u32 kMaxFileSize = 33554432;    // 2^25
constexpr u32 kMaxSideOffset = 268435456; // 2^28: offset + size stays within 256 MiB

// The row-use table of one parse: how often file and sidecar rows name each table row.
std::vector<u8> s_rowUse;

const char* fld(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* fld(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_fld, sizeof s_fld, fmt, ap);
    va_end(ap);
    return s_fld;
}

bool isArr(const jval* v) {
    return v && v->type == JV_ARR;
}
bool isObj(const jval* v) {
    return v && v->type == JV_OBJ;
}

// A missing value or one of another type becomes an empty string, so a caller that requires the
// string has to validate it first.
std::string strOf(const jval* v) {
    return v && v->type == JV_STR && v->str ? v->str : "";
}

// At least 1, so the row-use table is not empty. With file_entry_max at 0 or 1 the accepted range
// 1 to file_entry_max - 1 is empty and any file or sidecar row is refused.
int tableRows() {
    return file_entry_max > 1 ? file_entry_max : 1;
}

// A row already named by an earlier file or sidecar row is refused.
int claimRow(const jval* v, const char* field, int row) {
    // The callers have already limited row to 1 through file_entry_max - 1; this test only keeps
    // the index inside the vector.
    if (row < 0 || row >= static_cast<int>(s_rowUse.size())) {
        return 1;
    }
    // Files and sidecars share these marks. If a file row names table row 12, a sidecar row that
    // also names 12 is refused, as is a second file row.
    if (s_rowUse[static_cast<size_t>(row)] != 0) {
        rommodRefuse(field, v, "repeats an earlier row");
        return 0;
    }
    s_rowUse[static_cast<size_t>(row)]++;
    return 1;
}

// Without a "rename" key, out stays empty and the row is accepted. A key that is present must hold
// a string shorter than 128 bytes.
int optRename(const jval* row, const char* base, int i, std::optional<std::string>& out) {
    const jval* r = jpGet(row, "rename");
    if (!r) {
        return 1;
    }
    if (!rommodShortStr(r, 128, fld("%s[%d].rename", base, i))) {
        return 0;
    }
    out = strOf(r);
    return 1;
}

int readFiles(const jval* root, int* surplus) {
    const jval* a = jpGet(root, "files");
    if (!isArr(a)) {
        return 1;
    }
    for (int i = 0; i < a->nchild; i++) {
        // Surplus rows are counted without being checked. rommodParseManifest fails the parse on a
        // nonzero count, but only after the other sections have been read, so an error in one of
        // those is reported instead.
        if (static_cast<int>(s_files.size()) >= ROMMOD_MAX_FILES) {
            ++*surplus;
            continue;
        }
        const jval* row = a->child[i];
        rommodFileRow f{};
        u32 counter = 0, size = 0;
        int ti = 0;
        // The chain stops at the first failure, so that field is the one logged. If the row is not
        // an object, jpGet returns null for its keys and the counter is reported as missing.
        if (!rommodU32(jpGet(row, "counter"), fld("files[%d].counter", i), 65535, &counter) ||
            !rommodInt(jpGet(row, "table_index"), fld("files[%d].table_index", i), 1, file_entry_max - 1,
                       &ti) ||
            !rommodU32(jpGet(row, "size"), fld("files[%d].size", i), kMaxFileSize, &size) ||
            !rommodSafeRelPath(jpGet(row, "file"), fld("files[%d].file", i)) ||
            !optRename(row, "files", i, f.rename)) {
            return 0;
        }
        // Claimed only after the row's other fields have passed, with ti already known to be
        // inside the table.
        if (!claimRow(jpGet(row, "table_index"), fld("files[%d].table_index", i), ti)) {
            return 0;
        }
        f.counter = static_cast<int>(counter);
        f.table_index = ti;
        f.size = size;
        f.file = strOf(jpGet(row, "file"));
        s_files.push_back(std::move(f));
    }
    return 1;
}

int readSidecars(const jval* root, int* surplus) {
    const jval* a = jpGet(root, "sidecars");
    if (!isArr(a)) {
        return 1;
    }
    for (int i = 0; i < a->nchild; i++) {
        if (static_cast<int>(s_sidecars.size()) >= ROMMOD_MAX_SIDECARS) {
            ++*surplus;
            continue;
        }
        const jval* row = a->child[i];
        rommodSideRow r{};
        // -1 marks a count the manifest does not give; given counts start at 0, so the two cannot
        // be confused.
        r.ns = -1;
        r.nt = -1;
        u32 counter = 0, offset = 0, size = 0;
        int ti = 0;
        if (!rommodU32(jpGet(row, "counter"), fld("sidecars[%d].counter", i), 65535, &counter) ||
            !rommodInt(jpGet(row, "table_index"), fld("sidecars[%d].table_index", i), 1, file_entry_max - 1,
                       &ti) ||
            !rommodU32(jpGet(row, "offset"), fld("sidecars[%d].offset", i), kMaxSideOffset, &offset) ||
            !rommodU32(jpGet(row, "size"), fld("sidecars[%d].size", i), kMaxFileSize, &size)) {
            return 0;
        }
        // The separate limits still let a row start at the very end: offset 268435456 passes with
        // size 0 but is refused with size 16. Past this test, offset + size also fits a u32, which
        // the total below relies on.
        if (static_cast<u64>(offset) + size > kMaxSideOffset) {
            rommodRefuse(fld("sidecars[%d].size", i), jpGet(row, "size"), "offset + size runs past 256 MiB");
            return 0;
        }
        // Both keys are optional. Their second letter, s or t, selects the field that receives the
        // number.
        for (const char* key : {"ns", "nt"}) {
            const jval* v = jpGet(row, key);
            if (!v) {
                continue;
            }
            int n = 0;
            if (!rommodInt(v, fld("sidecars[%d].%s", i, key), 0, 32767, &n)) {
                return 0;
            }
            (key[1] == 's' ? r.ns : r.nt) = n;
        }
        if (!optRename(row, "sidecars", i, r.rename) ||
            !claimRow(jpGet(row, "table_index"), fld("sidecars[%d].table_index", i), ti)) {
            return 0;
        }
        r.counter = static_cast<int>(counter);
        r.table_index = ti;
        r.offset = offset;
        r.size = size;
        // Keeps the furthest end of the rows, not the sum of their sizes: rows at 0 of 100 bytes
        // and at 64 of 200 bytes give 264. A nonzero total later makes the sidecar file required.
        if (offset + size > s_sideTotal) {
            s_sideTotal = offset + size;
        }
        s_sidecars.push_back(std::move(r));
    }
    return 1;
}

int readAudio(const jval* root) {
    // jpGet returns null for a null object, so a manifest without "audio" falls through to the
    // array test.
    const jval* a = jpGet(jpGet(root, "audio"), "redirects");
    if (!isArr(a)) {
        return 1;
    }
    // Redirects past the capacity are neither checked nor stored, and the parse still succeeds,
    // unlike surplus file and sidecar rows.
    for (int i = 0; i < a->nchild && static_cast<int>(s_redirects.size()) < ROMMOD_MAX_REDIRECTS; i++) {
        const jval* row = a->child[i];
        rommodRedirect r{};
        u32 van = 0, mod = 0, size = 0;
        if (!rommodU32(jpGet(row, "van_off"), fld("audio.redirects[%d].van_off", i), kU32Max, &van) ||
            !rommodU32(jpGet(row, "mod_off"), fld("audio.redirects[%d].mod_off", i), kU32Max, &mod) ||
            !rommodU32(jpGet(row, "size"), fld("audio.redirects[%d].size", i), kMaxFileSize, &size)) {
            return 0;
        }
        r.vanOff = van;
        r.modOff = mod;
        r.size = size;
        s_redirects.push_back(r);
    }
    return 1;
}

int readTextures(const jval* root) {
    const jval* t = jpGet(root, "textures");
    if (!isObj(t)) {
        return 1;
    }
    const jval* words = jpGet(t, "words");
    // Once "textures" is an object, its word list is mandatory. The log shows -1 entries when
    // "words" is missing or not an array.
    if (!isArr(words) || words->nchild > ROMMOD_MAX_TEXWORDS) {
        sysLogPrintf(LOG_ERROR, "rommod: bad \"textures\" section (%d entries, capacity %d)",
                     isArr(words) ? words->nchild : -1, ROMMOD_MAX_TEXWORDS);
        return 0;
    }
    u32 bandOff = 0, bandSize = 0;
    if (!rommodU32(jpGet(t, "band_off"), "textures.band_off", kU32Max, &bandOff) ||
        !rommodU32(jpGet(t, "band_size"), "textures.band_size", 0xFFFFFF, &bandSize)) {
        return 0;
    }
    u64 sum = 0;
    std::vector<u32> w;
    w.reserve(static_cast<size_t>(words->nchild));
    for (int i = 0; i < words->nchild; i++) {
        u32 word = 0;
        if (!rommodU32(words->child[i], fld("textures.words[%d]", i), kU32Max, &word)) {
            return 0;
        }
        // The low 23 bits of each word are added up and may not pass band_size. With band_size
        // 256, two words of 128 fit exactly and a third with 1 in those bits is refused.
        sum += word & 0x7FFFFF;
        if (sum > bandSize) {
            // s_fld still holds the name of this word from the call just above.
            rommodRefuse(s_fld, words->child[i], "texture sizes run past band_size");
            return 0;
        }
        w.push_back(word);
    }
    const jval* file = jpGet(t, "band_file");
    if (file) {
        if (!rommodSafeRelPath(file, "textures.band_file")) {
            return 0;
        }
        // The path check has established that file->str is not null and has at most 255 bytes.
        snprintf(s_texBandFile, sizeof s_texBandFile, "%s", file->str);
    }
    // No check can fail from here on, so a refused section leaves the word table, sizes and flag
    // as they were.
    s_texWords = std::move(w);
    s_texCount = static_cast<int>(s_texWords.size());
    s_texBandOff = bandOff;
    s_texBandSize = bandSize;
    // Rounds up to a multiple of 16 and adds 32 bytes: 100 becomes 147, masked to 144, which is
    // 112 + 32. band_size is at most 0xFFFFFF, so the addition cannot overflow.
    s_texReserve = (bandSize + 47) & ~15u;
    s_texHave = 1;
    return 1;
}

int readLevels(const jval* root) {
    const jval* l = jpGet(root, "levels");
    if (!isObj(l)) {
        return 1;
    }
    const jval* rows = jpGet(l, "rows");
    // An absent "levels" is accepted, but an object without a "rows" array fails the parse.
    if (!isArr(rows)) {
        return 0;
    }
    for (int i = 0; i < rows->nchild; i++) {
        const jval* row = rows->child[i];
        rommodLevelRow r{};
        // All six keys are required. The two strings may be empty, since only their type and
        // length are checked.
        if (!rommodInt(jpGet(row, "level"), fld("levels.rows[%d].level", i), 0, 57, &r.level) ||
            !rommodF32(jpGet(row, "scale"), &r.scale, fld("levels.rows[%d].scale", i)) ||
            !rommodF32(jpGet(row, "vis"), &r.vis, fld("levels.rows[%d].vis", i)) ||
            !rommodF32(jpGet(row, "unk"), &r.unk, fld("levels.rows[%d].unk", i)) ||
            !rommodShortStr(jpGet(row, "bg"), 128, fld("levels.rows[%d].bg", i)) ||
            !rommodShortStr(jpGet(row, "stan"), 128, fld("levels.rows[%d].stan", i))) {
            return 0;
        }
        r.bg = strOf(jpGet(row, "bg"));
        r.stan = strOf(jpGet(row, "stan"));
        s_levels.push_back(std::move(r));
    }
    return 1;
}

int readLimits(const jval* root) {
    const jval* l = jpGet(root, "limits");
    if (!isObj(l)) {
        return 1;
    }
    // Each limit is optional, and a missing one leaves its variable untouched.
    if (const jval* v = jpGet(l, "props")) {
        int p = 0;
        if (!rommodInt(v, "limits.props", 0, 0x100000, &p)) {
            return 0;
        }
        s_propLimit = p;
    }
    // The first letter, c or i, selects the variable. The accepted maximum is 2^26 - 1.
    for (const char* key : {"cast_buf", "item_buf"}) {
        const jval* v = jpGet(l, key);
        if (!v) {
            continue;
        }
        u32 n = 0;
        if (!rommodU32(v, fld("limits.%s", key), 67108863, &n)) {
            return 0;
        }
        (key[0] == 'c' ? s_castBufReq : s_itemBufReq) = n;
    }
    return 1;
}

int readSetups(const jval* root) {
    const jval* s = jpGet(root, "setups");
    if (!isObj(s)) {
        return 1;
    }
    const jval* names = jpGet(s, "names");
    if (!isArr(names)) {
        return 0;
    }
    for (int i = 0; i < names->nchild && i < ROMMOD_SETUP_SLOTS; i++) {
        const jval* n = names->child[i];
        // Empty or non-string entries are gaps: they are skipped without an error, but still take
        // up their position.
        if (!n || n->type != JV_STR || !n->str || !*n->str) {
            continue;
        }
        if (!rommodShortStr(n, 128, fld("setups.names[%d]", i))) {
            return 0;
        }
        // The position in the list is the slot number. The names "a", "", "c" fill slots 0 and 2
        // and raise s_setupCount by 2. Entries beyond ROMMOD_SETUP_SLOTS are not looked at.
        s_setupNames[static_cast<size_t>(i)] = n->str;
        s_setupCount++;
    }
    return 1;
}

int readMemstrings(const jval* root) {
    const jval* m = jpGet(root, "memstrings");
    if (!isObj(m)) {
        return 1;
    }
    const jval* rows = jpGet(m, "rows");
    if (!isArr(rows)) {
        return 0;
    }
    for (int i = 0; i < rows->nchild; i++) {
        const jval* row = rows->child[i];
        rommodMemRow r{};
        // Ids start at 1, so 0 is refused. The token text must stay below 256 bytes.
        if (!rommodInt(jpGet(row, "id"), fld("memstrings.rows[%d].id", i), 1, 2147483647, &r.id) ||
            !rommodShortStr(jpGet(row, "tokens"), 256, fld("memstrings.rows[%d].tokens", i))) {
            return 0;
        }
        r.tokens = strOf(jpGet(row, "tokens"));
        s_mem.push_back(std::move(r));
    }
    return 1;
}

// Range of each of a fog row's 26 numbers; real fields are [-1e9, 1e9] with fractions.
struct FogField {
    // Inclusive bounds. As doubles they can describe signed, unsigned and real fields in one
    // table.
    double lo, hi;
    bool integral;
};
constexpr FogField kReal = {-kRealLimit, kRealLimit, false};
// Matched purely by position: entry k checks number k of each row. Adding or moving an entry
// changes the check of those after it and has to go together with ROMMOD_FOG_FIELDS and the row
// layout.
constexpr FogField kFogFields[ROMMOD_FOG_FIELDS] = {
    {0, kU32Max, true}, // Id
    kReal,
    kReal,
    kReal,
    kReal,
    kReal,
    kReal,                               // BlendMultiplier .. MinVisrange
    {0, kU32Max, true},                  // Intensity
    {-2147483648.0, 2147483647.0, true}, // DifferenceFromFarIntensity
    {-2147483648.0, 2147483647.0, true}, // FarIntensity
    {0, 255, true},
    {0, 255, true},
    {0, 255, true},
    {0, 255, true},        // Red Green Blue Clouds
    kReal,                 // CloudRepeat
    {-32768, 32767, true}, // SkyImageId
    kReal,
    kReal,
    kReal,                 // CloudRed CloudGreen CloudBlue
    {0, 255, true},        // IsWater
    kReal,                 // WaterRepeat
    {-32768, 32767, true}, // WaterImageId
    kReal,
    kReal,
    kReal,
    kReal, // WaterRed WaterGreen WaterBlue WaterConcavity
};

int readFog(const jval* root) {
    const jval* f = jpGet(root, "fog");
    if (!isObj(f)) {
        return 1;
    }
    int vanilla = 0;
    // Required as soon as "fog" is an object; a missing value is refused by rommodInt.
    if (!rommodInt(jpGet(f, "vanilla_rows"), "fog.vanilla_rows", 0, 1048576, &vanilla)) {
        return 0;
    }
    const jval* rows = jpGet(f, "rows");
    if (!isArr(rows)) {
        return 0;
    }
    const int n = fogTableRowsInUse();
    // One row more than the table has in use is allowed, to make room for a closing row.
    if (rows->nchild > n + 1) {
        rommodRefuse("fog.rows", rows, "more rows than the compiled fog table");
        return 0;
    }
    for (int i = 0; i < rows->nchild; i++) {
        const jval* row = rows->child[i];
        if (!isArr(row) || row->nchild != ROMMOD_FOG_FIELDS) {
            rommodRefuse(fld("fog.rows[%d]", i), row, "needs 26 fields");
            return 0;
        }
        // Stored as doubles, which keep the 32-bit integer fields exact; an f32 could not.
        std::array<double, ROMMOD_FOG_FIELDS> vals{};
        for (int k = 0; k < ROMMOD_FOG_FIELDS; k++) {
            const FogField& ff = kFogFields[k];
            if (!rommodNum(row->child[k], fld("fog.rows[%d][%d]", i, k), ff.lo, ff.hi, ff.integral ? 1 : 0,
                           &vals[static_cast<size_t>(k)])) {
                return 0;
            }
        }
        s_fog.push_back(vals);
    }
    // With 50 rows in use, a list of 51 passes only if its last row has Id 0, while 52 rows were
    // refused above. Shorter lists may end with any Id. The rows were appended in order, so back()
    // is the last one of this list.
    if (rows->nchild == n + 1 && !s_fog.empty() && s_fog.back()[0] != 0) {
        rommodRefuse(fld("fog.rows[%d][0]", rows->nchild - 1), rows->child[rows->nchild - 1]->child[0],
                     "a full-size table must end with an Id 0 row");
        return 0;
    }
    // Set after the last check. s_fog may already contain rows of a refused table, so s_fogHave is
    // what tells that the table was accepted.
    s_fogVanillaRows = vanilla;
    s_fogHave = 1;
    return 1;
}

} // namespace

// Appends to t without emptying it, and cap limits the rows of this section, not the total in t. A
// refusal part way leaves the earlier entries in t.
int rommodParseModelTable(const jval* v, const char* key, rommodModelTable* t, int cap) {
    const jval* skel = jpGet(v, "vanilla_skeletons");
    const jval* rows = jpGet(v, "rows");
    if (!isObj(v) || !isArr(skel) || !isArr(rows) || rows->nchild > cap) {
        // Reports the row count and capacity, which rommodRefuse cannot show, and stays quiet if a
        // refusal has already been logged.
        if (!s_badLogged) {
            sysLogPrintf(LOG_ERROR, "rommod: bad \"%s\" section (%d rows, capacity %d)", key,
                         isArr(rows) ? rows->nchild : -1, cap);
        }
        return 0;
    }
    if (skel->nchild > ROMMOD_MAX_VANILLA_SKELETONS) {
        rommodRefuse(fld("%s.vanilla_skeletons", key), skel, "more than 4096 entries");
        return 0;
    }
    for (int i = 0; i < skel->nchild; i++) {
        u32 id = 0;
        if (!rommodU32(skel->child[i], fld("%s.vanilla_skeletons[%d]", key, i), kU32Max, &id)) {
            return 0;
        }
        t->vanSkel.push_back(id);
    }
    for (int i = 0; i < rows->nchild; i++) {
        const jval* row = rows->child[i];
        rommodModelRow r{};
        u32 sk = 0;
        // These eight keys are required in each row.
        if (!rommodShortStr(jpGet(row, "name"), 128, fld("%s.rows[%d].name", key, i)) ||
            !rommodF32(jpGet(row, "scale"), &r.scale, fld("%s.rows[%d].scale", key, i)) ||
            !rommodF32(jpGet(row, "radius"), &r.radius, fld("%s.rows[%d].radius", key, i)) ||
            !rommodU32(jpGet(row, "sk"), fld("%s.rows[%d].sk", key, i), kU32Max, &sk) ||
            !rommodInt(jpGet(row, "ns"), fld("%s.rows[%d].ns", key, i), 0, 32767, &r.ns) ||
            !rommodInt(jpGet(row, "nm"), fld("%s.rows[%d].nm", key, i), 0, 32767, &r.nm) ||
            !rommodInt(jpGet(row, "nr"), fld("%s.rows[%d].nr", key, i), 0, 32767, &r.nr) ||
            !rommodInt(jpGet(row, "nt"), fld("%s.rows[%d].nt", key, i), 0, 32767, &r.nt)) {
            return 0;
        }
        // "pov", "male" and "head" may be left out, and then keep the value r started with. One
        // that is present must still pass its range.
        if (const jval* pov = jpGet(row, "pov");
            pov && !rommodF32(pov, &r.pov, fld("%s.rows[%d].pov", key, i))) {
            return 0;
        }
        if (const jval* m = jpGet(row, "male");
            m && !rommodInt(m, fld("%s.rows[%d].male", key, i), 0, 255, &r.male)) {
            return 0;
        }
        if (const jval* h = jpGet(row, "head");
            h && !rommodInt(h, fld("%s.rows[%d].head", key, i), 0, 255, &r.head)) {
            return 0;
        }
        // Goes through a local because rommodU32 writes a u32; the row takes the value only after
        // all checks have passed.
        r.sk = sk;
        r.name = strOf(jpGet(row, "name"));
        t->rows.push_back(std::move(r));
    }
    return 1;
}

namespace {

int readModelTables(const jval* root) {
    for (const char* key : {"props", "chrs"}) {
        const jval* v = jpGet(root, key);
        // Only a missing key is skipped. A "props" that is a number fails the parse, whereas a
        // "levels" that is a number is treated as absent.
        if (!v) {
            continue;
        }
        rommodModelTable* t = key[0] == 'p' ? &s_propTbl : &s_chrTbl;
        if (!rommodParseModelTable(v, key, t, ROMMOD_MAX_MODEL_ROWS)) {
            return 0;
        }
    }
    return 1;
}

} // namespace

// One body or head list: 1 to 4,096 rows of the character table, stored with a final -1.
int rommodIntList(const jval* a, const char* key, int rows, std::vector<s32>* out) {
    const jval* list = jpGet(a, key);
    // Points into s_fld, so it is good only until the loop below formats its first entry name.
    const char* field = fld("headlists.%s", key);
    if (!isArr(list) || list->nchild < 1 || list->nchild > ROMMOD_MAX_HEADLIST) {
        rommodRefuse(field, list, "needs 1..4096 entries");
        return 0;
    }
    // Collected locally and moved out at the end, so a refused list leaves *out unchanged.
    std::vector<s32> v;
    for (int i = 0; i < list->nchild; i++) {
        int n = 0;
        if (!rommodInt(list->child[i], fld("headlists.%s[%d]", key, i), 0, rows - 1, &n)) {
            return 0;
        }
        v.push_back(n);
    }
    // Entries lie in 0 to rows - 1, so the end mark cannot be mistaken for one. The list 3, 7 is
    // stored as 3, 7, -1.
    v.push_back(-1);
    *out = std::move(v);
    return 1;
}

namespace {

int readHeadlists(const jval* root) {
    const jval* h = jpGet(root, "headlists");
    if (!isObj(h)) {
        return 1;
    }
    // Entries index the mod's own character table when it has rows, otherwise the game's. The
    // "chrs" section therefore has to be read before this one, or the entries would be checked
    // against the wrong count.
    const int rows = s_chrTbl.count() > 0 ? s_chrTbl.count() : chrModelRowsInUse(ROMMOD_MAX_HEADLIST);
    // Once "headlists" is an object, all three lists are required; the first bad one stops the
    // rest.
    return rommodIntList(h, "bodies", rows, &s_bodies) &&
           rommodIntList(h, "male_heads", rows, &s_maleHeads) &&
           rommodIntList(h, "female_heads", rows, &s_femaleHeads);
}

// One optional number of a weapon row, with inclusive bounds.
struct WeaponKey {
    const char* name;
    double lo, hi;
    bool integral;
};
// A key's index here is also its index in the row's have and val arrays, so reordering the entries
// changes the slot each value lands in.
constexpr WeaponKey kWeaponKeys[WCFG_KEYS] = {
    {"magSize", 0, 32767, true},
    {"autoFiringRate", 0, 255, true},
    {"singleFiringRate", -128, 127, true},
    {"objectsShootThrough", 0, 255, true},
    {"destructionAmount", -kRealLimit, kRealLimit, false},
    {"inaccuracy", -kRealLimit, kRealLimit, false},
    {"zoom", -kRealLimit, kRealLimit, false},
    {"crosshairSpeed", -kRealLimit, kRealLimit, false},
    {"aimLockSpeed", -kRealLimit, kRealLimit, false},
    {"sway", -kRealLimit, kRealLimit, false},
    {"forceOfImpact", -kRealLimit, kRealLimit, false},
    {"ammoType", 0, 29, true},
};

int readModconfig(const jval* root) {
    const jval* mc = jpGet(root, "modconfig");
    if (!isObj(mc)) {
        return 1;
    }
    if (const jval* w = jpGet(mc, "weapons"); isArr(w)) {
        int dropped = 0;
        for (int i = 0; i < w->nchild; i++) {
            if (static_cast<int>(s_weaponCfg.size()) >= ROMMOD_MAX_WEAPONCFG) {
                // Surplus weapon rows are only counted and logged. Unlike surplus file rows, they
                // do not fail the parse.
                dropped++;
                continue;
            }
            const jval* row = w->child[i];
            rommodWeaponCfgRow r{};
            if (!rommodInt(jpGet(row, "item"), fld("modconfig.weapons[%d].item", i), -2147483647, 2147483647,
                           &r.item)) {
                return 0;
            }
            for (int k = 0; k < WCFG_KEYS; k++) {
                const WeaponKey& wk = kWeaponKeys[k];
                const jval* v = jpGet(row, wk.name);
                // have[k] stays 0 for a missing key, which lets a given value of 0 be told from
                // one that was not given.
                if (!v) {
                    continue;
                }
                double d = 0;
                if (!rommodNum(v, fld("modconfig.weapons[%d].%s", i, wk.name), wk.lo, wk.hi,
                               wk.integral ? 1 : 0, &d)) {
                    return 0;
                }
                r.have[k] = 1;
                // The integer keys reach at most 32767, which an f32 holds exactly.
                r.val[k] = static_cast<f32>(d);
            }
            s_weaponCfg.push_back(r);
        }
        if (dropped > 0) {
            sysLogPrintf(LOG_ERROR, "rommod: %d weapon-config row(s) exceed ROMMOD_MAX_WEAPONCFG, dropped",
                         dropped);
        }
    }
    if (const jval* a = jpGet(mc, "ammos"); isArr(a)) {
        // Rows past the capacity are left out without a message. In the rows that are read, both
        // "type" and "max" are required.
        for (int i = 0; i < a->nchild && static_cast<int>(s_ammoCfg.size()) < ROMMOD_MAX_AMMOCFG; i++) {
            const jval* row = a->child[i];
            rommodAmmoCfgRow r{};
            if (!rommodInt(jpGet(row, "type"), fld("modconfig.ammos[%d].type", i), -2147483647, 2147483647,
                           &r.type) ||
                !rommodInt(jpGet(row, "max"), fld("modconfig.ammos[%d].max", i), 0, 2147483647, &r.max)) {
                return 0;
            }
            s_ammoCfg.push_back(r);
        }
    }
    if (const jval* d = jpGet(mc, "damage"); isObj(d)) {
        double g = 0;
        // A "damage" object must carry "global", from 0 to 1000, fractions allowed.
        if (!rommodNum(jpGet(d, "global"), "modconfig.damage.global", 0, 1000, 0, &g)) {
            return 0;
        }
        s_rommodDamage = static_cast<f32>(g);
    }
    if (const jval* p = jpGet(mc, "pickupqty"); isArr(p)) {
        for (int i = 0; i < p->nchild; i++) {
            const jval* row = p->child[i];
            const jval* type = jpGet(row, "type");
            const jval* qty = jpGet(row, "qty");
            // A row lacking a numeric type or quantity is skipped, but a number of the wrong range
            // or with a fraction fails the parse below.
            if (!type || type->type != JV_NUM || !qty || qty->type != JV_NUM) {
                continue;
            }
            int t = 0, q = 0;
            if (!rommodInt(type, fld("modconfig.pickupqty[%d].type", i), -2147483647, 2147483647, &t) ||
                !rommodInt(qty, fld("modconfig.pickupqty[%d].qty", i), 0, 1048576, &q)) {
                return 0;
            }
            // A valid number outside the array, such as -1, is accepted and ignored. The separate
            // Set flag lets a quantity of 0 count as given, and a later row for the same type
            // replaces an earlier one.
            if (t >= 0 && t < ROMMOD_AMMO_TYPES) {
                s_rommodAmmoPickup[t] = q;
                s_rommodAmmoPickupSet[t] = 1;
            }
        }
    }
    if (const jval* u = jpGet(mc, "unlocks"); isObj(u)) {
        const jval* all = jpGet(u, "all");
        // Another kind of value is ignored; a number has to be 0 or 1.
        if (all && all->type == JV_NUM) {
            int n = 0;
            if (!rommodInt(all, "modconfig.unlocks.all", 0, 1, &n)) {
                return 0;
            }
            s_rommodUnlocksAll = n;
        }
    }
    return 1;
}

// The manifest's folder (up to its last separator) followed by "/modside.bin".
void sidecarPath(const char* manifestPath) {
    const char* slash = strrchr(manifestPath, '/');
    const char* back = strrchr(manifestPath, '\\');
    // The later of the two separators ends the folder, so paths that mix both kinds work:
    // mods/a/.import/mod.json gives mods/a/.import/modside.bin.
    const char* cut = slash > back ? slash : back;
    const int len = cut ? static_cast<int>(cut - manifestPath) : 0;
    snprintf(s_sidePath, sizeof s_sidePath, "%.*s/modside.bin", len, manifestPath);
}

int readHex40(const jval* v) {
    // Cleared first, so the digest of an earlier manifest does not survive when this one has none.
    s_baseSha1Have = 0;
    memset(s_baseSha1Text, 0, sizeof s_baseSha1Text);
    memset(s_baseSha1, 0, sizeof s_baseSha1);
    if (!v || v->type != JV_STR || !v->str) {
        return 1; // not held
    }
    const char* s = v->str;
    int n = 0;
    // The terminating zero is not a hex digit, so a short string ends the loop before anything
    // past its end is read.
    while (n < 40 && isxdigit(static_cast<unsigned char>(s[n]))) {
        s_baseSha1Text[n] = static_cast<char>(tolower(static_cast<unsigned char>(s[n])));
        n++;
    }
    // s[40] is looked at only when 40 digits came before it, so it is at most the terminator. A
    // string of 41 digits is refused here.
    if (n != 40 || s[40] != '\0') {
        return 1; // any other form counts as absent; the digits read stay for the message
    }
    for (int i = 0; i < 20; i++) {
        // Two digits make one byte: "a3" becomes 0xA3. The zero at the end stops strtoul after the
        // pair.
        char byte[3] = {s[2 * i], s[2 * i + 1], 0};
        s_baseSha1[i] = static_cast<u8>(strtoul(byte, nullptr, 16));
    }
    s_baseSha1Have = 1;
    return 1;
}

} // namespace

void rommodRefuse(const char* field, const jval* v, const char* why) {
    // rommodParseManifest clears the flag at the start of each parse. Later refusals return
    // without a message because the first one already stops the section it occurs in.
    if (s_badLogged) {
        return;
    }
    s_badLogged = 1;
    char value[64];
    if (!v) {
        snprintf(value, sizeof value, "(missing)");
    } else if (v->type == JV_NUM) {
        // 17 significant digits identify a double uniquely, so a value just past a limit does not
        // print as the limit itself.
        snprintf(value, sizeof value, "%.17g", v->num);
    } else if (v->type == JV_STR) {
        // Cut to 36 bytes, so that a long string still fits the buffer with its closing quote.
        snprintf(value, sizeof value, "\"%.36s\"", v->str ? v->str : "");
    } else {
        snprintf(value, sizeof value, "%s", v->type == JV_ARR ? "(array)" : "(object)");
    }
    sysLogPrintf(LOG_ERROR, "rommod: manifest field %s = %s refused: %s", field, value, why);
}

// The integer and float readers all end up here. *out is written only on success, so a caller's
// initial value survives a refusal.
int rommodNum(const jval* v, const char* field, double lo, double hi, int integral, double* out) {
    if (!v || v->type != JV_NUM) {
        rommodRefuse(field, v, "not a number");
        return 0;
    }
    // Written so that NaN fails: it compares false with everything.
    if (!(lo <= v->num && v->num <= hi)) {
        char why[96];
        snprintf(why, sizeof why, "outside [%.17g, %.17g]", lo, hi);
        rommodRefuse(field, v, why);
        return 0;
    }
    // Infinities have already failed the range test. 1e3 and 2.0 count as integers, 2.5 does not.
    if (integral && std::floor(v->num) != v->num) {
        rommodRefuse(field, v, "not an integer");
        return 0;
    }
    *out = v->num;
    return 1;
}

// hi may not exceed 4294967295, or the cast below could receive a value that a u32 cannot hold.
int rommodU32(const jval* v, const char* field, double hi, u32* out) {
    double d = 0;
    if (!rommodNum(v, field, 0, hi, 1, &d)) {
        return 0;
    }
    *out = static_cast<u32>(d);
    return 1;
}

int rommodInt(const jval* v, const char* field, int lo, int hi, int* out) {
    double d = 0;
    if (!rommodNum(v, field, lo, hi, 1, &d)) {
        return 0;
    }
    *out = static_cast<int>(d);
    return 1;
}

// Note the argument order: out comes before field here, unlike in rommodInt and rommodU32.
// Narrowing rounds to the nearest float instead of refusing.
int rommodF32(const jval* v, f32* out, const char* field) {
    double d = 0;
    if (!rommodNum(v, field, -kRealLimit, kRealLimit, 0, &d)) {
        return 0;
    }
    *out = static_cast<f32>(d);
    return 1;
}

int rommodShortStr(const jval* v, int maxlen, const char* field) {
    // maxlen is exclusive: 128 admits 127 bytes. Escapes are not decoded by the JSON reader, so \n
    // counts as two.
    if (!v || v->type != JV_STR || !v->str || static_cast<int>(strlen(v->str)) >= maxlen) {
        rommodRefuse(field, v, "not a string of a sane length");
        return 0;
    }
    return 1;
}

int rommodSafeRelPath(const jval* v, const char* field) {
    const char* why = "not a relative path inside the mod";
    if (!v || v->type != JV_STR || !v->str) {
        rommodRefuse(field, v, why);
        return 0;
    }
    const char* s = v->str;
    const size_t len = strlen(s);
    // Refuses an empty path, a leading separator of either kind, and a colon anywhere, which
    // covers drive prefixes.
    if (len < 1 || len > 255 || s[0] == '/' || s[0] == '\\' || strchr(s, ':')) {
        rommodRefuse(field, v, why);
        return 0;
    }
    // Parts between separators: none empty (a single trailing separator aside), none "..",
    // none ending in "." or a space.
    size_t start = 0;
    // Runs to i == len so that the end of the string closes the last part. In "a/../b" the parts
    // are "a", ".." and "b", and the second is refused.
    for (size_t i = 0; i <= len; i++) {
        if (i < len && s[i] != '/' && s[i] != '\\') {
            continue;
        }
        const size_t n = i - start;
        // "a/" passes because its empty part sits at the very end; in "a//" the empty part lies
        // between two separators and is refused.
        const bool trailing = i == len && n == 0 && len > 0 && (s[len - 1] == '/' || s[len - 1] == '\\');
        if (!trailing) {
            // n == 0 is tested first, so s[i - 1] is the last character of a part and i is at
            // least 1. A lone "." is refused by that test, while ".import" passes.
            if (n == 0 || (n == 2 && s[start] == '.' && s[start + 1] == '.') || s[i - 1] == '.' ||
                s[i - 1] == ' ') {
                rommodRefuse(field, v, why);
                return 0;
            }
        }
        start = i + 1;
    }
    return 1;
}

// Returns 1 only when all checks pass. The text must be followed by a zero byte, as the JSON
// reader requires. path is used for the parse message and to locate the sidecar file.
int rommodParseManifest(const char* path, const char* text, size_t len) {
    s_badLogged = 0;
    s_fld[0] = '\0';
    long stop = 0;
    jval* root = jpParseText(text, len, &stop);
    if (!root) {
        sysLogPrintf(LOG_ERROR, "rommod: %s: JSON parse error at offset %ld%s", path, stop,
                     jpTooDeep ? " (nested deeper than 64)" : "");
        return 0;
    }
    // Has to be sized before readFiles makes the first claim; the marks belong to this parse
    // alone.
    s_rowUse.assign(static_cast<size_t>(tableRows()), 0);
    int ok = 1;
    int fileSurplus = 0, sideSurplus = 0;

    // Absent sizes read as 0; the request then says which one is missing.
    if (ok && jpGet(root, "base_rom_size")) {
        u32 base = 0;
        ok = rommodU32(jpGet(root, "base_rom_size"), "base_rom_size", 1073741824, &base);
        s_baseRomSize = base;
    }
    if (ok) {
        // Does not stop the parse: a missing or malformed digest only leaves s_baseSha1Have at 0.
        ok = readHex40(jpGet(root, "base_rom_sha1"));
    }
    if (ok) {
        // A missing region gives an empty string, and one too long for the buffer is cut.
        snprintf(s_modRegion, sizeof s_modRegion, "%s", strOf(jpGet(root, "region")).c_str());
        if (const jval* iv = jpGet(root, "importer_version")) {
            int n = 0;
            ok = rommodInt(iv, "importer_version", 0, 1000000, &n);
            s_importerVersion = n;
            // Takes the result of the check, so a refused version is not marked as held.
            s_importerVersionHave = ok;
        }
    }
    if (ok && jpGet(root, "rom_size")) {
        u32 size = 0;
        ok = rommodU32(jpGet(root, "rom_size"), "rom_size", kU32Max, &size);
        s_romSize = size;
        s_romSizeHave = ok;
    }
    // The order matters in two places: file rows claim table rows before sidecars do, and the
    // model tables must be loaded before the head lists are checked against them. The first
    // failure skips the remaining readers.
    ok = ok && readFiles(root, &fileSurplus) && readSidecars(root, &sideSurplus) && readAudio(root) &&
         readTextures(root) && readLevels(root) && readLimits(root) && readSetups(root) &&
         readMemstrings(root) && readFog(root) && readModelTables(root) && readHeadlists(root);
    if (ok && fileSurplus > 0) {
        sysLogPrintf(LOG_ERROR, "rommod: %d file row(s) exceed ROMMOD_MAX_FILES and were dropped",
                     fileSurplus);
        ok = 0;
    }
    if (ok && sideSurplus > 0) {
        sysLogPrintf(LOG_ERROR, "rommod: %d sidecar row(s) exceed ROMMOD_MAX_SIDECARS and were dropped",
                     sideSurplus);
        ok = 0;
    }
    // A row that ends past offset 0 makes the sidecar file mandatory. Only its presence is tested,
    // not its size.
    if (ok && s_sideTotal != 0) {
        sidecarPath(path);
        struct stat st;
        if (stat(s_sidePath, &st) != 0) {
            sysLogPrintf(LOG_ERROR, "rommod: manifest references sidecars but %s is missing", s_sidePath);
            ok = 0;
        }
    }
    if (ok) {
        // Read last, so a manifest refused by an earlier check does not touch the weapon, ammo,
        // damage, pickup or unlock settings.
        ok = readModconfig(root);
    }
    if (ok) {
        static const char* const kBeyond[] = {"textures",  "levels", "limits", "setups", "memstrings",
                                              "headlists", "fog",    "props",  "chrs",   "modconfig"};
        for (const char* k : kBeyond) {
            // Mere presence counts, even for a section its reader ignored because of its type. The
            // flag is only ever raised here, not lowered.
            s_keysBeyondFiles |= jpGet(root, k) != nullptr;
        }
    }
    // The tables hold their own copies of the strings, so nothing stored points into the tree any
    // more.
    jpFree(root);
    s_rowUse.clear();
    return ok;
}
