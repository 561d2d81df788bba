// Texture command expansion and the tile-state cache.
#include "game/tex/texgdl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"
#include "game/stage/lights.h"
#include "game/stage/lvdebug.h"
#include "game/stage/water.h"

// Expands a display list in one pass, turning its 0xC0 texture commands into load, tile, palette
// and sync commands. texLoadFromGdl builds the replacement for one source command in a stage
// buffer, checks that it fits and copies it to the output. The type handlers and the emitters
// under them append at a pointer and return it advanced. Tile and palette emitters first ask the
// cache in these globals whether a setting changed, so the cache must be emptied before a new list
// starts.
TexTileState g_TexTileStates[8];
TexTileSize g_TexTileSizes[8];
s32 g_TexLutMode = -1;
s32 g_TexDetailEditTexnum = -1;

namespace {

// One-shot limit: texLoadFromGdl takes it and clears it at once, even for a list too short to
// expand, so it can't bound a later one.
Gfx_le* s_roomEnd = nullptr;
bool s_ranOut = false; // the last expansion stopped for want of room

constexpr u32 kPipeSync = 0xE7000000;
constexpr u32 kLoadSync = 0xE6000000;
constexpr u32 kTileSync = 0xE8000000;
constexpr s32 kDetailRecords = 3000;

Gfx_le* emit(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

u32 op(const Gfx_le& g) {
    return static_cast<u32>(g.w0 >> 24) & 0xFF;
}

// Tile corners are in quarter texels, so 2 moves the tile by half a texel. Textures with explicit
// levels stay at 0 whatever the command asks.
s32 origin(const tex* t, s32 offset) {
    return (offset == 2 && !t->hasExplicitLods) ? 2 : 0;
}

Gfx_le* lutCmd(Gfx_le* g, const tex* t) {
    const s32 mode = t->lutmodeindex << 14;
    if (texSetLutMode(mode)) {
        g = emit(g, 0xBA000E02, static_cast<u32>(mode));
    }
    return g;
}

// Drops tiles outside 0 to 7, which a run of levels can reach: firsttile 1 with 8 levels asks for
// tile 8. The check must come before the cache, which masks the number with 7 and would overwrite
// tile 0's record.
Gfx_le* tileDesc(Gfx_le* g, s32 tile, s32 fmt, s32 siz, s32 line, s32 tmem, s32 cms, s32 cmt, s32 masks,
                 s32 maskt, s32 shifts, s32 shiftt) {
    if (tile < 0 || tile > 7) {
        return g;
    }
    if (texTrySetTileState(tile, fmt, siz, line, tmem, cms, cmt, masks, maskt, shifts, shiftt)) {
        const u32 w0 = 0xF5000000u | (fmt & 7) << 21 | (siz & 3) << 19 | (line & 0x1FF) << 9 | (tmem & 0x1FF);
        const u32 w1 = static_cast<u32>(tile) << 24 | (cmt & 3) << 18 | (maskt & 0xF) << 14 |
                       (shiftt & 0xF) << 10 | (cms & 3) << 8 | (masks & 0xF) << 4 | (shifts & 0xF);
        g = emit(g, w0, w1);
    }
    return g;
}

Gfx_le* tileSize(Gfx_le* g, s32 tile, s32 uls, s32 ult, s32 lrs, s32 lrt) {
    if (tile < 0 || tile > 7) {
        return g;
    }
    if (texTrySetTileSize(tile, uls, ult, lrs, lrt)) {
        g = emit(g, 0xF2000000u | (uls & 0xFFF) << 12 | (ult & 0xFFF),
                 static_cast<u32>(tile) << 24 | (lrs & 0xFFF) << 12 | (lrt & 0xFFF));
    }
    return g;
}

// Loads the levels as one block through tile 7, then the palette if there is one. The order is
// fixed, since a load uses the image and tile set before it. The address counts 8-byte words.
Gfx_le* loadToTmem(Gfx_le* g, tex* t, s32 address, s32 step) {
    s32 loadsize = 0;
    s32 count = 0;
    texGetDepthAndSize(t, &loadsize, &count);
    g = emit(g, 0xFD000000u | (t->gbiformat & 7) << 21 | loadsize << 19,
             reinterpret_cast<uintptr_t>(t->data));
    if (texTrySetTileState(7, t->gbiformat, loadsize, 0, address, 0, 0, 0, 0, 0, 0)) {
        g = emit(g, 0xF5000000u | (t->gbiformat & 7) << 21 | loadsize << 19 | (address & 0x1FF), 0x07000000);
    }
    g = emit(g, kLoadSync, 0);
    const s32 texels = count < 2048 ? count : 2048;
    g = emit(g, 0xF3000000, 0x07000000u | ((texels - 1) & 0xFFF) << 12 | (step & 0xFFF));
    g = emit(g, kPipeSync, 0);
    // The palette lies right after the texels, count units past the image address. The image
    // command's zero width field means one texel per row, so column s and row tt add up to that
    // distance. Coordinates stop at 1023, hence the split: with n 255 and count 1200, tt is 768, s
    // is 432 and the last column is 687. With count 512, tt stays 0 and the last column is 767.
    if (t->lutmodeindex != 0) {
        const s32 n = t->unk0a;
        const s32 tt = (1023 - n < count) ? 1023 - n : 0;
        const s32 s = count - tt;
        if (texTrySetTileState(7, 0, 0, 1, 256, 0, 0, 0, 0, 0, 0)) {
            g = emit(g, 0xF5000300, 0x07000000);
        }
        g = emit(g, kLoadSync, 0);
        g = emit(g, 0xF0000000u | ((s << 2) & 0xFFF) << 12 | ((tt << 2) & 0xFFF),
                 0x07000000u | (((s + n) << 2) & 0xFFF) << 12 | ((tt << 2) & 0xFFF));
        g = emit(g, kPipeSync, 0);
    }
    return g;
}

// Command fields.
s32 cmdSMode(const Gfx_le* c) {
    return static_cast<s32>(c->w0 >> 22) & 3;
}
s32 cmdTMode(const Gfx_le* c) {
    return static_cast<s32>(c->w0 >> 20) & 3;
}
s32 cmdOffset(const Gfx_le* c) {
    return static_cast<s32>(c->w0 >> 18) & 3;
}
s32 cmdSShift(const Gfx_le* c) {
    return static_cast<s32>(c->w0 >> 14) & 0xF;
}
s32 cmdTShift(const Gfx_le* c) {
    return static_cast<s32>(c->w0 >> 10) & 0xF;
}
s32 cmdType(const Gfx_le* c) {
    return static_cast<s32>(c->w0) & 7;
}
// The second word packs three values: 0x0A12C05E gives texture 0x05E, second texture 0x12C and
// minimum 0x0A.
s32 cmdTexnum(const Gfx_le* c) {
    return static_cast<s32>(c->w1) & 0xFFF;
}
s32 cmdSecond(const Gfx_le* c) {
    return static_cast<s32>(c->w1 >> 12) & 0xFFF;
}
s32 cmdMinimum(const Gfx_le* c) {
    return static_cast<s32>(c->w1 >> 24) & 0xFF;
}

Gfx_le* type0Sequence(Gfx_le* g, const Gfx_le* cmd, tex* t, s32 sshift, s32 tshift, s32 minimum) {
    g = texWriteLoadToTmemAddr(g, t, 0);
    g = texWriteTileFromDefinition(g, t, cmdOffset(cmd), sshift, tshift, minimum);
    g = texWriteTileLods(g, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 1, 0);
    // A single-level texture gets the same description in tiles 1 and 2, so the tile after the
    // first is set as well.
    if (t->maxlod == 1) {
        g = texWriteTileLods(g, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 2, 0);
    }
    return g;
}

u8* detailTable() {
    return reinterpret_cast<u8*>(D_800483C8);
}

} // namespace

// Clearing inuse is enough, because the compare functions test it before the old fields. No mode
// built by lutCmd equals -1, so the next palette mode is written out.
void sub_GAME_7F0CC4C8(void) {
    for (s32 i = 0; i < 8; i++) {
        g_TexTileStates[i].inuse = 0;
        g_TexTileSizes[i].inuse = 0;
    }
    g_TexLutMode = -1;
}

// A result of 1 means the new state is already recorded, so the caller must emit the command or
// the cache no longer matches the list.
s32 texTrySetTileState(s32 tile, s32 fmt, s32 siz, s32 line, s32 tmem, s32 cms, s32 cmt, s32 masks, s32 maskt,
                       s32 shifts, s32 shiftt) {
    TexTileState& s = g_TexTileStates[tile & 7];
    // The record holds s32 fields alone, without padding, which is what makes the byte comparison
    // valid.
    const TexTileState want = {1, fmt, siz, line, tmem, cms, cmt, masks, maskt, shifts, shiftt};
    if (s.inuse && memcmp(&s, &want, sizeof want) == 0) {
        return 0;
    }
    s = want;
    return 1;
}

s32 texTrySetTileSize(s32 tile, s32 uls, s32 ult, s32 lrs, s32 lrt) {
    TexTileSize& s = g_TexTileSizes[tile & 7];
    const TexTileSize want = {1, uls, ult, lrs, lrt};
    if (s.inuse && memcmp(&s, &want, sizeof want) == 0) {
        return 0;
    }
    s = want;
    return 1;
}

s32 texSetLutMode(s32 mode) {
    if (g_TexLutMode == mode) {
        return 0;
    }
    g_TexLutMode = mode;
    return 1;
}

s32 texModeToGbiMode(s32 mode) {
    return mode == 1 ? 2 : mode == 2 ? 1 : 0;
}

namespace {

// Without explicit levels, sizes halve and round up, so 33 gives 17, 9, 5 and a positive size
// never reaches 0. With them, sizes come from the cache entry for this number, where slot 0 is
// level 1; a missing entry or a level above 7 gives 1.
s32 sizeAtLod(tex* t, s32 lod, bool width) {
    const s32 base = width ? t->width : t->height;
    if (lod <= 0) {
        return base;
    }
    if (t->hasExplicitLods) {
        for (s32 i = 0; i < g_TexCacheCount && i < TEX_CACHE_ITEMS; i++) {
            if (g_TexCacheItems[i].texturenum == static_cast<s16>(texNumber(t))) {
                if (lod > 7) {
                    return 1;
                }
                return width ? g_TexCacheItems[i].widths[lod - 1] : g_TexCacheItems[i].heights[lod - 1];
            }
        }
        return 1;
    }
    s32 v = base;
    for (s32 i = 0; i < lod; i++) {
        v = (v + 1) / 2;
    }
    return v;
}

} // namespace

s32 texGetWidthAtLod(tex* t, s32 lod) {
    return sizeAtLod(t, lod, true);
}

s32 texGetHeightAtLod(tex* t, s32 lod) {
    return sizeAtLod(t, lod, false);
}

// Rows round up to whole words: 33 texels of 8 bits take 5. 32-bit texels count four to a word
// like 16-bit ones, because texture memory splits them across its two halves.
s32 texGetLineSizeInBytes(tex* t, s32 lod) {
    const s32 w = texGetWidthAtLod(t, lod);
    switch (t->depth) {
    case 3:
    case 2:
        return (w + 3) / 4;
    case 1:
        return (w + 7) / 8;
    default:
        return (w + 15) / 16;
    }
}

s32 texGetSizeInBytes(tex* t, s32 lod) {
    return texGetHeightAtLod(t, lod) * texGetLineSizeInBytes(t, lod);
}

// Loads move 16-bit units whatever the texel size, except at depth 3, and four units make one
// word. A 32 by 32 texture at 16 bits gives 8 words times 32 rows times 4, or 1024. A level count
// below 1 still counts one level.
void texGetDepthAndSize(tex* t, s32* loadsize, s32* count) {
    *loadsize = t->depth == 3 ? 3 : 2;
    const s32 levels = t->maxlod < 1 ? 1 : t->maxlod;
    s32 sum = 0;
    for (s32 l = 0; l < levels; l++) {
        sum += texGetSizeInBytes(t, l) * 4;
    }
    *count = sum;
}

// The mask is the number of bits needed for d - 1: 32 gives 5 and 33 gives 6. Sizes below 2 give
// 0, which means no masking, and 300 is capped at 8.
s32 texDimensionToMask(s32 d) {
    if (d < 2) {
        return 0;
    }
    s32 bits = 0;
    for (u32 v = static_cast<u32>(d - 1); v; v >>= 1) {
        bits++;
    }
    return bits > 8 ? 8 : bits;
}

s32 sub_GAME_7F0CCB38(tex* t) {
    const s32 line = texGetLineSizeInBytes(t, 0);
    if (line <= 0) {
        return 0;
    }
    const s32 dividend = t->depth == 3 ? 1024 : 2048;
    return ((dividend + line - 1) / line) & 0xFFF;
}

// The field in bits 11 to 13 holds the highest level index, so three levels are stored as 2. With
// flag 0 the remembered command, already in the output, is changed in place. With the flag set,
// earlier triangles may depend on it, so a changed copy is appended, or nothing if the value is
// the same.
Gfx_le* texWriteTextureCmd(Gfx_le* gdl, Gfx_le* remembered, tex* t, s32 flag) {
    const u32 levels = t->maxlod > 0 ? static_cast<u32>(t->maxlod - 1) : 0;
    if (!flag) {
        // Without a texture-enable command seen in this pass there is nothing to rewrite.
        if (remembered) {
            remembered->w0 = (remembered->w0 & ~u64{0x3800}) | (levels & 7) << 11;
        }
        return gdl;
    }
    if (remembered) {
        const u64 w0 = ((remembered->w0 & 0xFFFFFFFFu) & ~u64{0x3800}) | (levels & 7) << 11;
        if (w0 != remembered->w0) {
            gdl = emit(gdl, static_cast<u32>(w0), remembered->w1);
        }
        return gdl;
    }
    return emit(gdl, 0xBB000001u | (levels & 7) << 11, 0xFFFFFFFFu);
}

Gfx_le* texWriteLoadToTmemAddr(Gfx_le* gdl, tex* t, s32 address) {
    return loadToTmem(gdl, t, address, 0);
}

Gfx_le* texWriteLoadToTmemZero(Gfx_le* gdl, tex* t) {
    return loadToTmem(gdl, t, 0, sub_GAME_7F0CCB38(t));
}

// Describes levels in the order they were loaded, moving address on by height times line: 32 by 32
// at 16 bits moves it by 256 words. The level is also the coordinate shift, which halves
// coordinates once more for each smaller level.
Gfx_le* texWriteTileLods(Gfx_le* gdl, tex* t, s32 smode, s32 tmode, s32 offset, s32 firsttile, s32 address) {
    const s32 o = origin(t, offset);
    for (s32 level = 0; level < t->maxlod; level++) {
        const s32 w = texGetWidthAtLod(t, level);
        const s32 h = texGetHeightAtLod(t, level);
        const s32 line = texGetLineSizeInBytes(t, level);
        gdl = lutCmd(gdl, t);
        gdl = tileDesc(gdl, firsttile + level, t->gbiformat, t->depth, line, address, texModeToGbiMode(smode),
                       texModeToGbiMode(tmode), texDimensionToMask(w), texDimensionToMask(h), level, level);
        gdl = tileSize(gdl, firsttile + level, o, o, o + w * 4 - 4, o + h * 4 - 4);
        address += h * line;
    }
    return gdl;
}

Gfx_le* texWriteTile(Gfx_le* gdl, tex* t, s32 smode, s32 tmode, s32 offset, s32 tile) {
    const s32 o = origin(t, offset);
    gdl = lutCmd(gdl, t);
    gdl =
        tileDesc(gdl, tile, t->gbiformat, t->depth, texGetLineSizeInBytes(t, 0), 0, texModeToGbiMode(smode),
                 texModeToGbiMode(tmode), texDimensionToMask(t->width), texDimensionToMask(t->height), 0, 0);
    return tileSize(gdl, tile, o, o, o + t->width * 4 - 4, o + t->height * 4 - 4);
}

Gfx_le* texWriteTileFromDefinition(Gfx_le* gdl, tex* t, s32 offset, s32 sshift, s32 tshift, s32 minimum) {
    // A number outside the table in use reads as a row of zero nibbles.
    image_entry row = {0, 0};
    if (g_Textures && texNumber(t) < g_TexturesCount) {
        row = g_Textures[texNumber(t)];
    }
    const s32 line = texGetLineSizeInBytes(t, 0);
    const s32 o = origin(t, offset);
    gdl = emit(gdl, 0xFA000000u | (minimum & 0xFF) << 8, 0xFFFFFFFFu);
    gdl = lutCmd(gdl, t);
    gdl = tileDesc(gdl, 0, t->gbiformat, t->depth, line,
                   static_cast<s32>(imageEntryFlag(row, 3)) + line * static_cast<s32>(imageEntryFlag(row, 4)),
                   0, 0, texDimensionToMask(t->width) - static_cast<s32>(imageEntryFlag(row, 5)),
                   texDimensionToMask(t->height) - static_cast<s32>(imageEntryFlag(row, 6)), sshift, tshift);
    return tileSize(gdl, 0, o, o, t->width * 4 - 4 + o, t->height * 4 - 4 + o);
}

Gfx_le* texHandleType0(Gfx_le* gdl, const Gfx_le* cmd, tex* t) {
    return type0Sequence(gdl, cmd, t, cmdSShift(cmd), cmdTShift(cmd), cmdMinimum(cmd));
}

// Loads the second texture at 0 and t right after its base level, then gives tile 0 to the second
// and tiles from 1 on to t. If the second can't be found, t gets no load or tiles either.
Gfx_le* texHandleType1(Gfx_le* gdl, const Gfx_le* cmd, tex* t, texpool* pool) {
    texLoadFromTextureNum(cmdSecond(cmd), pool);
    tex* second = texFindInPool(cmdSecond(cmd), pool);
    if (!second) {
        return gdl;
    }
    gdl = texWriteLoadToTmemZero(gdl, second);
    gdl = emit(gdl, kTileSync, 0);
    const s32 address = texGetLineSizeInBytes(second, 0) * second->height;
    gdl = texWriteLoadToTmemAddr(gdl, t, address);
    gdl = texWriteTileFromDefinition(gdl, second, cmdOffset(cmd), cmdSShift(cmd), cmdTShift(cmd),
                                     cmdMinimum(cmd));
    gdl = texWriteTileLods(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 1, address);
    if (t->maxlod == 1) {
        gdl = texWriteTileLods(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 2, address);
    }
    return gdl;
}

Gfx_le* texHandleType2(Gfx_le* gdl, const Gfx_le* cmd, tex* t) {
    gdl = texWriteLoadToTmemAddr(gdl, t, 0);
    gdl = texWriteTileLods(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 0, 0);
    if (t->maxlod == 1) {
        gdl = texWriteTileLods(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 1, 0);
    }
    return gdl;
}

Gfx_le* texHandleType3(Gfx_le* gdl, const Gfx_le* cmd, tex* t) {
    gdl = texWriteLoadToTmemZero(gdl, t);
    gdl = texWriteTile(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 0);
    return texWriteTile(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 1);
}

Gfx_le* texHandleType4(Gfx_le* gdl, const Gfx_le* cmd, tex* t) {
    gdl = texWriteLoadToTmemZero(gdl, t);
    return texWriteTile(gdl, t, cmdSMode(cmd), cmdTMode(cmd), cmdOffset(cmd), 0);
}

void texSetGdlRoom(Gfx_le* end) {
    s_roomEnd = end;
}

s32 texGdlRanOutOfRoom(void) {
    return s_ranOut ? 1 : 0;
}

// Bytes beyond the last whole 16 are not copied. An overlapping move to lower addresses would
// overwrite commands before they are read.
void texCopyGdls(Gfx_le* src, Gfx_le* dst, s32 size) {
    for (s32 i = size / 16 - 1; i >= 0; i--) {
        dst[i] = src[i];
    }
}

s32 texLoadFromGdl(Gfx_le* src, s32 srcsize, Gfx_le* dst, texpool* pool) {
    Gfx_le* const room = s_roomEnd;
    s_roomEnd = nullptr;
    s_ranOut = false;
    if (srcsize < 16) {
        return 0;
    }
    const s32 n = srcsize / 16;
    const auto addr = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    // An output that starts at or before its source and has the source inside its room
    // expands towards the unread commands and must stay behind them.
    const bool chasesSource = addr(dst) <= addr(src) && (!room || addr(src) < addr(room));
    const bool trace = getenv("QF_D85TEX") != nullptr;

    sub_GAME_7F0CC4C8();
    bool sync = false;
    bool light = false;
    bool enableFlag = true;
    bool dropModes = false;
    Gfx_le* remembered = nullptr;
    Gfx_le* out = dst;
    // The fit test needs the final count before anything is written, so commands gather here
    // first. The expansion of one source command must fit in these 96 entries.
    Gfx_le stage[96];

    for (s32 i = 0; i < n; i++) {
        // Copied because the output may reach over src[i], while the command is still needed for
        // the light's texture number after the write.
        const Gfx_le cmd = src[i];
        Gfx_le* g = stage;
        Gfx_le* openLightAt = nullptr;
        bool closeLight = false;
        s64 closeAt = 0;
        bool rememberFirst = false;
        switch (op(cmd)) {
        case 0xB1:
        case 0xBF:
            *g++ = cmd;
            // Once triangles are drawn, the next texture needs a sync again and must not patch the
            // enable command they used.
            sync = false;
            enableFlag = true;
            break;
        case 0xBA: {
            // Shifts 16, 17 and 20 are the modes the detail edit sets below; the list's own values
            // for them are dropped until the next texture command.
            const u32 shift = static_cast<u32>(cmd.w0 >> 8) & 0xFF;
            if (!(dropModes && (shift == 16 || shift == 17 || shift == 20))) {
                *g++ = cmd;
            }
            break;
        }
        case 0xBB:
            *g++ = cmd;
            rememberFirst = true;
            enableFlag = false;
            break;
        case 0xE7:
            *g++ = cmd;
            sync = true;
            break;
        case 0xC0: {
            dropModes = false;
            if (!sync) {
                g = emit(g, kPipeSync, 0);
            }
            // A running light ends after the sync but before this texture's commands. The place is
            // kept as an offset, since the stage is copied elsewhere.
            closeLight = light;
            closeAt = g - stage;
            const s32 num = cmdTexnum(&cmd);
            texLoadFromTextureNum(num, pool);
            tex* t = texFindInPool(num, pool);
            if (trace) {
                fprintf(stderr, "D85TEX noop texnum=%d type=%d tex=%p\n", num, cmdType(&cmd),
                        static_cast<void*>(t));
            }
            // A texture that isn't in the pool leaves at most a sync behind, so following
            // triangles keep the earlier texture settings.
            if (!t) {
                sync = true;
                light = false;
                break;
            }
            g = texWriteTextureCmd(g, remembered, t, enableFlag ? 1 : 0);
            s32 type = cmdType(&cmd);
            u8* table = detailTable();
            if (table && num < kDetailRecords) {
                u8* rec = table + 4 * num;
                // 0xFF marks an unfilled record, which takes its values from a type 0 command.
                // Shifts are stored as 15 minus the shift in three bits: 14 and 13 become 1 and 2,
                // packed as 0x28 beside the two low bits. Shifts 8 to 15 read back unchanged.
                if (type == 0 && rec[0] == 0xFF) {
                    rec[0] = static_cast<u8>(cmdMinimum(&cmd));
                    rec[1] = static_cast<u8>(((15 - cmdSShift(&cmd)) & 7) << 5 |
                                             ((15 - cmdTShift(&cmd)) & 7) << 2 | (rec[1] & 3));
                }
                if (num == g_TexDetailEditTexnum && rec[0] != 0xFF && (type == 0 || type == 2)) {
                    g = type0Sequence(g, &cmd, t, 15 - (rec[1] >> 5 & 7), 15 - (rec[1] >> 2 & 7), rec[0]);
                    g = emit(g, 0xBA001402, 0x100000);
                    g = emit(g, 0xBA001001, 0x10000);
                    g = emit(g, 0xBA001102, 0x40000);
                    dropModes = true;
                    // No handler has this type, so the switch adds nothing to the sequence just
                    // written.
                    type = -1;
                }
            }
            switch (type) {
            case 0:
                g = texHandleType0(g, &cmd, t);
                break;
            case 1:
                g = texHandleType1(g, &cmd, t, pool);
                break;
            case 2:
                g = texHandleType2(g, &cmd, t);
                break;
            case 3:
                g = texHandleType3(g, &cmd, t);
                break;
            case 4:
                g = texHandleType4(g, &cmd, t);
                break;
            default:
                break;
            }
            // For these two numbers other code appends commands of its own. Emptying the cache
            // makes the next texture write its tiles in full instead of relying on records from
            // before.
            if (num == 1508) {
                g = sub_GAME_7F09343C(g, 1);
                sub_GAME_7F0CC4C8();
            } else if (num == 1511) {
                g = sub_GAME_7F09365C(g, 1);
                sub_GAME_7F0CC4C8();
            }
            light = false;
            if (check_if_imageID_is_light(num)) {
                openLightAt = g;
                light = true;
            }
            enableFlag = false;
            sync = true;
            break;
        }
        default:
            *g++ = cmd;
            if (trace && (op(cmd) == 0xF2 || op(cmd) == 0xF3 || op(cmd) == 0xF5 || op(cmd) == 0xFD)) {
                fprintf(stderr, "D85TEX passthru op=%02x w0=%08x w1=%08x\n", op(cmd),
                        static_cast<u32>(cmd.w0), static_cast<u32>(cmd.w1));
            }
            break;
        }
        const s64 count = g - stage;
        uintptr_t limit = UINTPTR_MAX;
        if (room) {
            limit = addr(room);
        }
        // Output running towards its source may cover the command just read but not the next one.
        // With src 10 commands above dst, the first may grow to 11 commands, and the first two
        // together to 12.
        if (chasesSource && addr(src + i + 1) < limit) {
            limit = addr(src + i + 1);
        }
        // A command that doesn't fit is dropped whole and ends the pass, so the list lacks
        // everything from there on, including its end command. Callers learn this from
        // texGdlRanOutOfRoom, not from the size returned.
        if (addr(out) + static_cast<uintptr_t>(count) * sizeof(Gfx_le) > limit) {
            sysLogPrintf(LOG_ERROR, "tex: display list expansion ran out of room after %d of %d commands", i,
                         n);
            s_ranOut = true;
            break;
        }
        if (closeLight) {
            lightFixtureEntryEnd(out + closeAt);
        }
        memcpy(out, stage, static_cast<size_t>(count) * sizeof(Gfx_le));
        if (rememberFirst) {
            remembered = out;
        }
        if (openLightAt) {
            lightFixtureEntryBegin(out + (openLightAt - stage));
            lightFixtureSetTexnum(cmdTexnum(&cmd));
        }
        out += count;
    }
    // A light that lasts to the end of the list has no later texture command to close it.
    if (light) {
        lightFixtureEntryEnd(out);
    }
    return static_cast<s32>((out - dst) * static_cast<s64>(sizeof(Gfx_le)));
}
