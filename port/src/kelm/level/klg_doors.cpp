// The HD level's door pass: the placed doors read from the setup's prop definitions and their
// bound pads, the geometry pass run again with them, and the room blocks grown to the new needs.
// Compiled per region: the door record's layout comes with the object records.
#include <cstdlib>

#include "base/system.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "kelm/level/kelm_level.h"
#include "kelm/level/klg_level.h"

namespace klg {

void fillDoor(const BoundPadRecord* bp, s32 doorType, f32 scale, KldDoorIn* d) {
    const PadRecord& pad = bp->pad;
    const f32* b = bp->bbox;
    for (int a = 0; a < 3; a++) {
        d->pos[a] = pad.pos.f[a] / scale;
        d->up[a] = pad.up.f[a];
        d->look[a] = pad.look.f[a];
        d->lo[a] = b[2 * a] / scale;
        d->hi[a] = b[2 * a + 1] / scale;
        // The opening is in world units, as the door pass has always taken it.
        d->slide[a] = 0.0f;
        if (doorType == DOORTYPE_VERTICAL || doorType == DOORTYPE_FALLAWAY) {
            d->slide[a] = (b[5] - b[4]) * pad.look.f[a];
        } else if (doorType >= DOORTYPE_SLIDING && doorType <= DOORTYPE_FLEXI3) {
            d->slide[a] = (b[2] - b[3]) * pad.up.f[a];
        }
    }
}

} // namespace klg

using namespace klg;

namespace {

// The model file name of an object, "?" when the table has none for it.
const char* modelName(s32 obj) {
    if (PitemZ_entries == nullptr || obj < 0 || obj >= g_PitemZCount ||
        PitemZ_entries[obj].filename == nullptr) {
        return "?";
    }
    return PitemZ_entries[obj].filename;
}

constexpr s32 kDoorsStart = 64;

// Cap on the definitions walked: a list without its closing definition stops here.
constexpr s32 kMaxDefinitions = 1 << 20;

} // namespace

void kelmLevelDoorsReady(void) {
    const f32 scale = get_room_data_float2();
    // 1
    if (s_built != 1 || !s_keep.valid || lvlGetCurrentStageToLoad() != s_stage || !(scale > 0.0f)) {
        return;
    }
    // 2
    s32 cap = kDoorsStart, nd = 0;
    KldDoorIn* doors = static_cast<KldDoorIn*>(std::malloc(size_t(cap) * sizeof(KldDoorIn)));
    if (doors == nullptr) {
        freeKeep();
        return;
    }
    PropDefHeaderRecord* def = g_CurrentSetup.propDefs;
    for (s32 walked = 0; def != nullptr && def->type != PROPDEF_END && walked < kMaxDefinitions; walked++) {
        const s32 words = sizepropdef(def);
        if (words <= 0) {
            break; // a definition of no size would be met again forever
        }
        if (def->type == PROPDEF_DOOR) {
            const DoorRecord* door = reinterpret_cast<const DoorRecord*>(def);
            const ObjectRecord& obj = door->base;
            const BoundPadRecord* bp =
                obj.prop != nullptr && obj.pad >= 0 && g_CurrentSetup.boundpads != nullptr
                    ? setupGetBoundPad(kBoundPadBase + obj.pad)
                    : nullptr;
            if (bp != nullptr) {
                if (nd == cap) {
                    KldDoorIn* more =
                        static_cast<KldDoorIn*>(std::realloc(doors, size_t(cap) * 2 * sizeof(KldDoorIn)));
                    if (more == nullptr) {
                        break;
                    }
                    doors = more;
                    cap *= 2;
                }
                sysLogPrintf(LOG_NOTE, "kelmlevel: door %d is %s (type %d)", nd, modelName(obj.obj),
                             door->doorType);
                // 3
                fillDoor(bp, door->doorType, scale, &doors[nd++]);
            }
        }
        def = reinterpret_cast<PropDefHeaderRecord*>(reinterpret_cast<u32*>(def) + words);
    }
    // 4
    if (nd > 0) {
        if (!geometry(doors, nd)) {
            s_built = -1;
        } else {
            applyRoomSizes();
            s32 unloaded = 0;
            const s32 grown = resetRoomLoads(&unloaded);
            sysLogPrintf(LOG_NOTE,
                         "kelmlevel: door pass: %d room blocks grown (%d loaded rooms unloaded first) (D999)",
                         grown, unloaded);
        }
    }
    // 5
    std::free(doors);
    freeKeep();
}
