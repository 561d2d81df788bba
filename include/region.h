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
};

inline constexpr RegionInfo kRegionJpn = {
    "jpn-final", false, 16666, 60, {"tamro.pal", "tamro"},
};
inline constexpr RegionInfo kRegionPal = {
    "pal-final", true, 20000, 50, {"tamro.jpn", "tamro"},
};

extern const RegionInfo& g_region;

#ifdef TAMRO_REGION_PAL
inline constexpr const RegionInfo& kRegion = TAMRO_REGION_PAL ? kRegionPal : kRegionJpn;
#endif
