#pragma once
// The frame's vertex pool on a small test buffer, and the snapshot's camera source answering
// one player whose props' and rooms' projection words lie in that pool (at its start and 64
// bytes on), as the snapshot needs them to capture its camera matrices.
#include <cstring>

#include "game/main/dyn.h"
#include "gfx/interp/portal_replay.h"
#include "types.h"

namespace ifc {

alignas(16) inline u8 g_pool[3 * 256];
inline IpCameraIn g_cam{};

// `saved` keeps the pool pointers for poolCameraEnd.
inline void poolCameraBegin(u8* saved[3]) {
    std::memcpy(saved, g_VtxBuffers, sizeof(g_VtxBuffers));
    g_VtxBuffers[0] = g_pool;
    g_VtxBuffers[1] = g_pool + 256;
    g_VtxBuffers[2] = g_pool + 512;
    g_cam = IpCameraIn{};
    g_cam.propProj = reinterpret_cast<const s32*>(g_pool);
    g_cam.roomProj = reinterpret_cast<const s32*>(g_pool + 64);
    g_cam.playerCount = 1;
    interpPortalSetCameraSource([](IpCameraIn* out) {
        *out = g_cam;
        return true;
    });
}

inline void poolCameraEnd(u8* const saved[3]) {
    interpPortalSetCameraSource(nullptr);
    std::memcpy(g_VtxBuffers, saved, sizeof(g_VtxBuffers));
}

} // namespace ifc
