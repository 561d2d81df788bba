// The HD levels' fog table, the per-stage fog and its display-list commands.
#include "kelm/kelm_fog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "core/vi.h"
#include "game/stage/bg.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"
#include "kelm/kelm_rooms.h"
#include "options/camview.h"

namespace {

// The scan counts the ending row within this limit, so a table it accepts has at most 127 rows.
constexpr s32 kMaxRows = 128;
constexpr size_t kRowBytes = 56;

const fogrow s_retail[19] = {
    {22, 3500, 0x000008},  {23, 10000, 0x000000}, {24, 3000, 0x000000},  {25, 1500, 0x000008},
    {27, 10000, 0x100000}, {28, 15000, 0x000000}, {29, 7500, 0x101820},  {30, 5000, 0x000008},
    {31, 5000, 0x280000},  {32, 20000, 0x103060}, {33, 15000, 0x85ADCA}, {34, 5000, 0x102001},
    {35, 55000, 0x85ADCA}, {36, 45000, 0xA49682}, {37, 2500, 0x182000},  {38, 6000, 0x181828},
    {39, 6000, 0x080008},  {41, 30000, 0x6080A0}, {43, 10000, 0x201010},
};

// Filled by tableLoad from the executable or from s_retail, then adjusted in place. A negative
// s_numRows means nothing is loaded yet.
fogrow s_rows[kMaxRows];
s32 s_numRows = -1;
// Stage whose fog was last logged, so a call made many times on one stage logs once; going back to
// an earlier stage logs again.
s32 s_lastLogged = -1;

u32 be32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// The executable beside the dump's files folder, read whole; empty when any step fails.
std::vector<u8> readExecutable(void) {
    std::vector<u8> out;
    const char* files = kelmDumpFiles();
    if (files == nullptr) {
        return out;
    }
    char path[760];
    const int n = std::snprintf(path, sizeof path, "%s/../default.xex", files);
    // A path cut short by the buffer could name another file, so it counts as a failure.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        return out;
    }
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return out;
    }
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long len = std::ftell(f);
        if (len > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            out.resize(static_cast<size_t>(len));
            // A short read empties the buffer, so the caller falls back to the built-in rows and
            // does not scan a partial image.
            if (std::fread(out.data(), 1, out.size(), f) != out.size()) {
                out.clear();
            }
        }
    }
    std::fclose(f);
    return out;
}

// Runs its body once, as every outcome leaves s_numRows at 0 or more. A missing executable and a
// failed scan both end in the built-in rows.
void tableLoad(void) {
    if (s_numRows >= 0) {
        return;
    }
    const std::vector<u8> exe = readExecutable();
    const char* source = "the release's default.xex";
    s_numRows = exe.empty() ? -1 : kelmFogScan(exe.data(), exe.size(), s_rows, kMaxRows);
    if (s_numRows < 0) {
        std::memcpy(s_rows, s_retail, sizeof s_retail);
        s_numRows = 19;
        source = "the retail rows built in";
    }
    // Two rows are adjusted whichever source they came from. Each test also checks the old value,
    // so a table that already holds something else there keeps it.
    for (s32 i = 0; i < s_numRows; i++) {
        if (s_rows[i].level == 34 && s_rows[i].rgb == 0x102001) {
            s_rows[i].rgb = 0x102010;
        }
        if (s_rows[i].level == 43 && s_rows[i].end == 10000) {
            s_rows[i].end = 6500;
        }
    }
    sysLogPrintf(LOG_NOTE, "kelmfog: the HD levels' fog: %d rows from %s (D1006)", s_numRows, source);
}

// Carries the float's bit pattern, not its converted value, in the low half of the command's
// second word.
void putFloatCmd(Gfx_le* g, u32 w0, double v) {
    const f32 f = static_cast<f32>(v);
    u32 bits;
    std::memcpy(&bits, &f, 4);
    g->w0 = w0;
    g->w1 = bits;
}

// Writes three commands, or none when the HD fog does not apply. The two floats map start to 0 and
// end to 255: with start -100, end 900 and depth 1 the multiplier is 0.255 and the offset 25.5, so
// 900 gives 229.5 + 25.5 = 255. A depth of 2 halves the multiplier and leaves the offset alone.
Gfx_le* applyAt(Gfx_le* gdl, f32 depth) {
    f32 start, end;
    u8 rgb[3];
    // The negated comparison also turns away NaN, and an empty range never reaches the divisions
    // below.
    if (!portKelmFogGet(&start, &end, rgb) || !(end > start)) {
        return gdl;
    }
    gdl[0].w0 = 0xF8000000;
    gdl[0].w1 = static_cast<u32>(rgb[0]) << 24 | static_cast<u32>(rgb[1]) << 16 |
                static_cast<u32>(rgb[2]) << 8 | 0xFF;
    const double range = static_cast<double>(end) - start;
    putFloatCmd(gdl + 1, 0x4B000002, 255.0 / range / depth);
    putFloatCmd(gdl + 2, 0x4B000003, -static_cast<double>(start) * 255.0 / range);
    return gdl + 3;
}

} // namespace

// Looks at every even offset for the signature, whose first two bytes are stage 22 in big-endian
// order, then walks 56-byte rows until one with stage 0. A candidate that reaches the end of the
// data, a stage of 1000 or more, or the row limit is dropped and the search goes on.
s32 kelmFogScan(const u8* data, size_t size, fogrow* rows, s32 max) {
    static const u8 kSig[6] = {0x00, 0x16, 0x00, 0x0F, 0x0D, 0xAC};
    // Testing at < size first keeps the unsigned subtraction from wrapping.
    for (size_t at = 0; at < size && size - at >= kRowBytes; at += 2) {
        if (std::memcmp(data + at, kSig, sizeof kSig) != 0) {
            continue;
        }
        s32 found = -1;
        for (s32 r = 0; r < kMaxRows; r++) {
            const size_t off = at + static_cast<size_t>(r) * kRowBytes;
            if (off > size || size - off < kRowBytes) {
                break; // runs past the end
            }
            const u32 level = static_cast<u32>(data[off]) << 8 | data[off + 1];
            if (level == 0) {
                found = r;
                break;
            }
            if (level >= 1000 || r == kMaxRows - 1) {
                break;
            }
        }
        if (found < 0) {
            continue;
        }
        // Extra rows are cut off without an error, and the count returned is the number written.
        const s32 n = found < max ? found : max;
        for (s32 r = 0; r < n; r++) {
            const u8* p = data + at + static_cast<size_t>(r) * kRowBytes;
            rows[r].level = static_cast<s16>(static_cast<u32>(p[0]) << 8 | p[1]);
            rows[r].end = static_cast<s32>(be32(p + 36));
            // The colour is in the top three bytes, so the shift drops the lowest one and leaves
            // 0xRRGGBB.
            rows[r].rgb = be32(p + 40) >> 8;
        }
        return n;
    }
    return -1;
}

const fogrow* kelmFogTable(s32* count) {
    tableLoad();
    if (count != nullptr) {
        *count = s_numRows;
    }
    return s_rows;
}

// Writes its outputs only when it returns 1, so callers must test the result before reading them.
// The switch is read from the environment on each call, and a stage with no row returns 0.
s32 portKelmFogGet(f32* start, f32* end, u8 rgb[3]) {
    if (!portKelmRoomsActive()) {
        return 0;
    }
    const char* sw = std::getenv("QF_KLFOG");
    if (sw != nullptr && sw[0] == '0') {
        return 0;
    }
    tableLoad();
    const s32 stage = lvlGetCurrentStageToLoad();
    const fogrow* row = nullptr;
    for (s32 i = 0; i < s_numRows; i++) {
        if (s_rows[i].level == stage) {
            row = &s_rows[i];
            break;
        }
    }
    if (row == nullptr) {
        return 0;
    }
    f32 s = -100.0f;
    f32 e = static_cast<f32>(row->end);
    // On stage 33 the end moves out as the eye goes down: nothing is added at height 9161 or
    // above, 65000 at 2782 or below. With the built-in end of 15000, an eye at 5971.5 gives t =
    // 0.5 and an end of 47500.
    if (stage == 33) {
        f32 t = (9161.0f - portCamViewEyeY()) / 6379.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        e += 65000.0f * t;
    }
    u8 c[3] = {static_cast<u8>(row->rgb >> 16), static_cast<u8>(row->rgb >> 8), static_cast<u8>(row->rgb)};
    if (stage != s_lastLogged) {
        s_lastLogged = stage;
        f32 z[2];
        viGetZRange(z);
        sysLogPrintf(
            LOG_NOTE,
            "kelmfog: stage %d fog start %.0f end %.0f rgb %02x%02x%02x; zrange %.1f..%.1f, bg2gfx %.6f, "
            "visscale %.3f (D1006)",
            stage, s, e, c[0], c[1], c[2], z[0], z[1], get_room_data_float2(), bgGetLevelVisibilityScale());
    }
    f32 fraction = 0.0f, ratio = 1.0f;
    u8 target[3];
    // A running transition scales the distance from start to end, not the end itself. With -100 to
    // 900, ratio 0.5 and fraction 0.5 the factor is 0.75, so the end becomes 650. The colour moves
    // linearly toward the target by the same fraction.
    if (portFogTransition(&fraction, &ratio, target)) {
        e = ((ratio - 1.0f) * fraction + 1.0f) * (e - s) + s;
        for (int i = 0; i < 3; i++) {
            c[i] = static_cast<u8>(static_cast<s32>(c[i] + (static_cast<f32>(target[i]) - c[i]) * fraction));
        }
    }
    *start = s;
    *end = e;
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
    return 1;
}

Gfx_le* portKelmFogApply(Gfx_le* gdl) {
    return applyAt(gdl, 1.0f);
}

Gfx_le* portKelmFogApplyAt(Gfx_le* gdl, f32 depth) {
    // Depth is a divisor in applyAt, so zero, negative and NaN values leave the list as it was.
    if (!(depth > 0.0f)) {
        return gdl;
    }
    return applyAt(gdl, depth);
}

s32 portKelmFogObj(f32 zDepth, f32* fraction, f32 rgb[3]) {
    f32 start, end;
    u8 c[3];
    if (!portKelmFogGet(&start, &end, c) || !(end > start)) {
        return -1;
    }
    // The visibility scale brings the depth into the table's units before it is compared. The
    // fraction is handed back unclamped; the return code tells the caller which side of 0..1 it is
    // on.
    const f32 f = (bgGetLevelVisibilityScale() * zDepth - start) / (end - start);
    *fraction = f;
    for (int i = 0; i < 3; i++) {
        rgb[i] = c[i] / 255.0f;
    }
    return f < 0.0f ? 2 : (f > 1.0f ? 0 : 1);
}

// The next lookup reads the executable again and overwrites the rows, so a pointer from
// kelmFogTable then shows the reloaded table.
void kelmFogResetForTest(void) {
    s_numRows = -1;
    s_lastLogged = -1;
}
