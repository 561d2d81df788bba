// Per-frame display-list memory.
#include "game/main/dyn.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "kernel/dram.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"
#include "core/memp.h"
#include "kernel/port_addr.h"
#include "base/system.h"
#include "kernel/tlbmanage.h"
#include "core/token.h"

// Hands out the memory that one frame writes and the renderer then reads: a master display list in
// the stage bank and a vertex pool outside it. Both are split into two halves, and
// g_GfxActiveBufferIndex picks the half in use for both. dynInitMemory sets them up once per
// stage; each frame then fetches the list start, bumps allocations through the vertex half, and
// ends with dynSwapBuffers. The overrun check in dynGetFreeGfx2 has to come before that swap.
s32 g_GfxSizesByPlayerCount[4] = {65536, 98304, 131072, 163840};
s32 g_VtxSizesByPlayerCount[4] = {65536, 98304, 131072, 163840};

// The third pointer is the end of the second half, so index + 1 gives the end of either half. The
// vertex array below works the same way.
u8* g_GfxBuffers[3] = {};
u8* g_VtxBuffers[3] = {};
// The allocation cursor of the vertex pool, not of the display list; null until dynInitMemory has
// run.
u8* g_GfxMemPos = nullptr;
u8 g_GfxActiveBufferIndex = 0;
s32 g_GfxRequestedDisplayList = 0;

namespace {

// Console memory is 16 MiB: a larger size token cannot be meant.
constexpr s64 kMaxTokenKiB = 16 * 1024;

s32 s_portVtxConBudget = 0; // what the console had for this player count
s32 s_vtxWarnLevel = 0;     // 0 none, 1 over budget reported, 2 overrun reported
bool s_gfxOverrunReported = false;
// Written by portDynStageHeadroom while the heap is sized, then read by dynInitMemory.
s32 s_portStageHeadroom = DYN_STAGE_HEADROOM_DEFAULT;
s64 s_vtxRefusedBytes = 0; // asked for this frame beyond the half
bool s_vtxRefusalLogged = false;

int (*s_hdStageQuery)(int) = nullptr;

bool hdStage() {
    const int stage = lvlGetCurrentStageToLoad();
    return (s_hdStageQuery != nullptr ? s_hdStageQuery(stage) : kelmLevelRouteWanted(stage)) != 0;
}

// No players, as on the title stage, uses the one-player entry; four players give index 3.
s32 playerIndex() {
    return std::clamp(getPlayerCount(), 1, 4) - 1;
}

// A size token's value in KiB, or -1 when the token is not given.
s64 tokenKiB(const char* token) {
    const char* text = tokenFind(1, token);
    if (text == nullptr) {
        return -1;
    }
    // The clamp also keeps the later products in 32 bits: 16,384 KiB × 2,048 is 33,554,432.
    return std::clamp<s64>(std::strtoll(text, nullptr, 10), 0, kMaxTokenKiB);
}

int asInt(s64 v) {
    return static_cast<int>(std::clamp<s64>(v, INT_MIN, INT_MAX));
}

u8* vtxHalfEnd() {
    return g_VtxBuffers[g_GfxActiveBufferIndex + 1];
}

// The pool has no free: a frame's allocations bump through its half. Past the half lies the
// other half, which the render worker may be drawing from, so such a request is refused.
void* takeVtx(s64 bytes) {
    // The size is compared with the space left before the cursor moves, so a huge count cannot
    // push the pointer past the half. Negative sizes are refused, and callers must be ready for
    // null.
    if (g_GfxMemPos != nullptr && bytes >= 0 && bytes <= vtxHalfEnd() - g_GfxMemPos) {
        u8* p = g_GfxMemPos;
        g_GfxMemPos += bytes;
        return p;
    }
    // Refused bytes are counted so that dynSwapBuffers can report the frame's whole demand.
    s_vtxRefusedBytes += std::max<s64>(bytes, 0);
    if (!s_vtxRefusalLogged) {
        s_vtxRefusalLogged = true;
        const s64 used = g_GfxMemPos != nullptr ? g_GfxMemPos - g_VtxBuffers[g_GfxActiveBufferIndex] : 0;
        sysLogPrintf(LOG_ERROR,
                     "dyn: stage %d: vertex pool half full, %d bytes refused (%d of %d used); later "
                     "refusals this stage are not logged",
                     lvlGetCurrentStageToLoad(), asInt(bytes), asInt(used), asInt(DYN_VTX_HALF_BYTES));
    }
    return nullptr;
}

} // namespace

void dynInit(void) {
    // The debug block registers once the debug registry exists; nothing else to set up.
}

void dynInitMemory(void) {
    const s32 idx = playerIndex();
    if (const s64 kib = tokenKiB("-mgfx"); kib >= 0) {
        // The token's size replaces the table entry, so it stays in force for this player count
        // until another token changes it.
        g_GfxSizesByPlayerCount[idx] = static_cast<s32>(kib * 1024);
    }
    if (const s64 kib = tokenKiB("-mvtx"); kib >= 0) {
        g_VtxSizesByPlayerCount[idx] = static_cast<s32>(kib * 1024);
    }

    const s64 a = g_GfxSizesByPlayerCount[idx];
    s64 half = 2 * a;
    if (hdStage()) {
        const s64 bankLeft = mempGetBankSizeLeft(MEMPOOL_STAGE);
        const s64 left = bankLeft - s_portStageHeadroom;
        // The whole block is 4 × a × mult, so each step asks for exactly the bytes its block
        // needs. With a = 102,400 and 2,000,000 bytes left, 32a does not fit but 16a (1,638,400)
        // does, giving x4.
        const s32 mult = left >= 32 * a ? 8 : left >= 16 * a ? 4 : left >= 8 * a ? 2 : 1;
        half = 2 * a * mult;
        sysLogPrintf(LOG_INFO,
                     "dyn: KELM stage %d: master display list %d KB per half (x%d), stage bank left %d KB, "
                     "%d KB kept for the level load",
                     lvlGetCurrentStageToLoad(), asInt(half / 1024), mult, asInt(bankLeft / 1024),
                     s_portStageHeadroom / 1024);
    }

    // Both halves in one block, its start aligned for the commands' 64-bit words.
    const u32 bytes = static_cast<u32>(2 * half);
    u8* block = static_cast<u8*>(mempAllocBytesInBank(bytes + 15, MEMPOOL_STAGE));
    // The 15 spare bytes pay for this shift: an address ending in 9 moves up by 7, and an aligned
    // one stays put.
    block += (16 - reinterpret_cast<uintptr_t>(block) % 16) % 16;
    g_GfxBuffers[0] = block;
    g_GfxBuffers[1] = block + half;
    g_GfxBuffers[2] = block + 2 * half;

    // The pool's halves have a fixed size. The "-mvtx" value only sets the budget that
    // dynSwapBuffers warns about.
    u8* pool = static_cast<u8*>(osPhysicalToVirtual(tlbmanageGetTlbAllocatedBlock()));
    g_VtxBuffers[0] = pool;
    g_VtxBuffers[1] = pool + DYN_VTX_HALF_BYTES;
    g_VtxBuffers[2] = pool + 2 * DYN_VTX_HALF_BYTES;

    g_GfxActiveBufferIndex = 0;
    s_vtxWarnLevel = 0;
    s_gfxOverrunReported = false;
    s_vtxRefusedBytes = 0;
    s_vtxRefusalLogged = false;
    s_portVtxConBudget = g_VtxSizesByPlayerCount[idx];
    g_GfxMemPos = g_VtxBuffers[0];
}

void* dynGetMasterDisplayList(void) {
    g_GfxRequestedDisplayList = 1;
    return g_GfxBuffers[g_GfxActiveBufferIndex];
}

s32 dynGetFreeGfx(const void* gdl) {
    // Negative once the list has run past its half.
    const s64 bytes = g_GfxBuffers[g_GfxActiveBufferIndex + 1] - static_cast<const u8*>(gdl);
    return asInt(bytes / DYN_GFX_COMMAND_BYTES);
}

s32 dynGetFreeGfx2(const void* gdl) {
    const s32 free = dynGetFreeGfx(gdl);
    const u8* start = g_GfxBuffers[g_GfxActiveBufferIndex];
    const u8* end = g_GfxBuffers[g_GfxActiveBufferIndex + 1];
    if (static_cast<const u8*>(gdl) > end && !s_gfxOverrunReported) {
        s_gfxOverrunReported = true;
        const s64 past = static_cast<const u8*>(gdl) - end;
        sysLogPrintf(
            LOG_ERROR, "dyn: stage %d overran the master display list: %d commands past a %d command half",
            lvlGetCurrentStageToLoad(), asInt((past + DYN_GFX_COMMAND_BYTES - 1) / DYN_GFX_COMMAND_BYTES),
            asInt((end - start) / DYN_GFX_COMMAND_BYTES));
    }
    return free;
}

void* dynAllocateVertices(s32 count) {
    return takeVtx(s64{count} * 16);
}

Mtx* dynAllocateMatrix(void) {
    return static_cast<Mtx*>(takeVtx(sizeof(Mtx)));
}

Light* dynAllocateLights(s32 count) {
    return static_cast<Light*>(takeVtx(s64{count} * static_cast<s64>(sizeof(Light))));
}

void* dynAllocate(s32 size) {
    // Rounds up to 16 bytes: a request for 20 takes 32.
    return takeVtx((s64{size} + 15) & ~s64{15});
}

s32 dynGetFreeVtx(void) {
    return g_GfxMemPos != nullptr ? asInt(vtxHalfEnd() - g_GfxMemPos) : 0;
}

void dynSwapBuffers(void) {
    if (g_GfxMemPos == nullptr) {
        return;
    }
    const s64 used = (g_GfxMemPos - g_VtxBuffers[g_GfxActiveBufferIndex]) + s_vtxRefusedBytes;
    if (used <= DYN_VTX_HALF_BYTES) {
        // Each level is reported once per stage, and an overrun also silences the milder budget
        // warning.
        if (used > s_portVtxConBudget && s_vtxWarnLevel == 0) {
            s_vtxWarnLevel = 1;
            osSyncPrintf("D500: vtx pool: frame used %d bytes, console budget %d (port pool %d)\n",
                         asInt(used), s_portVtxConBudget, asInt(DYN_VTX_HALF_BYTES));
        }
    } else if (s_vtxWarnLevel < 2) {
        s_vtxWarnLevel = 2;
        osSyncPrintf("D500: vtx pool OVERRUN: frame used %d bytes, port pool %d\n", asInt(used),
                     asInt(DYN_VTX_HALF_BYTES));
    }
    g_GfxRequestedDisplayList = 0;
    // The half just filled stays untouched during the next frame, while the renderer reads it.
    g_GfxActiveBufferIndex ^= 1;
    g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex];
    s_vtxRefusedBytes = 0;
}

s32 portGfxHalfCon(void) {
    // Reads the token directly because the heap is sized before dynInitMemory has stored it in the
    // table.
    if (const s64 kib = tokenKiB("-mgfx"); kib >= 0) {
        return static_cast<s32>(kib * 2048);
    }
    return 2 * g_GfxSizesByPlayerCount[playerIndex()];
}

s32 portDynGfxReserve(void) {
    // Equals the display-list block at x8: "-mgfx100" gives 16 × 204,800 = 3,276,800 bytes.
    return hdStage() ? 16 * portGfxHalfCon() : 0;
}

s32 portDynStageHeadroom(s32 maAuthored) {
    s64 headroom = DYN_STAGE_HEADROOM_DEFAULT;
    if (hdStage() && portBigDram()) {
        const s64 rest = s64{mempGetBankSizeLeft(MEMPOOL_STAGE)} -
                         (s64{maAuthored} + 2 * s64{portGfxHalfCon()} + 0xB0BC00);
        // The default is the minimum, so a small or negative remainder has no effect.
        headroom = std::max(headroom, rest);
    }
    s_portStageHeadroom = asInt(headroom);
    return s_portStageHeadroom;
}

void dynRemovedFunc(void) {}

s32 dynCalculateMembarLength(void) {
    return 0;
}

void* dynDrawMembars(void* gdl) {
    return gdl;
}

void dynSetHdStageQueryForTest(int (*query)(int stage)) {
    // Null brings back the normal route check.
    s_hdStageQuery = query;
}
