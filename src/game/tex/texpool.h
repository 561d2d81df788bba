#pragma once
// Texture pools (texels from the bottom, records from the top), texLoad (find a texture or
// copy its entry off the cartridge and decode it), the texture table in use, the surface
// classes and the global image table (segment 2). Game thread only.
#include "game/tex/tex.h"
#include "types.h"

// The stage's pool; a null pool argument below means this one.
extern texpool ptr_texture_alloc_start;

// The texture table in use (g_Textures_rom, or a mod's) and how many rows it has, the closing
// row included: texLoad reads no row at or past that count.
extern image_entry* g_Textures;
extern s32 g_TexturesCount;
// Points the table in use at `rows` rows (the mod loader; tests).
void texSetTextureTable(image_entry* table, s32 rows);

// Surface classes.
struct image_sound {
    u16* sfx;
    u8* thing2;
    s16 sfx_len;
    s16 thing2_len;
};
constexpr s32 HIT_TYPE_COUNT = 13;
extern image_sound* g_HitTypeSounds[HIT_TYPE_COUNT];
extern const char* const image_sound_names[HIT_TYPE_COUNT];

// The global image table: 5,112 bytes, its 17 lists and 196 image records.
constexpr u32 GLOBAL_IMAGE_TABLE_BYTES = 5112;
constexpr u32 GLOBAL_IMAGE_FIRST_RECORD = 230; // index of the first 12-byte record
extern u8* pGlobalimagetable;
extern u32 globalbank_rdram_offset;
extern sImageTableEntry* genericimage;
extern sImageTableEntry* impactimages;
extern sImageTableEntry* explosion_smokeimages;
extern sImageTableEntry* scattered_explosions;
extern sImageTableEntry* flareimage1;
extern sImageTableEntry* flareimage2;
extern sImageTableEntry* flareimage3;
extern sImageTableEntry* flareimage4;
extern sImageTableEntry* flareimage5;
extern sImageTableEntry* ammo9mmimage;
extern sImageTableEntry* rifleammoimage;
extern sImageTableEntry* shotgunammoimage;
extern sImageTableEntry* knifeammoimage;
extern sImageTableEntry* glaunchammoimage;
extern sImageTableEntry* rocketammoimage;
extern sImageTableEntry* genericmineammoimage;
extern sImageTableEntry* grenadeammoimage;
extern sImageTableEntry* magnumammoimage;
extern sImageTableEntry* zorvicgunammoimage;
extern sImageTableEntry* remotemineammoimage;
extern sImageTableEntry* timedmineammoimage;
extern sImageTableEntry* proxmineammoimage;
extern sImageTableEntry* tankammoimage;
extern sImageTableEntry* crosshairimage;
extern sImageTableEntry* betacrosshairimage;
extern sImageTableEntry* glassoverlayimage;
extern sImageTableEntry* monitorimages;
extern sImageTableEntry* skywaterimages;
extern sImageTableEntry* mainfolderimages;
extern sImageTableEntry* mpradarimages;
extern sImageTableEntry* mpcharselimages;
extern sImageTableEntry* mpstageselimages;

// Cartridge addresses of this region's image segment and global image table.
u32 texImageSegmentStart(void);
u32 texGlobalImageTableRomAddr(void);

// end = buffer + size (rounded down to 8, where records can be placed), start = leftpos =
// buffer rounded up to 8, rightpos = end.
void texInitPool(texpool* pool, u8* buffer, s32 size);
// The newest record of that number (a number of 4,096 or more never matches), or null.
tex* texFindInPool(s32 texturenum, texpool* pool);
s32 texFreeBytesInBuffer(texpool* pool);
// The word's low 16 bits name a texture; the word becomes the console address of its texels,
// or of the pool's start when it cannot be loaded (pool full, a number outside the table, a
// bad entry), which is logged.
void texLoad(s32* updateword, texpool* pool);
void texLoadFromTextureNum(s32 texturenum, texpool* pool);
// texLoad on every TextureID of a model file's texture table below rommodTextureCap(3001).
void texLoadModelTextureTable(ModelFileTextures* textures, s32 numtextures, texpool* pool);
// texLoad on every texture placeholder (0xFD, second word 0xABCD....) of a list of 8-byte
// console commands up to its 0xB8 end (or the end of the global image table).
void texLoadFromDisplayList(u8* list, texpool* pool);
// Loads the global image table for a stage and the textures its lists and first images need.
void texReset(void);
