#pragma once
// Text banks and the Japanese glyph cache.
//
// A text id is bank × 1,024 + slot (banks 1 to 44). Banks 38 to 44 are loaded at boot and
// kept; the stage's bank is loaded with the stage and cleared at its end; the briefing menu
// loads a bank into its own buffer. A loaded bank is a table of 32-bit string offsets (host
// order once fixed up) followed by the strings. Game thread only.
#include "game/stage/levelid.h"
#include "types.h"

constexpr s32 LANG_BANK_COUNT = 45; // index 0 is never loaded
constexpr s32 LANG_SLOTS = 1024;
constexpr s32 LANG_LAST_ID = 0xB3FF; // bank 44, slot 1,023
constexpr s32 LANG_FIRST_SHARED_BANK = 38;
constexpr s32 LANG_DEFAULT_BANK = 11;

// 1 selects the Japanese file of each bank; starts at 1 in the JP program, 0 in PAL.
extern s32 j_text_trigger;
// Bank addresses, null while not loaded.
extern u8* g_LangBanks[LANG_BANK_COUNT];
// Per bank its two file names; [bank][j_text_trigger] is the one loaded.
extern const char* const (*LnameX_lookuptable)[2];

// Japanese glyph cache: 124 slots of 8 rows of 12 bytes, and one item per slot (bits 2-15
// the glyph key, bits 0-1 the age; age 0 is free).
constexpr s32 LANG_JPN_CACHE_ITEMS = 124;
constexpr u32 LANG_JPN_SLOT_BYTES = 96;
constexpr u16 LANG_JPN_ITEM_EMPTY = 0xFFFC;
struct jpncharpixels {
    u32 words[3];
};
static_assert(sizeof(jpncharpixels) == 12);
extern u32* g_JpnCharCachePixels;
extern u16* g_JpnCacheCacheItems;

// Boot of the game thread: the glyph cache when Japanese, then banks 38 to 44 into the
// permanent bank, each fixed up with its loaded size.
void langInit(void);
// Loads bank `id` into the stage bank (stage load).
void langLoadToAddr(u32 id);
// Loads bank `id` into the caller's buffer of `size` bytes (briefing menu).
void langLoadToBank(int id, u8* target, int size);
// Forgets bank `textBank`: its texts read as null.
void langClearBank(s32 textBank);

// The text of `slotID`, or null (invalid id, bank not loaded, no text in the slot). A bank
// whose memory was reused since it was loaded gives an empty text and a rationed warning; a
// slot past a loaded bank's table, or a text that does not end inside the bank's loaded size,
// an empty text and one warning for the bank.
u8* langGet(s32 slotID);
// The same, with an empty text in place of null, for callers that print the result.
u8* langGetOrEmpty(s32 slotID);

// The text bank of a stage; an unknown stage logs and gets bank 11.
s32 langGetLangBankIndexFromStagenum(LEVELID level);

// Once per logic frame: ages the glyph cache.
void langTick(void);
// The cached bitmap of a Japanese glyph (bit 13 of the code point set: double width, two
// slots). A full cache gives the first slot's bitmap.
jpncharpixels* langGetJpnCharPixels(s32 codepoint);

// Test seam: the stale-bank and outside-the-bank warnings logged so far start again.
void langResetWarningsForTest(void);
