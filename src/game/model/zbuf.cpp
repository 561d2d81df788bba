// Stand-in for the depth buffer.
#include "game/model/zbuf.h"

#include "core/memp.h"
#include "core/vi.h"
#include "game/player/player_context.h"

namespace {

constexpr u32 kSecondPlayerOffset = 76800;

u8* s_zbuf = nullptr;

} // namespace

void zbufDeallocate(void) {
    s_zbuf = nullptr;
}

Gfx_le* zbufInit(Gfx_le* gdl) {
    if (!s_zbuf) {
        // One frame buffer's worth with room below it for the second player's offset.
        u8* block = static_cast<u8*>(mempAllocBytesInBank(viFrameBufBytes() + kSecondPlayerOffset + 64, 4));
        s_zbuf = block + kSecondPlayerOffset;
    }
    uintptr_t addr = reinterpret_cast<uintptr_t>(s_zbuf);
    if (getPlayerCount() == 2 && get_cur_playernum() == 1) {
        addr -= kSecondPlayerOffset;
    }
    addr &= ~static_cast<uintptr_t>(63);
    gdl->w0 = 0xE7000000u;
    gdl->w1 = 0;
    gdl++;
    gdl->w0 = 0xFE000000u;
    gdl->w1 = addr;
    return gdl + 1;
}

Gfx_le* zbufClearCurrentPlayer(Gfx_le* gdl) {
    gdl->w0 = 0x44000000u;
    gdl->w1 = 0;
    return gdl + 1;
}
