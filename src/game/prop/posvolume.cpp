/*
 * Turns the distance between a sound and the nearest player into a volume from 0x7FFF down to 0.
 * The position version scans the player list for the smallest distance and hands it to the
 * distance law, and the post-event functions send that result to a sound handle. Nothing is kept
 * between calls except whether tracing was asked for, read once from the environment.
 */
#include "game/prop/posvolume.h"

#include <cmath>
#include <cstdlib>

#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "audio/sfx.h"
#include "base/system.h"

s32 sub_GAME_7F0537B8(f32 distance, f32 nearLimit, f32 farLimit) {
    if (distance <= 200.0f) {
        return 0x7FFF;
    }
    if (distance >= farLimit) {
        return 0;
    }
    if (distance >= nearLimit) {
        return static_cast<s32>((farLimit - distance) * 10000.0f / (farLimit - nearLimit));
    }
    // Meets the linear part at nearLimit, where the root ratio is 1 and 32767 - 22767 = 10000.
    // With nearLimit 5000, a distance of 1400 gives sqrt(1200) / sqrt(4800) = 0.5, so 32767 -
    // 11383 = 21384.
    return 0x7FFF - static_cast<s32>(std::sqrt(distance - 200.0f) * 22767.0f / std::sqrt(nearLimit - 200.0f));
}

namespace {
bool traceWanted() {
    static const bool on = std::getenv("QF_AUDIOTRACE") != nullptr;
    return on;
}
} // namespace

s32 sub_GAME_7F053894(coord3d* pos, f32 nearLimit, f32 farLimit) {
    // Starting at farLimit, a player farther off changes nothing, and with no usable player the
    // result is silence for a limit above 200.
    f32 distance = farLimit;
    coord3d last = {};
    for (s32 i = 0; i < getPlayerCount(); i++) {
        const player* p = g_playerPointers[i];
        if (p == nullptr || p->prop == nullptr) {
            continue;
        }
        last = p->prop->pos;
        const f32 dx = p->prop->pos.f[0] - pos->f[0];
        const f32 dy = p->prop->pos.f[1] - pos->f[1];
        const f32 dz = p->prop->pos.f[2] - pos->f[2];
        const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < distance) {
            distance = d;
        }
    }
    const s32 volume = sub_GAME_7F0537B8(distance, nearLimit, farLimit);
    if (traceWanted()) {
        qfTracePrintf("audiotrace.log",
                      "[DISTVOL] pos=(%.0f,%.0f,%.0f) player=(%.0f,%.0f,%.0f) dist=%.1f vol=%d\n", pos->x,
                      pos->y, pos->z, last.x, last.y, last.z, distance, volume);
    }
    return volume;
}

s32 sub_GAME_7F0539B8(f32 distance) {
    if (distance <= 200.0f) {
        return 0x7FFF;
    }
    if (distance >= 6000.0f) {
        return 0;
    }
    if (distance >= 5000.0f) {
        return static_cast<s32>((6000.0f - distance) * 10000.0f / 1000.0f);
    }
    // 69.282036 is sqrt(5000 - 200), the general law's divisor for the near limit 5000.
    return 0x7FFF - static_cast<s32>(std::sqrt(distance - 200.0f) * 22767.0f / 69.282036f);
}

s32 sub_GAME_7F0539E4(coord3d* pos) {
    return sub_GAME_7F053894(pos, 5000.0f, 6000.0f);
}

void chrobjSndCreatePostEvent(ALSoundState* handle, coord3d* pos, f32 nearLimit, f32 farLimit) {
    sndCreatePostEvent(handle, 8, sub_GAME_7F053894(pos, nearLimit, farLimit));
}

void chrobjSndCreatePostEventDefault(ALSoundState* handle, coord3d* pos) {
    chrobjSndCreatePostEvent(handle, pos, 5000.0f, 6000.0f);
}
