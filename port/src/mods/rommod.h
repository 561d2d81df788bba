#pragma once
// Mods: the mods roots and the list of imported mods, the "Game.Mod" key, the request that
// reads a mod into the module state, the mod area of the cartridge window with the table
// patches and overrides, and the live swap at a stage load.
#include <cstddef>

#include "types.h"

// ---- registry and request (start-up thread, or the game thread for a swap) -----------------
const char* rommodConfiguredName(void);
void rommodSetConfiguredName(const char* name);
constexpr int kModListMax = 32; // mods the list holds

// Rescans the mods roots; the number of imported mods listed: the first 32 by name (byte
// order), so every machine lists the same ones. Logs how many were left out when that changes.
int rommodListRefresh(void);
const char* rommodListName(int i);
// Where name stands among all imported mods by name (0 first; 32 and on are not listed), or -1
// when it is not an imported mod. Touches no module state: any thread may ask.
int rommodListRank(const char* name);
// The imported mod at that rank among all of them by name: 1 with its name in out (cut to n),
// 0 when there is none. Touches no module state: any thread may ask.
int rommodListNameAtRank(int rank, char* out, size_t n);
// Requests a mod: 0 active, -1 refused (logged), -2 prepared for another region. On any
// failure the state is reset. An empty name returns 0 and changes nothing.
int rommodRequest(const char* name);
// The request without the reset on failure.
int rommodRequestOne(const char* name);
void rommodResetState(void);
// The active mod's name, or "".
const char* rommodActiveName(void);
// 1 for the text banks that are loaded once at boot.
int rommodIsBootResident(const char* name);
int rommodFindDataFile(const char* rel, char* out, size_t outsz);
// A whole file in a new buffer (free with free()) with one terminating zero byte.
int rommodReadFile(const char* path, u8** out, u32* outSize);
int rommodReadExact(const char* path, u8* dst, u32 want);
int rommodCheckRow(const char* what, int idx, const char* name, const u8* buf, u32 size, int ns, int nt,
                   u32* dsize);

// ---- mod area (start-up) -------------------------------------------------------------------
// The size the mod area needs; decides the swap arena the first time.
u32 rommodReserveSize(void);
// Fills the mod area beginning at cartridge address `base`; 1 when a mod was placed.
int rommodLoadExtension(u32 base);
u32 rommodCartExtent(void);
// Forgets where the mod was placed and that it was patched (the request's reset calls it).
void rommodResetApplied(void);

// ---- cartridge reads (any thread that services them) ---------------------------------------
u32 rommodRedirectCartAddr(u32 srcPA, u32 size);
int rommodServesCartAddr(u32 srcPA);
u32 rommodTotalSize(void);
u32 rommodTextureCount(void);
u32 rommodRomBase(void);

// ---- table patches (game thread) -----------------------------------------------------------
void rommodPatchTable(void);

// ---- overrides (the game's own value without a mod) ----------------------------------------
f32 rommodDamageGlobal(void);
s32 rommodAmmoPickupOverride(s32 ammotype);
u32 rommodTextureCap(u32 vanillaCap);
u32 rommodCastBufSize(void);
u32 rommodItemBufSize(void);
u32 rommodPermanentExtra(void);
int rommodFilePresent(const char* resname);

// ---- live swap -----------------------------------------------------------------------------
void rommodRequestSwap(const char* name);
const char* rommodSwapTag(void);
// At the start of every stage load and before a briefing's text is loaded (game thread).
void rommodSwapApply(void);
int rommodSwapTo(const char* name);
int rommodPeekLive(const char** why);
int rommodStateIsLive(const char** why);
void rommodInvalidateRow(int ti);
void rommodSwapNextFromEnv(void);

int rommodImportPending(void);
