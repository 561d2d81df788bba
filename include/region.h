#pragma once
// The one place that says how the two region programs differ.
//
// Region-independent code reads `g_region` (defined once per program by the region library).
// Code compiled per region (listed in CMakeLists.txt) may also use `kRegion` in constant
// expressions.
#include "types.h"

// The hands' timings in game ticks (a tick is 1/60 or 1/50 s).
struct HandTicks {
    s32 switchLower[2]; // weapon-change lowering: one player, several
    s32 switchPoint[2]; // tick of the lowered phase at which the change completes
    s32 switchRaise[2]; // weapon-change raising
    s32 lowerLast;      // reload and watch lowering run up to this tick
    f32 lowerSpan;      // ... with the angle over this many ticks
    s32 reloadSwap;     // the reload's lowered wait
    s32 raise;          // reload and watch raising
    s32 watchRaiseLast; // the watch raise runs up to this tick
    s32 dryFire;        // the empty click's length
    s32 knifeSwing, knifeHit;
    s32 punchHit;
    s32 grenadeHold;     // the longest hold of a grenade
    s32 slowTriggerFire; // the revolver and grenade launcher fire after this many ticks
    s32 magnetSound;     // the magnet's hum
    s32 shareSingle;     // two single-shot weapons both fire after this many ticks held
    s32 shareOther;      // other pairs
    f32 keyframeScale;   // keyframes are timed in 60 Hz ticks
};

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
    u32 demoRoms[14];            // cartridge addresses of the attract demos, in table order
    u32 wendLogoRom;             // the developer logo's display-list blob (0x67F0 bytes)
    u32 introBackdropRom;        // the eye intro's run-length backdrop, right behind the blob
    HandTicks hands;
    s32 mpGameLengthTicks[3]; // the 5, 10 and 20 minute multiplayer game lengths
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
    .demoRoms = {0x102BFFF0, 0x102C51F0, 0x102C71C0, 0x102C8C70, 0x102CB050, 0x102CCCC0, 0x102CF410,
                 0x102D1D20, 0x102D50B0, 0x102DA330, 0x102DC4C0, 0x102DE490, 0x102DFE40, 0x102E3320},
    .wendLogoRom = 0x1029F280,
    .introBackdropRom = 0x102A5A70,
    .hands = {.switchLower = {16, 12},
              .switchPoint = {17, 13},
              .switchRaise = {23, 12},
              .lowerLast = 15,
              .lowerSpan = 16,
              .reloadSwap = 17,
              .raise = 23,
              .watchRaiseLast = 22,
              .dryFire = 19,
              .knifeSwing = 15,
              .knifeHit = 23,
              .punchHit = 29,
              .grenadeHold = 240,
              .slowTriggerFire = 6,
              .magnetSound = 300,
              .shareSingle = 20,
              .shareOther = 30,
              .keyframeScale = 1.0f},
    .mpGameLengthTicks = {18000, 36000, 72000},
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
    .demoRoms = {0x102AC240, 0x102AE550, 0x102B3300, 0x102B6590, 0x102B9B10, 0x102BD050, 0x102BF740,
                 0x102C6310, 0x102CB3E0, 0x102CF800, 0x102D1D00, 0x102D5150, 0x102D7B90, 0x102D9BB0},
    .wendLogoRom = 0x1028B4D0,
    .introBackdropRom = 0x10291CC0,
    .hands = {.switchLower = {13, 10},
              .switchPoint = {14, 10},
              .switchRaise = {19, 10},
              .lowerLast = 12,
              .lowerSpan = 13,
              .reloadSwap = 14,
              .raise = 19,
              .watchRaiseLast = 18,
              .dryFire = 16,
              .knifeSwing = 12,
              .knifeHit = 19,
              .punchHit = 24,
              .grenadeHold = 200,
              .slowTriggerFire = 5,
              .magnetSound = 250,
              .shareSingle = 24,
              .shareOther = 36,
              .keyframeScale = 1.2f},
    .mpGameLengthTicks = {15000, 30000, 60000},
};

extern const RegionInfo& g_region;

#ifdef TAMRO_REGION_PAL
inline constexpr const RegionInfo& kRegion = TAMRO_REGION_PAL ? kRegionPal : kRegionJpn;
#endif
