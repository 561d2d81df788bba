#pragma once
// Texture command expansion: at load time a room's or model's display list passes once
// through texLoadFromGdl, which loads each texture the 0xC0 texture commands name and puts
// the renderer's own commands in their place (texture image, block and palette loads, tile
// descriptors and sizes of every level, syncs, the texture-enable command), keeping a cache
// of tile state so unchanged descriptors are not repeated. Game thread only.
#include "PR/gbi_types.h"
#include "game/tex/tex.h"
#include "types.h"

// Tile-state cache (one record per tile) and the palette mode last set (-1 none).
struct TexTileState {
    s32 inuse, fmt, siz, line, tmem, cms, cmt, masks, maskt, shifts, shiftt;
};
struct TexTileSize {
    s32 inuse, uls, ult, lrs, lrt;
};
extern TexTileState g_TexTileStates[8];
extern TexTileSize g_TexTileSizes[8];
extern s32 g_TexLutMode;

// The texture detail-edit debug override: the texture being edited (-1 none).
extern s32 g_TexDetailEditTexnum;

void sub_GAME_7F0CC4C8(void); // forgets the tile-state cache
s32 texTrySetTileState(s32 tile, s32 fmt, s32 siz, s32 line, s32 tmem, s32 cms, s32 cmt, s32 masks, s32 maskt,
                       s32 shifts, s32 shiftt);
s32 texTrySetTileSize(s32 tile, s32 uls, s32 ult, s32 lrs, s32 lrt);
s32 texSetLutMode(s32 mode);
s32 texModeToGbiMode(s32 mode);

s32 texGetWidthAtLod(tex* t, s32 lod);
s32 texGetHeightAtLod(tex* t, s32 lod);
s32 texGetLineSizeInBytes(tex* t, s32 lod); // in 8-byte words
s32 texGetSizeInBytes(tex* t, s32 lod);     // in 8-byte words
void texGetDepthAndSize(tex* t, s32* loadsize, s32* count);
s32 texDimensionToMask(s32 d);
s32 sub_GAME_7F0CCB38(tex* t); // block-load row step

// The output room of the next texLoadFromGdl (used once): no command is written at or past
// `end`. Without it only the unread source bounds an expansion that runs towards it.
void texSetGdlRoom(Gfx_le* end);
// Expands srcsize / 16 commands from src into dst; the bytes written (0 below one command,
// or what was written when the room ran out, which is logged). Null pool: the global pool.
s32 texLoadFromGdl(Gfx_le* src, s32 srcsize, Gfx_le* dst, texpool* pool);
// 1 when the last texLoadFromGdl stopped because its room or its unread source ran out.
s32 texGdlRanOutOfRoom(void);
// Copies size / 16 commands, the last first (a move towards higher addresses is safe).
void texCopyGdls(Gfx_le* src, Gfx_le* dst, s32 size);

// Emitters: each writes at gdl and returns the advanced position.
Gfx_le* texWriteTextureCmd(Gfx_le* gdl, Gfx_le* remembered, tex* t, s32 flag);
Gfx_le* texWriteLoadToTmemAddr(Gfx_le* gdl, tex* t, s32 address);
Gfx_le* texWriteLoadToTmemZero(Gfx_le* gdl, tex* t);
Gfx_le* texWriteTileLods(Gfx_le* gdl, tex* t, s32 smode, s32 tmode, s32 offset, s32 firsttile, s32 address);
Gfx_le* texWriteTile(Gfx_le* gdl, tex* t, s32 smode, s32 tmode, s32 offset, s32 tile);
Gfx_le* texWriteTileFromDefinition(Gfx_le* gdl, tex* t, s32 offset, s32 sshift, s32 tshift, s32 minimum);
// The type sequences; `cmd` is the texture command, the pool where type 1's second texture
// is looked up.
Gfx_le* texHandleType0(Gfx_le* gdl, const Gfx_le* cmd, tex* t);
Gfx_le* texHandleType1(Gfx_le* gdl, const Gfx_le* cmd, tex* t, texpool* pool);
Gfx_le* texHandleType2(Gfx_le* gdl, const Gfx_le* cmd, tex* t);
Gfx_le* texHandleType3(Gfx_le* gdl, const Gfx_le* cmd, tex* t);
Gfx_le* texHandleType4(Gfx_le* gdl, const Gfx_le* cmd, tex* t);
