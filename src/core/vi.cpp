// Video settings, frame buffers, per-player viewports and the screen shake.
#include "core/vi.h"

#include <atomic>

#include <algorithm>
#include <cstring>

#include "PR/gu.h"
#include "game/main/dyn.h"
#include "game/model/zbuf.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/playerview.h"
#include "game/stage/lv.h"
#include "region.h"
#include "weak_refs.h"
#include "video/video.h"

// The two slots trade roles each frame instead of moving data between fixed front and back
// structures. video_related_8 copies the published slot into the new back one, so a setting lasts
// until a setter changes it.
VideoSettings g_ViDataArray[2];
VideoSettings* g_ViBackData = &g_ViDataArray[1];
VideoSettings* g_ViFrontData = &g_ViDataArray[0];
u8 g_ViBackIndex = 1;
u8 g_ViFrontIndex = 0;
s32 g_viColorOutputMode = 1;
// The size of the frame last handed to the renderer, for threads other than the game's.
std::atomic<u32> s_sizeForOtherThreads{0};
Mtx g_viProjectionMatrix;
Mtxf g_viProjectionMatrixF;
u16 g_viPerspNorm = 0;
std::atomic<s32> g_ViShakeIntensity{0};
std::atomic<u32> g_ViShakeTimer{0};
// Flips on every retrace, whether or not a shake is running, so the shake pushes the picture
// alternately one way and the other.
s32 g_viVstartSign = 1;
std::atomic<s32> g_ViUnblackTimer{0};
s32 g_viHorizontalOffset = 0;
s32 D_800232A0 = 0;
u32 g_viOriginalHstart = 0;
u32 g_viOriginalVstart0 = 0;
u32 g_viOriginalVstart1 = 0;
f32 g_ViXScales[2] = {1.0f, 1.0f};
f32 g_ViYScales[2] = {1.0f, 1.0f};
OSViMode g_ViModes[2];
// Stays null until a frame in mode 1 is published to that slot, which is why viSchedSwap tests the
// pointer as well as the change flag.
OSViMode* g_ViModePtrs[2] = {nullptr, nullptr};
s32 g_ViChangeVideoModes[2] = {0, 0};

namespace {

// These tables are indexed by video mode. Readers clamp the mode to 0 to 2 first.
constexpr s16 kScreenWidths[3] = {320, 320, 640};
constexpr s16 kScreenHeightsJpn[3] = {240, 240, 480};
constexpr s16 kScreenHeightsPal[3] = {272, 272, 572};
constexpr u32 kFillBlack = 0x00010001;
constexpr s32 kShakeMax = 14;
constexpr u32 kShakeRetraces = 10;

// The console video mode in use on the scheduler side (the start registers after the shake),
// and the mode's registers as they were at scheduler creation, which the frame swap copies.
OSViMode s_schedMode;
OSViMode s_baseMode;
// The scheduler flips this index itself, apart from g_ViBackIndex. The two stay on the same slots
// only if they start equal and there is one swap for each published frame.
s32 s_schedFbIndex = 1; // slot of the frame the next swap applies (the first back index)
u8* s_taskFrameBuf = nullptr;

s16 screenHeight(s32 mode) {
    const s16* h = g_region.pal ? kScreenHeightsPal : kScreenHeightsJpn;
    return h[std::clamp(mode, 0, 2)];
}

using gbi::put;

// The pipeline commands, in the console's encoding.
Gfx_le* pipeSync(Gfx_le* gdl) {
    return put(gdl, 0xE7000000u, 0);
}
Gfx_le* fillCycle(Gfx_le* gdl) {
    return put(gdl, 0xBA001402u, 0x00300000u); // cycle type (shift 20, 2 bits) = fill
}
// Corners are packed as 12-bit quarter pixels, with the lower right in the first word: 319 becomes
// 1276. In fill cycle the lower-right pixel is drawn too, so callers pass the last column and row,
// not the size.
Gfx_le* fillRect(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry) {
    const u64 w0 =
        0xF6000000u | (static_cast<u64>(lrx * 4 & 0xFFF) << 12) | static_cast<u64>(lry * 4 & 0xFFF);
    const u64 w1 = (static_cast<u64>(ulx * 4 & 0xFFF) << 12) | static_cast<u64>(uly * 4 & 0xFFF);
    return put(gdl, w0, w1);
}
// The corner order is the reverse of fillRect: upper left in the first word, lower right in the
// second. The caller passes the full width and height here, not the last pixel.
Gfx_le* scissor(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry) {
    const u64 w0 =
        0xED000000u | (static_cast<u64>(ulx * 4 & 0xFFF) << 12) | static_cast<u64>(uly * 4 & 0xFFF);
    const u64 w1 = (static_cast<u64>(lrx * 4 & 0xFFF) << 12) | static_cast<u64>(lry * 4 & 0xFFF);
    return put(gdl, w0, w1);
}
Gfx_le* fillColor(Gfx_le* gdl, u32 c) {
    return put(gdl, 0xF7000000u, c);
}
// The sync after the rectangle lets the drawing finish before a later command changes the pipeline
// state.
Gfx_le* blackFill(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry) {
    return pipeSync(fillRect(gdl, ulx, uly, lrx, lry));
}

u64 consoleAddr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// The scaling is applied on each read and never stored back, so the settings keep the angle that
// was set. Stage 90 is passed to the scaler as a separate case.
f32 scaledFovY() {
    const f32 fovy = g_ViBackData->fovy;
    const s32 title = lvlGetCurrentStageToLoad() == 90 ? 1 : 0;
    return portScaleFovY(fovy, title);
}

void setPlayerPerspective() {
    currentPlayerSetPerspective(g_ViBackData->znear, scaledFovY(), g_ViBackData->aspect);
    currentPlayerSetCameraScale();
}

// Adds `delta` to each 16-bit half of a start register, modulo 0xFFFF.
u32 shiftHalves(u32 reg, s32 delta) {
    // C++ remainders keep the sign of the dividend, so 0xFFFF is added before the second
    // remainder. A half of 0 shifted by -14 gives 65521 (0xFFF1). The halves wrap separately and
    // no borrow passes between them.
    const s64 hi = ((static_cast<s64>(reg >> 16) + delta) % 0xFFFF + 0xFFFF) % 0xFFFF;
    const s64 lo = ((static_cast<s64>(reg & 0xFFFF) + delta) % 0xFFFF + 0xFFFF) % 0xFFFF;
    return static_cast<u32>(hi << 16 | lo);
}

} // namespace

// The size is fixed by mode 1 at two bytes a pixel, whatever mode is current: 320 * 240 * 2 =
// 153600 bytes, or 174080 with the PAL height of 272.
u32 viFrameBufBytes(void) {
    return 320u * static_cast<u32>(screenHeight(1)) * 2u;
}

// The buffers lie back to back, so index 1 starts at 0x70025800 when the height is 240.
u32 viFrameBufAddr(s32 index) {
    return 0x70000000u + static_cast<u32>(index) * viFrameBufBytes();
}

// Resets the slot roles, buffer addresses and offsets only; mode, sizes and view fields keep their
// values. The scheduler's index must restart at the back index, or swaps would apply the wrong
// slot.
void viInitVideoSettings(void) {
    g_ViBackIndex = 1;
    g_ViFrontIndex = 0;
    g_ViFrontData = &g_ViDataArray[0];
    g_ViBackData = &g_ViDataArray[1];
    g_ViFrontData->framebuf = reinterpret_cast<u8*>(static_cast<uintptr_t>(viFrameBufAddr(0)));
    g_ViBackData->framebuf = reinterpret_cast<u8*>(static_cast<uintptr_t>(viFrameBufAddr(1)));
    g_viHorizontalOffset = 0;
    D_800232A0 = g_region.pal ? -32 : 0;
    s_schedFbIndex = 1;
}

// One clear covers both buffers because they are adjacent. It writes through the fixed console
// address, so that range must already be mapped.
void viInitBuffers(void) {
    zbufDeallocate();
    memset(reinterpret_cast<void*>(static_cast<uintptr_t>(0x70000000u)), 0, 2 * viFrameBufBytes());
}

// Ends the building of a frame: publishes the back settings to their slot for viSchedSwap, then
// exchanges the roles. Setters called afterwards affect the next frame.
void video_related_8(void) {
    VideoSettings* back = g_ViBackData;
    const s32 slot = g_ViBackIndex;
    // The scheduler reads the published slots at its swap, under the same lock.
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    // This must compare with the front settings before the roles change. On entering mode 2,
    // viVsyncRelated counts 2, 1, 0 and un-blanks the video on the second retrace.
    if (back->mode != g_ViFrontData->mode && back->mode == 2) {
        g_ViUnblackTimer = 2;
    }
    // The scale is screen size over buffer size: 320 over 640 gives 0.5. A zero buffer size gives
    // 1 instead of dividing by zero, and mode 0 keeps the vertical scale at 1.
    g_ViXScales[slot] = back->bufx != 0 ? static_cast<f32>(back->x) / back->bufx : 1.0f;
    g_ViYScales[slot] = back->mode == 0 || back->bufy == 0 ? 1.0f : static_cast<f32>(back->y) / back->bufy;
    if (back->mode == 1) {
        OSViMode& m = g_ViModes[slot];
        // Starting from the saved base mode keeps the shake offset, which is written to
        // s_schedMode, out of the published registers.
        m = s_baseMode;
        const u32 bufx = static_cast<u32>(back->bufx);
        const u32 bufy = static_cast<u32>(back->bufy);
        u32 vDiv = 480;
        if (g_region.pal) {
            // With PAL a height of 272 gives 272 * 2048 / 544 = 1024, while 330 uses the larger
            // divisor and gives 1181. Elsewhere 240 * 2048 / 480 is also 1024.
            vDiv = bufy == 330 ? 572 : 544;
        }
        m.comRegs.width = bufx;
        m.comRegs.xScale = bufx * 1024 / 640;
        m.comRegs.hStart = shiftHalves(g_viOriginalHstart, g_viHorizontalOffset);
        for (s32 f = 0; f < 2; f++) {
            // The origin is one line of 16-bit pixels in bytes: 640 for a width of 320.
            m.fldRegs[f].origin = 2 * bufx;
            m.fldRegs[f].yScale = bufy * 2048 / vDiv;
        }
        m.fldRegs[0].vStart = shiftHalves(g_viOriginalVstart0, D_800232A0);
        m.fldRegs[1].vStart = shiftHalves(g_viOriginalVstart1, D_800232A0);
        g_ViModePtrs[slot] = &m;
        g_ViChangeVideoModes[slot] = 1;
    } else {
        g_ViChangeVideoModes[slot] = 0;
    }
    osSetIntMask(mask);
    // In 32-bit colour the task gets the base address whichever slot is current.
    s_taskFrameBuf =
        g_viColorOutputMode ? back->framebuf : reinterpret_cast<u8*>(static_cast<uintptr_t>(0x70000000u));

    g_ViFrontIndex = g_ViBackIndex;
    g_ViBackIndex ^= 1;
    g_ViFrontData = back;
    g_ViBackData = &g_ViDataArray[g_ViBackIndex];
    *g_ViBackData = *g_ViFrontData;
    // The copied settings carry the other slot's buffer, so the address is set again. This also
    // ends any override made by viSetFrameBuf2.
    g_ViBackData->framebuf = reinterpret_cast<u8*>(static_cast<uintptr_t>(viFrameBufAddr(g_ViBackIndex)));
    // Both dimensions share one atomic word, so a reader cannot pair the width of one frame with
    // the height of another.
    s_sizeForOtherThreads.store(static_cast<u32>(static_cast<u16>(back->x)) << 16 | static_cast<u16>(back->y),
                                std::memory_order_relaxed);
}

void viGetSizeAnyThread(s16* x, s16* y) {
    u32 v = s_sizeForOtherThreads.load(std::memory_order_relaxed);
    if (v == 0) { // before the first frame: the console screen
        // Zero doubles as the mark for no frame yet, and the fallback is the size of mode 1,
        // packed the same way.
        v = 320u << 16 | static_cast<u16>(screenHeight(1));
    }
    *x = static_cast<s16>(v >> 16);
    *y = static_cast<s16>(v & 0xFFFF);
}

// Null until video_related_8 has run for the first time.
u8* viGetTaskFrameBuf(void) {
    return s_taskFrameBuf;
}

void viSchedInitMode(void) {
    // The console's mode table is not part of this program: the start registers begin at 0.
    s_schedMode = {};
    // With zero start registers, published starts consist of the offsets alone: the PAL offset of
    // -32 gives 0xFFDF in each half.
    s_baseMode = s_schedMode;
    g_viOriginalHstart = s_schedMode.comRegs.hStart;
    g_viOriginalVstart0 = s_schedMode.fldRegs[0].vStart;
    g_viOriginalVstart1 = s_schedMode.fldRegs[1].vStart;
}

void viVsyncRelated(void) {
    // The intensity is cleared on the retrace that takes the timer from 1 to 0, before the offset
    // is computed. A timer of 10 therefore gives nine displaced retraces and a tenth at rest.
    const u32 timer = g_ViShakeTimer.load(std::memory_order_relaxed);
    if (timer > 0) {
        g_ViShakeTimer.store(timer - 1, std::memory_order_relaxed);
        if (timer == 1) {
            g_ViShakeIntensity.store(0, std::memory_order_relaxed);
        }
    }
    const s32 offset = g_viVstartSign * g_ViShakeIntensity.load(std::memory_order_relaxed);
    // Each offset is applied to the original registers, not the last result, so shakes do not add
    // up.
    s_schedMode.fldRegs[0].vStart = shiftHalves(g_viOriginalVstart0, offset);
    s_schedMode.fldRegs[1].vStart = shiftHalves(g_viOriginalVstart1, offset);
    const s32 unblack = g_ViUnblackTimer.load(std::memory_order_relaxed);
    if (unblack == 1 || unblack == 2) {
        g_ViUnblackTimer.store(unblack - 1, std::memory_order_relaxed);
        if (unblack == 1) {
            osViBlack(0);
        }
    }
    osViSetSpecialFeatures(0);
    g_viVstartSign = -g_viVstartSign;
}

void viSchedSwap(void) {
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    // Uses the scheduler's own slot, since g_ViBackIndex may already have moved on to the next
    // frame.
    const s32 i = s_schedFbIndex;
    if (g_ViChangeVideoModes[i] && g_ViModePtrs[i]) {
        s_schedMode = *g_ViModePtrs[i];
        osViSetMode(g_ViModePtrs[i]);
        // Clearing the flag makes a published mode apply once; video_related_8 sets it again for
        // the next frame in mode 1.
        g_ViChangeVideoModes[i] = 0;
    }
    osViSetXScale(g_ViXScales[i]);
    osViSetYScale(g_ViYScales[i]);
    s_schedFbIndex ^= 1;
    osSetIntMask(mask);
}

void viSchedBlankForReset(void) {
    osViBlack(1);
}

// Overwrites both the screen and buffer sizes, so custom sizes from viSetXY or viSetBuf must be
// set after this call. The size lookup clamps the mode, but the stored mode is not clamped.
void viSetVideoMode(s32 m) {
    g_ViBackData->mode = static_cast<u8>(m);
    g_ViBackData->x = g_ViBackData->bufx = kScreenWidths[std::clamp(m, 0, 2)];
    g_ViBackData->y = g_ViBackData->bufy = screenHeight(m);
}

void viSetColorMode16Bit(void) {
    g_viColorOutputMode = 1;
}
void viSetColorMode32Bit(void) {
    g_viColorOutputMode = 0;
}

void viSetBuf(s16 x, s16 y) {
    g_ViBackData->bufx = x;
    g_ViBackData->bufy = y;
}

void viSetXY(s16 x, s16 y) {
    g_ViBackData->x = x;
    g_ViBackData->y = y;
}

// The size goes to the back settings and to the current player, so select the player before
// calling this.
void viSetViewSize(s16 x, s16 y) {
    g_ViBackData->viewx = x;
    g_ViBackData->viewy = y;
    currentPlayerSetScreenSize(x, y);
    currentPlayerSetCameraScale();
}

void viSetViewPosition(s16 left, s16 top) {
    g_ViBackData->viewleft = left;
    g_ViBackData->viewtop = top;
    currentPlayerSetScreenPosition(left, top);
}

void viSetFovY(f32 fovy) {
    g_ViBackData->fovy = fovy;
    setPlayerPerspective();
}

void viSetAspect(f32 aspect) {
    g_ViBackData->aspect = aspect;
    setPlayerPerspective();
}

// The aspect is the ratio of the two angles: 60 by 45 gives about 1.33. The vertical angle must
// not be zero.
void viSetFov(f32 fovx, f32 fovy) {
    g_ViBackData->fovy = fovy;
    g_ViBackData->aspect = fovx / fovy;
    setPlayerPerspective();
}

// Only the near distance reaches the player here; the far one is used when
// viSetupCurrentPlayerView builds the projection.
void viSetZRange(f32 near, f32 far) {
    g_ViBackData->znear = near;
    g_ViBackData->zfar = far;
    setPlayerPerspective();
}

void viSetUseZBuf(s32 usezbuf) {
    g_ViBackData->usezbuf = usezbuf;
}

// The override holds for the frame being built; video_related_8 gives the next back slot its
// standard address.
void viSetFrameBuf2(u8* buf) {
    g_ViBackData->framebuf = buf;
}
u8* viGetFrameBuf2(void) {
    return g_ViBackData->framebuf;
}
u8* viGetFrameBuf1(void) {
    return g_ViFrontData->framebuf;
}
s16 viGetBufX(void) {
    return g_ViBackData->bufx;
}
s16 viGetBufY(void) {
    return g_ViBackData->bufy;
}
namespace {
// A screen size for the 2D text of one thread other than the game's (0: none).
thread_local s16 t_screenX = 0;
// The two dimensions override separately, and a value of zero or less falls back to the back
// settings.
thread_local s16 t_screenY = 0;
} // namespace

void viSetThreadScreenSize(s16 x, s16 y) {
    t_screenX = x;
    t_screenY = y;
}

s16 viGetX(void) {
    return t_screenX > 0 ? t_screenX : g_ViBackData->x;
}
s16 viGetY(void) {
    return t_screenY > 0 ? t_screenY : g_ViBackData->y;
}
s16 viGetViewWidth(void) {
    return g_ViBackData->viewx;
}
s16 viGetViewHeight(void) {
    return g_ViBackData->viewy;
}
s16 viGetViewLeft(void) {
    return g_ViBackData->viewleft;
}
s16 viGetViewTop(void) {
    return g_ViBackData->viewtop;
}
// Returns the angle as it was set, without the scaling used for the projection.
f32 viGetFovY(void) {
    return g_ViBackData->fovy;
}
void viGetZRange(f32* zrange) {
    zrange[0] = g_ViBackData->znear;
    zrange[1] = g_ViBackData->zfar;
}
// Holds the value from the last viSetupCurrentPlayerView, and 0 before the first one.
u16 viGetPerspNorm(void) {
    return g_viPerspNorm;
}
// Takes effect when video_related_8 next publishes a frame in mode 1.
void viSetHorizontalOffset(s32 v) {
    g_viHorizontalOffset = v;
}
s32 viGetHorizontalOffset(void) {
    return g_viHorizontalOffset;
}
void viSet800232A0(s32 v) {
    D_800232A0 = v;
}
s32 viGet800232A0(void) {
    return D_800232A0;
}

void viShake(f32 intensity) {
    const f32 scale = portScreenShakeScale;
    // Scaling comes before the limit, and the cast drops the fraction: 3.7 shakes by 3, 20 by 14,
    // and a negative value by 0. A new call replaces the running shake, even with a weaker one,
    // and restarts the timer.
    const f32 v = std::clamp(intensity * scale, 0.0f, static_cast<f32>(kShakeMax));
    g_ViShakeIntensity.store(static_cast<s32>(v), std::memory_order_relaxed);
    g_ViShakeTimer.store(kShakeRetraces, std::memory_order_relaxed);
}

Gfx_le* viSetupCurrentPlayerView(Gfx_le* gdl) {
    const VideoSettings& v = *g_ViBackData;
    Vp* vp = nullptr;
    if (g_CurrentPlayer) {
        // One viewport per settings slot keeps this write away from the one the previous frame's
        // display list points to.
        vp = &g_CurrentPlayer->viewports[g_ViBackIndex];
        // Viewport values are in quarter pixels and the scale is half the size, hence the factor
        // 2: a width of 320 gives 640. The centre adds the left edge times 4.
        vp->vp.vscale[0] = static_cast<s16>(v.viewx * 2);
        vp->vp.vscale[1] = static_cast<s16>(v.viewy * 2);
        vp->vp.vtrans[0] = static_cast<s16>(v.viewleft * 4 + v.viewx * 2);
        vp->vp.vtrans[1] = static_cast<s16>(v.viewtop * 4 + v.viewy * 2);
    }
    gdl = put(gdl, 0x03800010u, consoleAddr(vp)); // move memory: viewport, 16 bytes

    Mtx* m = dynAllocateMatrix();
    // This call also writes g_viPerspNorm, so it must come before the command that sends that
    // value.
    guPerspectiveF(g_viProjectionMatrixF.m, &g_viPerspNorm, scaledFovY(), v.aspect, v.znear, v.zfar, 1.0f);
    if (m) {
        guMtxF2L(g_viProjectionMatrixF.m, m);
        g_viProjectionMatrix = *m;
    } else {
        // Without an allocated matrix the global fixed-point copy is still updated, while the
        // player is handed null.
        guMtxF2L(g_viProjectionMatrixF.m, &g_viProjectionMatrix);
    }
    gdl = put(gdl, 0x01030040u, consoleAddr(m)); // matrix: projection, load, no push
    gdl = put(gdl, 0xBC00000Eu, g_viPerspNorm);  // move word: perspective normalisation
    currentPlayerSetProjectionMatrix(m);
    currentPlayerSetProjectionMatrixF(&g_viProjectionMatrixF);

    // The command holds the width less one in 12 bits: 319 for a 320-pixel buffer.
    const u64 width = static_cast<u64>(v.bufx - 1) & 0xFFF;
    if (g_viColorOutputMode) {
        gdl = put(gdl, 0xFF000000u | (2u << 19) | width, consoleAddr(v.framebuf));
    } else {
        gdl = put(gdl, 0xFF000000u | (3u << 19) | width, 0);
    }
    return gdl;
}

Gfx_le* viClearZBufCurrentPlayer(Gfx_le* gdl) {
    if (g_ViBackData->usezbuf) {
        gdl = zbufInit(gdl);
        gdl = zbufClearCurrentPlayer(gdl);
    }
    return gdl;
}

Gfx_le* viSetupScreensForNumPlayers(Gfx_le* gdl) {
    const VideoSettings& v = *g_ViBackData;
    const s32 x = v.x;
    const s32 y = v.y;
    // The player first in the shuffled order draws the borders and dividers shared by all views,
    // so they are filled once per frame.
    const bool first = get_player_position_in_shuffled(get_cur_playernum()) == 0;
    const s32 players = getPlayerCount();
    // The divider covers two rows at mid-screen: 119 and 120 of 240, or 135 and 136 of 272.
    const s32 dividerTop = g_region.pal ? 135 : 119;
    gdl = fillCycle(gdl);
    gdl = scissor(gdl, 0, 0, x, y);
    gdl = fillColor(gdl, kFillBlack);
    if (v.viewtop > 0 && first) {
        gdl = blackFill(gdl, 0, 0, x - 1, v.viewtop - 1);
    }
    if (players <= 1) {
        // Fills the rows below a single view: a top of 20 and height of 200 on a 240-row screen
        // blacken rows 220 to 239.
        if (v.viewtop + v.viewy < y) {
            gdl = blackFill(gdl, 0, v.viewtop + v.viewy, x - 1, y - 1);
        }
        return gdl;
    }
    if (!first) {
        return gdl;
    }
    // Split screen stacks two views of equal height, so the free area starts two view heights
    // below the top.
    if (v.viewtop + 2 * v.viewy < y) {
        gdl = blackFill(gdl, 0, v.viewtop + 2 * v.viewy, x - 1, y - 1);
    }
    gdl = blackFill(gdl, 0, dividerTop, x - 1, dividerTop + 1);
    if (players > 2) {
        gdl = blackFill(gdl, 159, 0, 160, y - 1);
    }
    if (players == 3) {
        // With three players the lower-right quarter has no view, so it is blacked out from just
        // past both dividers.
        gdl = blackFill(gdl, 161, dividerTop + 2, x - 1, y - 1);
    }
    return gdl;
}

// Fills the whole buffer, not the screen size, in the colour set last; call viSetFillColor first.
Gfx_le* viFillScreen(Gfx_le* gdl) {
    gdl = fillCycle(gdl);
    gdl = fillRect(gdl, 0, 0, g_ViBackData->bufx - 1, g_ViBackData->bufy - 1);
    return pipeSync(gdl);
}

Gfx_le* viSetFillColor(Gfx_le* gdl, s32 r, s32 g, s32 b) {
    u32 c;
    if (g_viColorOutputMode) {
        // Packs 5 bits per channel and a set alpha bit, then repeats the pixel because the fill
        // register holds two: pure red (255, 0, 0) gives 0xF801F801. Channels are expected in 0 to
        // 255.
        const u32 h = static_cast<u32>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1) & 0xFFFF;
        c = h << 16 | h;
    } else {
        c = static_cast<u32>(r) << 24 | static_cast<u32>(g) << 16 | static_cast<u32>(b) << 8 | 0xFF;
    }
    return fillColor(gdl, c);
}

void indyGrabJpg16bit(void) {}
void indyGrabJpg32bit(void) {}
void indyGrabRgb16bit(void) {}
void indyGrabRgb32bit(void) {}
