// Door records as outside data: the input lays out a chain of up to eight doors (links to any
// member or none, types, flags, sound sets, slide numbers of any bit pattern, states in and out
// of range) and then drives it with requests, use toggles, matrices and ticks of 0 to 4 ticks.
// Every walk along the links must end and nothing may fault.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/door_sound.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    // Mostly small numbers, sometimes any bit pattern (infinities and NaNs included).
    f32 number() {
        const uint8_t kind = byte();
        return kind < 200 ? static_cast<f32>(kind % 100) / 10.0f : anyFloat();
    }
};

constexpr int kDoors = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    static DoorRecord doors[kDoors];
    static PropRecord props[kDoors];
    std::memset(static_cast<void*>(doors), 0, sizeof doors);
    std::memset(static_cast<void*>(props), 0, sizeof props);
    const int count = 1 + r.byte() % kDoors;
    for (int i = 0; i < count; i++) {
        DoorRecord& d = doors[i];
        d.base.header.type = PROPDEF_DOOR;
        d.base.prop = &props[i];
        props[i].type = PROP_TYPE_DOOR;
        props[i].door = &d;
        const uint8_t link = r.byte();
        d.linkedDoor = link < 128 ? &doors[link % count] : nullptr;
        d.doorType = static_cast<u16>(r.byte() % 12);
        d.doorFlags = static_cast<u16>(r.byte() & 0x1F);
        d.base.flags = r.u32();
        d.base.flags2 = r.u32();
        d.doorOpenSound = r.byte() < 230 ? r.byte() % 20 : r.u32();
        d.maxFrac = r.number();
        d.perimFrac = r.number();
        d.accel = r.number();
        d.decel = r.number();
        d.maxSpeed = r.number();
        d.openPosition = r.number();
        d.autoCloseFrames = r.u32();
        d.openedTime = r.u32();
        d.openstate = static_cast<s8>(r.byte());
        d.portalNumber = -1;
        d.frac = r.number();
        d.unkac = r.number();
        d.unkb0 = r.number();
        for (int k = 0; k < 6; k++) {
            (&d.bbox.Bounds.xmin)[k] = r.number();
        }
    }
    g_GlobalTimer = 0;
    for (int step = 0; step < 200 && r.n > 0; step++) {
        const uint8_t op = r.byte();
        DoorRecord& d = doors[r.byte() % count];
        switch (op % 5) {
        case 0:
            doorActivate(&d, static_cast<s32>(r.byte()) - 2);
            break;
        case 1:
            doorActivateWrapper(d.base.prop);
            break;
        case 2: {
            Mtxf m;
            door7F0526EC(&d, &m);
            doorUpdateBbox(&d);
            break;
        }
        default:
            g_ClockTimer = r.byte() % 5;
            g_GlobalTimer += g_ClockTimer;
            for (int i = 0; i < count; i++) {
                doorTick(&doors[i]);
            }
            break;
        }
    }
    g_ClockTimer = 1;
    return 0;
}
