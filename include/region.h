#pragma once
// The one place that says how the two region programs differ.
//
// Region-independent code reads `g_region` (defined once per program by the region library).
// Code compiled per region (listed in CMakeLists.txt) may also use `kRegion` in constant
// expressions.
#include "types.h"

struct RegionInfo {
    const char* tag;             // "jpn-final" / "pal-final": banner, cartridge names, sidecar folders
    bool pal;                    // 50 Hz console timing
    u32 tickUs;                  // retrace period in microseconds
    u32 ticksPerSecond;          // game ticks a second
    u32 countsPerTick;           // console cycle counts a tick (osGetCount units)
    const char* siblingNames[2]; // other regions' programs, in the order they are tried
    bool hasDebugMenu;           // the console debug menu and its unlock flags exist
    bool japaneseText;           // the game starts in Japanese text mode
    char cartCountry;            // cartridge header country byte (offset 0x3E) this program runs
    const char* cartLabel;       // region name in cartridge messages: "JPN" / "PAL"
    const char* exeSuffix;       // this program's name is "tamro" followed by this
    const char* romNames[2];     // cartridge image file names, in the order they are tried
    const char* cartTitle;       // header title at 0x20 (this system's own synthetic title)
    const char* cartId;          // header cartridge ID at 0x3C
    u32 tokenStringBytes;        // argument token string buffer, terminator included
    u32 tokenSlots;              // token pointer slots; slot 0 is the empty text
    u32 fileTableRows;           // rows declared in the cartridge file table
    u32 memaSpaces;              // stage heap free-space table entries
    u32 imagesSegmentRomStart;   // cartridge address where the texture data (image segment) begins
};

// Rows use designated initialisers in field order, so a new field is one line in each.
inline constexpr RegionInfo kRegionJpn = {
    .tag = "jpn-final",
    .pal = false,
    .tickUs = 16666,
    .ticksPerSecond = 60,
    .countsPerTick = 775875,
    .siblingNames = {"tamro.pal", "tamro"},
    .hasDebugMenu = true,
    .japaneseText = true,
    .cartCountry = 'J',
    .cartLabel = "JPN",
    .exeSuffix = ".jpn",
    .romNames = {"tamro.jpn-final.z64", "baserom.j.z64"},
    .cartTitle = "QUILLFERN",
    .cartId = "QF",
    .tokenStringBytes = 640,
    .tokenSlots = 35,
    .fileTableRows = 736,
    .memaSpaces = 508,
    .imagesSegmentRomStart = 0x108F9050,
};
inline constexpr RegionInfo kRegionPal = {
    .tag = "pal-final",
    .pal = true,
    .tickUs = 20000,
    .ticksPerSecond = 50,
    .countsPerTick = 931050,
    .siblingNames = {"tamro.jpn", "tamro"},
    .hasDebugMenu = false,
    .japaneseText = false,
    .cartCountry = 'P',
    .cartLabel = "PAL",
    .exeSuffix = ".pal",
    .romNames = {"tamro.pal-final.z64", "baserom.e.z64"},
    .cartTitle = "QUILLFERN",
    .cartId = "QF",
    .tokenStringBytes = 60,
    .tokenSlots = 10,
    .fileTableRows = 780,
    .memaSpaces = 124,
    .imagesSegmentRomStart = 0x108F7840,
};

extern const RegionInfo& g_region;

#ifdef TAMRO_REGION_PAL
inline constexpr const RegionInfo& kRegion = TAMRO_REGION_PAL ? kRegionPal : kRegionJpn;
#endif
