// Texture import: texture-memory state to cache key, cache lookup, console texel conversion
// to RGBA8 and upload, authored mip chains, and texture-pack replacement images.
//
// Textures come from the cartridge, sidecars and mods, so every read goes through gfx_mem for
// the whole extent it covers, and every conversion is checked against the conversion buffer
// and the backend's maximum size before anything is written or bound.
#include "gfx/textures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/system.h"
#include "game/main/dyn.h"
#include "gfx/addr.h"
#include "gfx/combiner.h"
#include "gfx/diag.h"
#include "gfx/diag_tex.h"
#include "gfx/lifecycle.h"
#include "gfx/shader_list.h"
#include "gfx/state.h"
#include "gfx/triangles.h"
#include "texpack/texpack.h"

// Turns the texture that a tile describes into a backend texture bound to one of two units. An
// import settles the texture-memory slot, plans the conversion, builds a cache key, and either
// rebinds a cached entry or makes a new one and fills it from a replacement image or the console
// texels. Console texels and replacements both pass through the one conversion buffer, so an
// import must finish its upload before the next image is prepared. The cache's map, age list and
// free ids change together, and a clear may be requested through a flag that the next import
// applies.
u8* tex_upload_buffer = nullptr;
// Bytes held by the conversion buffer, 0 when its allocation failed. The plan and the replacement
// code compare against this before writing, so pointer and size must change together.
size_t tex_upload_buffer_size = 0;

namespace {

// Addresses from here up are host pointers into program data, whose words gfx_tex_normalize_source
// has to reverse; lower ones are read in place.
constexpr u64 k4GiB = 0x100000000ull;
constexpr u32 kFnvBasis = 0x811C9DC5u, kFnvPrime = 0x01000193u;
// Bounds the conversion buffer: 8192 x 8192 x 4 bytes is 256 MiB, however large a texture the
// backend would take.
constexpr int kMaxTexSide = 8192;

// The console's texel format and size codes.
constexpr u8 TEX_FMT_RGBA = 0, TEX_FMT_CI = 2, TEX_FMT_IA = 3, TEX_FMT_I = 4;
constexpr u8 TEX_SIZ_4 = 0, TEX_SIZ_8 = 1, TEX_SIZ_16 = 2, TEX_SIZ_32 = 3;

using TextureCacheMap = std::unordered_map<TextureCacheKey, TextureCacheValue, TextureCacheKey::Hasher>;

struct {
    // The age list and the bound units point at keys and values inside this map. That works
    // because an unordered_map keeps its elements in place when it rehashes; a container that
    // moves them would break both.
    TextureCacheMap map;
    std::list<const TextureCacheKey*> lru; // front: least recently used
    // Backend ids of dropped entries, handed out again before a new id is asked for. An id in this
    // list must not belong to a live entry.
    std::vector<u32> free_texture_ids;
} gfx_texture_cache;

// The cache entry on each unit, null when there is none. rendering_state.textures holds the same
// pointers, so bind and unbindEntry update both.
TextureCacheValue* s_bound[2];
TextureCacheValue s_blank; // what an unbound unit reports
std::atomic<bool> s_clearRequested{false};
GfxTextureStats s_stats;
u32 s_conlod_logged = 0;
u32 s_zeroLineLogged = 0;
u32 s_refuseLogged = 0; // bit per bound kind

// Word-reversed copies of program data by host address. An entry is rebuilt only when a longer
// extent is asked for, so the copy reflects the data as it was at that time.
std::map<u64, std::vector<u8>> s_c_array_tex_norms;
std::vector<u8> s_reswap;
u8* texpack_ds_scratch = nullptr;
size_t texpack_ds_scratch_size = 0;
u32 s_refusedReplacementLogs = 0, s_prepareFailLogs = 0, s_downscaleLogs = 0, s_padLogs = 0;

// -1 means an ordinary upload; 0 and up names the level of an authored chain that uploadDecoded is
// to send. import_texture puts it back to -1 before any ordinary decode.
int s_lod_up_level = -1, s_lod_up_max = 0;
u32 s_lod_up_w = 0, s_lod_up_h = 0;
// Raised when a level cannot be uploaded with the planned size; import_texture then gives up the
// chain and converts the base level alone.
bool s_lod_up_bad = false;
u32 s_import_up_w = 0, s_import_up_h = 0; // the last upload of the current import

// Indexed by planConLod's return value, so the order here and the codes there must stay in step.
const char* const s_conlod_reason[11] = {
    "ok",           "32bit",          "ci-source-retag", "metadata-scale", "c-array-source", "base-dims",
    "tile-missing", "shift-mismatch", "level-dims",      "tmem-layout",    "tmem-overrun"};

// Each value is also a bit position in s_refuseLogged, which leaves room for 32 kinds.
enum Refusal { REFUSE_TOO_LARGE, REFUSE_SOURCE, REFUSE_CI8_NO_LINE, REFUSE_ZERO_WIDTH };

void refuse(Refusal kind, const char* what, int tile, u32 a, u32 b) {
    // Every refusal is counted but only the first of each kind is logged, as the same texture may
    // be refused again on every import.
    s_stats.refused++;
    if ((s_refuseLogged & (1u << kind)) == 0) {
        s_refuseLogged |= 1u << kind;
        sysLogPrintf(LOG_WARNING,
                     "gfx: texture in tile %d not imported: %s (%u, %u); the unit keeps its texture", tile,
                     what, a, b);
    }
}

u32 fnv1a(const u8* p, size_t n) {
    u32 h = kFnvBasis;
    for (size_t i = 0; i < n; i++) {
        h = (h ^ p[i]) * kFnvPrime;
    }
    return h;
}

bool inConsoleWindows(u64 a) {
    // Half-open ranges: 0x10000000 is inside and 0x20000000 is not. Authored mip chains are
    // accepted only for addresses in here, and the odd-row swap applies only outside.
    return (a >= 0x10000000ull && a < 0x20000000ull) || (a >= 0x70000000ull && a < 0x71000000ull) ||
           (a >= 0x80000000ull && a < 0x81000000ull);
}

u32 be16(const u8* p) {
    return static_cast<u32>(p[0]) << 8 | p[1];
}

const void* asPtr(u64 a) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
}

// A 5551 or IA16 palette entry as RGBA8.
void paletteEntry(u16 v, u8* d) {
    // In this format the high byte is the intensity and the low byte the alpha. Any other format
    // is read as 5551: 0xF801 has red 31, green and blue 0 and the alpha bit set, giving 255, 0,
    // 0, 255.
    if (g_rdp.palette_fmt == 0xC000) {
        d[0] = d[1] = d[2] = static_cast<u8>(v >> 8);
        d[3] = static_cast<u8>(v & 255);
    } else {
        d[0] = static_cast<u8>((v >> 11) * 255 / 31);
        d[1] = static_cast<u8>(((v >> 6) & 31) * 255 / 31);
        d[2] = static_cast<u8>(((v >> 1) & 31) * 255 / 31);
        d[3] = (v & 1) ? 255 : 0;
    }
}

void unbindEntry(TextureCacheValue* v) {
    // Both units are checked because one entry may be bound to both. The pointers must go before
    // the entry is erased, and the changed flag makes the set-up code see that the unit needs a
    // texture again.
    for (int i = 0; i < 2; i++) {
        if (s_bound[i] == v) {
            s_bound[i] = nullptr;
            g_rdp.textures_changed[i] = true;
        }
        if (rendering_state.textures[i] == v) {
            rendering_state.textures[i] = nullptr;
            g_rdp.textures_changed[i] = true;
        }
    }
}

TextureCacheMap::iterator dropEntry(TextureCacheMap::iterator it) {
    // Everything that needs the entry's value comes before the map erase, which destroys the value
    // and the key that the age list points to. The returned iterator lets a loop go on while it
    // deletes.
    unbindEntry(&it->second);
    gfx_texture_cache.free_texture_ids.push_back(it->second.texture_id);
    gfx_texture_cache.lru.erase(it->second.lru_location);
    return gfx_texture_cache.map.erase(it);
}

void bind(int i, TextureCacheValue* v) {
    s_bound[i] = v;
    rendering_state.textures[i] = v;
}

// The view of a loaded region a decoder reads: host bytes in console order.
struct Src {
    // May be null while planning, since planDecode works from the sizes alone; it must be set
    // before decode.
    const u8* p;
    // Here size is the bytes that count as texels, full the whole loaded extent, line the used
    // bytes of a row and pitch the distance between row starts. With no gap between rows, line
    // equals pitch.
    u32 size, full, line, pitch;
    RawTexMetadata meta;
};

bool ensureBuffer() {
    if (tex_upload_buffer == nullptr) {
        gfx_textures_init();
    }
    return tex_upload_buffer != nullptr;
}

// Uploads W × H from the conversion buffer, or one level of an authored chain.
void uploadDecoded(u32 w, u32 h, bool gen) {
    // Outside a chain the decoded size goes up as it is, and gen asks the backend to make the
    // smaller levels itself.
    if (s_lod_up_level < 0) {
        gfx_rapi->upload_texture(tex_upload_buffer, w, h, gen);
        s_import_up_w = w, s_import_up_h = h;
        return;
    }
    // A level must have exactly its planned height. It may be wider, as texture-memory lines can
    // carry padding, but a narrower one has too few texels and spoils the chain.
    if (h != s_lod_up_h || w < s_lod_up_w) {
        s_lod_up_bad = true;
        return;
    }
    if (w != s_lod_up_w) {
        // Crops the padding in place. Row 0 already lies right, and going downwards is needed
        // because each row moves towards the start. With 8 texels cropped to 5, row 1 moves from
        // byte 32 to byte 20, which overlaps itself and so needs memmove.
        for (u32 y = 1; y < h; y++) {
            std::memmove(tex_upload_buffer + static_cast<size_t>(y) * s_lod_up_w * 4,
                         tex_upload_buffer + static_cast<size_t>(y) * w * 4,
                         static_cast<size_t>(s_lod_up_w) * 4);
        }
    }
    // The level reaches the backend through these globals, as the upload call has no parameter for
    // it. The level goes back to -1 right after, so that a later upload is not taken for part of a
    // chain.
    g_gfx_upload_maxlevel = s_lod_up_max;
    g_gfx_upload_level = s_lod_up_level;
    gfx_rapi->upload_texture(tex_upload_buffer, s_lod_up_w, s_lod_up_h, false);
    g_gfx_upload_level = -1;
    s_import_up_w = s_lod_up_w, s_import_up_h = s_lod_up_h;
}

// The effective decoder of a tile over a slot, with the upload size and the bytes it reads.
enum Decoder { DEC_RGBA16, DEC_RGBA32, DEC_IA4, DEC_IA8, DEC_IA16, DEC_I4, DEC_I8, DEC_CI4, DEC_CI8 };

struct DecodePlan {
    Decoder dec;
    u32 w, h;                     // upload size
    // Can exceed w x h when the bytes do not end on a full row. The decoders write this many
    // texels, so the buffer check uses it and not the upload size.
    u32 texels;                   // texels written into the buffer
    u32 need;                     // source bytes read from the view's start
    u32 size;                     // bytes that count (the CI 8-bit wrap-mask limit applied)
    u32 eff_fmt = 0, eff_siz = 0; // the format decoded (set after the choice)
};

u32 ciLine(u32 L, const RawTexMetadata& m) {
    // The scale stretches or shrinks the row width and the result is truncated: 16 bytes at 0.5
    // give 8, and 1 byte at 0.5 gives 0, which planDecode refuses before dividing by it.
    return m.h_byte_scale != 1.0f ? static_cast<u32>(static_cast<float>(L) * m.h_byte_scale) : L;
}

// Chooses the decoder (fatal for formats the console cannot sample) and works out sizes.
// Returns false when the texture cannot be imported safely (logged once per kind).
bool planDecode(int tileIdx, const TextureTile& t, const Src& s, DecodePlan* out) {
    // Needs a tile line above 0, since the row counts divide by it; import_texture and planConLod
    // turn zero lines away first. Colour-index texels with no palette format set are read as plain
    // intensity.
    u32 fmt = t.fmt, siz = t.siz;
    if (fmt == TEX_FMT_CI && g_rdp.palette_fmt == 0) {
        fmt = TEX_FMT_I;
    }
    const LoadedTexture& lt = g_rdp.loaded_texture[t.tmem % GFX_TMEM_WORDS];
    // The tile claims 16-bit RGBA but the slot was loaded from a colour-index image. The bytes are
    // then still palette indices, so they are decoded as 8-bit colour index.
    const bool retag = t.fmt == TEX_FMT_RGBA && t.siz == TEX_SIZ_16 && lt.src_fmt == TEX_FMT_CI;
    if (retag) {
        fmt = TEX_FMT_CI, siz = TEX_SIZ_8;
    }
    const u32 L = t.line_size_bytes;
    u32 size = s.size;
    DecodePlan p{};
    switch (fmt) {
    case TEX_FMT_RGBA:
        if (siz == TEX_SIZ_16) {
            // A 64-byte line over 2048 bytes gives 32 x 32, that is 1024 texels, which need 4096
            // bytes of the buffer.
            p = {DEC_RGBA16, L / 2, size / L, size / 2, size, size};
        } else if (siz == TEX_SIZ_32) {
            // A 32-bit row takes twice the tile's line bytes. A line of 64 over 4096 bytes gives a
            // width of 32, a height of 2048 / 64 = 32 and 1024 texels.
            p = {DEC_RGBA32, L / 2, (size / 2) / L, size / 4, size, size};
        } else {
            sysFatalError("Bad size for RGBA texture in tile %d: %02x", tileIdx, t.siz);
        }
        break;
    case TEX_FMT_IA:
        if (siz == TEX_SIZ_4) {
            p = {DEC_IA4, 2 * L, size / L, 2 * size, size, size};
        } else if (siz == TEX_SIZ_8) {
            p = {DEC_IA8, L, size / L, size, size, size};
        } else if (siz == TEX_SIZ_16) {
            p = {DEC_IA16, L / 2, size / L, size / 2, size, size};
        } else {
            sysFatalError("Bad size for IA texture in tile %d: %02x", tileIdx, t.siz);
        }
        break;
    case TEX_FMT_CI: {
        const u32 Lp = ciLine(L, s.meta);
        if (siz == TEX_SIZ_4) {
            if (Lp == 0) {
                refuse(REFUSE_ZERO_WIDTH, "scaled line of 0 bytes", tileIdx, L, size);
                return false;
            }
            p = {DEC_CI4, 2 * Lp, size / Lp, 2 * size, size, size};
        } else if (siz == TEX_SIZ_8) {
            // For such a retagged tile the vertical wrap mask limits the rows to 2 to the power
            // maskt. With a line of 32 and maskt 5 at most 1024 bytes count, even if the slot
            // holds more.
            if (retag && t.maskt >= 1 && t.maskt <= 11) {
                const u64 limited = static_cast<u64>(L) << t.maskt;
                if (limited < size) {
                    size = static_cast<u32>(limited);
                }
            }
            // The row count below and the row loop in decode both depend on a slot line above 0:
            // the first would divide by zero, the second would make no progress.
            if (s.line == 0 || Lp == 0) {
                refuse(REFUSE_CI8_NO_LINE, "colour-index 8-bit slot without a line", tileIdx, s.line, size);
                return false;
            }
            const u32 rows = (size + s.line - 1) / s.line;
            const u64 need =
                static_cast<u64>(rows - 1) * s.pitch + std::min(s.line, size - (rows - 1) * s.line);
            if (need > 0xFFFFFFFFull) {
                refuse(REFUSE_SOURCE, "source rows out of range", tileIdx, s.line, s.pitch);
                return false;
            }
            p = {DEC_CI8, Lp, size / Lp, size, static_cast<u32>(need), size};
        } else {
            sysFatalError("Bad size for CI texture in tile %d: %02x", tileIdx, t.siz);
        }
        break;
    }
    case TEX_FMT_I:
        if (siz == TEX_SIZ_4) {
            p = {DEC_I4, 2 * L, size / L, 2 * size, size, size};
        } else if (siz == TEX_SIZ_8) {
            p = {DEC_I8, L, size / L, size, size, size};
        } else {
            sysFatalError("Bad size for I texture in tile %d: %02x", tileIdx, t.siz);
        }
        break;
    default:
        sysFatalError("Bad texture format in tile %d: %02x %02x", tileIdx, t.fmt, t.siz);
    }
    p.eff_fmt = fmt, p.eff_siz = siz;
    // Counted in 64 bits so that a huge slot cannot wrap round and pass the test.
    const u64 bytes = static_cast<u64>(p.texels) * 4;
    if (bytes > tex_upload_buffer_size || p.w > static_cast<u32>(max_tex_size_cached) ||
        p.h > static_cast<u32>(max_tex_size_cached)) {
        refuse(REFUSE_TOO_LARGE, "larger than the conversion buffer or the backend's maximum", tileIdx, p.w,
               p.h);
        return false;
    }
    *out = p;
    return true;
}

// Converts the view into the conversion buffer as the plan says and uploads it.
void decode(const TextureTile& t, const Src& s, const DecodePlan& p, bool gen) {
    // Trusts the plan for every bound: the caller must have the planned bytes readable at s.p, and
    // planDecode has already compared the output with the buffer.
    u8* d = tex_upload_buffer;
    const u8* q = s.p;
    switch (p.dec) {
    case DEC_RGBA16:
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            const u32 v = be16(q + 2 * i);
            // Scales 5 bits to 8 with truncation, so 31 becomes 255 and 16 becomes 131. The lowest
            // bit is the whole alpha, either 0 or 255.
            d[0] = static_cast<u8>((v >> 11) * 255 / 31);
            d[1] = static_cast<u8>(((v >> 6) & 31) * 255 / 31);
            d[2] = static_cast<u8>(((v >> 1) & 31) * 255 / 31);
            d[3] = (v & 1) ? 255 : 0;
        }
        break;
    case DEC_RGBA32:
        std::memcpy(d, q, static_cast<size_t>(p.texels) * 4);
        break;
    case DEC_IA4:
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            // The high half of a byte is the left texel, so even texels take the upper four bits.
            const u32 n = (i & 1) ? (q[i / 2] & 15) : (q[i / 2] >> 4);
            // Three bits of intensity above one bit of alpha: 13 (binary 1101) gives 6 x 255 / 7 =
            // 218 with alpha 255.
            d[0] = d[1] = d[2] = static_cast<u8>(((n >> 1) & 7) * 255 / 7);
            d[3] = (n & 1) ? 255 : 0;
        }
        break;
    case DEC_IA8:
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            // Multiplying by 17 repeats the four bits in both halves of the byte, so 0, 8 and 15
            // become 0, 136 and 255.
            d[0] = d[1] = d[2] = static_cast<u8>((q[i] >> 4) * 17);
            d[3] = static_cast<u8>((q[i] & 15) * 17);
        }
        break;
    case DEC_IA16:
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            d[0] = d[1] = d[2] = q[2 * i];
            d[3] = q[2 * i + 1];
        }
        break;
    case DEC_I4:
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            const u32 n = (i & 1) ? (q[i / 2] & 15) : (q[i / 2] >> 4);
            // Intensity texels have no alpha of their own, so the same value fills all four
            // channels.
            d[0] = d[1] = d[2] = d[3] = static_cast<u8>(n * 17);
        }
        break;
    case DEC_I8:
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            d[0] = d[1] = d[2] = d[3] = q[i];
        }
        break;
    case DEC_CI4: {
        // A 4-bit tile sees one bank of 16 entries: palette 3 starts at entry 48. The mask keeps
        // the index inside the 256 entries whatever the tile's palette number.
        const u32 bank = static_cast<u32>(t.palette) * 16;
        for (u32 i = 0; i < p.texels; i++, d += 4) {
            const u32 n = (i & 1) ? (q[i / 2] & 15) : (q[i / 2] >> 4);
            paletteEntry(g_rdp.palette[(bank + n) & 255], d);
        }
        break;
    }
    case DEC_CI8: {
        u32 done = 0;
        // Source rows are read a pitch apart but written without gaps, so the output is one run of
        // texels that the upload splits by the plan's width. The last row may be shorter than a
        // line.
        for (u32 row = 0; done < p.size; row++) {
            const u32 n = std::min(s.line, p.size - done);
            const u8* r = q + static_cast<size_t>(row) * s.pitch;
            for (u32 x = 0; x < n; x++, d += 4) {
                paletteEntry(g_rdp.palette[r[x]], d);
            }
            done += n;
        }
        break;
    }
    }
    s_stats.conversions++;
    uploadDecoded(p.w, p.h, gen);
}

// The authored mip chain: its levels, or the reason it cannot be used (0 when accepted, -1
// when it does not apply).
struct ConLodPlan {
    // Number of levels including the base. It stays within the arrays' 8 entries whenever the plan
    // is accepted.
    int n;
    int tile[8];
    // Byte offset of a level from the base level's first byte, the same in texture memory and in
    // the source.
    u32 off[8];
    u32 w[8], h[8];
};

int planConLod(int tile, const LoadedTexture& lt, ConLodPlan* plan) {
    const int first = g_rdp.first_tile_index;
    // A chain applies only when level-of-detail is on in two-cycle mode and the tile is the first
    // one, so the other unit's tile does not start one. A first tile of 7 has no following tile to
    // hold a level.
    if (!g_rdp.tex_lod || tile != first || gfx_cycle_type() != GFX_CYCLE_2CYC || g_rdp.tex_max_lod == 0 ||
        first > 6) {
        return -1;
    }
    // tex_max_lod is the index of the last level, so a value of 3 means 4 levels.
    const int levels = g_rdp.tex_max_lod + 1;
    const TextureTile& t0 = g_rdp.texture_tile[first];
    if (t0.siz == TEX_SIZ_32) {
        return 1;
    }
    if (lt.src_fmt == TEX_FMT_CI && t0.fmt != TEX_FMT_CI) {
        return 2;
    }
    if (lt.raw_tex_metadata.h_byte_scale != 1.0f || lt.raw_tex_metadata.v_pixel_scale != 1.0f) {
        return 3;
    }
    if (!inConsoleWindows(lt.addr)) {
        return 4;
    }
    // Bits per texel from the size code: 4, 8 or 16, as 32-bit tiles have already left.
    const u32 bits = 4u << t0.siz;
    // The base must fill its lines exactly and account for all the slot's bytes. A 32-byte line of
    // 16-bit texels has to be 16 wide, and 512 bytes of it 16 high.
    if (t0.line_size_bytes == 0 || t0.line_size_bytes * 8 / bits != t0.width || t0.height == 0 ||
        t0.height != lt.size_bytes / t0.line_size_bytes) {
        return 5;
    }
    plan->n = levels;
    plan->tile[0] = first, plan->off[0] = 0, plan->w[0] = t0.width, plan->h[0] = t0.height;
    int j = first + 1;
    // A next tile at the same texture-memory address is a second view of the base, not a smaller
    // level, so the levels start one tile later.
    if (g_rdp.texture_tile[j].tmem == t0.tmem) {
        j++;
    }
    for (int k = 1; k < levels && k < 8; k++, j++) {
        if (j >= 8) {
            return 6;
        }
        const TextureTile& tk = g_rdp.texture_tile[j];
        // Level k must shift its coordinates right by k, which is what makes it a halved copy of
        // the base and not an unrelated texture.
        if (tk.fmt != t0.fmt || tk.siz != t0.siz || tk.shifts != k || tk.shiftt != k) {
            return 7;
        }
        // Halves per level but stays at 1 or more: a 32 x 8 base has a level 4 of 2 x 1.
        const u32 ww = std::max<u32>(1, t0.width >> k), hh = std::max<u32>(1, t0.height >> k);
        if (tk.width != ww || tk.height != hh || tk.line_size_bytes == 0 ||
            tk.line_size_bytes * 8 / bits < tk.width) {
            return 8;
        }
        const TextureTile& prev = g_rdp.texture_tile[plan->tile[k - 1]];
        // Each level must begin right where the one before ends, in 64-bit words: 16 rows of 32
        // bytes from word 0 put the next level at word 64. Only then do the texture-memory offsets
        // serve as source offsets as well.
        if (tk.tmem != prev.tmem + prev.height * prev.line_size_bytes / 8) {
            return 9;
        }
        // The chain must end within 4096 bytes from the base, which is the 512 words of texture
        // memory.
        if (static_cast<u32>(tk.height) * tk.line_size_bytes + (static_cast<u32>(tk.tmem) - t0.tmem) * 8 >
            4096) {
            return 10;
        }
        plan->tile[k] = j;
        plan->off[k] = (static_cast<u32>(tk.tmem) - t0.tmem) * 8;
        plan->w[k] = ww, plan->h[k] = hh;
    }
    // The loop stops at 8 levels, so a deeper chain is turned away here; otherwise import_texture
    // would walk past the end of the plan's arrays.
    if (levels > 8) {
        return 6;
    }
    return 0;
}

// The per-frame vertex memory (rewritten in place every frame).
bool inVertexMemory(u64 a) {
    // Addresses in the upper range are moved down onto their 0x70000000 equivalents, so that
    // either form compares with the buffer bounds.
    if (a >= 0x80000000ull && a < 0x81000000ull) {
        a -= 0x10000000ull;
    }
    const u64 lo = reinterpret_cast<uintptr_t>(g_GfxBuffers[0]),
              hi = reinterpret_cast<uintptr_t>(g_GfxBuffers[2]);
    return lo != 0 && a >= lo && a < hi;
}

void baseClip(int tile, const TextureTile& t, LoadedTexture& lt, u32 td) {
    // Shrinks a slot that also holds the smaller levels to the rows the tile itself names, so the
    // levels are not taken for more rows of the picture. This needs rows without gaps, since a
    // byte count is cut.
    if (!g_fix_mip_textures || lt.full_image_line_size_bytes != lt.line_size_bytes) {
        return;
    }
    bool want = g_rdp.tex_lod;
    int tn = -1;
    // Without level-of-detail the cut is made only for a texture that the pack can replace by
    // number.
    if (!want) {
        uint32_t tag = 0;
        tn = texpackTexNumFor(asPtr(lt.addr));
        want = texpackLookup(tn, &tag) != 0;
    }
    if (!want) {
        return;
    }
    const u32 before = lt.size_bytes;
    // Corners are in quarter texels and the lower one is included: ult 0 and lrt 124 give 32 rows.
    const u32 rows = ((static_cast<u32>(t.lrt) - t.ult) >> 2) + 1;
    u64 base = static_cast<u64>(t.line_size_bytes) * rows;
    if (t.siz == TEX_SIZ_32) {
        base *= 2;
    }
    // Only ever makes the slot smaller, so importing the same tile again changes nothing.
    // Single-row tiles are left alone.
    if (t.line_size_bytes != 0 && rows != 1 && base < lt.size_bytes) {
        lt.size_bytes = static_cast<u32>(base);
        lt.full_size_bytes = std::min(lt.full_size_bytes, static_cast<u32>(base));
        lt.orig_size_bytes = static_cast<u32>(base);
    }
    if ((td & TEXDIAG_KLCLIP) && tn >= 0) {
        const u64 rowBytes = static_cast<u64>(t.line_size_bytes) * (t.siz == TEX_SIZ_32 ? 2 : 1);
        gfx_texdiag_klclip(tn, tile, t.line_size_bytes, rows, before,
                           rowBytes != 0 ? static_cast<u32>(lt.size_bytes / rowBytes) : 0);
    }
}

// --- Replacement images ---

bool growScratch(size_t bytes) {
    if (texpack_ds_scratch_size >= bytes) {
        return true;
    }
    // A failed realloc leaves the old block alive, so pointer and size are updated only after it
    // succeeds.
    void* p = realloc(texpack_ds_scratch, bytes);
    if (p == nullptr) {
        return false;
    }
    texpack_ds_scratch = static_cast<u8*>(p);
    texpack_ds_scratch_size = bytes;
    return true;
}

double lanczos3(double t) {
    // The limit at 0, where the formula below would divide zero by zero.
    if (t == 0.0) {
        return 1.0;
    }
    if (t < -3.0 || t > 3.0) {
        return 0.0;
    }
    const double pt = M_PI * t;
    return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

// One axis of the Lanczos resampling: n lines of `in` samples (stride between samples
// `istep`, between lines `iline`) into `out` samples.
void lanczosAxis(const u8* src, u8* dst, u32 inN, u32 outN, u32 lines, size_t isample, size_t iline,
                 size_t osample, size_t oline) {
    // Source samples per output sample. Multiplying the kernel's reach of 3 by it lets each output
    // sample cover all the source it stands for, so shrinking does not skip texels.
    const double scale = static_cast<double>(inN) / outN;
    for (u32 j = 0; j < outN; j++) {
        // Lines up the centres of samples, not their edges: from 4 samples to 2 the scale is 2 and
        // the centres fall at 0.5 and 2.5.
        const double centre = (j + 0.5) * scale - 0.5;
        const long k0 = static_cast<long>(std::floor(centre - 3 * scale)) + 1;
        const long k1 = static_cast<long>(std::ceil(centre + 3 * scale)) - 1;
        for (u32 l = 0; l < lines; l++) {
            double acc[4] = {0, 0, 0, 0}, wsum = 0;
            // Samples outside the image are left out, and dividing by the sum of the weights used
            // makes up for them, so edges do not darken.
            for (long k = std::max(k0, 0L); k <= k1 && k < static_cast<long>(inN); k++) {
                const double w = lanczos3((centre - k) / scale);
                const u8* px = src + l * iline + static_cast<size_t>(k) * isample;
                for (int c = 0; c < 4; c++) {
                    acc[c] += w * px[c];
                }
                wsum += w;
            }
            u8* o = dst + l * oline + j * osample;
            for (int c = 0; c < 4; c++) {
                double v = wsum > 0 ? acc[c] / wsum : 0.0;
                // The kernel has negative lobes, so sharp edges can overshoot in either direction;
                // without the clamp the value would not fit a byte.
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                o[c] = wsum > 0 ? static_cast<u8>(v + 0.5) : 0;
            }
        }
    }
}

// Fingerprint of the texture being imported; 0 with *found false when none can be taken.
const u8* fingerprintReplacement(const TextureTile& t, const LoadedTexture& lt, int n, u32 td, int* w, int* h,
                                 int* opaque) {
    // Null means either that no fingerprint could be taken or that the pack has no image for it.
    // Direct-colour textures are matched by their texel bytes, colour-index ones by those and the
    // palette entries in reach of their indices.
    const u32 line = lt.line_size_bytes, pitch = lt.full_image_line_size_bytes;
    if (t.fmt != TEX_FMT_CI) {
        const u32 bpl = t.line_size_bytes;
        if (bpl <= 3 || !(pitch >= bpl || line == pitch)) {
            return nullptr;
        }
        u32 available, stride;
        // Rows without gaps follow the tile's own line and the slot's size. Otherwise the tile is
        // a window in a wider image, so rows lie a pitch apart and the whole loaded extent is
        // available.
        if (line == pitch) {
            available = lt.size_bytes, stride = bpl;
        } else {
            available = lt.full_size_bytes, stride = pitch;
        }
        u32 rows = ((static_cast<u32>(t.lrt) - t.ult) >> 2) + 1;
        if (static_cast<u64>(available) < static_cast<u64>(stride) * (rows - 1) + bpl) {
            if (available < bpl) {
                return nullptr;
            }
            rows = (available - bpl) / stride + 1;
        }
        const u64 bytes = static_cast<u64>(stride) * (rows - 1) + bpl;
        // Rows are swapped back only for a known texture number, and only if every row is there in
        // full, as the swap touches the last row to its stride's end.
        const bool reswap = n >= 0 && line == pitch && stride % 8 == 0 &&
                            static_cast<u64>(available) >= static_cast<u64>(rows) * stride;
        // One normalised read covering both uses (a second, longer one would replace the copy).
        const u64 extent = std::max<u64>((bytes + 3) & ~3ull, reswap ? static_cast<u64>(rows) * stride : 0);
        if (extent > 0xFFFFFFFFull) {
            return nullptr;
        }
        const u8* src = gfx_tex_normalize_source(lt.addr, static_cast<u32>(extent));
        if (src == nullptr) {
            return nullptr;
        }
        if (reswap) {
            src = gfx_texfp_reswap(src, stride, rows, t.siz == TEX_SIZ_32);
        }
        const u32 crc = texpackRiceCrc(src, bpl, rows, stride);
        s_stats.texfp_lookups++;
        const bool i8 = t.fmt == TEX_FMT_I && t.siz == TEX_SIZ_8;
        s_stats.texfp_i8 += i8;
        const u8* px = texpackFpReplacement(crc, t.fmt, t.siz, w, h, opaque);
        s_stats.texfp_hits += px != nullptr;
        s_stats.texfp_i8_hits += (px != nullptr && i8);
        if (td & TEXDIAG_FP) {
            gfx_texdiag_fp({t.fmt, t.siz, t.width, t.height, line, bpl, stride, rows, line != pitch,
                            available, crc, px != nullptr});
        }
        return px;
    }
    if (t.siz != TEX_SIZ_4 && t.siz != TEX_SIZ_8) {
        return nullptr;
    }
    const bool four = t.siz == TEX_SIZ_4;
    u32 width, height, stride, rowBytes, available;
    const bool windowed = line != pitch && line != 0;
    if (!windowed) {
        const u32 tw = (((static_cast<u32>(t.lrs) - t.uls) >> 2) & 1023) + 1;
        const u32 th = (((static_cast<u32>(t.lrt) - t.ult) >> 2) & 1023) + 1;
        // A mask of 0 means no wrapping, so the tile's own size counts; otherwise the texture
        // repeats every 2 to the power of the mask.
        const u32 mw = t.masks ? 1u << t.masks : tw, mh = t.maskt ? 1u << t.maskt : th;
        // A clamped tile of up to 256 texels uses the smaller of tile and mask, any other the mask
        // size: mask 5 with a 24-texel tile gives 24 when clamped and 32 when not.
        width = ((t.cms & 2) && tw <= 256) ? std::min(tw, mw) : mw;
        height = (((t.cmt & 2) && th <= 256) || mh > 256) ? std::min(th, mh) : mh;
        stride = t.line_size_bytes;
        rowBytes = four ? width / 2 : width;
        available = lt.size_bytes;
        // Rows shorter than 4 bytes are not fingerprinted, nor are rows that would not fit in the
        // stride.
        if (four ? (width <= 7 || stride < width / 2) : (width <= 3 || stride < width)) {
            return nullptr;
        }
    } else {
        stride = pitch, rowBytes = line, height = lt.size_bytes / line, available = lt.full_size_bytes;
        width = four ? line * 2 : line;
        if (line <= 3 || pitch < line || lt.size_bytes < line) {
            return nullptr;
        }
    }
    if (height == 0) {
        return nullptr;
    }
    if (static_cast<u64>(available) < static_cast<u64>(stride) * (height - 1) + rowBytes) {
        if (available < rowBytes) {
            return nullptr;
        }
        height = (available - rowBytes) / stride + 1;
    }
    const u64 span = static_cast<u64>(stride) * (height - 1) + rowBytes;
    const u8* src = nullptr;
    if (!windowed && n >= 0 && stride % 8 == 0 &&
        static_cast<u64>(available) >= static_cast<u64>(height) * stride) {
        const u8* raw = gfx_tex_normalize_source(lt.addr, height * stride);
        src = raw ? gfx_texfp_reswap(raw, stride, height, false) : nullptr;
    } else {
        const u32 bytes = static_cast<u32>(std::min<u64>(available, (span + 3) & ~3ull));
        // The fingerprint reads whole words of the last row.
        src = gfx_tex_normalize_source(lt.addr, static_cast<u32>(std::max<u64>(bytes, (span + 3) & ~3ull)));
    }
    if (src == nullptr) {
        return nullptr;
    }
    // The highest index in use decides how much of the palette is hashed, so entries above it can
    // differ without losing the match.
    u32 cimax = 0;
    for (u32 y = 0; y < height; y++) {
        const u8* r = src + static_cast<size_t>(y) * stride;
        for (u32 x = 0; x < rowBytes; x++) {
            const u32 v = four ? std::max<u32>(r[x] >> 4, r[x] & 15) : r[x];
            cimax = std::max(cimax, v);
        }
    }
    const u32 crc = texpackRiceCrcGlide(src, rowBytes, height, stride);
    u8 pal[512 + 4] = {};
    // Written high byte first whatever the host's byte order, so that the hash does not depend on
    // the machine.
    for (int i = 0; i < 256; i++) {
        pal[2 * i] = static_cast<u8>(g_rdp.palette[i] >> 8);
        pal[2 * i + 1] = static_cast<u8>(g_rdp.palette[i]);
    }
    // A 4-bit bank is 16 entries of 2 bytes: palette 3 starts at byte 96. With a highest index of
    // 15 the hash covers 32 bytes.
    const u8* palBytes = pal + (four ? static_cast<size_t>(t.palette) * 32 : 0);
    const u32 palCrc = texpackRiceCrcGlide(palBytes, (cimax + 1) * 2, 1, 0);
    s_stats.texfp_ci++;
    const u8* px = texpackFpReplacementPal(crc, t.fmt, t.siz, palCrc, w, h, opaque);
    s_stats.texfp_ci_hits += px != nullptr;
    if (td & TEXDIAG_FP) {
        gfx_texdiag_fp_ci({t.siz, width, height, rowBytes, stride, windowed, cimax, t.palette, crc, palCrc,
                           px != nullptr, palBytes});
    }
    return px;
}

// Whether an opaque replacement may stand for the console texture (its transparency).
bool acceptOpaque(const TextureTile& t, const LoadedTexture& lt) {
    if (t.fmt == TEX_FMT_RGBA && (t.siz == TEX_SIZ_16 || t.siz == TEX_SIZ_32)) {
        const u8* p = gfx_tex_normalize_source(lt.addr, lt.size_bytes);
        if (p == nullptr) {
            return false;
        }
        if (t.siz == TEX_SIZ_16) {
            for (u32 i = 0; i + 1 < lt.size_bytes; i += 2) {
                // The low bit of a 16-bit texel's second byte is its alpha, so one cleared bit is
                // enough to refuse the opaque image.
                if ((p[i + 1] & 1) == 0) {
                    return false;
                }
            }
        } else {
            for (u32 i = 0; i + 3 < lt.size_bytes; i += 4) {
                if (p[i + 3] != 255) {
                    return false;
                }
            }
        }
        return true;
    }
    if (t.fmt == TEX_FMT_CI && g_rdp.palette_fmt != 0) {
        const u8* p = gfx_tex_normalize_source(lt.addr, lt.size_bytes);
        if (p == nullptr) {
            return false;
        }
        // Only palette entries that some texel uses are tested; a transparent entry that no texel
        // names does not count against the replacement.
        bool used[256] = {};
        const bool four = t.siz == TEX_SIZ_4;
        for (u32 i = 0; i < lt.size_bytes; i++) {
            if (four) {
                used[p[i] >> 4] = used[p[i] & 15] = true;
            } else {
                used[p[i]] = true;
            }
        }
        const u32 base = four ? static_cast<u32>(t.palette) * 16 : 0;
        for (u32 e = 0; e < (four ? 16u : 256u); e++) {
            if (!used[e]) {
                continue;
            }
            const u16 v = g_rdp.palette[(base + e) & 255];
            const bool clear = g_rdp.palette_fmt == 0xC000 ? (v & 255) != 255 : (v & 1) == 0;
            if (clear) {
                return false;
            }
        }
    }
    // Intensity formats get here without a test, because uploadReplacement works out an alpha for
    // them from the brightness.
    return true;
}

// Prepares and uploads a replacement; false when the console texels are to be used.
bool uploadReplacement(int i, const TextureTile& t, const LoadedTexture& lt, int n, const u8* px, int w,
                       int h, int opaque) {
    if (px == nullptr || w <= 0 || h <= 0) {
        return false;
    }
    // An opaque image over a texture with holes would fill the holes in, so the console texels are
    // kept and the pack is told.
    if (opaque && !acceptOpaque(t, lt)) {
        if (s_refusedReplacementLogs++ < 32) {
            sysLogPrintf(LOG_INFO,
                         "D615: texpack texture %d is opaque but the original has transparency (fmt %u siz "
                         "%u); vanilla kept",
                         n, t.fmt, t.siz);
        }
        texpackMarkVanilla(n);
        return false;
    }
    const u32 maxSide = static_cast<u32>(max_tex_size_cached);
    u32 W = static_cast<u32>(w), H = static_cast<u32>(h);
    const u8* img = px;
    if (std::max(W, H) > maxSide && maxSide > 1) {
        // One factor for both sides keeps the shape: 4096 x 1024 with a maximum of 2048 becomes
        // 2048 x 512. Neither side goes below 2.
        const double f = static_cast<double>(maxSide) / std::max(W, H);
        const u32 nw = std::min(maxSide, std::max<u32>(2, static_cast<u32>(std::floor(f * W + 0.5))));
        const u32 nh = std::min(maxSide, std::max<u32>(2, static_cast<u32>(std::floor(f * H + 0.5))));
        // The scratch holds the half-way image, already narrow but still of full height, so it
        // needs nw x H texels. All the room is secured before either pass writes.
        if (tex_upload_buffer == nullptr || !growScratch(static_cast<size_t>(nw) * H * 4) ||
            static_cast<u64>(nw) * nh * 4 > tex_upload_buffer_size) {
            if (s_prepareFailLogs++ < 8) {
                sysLogPrintf(LOG_WARNING,
                             "D615: texpack image %dx%d could not be prepared (downscale OOM / GL max %d); "
                             "vanilla texture kept",
                             w, h, max_tex_size_cached);
            }
            return false;
        }
        lanczosAxis(px, texpack_ds_scratch, W, nw, H, 4, static_cast<size_t>(W) * 4, 4,
                    static_cast<size_t>(nw) * 4);
        // The second pass shrinks the height by swapping the strides: columns are now the lines,
        // with one row's bytes between samples.
        lanczosAxis(texpack_ds_scratch, tex_upload_buffer, H, nh, nw, static_cast<size_t>(nw) * 4, 4,
                    static_cast<size_t>(nw) * 4, 4);
        if (s_downscaleLogs++ < 8) {
            sysLogPrintf(LOG_INFO, "D625: texpack image %dx%d exceeds the GL max (%d); downscaled to %dx%d",
                         w, h, max_tex_size_cached, static_cast<int>(nw), static_cast<int>(nh));
        }
        W = nw, H = nh;
        img = tex_upload_buffer;
    }
    // Padding to the texture-memory area the tile reads.
    const u32 rw = (static_cast<u32>(t.lrs) - t.uls + 4) >> 2,
              rh = (static_cast<u32>(t.lrt) - t.ult + 4) >> 2;
    const u32 L = t.line_size_bytes;
    // Texels in one tile line. 16-bit and 32-bit share the default case, because a 32-bit row
    // spans two lines; the row count is halved below for the same reason.
    u32 lw = 0;
    switch (t.siz) {
    case TEX_SIZ_4:
        lw = L * 2;
        break;
    case TEX_SIZ_8:
        lw = L;
        break;
    default:
        lw = L / 2;
        break;
    }
    u32 lh = L ? lt.orig_size_bytes / L : 0;
    if (t.siz == TEX_SIZ_32) {
        lh /= 2;
    }
    bool padded = false;
    // Pads when the loaded area is larger than the visible part. Texture coordinates are relative
    // to the loaded area, so an image of the visible part alone would be stretched over all of it.
    if (rw && rh && lw >= rw && lh >= rh && (lw > rw || lh > rh)) {
        const double sx = static_cast<double>(W) / rw;
        // Padding needs one scale for both directions, so images more than 1 % off the visible
        // part's shape are left as they are.
        if (std::fabs(sx - static_cast<double>(H) / rh) <= 0.01 * sx) {
            // A 256 x 256 image for a visible 32 x 32 has a scale of 8, so a loaded area of 64 x
            // 32 makes it 512 x 256.
            const u32 pw = static_cast<u32>(std::floor(lw * sx + 0.5));
            const u32 ph = static_cast<u32>(std::floor(lh * static_cast<double>(H) / rh + 0.5));
            const u64 bytes = static_cast<u64>(pw) * ph * 4;
            if (std::max(pw, ph) <= maxSide && bytes <= tex_upload_buffer_size && pw >= W) {
                bool ok = true;
                // A downscaled image already sits in the conversion buffer, where the wider padded
                // rows would overwrite rows not yet read, so it moves to the scratch first.
                if (img == tex_upload_buffer) {
                    ok = growScratch(static_cast<size_t>(W) * H * 4);
                    if (ok) {
                        std::memcpy(texpack_ds_scratch, img, static_cast<size_t>(W) * H * 4);
                        img = texpack_ds_scratch;
                    }
                }
                if (ok) {
                    for (u32 y = 0; y < ph; y++) {
                        // Rows below the image repeat its last row and columns to the right its
                        // last texel, so that filtering at the border does not mix in a foreign
                        // colour.
                        const u8* srow = img + static_cast<size_t>(std::min(y, H - 1)) * W * 4;
                        u8* drow = tex_upload_buffer + static_cast<size_t>(y) * pw * 4;
                        std::memcpy(drow, srow, static_cast<size_t>(W) * 4);
                        for (u32 x = W; x < pw; x++) {
                            std::memcpy(drow + x * 4, srow + (W - 1) * 4, 4);
                        }
                    }
                    if (s_padLogs++ < 8) {
                        sysLogPrintf(
                            LOG_INFO,
                            "D638: texpack image %dx%d padded to %dx%d (visible %ux%u of a %ux%u TMEM tile)",
                            static_cast<int>(W), static_cast<int>(H), static_cast<int>(pw),
                            static_cast<int>(ph), rw, rh, lw, lh);
                    }
                    W = pw, H = ph;
                    padded = true;
                }
            }
        }
    }
    // The image is copied even when nothing was changed, because the step below writes alpha and
    // the pack's pixels are read-only.
    if (!padded && img != tex_upload_buffer) {
        if (static_cast<u64>(W) * H * 4 > tex_upload_buffer_size || std::max(W, H) > maxSide) {
            if (s_prepareFailLogs++ < 8) {
                sysLogPrintf(LOG_WARNING,
                             "D615: texpack image %dx%d could not be prepared (downscale OOM / GL max %d); "
                             "vanilla texture kept",
                             w, h, max_tex_size_cached);
            }
            return false;
        }
        std::memcpy(tex_upload_buffer, img, static_cast<size_t>(W) * H * 4);
    }
    const bool lumAlpha = opaque && (t.fmt == TEX_FMT_IA || t.fmt == TEX_FMT_I ||
                                     (t.fmt == TEX_FMT_CI && g_rdp.palette_fmt == 0));
    if (lumAlpha) {
        for (size_t k = 0; k < static_cast<size_t>(W) * H; k++) {
            u8* p = tex_upload_buffer + k * 4;
            // The weights add up to 256, so white gives 255 and black 0. It stands in for the
            // alpha that an intensity texture takes from its own values.
            p[3] = static_cast<u8>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
        }
    }
    gfx_rapi->upload_texture(tex_upload_buffer, W, H, true);
    s_import_up_w = W, s_import_up_h = H;
    s_stats.replacements++;
    if (s_bound[i] != nullptr) {
        // Records that the texture has generated levels, and sets the sampler to match, since the
        // entry was created with the tile's level-of-detail state.
        s_bound[i]->mipmaps = true;
        s_bound[i]->imported_mipmaps = true;
        gfx_rapi->set_sampler_parameters(i, false, 0, 0, true);
    }
    return true;
}

} // namespace

void gfx_textures_init(void) {
    gfx_texture_cache_clear();
    // The renderer's start-up may have settled the size already (and lowered it for tests).
    if (max_tex_size_cached <= 0) {
        const bool asks = gfx_rapi != nullptr && gfx_rapi->get_max_texture_size != nullptr;
        // 2048 is used when the backend cannot be asked. The lower bound of 1 keeps the buffer
        // size above zero.
        max_tex_size_cached = std::clamp(asks ? gfx_rapi->get_max_texture_size() : 2048, 1, kMaxTexSide);
    }
    max_tex_size_cached = std::min(max_tex_size_cached, kMaxTexSide);
    const size_t bytes = static_cast<size_t>(max_tex_size_cached) * max_tex_size_cached * 4;
    // Kept when the size is unchanged. At a maximum of 2048 it is 16 MiB, enough for one full
    // RGBA8 image of the largest size.
    if (tex_upload_buffer == nullptr || bytes != tex_upload_buffer_size) {
        free(tex_upload_buffer);
        tex_upload_buffer = static_cast<u8*>(malloc(bytes));
        tex_upload_buffer_size = tex_upload_buffer != nullptr ? bytes : 0;
    }
}

const u8* gfx_tex_normalize_source(u64 address, u32 extent) {
    const u8* p = static_cast<const u8*>(gfx_mem(address, extent));
    // Null is passed on when the extent is not readable, so callers must test for it. Console
    // addresses need no copy and are returned in place.
    if (p == nullptr || address < k4GiB) {
        return p;
    }
    // Program data: native words, kept word-swapped.
    const u32 size = (extent + 3) & ~3u;
    std::vector<u8>& copy = s_c_array_tex_norms[address];
    if (copy.size() < size) {
        // Growing replaces the copy's storage, so a pointer handed out earlier for the same
        // address ends here. A caller that needs two extents should ask once for the longer one.
        copy.assign(size, 0);
        std::memcpy(copy.data(), p, extent);
        // Reverses each 4-byte word: 33 22 11 00 in memory becomes 00 11 22 33.
        for (u32 i = 0; i < size; i += 4) {
            std::swap(copy[i], copy[i + 3]);
            std::swap(copy[i + 1], copy[i + 2]);
        }
    }
    return copy.data();
}

const u8* gfx_texfp_reswap(const u8* source, u32 stride, u32 rows, bool texel32) {
    // The result lives in one shared buffer and lasts until the next call, and the source must not
    // point into that buffer.
    s_reswap.assign(source, source + static_cast<size_t>(stride) * rows);
    // 32-bit texels swap 8-byte halves in groups of 16, all others 4-byte halves in groups of 8. A
    // rest shorter than a group stays as it is.
    const u32 group = texel32 ? 16 : 8, half = group / 2;
    for (u32 y = 1; y < rows; y += 2) {
        u8* r = s_reswap.data() + static_cast<size_t>(y) * stride;
        for (u32 x = 0; x + group <= stride; x += group) {
            u8 tmp[8];
            std::memcpy(tmp, r + x, half);
            std::memmove(r + x, r + x + half, half);
            std::memcpy(r + x + half, tmp, half);
        }
    }
    return s_reswap.data();
}

namespace {
// Time spent in one import, for the tick statistics; imports over 2 ms are big ones.
struct ImportTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Clears the last upload's size, so an import that uploads nothing is not reported with an
    // earlier texture's size.
    ImportTimer() { s_import_up_w = s_import_up_h = 0; }
    // Runs on every way out of import_texture, including cache hits and refusals made after the
    // timer starts.
    ~ImportTimer() {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        const u64 n = static_cast<u64>(std::max<long long>(ns.count(), 0));
        s_tick_texns += n;
        if (n > 2000000) {
            s_tick_bigimpN++;
            const u32 us = static_cast<u32>(std::min<u64>(n / 1000, 0xFFFFFFFFu));
            if (us > s_tick_bigimpMaxUs) {
                s_tick_bigimpMaxUs = us;
                s_tick_bigimpW = s_import_up_w;
                s_tick_bigimpH = s_import_up_h;
            }
        }
    }
};
} // namespace

void import_texture(int i, int tile) {
    i &= 1;
    tile &= 7;
    // Must come before the slot and cache are looked at, as a clear drops every entry and both
    // bindings.
    gfx_texture_cache_apply_pending();
    if (!ensureBuffer()) {
        return;
    }
    s_stats.imports++;
    s_tick_texloads++;
    gfx_charge_work(GFX_BIND_WORK);
    const ImportTimer timer;
    const u32 td = gfx_texdiag();
    const TextureTile& t = g_rdp.texture_tile[tile];
    // The plan divides by the line, so such a tile is turned away here and the unit keeps what it
    // had.
    if (t.line_size_bytes == 0) {
        if (s_zeroLineLogged++ < 8) {
            sysLogPrintf(LOG_NOTE,
                         "D463: texrect on zero-line tile -- import skipped (tile=%d fmt=%u siz=%u tmem=%u)",
                         tile, t.fmt, t.siz, t.tmem);
        }
        return;
    }
    LoadedTexture& lt = g_rdp.loaded_texture[t.tmem % GFX_TMEM_WORDS];
    // Nothing was recorded for this slot, so it is filled from the current image address as if the
    // tile's rows lay there without gaps. The record stays in g_rdp for later imports.
    if (lt.addr == 0) {
        u64 size = static_cast<u64>(t.line_size_bytes) * t.height;
        if (t.siz == TEX_SIZ_32) {
            size *= 2;
        }
        lt.addr = g_rdp.texture_to_load.addr;
        lt.line_size_bytes = lt.full_image_line_size_bytes = t.line_size_bytes;
        lt.orig_size_bytes = lt.full_size_bytes = lt.size_bytes =
            static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu));
    }
    // Has to run before the view, the key and the plan are made, since all three use the size it
    // may change.
    baseClip(tile, t, lt, td);
    texpackBeginImport(asPtr(lt.addr));
    if (td & TEXDIAG_CENSUS) {
        gfx_texdiag_census(texpackCurrentTexNum());
    }

    // The bytes the conversion will read, checked before anything is bound.
    const bool windowed = lt.full_image_line_size_bytes != lt.line_size_bytes;
    Src s{nullptr,
          lt.size_bytes,
          lt.full_size_bytes,
          lt.line_size_bytes,
          lt.full_image_line_size_bytes,
          lt.raw_tex_metadata};
    static int s_pitchFix = -1;
    // Read from the environment once; only a value that starts with 0 switches the gathering of
    // rows off.
    if (s_pitchFix < 0) {
        const char* v = getenv("QF_TEXPITCH");
        s_pitchFix = (v != nullptr && v[0] == '0') ? 0 : 1;
    }
    // The tile is a window in a wider image, with more than one row. Its rows will be gathered
    // into one block, as most decoders read straight on and would run into the neighbouring
    // texels.
    const bool compact = s_pitchFix && windowed && s.line != 0 && s.line < s.pitch && s.line < s.size;
    DecodePlan plan{};
    Src planned = s;
    if (compact) {
        // Planned as if already gathered, so the plan describes the block that the decoder will
        // see and not the gaps in the source.
        planned.pitch = planned.line;
    }
    if (!planDecode(tile, t, planned, &plan)) {
        return;
    }
    u64 extent = std::max(lt.full_size_bytes, lt.size_bytes);
    if (compact) {
        const u32 rows = s.size / s.line;
        // The last row counts only up to its line: 32 rows of 64 bytes at a pitch of 128 reach 31
        // x 128 + 64 = 4032 bytes.
        extent = std::max<u64>(extent, rows ? static_cast<u64>(rows - 1) * s.pitch + s.line : 0);
    } else {
        extent = std::max<u64>(extent, plan.need);
    }
    if (extent > 0xFFFFFFFFull || gfx_mem(lt.addr, extent) == nullptr) {
        refuse(REFUSE_SOURCE, "texels outside readable memory", tile, static_cast<u32>(lt.addr),
               static_cast<u32>(extent));
        return;
    }

    // Cache key.
    TextureCacheKey key{};
    key.texture_addr = lt.addr;
    key.fmt = t.fmt, key.siz = t.siz, key.palette_index = t.palette, key.size_bytes = lt.size_bytes;
    if (t.fmt == TEX_FMT_CI) {
        key.palette_addrs[0] = g_rdp.palette_addrs[0];
        key.palette_addrs[1] = g_rdp.palette_addrs[1];
        // A 4-bit tile hashes only its own 16 entries, so a change in another bank does not cause
        // a needless new import.
        if (t.siz == TEX_SIZ_4) {
            u8 bank[32];
            std::memcpy(bank,
                        reinterpret_cast<const u8*>(g_rdp.palette) + (static_cast<u32>(t.palette) * 32) % 512,
                        32);
            key.palette_hash = fnv1a(bank, 32);
        } else {
            key.palette_hash = g_rdp.palette_hash;
        }
    }
    bool swapOdd = false;
    // Host images loaded with dxt0 set have the 4-byte halves of their odd rows exchanged. The key
    // is changed as well, so the swapped and the plain reading of the same bytes do not share an
    // entry.
    if (lt.dxt0 && t.siz != TEX_SIZ_32 && !inConsoleWindows(lt.addr) && t.line_size_bytes % 8 == 0 &&
        t.line_size_bytes < lt.size_bytes) {
        swapOdd = true;
        key.palette_hash ^= 0xD75D75D7u;
    }
    // The same address holds new texels every frame, so a hash of the contents goes into the key;
    // the address alone would return an old picture.
    if (inVertexMemory(lt.addr)) {
        const u8* p = static_cast<const u8*>(gfx_mem(lt.addr, lt.size_bytes));
        u32 h = p != nullptr ? fnv1a(p, lt.size_bytes) : kFnvBasis;
        key.palette_hash = h == 0 ? 1 : h;
        if (p != nullptr) {
            s_tick_dynbytes += lt.size_bytes;
            gfx_charge_work(lt.size_bytes);
        }
    }
    const int n = texpackCurrentTexNum();
    uint32_t srcTag = 0;
    const bool byNumber = n >= 0 && texpackLookup(n, &srcTag) != 0;
    // A texture the pack covers is keyed by its number and source tag instead of its palette, so
    // another source for the same number gets an entry of its own.
    if (byNumber) {
        key.palette_hash = (static_cast<u32>(n) | 0x5EA70000u) ^ (srcTag * 0x9E3779B1u);
    }
    ConLodPlan lod{};
    const int reason = g_con_lod ? planConLod(tile, lt, &lod) : -1;
    // Mixes the chain's depth into the key, so the same base with and without authored levels
    // stays apart.
    if (reason == 0) {
        key.palette_hash ^= static_cast<u32>(lod.n - 1) - 0x5F83F2FFu;
    }

    // Lookup.
    auto found = gfx_texture_cache.map.find(key);
    if (found != gfx_texture_cache.map.end()) {
        TextureCacheValue& v = found->second;
        gfx_rapi->select_texture(i, v.texture_id, v.linear_filter);
        bind(i, &v);
        // Moves the entry to the young end of the age list. splice relinks the node without
        // copying, so the stored iterator stays valid.
        gfx_texture_cache.lru.splice(gfx_texture_cache.lru.end(), gfx_texture_cache.lru, v.lru_location);
        return;
    }
    // Insertion.
    s_tick_texmiss++;
    gfx_charge_work(GFX_IMPORT_WORK + extent);
    // Makes room before the insertion. The oldest entry may still be bound to the other unit, in
    // which case dropEntry unbinds it and flags that unit.
    if (gfx_texture_cache.map.size() >= GFX_TEXTURE_CACHE_MAX) {
        const TextureCacheKey* oldest = gfx_texture_cache.lru.front();
        dropEntry(gfx_texture_cache.map.find(*oldest));
    }
    u32 id;
    if (!gfx_texture_cache.free_texture_ids.empty()) {
        id = gfx_texture_cache.free_texture_ids.back();
        gfx_texture_cache.free_texture_ids.pop_back();
    } else {
        id = gfx_rapi->new_texture();
    }
    auto [it, inserted] = gfx_texture_cache.map.emplace(key, TextureCacheValue{});
    (void)inserted;
    TextureCacheValue& v = it->second;
    v.texture_id = id;
    v.addr = lt.addr;
    v.size_bytes = lt.size_bytes;
    // These values repeat the sampler call below (no filter, both modes 0), so that a later
    // comparison finds what was really set.
    v.cms = v.cmt = 0;
    v.linear_filter = false;
    v.mipmaps = g_rdp.tex_lod;
    v.imported_mipmaps = false;
    v.sampler_generation = 0;
    // Must point at the key inside the map and not at the local one, which ends with this call.
    v.lru_location = gfx_texture_cache.lru.insert(gfx_texture_cache.lru.end(), &it->first);
    gfx_rapi->select_texture(i, id, false);
    gfx_rapi->set_sampler_parameters(i, false, 0, 0, g_rdp.tex_lod);
    bind(i, &v);

    if (reason == 0) {
        s_stats.conlod_auth++;
    } else if (reason > 0) {
        s_stats.conlod_fb[reason]++;
        if ((s_conlod_logged & (1u << reason)) == 0) {
            s_conlod_logged |= 1u << reason;
            sysLogPrintf(LOG_NOTE, "ConLod: first fallback for reason '%s' (tile=%d fmt=%u siz=%u addr=%p)",
                         s_conlod_reason[reason], tile, t.fmt, t.siz, asPtr(lt.addr));
        }
    }

    // Replacement image.
    {
        int w = 0, h = 0, opaque = 0;
        const u8* px = nullptr;
        // An image by number goes first; fingerprints cost a hash of the texels and are tried only
        // when the pack has some.
        if (n != -1 && byNumber) {
            uint32_t tag = 0;
            px = texpackReplacement(n, &w, &h, &opaque, &tag);
        } else if (texpackFpCount() > 0) {
            px = fingerprintReplacement(t, lt, n, td, &w, &h, &opaque);
        }
        if (px != nullptr && uploadReplacement(i, t, lt, n, px, w, h, opaque)) {
            return;
        }
    }

    // Console texels.
    const u8* base = gfx_tex_normalize_source(lt.addr, static_cast<u32>(extent));
    if (base == nullptr) {
        return;
    }
    s.p = base;
    std::vector<u8> compacted, swapped;
    if (compact) {
        const u32 rows = s.size / s.line;
        compacted.resize(static_cast<size_t>(rows) * s.line);
        for (u32 r = 0; r < rows; r++) {
            std::memcpy(compacted.data() + static_cast<size_t>(r) * s.line,
                        s.p + static_cast<size_t>(r) * s.pitch, s.line);
        }
        s.p = compacted.data();
        s.pitch = s.line;
        // Rows are whole now, so a partial last row is dropped from the size and the plan is made
        // again from what was gathered.
        s.size = s.full = static_cast<u32>(compacted.size());
        // The compacted rows are what the plan may read.
        if (!planDecode(tile, t, s, &plan)) {
            return;
        }
    }
    if (swapOdd) {
        // Works on a copy, since the source may be live memory or a shared one that must keep its
        // order.
        swapped.assign(s.p, s.p + s.size);
        const u32 L = t.line_size_bytes;
        for (u32 row = 1; static_cast<u64>(row) * L < s.size; row += 2) {
            u8* r = swapped.data() + static_cast<size_t>(row) * L;
            const u32 len = std::min(L, s.size - row * L);
            // Exchanges bytes 0-3 and 4-7 of every 8 bytes in odd rows, which undoes the order
            // described at the key.
            for (u32 x = 0; x + 8 <= len; x += 8) {
                u8 tmp[4];
                std::memcpy(tmp, r + x, 4);
                std::memcpy(r + x, r + x + 4, 4);
                std::memcpy(r + x + 4, tmp, 4);
            }
        }
        s.p = swapped.data();
    }
    if (td & TEXDIAG_VANILLA) {
        gfx_texdiag_vanilla(
            {tile, &t, &lt, plan.eff_fmt, plan.eff_siz, plan.w, plan.h, swapOdd, base, s.p, plan.need});
    }
    if (reason == 0) {
        s_lod_up_level = 0;
        s_lod_up_max = lod.n - 1;
        s_lod_up_w = lod.w[0], s_lod_up_h = lod.h[0];
        s_lod_up_bad = false;
        decode(t, s, plan, false);
        for (int k = 1; k < lod.n && !s_lod_up_bad; k++) {
            const TextureTile& tk = g_rdp.texture_tile[lod.tile[k]];
            const u32 bytes = tk.height * tk.line_size_bytes;
            const u8* lp = gfx_tex_normalize_source(lt.addr + lod.off[k], bytes);
            if (lp == nullptr) {
                s_lod_up_bad = true;
                break;
            }
            Src ls{lp, bytes, bytes, tk.line_size_bytes, tk.line_size_bytes, lt.raw_tex_metadata};
            DecodePlan lplan{};
            // Every level has to use the base's decoder, otherwise the levels of one texture would
            // differ in their format.
            if (!planDecode(lod.tile[k], tk, ls, &lplan) || lplan.dec != plan.dec) {
                s_lod_up_bad = true;
                break;
            }
            s_lod_up_level = k;
            s_lod_up_w = lod.w[k], s_lod_up_h = lod.h[k];
            decode(tk, ls, lplan, false);
        }
        // Back to ordinary uploads before the fallback below, which would otherwise be treated as
        // another level.
        s_lod_up_level = -1;
        if (s_lod_up_bad) {
            s_stats.conlod_auth--;
            s_stats.conlod_fb[8]++;
            // The buffer holds a later level by now, so the base is converted afresh and the
            // backend makes the smaller levels when level-of-detail is on. The counters move from
            // accepted to reason 8.
            decode(t, s, plan, g_rdp.tex_lod);
        } else {
            v.imported_mipmaps = true;
        }
    } else {
        decode(t, s, plan, g_rdp.tex_lod);
    }
}

TextureCacheValue* gfx_texture_bound(int i) {
    TextureCacheValue* v = s_bound[i & 1];
    // Callers get a valid entry even for an empty unit, so they need no null test.
    return v != nullptr ? v : &s_blank;
}

void gfx_texture_cache_clear(void) {
    gfx_conlod_summary("cache clear");
    // Triangles still queued refer to the bound textures, so they are drawn before the entries go.
    // At start-up there may be no backend to draw with.
    if (gfx_rapi != nullptr) {
        gfx_flush();
    }
    for (auto it = gfx_texture_cache.map.begin(); it != gfx_texture_cache.map.end();) {
        it = dropEntry(it);
    }
    for (int i = 0; i < 2; i++) {
        s_bound[i] = nullptr;
        rendering_state.textures[i] = nullptr;
        g_rdp.textures_changed[i] = true;
    }
}

void gfx_texture_cache_delete(u64 addr) {
    gfx_flush();
    for (auto it = gfx_texture_cache.map.begin(); it != gfx_texture_cache.map.end();) {
        // Compares the start address only and drops every entry made from it, whatever its format,
        // palette or size.
        it = it->first.texture_addr == addr ? dropEntry(it) : std::next(it);
    }
}

void gfx_texture_cache_delete_range(u64 start, u64 end) {
    gfx_flush();
    for (auto it = gfx_texture_cache.map.begin(); it != gfx_texture_cache.map.end();) {
        const u64 a = it->first.texture_addr;
        // The end is not included, and the start address alone decides: a texture that begins
        // before the range and reaches into it stays.
        it = (a >= start && a < end) ? dropEntry(it) : std::next(it);
    }
}

int gfx_texture_cache_count(void) {
    return static_cast<int>(gfx_texture_cache.map.size());
}

void gfx_texture_cache_request_clear(void) {
    // Only sets the flag and touches no cache state, so the dropping is left to the thread that
    // imports.
    s_clearRequested.store(true, std::memory_order_release);
}

void gfx_texture_cache_apply_pending(void) {
    // The flag is taken and lowered in one step, before the clearing, so a request that arrives
    // meanwhile is kept for the next call.
    if (s_clearRequested.exchange(false, std::memory_order_acq_rel)) {
        gfx_texture_cache_clear();
    }
}

void reset_texture_state(void) {
    // Comes first because it draws the queued triangles, which still need the loaded program that
    // is dropped next.
    gfx_texture_cache_clear();
    if (gfx_rapi->unload_shader != nullptr) {
        gfx_rapi->unload_shader(rendering_state.shader_program);
    }
    rendering_state.shader_program = nullptr;
    if (gfx_rapi->clear_shaders != nullptr) {
        gfx_rapi->clear_shaders();
    }
    gfx_cc_pool_clear(); // its combiners point at the programs just dropped
    gfx_shader_prewarm_request();
}

void gfx_set_texture_filter(FilteringMode mode) {
    // The reset goes first so that the queued triangles are drawn under the old mode; textures and
    // programs are then built again under the new one.
    reset_texture_state();
    if (gfx_rapi->set_texture_filter != nullptr) {
        gfx_rapi->set_texture_filter(mode);
    }
}

void gfx_set_mipmap_filter(MipmapFilteringMode mode) {
    reset_texture_state();
    if (gfx_rapi->set_mipmap_filter != nullptr) {
        gfx_rapi->set_mipmap_filter(mode);
    }
}

void gfx_set_texture_filters(FilteringMode mode, MipmapFilteringMode mip) {
    // One reset serves both changes, where calling the two single setters would empty the caches
    // twice.
    reset_texture_state();
    if (gfx_rapi->set_texture_filter != nullptr) {
        gfx_rapi->set_texture_filter(mode);
    }
    if (gfx_rapi->set_mipmap_filter != nullptr) {
        gfx_rapi->set_mipmap_filter(mip);
    }
}

void gfx_set_anisotropy_level(int level) {
    gfx_flush();
    // Every entry's sampler is set again on its next use.
    for (auto& [k, v] : gfx_texture_cache.map) {
        v.sampler_generation = 1;
    }
    int max = gfx_rapi->get_max_anisotropy_level != nullptr ? gfx_rapi->get_max_anisotropy_level() : 1;
    max = std::max(max, 1);
    if (gfx_rapi->set_anisotropy_level != nullptr) {
        // Held between 1 and the backend's maximum: 16 with a maximum of 8 becomes 8, and 0
        // becomes 1.
        gfx_rapi->set_anisotropy_level(std::min(std::max(level, 1), max));
    }
}

const GfxTextureStats& gfx_texture_stats(void) {
    return s_stats;
}

void gfx_texfp_counts_take(u32 out[6]) {
    GfxTextureStats& t = s_stats;
    // This order is what the caller finds in out. Each counter is zeroed once read, so every call
    // reports only what came since the last.
    u32* f[6] = {&t.texfp_lookups, &t.texfp_hits, &t.texfp_i8,
                 &t.texfp_i8_hits, &t.texfp_ci,   &t.texfp_ci_hits};
    for (int i = 0; i < 6; i++) {
        out[i] = *f[i];
        *f[i] = 0;
    }
}

u32 gfx_texture_import_count(void) {
    return s_stats.imports;
}

const char* gfx_conlod_reason_name(int reason) {
    // planConLod's -1 and other values outside the table give "?" instead of a read past it.
    return reason >= 0 && reason <= 10 ? s_conlod_reason[reason] : "?";
}
