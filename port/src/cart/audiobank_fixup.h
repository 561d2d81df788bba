#pragma once
// Sound-effect and instrument bank files ("B1" bank files, big-endian, links as offsets from
// the file's start) rebuilt in place as the program's native audio-library records, links
// as 64-bit slots holding offsets into the converted image. Every record starts on an 8-byte
// boundary, a record named from several places is converted once, and the image size is
// rounded up to 16. Out-of-range records are linked as 0 and counted.
#include "types.h"

constexpr u16 ROMDATA_BANK_REVISION = 0x4231; // "B1"

// Converted record sizes (the native audio-library structures).
constexpr u32 AF_BANKFILE_HEAD = 8; // + 8 per bank
constexpr u32 AF_BANK_HEAD = 16;    // + 8 per instrument
constexpr u32 AF_INST_HEAD = 16;    // + 8 per sound
constexpr u32 AF_SOUND = 32;
constexpr u32 AF_ENVELOPE = 16;
constexpr u32 AF_KEYMAP = 8;
constexpr u32 AF_WAVETABLE = 32;
constexpr u32 AF_ADPCMLOOP = 48;
constexpr u32 AF_RAWLOOP = 16;
constexpr u32 AF_BOOK_HEAD = 8; // + 16 per order and predictor

// Bytes of the converted image of the bank file at `src` (`srcSize` bytes); 0 for a null
// source, fewer than 4 bytes or no working memory.
u32 romdataAudioBankPcSize(const u8* src, u32 srcSize);

// Converts the bank file held at the start of `blob` (`allocSize` bytes of room) in place.
// An image larger than the room leaves the buffer unchanged.
void romdataFixupAudioBank(u8* blob, u32 srcSize, u32 allocSize);
