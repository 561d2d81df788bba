// The texture-pack conversion: the stamp that says which dump the pack came from, the clean-up,
// one pass per container over its rows, orientation, and the PNG files.
#include "kelm/kelmimport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/logtext.h"
#include "base/pngwrite.h"
#include "base/system.h"
#include "kelm/kelm_testhooks.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmtex.h"

namespace {

constexpr const char* kPackDir = "mods/kelm/textures";
constexpr const char* kStampPath = "mods/kelm/textures/.kelm-stamp";

// With files "dump" and path "a/b" this gives "dump/new/a/b/default.bin".
std::string containerPath(const char* files, const char* path) {
    return std::string(files) + "/new/" + path + "/default.bin";
}

// Gives 0 and an empty string when there is no stamp. The trailing line end is dropped because
// kelmImportConvert writes one but compares without it. cap must be at least 1.
int readStamp(char* got, size_t cap) {
    FILE* f = std::fopen(kStampPath, "rb");
    if (f == nullptr) {
        got[0] = '\0';
        return 0;
    }
    const size_t n = std::fread(got, 1, cap - 1, f);
    std::fclose(f);
    got[n] = '\0';
    size_t len = std::strlen(got);
    while (len > 0 && (got[len - 1] == '\r' || got[len - 1] == '\n')) {
        got[--len] = '\0';
    }
    return 1;
}

// Numbered PNG files of an earlier conversion go; other files stay.
void cleanPack() {
    DIR* d = opendir(kPackDir);
    if (d == nullptr) {
        return;
    }
    // Paths are collected first and removed after closedir, so the directory does not change while
    // it is being read.
    std::vector<std::string> doomed;
    while (const dirent* e = readdir(d)) {
        const size_t n = std::strlen(e->d_name);
        // Eight characters is the shortest name convertRow writes: four digits and ".png", as in
        // "0007.png".
        if (n >= 8 && std::strcmp(e->d_name + n - 4, ".png") == 0 && e->d_name[0] >= '0' &&
            e->d_name[0] <= '9') {
            doomed.push_back(std::string(kPackDir) + "/" + e->d_name);
        }
    }
    closedir(d);
    for (const std::string& p : doomed) {
        std::remove(p.c_str());
    }
}

// The identity of a record's name: the hex number after "_0x" when there is one, else CRC-32.
u32 nameHash(const char* name) {
    // "wall_0x1A2B" gives 0x1A2B; strtoul stops at the first character that is not a hex digit, so
    // a suffix after the number does no harm.
    const char* x = std::strstr(name, "_0x");
    if (x != nullptr) {
        return u32(std::strtoul(x + 3, nullptr, 16));
    }
    return u32(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
}

// One row of a run; raises exactly one counter.
void convertRow(const KelmMapRow& row, const KlCaff& c, const std::vector<u32>& texRecs, const u8* pool,
                size_t poolLen, KlStats& st) {
    // ord counts only the records kltexRecord accepted, not all file records. The order of the
    // tests from here on decides which counter a row with several problems lands in.
    if (row.ord >= texRecs.size()) {
        st.noord++;
        return;
    }
    const u32 fi = texRecs[row.ord];
    const char* nm = klcaffName(&c, c.files[fi].name);
    char fallback[32];
    if (nm == nullptr) {
        std::snprintf(fallback, sizeof fallback, "asset%u", c.files[fi].name);
        nm = fallback;
    }
    // An ordinal alone could point at a different texture in another dump; the hash ties the row
    // to the name it was made for.
    if (nameHash(nm) != row.hash) {
        st.badhash++;
        return;
    }
    KlTex t;
    u32 start = 0;
    u32 end = 0;
    kltexRecord(&c, fi, &t, &start, &end);
    size_t len = 0;
    const u8* texels = kltexTexels(&c, fi, pool, poolLen, &len);
    if (texels == nullptr) {
        st.nodata++;
        return;
    }
    // An equal area is skipped as well: 64x64 against 64x64 gains nothing. A texture with a zero
    // side also ends here, before the size test below.
    if (u64(row.conw) * row.conh >= u64(t.w) * u64(t.h)) {
        st.notlarger++;
        return;
    }
    if (t.w < 1 || t.h < 1 || t.w > KLTEX_MAX_SIDE || t.h > KLTEX_MAX_SIDE) {
        st.baddim++;
        return;
    }
    u8* img = nullptr;
    // A format outside these four leaves img null and is counted together with failed decodes.
    if (t.fmt == KLTEX_8888 || t.fmt == KLTEX_DXT1 || t.fmt == KLTEX_DXT3 || t.fmt == KLTEX_DXT5) {
        img = kltexDecode(texels, len, t.fmt, t.w, t.h, t.swap, t.mips);
    }
    if (img == nullptr) {
        st.badfmt++;
        return;
    }
    // Bit 4 swaps rows and columns, bit 1 flips the output vertically and bit 2 horizontally. The
    // flips act on output coordinates before the swap: a source 2 wide and 3 high with orient 5
    // becomes 3 wide and 2 high, and output row 0, column 1 has g = 1 and h = 1, so it reads
    // source pixel 1 * 2 + 1 = 3.
    const int exch = (row.orient & 4) != 0;
    const int ow = exch ? t.h : t.w;
    const int oh = exch ? t.w : t.h;
    u8* out = static_cast<u8*>(std::malloc(size_t(ow) * size_t(oh) * 4));
    if (out == nullptr) {
        std::free(img);
        st.badfmt++;
        return;
    }
    bool alpha = false;
    for (int k = 0; k < oh; k++) {
        const int g = (row.orient & 1) ? oh - 1 - k : k;
        for (int i = 0; i < ow; i++) {
            const int h = (row.orient & 2) ? ow - 1 - i : i;
            const size_t src =
                exch ? size_t(h) * size_t(t.w) + size_t(g) : size_t(g) * size_t(t.w) + size_t(h);
            u8* o = out + (size_t(k) * size_t(ow) + size_t(i)) * 4;
            std::memcpy(o, img + src * 4, 4);
            alpha = alpha || o[3] != 255;
        }
    }
    std::free(img);
    if (alpha) {
        st.alpha++;
    }
    char path[64];
    // The name must keep to the pattern cleanPack looks for, or old files would outlive the next
    // conversion.
    std::snprintf(path, sizeof path, "%s/%04d.png", kPackDir, row.texnum);
    if (pngWriteRgba(path, out, u32(ow), u32(oh))) {
        st.converted++;
    } else {
        st.werr++;
    }
    std::free(out);
}

// std::clock measures processor time, so only differences between two calls mean anything, and
// time spent waiting need not show in them.
long long clockMs() {
    return (long long)(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

} // namespace

// Only file sizes, in the order of paths, enter the hash; contents are not read. A file that
// cannot be examined counts as size -1, so its appearing later changes the result. missing may be
// null; it is added to, not reset, so the caller sets it to zero.
u64 kelmImportFingerprint(const char* files, const char* const* paths, int npaths, int* missing) {
    u64 v = 0x14650FB0739D0383ull;
    for (int i = 0; i < npaths; i++) {
        struct stat st;
        long long size = -1;
        if (stat(containerPath(files, paths[i]).c_str(), &st) == 0) {
            size = (long long)st.st_size;
        } else if (missing != nullptr) {
            ++*missing;
        }
        const u64 bits = u64(size);
        // Taking the bytes by shifting, lowest first, gives the same value on any byte order.
        for (int b = 0; b < 8; b++) {
            v = (v ^ ((bits >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
        }
    }
    return v;
}

void kelmImportConvert(const char* files, const KelmMapRow* rows, int nrows, const char* const* paths,
                       int npaths, KlStats* stats) {
    KlStats st{};
    int missing = 0;
    const u64 fp = kelmImportFingerprint(files, paths, npaths, &missing);
    char want[96];
    // Map id and fingerprint are both part of the text, so a change in either one forces a new
    // conversion.
    std::snprintf(want, sizeof want, "kelm-import 1 map=%08x dump=%016llx", kKelmMapId,
                  (unsigned long long)fp);
    char got[160];
    // got is larger than want, so a longer stamp cannot be cut down to an equal one. On a hit the
    // caller receives all counters at zero.
    if (readStamp(got, sizeof got) && std::strcmp(got, want) == 0) {
        sysLogPrintf(LOG_INFO, "kelm: dump at '%s', cache hit (%d mapped rows, %d CAFF files missing)",
                     logEscape(files).c_str(), nrows, missing);
        if (stats != nullptr) {
            *stats = st;
        }
        return;
    }
    const long long t0 = clockMs();
    if (!ensureDir("mods") || !ensureDir("mods/kelm") || !ensureDir(kPackDir)) {
        sysLogPrintf(LOG_WARNING, "kelm: cannot create '%s'", kPackDir);
        if (stats != nullptr) {
            *stats = st;
        }
        return;
    }
    // The stamp goes before the old images do, so a run broken off midway leaves none and the next
    // start converts again.
    std::remove(kStampPath);
    cleanPack();
    // Neighbouring rows with the same path form one run and share one opening of the container:
    // paths 0, 0, 3 give runs of two rows and one. Rows should therefore be grouped by path;
    // scattered ones would still convert but reopen the file.
    for (int r0 = 0; r0 < nrows;) {
        int r1 = r0;
        while (r1 < nrows && rows[r1].path == rows[r0].path) {
            r1++;
        }
        const int count = r1 - r0;
        if (rows[r0].path >= npaths) {
            st.nofile += count;
            r0 = r1;
            continue;
        }
        const std::string cpath = containerPath(files, paths[rows[r0].path]);
        KlCaff c;
        if (!klcaffOpen(&c, cpath.c_str())) {
            // klcaffOpen answers 0 for an absent file and a damaged one alike; opening it again
            // tells which counter applies.
            FILE* f = std::fopen(cpath.c_str(), "rb");
            if (f != nullptr) {
                std::fclose(f);
                st.badcaff += count;
            } else {
                st.nofile += count;
            }
            r0 = r1;
            continue;
        }
        // Maps ordinals to file records: if only records 1 and 4 are textures, ord 1 means record
        // 4.
        std::vector<u32> texRecs;
        KlTex t;
        u32 s0 = 0;
        u32 s1 = 0;
        for (u32 i = 0; i < c.nf; i++) {
            if (kltexRecord(&c, i, &t, &s0, &s1)) {
                texRecs.push_back(i);
            }
        }
        size_t poolLen = 0;
        const u8* pool = kltexPool(&c, &poolLen);
        for (int r = r0; r < r1; r++) {
            convertRow(rows[r], c, texRecs, pool, poolLen, st);
        }
        klcaffFree(&c);
        r0 = r1;
    }
    // The stamp marks the pack as made from this dump, failures included; only a write error
    // leaves it out, so a transient one is retried at the next start.
    if (st.werr == 0) {
        if (FILE* f = std::fopen(kStampPath, "wb")) {
            std::fprintf(f, "%s\n", want);
            std::fclose(f);
        }
    }
    // Each row that is not converted raises one of the nine reasons listed, so they add up to the
    // skipped figure.
    sysLogPrintf(
        LOG_INFO,
        "kelm: dump at '%s': %d mapped rows, converted %d (%d with alpha), skipped %d (no file %d, bad caff "
        "%d, no ordinal %d, hash mismatch %d, no texel data %d, format/decode %d, size %d, write %d, not "
        "larger %d) in %d ms -> %s",
        logEscape(files).c_str(), nrows, st.converted, st.alpha, nrows - st.converted, st.nofile, st.badcaff,
        st.noord, st.badhash, st.nodata, st.badfmt, st.baddim, st.werr, st.notlarger, int(clockMs() - t0),
        kPackDir);
    if (stats != nullptr) {
        *stats = st;
    }
}

void kelmImportRun(const char* files) {
    kelmImportConvert(files, kelmMap, kelmMapRows, kelmMapPaths, KELM_MAP_PATHS, nullptr);
}
