// The texture decoder: both encodings, computed levels and the diagnostic traces.
#include "game/tex/texdecode.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/system.h"
#include "game/tex/texpool.h"

// clang-format off
const s32 g_TexFormatNumChannels[TEX_FORMAT_COUNT] = {4, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1};
const s32 g_TexFormatHas1BitAlpha[TEX_FORMAT_COUNT] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
const s32 g_TexFormatChannelSizes[TEX_FORMAT_COUNT] = {256, 32, 256, 32, 256, 16, 8, 256, 16, 256, 16, 256, 16};
const s32 g_TexFormatBitsPerPixel[TEX_FORMAT_COUNT] = {32, 16, 24, 15, 16, 8, 4, 8, 4, 16, 16, 16, 16};
const s32 g_TexFormatGbiMappings[TEX_FORMAT_COUNT] = {0, 0, 0, 0, 3, 3, 3, 4, 4, 2, 2, 2, 2};
const s32 g_TexFormatDepths[TEX_FORMAT_COUNT] = {3, 2, 3, 2, 2, 1, 0, 1, 0, 1, 0, 1, 0};
const s32 g_TexFormatLutModes[TEX_FORMAT_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8000, 0x8000, 0xC000, 0xC000};
// clang-format on

texcacheitem g_TexCacheItems[TEX_CACHE_ITEMS];
s32 g_TexCacheCount = 0;
s32 g_TexNumToLoad = 0;

u8* img_curpos = nullptr;
u32 img_curdatatable = 0;
s32 img_bitcount = 0;

namespace {

enum Fmt { RGBA32, RGBA16, RGB24, RGB15, IA16, IA8, IA4, I8, I4, CI8_RGBA, CI4_RGBA, CI8_IA, CI4_IA };

// Bounds of the current decode (outside input must never move the reader or the writer out).
const u8* s_srcEnd = nullptr;     // reads stop here (null: unbounded)
const u8* s_srcEndNext = nullptr; // set by texSetSourceEnd for the next decode
u8* s_writeEnd = nullptr;         // helper writes stop here (null: unbounded)
const char* s_fail = nullptr;
s32 s_rleLastV = 0;

// Scratch of the decoder (fixed, never allocated per decode).
alignas(8) u8 s_planes[TEX_PLANE_BYTES];
alignas(8) u8 s_symbols[TEX_PLANE_BYTES];
alignas(8) u32 s_lookup[TEX_LOOKUP_BYTES / 4];
alignas(8) u8 s_indices[TEX_INDEX_BYTES];
u16 s_palette[256];
alignas(16) u16 s_hufWeights[2048];
// The least weight of each sixteen entries, so a scan skips runs that hold nothing below it.
alignas(16) u16 s_hufBlockMin[2048 / 16];
// A tree scan after each entry that changed its lower slot: the entry (a -1 first), and
// the state then: the entry of the lower weight and the other slot's entry (on a tie the
// first slot's counts as the lower), the lower weight, the limit below which an entry changes
// the slots (the lower weight on a tie, one above it otherwise) and whether the lower weight
// is in the first slot.
s16 s_hufEvPos[1 + 2048] = {-1};
struct HufScanState {
    u16 lo, other, loWeight, limit, inFirst;
};
HufScanState s_hufEvState[2048];
s16 s_hufNodes[2048][2];

bool failWith(const char* why) {
    if (!s_fail) {
        s_fail = why;
    }
    return false;
}

bool roomFor(const u8* p, s64 bytes) {
    if (bytes < 0 || (s_writeEnd && (p > s_writeEnd || s_writeEnd - p < bytes))) {
        return failWith("output past its room");
    }
    return true;
}

void put16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
u32 get16(const u8* p) {
    return static_cast<u32>(p[0]) << 8 | p[1];
}
void put32(u8* p, u32 v) {
    memcpy(p, &v, 4);
}
u32 get32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// Tops up a reader held in an accumulator from the eight bytes at `pos` (which must all lie
// inside the entry): as many whole bytes as fit below its top bit, so it holds 57 to 64 bits.
inline __attribute__((always_inline)) void refillEight(u64& table, s32& bits, u8*& pos) {
    u64 next;
    memcpy(&next, pos, 8);
    next = __builtin_bswap64(next);
    const s32 take = (63 - bits) >> 3;
    table = table << (8 * take) | next >> (64 - 8 * take);
    pos += take;
    bits += 8 * take;
}

// The bit reader held in locals for a loop: stores through a u8 pointer could otherwise
// alias the reader's globals and make every read reload them. Away from the entry's end it
// takes up to seven bytes at once; `done` hands back the whole bytes it holds, so the globals
// it leaves behind read on as single reads leave them (the same position and count, the same
// held bits at the bottom of the accumulator). Without a known end it loads bytes only as
// needed.
struct BitReader {
    u8* pos = img_curpos;
    u64 table = img_curdatatable;
    s32 count = img_bitcount;
    const u8* end = s_srcEnd;

    inline __attribute__((always_inline)) u32 read(s32 n) {
        if (n <= 0) {
            return 0;
        }
        if (count < n) {
            refill(n);
        }
        count -= n;
        return static_cast<u32>(table >> count) & ((n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1));
    }
    void refill(s32 n) {
        if (end && end - pos >= 8 && count < 32) {
            refillEight(table, count, pos); // 4 to 7 bytes
            return;
        }
        const s32 need = (n - count + 7) >> 3;
        if (!end || end - pos >= need) {
            for (s32 k = 0; k < need; k++) {
                table = table << 8 | pos[k];
            }
            pos += need;
            count += 8 * need;
            return;
        }
        while (count < n) {
            u32 byte = 0;
            if (pos >= end) {
                failWith("entry ends early");
            } else {
                byte = *pos;
            }
            table = table << 8 | byte;
            pos++;
            count += 8;
        }
    }
    // Reads of more than 24 bits as 24 and the rest.
    u32 readWide(s32 n) {
        if (n > 24) {
            const u32 hi = read(24);
            return hi << (n - 24) | read(n - 24);
        }
        return read(n);
    }
    void done() const {
        const s32 back = count >> 3;
        img_curpos = pos - back;
        img_curdatatable = static_cast<u32>(table >> (8 * back));
        img_bitcount = count - 8 * back;
    }
};

u32 readBits(s32 n) {
    BitReader br;
    const u32 v = br.read(n);
    br.done();
    return v;
}

bool isFourBit(s32 f) {
    return f == IA4 || f == I4 || f == CI4_RGBA || f == CI4_IA;
}

// Bytes of one padded row.
s32 rowBytes(s32 f, s32 w) {
    switch (g_TexFormatDepths[f]) {
    case 3:
        return ((w + 3) & ~3) * 4;
    case 2:
        return ((w + 3) & ~3) * 2;
    case 1:
        return (w + 7) & ~7;
    default:
        return ((w + 15) & ~15) / 2;
    }
}

// Writes texel x of a row, by the format's texel size.
void putTexel(u8* row, s32 f, s32 x, u32 v) {
    switch (g_TexFormatDepths[f]) {
    case 3:
        put32(row + x * 4, v);
        break;
    case 2:
        put16(row + x * 2, v);
        break;
    case 1:
        row[x] = static_cast<u8>(v);
        break;
    default:
        if (x & 1) {
            row[x / 2] = static_cast<u8>((row[x / 2] & 0xF0) | (v & 0xF));
        } else {
            row[x / 2] = static_cast<u8>((row[x / 2] & 0x0F) | (v & 0xF) << 4);
        }
        break;
    }
}

u32 getTexel(const u8* row, s32 f, s32 x) {
    switch (g_TexFormatDepths[f]) {
    case 3:
        return get32(row + x * 4);
    case 2:
        return get16(row + x * 2);
    case 1:
        return row[x];
    default:
        return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
    }
}

// The same with the format known when compiling, for the per-texel loops: the loop bodies are
// instantiated once per format of the own encoding by forOwnFormat.
constexpr s32 kOwnDepths[I4 + 1] = {3, 2, 3, 2, 2, 1, 0, 1, 0};
template <s32 F> using OwnFormat = std::integral_constant<s32, F>;

template <s32 F> inline __attribute__((always_inline)) void putTexelOf(u8* row, s32 x, u32 v) {
    if constexpr (kOwnDepths[F] == 3) {
        put32(row + x * 4, v);
    } else if constexpr (kOwnDepths[F] == 2) {
        put16(row + x * 2, v);
    } else if constexpr (kOwnDepths[F] == 1) {
        row[x] = static_cast<u8>(v);
    } else if (x & 1) {
        row[x / 2] = static_cast<u8>((row[x / 2] & 0xF0) | (v & 0xF));
    } else {
        row[x / 2] = static_cast<u8>((row[x / 2] & 0x0F) | (v & 0xF) << 4);
    }
}

template <s32 F> inline __attribute__((always_inline)) u32 getTexelOf(const u8* row, s32 x) {
    if constexpr (kOwnDepths[F] == 3) {
        return get32(row + x * 4);
    } else if constexpr (kOwnDepths[F] == 2) {
        return get16(row + x * 2);
    } else if constexpr (kOwnDepths[F] == 1) {
        return row[x];
    } else {
        return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
    }
}

// Calls f(OwnFormat<F>{}) for a format of the own encoding (0 to 8).
template <class Fn> s32 forOwnFormat(s32 format, Fn&& f) {
    switch (format) {
    case RGBA32:
        return f(OwnFormat<RGBA32>{});
    case RGBA16:
        return f(OwnFormat<RGBA16>{});
    case RGB24:
        return f(OwnFormat<RGB24>{});
    case RGB15:
        return f(OwnFormat<RGB15>{});
    case IA16:
        return f(OwnFormat<IA16>{});
    case IA8:
        return f(OwnFormat<IA8>{});
    case IA4:
        return f(OwnFormat<IA4>{});
    case I8:
        return f(OwnFormat<I8>{});
    case I4:
        return f(OwnFormat<I4>{});
    default:
        return 0;
    }
}

// Counted traces print `limit` textures, then skip one and look the variable up again.
struct CountedTrace {
    const char* var;
    s32 limit;
    s32 printed;
};
CountedTrace s_zlibDump = {"QF_ZLIBDUMP", 60, 0};
CountedTrace s_poolDump = {"QF_D589POOL", 300, 0};
CountedTrace s_srcDump = {"QF_TEXSRC", 500, 0};

bool countedTraceDue(CountedTrace& t) {
    if (!getenv(t.var)) {
        return false;
    }
    if (t.printed < t.limit) {
        t.printed++;
        return true;
    }
    t.printed = 0;
    return false;
}

void dumpBytes(const u8* p, s32 n, const u8* end) {
    for (s32 i = 0; i < n; i++) {
        fprintf(stderr, " %02x", (end && p + i >= end) ? 0u : p[i]);
    }
}

void poolDump(bool zlib, const u8* data, s32 bytes) {
    if (!countedTraceDue(s_poolDump)) {
        return;
    }
    char name[64];
    snprintf(name, sizeof name, zlib ? "texdump/d_z_%d.bin" : "texdump/d_nz_%d.bin", g_TexNumToLoad);
    if (FILE* f = fopen(name, "wb")) {
        fwrite(data, 1, static_cast<size_t>(bytes), f);
        fclose(f);
    }
    fprintf(stderr,
            zlib ? "D589POOL z texnum=%d addr=%p bytes=%d\n" : "D589POOL nz texnum=%d addr=%p bytes=%d\n",
            g_TexNumToLoad, static_cast<const void*>(data), bytes);
}

// Explicit level sizes: recorded only for a texture the table does not know yet.
bool wantsSizeRecord(s32 explicitlods) {
    if (!explicitlods) {
        return false;
    }
    for (s32 i = 0; i < g_TexCacheCount && i < TEX_CACHE_ITEMS; i++) {
        if (g_TexCacheItems[i].texturenum == static_cast<s16>(g_TexNumToLoad)) {
            return false;
        }
    }
    return true;
}

void completeSizeRecord() {
    g_TexCacheItems[g_TexCacheCount].texturenum = static_cast<s16>(g_TexNumToLoad);
    g_TexCacheCount++;
    if (g_TexCacheCount >= TEX_CACHE_ITEMS) {
        g_TexCacheCount = 0;
    }
}

void recordLevelSize(s32 image, s32 w, s32 h) {
    g_TexCacheItems[g_TexCacheCount].widths[image - 1] = static_cast<u8>(w);
    g_TexCacheItems[g_TexCacheCount].heights[image - 1] = static_cast<u8>(h);
}

tex* newestRecord(texpool* pool) {
    return (pool ? pool : &ptr_texture_alloc_start)->rightpos;
}

// Starts a decode: bounds, failure state, the common header fields.
tex* beginDecode(u8* src, texpool* pool, s32 explicitlods, s32 count) {
    s_fail = nullptr;
    s_srcEnd = s_srcEndNext ? s_srcEndNext : src + TEX_PLANE_BYTES;
    s_srcEndNext = nullptr;
    tex* t = newestRecord(pool);
    s_writeEnd = reinterpret_cast<u8*>(t);
    texSetBitstring(src);
    t->maxlod = static_cast<u8>(count & 7);
    t->hasExplicitLods = static_cast<u8>(explicitlods & 1);
    return t;
}

s32 refuse(const char* kind) {
    sysLogPrintf(LOG_WARNING, "tex: texture %d (%s) refused: %s", g_TexNumToLoad, kind,
                 s_fail ? s_fail : "bad entry");
    s_writeEnd = nullptr;
    s_srcEnd = nullptr;
    return 0;
}

// Computed levels: images 1 to count - 1, each the previous one halved. `limit` > 0 drops
// the first image that takes the image bytes above it. Returns the new total of image bytes.
s32 computeLevels(tex* t, u8* dst, s32 total, s32 count, s32 format, s32 limit, u16* palette, s32 colours) {
    u8* prev = dst;
    s32 w = t->width;
    s32 h = t->height;
    for (s32 i = 1; i < count; i++) {
        const s32 nw = (w + 1) / 2;
        const s32 nh = (h + 1) / 2;
        const s32 bytes = texImageBytes(format, nw, nh);
        if (limit > 0 && total + bytes > limit) {
            t->maxlod = static_cast<u8>(i);
            return total;
        }
        u8* out = dst + total;
        if (!roomFor(out, bytes)) {
            return total;
        }
        const s32 made = palette ? texShrinkPaletted(prev, out, w, h, format, palette, colours)
                                 : texShrinkNonPaletted(prev, out, w, h, format);
        prev = out;
        total += made;
        w = nw;
        h = nh;
    }
    return total;
}

// Looking ahead of the bit reader: whole bytes loaded early are handed back by unpeekBits,
// so the reader rests as it would after single reads (fewer than eight bits held). Without a
// known end nothing is read ahead.
bool canPeekBits(s32 n) {
    return img_bitcount >= n || (s_srcEnd && s_srcEnd - img_curpos >= (n - img_bitcount + 7) >> 3);
}

u32 peekBits(s32 n) {
    while (img_bitcount < n) {
        img_curdatatable = img_curdatatable << 8 | *img_curpos++;
        img_bitcount += 8;
    }
    return (img_curdatatable >> (img_bitcount - n)) & ((1u << n) - 1);
}

void unpeekBits() {
    while (img_bitcount >= 8) {
        img_curdatatable >>= 8;
        img_bitcount -= 8;
        img_curpos--;
    }
}

// Tree weights are stored as signed 16-bit values: a table's own are bytes, merged ones stay
// below twice the used mark, and the arrays are padded with kHufPad, above every limit.
constexpr u16 kHufPad = 0x7FFF;

// The values below `limit` among the sixteen at `p`, one bit each.
inline __attribute__((always_inline)) u32 hufBelow16(const u16* p, u16 limit) {
#if defined(__SSE2__)
    const __m128i lim = _mm_set1_epi16(static_cast<short>(limit));
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 8));
    return static_cast<u32>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(lim, a), _mm_cmpgt_epi16(lim, b))));
#else
    u32 mask = 0;
    for (s32 k = 0; k < 16; k++) {
        mask |= (p[k] < limit ? 1u : 0u) << k;
    }
    return mask;
#endif
}

void hufUpdateBlockMin(s32 block) {
    const u16* w = s_hufWeights + block * 16;
#if defined(__SSE2__)
    __m128i m = _mm_min_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(w)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8)));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_epi16(m, _mm_srli_epi32(m, 16));
    s_hufBlockMin[block] = static_cast<u16>(_mm_cvtsi128_si32(m));
#else
    u16 m = w[0];
    for (s32 k = 1; k < 16; k++) {
        m = w[k] < m ? w[k] : m;
    }
    s_hufBlockMin[block] = m;
#endif
}

// The first block at or after `block` (of `blocks`) with a weight below `limit`, and that
// weight's mask; -1 when there is none. Blocks whose least is stale are brought up to date.
inline s32 hufNextBlock(s32 block, s32 blocks, u16 limit, u32* mask) {
    while (block < blocks) {
        const s32 group = block & ~15;
        const u32 below = hufBelow16(s_hufBlockMin + group, limit) & ~0u << (block - group);
        if (below == 0) {
            block = group + 16;
            continue;
        }
        block = group + __builtin_ctz(below);
        *mask = hufBelow16(s_hufWeights + block * 16, limit);
        if (*mask != 0) {
            return block;
        }
        hufUpdateBlockMin(block);
        block++;
    }
    return -1;
}

// The first entry at or after `q` whose weight is below `limit`, -1 when there is none.
s32 hufNextBelow(s32 q, s32 blocks, u16 limit) {
    s32 block = q >> 4;
    if (block >= blocks) {
        return -1;
    }
    u32 mask = hufBelow16(s_hufWeights + block * 16, limit) & ~0u << (q & 15);
    if (mask == 0) {
        block = hufNextBlock(block + 1, blocks, limit, &mask);
        if (block < 0) {
            return -1;
        }
    }
    return block * 16 + __builtin_ctz(mask);
}

// The scan events before entry `from`, of the first `n`: positions rise, so those at or after
// it are the last ones, and the -1 before the first event ends the walk.
inline s32 hufEventsBefore(const s16* evPos, s32 n, s32 from) {
    while (evPos[n - 1] >= from) {
        n--;
    }
    return n;
}

// An entry's weight changed: a lower weight lowers its block's least at once. A higher one
// leaves the least low, which only makes a scan look into the block; the scan that finds
// nothing there brings the least up to date.
void hufNoteWeight(s32 e) {
    const s32 block = e >> 4;
    if (s_hufWeights[e] < s_hufBlockMin[block]) {
        s_hufBlockMin[block] = s_hufWeights[e];
    }
}

// The weights alone, least first: the table's own sorted once, and the merged ones, which
// never fall (each is the sum of the two least), in the order they are made. A merged weight
// at or above the used mark never takes part again and is left out. The cursors are the
// caller's, so they stay in registers through the tree build.
alignas(16) u16 s_hufSorted[2048 + 16];
u16 s_hufMerged[2048 + 2];

void hufSortWeights(const u16* w, s32 n) {
    s32 counts[256] = {};
    for (s32 i = 0; i < n; i++) {
        counts[w[i]]++;
    }
    // Eight copies are stored for every value, whatever its count, so the loop takes the same
    // path for the usual short runs; the next value overwrites the extra ones.
    s32 at = 0;
    for (s32 v = 0; v < 256; v++) {
        const s32 c = counts[v];
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s_hufSorted + at), _mm_set1_epi16(static_cast<short>(v)));
#else
        for (s32 k = 0; k < 8; k++) {
            s_hufSorted[at + k] = static_cast<u16>(v);
        }
#endif
        for (s32 k = 8; k < c; k++) {
            s_hufSorted[at + k] = static_cast<u16>(v);
        }
        at += c;
    }
    // Past each queue's end reads 0xFFFF, above every weight that takes part.
    s_hufSorted[n] = s_hufSorted[n + 1] = 0xFFFF;
    s_hufMerged[0] = 0xFFFF;
}

// The entries free to take a merged node, lowest first.
class HufFreeSet {
  public:
    void add(s32 e) {
        words_[e >> 6] |= u64{1} << (e & 63);
        low_ = (e >> 6) < low_ ? (e >> 6) : low_;
    }
    // Takes out the lowest, -1 when there is none.
    s32 takeFirst() {
        for (; low_ < 32; low_++) {
            if (words_[low_] != 0) {
                const s32 e = low_ * 64 + __builtin_ctzll(words_[low_]);
                words_[low_] &= words_[low_] - 1;
                return e;
            }
        }
        return -1;
    }

  private:
    u64 words_[32] = {};
    s32 low_ = 32; // no word below holds a free entry
};

// The codes of the first few bits from the root: a leaf (kLeaf | symbol << 8 | length), the
// node reached after all of them, or kWalk where the bit-by-bit walk must decide (an empty
// child).
constexpr s32 kHufTableBits = 10;
class HufRootTable {
  public:
    static constexpr u32 kLeaf = 0x80000000u;
    static constexpr u32 kWalk = 0x7FFFFFFFu;
    explicit HufRootTable(s32 root) {
        // Nodes still to place with the run of table entries their codes start: each child
        // takes half of its parent's run, so at most one node per depth waits here.
        struct Pending {
            s32 node;
            u32 at, span, depth;
        };
        Pending stack[kHufTableBits + 2];
        s32 top = 0;
        stack[top++] = {root, 0, 1u << kHufTableBits, 0};
        while (top > 0) {
            const Pending p = stack[--top];
            const u32 half = p.span >> 1;
            const u32 d = p.depth + 1;
            for (u32 bit = 0; bit < 2; bit++) {
                const s32 child = s_hufNodes[p.node][bit];
                const u32 at = p.at + bit * half;
                if (child < 0 || child >= 10000) {
                    const u32 e = child < 0 ? kWalk : kLeaf | static_cast<u32>(child - 10000) << 8 | d;
                    if (half < 4) {
                        for (u32 k = 0; k < half; k++) {
                            table_[at + k] = e;
                        }
                    } else {
                        // A run of four or more starts at a multiple of its length.
#if defined(__SSE2__)
                        const __m128i four = _mm_set1_epi32(static_cast<int>(e));
                        for (u32 k = 0; k < half; k += 4) {
                            _mm_store_si128(reinterpret_cast<__m128i*>(table_ + at + k), four);
                        }
#else
                        for (u32 k = 0; k < half; k++) {
                            table_[at + k] = e;
                        }
#endif
                    }
                } else if (half == 1) {
                    table_[at] = static_cast<u32>(child);
                } else if (half == 2) {
                    // The last level of the table: the node's two children take one entry each.
                    for (u32 k = 0; k < 2; k++) {
                        const s32 g = s_hufNodes[child][k];
                        table_[at + k] = g < 0        ? kWalk
                                         : g >= 10000 ? kLeaf | static_cast<u32>(g - 10000) << 8 | (d + 1)
                                                      : static_cast<u32>(g);
                    }
                } else {
                    stack[top++] = {child, at, half, d};
                }
            }
        }
    }
    u32 at(u32 bits) const {
        return table_[bits];
    }

  private:
    alignas(16) u32 table_[1u << kHufTableBits];
};

// One deflate stream (two header bytes first) at the reader's byte, inflated into the index
// scratch; the reader restarts after it.
bool inflateIndexBlock(u32* produced) {
    const u8* p = img_curpos;
    if (s_srcEnd - p < 3 || p[0] != 0x11 || p[1] != 0x72) {
        return failWith("index block without its header");
    }
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        return failWith("zlib init");
    }
    zs.next_in = const_cast<u8*>(p + 2);
    zs.avail_in = static_cast<uInt>(s_srcEnd - (p + 2));
    zs.next_out = s_indices;
    zs.avail_out = TEX_INDEX_BYTES;
    const int ret = inflate(&zs, Z_FINISH);
    *produced = static_cast<u32>(zs.total_out);
    u8* next = const_cast<u8*>(zs.next_in);
    inflateEnd(&zs);
    if (ret != Z_STREAM_END) {
        return failWith(zs.avail_out == 0 ? "index rows larger than their scratch"
                                          : "index block corrupt or cut");
    }
    memset(s_indices + *produced, 0, TEX_INDEX_BYTES - *produced);
    texSetBitstring(next);
    return true;
}

// Makes the node of a merge of entries e1 (the first slot's) and e2 and returns it, -1 with
// the failure set when there is none: the first entry's node when it has no children, else
// the second's, else the lowest free node. A free node is an entry without children whose
// weight was used up: the second entry of a merge into the first's node, when it had no
// children either. A node's children are always set together.
inline s32 hufPlaceMerge(s32 e1, s32 e2, s32 symbols, HufFreeSet& freeNodes) {
    const auto empty = [](s32 e) { return s_hufNodes[e][0] < 0; };
    if (empty(e1)) {
        const bool leaf2 = empty(e2);
        s_hufNodes[e1][0] = static_cast<s16>(10000 + e1);
        s_hufNodes[e1][1] = static_cast<s16>(leaf2 ? 10000 + e2 : e2);
        if (leaf2) {
            freeNodes.add(e2);
        }
        return e1;
    }
    if (empty(e2)) {
        s_hufNodes[e2][0] = static_cast<s16>(10000 + e2);
        s_hufNodes[e2][1] = static_cast<s16>(e1);
        return e2;
    }
    const s32 node = freeNodes.takeFirst();
    if (node < 0 || node >= symbols) {
        failWith("Huffman tree without a free node");
        return -1;
    }
    s_hufNodes[node][0] = static_cast<s16>(e1);
    s_hufNodes[node][1] = static_cast<s16>(e2);
    return node;
}

// Builds the tree of the `symbols` weights in s_hufWeights into s_hufNodes (children reset
// beforehand) and returns its root, or -1 with the failure set. Kept out of line: its loop
// state then stays in registers.
//
// Each merge takes the two slots of a scan over every entry, in order: an entry below the
// larger slot's weight replaces it (the second slot on a tie). The scan's outcome rests on
// its lower slot: which entry holds the least weight so far, and in which slot. An entry below
// that weight replaces the larger slot and so becomes the lower one, in the other slot; the
// first entry equal to it fills the larger slot, and the first slot then counts as the lower.
// Entries between the two weights change only the larger slot, which the two least weights of
// the table settle once the scan is over. Each change of the lower slot is kept with the entry
// that made it, so the scan after a merge resumes from the state before the first entry the
// merge changed.
__attribute__((noinline)) s32 hufBuildTree(const s32 symbols) {
    constexpr u32 kUsed = 9999;
    const s32 blocks = (symbols + 15) >> 4;
    for (s32 i = symbols; i < blocks * 16; i++) {
        s_hufWeights[i] = kHufPad;
    }
    for (s32 b = 0; b < ((blocks + 15) & ~15); b++) {
        if (b < blocks) {
            hufUpdateBlockMin(b);
        } else {
            s_hufBlockMin[b] = kHufPad;
        }
    }
    HufFreeSet freeNodes;
    hufSortWeights(s_hufWeights, symbols);
    const u16* sortedHead = s_hufSorted;
    const u16* mergedHead = s_hufMerged;
    u16* mergedEnd = s_hufMerged;
    s16* const evPos = s_hufEvPos + 1;
    s32 live = symbols, root = -1, numEvents = 0, resumeFrom = 0;
    // The scan's state: the entry of the lower weight and the other slot's entry (on a tie the
    // first slot's counts as the lower), the lower weight, whether it is in the first slot, and
    // the limit below which an entry changes the slots.
    u32 lo = 0, other = 0, loWeight = kUsed, inFirst = 1, limit = kUsed;
    // An entry below the limit takes the slot that is not the lower one. Below the lower
    // weight it becomes the lower; equal to it, it becomes the lower if it lands in the first
    // slot (a tie counts the first slot as the lower). The change is kept with the entry.
    const auto change = [&](u32 e, u32 w) __attribute__((always_inline)) {
        const u32 below = w < loWeight;
        const u32 takesLower = below | (inFirst ^ 1);
        other = takesLower ? lo : e;
        lo = takesLower ? e : lo;
        inFirst ^= takesLower;
        loWeight = w;
        limit = w + below;
        evPos[numEvents] = static_cast<s16>(e);
        s_hufEvState[numEvents] = {static_cast<u16>(lo), static_cast<u16>(other), static_cast<u16>(w),
                                   static_cast<u16>(limit), static_cast<u16>(inFirst)};
        numEvents++;
    };
    // The next entry of the mask being walked, the mask of the next block with a weight below
    // `below` when it is spent; -1 when there is none.
    const auto next = [&](s32 & block, u32 & mask, u32 below) __attribute__((always_inline))->s32 {
        if (mask == 0) {
            block = hufNextBlock(block + 1, blocks, static_cast<u16>(below), &mask);
            if (block < 0) {
                failWith("Huffman weights out of step with their scan");
                return -1;
            }
        }
        const s32 e = block * 16 + __builtin_ctz(mask);
        mask &= mask - 1;
        return e;
    };
    // The next entry below the limit as it stands, walking the mask (-1 when there is none).
    const auto nextBelow = [&](s32 & block, u32 & mask) __attribute__((always_inline))->s32 {
        for (;;) {
            const s32 e = next(block, mask, limit);
            if (e < 0 || s_hufWeights[e] < limit) {
                return e;
            }
        }
    };
    // The mask of the entries below the limit from `from` to the end of its block.
    const auto maskFrom = [&](s32 from) __attribute__((always_inline))->u32 {
        return (from >> 4) < blocks
                   ? hufBelow16(s_hufWeights + (from & ~15), static_cast<u16>(limit)) & ~0u << (from & 15)
                   : 0;
    };
    // Merges the pair into its node, which takes the merged weight (-1 when there is no node).
    // A merged weight at or above the used mark never takes part again.
    const auto merge = [&](s32 e1, s32 e2, u32 merged) __attribute__((always_inline))->s32 {
        s_hufWeights[e1] = s_hufWeights[e2] = kUsed;
        const s32 node = hufPlaceMerge(e1, e2, symbols, freeNodes);
        if (node >= 0) {
            s_hufWeights[node] = static_cast<u16>(merged);
            hufNoteWeight(node);
            if (merged < kUsed) {
                *mergedEnd++ = static_cast<u16>(merged);
                *mergedEnd = 0xFFFF;
                live++;
            }
            root = node;
        }
        return node;
    };
    // Without two live entries the tree is complete.
    while (live >= 2) {
        // The two least live weights.
        u32 m1, m2;
        {
            const u32 t = *sortedHead, q = *mergedHead;
            const bool fromSorted = t <= q;
            sortedHead += fromSorted;
            mergedHead += !fromSorted;
            m1 = fromSorted ? t : q;
        }
        {
            const u32 t = *sortedHead, q = *mergedHead;
            const bool fromSorted = t <= q;
            sortedHead += fromSorted;
            mergedHead += !fromSorted;
            m2 = fromSorted ? t : q;
        }
        live -= 2;

        // The state before the first entry the last merge changed.
        numEvents = hufEventsBefore(evPos, numEvents, resumeFrom);
        lo = 0;
        other = 0;
        loWeight = kUsed;
        inFirst = 1;
        limit = kUsed;
        if (numEvents > 0) {
            const HufScanState& st = s_hufEvState[numEvents - 1];
            lo = st.lo;
            other = st.other;
            loWeight = st.loWeight;
            inFirst = st.inFirst;
            limit = st.limit;
        }
        // A run of equal least weights: each merge pairs the next two of them in index order,
        // and the scan before the next pair starts from the same state, below the same limit.
        // While nothing between the two of a pair lies below that limit and the merged weight
        // changes no slot where it is stored, the next scan goes on from the entries after the
        // pair with the sixteen-entry mask as it stands, without waiting for the weights just
        // stored.
        if (m1 == m2 && loWeight > m1) {
            const u32 v = m1;
            const u32 merged = v ? 2 * v : 1;
            s32 block = resumeFrom >> 4;
            u32 mask = maskFrom(resumeFrom);
            // The run's weights left in each queue (the sorted one gives first on a tie).
            s32 inSorted =
                static_cast<s32>(std::upper_bound(sortedHead, static_cast<const u16*>(s_hufSorted + symbols),
                                                  static_cast<u16>(v)) -
                                 sortedHead);
            s32 inMerged = static_cast<s32>(
                std::upper_bound(mergedHead, static_cast<const u16*>(mergedEnd), static_cast<u16>(v)) -
                mergedHead);
            // The next entry of the run's weight; every other entry the mask holds goes to
            // `passed` on the way.
            const auto nextOfRun = [&](s32 & block, u32 & mask, auto&& passed) __attribute__((always_inline))
                                       ->s32 {
                for (;;) {
                    const s32 e = next(block, mask, limit);
                    if (e < 0) {
                        return -1;
                    }
                    const u32 w = s_hufWeights[e];
                    if (w == v) {
                        return e;
                    }
                    passed(e, w);
                }
            };
            for (;;) {
                // The scan up to the pair's first entry: the state there (P) stays the state
                // the next scan starts from.
                const s32 f = nextOfRun(
                    block, mask, [&](s32 e, u32 w) __attribute__((always_inline)) {
                        if (w < limit) {
                            change(static_cast<u32>(e), w);
                        }
                    });
                if (f < 0) {
                    return -1;
                }
                // The pair's second entry, the next of the run; the mask keeps P's limit for the
                // next scan. An entry between the two below that limit changes P's successor
                // there, so the next scan must look itself.
                bool plain = true;
                const s32 sec = nextOfRun(
                    block,
                    mask, [&](s32, u32 w) __attribute__((always_inline)) { plain = plain && w >= limit; });
                if (sec < 0) {
                    return -1;
                }
                // The first entry goes below P's lower weight, into the slot P's lower is not
                // in; the second ties and fills the other, and the first slot counts as lower.
                const s32 e1 = inFirst ? sec : f, e2 = inFirst ? f : sec;
                const s32 node = merge(e1, e2, merged);
                if (node < 0) {
                    return -1;
                }
                resumeFrom = f;
                // A free node before the pair changes the slots where it stands if its weight is
                // below the limit there; after the pair, if below the limit of the scan.
                bool goOn = plain && live >= 2;
                if (node == e1 || node == e2) {
                    goOn = goOn && merged >= limit;
                } else if (node < resumeFrom) {
                    if (numEvents == 0 || evPos[numEvents - 1] < node) {
                        // The state where the free node stands is P: below its limit the node
                        // changes the slots there, and the entries after it up to the pair,
                        // which changed nothing below a limit as high, change nothing still.
                        if (merged < limit) {
                            change(static_cast<u32>(node), merged);
                        }
                    } else {
                        const s32 k = hufEventsBefore(evPos, numEvents, node);
                        if (merged < (k > 0 ? s_hufEvState[k - 1].limit : kUsed)) {
                            resumeFrom = node;
                            goOn = false;
                        }
                    }
                } else if (merged < limit) {
                    // Past the pair in the block being walked, the node joins the mask; in a later
                    // block its least shows it; between the pair's entries the scan must look.
                    const s32 last = e1 > e2 ? e1 : e2;
                    if (node > last && (node >> 4) == block) {
                        mask |= 1u << (node & 15);
                    } else if (node < last || (node >> 4) < block) {
                        goOn = false;
                    }
                }
                if (!goOn) {
                    break;
                }
                // The next pair, if two of the run are left.
                if (inSorted + inMerged < 2) {
                    break;
                }
                const s32 fromSorted = inSorted < 2 ? inSorted : 2;
                sortedHead += fromSorted;
                inSorted -= fromSorted;
                mergedHead += 2 - fromSorted;
                inMerged -= 2 - fromSorted;
                live -= 2;
            }
            continue;
        }
        // The lower slot is final once it holds the least weight, and, when the two least are
        // equal, once both slots hold it (the limit is then the weight itself): no later entry
        // changes it then.
        const u32 finalLimit = m1 + (m1 != m2);
        if (loWeight != m1 || limit > finalLimit) {
            // Only an entry below the limit changes the lower slot, and the limit never rises
            // during a scan: sixteen entries are tested at once, and the few below it are
            // walked in order against the limit as it stands.
            s32 block = resumeFrom >> 4;
            u32 mask = maskFrom(resumeFrom);
            for (;;) {
                const s32 e = nextBelow(block, mask);
                if (e < 0) {
                    return -1;
                }
                const u32 w = s_hufWeights[e];
                change(static_cast<u32>(e), w);
                if (w == m1 && limit <= finalLimit) {
                    break;
                }
            }
        }
        s32 e1, e2;
        const bool tie = limit == loWeight;
        if (tie) {
            e1 = static_cast<s32>(inFirst ? lo : other);
            e2 = static_cast<s32>(inFirst ? other : lo);
        } else {
            // The larger slot holds the lower entry from before the least came when that weighs
            // the second least, else the first entry after the least that does.
            s32 hi = static_cast<s32>(other);
            if (numEvents < 2 || s_hufWeights[hi] != m2) {
                hi = hufNextBelow(static_cast<s32>(lo) + 1, blocks, static_cast<u16>(m2 + 1));
                if (hi < 0) {
                    failWith("Huffman weights out of step with their scan");
                    return -1;
                }
            }
            e1 = inFirst ? static_cast<s32>(lo) : hi;
            e2 = inFirst ? hi : static_cast<s32>(lo);
        }
        const u32 merged = m1 + m2 ? m1 + m2 : 1;
        const s32 node = merge(e1, e2, merged);
        if (node < 0) {
            return -1;
        }
        // The entries of the pair held the lower slot from the first of them on (or lie past
        // the scan). A free node held no weight; it changes the slots only if its new one is
        // below the limit in force where it stands.
        resumeFrom = e1 < e2 ? e1 : e2;
        if (node < resumeFrom) {
            const s32 before = hufEventsBefore(evPos, numEvents, node) - 1;
            const u32 limitThere = before >= 0 ? s_hufEvState[before].limit : kUsed;
            resumeFrom = merged < limitThere ? node : resumeFrom;
        }
    }
    if (root < 0) {
        failWith("Huffman table without a tree");
    }
    return root;
}

} // namespace

void texSetSourceEnd(const u8* end) {
    s_srcEndNext = end;
}

void texSetWriteEnd(u8* end) {
    s_writeEnd = end;
}

const char* texDecodeFailed(void) {
    return s_fail;
}

void texClearFailure(void) {
    s_fail = nullptr;
}

s32 texImageBytes(s32 format, s32 width, s32 height) {
    if (format < 0 || format >= TEX_FORMAT_COUNT) {
        return 0;
    }
    return rowBytes(format, width) * height;
}

void texSetBitstring(u8* pos) {
    img_curpos = pos;
    img_curdatatable = 0;
    img_bitcount = 0;
}

u32 texReadBits(s32 n) {
    return readBits(n);
}

s32 texGetBitSize(s32 decimal) {
    s32 k = 0;
    while (k < 31 && (1 << k) < decimal) {
        k++;
    }
    return k;
}

s32 texAlignIndices(u8* src, s32 width, s32 height, s32 format, u8* dst) {
    const s32 in = isFourBit(format) ? (width + 1) / 2 : width;
    const s32 out = rowBytes(format, width);
    if (static_cast<s64>(in) * height > TEX_INDEX_BYTES || !roomFor(dst, static_cast<s64>(out) * height)) {
        failWith("index rows larger than their scratch");
        return 0;
    }
    for (s32 y = 0; y < height; y++) {
        memcpy(dst + y * out, src + y * in, static_cast<size_t>(in));
        memset(dst + y * out + in, 0, static_cast<size_t>(out - in));
    }
    return out * height;
}

void texInflateHuffman(u8* dst, s32 count, s32 symbols) {
    if (symbols < 2 || symbols > 2048) {
        failWith("Huffman table with fewer than two or too many symbols");
        return;
    }
    const bool wide = symbols > 256;
    if (!roomFor(dst, static_cast<s64>(count) * (wide ? 2 : 1))) {
        return;
    }
    // Entries past the table are never read.
    memset(s_hufNodes, 0xFF, sizeof s_hufNodes[0] * static_cast<size_t>(symbols)); // no children
    {
        BitReader br;
        s32 i = 0;
        for (; i < symbols && br.count >= 8; i++) {
            s_hufWeights[i] = static_cast<u16>(br.read(8));
        }
        // With fewer than eight bits held, each weight takes one whole byte: the held bits lead.
        if (!br.end || br.end - br.pos >= symbols - i) {
            const s32 held = br.count;
            u32 table = br.table;
            for (; i < symbols; i++) {
                table = table << 8 | *br.pos++;
                s_hufWeights[i] = static_cast<u16>(table >> held & 0xFF);
            }
            br.table = table;
        }
        for (; i < symbols; i++) {
            s_hufWeights[i] = static_cast<u16>(br.read(8));
        }
        br.done();
    }
    const s32 root = hufBuildTree(symbols);
    if (root < 0) {
        return;
    }
    HufRootTable codes(root);
    // Codes that end within the table are read with the reader held in locals (stores to
    // `dst` could otherwise alias it); anything else falls to the general step below. Away
    // from the entry's end the reader takes up to seven bytes at once; whole bytes it holds
    // on leaving go back, so it rests as single reads leave it.
    const auto tableRun = [&](s32 i) {
        u8* pos = img_curpos;
        u64 table = img_curdatatable;
        s32 bits = img_bitcount;
        const u8* const end = s_srcEnd;
        const auto put = [&](s32 at, u32 e) __attribute__((always_inline)) {
            if (wide) {
                const u16 v = static_cast<u16>(e >> 8);
                memcpy(dst + 2 * at, &v, 2);
            } else {
                dst[at] = static_cast<u8>(e >> 8);
            }
        };
        // Four codes at a time while at least 40 bits are held: each takes at most the table's
        // width, so none needs a refill.
        while (count - i >= 4) {
            if (bits < 4 * kHufTableBits) {
                if (!end || end - pos < 8) {
                    break;
                }
                refillEight(table, bits, pos);
            }
            // The held bits at the top of a word: each code then costs a shift, a look-up
            // and a shift by its length.
            u64 top = table << (64 - bits);
            s32 k = 0;
            for (; k < 4; k++) {
                const u32 e = codes.at(static_cast<u32>(top >> (64 - kHufTableBits)));
                if (!(e & HufRootTable::kLeaf)) {
                    break;
                }
                top <<= e & 0x3F;
                bits -= static_cast<s32>(e & 0xFF);
                put(i + k, e);
            }
            i += k;
            if (k < 4) {
                break;
            }
        }
        for (; i < count; i++) {
            if (bits < kHufTableBits) {
                if (end && end - pos >= 8) {
                    refillEight(table, bits, pos); // 6 or 7 bytes
                } else {
                    if (!end || end - pos < (kHufTableBits - bits + 7) >> 3) {
                        break;
                    }
                    while (bits < kHufTableBits) {
                        table = table << 8 | *pos++;
                        bits += 8;
                    }
                }
            }
            const u32 e =
                codes.at(static_cast<u32>(table >> (bits - kHufTableBits)) & ((1u << kHufTableBits) - 1));
            if (!(e & HufRootTable::kLeaf)) {
                break;
            }
            bits -= static_cast<s32>(e & 0xFF);
            put(i, e);
        }
        const s32 back = bits >> 3;
        table >>= 8 * back;
        img_curpos = pos - back;
        img_curdatatable = static_cast<u32>(table);
        img_bitcount = bits - 8 * back;
        return i;
    };
    for (s32 i = 0; i < count; i++) {
        if (!s_fail) {
            i = tableRun(i);
            if (i >= count) {
                break;
            }
        }
        s32 node = root;
        s32 sym = -1;
        s32 steps = 0;
        if (!s_fail && canPeekBits(kHufTableBits)) {
            const u32 e = codes.at(peekBits(kHufTableBits));
            if (e & HufRootTable::kLeaf) {
                img_bitcount -= static_cast<s32>(e & 0xFF);
                sym = static_cast<s32>(e >> 8 & 0xFFFF);
            } else if (e != HufRootTable::kWalk) {
                img_bitcount -= kHufTableBits;
                node = static_cast<s32>(e);
                steps = kHufTableBits;
            }
        }
        for (; sym < 0 && steps < 2048 && !s_fail; steps++) {
            const s32 child = s_hufNodes[node][readBits(1)];
            if (child < 0) {
                failWith("Huffman code meets an empty child");
                break;
            }
            if (child >= 10000) {
                sym = child - 10000;
                break;
            }
            node = child;
        }
        if (sym < 0 || s_fail) {
            failWith("Huffman code without an end");
            unpeekBits();
            return;
        }
        if (wide) {
            const u16 v = static_cast<u16>(sym);
            memcpy(dst + 2 * i, &v, 2);
        } else {
            dst[i] = static_cast<u8>(sym);
        }
    }
    unpeekBits();
}

void texInflateRle(u8* dst, s32 count) {
    BitReader br;
    const s32 d = static_cast<s32>(br.read(3));
    const s32 r = static_cast<s32>(br.read(3));
    const s32 v = static_cast<s32>(br.read(4));
    s_rleLastV = v;
    const bool wide = v > 8;
    if (!roomFor(dst, static_cast<s64>(count) * (wide ? 2 : 1))) {
        br.done();
        return;
    }
    s32 minRun = 1;
    while (minRun * (v + 1) < d + r + v + 1) {
        minRun++;
    }
    // The values' width is known for the whole block: one loop for each.
    const auto decode = [&](auto value) {
        using T = decltype(value);
        auto store = [&](s32 i, u32 x) {
            const T t = static_cast<T>(x);
            memcpy(dst + sizeof(T) * i, &t, sizeof(T));
        };
        auto load = [&](s32 i) -> u32 {
            T t;
            memcpy(&t, dst + sizeof(T) * i, sizeof(T));
            return t;
        };
        s32 out = 0;
        while (out < count && !s_fail) {
            if (br.read(1)) {
                const s32 back = static_cast<s32>(br.read(d));
                const s32 len = static_cast<s32>(br.read(r)) + minRun;
                const s32 from = out - 1 - back;
                if (from < 0) {
                    failWith("run reaches before the block");
                    break;
                }
                if (out + len + 1 > count) {
                    failWith("run passes the requested count");
                    break;
                }
                // One value at a time: a run that overlaps its source repeats it.
                for (s32 i = 0; i < len; i++) {
                    store(out, load(from + i));
                    out++;
                }
            }
            store(out, br.read(v));
            out++;
        }
    };
    if (wide) {
        decode(u16{});
    } else {
        decode(u8{});
    }
    br.done();
}

s32 texBuildLookup(u32* table, s32 bits) {
    const s32 entries = static_cast<s32>(readBits(11));
    const s32 size = bits <= 16 ? 2 : 4;
    if (entries * size > TEX_LOOKUP_BYTES) {
        failWith("colour table larger than 4,096 bytes");
        return 0;
    }
    u8* t = reinterpret_cast<u8*>(table);
    BitReader br;
    for (s32 i = 0; i < entries; i++) {
        const u32 value = br.read(bits); // the wide reader takes up to 32 bits at once
        if (size == 2) {
            const u16 x = static_cast<u16>(value);
            memcpy(t + 2 * i, &x, 2);
        } else {
            memcpy(t + 4 * i, &value, 4);
        }
    }
    br.done();
    return entries;
}

void texReadAlphaBits(u8* plane, s32 count) {
    if (!roomFor(plane, count)) {
        return;
    }
    BitReader br;
    for (s32 i = 0; i < count; i++) {
        plane[i] = static_cast<u8>(br.read(1));
    }
    br.done();
}

s32 texReadUncompressed(u8* dst, s32 width, s32 height, s32 format) {
    if (format < 0 || format > I4) {
        return 0;
    }
    const s32 rb = rowBytes(format, width);
    if (!roomFor(dst, static_cast<s64>(rb) * height)) {
        return 0;
    }
    return forOwnFormat(format, [&](auto fmt) {
        constexpr s32 F = decltype(fmt)::value;
        BitReader br;
        for (s32 y = 0; y < height; y++) {
            u8* row = dst + y * rb;
            memset(row, 0, static_cast<size_t>(rb));
            if constexpr (kOwnDepths[F] == 0) {
                for (s32 x = 0; x < (width + 1) / 2; x++) {
                    row[x] = static_cast<u8>(br.read(8));
                }
                continue;
            }
            for (s32 x = 0; x < width; x++) {
                u32 v = 0;
                if constexpr (F == RGBA32) {
                    v = br.read(32); // the same bits as two reads of 16
                } else if constexpr (F == RGBA16 || F == IA16) {
                    v = br.read(16);
                } else if constexpr (F == RGB24) {
                    v = br.read(24) << 8 | 0xFF;
                } else if constexpr (F == RGB15) {
                    v = br.read(15) << 1 | 1;
                } else {
                    v = br.read(8);
                }
                putTexelOf<F>(row, x, v);
            }
        }
        br.done();
        return rb * height;
    });
}

s32 texChannelsToPixels(u8* planes, s32 width, s32 height, u8* dst, s32 format) {
    if (format < 0 || format > I4) {
        return 0;
    }
    const s32 p = width * height;
    const s32 rb = rowBytes(format, width);
    if (!roomFor(dst, static_cast<s64>(rb) * height)) {
        return 0;
    }
    return forOwnFormat(format, [&](auto fmt) {
        constexpr s32 F = decltype(fmt)::value;
        auto texel = [&](s32 t) -> u32 {
            const u32 p0 = planes[t];
            if constexpr (F == RGBA32) {
                return p0 << 24 | planes[p + t] << 16 | planes[2 * p + t] << 8 | planes[3 * p + t];
            } else if constexpr (F == RGBA16) {
                return p0 << 11 | planes[p + t] << 6 | planes[2 * p + t] << 1 | (planes[3 * p + t] & 1);
            } else if constexpr (F == RGB24) {
                return p0 << 24 | planes[p + t] << 16 | planes[2 * p + t] << 8 | 0xFF;
            } else if constexpr (F == RGB15) {
                return p0 << 11 | planes[p + t] << 6 | planes[2 * p + t] << 1 | 1;
            } else if constexpr (F == IA16) {
                return p0 << 8 | planes[p + t];
            } else if constexpr (F == IA8) {
                return p0 << 4 | (planes[p + t] & 0xF);
            } else if constexpr (F == IA4) {
                return p0 << 1 | (planes[3 * p + t] & 1);
            } else {
                return p0;
            }
        };
        for (s32 y = 0; y < height; y++) {
            u8* row = dst + y * rb;
            memset(row, 0, static_cast<size_t>(rb));
            for (s32 x = 0; x < width; x++) {
                putTexelOf<F>(row, x, texel(y * width + x));
            }
            if (kOwnDepths[F] == 0 && (width & 1)) {
                // The padding nibble of an odd row repeats the texel that follows.
                const s32 next = y * width + width;
                putTexelOf<F>(row, width, next < p ? texel(next) : 0);
            }
        }
        return rb * height;
    });
}

namespace {

// A colour-table entry as a texel of format F; `alpha24` is RGB24's alpha.
template <s32 F>
inline __attribute__((always_inline)) u32 lookupTexel(const u32* table, s32 entries, u32 index, u32 alpha24) {
    if (static_cast<s32>(index) >= entries) {
        failWith("index outside the colour table");
        return 0;
    }
    const u8* t = reinterpret_cast<const u8*>(table);
    if constexpr (F != RGBA32 && F != RGB24) { // entries of at most 16 bits
        u16 e;
        memcpy(&e, t + 2 * index, 2);
        if constexpr (F == RGB15) {
            return static_cast<u32>(e) << 1 | 1;
        } else if constexpr (F == IA8 || F == I8) {
            return e & 0xFF;
        } else {
            return e;
        }
    } else {
        u32 e;
        memcpy(&e, t + 4 * index, 4);
        return F == RGB24 ? e << 8 | alpha24 : e;
    }
}

} // namespace

s32 texInflateLookup(s32 width, s32 height, u8* dst, u32* table, s32 entries, s32 format) {
    if (format < 0 || format > I4) {
        return 0;
    }
    const s32 bits = texGetBitSize(entries);
    const s32 rb = rowBytes(format, width);
    if (!roomFor(dst, static_cast<s64>(rb) * height)) {
        return 0;
    }
    return forOwnFormat(format, [&](auto fmt) {
        constexpr s32 F = decltype(fmt)::value;
        BitReader br;
        for (s32 y = 0; y < height && !s_fail; y++) {
            u8* row = dst + y * rb;
            memset(row, 0, static_cast<size_t>(rb));
            for (s32 x = 0; x < width; x++) {
                putTexelOf<F>(row, x, lookupTexel<F>(table, entries, br.read(bits), 0));
            }
        }
        br.done();
        return rb * height;
    });
}

s32 texInflateLookupFromBuffer(u8* indices, s32 width, s32 height, u8* dst, u32* table, s32 entries,
                               s32 format) {
    if (format < 0 || format > I4) {
        return 0;
    }
    const s32 p = width * height;
    const s32 rb = rowBytes(format, width);
    if (!roomFor(dst, static_cast<s64>(rb) * height)) {
        return 0;
    }
    auto index = [&](s32 i) -> u32 {
        if (i >= p) {
            return 0;
        }
        if (entries > 256) {
            u16 v;
            memcpy(&v, indices + 2 * i, 2);
            return v;
        }
        return indices[i];
    };
    return forOwnFormat(format, [&](auto fmt) {
        constexpr s32 F = decltype(fmt)::value;
        for (s32 y = 0; y < height && !s_fail; y++) {
            u8* row = dst + y * rb;
            memset(row, 0, static_cast<size_t>(rb));
            for (s32 x = 0; x < width; x++) {
                putTexelOf<F>(row, x, lookupTexel<F>(table, entries, index(y * width + x), 0xFF));
            }
            if (kOwnDepths[F] == 0 && (width & 1) && y * width + width < p) {
                // The padding nibble takes the next index of the buffer.
                putTexelOf<F>(row, width, lookupTexel<F>(table, entries, index(y * width + width), 0xFF));
            }
        }
        return rb * height;
    });
}

namespace {

// Prediction method M undone over the rows; with a power-of-two level count (every format's)
// the remainder is a mask, as the sum is never negative.
template <s32 M> void blurRows(u8* planes, s32 width, s32 rows, s32 levels) {
    const bool pow2 = (levels & (levels - 1)) == 0;
    const s32 mask = levels - 1;
    for (s32 y = 0; y < rows; y++) {
        u8* row = planes + y * width;
        const u8* above = y > 0 ? row - width : row;
        for (s32 x = 0; x < width; x++) {
            const s32 left = x > 0 ? row[x - 1] : 0;
            const s32 up = y > 0 ? above[x] : 0;
            const s32 upleft = (x > 0 && y > 0) ? above[x - 1] : 0;
            s32 pred;
            if constexpr (M == 0) {
                pred = left;
            } else if constexpr (M == 1) {
                pred = up;
            } else if constexpr (M == 2) {
                pred = upleft;
            } else if constexpr (M == 3) {
                pred = up + left - upleft;
            } else if constexpr (M == 4) {
                pred = left + (up - upleft) / 2;
            } else if constexpr (M == 5) {
                pred = up + (left - upleft) / 2;
            } else {
                pred = (left + up) / 2;
            }
            const s32 sum = row[x] + 2 * levels + pred;
            row[x] = static_cast<u8>(pow2 ? sum & mask : sum % levels);
        }
    }
}

} // namespace

void texBlur(u8* planes, s32 width, s32 rows, s32 method, s32 levels) {
    if (method == 7 || levels <= 0) {
        return;
    }
    switch (method) {
    case 0:
        return blurRows<0>(planes, width, rows, levels);
    case 1:
        return blurRows<1>(planes, width, rows, levels);
    case 2:
        return blurRows<2>(planes, width, rows, levels);
    case 3:
        return blurRows<3>(planes, width, rows, levels);
    case 4:
        return blurRows<4>(planes, width, rows, levels);
    case 5:
        return blurRows<5>(planes, width, rows, levels);
    default:
        return blurRows<6>(planes, width, rows, levels);
    }
}

s32 texShrinkNonPaletted(u8* src, u8* dst, s32 width, s32 height, s32 format) {
    if (format < 0 || format > I4) {
        return 0;
    }
    const s32 nw = (width + 1) / 2;
    const s32 nh = (height + 1) / 2;
    const s32 srb = rowBytes(format, width);
    const s32 drb = rowBytes(format, nw);
    if (!roomFor(dst, static_cast<s64>(drb) * nh)) {
        return 0;
    }
    return forOwnFormat(format, [&](auto fmt) {
        constexpr s32 F = decltype(fmt)::value;
        constexpr bool four = kOwnDepths[F] == 0;
        for (s32 j = 0; j < nh; j++) {
            const u8* r0 = src + 2 * j * srb;
            const u8* r1 = (2 * j + 1 < height) ? r0 + srb : r0;
            u8* out = dst + j * drb;
            memset(out, 0, static_cast<size_t>(drb));
            s32 i = 0;
#if defined(__SSE2__)
            if constexpr (F == RGBA32 || F == RGB24) {
                // Four texels at a time from eight of each row: bytes widened to 16 bits,
                // summed down and across, the alpha byte (the lowest) rounded up, halved twice.
                const __m128i zero = _mm_setzero_si128();
                const __m128i round = _mm_set_epi16(0, 0, 0, 1, 0, 0, 0, 1);
                auto pairSums = [&](__m128i top, __m128i bottom, bool high) {
                    const __m128i s =
                        high ? _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero))
                             : _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
                    return _mm_add_epi16(s, _mm_srli_si128(s, 8)); // lanes 0-3: one output texel
                };
                for (; i + 4 <= nw && 2 * (i + 4) <= width; i += 4) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * i));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * i + 16));
                    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * i));
                    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * i + 16));
                    const __m128i t01 = _mm_unpacklo_epi64(pairSums(a, c, false), pairSums(a, c, true));
                    const __m128i t23 = _mm_unpacklo_epi64(pairSums(b, d, false), pairSums(b, d, true));
                    const __m128i o01 = _mm_srli_epi16(_mm_add_epi16(t01, round), 2);
                    const __m128i o23 = _mm_srli_epi16(_mm_add_epi16(t23, round), 2);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(o01, o23));
                }
            }
#endif
            for (; i < nw; i++) {
                const s32 x0 = 2 * i;
                const s32 x1 = (four || x0 + 1 < width) ? x0 + 1 : x0;
                const u32 t[4] = {getTexelOf<F>(r0, x0), getTexelOf<F>(r0, x1), getTexelOf<F>(r1, x0),
                                  getTexelOf<F>(r1, x1)};
                auto sum = [&](s32 shift, u32 mask) {
                    u32 s = 0;
                    for (u32 v : t) {
                        s += (v >> shift) & mask;
                    }
                    return s;
                };
                u32 v = 0;
                if constexpr (F == RGBA32 || F == RGB24) {
                    v = sum(24, 0xFF) / 4 << 24 | sum(16, 0xFF) / 4 << 16 | sum(8, 0xFF) / 4 << 8 |
                        (sum(0, 0xFF) + 1) / 4;
                } else if constexpr (F == RGBA16 || F == RGB15) {
                    v = sum(11, 31) / 4 << 11 | sum(6, 31) / 4 << 6 | sum(1, 31) / 4 << 1 |
                        (sum(0, 1) + 2) / 4;
                } else if constexpr (F == IA16) {
                    v = sum(8, 0xFF) / 4 << 8 | (sum(0, 0xFF) + 1) / 4;
                } else if constexpr (F == IA8) {
                    v = sum(4, 0xF) / 4 << 4 | (sum(0, 0xF) + 1) / 4;
                } else if constexpr (F == IA4) {
                    v = sum(1, 7) / 4 << 1 | (sum(0, 1) + 1) / 4;
                } else if constexpr (F == I8) {
                    v = (sum(0, 0xFF) + 1) / 4;
                } else {
                    v = sum(0, 0xF) / 4;
                }
                putTexelOf<F>(out, i, v);
            }
        }
        return drb * nh;
    });
}

namespace {
s32 firstExact(const u16* palette, s32 n, u32 exact) {
    for (s32 i = 0; i < n; i++) {
        if (palette[i] == exact) {
            return i;
        }
    }
    return -1;
}

s32 searchKeyRGBA(u16 c) {
    const s32 r = c >> 11 & 31, g = c >> 6 & 31, b = c >> 1 & 31, a = c & 1;
    return r * r + g * g + b * b + 961 * a;
}
s32 searchKeyIA(u16 c) {
    const s32 i = c >> 8, a = c & 0xFF;
    return i * i + a * a;
}

// The palette sorted by colour (ties by index) for the exact-match look-up of the halving,
// which asks it once per texel, and each entry's key of the halving search. Made again only
// when the palette differs from the last one (the levels of a texture share theirs).
struct SortedPalette {
    u32 keys[256]; // colour << 16 | index
    s32 searchKeys[256];
    u16 source[256];
    s32 n = 0;
    bool rgbaKeys = false;
    void prepare(const u16* palette, s32 colours, bool rgba) {
        const s32 count = colours < 256 ? colours : 256;
        if (count > 0 && count == n && rgba == rgbaKeys &&
            memcmp(source, palette, static_cast<size_t>(count) * sizeof(u16)) == 0) {
            return;
        }
        n = count;
        rgbaKeys = rgba;
        memcpy(source, palette, static_cast<size_t>(n) * sizeof(u16));
        for (s32 i = 0; i < n; i++) {
            keys[i] = static_cast<u32>(palette[i]) << 16 | static_cast<u32>(i);
            searchKeys[i] = rgba ? searchKeyRGBA(palette[i]) : searchKeyIA(palette[i]);
        }
        std::sort(keys, keys + n);
    }
    s32 firstExact(u32 exact) const {
        if (exact > 0xFFFF) {
            return -1;
        }
        const u32* k = std::lower_bound(keys, keys + n, exact << 16);
        return (k != keys + n && (*k >> 16) == exact) ? static_cast<s32>(*k & 0xFFFF) : -1;
    }
};

SortedPalette s_sortedPalette;

s32 closestRGBA(const u16* palette, s32 numcolours, s32 red, s32 green, s32 blue, s32 alpha,
                const SortedPalette* sorted);
s32 closestIA(const u16* palette, s32 numcolours, s32 intensity, s32 alpha, const SortedPalette* sorted);
} // namespace

s32 texShrinkPaletted(u8* src, u8* dst, s32 width, s32 height, s32 format, u16* palette, s32 colours) {
    if (format < CI8_RGBA || format > CI4_IA || colours < 1) {
        return 0;
    }
    const bool rgba = format == CI8_RGBA || format == CI4_RGBA;
    const s32 nw = (width + 1) / 2;
    const s32 nh = (height + 1) / 2;
    const s32 srb = rowBytes(format, width);
    const s32 drb = rowBytes(format, nw);
    if (!roomFor(dst, static_cast<s64>(drb) * nh)) {
        return 0;
    }
    auto colour = [&](u32 index) -> u32 { return static_cast<s32>(index) < colours ? palette[index] : 0; };
    s_sortedPalette.prepare(palette, colours, rgba);
    const SortedPalette* sorted = colours <= 256 ? &s_sortedPalette : nullptr;
    // The nearest index depends on the averaged colour alone: neighbouring texels often
    // average to the same one, so recent answers are kept by colour (colours are 16 bits).
    constexpr s32 kMemo = 64;
    u32 memoColour[kMemo];
    s32 memoIndex[kMemo];
    std::fill(memoColour, memoColour + kMemo, 0xFFFFFFFFu);
    auto nearest = [&](u32 target, auto search) {
        const u32 slot = (target * 0x9E3779B1u) >> 26;
        if (memoColour[slot] != target) {
            memoColour[slot] = target;
            memoIndex[slot] = search();
        }
        return memoIndex[slot];
    };
    for (s32 j = 0; j < nh; j++) {
        const u8* r0 = src + 2 * j * srb;
        const u8* r1 = (2 * j + 1 < height) ? r0 + srb : r0;
        u8* out = dst + j * drb;
        memset(out, 0, static_cast<size_t>(drb));
        for (s32 i = 0; i < nw; i++) {
            const s32 x0 = 2 * i;
            const s32 x1 = x0 + 1 < width ? x0 + 1 : x0;
            const u32 c[4] = {colour(getTexel(r0, format, x0)), colour(getTexel(r0, format, x1)),
                              colour(getTexel(r1, format, x0)), colour(getTexel(r1, format, x1))};
            auto sum = [&](s32 shift, u32 mask) {
                u32 s = 0;
                for (u32 v : c) {
                    s += (v >> shift) & mask;
                }
                return static_cast<s32>(s);
            };
            s32 index;
            if (rgba) {
                const s32 r = sum(11, 31) / 4, g = sum(6, 31) / 4, b = sum(1, 31) / 4,
                          a = (sum(0, 1) + 2) / 4;
                index = nearest(static_cast<u32>(r << 11 | g << 6 | b << 1 | a),
                                [&] { return closestRGBA(palette, colours, r, g, b, a, sorted); });
            } else {
                const s32 in = sum(8, 0xFF) / 4, a = (sum(0, 0xFF) + 1) / 4;
                index = nearest(static_cast<u32>(in << 8 | a),
                                [&] { return closestIA(palette, colours, in, a, sorted); });
            }
            putTexel(out, format, i, static_cast<u32>(index));
        }
    }
    return drb * nh;
}

namespace {

// The nearest palette entry: an exact match, else the least distance among the candidates a
// halving search on the sort key picks (the whole palette for one or two colours).
template <class Key, class Dist>
s32 closestColour(const u16* palette, s32 n, s32 exactIndex, s32 targetKey, const SortedPalette* sorted,
                  Key key, Dist dist) {
    if (exactIndex >= 0) {
        return exactIndex;
    }
    s32 first = 0;
    s32 last = n - 1;
    if (n > 2) {
        s32 lo = 0;
        s32 hi = n - 1;
        s32 mid;
        for (;;) {
            mid = (lo + hi) / 2;
            // Palettes the halving sees hold at most 256 colours, all keyed in `sorted`.
            const s32 k = sorted ? sorted->searchKeys[mid] : key(palette[mid]);
            if (k == targetKey) {
                break;
            }
            if (k < targetKey) {
                lo = mid;
            } else {
                hi = mid;
            }
            if (hi - lo <= 1) {
                mid = hi;
                break;
            }
        }
        first = mid - 4 < 0 ? 0 : mid - 4;
        last = mid + 4 > n - 1 ? n - 1 : mid + 4;
    }
    s32 best = 0;
    s32 bestDist = 999999;
    for (s32 i = first; i <= last; i++) {
        const s32 d = dist(palette[i]);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

} // namespace

namespace {

// The nearest entries with the exact match found by `sorted` (null: a scan of the palette).
s32 closestRGBA(const u16* palette, s32 numcolours, s32 red, s32 green, s32 blue, s32 alpha,
                const SortedPalette* sorted) {
    const u32 exact = static_cast<u32>(red << 11 | green << 6 | blue << 1 | alpha);
    auto dist = [&](u16 c) {
        const s32 r = (c >> 11 & 31) - red, g = (c >> 6 & 31) - green, b = (c >> 1 & 31) - blue;
        return r * r + g * g + b * b + (((c & 1) != (alpha & 1)) ? 961 : 0);
    };
    const s32 exactIndex = sorted ? sorted->firstExact(exact) : firstExact(palette, numcolours, exact);
    return closestColour(palette, numcolours, exactIndex,
                         red * red + green * green + blue * blue + 961 * alpha, sorted, searchKeyRGBA, dist);
}

s32 closestIA(const u16* palette, s32 numcolours, s32 intensity, s32 alpha, const SortedPalette* sorted) {
    const u32 exact = static_cast<u32>(intensity << 8 | alpha);
    auto dist = [&](u16 c) {
        const s32 i = (c >> 8) - intensity, a = (c & 0xFF) - alpha;
        return i * i + a * a;
    };
    const s32 exactIndex = sorted ? sorted->firstExact(exact) : firstExact(palette, numcolours, exact);
    return closestColour(palette, numcolours, exactIndex, intensity * intensity + alpha * alpha, sorted,
                         searchKeyIA, dist);
}

} // namespace

s32 texFindClosestColourIndexRGBA(u16* palette, s32 numcolours, s32 red, s32 green, s32 blue, s32 alpha) {
    return closestRGBA(palette, numcolours, red, green, blue, alpha, nullptr);
}

s32 texFindClosestColourIndexIA(u16* palette, s32 numcolours, s32 intensity, s32 alpha) {
    return closestIA(palette, numcolours, intensity, alpha, nullptr);
}

s32 texInflateZlib(u8* src, u8* dst, s32 explicitlods, s32 count, texpool* pool) {
    tex* t = beginDecode(src, pool, explicitlods, count);
    const s32 stored = (explicitlods && count > 0) ? count : 1;
    const bool record = wantsSizeRecord(explicitlods);
    const s32 format = static_cast<s32>(readBits(8));
    const s32 colours = static_cast<s32>(readBits(8)) + 1;
    for (s32 i = 0; i < colours; i++) {
        s_palette[i] = static_cast<u16>(readBits(16));
    }
    if (format < CI8_RGBA || format > CI4_IA) {
        failWith("format is not colour-indexed");
    }
    if (stored > 7) {
        failWith("more than seven stored images");
    }
    if (s_fail) {
        return refuse("zlib");
    }
    t->width = static_cast<u8>(readBits(8));
    t->height = static_cast<u8>(readBits(8));
    t->unk0a = static_cast<u8>(colours - 1);
    t->gbiformat = static_cast<u8>(g_TexFormatGbiMappings[format]);
    t->depth = static_cast<u8>(g_TexFormatDepths[format]);
    t->lutmodeindex = static_cast<u8>(g_TexFormatLutModes[format] >> 14);
    if (getenv("QF_D217TEX")) {
        fprintf(stderr, "D217TEX texnum=%d format=%d numcolours=%d pal0=%04x pal1=%04x\n", g_TexNumToLoad,
                format, colours, s_palette[0], colours > 1 ? s_palette[1] : 0);
    }
    s32 w = t->width;
    s32 h = t->height;
    s32 total = 0;
    for (s32 i = 0; i < stored; i++) {
        if (i > 0) {
            w = static_cast<s32>(readBits(8));
            h = static_cast<s32>(readBits(8));
            if (record) {
                recordLevelSize(i, w, h);
            }
        }
        if (w * h > 4096) {
            s_writeEnd = nullptr;
            s_srcEnd = nullptr;
            return 0;
        }
        u32 produced = 0;
        if (s_fail || !inflateIndexBlock(&produced)) {
            return refuse("zlib");
        }
        const s32 bytes = texAlignIndices(s_indices, w, h, format, dst + total);
        if (s_fail) {
            return refuse("zlib");
        }
        if (i == 0 && countedTraceDue(s_zlibDump)) {
            fprintf(stderr, "ZDUMP texnum=%d fmt=%d w=%d h=%d scratch=", g_TexNumToLoad, format, w, h);
            dumpBytes(s_indices, 32, nullptr);
            fprintf(stderr, " pool=");
            dumpBytes(dst, 32, s_writeEnd);
            fprintf(stderr, "\n");
        }
        if (i == 0) {
            poolDump(true, dst, bytes);
        }
        total += bytes;
    }
    if (record) {
        completeSizeRecord();
    }
    if (!explicitlods && count > 1) {
        total = computeLevels(t, dst, total, count, format, 2048, s_palette, colours);
        if (s_fail) {
            return refuse("zlib");
        }
    }
    if (!roomFor(dst + total, ((colours * 2 + total + 7) & ~7) - total)) {
        return refuse("zlib");
    }
    for (s32 i = 0; i < colours; i++) {
        put16(dst + total + 2 * i, s_palette[i]);
    }
    total += colours * 2;
    const s32 rounded = (total + 7) & ~7;
    memset(dst + total, 0, static_cast<size_t>(rounded - total));
    s_writeEnd = nullptr;
    s_srcEnd = nullptr;
    return rounded;
}

namespace {

// One own-encoding image into `out`: the method's data, then the alpha bits. Returns the
// image's bytes (0 for formats that do not occur in this encoding).
s32 decodeOwnImage(s32 format, s32 w, s32 h, s32 method, u8* out) {
    if (format > I4) {
        return 0;
    }
    const s32 p = w * h;
    const s32 c = g_TexFormatNumChannels[format];
    const s32 levels = g_TexFormatChannelSizes[format];
    const bool alpha = g_TexFormatHas1BitAlpha[format] != 0;
    if (method <= 1) {
        return texReadUncompressed(out, w, h, format);
    }
    if (method >= 5 && method <= 7) {
        u8* const planesEnd = s_writeEnd;
        const s32 entries = texBuildLookup(s_lookup, g_TexFormatBitsPerPixel[format]);
        if (s_fail) {
            return 0;
        }
        if (method == 5) {
            return texInflateLookup(w, h, out, s_lookup, entries, format);
        }
        s_writeEnd = s_symbols + sizeof s_symbols;
        if (method == 6) {
            texInflateHuffman(s_symbols, p, entries);
        } else {
            texInflateRle(s_symbols, p);
            if (!s_fail && (s_rleLastV > 8) != (entries > 256)) {
                failWith("index width does not match the colour table");
            }
        }
        s_writeEnd = planesEnd;
        if (s_fail) {
            return 0;
        }
        return texInflateLookupFromBuffer(s_symbols, w, h, out, s_lookup, entries, format);
    }
    // Channel planes: plane j at j * p, the alpha plane always at 3 * p.
    const s64 planeBytes = static_cast<s64>(alpha ? 4 : c) * p;
    if (planeBytes > TEX_PLANE_BYTES) {
        failWith("channel planes larger than 8,192 bytes");
        return 0;
    }
    u8* const outEnd = s_writeEnd;
    s_writeEnd = s_planes + static_cast<s32>(c) * p;
    s32 pred = 7;
    if (method == 8 || method == 9) {
        pred = static_cast<s32>(readBits(3));
    }
    switch (method) {
    case 2:
    case 8:
        texInflateHuffman(s_planes, c * p, levels);
        break;
    case 3:
        for (s32 j = 0; j < c && !s_fail; j++) {
            texInflateHuffman(s_planes + j * p, p, levels);
        }
        break;
    default:
        texInflateRle(s_planes, c * p);
        break;
    }
    if (method == 8 || method == 9) {
        texBlur(s_planes, w, c * h, pred, levels);
    }
    s_writeEnd = s_planes + TEX_PLANE_BYTES;
    if (alpha) {
        texReadAlphaBits(s_planes + 3 * p, p);
    }
    s_writeEnd = outEnd;
    if (s_fail) {
        return 0;
    }
    return texChannelsToPixels(s_planes, w, h, out, format);
}

} // namespace

s32 texInflateNonZlib(u8* src, u8* dst, s32 explicitlods, s32 count, texpool* pool) {
    tex* t = beginDecode(src, pool, explicitlods, count);
    const s32 stored = (explicitlods && count > 0) ? count : 1;
    const bool record = wantsSizeRecord(explicitlods);
    if (stored > 7) {
        failWith("more than seven stored images");
        return refuse("own");
    }
    s32 total = 0;
    s32 format0 = 0;
    for (s32 i = 0; i < stored; i++) {
        const s32 format = static_cast<s32>(readBits(4));
        const s32 w = static_cast<s32>(readBits(8));
        const s32 h = static_cast<s32>(readBits(8));
        const s32 method = static_cast<s32>(readBits(4));
        if (format >= TEX_FORMAT_COUNT) {
            failWith("format index above 12");
        }
        if (s_fail) {
            return refuse("own");
        }
        if (i == 0) {
            format0 = format;
            t->width = static_cast<u8>(w);
            t->height = static_cast<u8>(h);
            t->gbiformat = static_cast<u8>(g_TexFormatGbiMappings[format]);
            t->depth = static_cast<u8>(g_TexFormatDepths[format]);
            t->lutmodeindex = static_cast<u8>(g_TexFormatLutModes[format] >> 14);
        } else if (record) {
            recordLevelSize(i, w, h);
        }
        if (w * h > 8192) {
            s_writeEnd = nullptr;
            s_srcEnd = nullptr;
            return 0;
        }
        if (method >= 10) {
            failWith("compression method 10-15");
            return refuse("own");
        }
        if (format <= IA16 && getenv("QF_D219RAW")) {
            fprintf(stderr, "D219RAW texnum=%d format=%d width=%d height=%d compmethod=%d i=%d\n",
                    g_TexNumToLoad, format, w, h, method, i);
        }
        const bool srcTrace = i == 0 && countedTraceDue(s_srcDump);
        if (srcTrace) {
            fprintf(stderr, "D589SRC texnum=%d fmt=%d w=%d h=%d cm=%d src=", g_TexNumToLoad, format, w, h,
                    method);
            dumpBytes(img_curpos, 32, s_srcEnd);
            fprintf(stderr, "\n");
        }
        u8* out = dst + total;
        const s32 bytes = decodeOwnImage(format, w, h, method, out);
        if (s_fail) {
            return refuse("own");
        }
        if (srcTrace) {
            fprintf(stderr, "D589DST texnum=%d fmt=%d w=%d h=%d cm=%d dst=", g_TexNumToLoad, format, w, h,
                    method);
            dumpBytes(out, bytes < 32 ? bytes : 32, nullptr);
            fprintf(stderr, "\n");
        }
        if ((format == RGBA16 || format == RGB15 || format == IA16) && getenv("QF_D219RAW")) {
            fprintf(stderr, "D219RAW decoded texnum=%d format=%d compmethod=%d width=%d height=%d pixels:",
                    g_TexNumToLoad, format, method, w, h);
            for (s32 k = 0; k < 12 && k < w * h && 2 * k + 1 < bytes; k++) {
                fprintf(stderr, " %04x", get16(out + 2 * k));
            }
            fprintf(stderr, "\n");
        }
        if (i == 0) {
            poolDump(false, out, bytes);
        }
        total += (bytes + 7) & ~7;
        // The next image starts at a whole byte; a reader with nothing left skips one.
        if (img_bitcount > 0) {
            img_bitcount = 0;
        } else {
            img_curpos++;
        }
    }
    if (record) {
        completeSizeRecord();
    }
    if (!explicitlods && count > 1) {
        total = computeLevels(t, dst, total, count, format0, 0, nullptr, 0);
        if (s_fail) {
            return refuse("own");
        }
    }
    s_writeEnd = nullptr;
    s_srcEnd = nullptr;
    return total;
}
