// Texture pools, texLoad, the texture table in use, the surface classes and the global image
// table.
#include "game/tex/texpool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "cart/gimgfixup.h"
#include "cart/romdata.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "game/tex/texdecode.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"
#include "region.h"
#include "texpack/texpack.h"

// Loads numbered textures into pools and hands back the address of their texels. A pool is one
// buffer filled from both ends: texels grow up from leftpos, records grow down from rightpos, and
// the gap between is the free space. texLoad looks in the pool first, otherwise copies the packed
// entry from the cartridge to a shared scratch buffer and inflates it, then replaces the caller's
// word with a physical address. The display list, model table and global image table loaders feed
// their words through that same path. texInitPool must have set up a pool before textures can go
// into it.
texpool ptr_texture_alloc_start;

image_entry* g_Textures = g_Textures_rom;
s32 g_TexturesCount = g_Textures_rom_known;

u8* pGlobalimagetable = nullptr;
u32 globalbank_rdram_offset = 0;
sImageTableEntry* genericimage;
sImageTableEntry* impactimages;
sImageTableEntry* explosion_smokeimages;
sImageTableEntry* scattered_explosions;
sImageTableEntry* flareimage1;
sImageTableEntry* flareimage2;
sImageTableEntry* flareimage3;
sImageTableEntry* flareimage4;
sImageTableEntry* flareimage5;
sImageTableEntry* ammo9mmimage;
sImageTableEntry* rifleammoimage;
sImageTableEntry* shotgunammoimage;
sImageTableEntry* knifeammoimage;
sImageTableEntry* glaunchammoimage;
sImageTableEntry* rocketammoimage;
sImageTableEntry* genericmineammoimage;
sImageTableEntry* grenadeammoimage;
sImageTableEntry* magnumammoimage;
sImageTableEntry* zorvicgunammoimage;
sImageTableEntry* remotemineammoimage;
sImageTableEntry* timedmineammoimage;
sImageTableEntry* proxmineammoimage;
sImageTableEntry* tankammoimage;
sImageTableEntry* crosshairimage;
sImageTableEntry* betacrosshairimage;
sImageTableEntry* glassoverlayimage;
sImageTableEntry* monitorimages;
sImageTableEntry* skywaterimages;
sImageTableEntry* mainfolderimages;
sImageTableEntry* mpradarimages;
sImageTableEntry* mpcharselimages;
sImageTableEntry* mpstageselimages;

namespace {

// Surface classes: sounds and impact types.
u16 s_sfx1[] = {208, 209};
u16 s_sfx2[] = {75, 217};
u16 s_sfx3[] = {72, 240, 239};
u16 s_sfx4[] = {70};
u16 s_sfx5[] = {76};
u16 s_sfx6[] = {74};
u16 s_sfx7[] = {220, 185};
u16 s_sfx8[] = {231, 230, 224};
u16 s_sfx9[] = {212};
u16 s_sfx10[] = {120, 221};
u16 s_sfx11[] = {69};
u16 s_sfx12[] = {70};
u8 s_imp0[] = {7};
u8 s_imp1[] = {1};
u8 s_imp3[] = {7};
u8 s_imp4[] = {4, 5, 6};
u8 s_imp7[] = {2};
u8 s_imp10[] = {1, 7};
u8 s_imp12[] = {17, 18, 19};

// Counts come from sizeof, so both arguments must be arrays; classes lacking a sound or an impact
// are written out with nullptr and 0.
#define TEX_SOUND(sfx, imp)                                                                                  \
    { sfx, imp, static_cast<s16>(sizeof(sfx) / sizeof(sfx[0])), static_cast<s16>(sizeof(imp)) }
// Position is the hit type, in the same order as g_HitTypeSounds and image_sound_names below, so a
// new class has to go into all three at the same place.
image_sound s_classes[HIT_TYPE_COUNT] = {
    {nullptr, s_imp0, 0, 1},     TEX_SOUND(s_sfx1, s_imp1),   TEX_SOUND(s_sfx2, s_imp1),
    TEX_SOUND(s_sfx3, s_imp3),   TEX_SOUND(s_sfx4, s_imp4),   {s_sfx5, nullptr, 1, 0},
    TEX_SOUND(s_sfx6, s_imp1),   TEX_SOUND(s_sfx7, s_imp7),   TEX_SOUND(s_sfx8, s_imp7),
    TEX_SOUND(s_sfx9, s_imp1),   TEX_SOUND(s_sfx10, s_imp10), TEX_SOUND(s_sfx11, s_imp7),
    TEX_SOUND(s_sfx12, s_imp12),
};
#undef TEX_SOUND

// texLoad's copy of one entry.
constexpr u32 kEntryScratch = 8192;
// Shared by all loads and overwritten by the next one, so an entry must be fully inflated before
// texLoad runs again.
alignas(16) u8 s_entryScratch[kEntryScratch];

// Free bytes demanded before inflating, by kind of compression, since the real size is known only
// when the inflater returns.
constexpr s32 kZlibSpace = 2600;
constexpr s32 kOwnSpace = 4300;

sImageTableEntry* imageRecord(u32 index) {
    return reinterpret_cast<sImageTableEntry*>(pGlobalimagetable + index * sizeof(sImageTableEntry));
}

// Where a refused or unfitting load points its word.
void refuseLoad(s32* updateword, texpool* pool, s32 num, s32 zlib) {
    if (getenv("QF_D85TEX")) {
        fprintf(stderr, "D85TEX texLoad pool-full texnum=%d iszlib=%d free=%d\n", num, zlib,
                texFreeBytesInBuffer(pool));
    }
    *updateword = static_cast<s32>(osVirtualToPhysical(pool->start));
}

} // namespace

image_sound* g_HitTypeSounds[HIT_TYPE_COUNT] = {
    &s_classes[0],  &s_classes[1],  &s_classes[2],  &s_classes[3], &s_classes[4],
    &s_classes[5],  &s_classes[6],  &s_classes[7],  &s_classes[8], &s_classes[9],
    &s_classes[10], &s_classes[11], &s_classes[12],
};
const char* const image_sound_names[HIT_TYPE_COUNT] = {
    "HIT_DEFAULT", "HIT_STONE", "HIT_WOOD", "HIT_METAL",    "HIT_GLASS", "HIT_WATER",     "HIT_SNOW",
    "HIT_DIRT",    "HIT_MUD",   "HIT_TILE", "HIT_METALOBJ", "HIT_CHR",   "HIT_GLASS_XLU",
};

// A null table forces the row count to 0, and texLoad then refuses textures that aren't already in
// the pool.
void texSetTextureTable(image_entry* table, s32 rows) {
    g_Textures = table;
    g_TexturesCount = table ? rows : 0;
}

u32 texImageSegmentStart(void) {
    return g_region.imagesSegmentRomStart;
}

u32 texGlobalImageTableRomAddr(void) {
    return g_region.pal ? 0x1028A0D0u : 0x1029DE80u;
}

// Rounds the start up and the end down, so both stay inside the buffer: 0x100 bytes at 0x1003 give
// 0x1008 to 0x1100. Setting rightpos to end empties the record list, which forgets textures loaded
// earlier.
void texInitPool(texpool* pool, u8* buffer, s32 size) {
    const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    // Records hold pointers, so the top is kept on an 8-byte boundary.
    const uintptr_t e = (b + static_cast<uintptr_t>(size)) & ~static_cast<uintptr_t>(7);
    pool->end = reinterpret_cast<tex*>(e);
    pool->start = reinterpret_cast<u8*>((b + 7) & ~static_cast<uintptr_t>(7));
    pool->leftpos = pool->start;
    pool->rightpos = pool->end;
}

// Walks from the newest record to the oldest. Numbers from 4096 up can't match, because a record
// keeps 12 bits of the number.
tex* texFindInPool(s32 texturenum, texpool* pool) {
    if (!pool) {
        pool = &ptr_texture_alloc_start;
    }
    if (texturenum < 0 || texturenum >= 4096) {
        return nullptr;
    }
    for (tex* t = pool->rightpos; t && t < pool->end; t++) {
        if (texNumber(t) == texturenum) {
            return t;
        }
    }
    return nullptr;
}

// Both addresses are cut to 32 bits first; the subtraction wraps, so the gap is still right for
// pools above 4 GB as long as it fits an s32.
s32 texFreeBytesInBuffer(texpool* pool) {
    if (!pool) {
        pool = &ptr_texture_alloc_start;
    }
    return static_cast<s32>(static_cast<u32>(reinterpret_cast<uintptr_t>(pool->rightpos)) -
                            static_cast<u32>(reinterpret_cast<uintptr_t>(pool->leftpos)));
}

void texLoad(s32* updateword, texpool* pool) {
    if (!pool) {
        pool = &ptr_texture_alloc_start;
    }
    // The upper half may carry a tag, so 0xABCD0123 asks for texture 0x123.
    const s32 num = *updateword & 0xFFFF;
    g_TexNumToLoad = num;
    if (tex* found = texFindInPool(num, pool)) {
        *updateword = static_cast<s32>(osVirtualToPhysical(found->data));
        return;
    }
    // An entry ends where the next row begins, so the last row serves only as an end mark: with
    // 3000 rows, 2998 is the highest number that loads.
    if (!g_Textures || num + 1 >= g_TexturesCount) {
        sysLogPrintf(LOG_WARNING, "tex: texture %d is outside the texture table (%d rows); not loaded", num,
                     g_TexturesCount);
        refuseLoad(updateword, pool, num, 0);
        return;
    }
    const u32 off0 = imageEntryOffset(g_Textures[num]);
    const u32 off1 = imageEntryOffset(g_Textures[num + 1]);
    // Also keeps the unsigned subtraction below from wrapping to a huge length.
    if (off1 <= off0) {
        sysLogPrintf(LOG_WARNING, "tex: texture %d has no bytes (offsets 0x%X to 0x%X); not loaded", num,
                     off0, off1);
        refuseLoad(updateword, pool, num, 0);
        return;
    }
    // The copy starts at the 8-byte boundary below the entry and its length covers the skipped
    // bytes. Offsets 0x1005 to 0x1020 hold 27 bytes: the copy takes 48 from 0x1000, and the entry
    // sits 5 bytes into the scratch.
    const u32 len = (off1 - off0 + 31) & ~15u;
    const u32 src = texImageSegmentStart() + (off0 & ~7u);
    if (len > kEntryScratch) {
        sysLogPrintf(LOG_WARNING, "tex: texture %d entry of %u bytes exceeds its %u-byte scratch; not loaded",
                     num, off1 - off0, kEntryScratch);
        refuseLoad(updateword, pool, num, 0);
        return;
    }
    if (!romdataCartAddrValid(src, len)) {
        sysLogPrintf(LOG_WARNING,
                     "tex: texture %d entry at 0x%08X (%u bytes) lies past the cartridge; not loaded", num,
                     src, len);
        refuseLoad(updateword, pool, num, 0);
        return;
    }
    romCopy(s_entryScratch, reinterpret_cast<void*>(static_cast<uintptr_t>(src)), len);
    u8* entry = s_entryScratch + (off0 & 7);
    // The first byte describes the entry: bit 7 explicit levels, bit 6 zlib, the low six bits a
    // count. 0x45 means zlib without explicit levels, count 5.
    const u8 header = entry[0];
    const s32 zlib = (header >> 6) & 1;
    if (texFreeBytesInBuffer(pool) < (zlib ? kZlibSpace : kOwnSpace)) {
        refuseLoad(updateword, pool, num, zlib);
        return;
    }
    // Eight bytes ahead of the texels are set aside, and the first two hold the texture number.
    u8* const headerAt = pool->leftpos;
    const s16 num16 = static_cast<s16>(num);
    memcpy(headerAt, &num16, sizeof num16);
    pool->leftpos += 8;
    // The record is claimed, numbered and pointed at its texels before inflating, so the pool
    // already lists the texture while the decoder works with it.
    pool->rightpos--;
    tex* t = pool->rightpos;
    t->numword = static_cast<u16>((t->numword & 0xF000) | (num & 0xFFF));
    t->data = pool->leftpos;
    // Marks the entry's true end, without the rounding of the copy, and has to be set before the
    // inflater reads.
    texSetSourceEnd(entry + (off1 - off0));
    const s32 explicitlods = (header >> 7) & 1;
    const s32 count = header & 0x3F;
    const s32 bytes = zlib ? texInflateZlib(entry + 1, t->data, explicitlods, count, pool)
                           : texInflateNonZlib(entry + 1, t->data, explicitlods, count, pool);
    pool->leftpos += bytes;
    texpackRegister(t->data, num & 0xFFF);
    *updateword = static_cast<s32>(osVirtualToPhysical(t->data));
}

// The address is discarded; callers get the record from texFindInPool, which returns null if the
// load was refused.
void texLoadFromTextureNum(s32 texturenum, texpool* pool) {
    s32 word = texturenum;
    texLoad(&word, pool);
}

// An index below the cap is a texture number and is replaced by an address. Larger values are left
// alone, so an entry already holding an address above the cap isn't loaded again.
void texLoadModelTextureTable(ModelFileTextures* textures, s32 numtextures, texpool* pool) {
    const u32 cap = rommodTextureCap(TEX_VANILLA_CAP);
    for (s32 i = 0; i < numtextures; i++) {
        if (textures[i].index < cap) {
            s32 word = static_cast<s32>(textures[i].index);
            texLoad(&word, pool);
            textures[i].index = static_cast<u32>(word);
        }
    }
}

void texLoadFromDisplayList(u8* list, texpool* pool) {
    // A list inside the global image table stops at the table's end; any other at the size of
    // one table.
    const u8* end = list + GLOBAL_IMAGE_TABLE_BYTES;
    if (pGlobalimagetable && list >= pGlobalimagetable &&
        list < pGlobalimagetable + GLOBAL_IMAGE_TABLE_BYTES) {
        end = pGlobalimagetable + GLOBAL_IMAGE_TABLE_BYTES;
    }
    // Commands here are 8 bytes long with the opcode in the first byte; 0xB8 ends the list and
    // 0xFD sets an image address.
    for (u8* cmd = list; cmd + 8 <= end && cmd[0] != 0xB8; cmd += 8) {
        if (cmd[0] != 0xFD) {
            continue;
        }
        s32 word;
        memcpy(&word, cmd + 4, 4);
        // The tag marks a word that still holds a texture number. Loading replaces the whole word,
        // so lists that overlap or are walked twice don't normally load it again.
        if ((static_cast<u32>(word) >> 16) == 0xABCD) {
            texLoad(&word, pool);
            memcpy(cmd + 4, &word, 4);
        }
    }
}

void texReset(void) {
    // The extra 4096 bytes leave space to move the table up to a page boundary.
    u8* block = static_cast<u8*>(mempAllocBytesInBank(GLOBAL_IMAGE_TABLE_BYTES + 4096, MEMPOOL_STAGE));
    pGlobalimagetable = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(block) + 4095) & ~uintptr_t{4095});
    romCopy(pGlobalimagetable, reinterpret_cast<void*>(static_cast<uintptr_t>(texGlobalImageTableRomAddr())),
            GLOBAL_IMAGE_TABLE_BYTES);
    gimgFixupGlobalimagetable(pGlobalimagetable);
    // Adding this to an address that starts with 0x02 gives the physical one. With the table at
    // 0x00300000 the offset wraps to 0xFE300000, and 0x02000010 then leads to 0x00300010.
    globalbank_rdram_offset = osVirtualToPhysical(pGlobalimagetable) - 0x02000000u;

    struct Group {
        sImageTableEntry** ptr;
        u32 first;
    };
    const Group groups[] = {
        {&genericimage, 230},         {&impactimages, 231},        {&explosion_smokeimages, 251},
        {&scattered_explosions, 257}, {&flareimage1, 262},         {&flareimage2, 263},
        {&flareimage3, 264},          {&flareimage4, 265},         {&flareimage5, 266},
        {&ammo9mmimage, 267},         {&rifleammoimage, 268},      {&shotgunammoimage, 269},
        {&knifeammoimage, 270},       {&glaunchammoimage, 271},    {&rocketammoimage, 272},
        {&genericmineammoimage, 273}, {&grenadeammoimage, 274},    {&magnumammoimage, 275},
        {&zorvicgunammoimage, 276},   {&remotemineammoimage, 277}, {&timedmineammoimage, 278},
        {&proxmineammoimage, 279},    {&tankammoimage, 280},       {&crosshairimage, 281},
        {&betacrosshairimage, 282},   {&glassoverlayimage, 283},   {&monitorimages, 285},
        {&skywaterimages, 335},       {&mainfolderimages, 338},    {&mpradarimages, 344},
        {&mpcharselimages, 345},      {&mpstageselimages, 409},
    };
    for (const Group& g : groups) {
        *g.ptr = imageRecord(g.first);
    }

    texLoadFromDisplayList(pGlobalimagetable, nullptr);
    // Sixteen lists lie 168 bytes, or 21 commands, apart, the last at 0xA50. They need their own
    // walks because the one above stops at the first end command.
    for (u32 i = 0; i < 16; i++) {
        texLoadFromDisplayList(pGlobalimagetable + 0x78 + 168 * i, nullptr);
    }
    texLoad(reinterpret_cast<s32*>(&genericimage->index), nullptr);
    // Six records from 251 to 256, then five from 257 to 261: the counts match the gaps between
    // the groups above.
    for (s32 i = 0; i < 6; i++) {
        texLoad(reinterpret_cast<s32*>(&explosion_smokeimages[i].index), nullptr);
    }
    for (s32 i = 0; i < 5; i++) {
        texLoad(reinterpret_cast<s32*>(&scattered_explosions[i].index), nullptr);
    }
    // Comes last, when the table's words already hold the addresses the loads gave them.
    gimgSyncCompiledGlobalDLs(pGlobalimagetable);
}
