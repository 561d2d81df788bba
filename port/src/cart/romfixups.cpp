// In-place conversions of cartridge data read raw by the game: the start-up fix-ups of the
// mapped image, animation records, fonts, music tables, text banks and briefings.
#include "cart/romfixups.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/pc_netorder.h"
#include "base/system.h"
#include "cart/romdata.h"
#include "region.h"

// Turns big-endian cartridge data into host order inside its own buffer, so the game can read the
// fields directly. At start-up romdataFixupStartup converts the title word and walks two sound
// banks in the mapped image; the other conversions work on a buffer passed by their caller.
// Offsets and counts come from the data itself and are mostly range-checked before use. Records of
// what was already converted last for one call only, and nearly all the swaps would undo
// themselves on a second run, so each loaded buffer is converted once.
u64 g_pc_animdata_base;

namespace {

void swap16At(u8* p) {
    const u8 t = p[0];
    p[0] = p[1];
    p[1] = t;
}

// Goes through memcpy because cartridge fields need not be aligned for a u32 access.
void swap32At(u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    memcpy(p, &v, 4);
}

// Reads in host order, so it suits only fields already swapped; readU32BE is for those still in
// cartridge order.
u32 loadU32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

void storeU32(u8* p, u32 v) {
    memcpy(p, &v, 4);
}

// Widens a 32-bit offset to an 8-byte slot; the zero upper half is written too, so nothing stale
// remains there.
void storeSlot(u8* p, u32 offset) {
    const u64 v = offset;
    memcpy(p, &v, 8);
}

// ---- start-up fix-ups --------------------------------------------------------------------

// Where this build's image keeps the data the start-up fix-ups convert; zero when unknown.
struct StartupLayout {
    u32 titleWord;
    u32 sfxCtl, sfxCtlSize, sfxSamples;
    u32 instCtl, instCtlSize, instSamples;
};
// In each bank the samples start where the control file ends: 0x102ECB00 + 23488 (0x5BC0) =
// 0x102F26C0.
constexpr StartupLayout kJpnLayout = {0x102A5A70, 0x102ECB00, 23488,     0x102F26C0,
                                      0x103B5170, 17312,      0x103B9510};
// Only the title image's place is known in the 50 Hz build; its sound banks are skipped.
constexpr StartupLayout kPalLayout = {0x10291CC0, 0, 0, 0, 0, 0, 0};

// A half-open span of host addresses, not bank offsets, so spans from banks with different sample
// bases can be compared.
struct Range {
    u64 lo, hi;
};
constexpr int kRangesRemembered = 32;

// Adds in 64 bits, so an offset near 4 GiB read from bad data cannot wrap round and pass.
bool fits(u32 off, u32 need, u32 size) {
    return static_cast<u64>(off) + need <= size;
}

// Swaps the samples of one wave table unless a range already done holds it.
void raw16Table(const Raw16Bank& b, u32 wt, Range* done, int& nDone, s32& swapped) {
    const u32 base = readU32BE(b.ctl + wt);
    const s32 len = static_cast<s32>(readU32BE(b.ctl + wt + 4));
    // The length is signed in the data; zero and negative lengths are rejected before the cast
    // that would make a negative one huge.
    if (len <= 0 || base > b.samplesSize || static_cast<u64>(base) + static_cast<u32>(len) > b.samplesSize) {
        sysLogPrintf(LOG_ERROR,
                     "romdataInit: D230 RAW16 wavetable out of range (base 0x%X len %d, segment 0x%X bytes)",
                     base, len, b.samplesSize);
        return;
    }
    const u64 lo = reinterpret_cast<uintptr_t>(b.samples) + base;
    const u64 hi = lo + static_cast<u32>(len);
    // Several sounds can name the same samples, and a second swap would restore cartridge order.
    for (int i = 0; i < nDone; i++) {
        if (lo >= done[i].lo && hi <= done[i].hi) {
            return;
        }
    }
    u8* p = b.samples + base;
    // With an odd length the last byte has no partner and stays as it is.
    for (u32 i = 0; i + 1 < static_cast<u32>(len); i += 2) {
        swap16At(p + i);
    }
    if (nDone < kRangesRemembered) {
        done[nDone++] = {lo, hi};
    }
    swapped++;
}

// Follows the control file's offsets from bank to instrument to sound to wave table. The file is
// only read, always big-endian, and stays in cartridge order; just the samples change. A zero
// offset or one whose record would pass the end is skipped, and the walk goes on with the next.
void raw16Bank(const Raw16Bank& b, Range* done, int& nDone, s32& swapped) {
    const u8* c = b.ctl;
    const u32 size = b.ctlSize;
    if (!c || size <= 3 || c[0] != 'B' || c[1] != '1') {
        return;
    }
    const s32 banks = static_cast<s16>(readU16BE(c + 2));
    for (s32 i = 0; i < banks && fits(4 + 4 * i, 4, size); i++) {
        const u32 bank = readU32BE(c + 4 + 4 * i);
        if (bank == 0 || !fits(bank, 12, size)) {
            continue;
        }
        const s32 insts = static_cast<s16>(readU16BE(c + bank));
        // The percussion instrument, then the instruments.
        for (s32 j = -1; j < insts; j++) {
            // The percussion offset is at byte 8 of the bank and instrument j at 12 + 4j, so j = 2
            // reads byte 20. A bank with zero instruments still has its percussion slot read.
            const u64 at = j < 0 ? bank + 8ull : bank + 12ull + 4ull * j;
            if (at + 4 > size) {
                break;
            }
            const u32 inst = readU32BE(c + at);
            if (inst == 0 || !fits(inst, 16, size)) {
                continue;
            }
            const s32 sounds = static_cast<s16>(readU16BE(c + inst + 14));
            for (s32 k = 0; k < sounds && fits(inst + 16 + 4 * k, 4, size); k++) {
                const u32 snd = readU32BE(c + inst + 16 + 4 * k);
                if (snd == 0 || !fits(snd, 12, size)) {
                    continue;
                }
                const u32 wt = readU32BE(c + snd + 8);
                // Nine bytes are needed: base, length and the type byte at offset 8, where 1
                // selects the 16-bit samples.
                if (wt == 0 || !fits(wt, 9, size)) {
                    continue;
                }
                if (c[wt + 8] == 1) {
                    raw16Table(b, wt, done, nDone, swapped);
                }
            }
        }
    }
}

// The subtraction wraps for an address below the window, but the first test then already gives
// false. This is how the zero addresses of an unknown sound bank are turned away.
bool startupRangeOk(u32 addr, u32 size) {
    const u64 end = static_cast<u64>(addr) + size - ROMDATA_CART_BASE;
    return addr >= ROMDATA_CART_BASE && end <= romdataGetRomSize();
}

// ---- animation --------------------------------------------------------------------------

constexpr u32 kAnimRecord = 20;
constexpr u32 kAnimDescriptor = 6;

// Offsets already converted in one run, so shared records are not swapped twice.
struct AnimSeen {
    // One flag per byte of the blob, indexed by the offset where a record or descriptor starts.
    std::vector<bool> record;
    std::vector<bool> descriptor;
};

// The caller has checked that 20 bytes fit at `off`. Bytes 6 and 7 are not swapped.
void animRecord(u8* blob, u32 blobSize, u32 off, AnimSeen& seen) {
    if (seen.record[off]) {
        return;
    }
    seen.record[off] = true;
    u8* r = blob + off;
    swap32At(r + 0);
    swap16At(r + 4);
    swap32At(r + 8);
    swap16At(r + 12);
    swap16At(r + 14);
    swap32At(r + 16);
    // Read after the swaps above, so both are host-order offsets into the blob. Both zero means
    // the record has no descriptors.
    const u32 start = loadU32(r + 8);
    const u32 end = loadU32(r + 16);
    if (start == 0 && end == 0) {
        return;
    }
    // The range must hold whole 6-byte descriptors: 0x100 to 0x10C gives two, at 0x100 and 0x106.
    // The record's own fields are already converted when a range is rejected.
    if (!(start < end && end <= blobSize && (end - start) % kAnimDescriptor == 0)) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAnimationData: bad descriptor range [0x%X, 0x%X)", start, end);
        return;
    }
    for (u32 d = start; d < end; d += kAnimDescriptor) {
        if (seen.descriptor[d]) {
            continue;
        }
        seen.descriptor[d] = true;
        // Only the first and last 16-bit fields of a descriptor are swapped; bytes 2 and 3 keep
        // their order.
        swap16At(blob + d);
        swap16At(blob + d + 4);
    }
}

// The table's entries must already be in host order. The bounds check here is also what keeps the
// lookups in `seen` within their vectors.
void animTable(const s32* table, u8* blob, u32 blobSize, AnimSeen& seen) {
    if (!table) {
        return;
    }
    for (const s32* e = table; *e != 0; e++) {
        const s32 off = *e;
        if (off == 1) {
            continue;
        }
        if (off < 0 || static_cast<u64>(off) + kAnimRecord > blobSize) {
            sysLogPrintf(LOG_ERROR, "romdataFixupAnimationData: bad record offset 0x%X",
                         static_cast<u32>(off));
            continue;
        }
        animRecord(blob, blobSize, static_cast<u32>(off), seen);
    }
}

// ---- fonts ------------------------------------------------------------------------------

constexpr u32 kFontPcGlyphs = 680; // kerning and its padding
constexpr u32 kFontPcGlyph = 32;

// 700 is the 676-byte head plus one 24-byte glyph. The count comes from the size alone and stops
// at 94, reached at 2932 bytes.
u32 fontGlyphCount(u32 conSize) {
    if (conSize < 700) {
        return 0;
    }
    const u32 n = (conSize - ROMDATA_FONT_ROM_HEAD) / ROMDATA_FONT_ROM_GLYPH;
    return n < ROMDATA_FONT_GLYPHS ? n : ROMDATA_FONT_GLYPHS;
}

// The lowest non-zero pixel offset among the glyphs, or 0 when none has pixels. It reads cartridge
// order, so it must run before the glyph records are rewritten.
u32 fontPixelStart(const u8* src, u32 conSize) {
    u32 start = 0;
    const u32 n = fontGlyphCount(conSize);
    for (u32 i = 0; i < n; i++) {
        const u32 off = readU32BE(src + ROMDATA_FONT_ROM_HEAD + i * ROMDATA_FONT_ROM_GLYPH + 20);
        if (off != 0 && (start == 0 || off < start)) {
            start = off;
        }
    }
    return start;
}

} // namespace

void romfixupsInitBase(void) {
    // The variable's own address supplies the upper half: 0x555512345678 gives 0x555500000000.
    const u64 here = reinterpret_cast<uintptr_t>(&g_pc_animdata_base);
    const u64 upper = here & 0xFFFFFFFF00000000ull;
    g_pc_animdata_base = upper != 0 ? upper : 0x100000000ull;
}

void romdataFixupTitleWord(u8* word) {
    if (!word) {
        return;
    }
    const u32 w = loadU32(word);
    // Cartridge bytes 01 40 00 F0 read here as 0xF0004001, whose low half exceeds 0x200, so they
    // are swapped to 0x014000F0. That value passes both limits and would be left alone next time.
    if ((w & 0xFFFF) > 0x200 || w > 0x200FFFF) {
        swap32At(word);
    }
}

s32 romdataFixupRaw16WaveTables(const Raw16Bank* banks, s32 count) {
    Range done[kRangesRemembered];
    int nDone = 0;
    s32 swapped = 0;
    for (s32 i = 0; banks && i < count; i++) {
        raw16Bank(banks[i], done, nDone, swapped);
    }
    if (swapped > 0) {
        sysLogPrintf(LOG_INFO, "romdataInit: D230 byte-swapped %d RAW16 wavetable range(s) in place",
                     swapped);
    }
    return swapped;
}

void romdataFixupStartup(void) {
    const StartupLayout& l = g_region.pal ? kPalLayout : kJpnLayout;
    const u32 romSize = romdataGetRomSize();
    if (l.titleWord == 0 || romSize == 0) {
        return; // this build's layout is not known
    }
    auto at = [](u32 addr) { return reinterpret_cast<u8*>(static_cast<uintptr_t>(addr)); };
    const u32 romEnd = ROMDATA_CART_BASE + romSize;
    if (startupRangeOk(l.titleWord, 4)) {
        romdataFixupTitleWord(at(l.titleWord));
    }
    Raw16Bank banks[2] = {};
    s32 n = 0;
    const u32 ctls[2][3] = {{l.sfxCtl, l.sfxCtlSize, l.sfxSamples},
                            {l.instCtl, l.instCtlSize, l.instSamples}};
    for (const auto& c : ctls) {
        if (startupRangeOk(c[0], c[1]) && c[2] >= ROMDATA_CART_BASE && c[2] <= romEnd) {
            // The samples' true length is not in the layout, so the end of the image serves as
            // their limit.
            banks[n++] = {at(c[0]), c[1], at(c[2]), romEnd - c[2]};
        }
    }
    romdataFixupRaw16WaveTables(banks, n);
}

void romdataFixupAnimTable(const s32* table, u8* blob, u32 blobSize) {
    if (!blob) {
        return;
    }
    AnimSeen seen{std::vector<bool>(blobSize), std::vector<bool>(blobSize)};
    animTable(table, blob, blobSize, seen);
}

void romdataFixupAnimationData(u8* blob, u32 blobSize, const s32* tableA, const s32* tableB) {
    if (!blob) {
        return;
    }
    // One `seen` serves both tables, so a record named in each is swapped once.
    AnimSeen seen{std::vector<bool>(blobSize), std::vector<bool>(blobSize)};
    animTable(tableA, blob, blobSize, seen);
    if (tableB != tableA) {
        animTable(tableB, blob, blobSize, seen);
    }
}

u32 romdataFontPcSize(const u8* src, u32 conSize) {
    if (!src || conSize < ROMDATA_FONT_ROM_HEAD + 1) {
        return conSize;
    }
    // Pixel data said to start past the font cannot be moved: the font keeps all its bytes.
    const u32 pixStart = fontPixelStart(src, conSize);
    // The cartridge head and glyphs give way to the larger converted head: 5000 bytes with pixels
    // from 2932 need 5000 - 2932 + 3688 = 5756.
    return (pixStart < conSize ? conSize - pixStart : conSize) + ROMDATA_FONT_PC_HEAD;
}

void romdataFixupFont(u8* blob, u32 conSize) {
    if (!blob || conSize < ROMDATA_FONT_ROM_HEAD) {
        sysLogPrintf(LOG_ERROR, "romdataFixupFont: font too small (%u bytes)", conSize);
        return;
    }
    const u32 n = fontGlyphCount(conSize);
    const u32 pixStart = fontPixelStart(blob, conSize);
    for (u32 i = 0; i < ROMDATA_FONT_KERNING; i++) {
        swap32At(blob + 4 * i);
    }
    if (n == 0) {
        return;
    }
    const bool moved = pixStart > 0 && pixStart < conSize;
    if (moved) {
        // Pixels move first, because the glyph records grow from 24 to 32 bytes and would
        // overwrite them. The converted records end at 680 + 94 * 32 = 3688, just where the pixels
        // now begin.
        memmove(blob + ROMDATA_FONT_PC_HEAD, blob + pixStart, conSize - pixStart);
    }
    // Last to first: a converted record only covers cartridge records already read.
    for (u32 i = n; i-- > 0;) {
        const u8* src = blob + ROMDATA_FONT_ROM_HEAD + i * ROMDATA_FONT_ROM_GLYPH;
        u32 f[6];
        for (int k = 0; k < 6; k++) {
            f[k] = readU32BE(src + 4 * k);
        }
        if (moved && f[5] != 0 && f[5] >= pixStart) {
            // Keeps each offset on its moved pixels: with pixels from 2932, offset 3000 becomes
            // 3000 - 2932 + 3688 = 3756.
            f[5] = f[5] - pixStart + ROMDATA_FONT_PC_HEAD;
        }
        u8* dst = blob + kFontPcGlyphs + i * kFontPcGlyph;
        for (int k = 0; k < 5; k++) {
            storeU32(dst + 4 * k, f[k]);
        }
        // Pads the five words to 24 bytes, so the 64-bit slot that follows is 8-byte aligned
        // within the record.
        storeU32(dst + 20, 0);
        storeSlot(dst + 24, f[5]);
    }
    // The padding after the kerning, and glyphs the font does not have: no stale links.
    storeU32(blob + ROMDATA_FONT_ROM_HEAD, 0);
    memset(blob + kFontPcGlyphs + n * kFontPcGlyph, 0, (ROMDATA_FONT_GLYPHS - n) * kFontPcGlyph);
}

void romdataFixupMusicSeqTable(u8* blob, u32 blobSize) {
    if (!blob || blobSize < 4) {
        sysLogPrintf(LOG_ERROR, "romdataFixupMusicSeqTable: blob too small (%u)", blobSize);
        return;
    }
    swap16At(blob);
    u16 count;
    memcpy(&count, blob, 2);
    // Lets a caller pass just the start of the table: 28 bytes hold three entries, so a count of 5
    // converts three, while the stored count stays 5.
    const u32 capacity = (blobSize - 4) / 8;
    u32 n = count;
    if (n > capacity) {
        sysLogPrintf(
            LOG_NOTE,
            "romdataFixupMusicSeqTable: partial decode, seqCount %u > capacity %u (full table follows)", n,
            capacity);
        n = capacity;
    }
    for (u32 i = 0; i < n; i++) {
        u8* e = blob + 4 + 8 * i;
        swap32At(e);
        swap16At(e + 4);
        swap16At(e + 6);
    }
}

void romdataFixupCseq(u8* blob, u32 blobSize) {
    if (!blob || blobSize < ROMDATA_CSEQ_HEADER) {
        sysLogPrintf(LOG_ERROR, "romdataFixupCseq: header too small (%u)", blob ? blobSize : 0);
        return;
    }
    for (u32 i = 0; i < ROMDATA_CSEQ_HEADER; i += 4) {
        swap32At(blob + i);
    }
}

// Nothing marks the table's end, so each word is tested before it is stored. An offset must point
// past its own position and inside the bank; zero is kept as an empty entry. In a small bank, text
// such as "Hell" reads as 0x48656C6C, far beyond the end, and stops the loop with the text
// unchanged.
void romdataFixupLangBank(u8* blob, u32 blobSize) {
    if (!blob) {
        return;
    }
    for (u32 pos = 0; static_cast<u64>(pos) + 4 <= blobSize; pos += 4) {
        const u32 off = readU32BE(blob + pos);
        if (off != 0 && (off <= pos || off >= blobSize)) {
            break;
        }
        storeU32(blob + pos, off);
    }
}

void romdataFixupBriefing(u8* blob, u32 blobSize) {
    if (!blob || blobSize < ROMDATA_BRIEFING_HEADER) {
        sysLogPrintf(LOG_ERROR, "romdataFixupBriefing: record too small (%u)", blob ? blobSize : 0);
        return;
    }
    // Only the 48-byte header is swapped; whatever follows it in the record is left as loaded.
    for (u32 i = 0; i < ROMDATA_BRIEFING_HEADER; i += 2) {
        swap16At(blob + i);
    }
}
