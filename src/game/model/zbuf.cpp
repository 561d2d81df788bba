/*
 * Keeps the address and size of one depth buffer and writes the display list words that select it.
 * An address of 0 makes zbufInit allocate; zbufDeallocate only resets that address and returns no
 * memory.
 */
#include "game/model/zbuf.h"

#include "core/memp.h"
#include "game/player/player.h"
#include "game/player/tolv.h"
#include "kernel/port_addr.h"
#include "region.h"

s32 z_buffer = 0;
s32 z_buffer_width = 0;
s32 z_buffer_height = 0;

namespace {

constexpr s32 kLowerHalf = 2; // players from here on draw in the lower half with 3 or 4

s32 fullHeight() {
    return kRegion.pal ? 272 : 240;
}

} // namespace

u32 zbufHalfScreenBytes(void) {
    return 320u * static_cast<u32>(fullHeight() / 2) * 2u;
}

void zbufDeallocate(void) {
    z_buffer = 0;
}

void zbufAllocate(void) {
    if (resolution) {
        z_buffer_width = 440;
        z_buffer_height = 330;
    } else {
        z_buffer_width = 320;
        z_buffer_height = getPlayerCount() > 1 ? fullHeight() / 2 : fullHeight();
    }
    // The 64 spare bytes leave room for rounding the address up: 320 x 240 needs 153,600 + 64.
    const u32 bytes = static_cast<u32>(z_buffer_width * z_buffer_height * 2 + 64);
    const u32 addr = osVirtualToPhysical(mempAllocBytesInBank(bytes, MEMPOOL_STAGE));
    z_buffer = static_cast<s32>((addr + 63u) & ~63u);
}

void zbufSetBuffer(s32 address, s32 width, s32 height) {
    z_buffer = address;
    z_buffer_width = width;
    z_buffer_height = height;
}

Gfx_le* zbufInit(Gfx_le* gdl) {
    if (z_buffer == 0) {
        zbufAllocate();
    }
    const s32 count = getPlayerCount();
    const s32 num = get_cur_playernum();
    u32 offset = 0;
    // Player numbers start at 0. Row 120 lies 76,800 bytes into a 320-wide image, so subtracting
    // that much puts the lower half's first row at the buffer's start.
    if ((count == 2 && num == 1) || num >= kLowerHalf) {
        offset = zbufHalfScreenBytes();
    }
    gdl->w0 = 0xE7000000u;
    gdl->w1 = 0;
    gdl++;
    // The mask keeps the address a multiple of 64; both half-screen sizes already are, so the
    // subtraction does not disturb an aligned buffer.
    gdl->w0 = 0xFE000000u;
    gdl->w1 = (static_cast<u32>(z_buffer) - offset) & ~63u;
    return gdl + 1;
}

Gfx_le* zbufClearCurrentPlayer(Gfx_le* gdl) {
    gdl->w0 = 0x44000000u;
    gdl->w1 = 0;
    return gdl + 1;
}
