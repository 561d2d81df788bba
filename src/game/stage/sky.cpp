// The sky fill and the cloud scroll.
#include "game/stage/sky.h"

#include <cstdio>
#include <cstdlib>

#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "region.h"

f32 g_SkyCloudOffset = 0.0f;
s32 g_SkyStageNum = 0;
#include "game/stage/standin_trace.h"

namespace {

Gfx_le* put(Gfx_le* gdl, u64 w0, u64 w1) {
    gdl->w0 = w0;
    gdl->w1 = w1;
    return gdl + 1;
}

// A fill rectangle over the pixel rectangle (inclusive), in fill mode.
Gfx_le* fillRect(Gfx_le* gdl, s32 left, s32 top, s32 right, s32 bottom) {
    gdl = put(gdl, 0xE7000000u, 0);
    gdl = put(gdl, 0xBA001402u, 0x00300000u);
    gdl = put(gdl, 0xB900031Du, 0);
    gdl = put(gdl,
              0xF6000000u | (static_cast<u64>(right * 4) & 0xFFF) << 12 |
                  (static_cast<u64>(bottom * 4) & 0xFFF),
              (static_cast<u64>(left * 4) & 0xFFF) << 12 | (static_cast<u64>(top * 4) & 0xFFF));
    return put(gdl, 0xE7000000u, 0);
}

u32 packFill(u8 r, u8 g, u8 b) {
    const u32 c =
        static_cast<u32>(r >> 3) << 11 | static_cast<u32>(g >> 3) << 6 | static_cast<u32>(b >> 3) << 1 | 1;
    return c << 16 | c;
}

} // namespace

void skySetStageNum(s32 stage) {
    g_SkyStageNum = stage;
}

void skyTick(void) {
    if (g_region.pal) {
        g_SkyCloudOffset += g_GlobalTimerDelta;
    } else {
        g_SkyCloudOffset += static_cast<f32>(g_ClockTimer);
    }
    if (g_SkyCloudOffset > 4096.0f) {
        g_SkyCloudOffset -= 4096.0f;
    }
}

Gfx_le* skyRender(Gfx_le* gdl) {
    standinNote("skyRender"); // the frame-order tests follow the render pass by it
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    if (e == nullptr) {
        return gdl;
    }
    static const bool trace = std::getenv("QF_D176") != nullptr;
    static s32 traced = 0;
    if (trace && traced < 4) {
        traced++;
        std::fprintf(
            stderr,
            "D176 sky: Clouds=%d RGB=%d,%d,%d SkyImageId=%d CloudRGB=%.1f,%.1f,%.1f CloudRepeat=%.2f "
            "players=%d IsWater=%d WaterRGB=%.1f,%.1f,%.1f WaterImageId=%d WaterRepeat=%.2f "
            "WaterConcavity=%.1f\n",
            e->Sky.Clouds, e->Sky.Red, e->Sky.Green, e->Sky.Blue, e->Sky.SkyImageId, e->Sky.CloudRed,
            e->Sky.CloudGreen, e->Sky.CloudBlue, e->Sky.CloudRepeat, getPlayerCount(), e->Sky.IsWater,
            e->Sky.WaterRed, e->Sky.WaterGreen, e->Sky.WaterBlue, e->Sky.WaterImageId, e->Sky.WaterRepeat,
            e->Sky.WaterConcavity);
    }
    // The cloud and water planes are not drawn yet: every view is filled with the sky colour.
    const s32 left = viGetViewLeft(), top = viGetViewTop();
    gdl = put(gdl, 0xF7000000u, packFill(e->Sky.Red, e->Sky.Green, e->Sky.Blue));
    return fillRect(gdl, left, top, left + viGetViewWidth() - 1, top + viGetViewHeight() - 1);
}
