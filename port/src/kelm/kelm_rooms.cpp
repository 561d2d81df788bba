// HD rooms: activity per stage, the raised far clip plane and the fog lines under it.
#include "kelm/kelm_rooms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "cart/pccg.h"
#include "core/vi.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"

namespace {

// The run-time registration, kept apart from the cached answer below so that it survives stage
// changes.
s32 s_rtStage = -2;
s32 s_rtRooms = 0;
f32 s_rtDiag = 0.0f;

// The cached answer for s_stage, including a negative one. Setting s_stage to -2 makes the next
// query work it out again.
s32 s_stage = -2;
s32 s_active = 0;
s32 s_roomcount = 0;
f32 s_meshdiag = 0.0f;
const void* s_blob = nullptr;
u32 s_size = 0;

// s_farOwn is the plane to restore; s_farSet is the value last written here, compared each tick to
// notice a change made elsewhere.
s32 s_farRaised = 0;
f32 s_farOwn = 0.0f;
f32 s_farSet = 0.0f;

s32 s_kldbg = -1;

const void* (*s_finder)(const char*, u32*) = nullptr;

u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

void putFloatCmd(Gfx_le* g, u32 w0, double v) {
    const f32 f = static_cast<f32>(v);
    u32 bits;
    std::memcpy(&bits, &f, 4);
    g->w0 = w0;
    g->w1 = bits;
}

// The two fog-float commands that give fog position (min, max) under the current far plane
// the look it had under the game's own far plane.
Gfx_le* fogLineAt(Gfx_le* gdl, s32 min, s32 max, f32 depth) {
    f32 z[2];
    viGetZRange(z);
    const double n = z[0], c = z[1];
    // Without a raised plane both far values are equal and the correction cancels out.
    const double f = s_farRaised ? s_farOwn : c;
    if (n >= f || n >= c) {
        return gdl;
    }
    const double e = 128000.0 / (static_cast<double>(max) - min);
    // Projected depth is a constant plus a term in 1/distance, and both depend on the far plane.
    // The multiplier matches the 1/distance term and the offset makes up the difference in the
    // constants. With min 900, max 1000, depth 1 and no raised plane this gives 1280 and -1024.
    const double mul = depth * e * (2.0 * f * n / (f - n)) / (2.0 * c * n / (c - n));
    const double off = (500.0 - min) * 256.0 / (static_cast<double>(max) - min) + (f + n) / (f - n) * e -
                       (n + c) / (c - n) * mul;
    putFloatCmd(gdl, 0x4B000000, mul);
    putFloatCmd(gdl + 1, 0x4B000001, off);
    return gdl + 2;
}

} // namespace

const void* kelmFindBlob(const char* name, u32* size) {
    if (s_finder != nullptr) {
        return s_finder(name, size);
    }
    uint32_t n = 0;
    const void* p = pccgFindBlob(name, &n);
    if (size != nullptr) {
        *size = p != nullptr ? n : 0;
    }
    return p;
}

void kelmSetBlobFinderForTest(const void* (*finder)(const char* name, u32* size)) {
    s_finder = finder;
}

void portKelmRoomsSetRuntime(s32 stage, s32 roomcount, f32 meshdiag) {
    s_rtStage = stage;
    s_rtRooms = roomcount;
    if (meshdiag >= 0.0f) {
        s_rtDiag = meshdiag;
    }
    // Without this, a query already made for the same stage would keep its old answer.
    s_stage = -2;
}

// A run-time registration wins over a blob and does not depend on kelmHdOn. The blob is looked up
// once per stage change, and needs 16 bytes and the KRM1 tag before its fields are read.
s32 portKelmRoomsActive(void) {
    const s32 stage = lvlGetCurrentStageToLoad();
    if (stage == s_stage) {
        return s_active;
    }
    s_stage = stage;
    s_active = 0;
    s_roomcount = 0;
    s_meshdiag = 0.0f;
    s_blob = nullptr;
    s_size = 0;
    if (stage == s_rtStage) {
        s_active = 1;
        s_roomcount = s_rtRooms;
        s_meshdiag = s_rtDiag;
    } else if (kelmHdOn()) {
        char name[32];
        std::snprintf(name, sizeof name, "kelm-rooms-%d", stage);
        u32 size = 0;
        const u8* b = static_cast<const u8*>(kelmFindBlob(name, &size));
        if (b != nullptr && size >= 16 && std::memcmp(b, "KRM1", 4) == 0) {
            s_blob = b;
            s_size = size;
            s_active = 1;
            s_roomcount = static_cast<s32>(le32(b + 8));
            const u32 bits = le32(b + 12);
            std::memcpy(&s_meshdiag, &bits, 4);
        }
    }
    return s_active;
}

s32 portKelmRoomsCount(void) {
    return portKelmRoomsActive() ? s_roomcount : 0;
}

f32 portKelmRoomsMeshDiag(void) {
    return portKelmRoomsActive() ? s_meshdiag : 0.0f;
}

// The value is recorded when the plane is raised and stays after a restore; before the first raise
// it is 0.
f32 portKelmRoomsFarOwn(void) {
    return portKelmRoomsActive() ? s_farOwn : 0.0f;
}

void portKelmRoomsTickFar(void) {
    // Must come before s_meshdiag is read, since this query refreshes it for the current stage.
    const s32 active = portKelmRoomsActive();
    f32 want = 0.0f;
    if (active && std::getenv("QF_KLNOFAR") == nullptr) {
        // Five percent beyond the mesh diagonal, so a diagonal of 10000 at scale 1 asks for 10500.
        want = 1.05f * s_meshdiag * get_room_data_float2();
    }
    f32 z[2];
    viGetZRange(z);
    const f32 near = z[0], far = z[1];
    // The tolerance of 1 absorbs rounding. A plane set elsewhere becomes the new own plane, and
    // may be raised again further down in this same call.
    if (s_farRaised && (far - s_farSet > 1.0f || s_farSet - far > 1.0f)) {
        s_farRaised = 0; // someone else set a far plane: theirs stands
    }
    if (s_farRaised) {
        // While raised the plane only grows; a smaller positive want leaves it, and zero puts the
        // saved one back.
        if (want > far + 1.0f) {
            viSetZRange(near, want);
            s_farSet = want;
        } else if (want <= 0.0f) {
            viSetZRange(near, s_farOwn);
            s_farRaised = 0;
        }
    } else if (want > far + 1.0f) {
        s_farOwn = far;
        viSetZRange(near, want);
        s_farSet = want;
        s_farRaised = 1;
    }
    if (portKldbgOn()) {
        viGetZRange(z);
        osSyncPrintf("KLDBG: levelstart zfar=%.1f active=%d\n", z[1], active);
    }
}

Gfx_le* portKelmRoomsFogLine(Gfx_le* gdl, s32 min, s32 max) {
    // With the plane not raised, the game's own fog commands still hold. The min and max test
    // keeps fogLineAt from dividing by zero.
    if (!s_farRaised || min >= max || !portKelmRoomsActive()) {
        return gdl;
    }
    return fogLineAt(gdl, min, max, 1.0f);
}

Gfx_le* portKelmRoomsFogLineAt(Gfx_le* gdl, s32 min, s32 max, f32 depth) {
    if (min >= max || !(depth > 0.0f) || !portKelmRoomsActive()) {
        return gdl;
    }
    return fogLineAt(gdl, min, max, depth);
}

s32 portKldbgOn(void) {
    if (s_kldbg < 0) {
        s_kldbg = std::getenv("QF_KLDBG") != nullptr ? 1 : 0;
    }
    return s_kldbg;
}

// The test blob finder is not cleared here; it needs its own call with null.
void portKelmRoomsResetForTest(void) {
    s_rtStage = -2;
    s_rtRooms = 0;
    s_rtDiag = 0.0f;
    s_stage = -2;
    s_active = 0;
    s_roomcount = 0;
    s_meshdiag = 0.0f;
    s_blob = nullptr;
    s_size = 0;
    s_farRaised = 0;
    s_farOwn = 0.0f;
    s_farSet = 0.0f;
    s_kldbg = -1;
}
