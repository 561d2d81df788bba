// Texture-import traces: log lines, standard-error lines and byte dumps behind their switches.
#include "gfx/diag_tex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/diag.h"
#include "gfx/triangles.h"

// Reads the texture-trace switches from the environment once, then logs or dumps what the import
// hooks hand over. The deciding function folds the switches into a bit mask cached in s_texdiag
// and sets the limits and dump options the hooks consult. Seen sets hold the census and clip
// traces to one line per texture, and counters cap the fingerprint traces and several of the
// vanilla ones. This state carries no lock, so the hooks have to stay on one thread. A dump that
// cannot be written is logged and never stops the import.
int s_texdiag = -1;

namespace {

// Applied to the plain and the colour-indexed lookups separately: with a value of 5, up to five
// lines of each are logged.
int s_fpMax = 0;        // QF_TEXFP_TRACE: lookups of each kind traced
bool s_dumpRow = false; // QF_TEXDUMPROW
bool s_dumpRaw = false; // QF_TEXRAW
// Kept apart from the address because 0 is itself a value that can be parsed.
bool s_dumpAddrSet = false;
u64 s_dumpAddr = 0; // QF_TEXDUMP_ADDR

std::unordered_set<int> s_censusSeen;
std::bitset<8192> s_klclipSeen;
int s_fpTraced = 0, s_fpCiTraced = 0;
int s_vanillaN = 0; // vanilla imports seen while a vanilla trace is on
int s_d229N = 0;
bool s_dumpDirMade = false;
int s_dumpFailLogs = 0;

// An empty value counts as present, and so does "0": only unsetting the variable turns its trace
// off.
bool present(const char* name) {
    return std::getenv(name) != nullptr;
}

const void* asPtr(u64 a) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
}

// Half-open ranges: 0x80000000 is inside, 0x81000000 is not. The trace prints carray=1 for an
// address outside all three.
bool inConsoleWindows(u64 a) {
    return (a >= 0x10000000ull && a < 0x20000000ull) || (a >= 0x70000000ull && a < 0x71000000ull) ||
           (a >= 0x80000000ull && a < 0x81000000ull);
}

// " %02x" per byte.
std::string hexBytes(const u8* p, u32 n) {
    std::string s;
    // A space, two digits and the terminator.
    char b[4];
    for (u32 i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, " %02x", p[i]);
        s += b;
    }
    return s;
}

// Eight warnings in a whole run, shared by all dump kinds, so an unwritable folder does not flood
// the log.
void dumpFailed(const char* path, int err) {
    if (s_dumpFailLogs < 8) {
        s_dumpFailLogs++;
        sysLogPrintf(LOG_WARNING, "texdump: could not write %s (%s); dump skipped", path, std::strerror(err));
    }
}

// Writes n bytes to a file under "texdump/" (made on first use). A failure is logged and the
// import goes on; a link in the file's place is not followed.
bool writeDump(const char* path, const u8* p, u32 n) {
    if (!s_dumpDirMade) {
        // An existing entry of that name is accepted here, whatever it is; the lstat below then
        // insists on a real folder.
        if (mkdir("texdump", 0755) != 0 && errno != EEXIST) {
            dumpFailed(path, errno);
            return false;
        }
        // The dumps go into a folder of the working folder, not wherever a link points.
        struct stat st;
        if (lstat("texdump", &st) != 0 || !S_ISDIR(st.st_mode)) {
            dumpFailed(path, ENOTDIR);
            return false;
        }
        // Set only after both checks pass, so a failed set-up is tried again at the next dump.
        s_dumpDirMade = true;
    }
    // O_TRUNC makes a later dump with the same name replace the earlier one.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        dumpFailed(path, errno);
        return false;
    }
    u32 done = 0;
    // write may take fewer bytes than asked, so the loop goes on from what is done; an interrupted
    // call is simply repeated.
    while (done < n) {
        const ssize_t w = write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            // errno is saved before close can change it. A write of 0 bytes sets no errno, so it
            // is reported as EIO and ends the loop.
            const int err = w < 0 ? errno : EIO;
            close(fd);
            dumpFailed(path, err);
            return false;
        }
        done += static_cast<u32>(w);
    }
    // Some write errors surface only at close, so its result counts as part of the dump.
    if (close(fd) != 0) {
        dumpFailed(path, errno);
        return false;
    }
    return true;
}

void dumpLines(const GfxTexVanillaTrace& v, int idx) {
    const TextureTile& t = *v.t;
    const LoadedTexture& lt = *v.lt;
    const u16* pal = g_rdp.palette;
    sysLogPrintf(LOG_NOTE,
                 "QF_TEXI[%d] addr=%p fmt=%u siz=%u palfmt=%u palidx=%u size=%u tile=%dx%d "
                 "pal[0..3]=%04x %04x %04x %04x",
                 idx, asPtr(lt.addr), t.fmt, t.siz, g_rdp.palette_fmt, t.palette, lt.size_bytes,
                 static_cast<int>(t.width), static_cast<int>(t.height), pal[0], pal[1], pal[2], pal[3]);
    // A slot shorter than 8 bytes is shown whole, and no more than that is asked of gfx_mem.
    const u32 n8 = std::min<u32>(8, lt.size_bytes);
    const u8* raw = static_cast<const u8*>(gfx_mem(lt.addr, n8));
    const std::string raw8 = raw != nullptr ? hexBytes(raw, n8) : "";
    const std::string norm8 = v.norm != nullptr ? hexBytes(v.norm, n8) : "";
    sysLogPrintf(LOG_NOTE,
                 "QF_TEXN[%d] carray=%d dxt0=%d d75=%d rawaddr=%llX line=%u size=%u raw8=%s norm8=%s", idx,
                 inConsoleWindows(lt.addr) ? 0 : 1, lt.dxt0 ? 1 : 0, v.odd_swapped ? 1 : 0,
                 static_cast<unsigned long long>(lt.addr), lt.line_size_bytes, lt.size_bytes, raw8.c_str(),
                 norm8.c_str());
    char path[96];
    if (s_dumpRow) {
        std::snprintf(path, sizeof path, "texdump/row_%llX_f%u_s%u.bin",
                      static_cast<unsigned long long>(lt.addr), t.fmt, t.siz);
        writeDump(path, v.texels, v.texel_bytes);
    }
    // Files by index end after import 399, except for slots of 448 bytes, which are written at any
    // index.
    if (s_dumpRaw && (idx < 400 || lt.size_bytes == 448)) {
        std::snprintf(path, sizeof path, "texdump/r%03d_f%u_s%u_%ux%u.bin", idx, t.fmt, t.siz, v.upload_w,
                      v.upload_h);
        writeDump(path, v.texels, v.texel_bytes);
    }
    if (s_dumpAddrSet && lt.addr == s_dumpAddr) {
        std::snprintf(path, sizeof path, "texdump/a%05d_%ux%u.bin", idx, v.upload_w, v.upload_h);
        // Start values are the opposite ends of a byte's range, so the first texel byte replaces
        // both.
        u32 lo = 255, hi = 0, nonzero = 0;
        for (u32 k = 0; k < v.texel_bytes; k++) {
            lo = std::min<u32>(lo, v.texels[k]);
            hi = std::max<u32>(hi, v.texels[k]);
            nonzero += v.texels[k] != 0;
        }
        // Without bytes the loop never ran and the minimum would print as 255.
        if (v.texel_bytes == 0) {
            lo = 0;
        }
        // The statistics line names the file, so it is logged only once the file is complete.
        if (writeDump(path, v.texels, v.texel_bytes)) {
            sysLogPrintf(
                LOG_NOTE,
                "QF_TEXA[%d] dls=%u addr=%p fmt=%u siz=%u size=%u min=%u max=%u nonzero=%u/%u file=%s", idx,
                gfx_diag_frame(), asPtr(lt.addr), t.fmt, t.siz, lt.size_bytes, lo, hi, nonzero, v.texel_bytes,
                path);
        }
    }
}

} // namespace

// Stores the mask even when it is 0, which is what keeps the inline test from coming back here on
// every hook.
u32 gfx_texdiag_decide(void) {
    u32 bits = 0;
    if (present("QF_TEXRECT_CENSUS")) {
        bits |= TEXDIAG_CENSUS;
    }
    if (present("QF_KLDBG")) {
        bits |= TEXDIAG_KLCLIP;
    }
    if (const char* v = std::getenv("QF_TEXFP_TRACE"); v != nullptr) {
        const long n = std::strtol(v, nullptr, 10);
        // Text that is no number parses as 0 and leaves the trace off.
        if (n > 0) {
            // long can be wider than int: 5000000000 is held to 2147483647.
            s_fpMax = static_cast<int>(std::min<long>(n, 0x7FFFFFFF));
            bits |= TEXDIAG_FP;
        }
    }
    if (present("QF_DTEX")) {
        bits |= TEXDIAG_DTEX;
    }
    if (present("QF_TEXDUMP")) {
        bits |= TEXDIAG_DUMP;
        // The three options are read only under QF_TEXDUMP; alone they do nothing.
        s_dumpRow = present("QF_TEXDUMPROW");
        s_dumpRaw = present("QF_TEXRAW");
        if (const char* a = std::getenv("QF_TEXDUMP_ADDR"); a != nullptr) {
            char* end = nullptr;
            // Base 16 takes the address with or without 0x. If no digit was read, end stays at the
            // start and the address dump remains off.
            const unsigned long long v = std::strtoull(a, &end, 16);
            s_dumpAddrSet = end != a;
            s_dumpAddr = v;
        }
    }
    if (present("QF_D229")) {
        bits |= TEXDIAG_D229;
    }
    if (present("QF_TEXIMP2")) {
        bits |= TEXDIAG_TEXIMP2;
    }
    s_texdiag = static_cast<int>(bits);
    return bits;
}

void gfx_texdiag_census(int texnum) {
    // The insert comes last, so a texture met outside a rectangle is not marked as seen and can
    // still be logged later.
    if (!s_in_texrect || texnum < 0 || !s_censusSeen.insert(texnum).second) {
        return;
    }
    sysLogPrintf(LOG_INFO, "D1204 texrect texnum %d", texnum);
}

void gfx_texdiag_klclip(int texnum, int tile, u32 row, u32 tile_h, u32 size, u32 rows) {
    // Host ids (0x10000 and up) share the table above the texture numbers.
    const long idx = texnum >= 0x10000 ? static_cast<long>(texnum) - 0xF000 : texnum;
    // 0x10000 becomes 0x1000, slot 4096, so host ids up to 0x10FFF fit the 8192 slots; anything
    // outside the table is dropped silently.
    if (idx < 0 || idx >= 8192 || s_klclipSeen.test(static_cast<size_t>(idx))) {
        return;
    }
    s_klclipSeen.set(static_cast<size_t>(idx));
    std::fprintf(stderr, "KLCLIP tn=%d tile=%d row=%u tile_h=%u size=%u -> rows %u\n", texnum, tile, row,
                 tile_h, size, rows);
}

void gfx_texdiag_fp(const GfxTexFpTrace& f) {
    if (s_fpTraced >= s_fpMax) {
        return;
    }
    s_fpTraced++;
    sysLogPrintf(LOG_INFO,
                 "D1203 fp: fmt %u siz %u tile %ux%u line %u bpl %u stride %u th %u windowed %d have %u -> "
                 "%08X#%u#%u %s",
                 f.fmt, f.siz, f.tile_w, f.tile_h, f.line, f.bpl, f.stride, f.th, f.windowed ? 1 : 0, f.have,
                 f.crc, f.fmt, f.siz, f.hit ? "HIT" : "miss");
}

void gfx_texdiag_fp_ci(const GfxTexFpCiTrace& f) {
    if (s_fpCiTraced >= s_fpMax) {
        return;
    }
    s_fpCiTraced++;
    sysLogPrintf(LOG_INFO,
                 "D1203 fp CI: siz %u w %u h %u rowbytes %u stride %u windowed %d cimax %u pal %u -> "
                 "%08X#2#%u#%08X %s",
                 f.siz, f.w, f.h, f.rowbytes, f.stride, f.windowed ? 1 : 0, f.cimax, f.pal, f.crc, f.siz,
                 f.palcrc, f.hit ? "HIT" : "miss");
    // Only a miss prints its palette, and only up to 64 entries: cimax 63 gives 128 bytes, or 256
    // hex digits.
    if (!f.hit && f.cimax <= 63 && f.pal_bytes != nullptr) {
        std::string hex;
        char b[3];
        for (u32 k = 0; k < (f.cimax + 1) * 2; k++) {
            std::snprintf(b, sizeof b, "%02X", f.pal_bytes[k]);
            hex += b;
        }
        sysLogPrintf(LOG_INFO, "D1203 fp CI pal %08X: %s", f.palcrc, hex.c_str());
    }
}

void gfx_texdiag_vanilla(const GfxTexVanillaTrace& v) {
    const u32 bits = gfx_texdiag();
    // One index for all vanilla traces, advanced on every call, so the same import has the same
    // number in each trace's lines.
    const int idx = s_vanillaN++;
    const TextureTile& t = *v.t;
    const LoadedTexture& lt = *v.lt;
    if ((bits & TEXDIAG_D229) && t.fmt == 0 && t.siz == 2 && v.eff_fmt == 2 && v.eff_siz == 1 &&
        s_d229N < 8) {
        s_d229N++;
        sysLogPrintf(LOG_NOTE, "D229: RGBA16 tile over CI8 source -> ci8 import (addr=%p size=%u palidx=%u)",
                     asPtr(lt.addr), lt.size_bytes, t.palette);
    }
    if ((bits & TEXDIAG_TEXIMP2) && idx < 64) {
        // The log ends the line itself.
        sysLogPrintf(LOG_NOTE, "TEXIMP2[%d] tile=%d fmt=%u siz=%u eff=(%u,%u) src_fmt=%u addr=%p size=%u",
                     idx, v.tile, t.fmt, t.siz, v.eff_fmt, v.eff_siz, lt.src_fmt, asPtr(lt.addr),
                     lt.size_bytes);
    }
    if ((bits & TEXDIAG_DTEX) && idx < 64) {
        // Rows the loaded bytes would fill: 2048 bytes at 64 per line give 32, halved to 16 for
        // siz 3. A zero line size gives 0 instead of dividing by it.
        u32 rows = t.line_size_bytes != 0 ? lt.size_bytes / t.line_size_bytes : 0;
        if (t.siz == 3) {
            rows /= 2; // 32-bit rows take two lines
        }
        // One spare row is tolerated: with a tile height of 32, 33 rows pass and 34 are marked.
        const bool overTall = rows > static_cast<u32>(t.height) + 1;
        const bool strided = lt.full_image_line_size_bytes != lt.line_size_bytes;
        sysLogPrintf(
            LOG_NOTE,
            "QF_DTEX[%d] addr=%p fmt=%u siz=%u lod=%d  tile=%ux%u  row=%u line=%u full=%u size=%u -> "
            "upload=%ux%u%s%s",
            idx, asPtr(lt.addr), t.fmt, t.siz, g_rdp.tex_lod ? 1 : 0, t.width, t.height, t.line_size_bytes,
            lt.line_size_bytes, lt.full_image_line_size_bytes, lt.size_bytes, v.upload_w, v.upload_h,
            overTall ? "  <-- OVER-TALL (mip contamination?)" : "",
            strided ? "  <-- STRIDED (pitch shear?)" : "");
    }
    if (bits & TEXDIAG_DUMP) {
        dumpLines(v, idx);
    }
}
