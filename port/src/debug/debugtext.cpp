// The debug menu's character display and its drawing.
#include "debug/debugtext.h"

#include <cstring>

#include "base/random.h"
#include "core/vi.h"
#include "debug/debugdl.h"
#include "game/main/dyn.h"
#include "region.h"

// Holds text as a grid of cells and turns the filled ones into textured rectangles in a display
// list. The write calls go through a cursor, placed relative to an origin, and tag each cell with
// the slot of the colours in force, so colours must be set before the text they apply to. Drawing
// does not clear the grid: text stays until it is overwritten or debmenuResetBuffer runs.
u8 g_DebugMenuTextBuffer[DEBTEXT_COLUMNS][DEBTEXT_ROWS][2];
Gfx_le g_DHudFgGbiPtrs[DEBTEXT_PAIRS];
Gfx_le g_DHudBgGbiPtrs[DEBTEXT_PAIRS];
s32 g_DebugMenuCurrentColorIndex = 0;
u32 g_fg_colour = 0;
u32 g_env_color = 0;
s32 g_DebugMenuTextCurrentX = 5;
s32 g_DebugMenuTextCurrentY = 1;
s32 g_DebugMenuTextStartX = 5;
s32 g_DebugMenuTextStartY = 1;
// The font's texels are not part of this program; the glyphs draw blank until it ships them.
alignas(8) u8 g_DebugMenuTexture[DEBTEXT_FONT_BYTES];
s32 g_DebugMenuPercentage = 255;

namespace {

constexpr s32 kCharBytes = 48;   // a texture rectangle: three commands
constexpr s32 kColourBytes = 32; // a colour pair: two commands
constexpr s32 kReserveCommands = 4096;
constexpr s32 kMinFreeCommands = 1024;

s32 s_pairsFilled = 0; // pairs filled since the last reset

// Alpha is stored inverted and each channel keeps its low 8 bits: opaque white (255, 255, 255,
// 255) becomes 0xFFFFFF00.
u32 packColour(s32 r, s32 g, s32 b, s32 a) {
    return static_cast<u32>(r & 0xFF) << 24 | static_cast<u32>(g & 0xFF) << 16 |
           static_cast<u32>(b & 0xFF) << 8 | static_cast<u32>((255 - a) & 0xFF);
}

// The pair of the current colours, taking the next one in rotation for a new combination.
s32 currentPair() {
    // Reusing a match keeps text that alternates between a few colours from using up the slots.
    // Entries past s_pairsFilled may date from before a reset, so they are not compared.
    for (s32 i = 0; i < s_pairsFilled; i++) {
        if (static_cast<u32>(g_DHudFgGbiPtrs[i].w1) == g_fg_colour &&
            static_cast<u32>(g_DHudBgGbiPtrs[i].w1) == g_env_color) {
            return i;
        }
    }
    const s32 i = g_DebugMenuCurrentColorIndex;
    debugdl::put(&g_DHudFgGbiPtrs[i], debugdl::OP_SETPRIMCOLOR, 0, g_fg_colour);
    debugdl::put(&g_DHudBgGbiPtrs[i], debugdl::OP_SETENVCOLOR, 0, g_env_color);
    // After slot 31 comes slot 0 again: the 33rd combination since a reset replaces the first, and
    // cells still tagged 0 then draw in the new colours.
    g_DebugMenuCurrentColorIndex = (i + 1) % DEBTEXT_PAIRS;
    if (s_pairsFilled < DEBTEXT_PAIRS) {
        s_pairsFilled++;
    }
    return i;
}

bool inBuffer(s32 x, s32 y) {
    return x >= 0 && x < DEBTEXT_COLUMNS && y >= 0 && y < DEBTEXT_ROWS;
}

// The font set-up: texture image, tile and tile size of the 128 x 21 IA8 font.
Gfx_le* fontSetup(Gfx_le* g) {
    g = debugdl::put(g, debugdl::OP_RDPPIPESYNC, 0, 0);
    g = debugdl::put(g, 0xFD, 3u << 21 | 1u << 19 | 127u, reinterpret_cast<uintptr_t>(g_DebugMenuTexture));
    // The line length counts 64-bit words: 128 one-byte texels make 16. The tile size below is in
    // quarter texels, hence the factor 4.
    g = debugdl::put(g, 0xF5, 3u << 21 | 1u << 19 | 16u << 9, 0);
    g = debugdl::put(g, 0xF2, 0, 127u * 4 << 12 | 20u * 4);
    return debugdl::put(g, debugdl::OP_ENDDL, 0, 0);
}

} // namespace

Gfx_le g_DebugMenuTextureDisplayList[5];

namespace {
struct FontListInit {
    // Fills the list during static initialisation. fontSetup writes exactly five commands, so
    // adding one means enlarging the array.
    FontListInit() { fontSetup(g_DebugMenuTextureDisplayList); }
};
FontListInit s_fontListInit;
} // namespace

void debmenuInit(void) {}

void debmenuResetBuffer(void) {
    if constexpr (kRegion.pal) {
        return;
    }
    memset(g_DebugMenuTextBuffer, 0, sizeof g_DebugMenuTextBuffer);
    // Reset together with the cells and the fill count, because currentPair relies on slots being
    // filled from 0 upwards.
    g_DebugMenuCurrentColorIndex = 0;
    s_pairsFilled = 0;
    debmenuResetPosition();
}

void debmenuRefresh(void) {
    debmenuResetBuffer();
}

void debmenuResetPosition(void) {
    if constexpr (kRegion.pal) {
        return;
    }
    g_DebugMenuTextCurrentX = g_DebugMenuTextStartX;
    g_DebugMenuTextCurrentY = g_DebugMenuTextStartY;
}

void debmenuSetPos(s32 x, s32 y) {
    if constexpr (kRegion.pal) {
        return;
    }
    g_DebugMenuTextCurrentX = g_DebugMenuTextStartX + x;
    g_DebugMenuTextCurrentY = g_DebugMenuTextStartY + y;
}

void debmenuSetFgColour(s32 r, s32 g, s32 b, s32 a) {
    if constexpr (!kRegion.pal) {
        g_fg_colour = packColour(r, g, b, a);
    }
}

void debmenuSetEnvColor(s32 r, s32 g, s32 b, s32 a) {
    if constexpr (!kRegion.pal) {
        g_env_color = packColour(r, g, b, a);
    }
}

s32 debmenuWriteCharAtPos(s32 x, s32 y, u8 ch) {
    if constexpr (kRegion.pal) {
        return -1;
    }
    // Callers place text by screen position; a cell past the buffer is dropped, not written.
    if (!inBuffer(x, y)) {
        return -1;
    }
    // Looked up after the range check, so a dropped character takes no colour slot.
    const s32 pair = currentPair();
    g_DebugMenuTextBuffer[x][y][0] = ch;
    g_DebugMenuTextBuffer[x][y][1] = static_cast<u8>(pair);
    return pair;
}

void debmenuWriteChar(u8 ch) {
    if constexpr (kRegion.pal) {
        return;
    }
    const s32 x = g_DebugMenuTextCurrentX;
    const s32 y = g_DebugMenuTextCurrentY;
    if (ch >= 32 && ch <= 126) {
        debmenuWriteCharAtPos(x, y, ch);
    } else if (ch == 0 && inBuffer(x, y)) {
        g_DebugMenuTextBuffer[x][y][0] = 0;
    }
    g_DebugMenuTextCurrentX++;
    // Wrapping follows the view size: a width of 320 gives 307 / 4 = 76, so text wraps after
    // column 75. A height of 240 gives 230 / 7 = 32, and on reaching that row text restarts at the
    // origin row.
    const s32 lastColumn = (viGetX() - 13) / 4;
    if (ch == '\n' || ch == '\r' || g_DebugMenuTextCurrentX >= lastColumn) {
        g_DebugMenuTextCurrentX = g_DebugMenuTextStartX;
        g_DebugMenuTextCurrentY++;
        if (g_DebugMenuTextCurrentY >= (viGetY() - 10) / 7) {
            g_DebugMenuTextCurrentY = g_DebugMenuTextStartY;
        }
    }
}

void debmenuPrintString(const char* str) {
    if (str == nullptr) {
        return;
    }
    while (*str) {
        debmenuWriteChar(static_cast<u8>(*str++));
    }
}

void debmenuSetPositionAndWriteChar(s32 x, s32 y, u8 ch) {
    debmenuSetPos(x, y);
    debmenuWriteChar(ch);
}

void debmenuSetPositionAndWriteString(s32 x, s32 y, const char* str) {
    debmenuSetPos(x, y);
    debmenuPrintString(str);
}

Gfx_le* debmenuDraw(Gfx_le* gdl) {
    return debmenuDrawWithRoom(gdl, dynGetFreeGfx(gdl));
}

Gfx_le* debmenuDrawWithRoom(Gfx_le* gdl, s32 freeCommands) {
    if constexpr (kRegion.pal) {
        return gdl;
    }
    // The need in bytes of what would be emitted: every character and every change of pair.
    s64 need = 0;
    s32 lastPair = -1;
    for (s32 y = 0; y < DEBTEXT_ROWS; y++) {
        for (s32 x = 0; x < DEBTEXT_COLUMNS; x++) {
            if (g_DebugMenuTextBuffer[x][y][0] != 0) {
                need += kCharBytes;
                if (g_DebugMenuTextBuffer[x][y][1] != lastPair) {
                    need += kColourBytes;
                    lastPair = g_DebugMenuTextBuffer[x][y][1];
                }
            }
        }
    }
    // An empty grid adds no commands and leaves g_DebugMenuPercentage unchanged; past this point
    // need is a valid divisor.
    if (need == 0) {
        return gdl;
    }
    const s64 room = static_cast<s64>(freeCommands) - kReserveCommands;
    s32 share;
    if (room <= 0) {
        share = 0;
    } else if (need <= room) {
        share = 256;
    } else {
        // The share is the chance out of 256 that a character is drawn: room 1000 against need
        // 2000 gives 127, about half. The value 256 above exceeds every random byte, so nothing is
        // thinned.
        share = static_cast<s32>(room * 255 / need);
    }
    g_DebugMenuPercentage = share;

    s32 left = freeCommands;
    gdl = debugdl::call(gdl, g_DebugMenuTextureDisplayList);
    left--;
    lastPair = -1;
    for (s32 y = 0; y < DEBTEXT_ROWS; y++) {
        for (s32 x = 0; x < DEBTEXT_COLUMNS; x++) {
            const u8 ch = g_DebugMenuTextBuffer[x][y][0];
            if (ch == 0) {
                continue;
            }
            const u8 pair = g_DebugMenuTextBuffer[x][y][1] % DEBTEXT_PAIRS;
            if (pair != lastPair) {
                *gdl++ = g_DHudFgGbiPtrs[pair];
                *gdl++ = g_DHudBgGbiPtrs[pair];
                left -= 2;
                lastPair = pair;
            }
            if (static_cast<s32>(randomGetNext() & 0xFF) < share && left >= kMinFreeCommands) {
                // The font holds 32 glyphs a row, starting at the space. For 'A' (65) the column
                // is 65 % 32 = 1 and the row 33 / 32 = 1, so its texels start at (4, 7).
                gdl = debugdl::texRect(gdl, static_cast<u32>(4 * x), static_cast<u32>(7 * y), 4, 7,
                                       (ch % 32u) * 4, (ch - 32u) / 32 * 7);
                left -= 3;
            }
        }
    }
    return gdl;
}
