#pragma once
// The one place that says how the two region programs differ.
//
// Region-independent code reads `g_region` (defined once per program by the region library).
// Code compiled per region (listed in CMakeLists.txt) may also use `kRegion` in constant
// expressions.
#include "types.h"

struct RegionInfo {
    const char* tag;          // "jpn-final" / "pal-final": banner, cartridge names, sidecar folders
    bool pal;                 // 50 Hz console timing
    u32 tickUs;               // retrace period in microseconds
    u32 ticksPerSecond;       // game ticks a second
    const char* siblingNames[2]; // other regions' programs, in the order they are tried
    bool hasDebugMenu;        // the console debug menu and its unlock flags exist
    bool japaneseText;        // the game starts in Japanese text mode
};

// Rows use designated initialisers in field order, so a new field is one line in each.
inline constexpr RegionInfo kRegionJpn = {
    .tag = "jpn-final",
    .pal = false,
    .tickUs = 16666,
    .ticksPerSecond = 60,
    .siblingNames = {"tamro.pal", "tamro"},
    .hasDebugMenu = true,
    .japaneseText = true,
};
inline constexpr RegionInfo kRegionPal = {
    .tag = "pal-final",
    .pal = true,
    .tickUs = 20000,
    .ticksPerSecond = 50,
    .siblingNames = {"tamro.jpn", "tamro"},
    .hasDebugMenu = false,
    .japaneseText = false,
};

extern const RegionInfo& g_region;

#ifdef TAMRO_REGION_PAL
inline constexpr const RegionInfo& kRegion = TAMRO_REGION_PAL ? kRegionPal : kRegionJpn;
#endif
