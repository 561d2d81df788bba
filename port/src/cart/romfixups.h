#pragma once
// In-place conversions of cartridge data the game reads field by field: big-endian fields
// become host order and console pointer fields become 64-bit offset slots. Each loader calls
// its fix-up right after the load; two run once on the mapped image at start-up. Bad records
// are logged and left as they are; no fix-up writes outside the buffer it is given.
//
// A 64-bit slot is 8 little-endian bytes: the low 32 bits an offset from the start of the
// converted data, the high 32 bits 0 (0 stays 0: a null link).
#include "types.h"

// The upper half of the program's own data addresses (0x1'0000'0000 when that half is 0);
// the animation reader forms pointers from it and 32-bit values. Set by romfixupsInitBase.
extern u64 g_pc_animdata_base;
void romfixupsInitBase(void);

// The leading word of the run-length-coded title image: swapped unless it already reads
// as host order (low half at most 0x200 and the word at most 0x200FFFF).
void romdataFixupTitleWord(u8* word);

// One sound bank whose uncompressed 16-bit wave tables are swapped in place: its control
// file and where its sample data begins; the samples run to `samplesEnd`.
struct Raw16Bank {
    const u8* ctl;
    u32 ctlSize;
    u8* samples;
    u32 samplesSize;
};
// Swaps the 16-bit samples of every RAW16 wave table the banks name, each byte range once
// (both banks share the list of ranges done). Returns the number of ranges swapped.
s32 romdataFixupRaw16WaveTables(const Raw16Bank* banks, s32 count);

// Both start-up fix-ups on the mapped image at this build's addresses; a build whose
// addresses are not known skips them. Called once by the cartridge mapping.
void romdataFixupStartup(void);

// Animation records named by the s32 offset tables (ended by 0; an entry 1 is skipped):
// `tableA`, then `tableB` unless it is the same table. A record or descriptor array named
// more than once is converted once.
void romdataFixupAnimationData(u8* blob, u32 blobSize, const s32* tableA, const s32* tableB);
void romdataFixupAnimTable(const s32* table, u8* blob, u32 blobSize);

// Fonts: the converted size to allocate for a cartridge font of `conSize` bytes, and the
// conversion in place (the buffer has romdataFontPcSize bytes, the cartridge bytes first).
constexpr u32 ROMDATA_FONT_KERNING = 169;
constexpr u32 ROMDATA_FONT_GLYPHS = 94;
constexpr u32 ROMDATA_FONT_ROM_HEAD = ROMDATA_FONT_KERNING * 4; // 676
constexpr u32 ROMDATA_FONT_ROM_GLYPH = 24;
constexpr u32 ROMDATA_FONT_PC_HEAD = 3688; // sizeof(font)
u32 romdataFontPcSize(const u8* src, u32 conSize);
void romdataFixupFont(u8* blob, u32 conSize);

// Music: the sequence table (count, then 8-byte entries) and one compressed sequence's
// 68-byte header (16 track offsets and the division).
void romdataFixupMusicSeqTable(u8* blob, u32 blobSize);
constexpr u32 ROMDATA_CSEQ_HEADER = 68;
void romdataFixupCseq(u8* blob, u32 blobSize = ROMDATA_CSEQ_HEADER);

// A text bank: its leading table of string offsets, up to the first word that cannot be one.
void romdataFixupLangBank(u8* blob, u32 blobSize);

// A briefing record: its first 24 16-bit fields.
constexpr u32 ROMDATA_BRIEFING_HEADER = 48;
void romdataFixupBriefing(u8* blob, u32 blobSize = ROMDATA_BRIEFING_HEADER);
